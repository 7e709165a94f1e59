# Installation and the Debian package.
#   cmake --install BUILD --prefix P   programs in P/bin, the default show in P/share/wq,
#                                      the documents in P/share/doc/wq, man pages in P/share/man,
#                                      the menu entry and its icons in P/share/applications and
#                                      P/share/icons
#   cpack -G DEB (in BUILD)            wq_VERSION_ARCH.deb with its runtime dependencies
include(GNUInstallDirs)

install(TARGETS wq xminfo xmrender xmplay mkpack wq-unpack mkpictures mksong
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The slideshow falls back to this folder, found beside its own bin/, when the working
# directory holds no show.
install(FILES ${CMAKE_BINARY_DIR}/run/wq.dat ${CMAKE_BINARY_DIR}/run/wq.xm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/wq)
# The documents, read where they are installed: the README's links to docs/ point beside
# it, its link to the licence to Debian's copyright file; the man pages compressed.
set(WQ_DOC_BUILD ${CMAKE_BINARY_DIR}/doc)
file(GLOB WQ_DOCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
file(GLOB MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(WQ_DOC_OUTPUTS ${WQ_DOC_BUILD}/README.md ${WQ_DOC_BUILD}/changelog.gz)
add_custom_command(OUTPUT ${WQ_DOC_BUILD}/README.md
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/README.md -DOUT=${WQ_DOC_BUILD}/README.md
          -P ${CMAKE_SOURCE_DIR}/cmake/installed_readme.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/installed_readme.cmake VERBATIM)
add_custom_command(OUTPUT ${WQ_DOC_BUILD}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WQ_DOC_BUILD}
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${CMAKE_SOURCE_DIR}/packaging/changelog
          ${WQ_DOC_BUILD}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
set(WQ_MAN_OUTPUTS)
foreach(page ${MAN_PAGES})
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${WQ_DOC_BUILD}/man/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WQ_DOC_BUILD}/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${page} ${WQ_DOC_BUILD}/man/${name}.gz
    DEPENDS ${page} VERBATIM)
  list(APPEND WQ_MAN_OUTPUTS ${WQ_DOC_BUILD}/man/${name}.gz)
endforeach()
add_custom_target(installed_docs ALL DEPENDS ${WQ_DOC_OUTPUTS} ${WQ_MAN_OUTPUTS})

install(FILES ${WQ_DOC_OUTPUTS} ${WQ_DOCS} ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/pictures docs/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${WQ_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The show in the desktop's menus, with its icon (the show's picture 4).
install(FILES packaging/wq.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 256)
  install(FILES icons/wq-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME wq.png)
endforeach()

set(CPACK_PACKAGE_NAME wq)
set(CPACK_PACKAGE_VENDOR "wq")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slideshow in step with a tracker song, with an exact XM player")
set(CPACK_PACKAGE_DESCRIPTION
    "wq covers the screen with one monochrome picture at a time and changes
them in step with an XM tracker song that it plays itself. With the show
come its tools: xmrender (a module to a WAV file, bit for bit what the
player plays), xmplay, xminfo, mkpack, wq-unpack, mkpictures and mksong.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "wq developers <wq@users.noreply.github.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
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
