# The slideshow as a Windows program (after app/ defines the wq target): a GUI program, so
# that a double-click opens no console window (it attaches to the console it was started
# from for its stderr lines), with its icon and version resource.
set(WQ_ICON_FILE ${CMAKE_SOURCE_DIR}/icons/wq.ico)
configure_file(${CMAKE_SOURCE_DIR}/platform/win32/wq_exe/wq.rc.in ${CMAKE_BINARY_DIR}/wq.rc @ONLY)
target_sources(wq PRIVATE ${CMAKE_BINARY_DIR}/wq.rc ${CMAKE_SOURCE_DIR}/platform/win32/wq_exe/attach_console.cpp)
set_source_files_properties(${CMAKE_BINARY_DIR}/wq.rc PROPERTIES OBJECT_DEPENDS ${WQ_ICON_FILE})
set_target_properties(wq PROPERTIES WIN32_EXECUTABLE ON)
