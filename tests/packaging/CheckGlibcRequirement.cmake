# Reads the glibc symbol versions the library needs and fails when the newest
# is above the documented limit, or when the README states another limit.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/NewestGlibc.cmake)

execute_process(COMMAND readelf --version-info --wide ${LIBRARY}
    OUTPUT_VARIABLE info RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
quessa_newest_glibc("${info}" newest)
message(STATUS "${LIBRARY} needs glibc ${newest}")
if(newest VERSION_GREATER GLIBC)
    message(FATAL_ERROR "${LIBRARY} needs glibc ${newest}, newer than the documented ${GLIBC}")
endif()
file(READ ${README} readme)
string(REPLACE "." "\\." glibc_pattern ${GLIBC})
if(NOT readme MATCHES "quessa-${ARCH}\\.so`?[^\n]*\\| glibc ${glibc_pattern} \\|")
    message(FATAL_ERROR "README.md does not state glibc ${GLIBC} for quessa-${ARCH}.so")
endif()
