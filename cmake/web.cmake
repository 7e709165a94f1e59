# The browser build, configured with Emscripten (scripts/build-web.sh):
#   site/   the page: index.html, its script and style, wq.js, wq.wasm and wq.data (the
#           default show's wq.dat and wq.xm, from the native build's run folder)
#   bin/    xmrender.js (+ .wasm), the offline renderer for node
# The player libraries are the same sources as on Linux; the platform layer is
# platform/web (no SDL, no threads). No tests, benchmarks or content tools: those need
# GoogleTest and stb, and the native build runs them.

set(WQ_SHOW_DIR "${CMAKE_SOURCE_DIR}/build/run" CACHE PATH
    "Folder holding the default show's wq.dat and wq.xm, preloaded into the page")
foreach(file wq.dat wq.xm)
  if(NOT EXISTS "${WQ_SHOW_DIR}/${file}")
    message(FATAL_ERROR "${WQ_SHOW_DIR}/${file} is missing: build the native show files first "
                        "(cmake --build build --target show_files) or set WQ_SHOW_DIR")
  endif()
endforeach()

# 128-bit wasm SIMD (in every browser since 2021, and in node): the mixer's loops use it.
add_compile_options(-msimd128)

# The platform layer: display, sound and thread on Emscripten's own APIs.
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/silent_output.cpp)
add_library(platform STATIC ${PLATFORM_SOURCES})
target_include_directories(platform PUBLIC ${CMAKE_SOURCE_DIR})

