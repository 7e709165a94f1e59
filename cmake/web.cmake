# The browser build, configured with Emscripten (scripts/build-web.sh):
#   site/   the page: index.html, its script and style, wq.js, wq.wasm and wq.data (the
#           default show's wq.dat and wq.xm, from the native build's run folder)
#   bin/    xmrender.js (+ .wasm), the offline renderer for node
# The player libraries are the same sources as on Linux; the platform layer is
# platform/web (no SDL, no threads). No tests, benchmarks or content tools: those need
# GoogleTest, stb and libpng, and the native build runs them.

set(WQ_SHOW_DIR "${CMAKE_SOURCE_DIR}/build/run" CACHE PATH
    "Folder holding the default show's wq.dat and wq.xm, preloaded into the page")
foreach(file wq.dat wq.xm)
  if(NOT EXISTS "${WQ_SHOW_DIR}/${file}")
    message(FATAL_ERROR "${WQ_SHOW_DIR}/${file} is missing: build the native show files first "
                        "(cmake --build build --target show_files) or set WQ_SHOW_DIR")
  endif()
endforeach()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site)

file(GLOB MODULE_SOURCES CONFIGURE_DEPENDS module/*.cpp)
add_library(module STATIC ${MODULE_SOURCES})
target_include_directories(module PUBLIC ${CMAKE_SOURCE_DIR})

file(GLOB SEQUENCER_SOURCES CONFIGURE_DEPENDS sequencer/*.cpp)
add_library(sequencer STATIC ${SEQUENCER_SOURCES})
target_link_libraries(sequencer PUBLIC module)

file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS platform/web/*.cpp)
add_library(platform STATIC ${PLATFORM_SOURCES})
target_include_directories(platform PUBLIC ${CMAKE_SOURCE_DIR})

file(GLOB PLAYER_SOURCES CONFIGURE_DEPENDS audio/*.cpp)
add_library(player STATIC ${PLAYER_SOURCES})
target_link_libraries(player PUBLIC sequencer platform)

file(GLOB APP_SOURCES CONFIGURE_DEPENDS app/*.cpp)
list(FILTER APP_SOURCES EXCLUDE REGEX ".*/main\\.cpp$")
add_library(slideshow_core STATIC ${APP_SOURCES})
target_include_directories(slideshow_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(slideshow_core PUBLIC player platform)

# The page's program. The frame loop waits for the browser inside the display's swap:
# Asyncify instruments only the functions that are on the stack then, so the player (whose
# indirect calls would otherwise count as possible waits) runs as compiled. From -O2 on the
# optimiser inlines slideshow_run and run_frame_loop into wq_show, and binaryen then warns
# that their patterns match nothing.
add_executable(wq web/main.cpp)
set_target_properties(wq PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WEB_SITE_DIR})
target_link_libraries(wq PRIVATE slideshow_core)
target_link_options(wq PRIVATE
  -sENVIRONMENT=web
  -sLEGACY_GL_EMULATION=1
  -sASYNCIFY=1
  "-sASYNCIFY_ONLY=['wq_show','slideshow_run*','run_frame_loop*','*web_display_swap*']"
  -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_RUNTIME_METHODS=['ccall','FS']"
  "SHELL:--preload-file ${WQ_SHOW_DIR}/wq.dat@/wq.dat"
  "SHELL:--preload-file ${WQ_SHOW_DIR}/wq.xm@/wq.xm")
set_property(TARGET wq APPEND PROPERTY LINK_DEPENDS ${WQ_SHOW_DIR}/wq.dat ${WQ_SHOW_DIR}/wq.xm)

# The page itself, copied beside the program.
set(WEB_PAGE_FILES index.html page.js page.css)
set(WEB_PAGE_OUTPUTS)
foreach(file ${WEB_PAGE_FILES})
  add_custom_command(OUTPUT ${WEB_SITE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${WEB_SITE_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
  list(APPEND WEB_PAGE_OUTPUTS ${WEB_SITE_DIR}/${file})
endforeach()
add_custom_target(web_page ALL DEPENDS ${WEB_PAGE_OUTPUTS})

# The offline renderer for node, on the real file system: its WAVs must equal the native
# ones byte for byte (tests/web/compare_xmrender.sh). Compiled at start-up, synchronously:
# node then needs no flag (its fetch cannot read a file path).
file(GLOB TOOL_COMMON_SOURCES CONFIGURE_DEPENDS tools/common/*.cpp)
add_library(tool_common STATIC ${TOOL_COMMON_SOURCES})
target_include_directories(tool_common PUBLIC ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR})
target_link_libraries(tool_common PUBLIC module)
add_executable(xmrender tools/xmrender.cpp)
target_link_libraries(xmrender PRIVATE player tool_common)
target_link_options(xmrender PRIVATE
  -sENVIRONMENT=node
  -sNODERAWFS=1
  -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0)
