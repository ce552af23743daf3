# Checks one loadable plug-in library with readelf: the dynamic symbols it
# defines are exactly EXPORTS, it needs no shared library but the C library
# and libm, no glibc symbol version newer than GLIBC (when given) and no C++
# runtime symbol version, it stays mapped after dlclose, and it is an ELF file
# for ARCH.
# Usage: cmake -DREADELF=... -DLIBRARY=... -DARCH=x86_64|arm64|armhf
#              -DEXPORTS=sym1;sym2 [-DGLIBC=2.27] -P check_library.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/NewestGlibc.cmake)

foreach(var READELF LIBRARY ARCH EXPORTS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_library: ${var} not given")
    endif()
endforeach()

function(run_readelf out)
    execute_process(COMMAND ${READELF} ${ARGN} ${LIBRARY}
        OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf ${ARGN} failed: ${errors}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")

# Exported symbols: every global or weak entry of the dynamic symbol table
# whose section index is not UND (local section symbols are not visible).
run_readelf(symbols --dyn-syms -W)
string(REPLACE "\n" ";" lines "${symbols}")
set(defined "")
foreach(line IN LISTS lines)
    if(line MATCHES "^ *[0-9]+: +[0-9a-fA-F]+ +[0-9]+ +([A-Z_]+) +([A-Z_]+) +([A-Z_]+) +([A-Z0-9_]+) +([^ ]+)")
        set(bind "${CMAKE_MATCH_2}")
        set(ndx "${CMAKE_MATCH_4}")
        set(name "${CMAKE_MATCH_5}")
        if(NOT bind STREQUAL "LOCAL" AND NOT ndx STREQUAL "UND" AND NOT name STREQUAL "")
            string(REGEX REPLACE "@.*" "" name "${name}")
            list(APPEND defined "${name}")
        endif()
    endif()
endforeach()
list(SORT defined)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT defined STREQUAL expected)
    list(APPEND failures "exports are '${defined}', expected '${expected}'")
endif()

# Needed libraries: exactly the C library and libm; no C++ runtime, no
# libgcc_s and no dynamic loader.
run_readelf(dynamic -d)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[([^]\n]+)\\]" needed_lines "${dynamic}")
set(needed "")
foreach(line IN LISTS needed_lines)
    string(REGEX REPLACE ".*\\[([^]]+)\\].*" "\\1" name "${line}")
    list(APPEND needed "${name}")
endforeach()
set(needed_sorted ${needed})
list(SORT needed_sorted)
if(NOT needed_sorted STREQUAL "libc.so.6;libm.so.6")
    list(APPEND failures "needs '${needed}', expected exactly libc.so.6 and libm.so.6")
endif()

# Symbol versions: glibc's up to GLIBC (when given), none of the C++ runtime's
# or libgcc_s's.
run_readelf(versions --version-info -W)
string(REGEX MATCHALL "(GLIBCXX|CXXABI|GCC)_[0-9.]+" runtime_versions "${versions}")
if(runtime_versions)
    list(REMOVE_DUPLICATES runtime_versions)
    list(APPEND failures "names C++ runtime symbol versions: ${runtime_versions}")
endif()
if(DEFINED GLIBC)
    quessa_newest_glibc("${versions}" newest)
    if(newest VERSION_GREATER GLIBC)
        list(APPEND failures "needs glibc ${newest}, newer than ${GLIBC}")
    endif()
endif()

# Stays mapped after dlclose (linked with -z nodelete), as it always has: a
# host that unloads and loads it again finds the same code at the same place.
if(NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]*NODELETE")
    list(APPEND failures "not marked NODELETE")
endif()

# Machine, class and, for armhf, the hard-float calling convention.
run_readelf(header -h)
if(ARCH STREQUAL "x86_64")
    set(class_want "ELF64")
    set(machine_want "X86-64")
elseif(ARCH STREQUAL "arm64")
    set(class_want "ELF64")
    set(machine_want "AArch64")
elseif(ARCH STREQUAL "armhf")
    set(class_want "ELF32")
    set(machine_want "ARM")
else()
    message(FATAL_ERROR "check_library: unknown ARCH ${ARCH}")
endif()
string(REGEX MATCH "Class: +([A-Z0-9]+)" _ "${header}")
set(class "${CMAKE_MATCH_1}")
string(REGEX MATCH "Machine: +([^\n]+)" _ "${header}")
set(machine "${CMAKE_MATCH_1}")
string(REGEX MATCH "Type: +([A-Z]+)" _ "${header}")
set(type "${CMAKE_MATCH_1}")
if(NOT class STREQUAL class_want)
    list(APPEND failures "class ${class}, expected ${class_want}")
endif()
if(ARCH STREQUAL "armhf")
    if(NOT machine STREQUAL "ARM")
        list(APPEND failures "machine '${machine}', expected ARM")
    endif()
    run_readelf(attributes -A)
    if(NOT attributes MATCHES "Tag_ABI_VFP_args: VFP registers")
        list(APPEND failures "not built for the hard-float calling convention")
    endif()
    if(NOT header MATCHES "hard-float ABI")
        list(APPEND failures "ELF flags do not mark the hard-float ABI")
    endif()
elseif(NOT machine MATCHES "${machine_want}")
    list(APPEND failures "machine '${machine}', expected ${machine_want}")
endif()
if(NOT type STREQUAL "DYN")
    list(APPEND failures "type ${type}, expected a shared object (DYN)")
endif()

if(failures)
    string(REPLACE ";" "\n  " report "${failures}")
    message(FATAL_ERROR "${LIBRARY}:\n  ${report}")
endif()
message(STATUS "${LIBRARY}: exports ${defined}; needs ${needed}; ${class} ${machine}")
