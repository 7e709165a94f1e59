#!/usr/bin/env bash
# The icons in icons/ are scripts/make-icons.py's output for the default show's picture 4,
# byte for byte; and what they hold is that picture: the 256-pixel image dot for dot, the
# small ones its grey levels (a wrong orientation or a misread palette shows here).
set -euo pipefail
bin=${WQ_BIN_DIR:?}
src=${WQ_SOURCE_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$bin/mkpictures" "$tmp/pictures" >/dev/null
python3 "$src/scripts/make-icons.py" "$tmp/pictures/picture04.bmp" "$tmp/icons"
for f in wq.ico wq-256.png wq-48.png; do
  cmp -s "$tmp/icons/$f" "$src/icons/$f" ||
    fail "icons/$f is not make-icons.py's output for picture 4: run scripts/make-icons.py PICTURE04.bmp icons"
done

# Read back with ImageMagick, a reader that is not ours: every image of the .ico and the
# PNGs against the picture scaled the same way.
identify -format '%w ' "$src/icons/wq.ico" > "$tmp/sizes"
[ "$(cat "$tmp/sizes")" = "256 48 32 16 " ] || fail "wq.ico holds sizes $(cat "$tmp/sizes")"
convert "$tmp/pictures/picture04.bmp" -colorspace Gray -depth 8 gray:"$tmp/picture.gray"
convert "$src/icons/wq-256.png" -depth 8 gray:"$tmp/png256.gray"
convert "$src/icons/wq.ico[0]" -colorspace Gray -depth 8 gray:"$tmp/ico256.gray"
cmp -s "$tmp/picture.gray" "$tmp/png256.gray" || fail "wq-256.png is not picture 4 dot for dot"
cmp -s "$tmp/picture.gray" "$tmp/ico256.gray" || fail "wq.ico's 256-pixel image is not picture 4 dot for dot"
# The small images against ImageMagick's box average of the picture: within 2 grey levels
# where the size divides 256 (it rounds its sums its own way), and on average within 8 at
# 48 pixels, where it weighs the dots a box cuts in two. Turned or mirrored, the mean is
# several times that.
for index_size in 1:48 2:32 3:16; do
  index=${index_size%:*} size=${index_size#*:}
  convert "$tmp/pictures/picture04.bmp" -colorspace Gray -filter Box -resize "${size}x${size}" -depth 8 \
    gray:"$tmp/expected.gray"
  convert "$src/icons/wq.ico[$index]" -colorspace Gray -depth 8 gray:"$tmp/ico.gray"
  read -r worst mean < <(python3 -c 'import sys; a = open(sys.argv[1], "rb").read(); b = open(sys.argv[2], "rb").read()
d = [abs(x - y) for x, y in zip(a, b)] if len(a) == len(b) else [999]
print(max(d), round(sum(d) / len(d)))' "$tmp/expected.gray" "$tmp/ico.gray")
  if [ $((256 % size)) -eq 0 ]; then
    [ "$worst" -le 2 ] || fail "wq.ico's $size-pixel image differs from picture 4 scaled by up to $worst grey levels"
  else
    [ "$mean" -le 8 ] || fail "wq.ico's $size-pixel image differs from picture 4 scaled by $mean grey levels on average"
  fi
done
echo ok
