# The page with both tools (emscripten builds), in <build>/page/: each tool
# a module that the page starts afresh for every run, the page's own files
# and xterm.js beside them. Nothing in the folder refers to anything outside it.
set(page_dir ${CMAKE_BINARY_DIR}/page)
set(XTERM_DIR ${CMAKE_CURRENT_LIST_DIR}/node_modules/@xterm/xterm CACHE PATH "The npm package @xterm/xterm (npm ci in page/)")
if(NOT EXISTS ${XTERM_DIR}/lib/xterm.mjs)
  message(FATAL_ERROR "xterm.js not found in ${XTERM_DIR}: run npm ci in page/ first")
endif()

foreach(tool ratix blockmap)
  # The tool waits for the page in one call only: page_wait.
  target_link_options(${tool} PRIVATE -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=${tool}Module
    -sENVIRONMENT=web,worker -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['page_wait']" -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['FS']"
    --post-js ${CMAKE_SOURCE_DIR}/console/web/file_storage.js)
  set_property(TARGET ${tool} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/console/web/file_storage.js)
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${page_dir})
endforeach()

set(page_sources)
foreach(file index.html page.js page.css tool_worker.js cp437.js
    manifest.webmanifest icon.svg icon-192.png icon-512.png)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${file} ${page_dir}/${file} COPYONLY)
  list(APPEND page_sources ${CMAKE_CURRENT_LIST_DIR}/${file})
endforeach()
configure_file(${XTERM_DIR}/lib/xterm.mjs ${page_dir}/xterm.mjs COPYONLY)
configure_file(${XTERM_DIR}/css/xterm.css ${page_dir}/xterm.css COPYONLY)
configure_file(${XTERM_DIR}/LICENSE ${page_dir}/xterm-LICENSE.txt COPYONLY)

# The service worker, named for the build, and the single file beside the
# folder (drivetools.html, every file inside), once the tools are linked.
find_program(NODE_EXECUTABLE NAMES node nodejs REQUIRED)
set(single_file ${CMAKE_BINARY_DIR}/drivetools.html)
add_custom_command(OUTPUT ${page_dir}/sw.js ${single_file}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_offline.mjs ${page_dir} ${CMAKE_CURRENT_LIST_DIR}/sw.js ${single_file}
  DEPENDS ratix blockmap ${CMAKE_CURRENT_LIST_DIR}/make_offline.mjs ${CMAKE_CURRENT_LIST_DIR}/sw.js ${page_sources}
    ${XTERM_DIR}/lib/xterm.mjs ${XTERM_DIR}/css/xterm.css ${XTERM_DIR}/LICENSE
  VERBATIM)
add_custom_target(page_offline ALL DEPENDS ${page_dir}/sw.js ${single_file})
