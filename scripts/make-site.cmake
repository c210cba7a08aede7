# The page's site: the game page, the labyrinth editor, their scripts, the wasm and the data,
# alone in a folder of their own (never the build tree's CMakeCache.txt and the like), each
# with a precompressed .gz, and a .br where Debian's brotli is installed.
#   cmake -DBUILD=<build-web> -DSITE=<build-web>/site -P scripts/make-site.cmake
set(QM_SITE_FILES
  index.html page.js page.css labyrinth_link.js download.js
  quellmarsh.js quellmarsh.wasm quellmarsh.data
  editor.html editor.js editor.css editor_worker.js
  check_messages.js check_job.js check_runner.js labyrinth_store.js editor_tools.js
  verdict_text.js undo_history.js save_pair.js map_view.js room_tools.js
  editor_module.js editor_module.wasm editor_module.data
  editor_check.js editor_check.wasm editor_check.data)

file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE})
find_program(QM_GZIP gzip REQUIRED)
find_program(QM_BROTLI brotli)
foreach(name IN LISTS QM_SITE_FILES)
  if(NOT EXISTS ${BUILD}/${name})
    message(FATAL_ERROR "the site lacks ${name}: it is not in ${BUILD}")
  endif()
  file(COPY ${BUILD}/${name} DESTINATION ${SITE})
  # -n: no name nor time inside, so the same files give the same bytes.
  execute_process(COMMAND ${QM_GZIP} -9 -n -k -f ${SITE}/${name} COMMAND_ERROR_IS_FATAL ANY)
  if(QM_BROTLI)
    execute_process(COMMAND ${QM_BROTLI} -q 11 -k -f ${SITE}/${name} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
