# Builds the Debian package with cpack and checks its file name, control
# fields and contents, and that it carries the built library unchanged.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
endif()
set(expected_name quessa_${VERSION}_${DEB_ARCH}.deb)
file(GLOB_RECURSE debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package, found: ${debs}")
endif()
get_filename_component(name ${debs} NAME)
if(NOT name STREQUAL expected_name)
    message(FATAL_ERROR "package is called ${name}, expected ${expected_name}")
endif()

foreach(field_value "Package=quessa" "Version=${VERSION}" "Architecture=${DEB_ARCH}"
        "Depends=libc6 (>= ${GLIBC})" "Section=sound")
    string(FIND "${field_value}" "=" split)
    string(SUBSTRING "${field_value}" 0 ${split} field)
    math(EXPR start "${split} + 1")
    string(SUBSTRING "${field_value}" ${start} -1 want)
    execute_process(COMMAND dpkg-deb --field ${debs} ${field}
        OUTPUT_VARIABLE got OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
        message(FATAL_ERROR "field ${field} is '${got}', expected '${want}'")
    endif()
endforeach()

execute_process(COMMAND dpkg-deb --info ${debs} RESULT_VARIABLE rc OUTPUT_VARIABLE info)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --info failed")
endif()

# Files only: /usr/lib/vst/quessa.so and nothing else.
execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents RESULT_VARIABLE rc)
string(REGEX MATCHALL "\\./[^\n]*[^/\n]\n" files "${contents}")
string(REPLACE "\n" "" files "${files}")
if(NOT rc EQUAL 0 OR NOT files STREQUAL "./usr/lib/vst/quessa.so")
    message(FATAL_ERROR "package files: '${files}', expected ./usr/lib/vst/quessa.so\n${contents}")
endif()
if(NOT contents MATCHES "-rw-r--r-- [^\n]*\\./usr/lib/vst/quessa\\.so")
    message(FATAL_ERROR "quessa.so must be installed with mode 0644:\n${contents}")
endif()

execute_process(COMMAND dpkg-deb -x ${debs} ${WORK_DIR}/root RESULT_VARIABLE rc)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${LIBRARY}
    ${WORK_DIR}/root/usr/lib/vst/quessa.so RESULT_VARIABLE same)
if(NOT rc EQUAL 0 OR NOT same EQUAL 0)
    message(FATAL_ERROR "the packaged quessa.so differs from ${LIBRARY}")
endif()
message(STATUS "${name}: ok\n${info}")
