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

# Three Debian packages: wq (the show and its tools, the programs' component), libwq1 (the
# C API's shared library, component lib) and libwq-dev (its header, static library and
# package files, component dev; cmake/library.cmake). Each has its copyright and changelog.
# Not on Windows, where the components are the zip's SDK (scripts/package-windows.sh).
if(TARGET wq_shared AND NOT WIN32)
  foreach(package_component libwq1:lib libwq-dev:dev)
    string(REPLACE ":" ";" pair ${package_component})
    list(GET pair 0 package)
    list(GET pair 1 component)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${WQ_DOC_BUILD}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME wq)
set(CPACK_PACKAGE_VENDOR "wq")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "wq developers <wq@users.noreply.github.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};wq;ALL;/")

# wq: the libraries the programs link (SDL2, GL), as dpkg-shlibdeps finds them, and the one
# SDL opens at run time for the window's GL context (libGL, with a driver).
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME wq)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS "libgl1")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION
    "slideshow in step with a tracker song, with an exact XM player
wq covers the screen with one monochrome picture at a time and changes
them in step with an XM tracker song that it plays itself. With the show
come its tools: xmrender (a module to a WAV file, bit for bit what the
player plays), xmplay, xminfo, mkpack, wq-unpack, mkpictures and mksong.")
set(CPACK_COMPONENTS_ALL Unspecified)

if(TARGET wq_shared)
  list(APPEND CPACK_COMPONENTS_ALL lib dev)
  set(CPACK_DEBIAN_LIB_PACKAGE_NAME libwq1)
  set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
  # A shlibs file for the packages built against it, and dpkg's ldconfig trigger
  # (packaging/libwq1/triggers). CPack's own maintainer scripts call ldconfig as well
  # (lintian warns of it); replacing them would leave scripts that do nothing, which it
  # warns of too.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/libwq1/triggers)
  set(CPACK_COMPONENT_LIB_DESCRIPTION
      "XM module player library of wq (shared library)
The C API of wq's XM player: load a module from a file or memory, render
it to 16-bit stereo frames exactly as wq plays it, or play it on the
sound output, and follow its position.")
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libwq-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_DEV_DEPENDS lib)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # SDL's development files only for a static link: a program that renders through the
  # shared library needs none of them.
  set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "libsdl2-dev")
  set(CPACK_COMPONENT_DEV_DESCRIPTION
      "XM module player library of wq (development files)
The header, the static library, the pkg-config file and the CMake package
for building programs with the C API of wq's XM player (libwq1).")
endif()
include(CPack)
