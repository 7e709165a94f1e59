# The browser build's targets (after the player libraries, cmake/web.cmake): the page and
# the wasm xmrender for node.
set(WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site)

# The player's copies (a saved playback state, the block's zeroed floats) as wasm bulk-memory
# instructions, not calls out to JavaScript's copy. Only the player: wasm-ld 14 refuses
# bulk memory beside the loader's thread_local error texts without shared memory.
target_compile_options(player PRIVATE -mbulk-memory)

# The page's program. The frame loop waits for the browser inside the display's swap:
# Asyncify instruments only the functions that are on the stack then, so the player (whose
# indirect calls would otherwise count as possible waits) runs as compiled. From -O2 on the
# optimisers inline slideshow_run and run_frame_loop into wq_show, and binaryen warns about
# a pattern that matches nothing: the optimised builds name only what is left.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(WQ_ASYNC_STACK "'wq_show','*web_display_swap*'")
else()
  set(WQ_ASYNC_STACK "'wq_show','slideshow_run*','run_frame_loop*','*web_display_swap*'")
endif()
add_executable(wq web/main.cpp)
set_target_properties(wq PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WEB_SITE_DIR})
target_link_libraries(wq PRIVATE slideshow_core)
target_link_options(wq PRIVATE
  -sENVIRONMENT=web
  -sLEGACY_GL_EMULATION=1
  -sASYNCIFY=1
  "-sASYNCIFY_ONLY=[${WQ_ASYNC_STACK}]"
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
# The page's sound plays through the npm package's AudioWorklet processor: one script for both.
add_custom_command(OUTPUT ${WEB_SITE_DIR}/wq-worklet.mjs
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/npm/wq-worklet.mjs ${WEB_SITE_DIR}/wq-worklet.mjs
  DEPENDS ${CMAKE_SOURCE_DIR}/npm/wq-worklet.mjs)
list(APPEND WEB_PAGE_OUTPUTS ${WEB_SITE_DIR}/wq-worklet.mjs)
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

# The npm package (npm/): the C API's module and renderer calls as an ES module for browsers
# and node (wq-core.mjs and wq-core.wasm, made by Emscripten, behind the hand-written wq.mjs),
# the AudioWorklet player's processor and the package's files, all in npm/ beside site/.
# BigInt for the calls' 64-bit counts; the wrapper hands the wasm bytes in itself, so the
# glue needs no environment of its own (web, worker and node all load it the same way).
set(WEB_NPM_DIR ${CMAKE_BINARY_DIR}/npm)
add_executable(wq_npm api/wq.cpp)
target_include_directories(wq_npm PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(wq_npm PRIVATE player)
set_target_properties(wq_npm PROPERTIES OUTPUT_NAME wq-core SUFFIX .mjs
                      RUNTIME_OUTPUT_DIRECTORY ${WEB_NPM_DIR})
set(WQ_NPM_EXPORTS
  _malloc _free _wq_version _wq_error_string
  _wq_module_load_memory _wq_module_free _wq_module_ended_early _wq_module_name
  _wq_module_tracker _wq_module_channel_count _wq_module_order_count
  _wq_module_pattern_count _wq_module_instrument_count _wq_module_duration _wq_module_length
  _wq_renderer_create _wq_renderer_free _wq_renderer_read_s16 _wq_renderer_read_float
  _wq_renderer_status _wq_renderer_seek_order_row _wq_renderer_seek_seconds
  _wq_renderer_set_muted _wq_renderer_solo _wq_renderer_muted _wq_renderer_channel
  _wq_renderer_read_events _wq_renderer_events_lost)
list(JOIN WQ_NPM_EXPORTS "','" WQ_NPM_EXPORT_LIST)
target_link_options(wq_npm PRIVATE
  -sMODULARIZE=1
  -sEXPORT_ES6=1
  -sEXPORT_NAME=createWqCore
  -sENVIRONMENT=web,worker
  -sALLOW_MEMORY_GROWTH=1
  -sWASM_BIGINT=1
  "-sEXPORTED_FUNCTIONS=['${WQ_NPM_EXPORT_LIST}']"
  "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString']")

set(WQ_NPM_FILES wq.mjs wq.d.ts wq-worklet.mjs package.json README.md)
set(WQ_NPM_OUTPUTS)
foreach(file ${WQ_NPM_FILES})
  add_custom_command(OUTPUT ${WEB_NPM_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/npm/${file} ${WEB_NPM_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/npm/${file})
  list(APPEND WQ_NPM_OUTPUTS ${WEB_NPM_DIR}/${file})
endforeach()
add_custom_command(OUTPUT ${WEB_NPM_DIR}/LICENSE
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${WEB_NPM_DIR}/LICENSE
  DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
list(APPEND WQ_NPM_OUTPUTS ${WEB_NPM_DIR}/LICENSE)
add_custom_target(npm_files ALL DEPENDS ${WQ_NPM_OUTPUTS})
