# The C API (include/wq/wq.h) as libraries for other programs: libwq.so (with a SONAME, only
# the API's symbols exported) and libwq.a, installed with the header, a pkg-config file and a
# CMake package (find_package(wq): wq::wq, shared, and wq::wq_static). On Windows the shared
# library is wq.dll (in bin/) with its import library libwq.dll.a.
#
# The player's own static libraries are built for our programs without position-independent
# code, so the library compiles the same sources once more, as PIC with hidden symbols: the
# output is the same bytes either way (no flag here changes a rounding).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(wq_objects OBJECT ${MODULE_SOURCES} ${SEQUENCER_SOURCES} ${PLAYER_SOURCES}
            ${PLATFORM_AUDIO_SOURCES} ${PROJECT_SOURCE_DIR}/api/wq.cpp)
target_include_directories(wq_objects PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(wq_objects PRIVATE WQ_BUILDING_LIBRARY)
# The sound output's backend: SDL2, waveOut on Windows, or none in a headless build
# (renderers only). The package file names SDL only among the static link's libraries:
# compiling against wq, or linking the shared library, needs none of SDL's files.
if(WIN32)
  set(wq_output_library winmm)
  set(wq_pc_static_libs "-lwinmm ")
elseif(TARGET SDL2::SDL2)
  set(wq_output_library SDL2::SDL2)
  set(wq_pc_static_libs "-lSDL2 ")
endif()
target_link_libraries(wq_objects PRIVATE ${wq_output_library})
set_target_properties(wq_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

set(WQ_SOVERSION 1)
set(wq_public_include $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

add_library(wq_shared SHARED $<TARGET_OBJECTS:wq_objects>)
target_include_directories(wq_shared INTERFACE ${wq_public_include})
target_link_libraries(wq_shared PRIVATE ${wq_output_library} Threads::Threads)
# Whatever the compiler makes visible (inline functions of the standard library, say), only
# the API leaves the library.
if(WIN32)
  # A DLL's exports have no versions: the same names, from the one list, as a .def file (so
  # the objects, shared with libwq.a, carry no dllexport). The linker's -static (from
  # cmake/windows.cmake) puts the C++ runtime and winpthread inside: wq.dll imports only
  # Windows' own DLLs.
  file(STRINGS ${PROJECT_SOURCE_DIR}/api/exports.map wq_export_lines REGEX "^[ \t]*wq_[a-z0-9_]+;")
  set(wq_def "LIBRARY wq.dll\nEXPORTS\n")
  foreach(line ${wq_export_lines})
    string(REGEX REPLACE "^[ \t]*(wq_[a-z0-9_]+);.*" "\\1" name "${line}")
    string(APPEND wq_def "  ${name}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/api/wq.def CONTENT "${wq_def}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/api/exports.map)
  target_sources(wq_shared PRIVATE ${PROJECT_BINARY_DIR}/api/wq.def)
  set_target_properties(wq_shared PROPERTIES PREFIX "" IMPORT_PREFIX lib IMPORT_SUFFIX .dll.a)
else()
  target_link_options(wq_shared PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/api/exports.map)
endif()
# Every symbol resolved at link time, except in a sanitizer build: clang leaves the
# sanitizer runtime to the program that loads the library.
if(NOT WQ_SANITIZE AND NOT WQ_TSAN)
  target_link_options(wq_shared PRIVATE -Wl,--no-undefined)
endif()
set_target_properties(wq_shared PROPERTIES OUTPUT_NAME wq VERSION ${PROJECT_VERSION}
                      SOVERSION ${WQ_SOVERSION} EXPORT_NAME wq
                      LINK_DEPENDS ${PROJECT_SOURCE_DIR}/api/exports.map
                      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

add_library(wq_static STATIC $<TARGET_OBJECTS:wq_objects>)
target_include_directories(wq_static INTERFACE ${wq_public_include})
# The C++ runtime and libm too, so that a C-only project (project(x C)) links it.
target_link_libraries(wq_static INTERFACE $<LINK_ONLY:stdc++> $<LINK_ONLY:m> $<LINK_ONLY:Threads::Threads>)
if(wq_output_library)
  target_link_libraries(wq_static INTERFACE $<LINK_ONLY:${wq_output_library}>)
endif()
set_target_properties(wq_static PROPERTIES OUTPUT_NAME wq EXPORT_NAME wq_static)

add_library(wq::wq ALIAS wq_shared)
add_library(wq::wq_static ALIAS wq_static)

# Component lib: the shared library a program loads (the Debian package libwq1); component
# dev: what building against it takes (libwq-dev).
install(TARGETS wq_shared wq_static EXPORT wqTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/wq/wq.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wq
        COMPONENT dev)
# The exports' list too: Visual C++'s `lib /def:wq.def` makes its own import library from it.
if(WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/api/wq.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endif()
install(EXPORT wqTargets NAMESPACE wq:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wq
        COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/api/wqConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/api/wqConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wq)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/api/wqConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/api/wqConfig.cmake ${PROJECT_BINARY_DIR}/api/wqConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wq COMPONENT dev)
# Relocatable: the prefix is found from where the file is, so an install under any
# --prefix (or a package unpacked anywhere) gives the right paths.
file(RELATIVE_PATH wq_pc_to_prefix "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
configure_file(${PROJECT_SOURCE_DIR}/api/wq.pc.in ${PROJECT_BINARY_DIR}/api/wq.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/api/wq.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)
