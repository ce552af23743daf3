# Runs lintian (default profile) on every package cpack made and fails on any
# error or warning; informational and pedantic tags are shown, not failed on.
if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is not installed (scripts/bootstrap.sh installs it)")
endif()
file(GLOB debs ${WORK_DIR}/packages/*.deb)
if(NOT debs)
    message(FATAL_ERROR "no package in ${WORK_DIR}/packages (made by the test package_deb_build)")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info --pedantic ${debs}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian ${debs}:\n${out}${err}")
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" bad "${out}")
if(NOT rc EQUAL 0 OR bad)
    message(FATAL_ERROR "lintian found errors or warnings (exit ${rc}):\n${out}${err}")
endif()
