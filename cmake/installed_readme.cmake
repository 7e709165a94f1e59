# The README as installed beside the other documents (cmake -DIN=README.md -DOUT=FILE -P):
# its links into docs/ point beside it, its link to the licence to Debian's copyright file.
file(READ ${IN} text)
string(REPLACE "](docs/" "](" text "${text}")
string(REPLACE "](LICENSE)" "](copyright)" text "${text}")
file(WRITE ${OUT} "${text}")
