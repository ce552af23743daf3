# Runs Ardour's VST 2.x scanner on the library with a private home and cache
# and checks what Ardour recorded: accepted, name, creator, unique id,
# category and channel counts. The scanner exits 0 even when it rejects a
# library, so its cache file is the verdict.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home ${WORK_DIR}/cache ${WORK_DIR}/config ${WORK_DIR}/data
    ${WORK_DIR}/plugins)
# Scan a copy under the installed name, as a host finds it in /usr/lib/vst.
file(COPY_FILE ${LIBRARY} ${WORK_DIR}/plugins/quessa.so)
get_filename_component(scanner_dir ${SCANNER} DIRECTORY)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
        HOME=${WORK_DIR}/home
        XDG_CACHE_HOME=${WORK_DIR}/cache
        XDG_CONFIG_HOME=${WORK_DIR}/config
        XDG_DATA_HOME=${WORK_DIR}/data
        LD_LIBRARY_PATH=${scanner_dir}
        ${SCANNER} -f ${WORK_DIR}/plugins/quessa.so
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(GLOB_RECURSE caches ${WORK_DIR}/cache/*)
set(record "")
foreach(f ${caches})
    file(READ ${f} text)
    string(APPEND record "${text}")
endforeach()
if(record STREQUAL "")
    message(FATAL_ERROR "the scanner wrote no cache file (exit ${rc}):\n${out}\n${err}")
endif()
message(STATUS "Ardour's record:\n${record}")
foreach(want "name=\"Quessa\"" "creator=\"Orvenna\"" "id=\"1517368421\"" "n_inputs=\"2\""
        "n_outputs=\"2\"" "category=\"Effect\"")
    string(FIND "${record}" "${want}" at)
    if(at LESS 0)
        message(FATAL_ERROR "Ardour's record lacks ${want}:\n${record}\nscanner said:\n${out}\n${err}")
    endif()
endforeach()
