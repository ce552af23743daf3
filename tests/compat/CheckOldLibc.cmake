# Runs one plug-in library with Debian 11's C library (glibc 2.31) and checks
# that its output equals the same session with Debian 12's:
#   1. fetches bullseye's libc6 and libc6-dev for ARCH into the cache
#      (scripts/fetch-bullseye-libc.sh; once, then reused);
#   2. links the C host's object file against that root (crt files, libc,
#      libdl: dlopen still lives in libdl in glibc 2.31) and checks that the
#      program needs nothing newer than 2.31;
#   3. runs the Debian 12 build of the host (natively or under EMULATOR) and the
#      Debian 11 build through bullseye's own dynamic loader: natively on
#      x86-64, under QEMU -L <root> on the ARM architectures;
#   4. compares the two outputs: same bytes, or every difference within 1e-6.
#
# Usage: cmake -DFETCH=scripts/fetch-bullseye-libc.sh -DARCH=x86_64|arm64|armhf
#              -DCC=<C compiler> -DHOST_OBJECT=<old_libc_host.c.o>
#              -DHOST=<old_libc_host built normally> -DLIBRARY=<plug-in library>
#              -DWORK_DIR=<dir> -DREADELF=readelf
#              [-DEMULATOR=qemu-aarch64|-L|/usr/aarch64-linux-gnu] [-DQEMU=qemu-aarch64]
#              -P CheckOldLibc.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/NewestGlibc.cmake)

foreach(var FETCH ARCH CC HOST_OBJECT HOST LIBRARY WORK_DIR READELF)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "CheckOldLibc: ${var} not given")
    endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
get_filename_component(name ${LIBRARY} NAME)

if(ARCH STREQUAL "x86_64")
    set(triplet x86_64-linux-gnu)
elseif(ARCH STREQUAL "arm64")
    set(triplet aarch64-linux-gnu)
elseif(ARCH STREQUAL "armhf")
    set(triplet arm-linux-gnueabihf)
else()
    message(FATAL_ERROR "CheckOldLibc: unknown architecture ${ARCH}")
endif()
if(NOT ARCH STREQUAL "x86_64" AND "${QEMU}" STREQUAL "")
    message(FATAL_ERROR "CheckOldLibc: QEMU not given for ${ARCH}")
endif()

# 1. Debian 11's C library.
execute_process(COMMAND bash ${FETCH} --quiet ${ARCH}
    OUTPUT_VARIABLE root ERROR_VARIABLE fetch_log RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "cannot fetch Debian 11's C library for ${ARCH}:\n${fetch_log}")
endif()
file(READ ${root}/.quessa-bullseye-libc fetched)
string(STRIP "${fetched}" fetched)
message(STATUS "Debian 11 root: ${root} (${fetched})")

# 2. The host, linked against it. -B and -L put the root's crt files and
# libraries ahead of the compiler's own search path (which leads to the build
# machine's C library); --sysroot resolves the absolute paths in its libc.so.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(old_host ${WORK_DIR}/old_libc_host-bullseye)
execute_process(COMMAND ${CC} --sysroot=${root} -B${root}/usr/lib/${triplet}/
        -L${root}/usr/lib/${triplet} -L${root}/lib/${triplet} -static-libgcc
        ${HOST_OBJECT} -ldl -o ${old_host}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot link the host against Debian 11's C library:\n${out}")
endif()
execute_process(COMMAND ${READELF} --version-info --dynamic --wide ${old_host}
    OUTPUT_VARIABLE info RESULT_VARIABLE rc)
quessa_newest_glibc("${info}" newest)
if(NOT rc EQUAL 0 OR newest VERSION_GREATER 2.31 OR NOT info MATCHES "\\[libdl\\.so\\.2\\]")
    message(FATAL_ERROR "the host was not linked against glibc 2.31 "
                        "(needs glibc ${newest}, libdl.so.2 expected):\n${info}")
endif()

# 3. The same session under both C libraries.
function(run_host label out_var)
    execute_process(COMMAND ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    message(STATUS "${label}:\n${out}${err}")
    if(NOT rc EQUAL 0)
        string(STRIP "${err}" err)
        message(FATAL_ERROR "${name} under ${label} failed: ${err}")
    endif()
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

run_host("Debian 12" new_out ${emulator} ${HOST} ${LIBRARY} ${WORK_DIR}/debian12.raw)
if(ARCH STREQUAL "x86_64")
    set(old_run ${root}/lib64/ld-linux-x86-64.so.2
        --library-path ${root}/lib/${triplet}:${root}/usr/lib/${triplet})
else()
    set(old_run ${QEMU} -L ${root})
endif()
run_host("Debian 11 (glibc 2.31 in ${root})" old_out
    ${old_run} ${old_host} ${LIBRARY} ${WORK_DIR}/debian11.raw)
if(NOT old_out MATCHES "glibc 2\\.31")
    message(FATAL_ERROR "the Debian 11 run did not use glibc 2.31:\n${old_out}")
endif()

# 4. Same output.
if(NOT new_out MATCHES "([0-9]+) outputs")
    message(FATAL_ERROR "the Debian 12 run did not report its outputs:\n${new_out}")
endif()
set(channels ${CMAKE_MATCH_1})
execute_process(COMMAND ${emulator} ${HOST} --compare
        ${WORK_DIR}/debian12.raw ${WORK_DIR}/debian11.raw ${channels}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message(STATUS "Debian 12 against Debian 11:\n${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the output under Debian 11 differs from Debian 12: ${err}")
endif()
