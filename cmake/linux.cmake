# Linux: the platform layer on SDL2 (window, GL context, sound) and POSIX threads; the only
# code that includes SDL. Included by the top-level CMakeLists.txt before any target.

# Programs load only the shared libraries they use: xmrender, for one, needs no SDL or GL.
add_link_options(-Wl,--as-needed)

# 32-bit x86 (cmake/linux-i686.cmake): float and double arithmetic in SSE2 registers, as on
# x86-64 and in the 32-bit Windows build. The x87 unit would keep intermediates at 64-bit
# precision and change roundings that the output is checked for bit by bit; the mixer's
# rounding barrier also needs an SSE register.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(WQ_HEADLESS)
  # No window and no sound device: the output that never opens completes the player
  # library; the slideshow and xmplay are not built.
  file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/*.cpp
       ${PROJECT_SOURCE_DIR}/platform/none/*.cpp ${PROJECT_SOURCE_DIR}/platform/posix/*.cpp)
  add_library(platform STATIC ${PLATFORM_SOURCES})
  target_include_directories(platform PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(platform PUBLIC Threads::Threads)
  set(PLATFORM_AUDIO_SOURCES ${PROJECT_SOURCE_DIR}/platform/silent_output.cpp
      ${PROJECT_SOURCE_DIR}/platform/none/audio_output_none.cpp
      ${PROJECT_SOURCE_DIR}/platform/posix/thread_posix.cpp)
  return()
endif()

find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
# The interfaces' test doubles (platform/*.cpp) and the backend.
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/*.cpp
     ${PROJECT_SOURCE_DIR}/platform/sdl/*.cpp ${PROJECT_SOURCE_DIR}/platform/posix/*.cpp)
add_library(platform STATIC ${PLATFORM_SOURCES})
target_include_directories(platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform PRIVATE SDL2::SDL2 PUBLIC OpenGL::GL Threads::Threads)

# What the player needs of the platform (sound output and threads), for the C API's library.
set(PLATFORM_AUDIO_SOURCES ${PROJECT_SOURCE_DIR}/platform/silent_output.cpp
    ${PROJECT_SOURCE_DIR}/platform/sdl/audio_output_sdl.cpp
    ${PROJECT_SOURCE_DIR}/platform/posix/thread_posix.cpp)
