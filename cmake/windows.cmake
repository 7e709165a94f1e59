# Windows builds (cross-compiled with cmake/mingw-i686.cmake or cmake/mingw-x86_64.cmake):
# the target's flags and the Win32 platform layer. Included by the top-level CMakeLists.txt
# before any target is defined. The tests and
# benchmarks are not built here; scripts/test-windows.sh checks the programs under Wine.

# windres, for the slideshow's icon and version resource (cmake/windows_app.cmake).
enable_language(RC)

# The programs run from a folder of their own: no DLL beside them but the system's
# (without -static they need libstdc++, libgcc and libwinpthread DLLs).
add_link_options(-static)

# 32-bit x86: float and double arithmetic in SSE2 registers, as on x86-64. The x87 unit
# would keep intermediates at 64-bit precision and change roundings that the output is
# checked for bit by bit; the mixer's rounding barrier also needs an SSE register.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# Window and OpenGL through Win32 and WGL, sound through waveOut, threads, the console.
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/win32/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/silent_output.cpp)
add_library(platform STATIC ${PLATFORM_SOURCES})
target_include_directories(platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform PUBLIC opengl32 gdi32 winmm shell32 Threads::Threads)

# What the player needs of the platform (sound output and threads), for wq.dll and libwq.a.
set(PLATFORM_AUDIO_SOURCES ${CMAKE_SOURCE_DIR}/platform/silent_output.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/audio_output_waveout.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/thread_win32.cpp)

# For the checks under Wine: reads the text of a message box and closes it.
add_executable(read_message_box ${CMAKE_SOURCE_DIR}/tests/windows/read_message_box.cpp)
# For the checks under Wine: the header's subsystem and the resources Windows reads.
add_executable(read_resources ${CMAKE_SOURCE_DIR}/tests/windows/read_resources.cpp)
target_link_libraries(read_resources PRIVATE version shell32)
