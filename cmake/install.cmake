# Installation and the Debian package.
#   cmake --install BUILD --prefix P   programs in P/bin, the default show in P/share/wq,
#                                      the documents in P/share/doc/wq, man pages in P/share/man
#   cpack -G DEB (in BUILD)            wq_VERSION_ARCH.deb with its runtime dependencies
include(GNUInstallDirs)

install(TARGETS wq xminfo xmrender xmplay mkpack wq-unpack mkpictures mksong
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The slideshow falls back to this folder, found beside its own bin/, when the working
# directory holds no show.
install(FILES ${CMAKE_BINARY_DIR}/run/wq.dat ${CMAKE_BINARY_DIR}/run/wq.xm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/wq)
install(FILES README.md docs/architecture.md docs/tools.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(optional LICENSE)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${optional})
    install(FILES ${optional} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endforeach()
install(DIRECTORY docs/pictures DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
if(MAN_PAGES)
  install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME wq)
set(CPACK_PACKAGE_VENDOR "wq")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slideshow in step with a tracker song, with an exact XM player")
set(CPACK_PACKAGE_DESCRIPTION
    "wq covers the screen with one monochrome picture at a time and changes them in step
with an XM tracker song that it plays itself. With the show come its tools: xmrender
(a module to a WAV file, bit for bit what the player plays), xmplay, xminfo, mkpack,
wq-unpack, mkpictures and mksong.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "wq developers <wq@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the programs link (SDL2, GL), as dpkg-shlibdeps finds them,
# and the one SDL opens at run time for the window's GL context (libGL, with a driver).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_STRIP_FILES ON)
# The package is the show and its tools; the C API's headers and libraries (component dev)
# are installed by `cmake --install` and stay out of it.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};wq;Unspecified;/")
include(CPack)
