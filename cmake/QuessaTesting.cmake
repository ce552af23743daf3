# GoogleTest is built from the sources of Debian's googletest package, for the
# native and for the cross builds alike, so all three architectures run the
# same test framework.
set(QUESSA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${QUESSA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# quessa_add_test(NAME SOURCES src... LIBS lib...)
# One GoogleTest executable; its tests are listed when ctest runs (under the
# cross emulator for ARM builds).
function(quessa_add_test name)
    cmake_parse_arguments(QT "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${QT_SOURCES})
    target_link_libraries(${name} PRIVATE quessa_options ${QT_LIBS} GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT 600 LABELS ${QUESSA_ARCH})
endfunction()

# quessa_add_pluginval_tests(<prefix> <bundle> [<host's own failure>])
# Tracktion's pluginval, a JUCE host (x86-64, beside the project), on a VST 3 or LV2 bundle at
# strictness 10: <prefix>_pluginval_default in its default order, <prefix>_pluginval_seeds twice
# in random order for seeds 1 to 50 (tests/support/pluginval_test.sh); a failure line matching
# the host's own failure is counted apart. Skipped, saying so, where the tools are absent.
function(quessa_add_pluginval_tests prefix bundle)
    set(script ${PROJECT_SOURCE_DIR}/tests/support/pluginval_test.sh)
    set(tool ${PROJECT_SOURCE_DIR}/../shared/tools/pluginval)
    add_test(NAME ${prefix}_pluginval_default COMMAND bash ${script} ${tool} ${bundle} default)
    add_test(NAME ${prefix}_pluginval_seeds
        COMMAND bash ${script} ${tool} ${bundle} seeds 1 50 ${ARGN})
    set_tests_properties(${prefix}_pluginval_default ${prefix}_pluginval_seeds PROPERTIES
        SKIP_RETURN_CODE 77 LABELS "${QUESSA_ARCH};no-sanitizer" TIMEOUT 900)
endfunction()

# quessa_add_test_without_neon(<test executable>...)
# armhf: qemu's default processor has NEON, so the tests run the plug-in's NEON copy. These
# executables run once more, whole, on a processor without NEON (ARMv7 with VFP only), where
# the plug-in must choose its VFP baseline and no NEON instruction may run.
function(quessa_add_test_without_neon)
    if(NOT QUESSA_ARCH STREQUAL "armhf" OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
        return()
    endif()
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    list(POP_FRONT emulator qemu)
    foreach(test ${ARGN})
        add_test(NAME ${test}_without_neon
            COMMAND ${qemu} -cpu cortex-a15,neon=off ${emulator} $<TARGET_FILE:${test}>)
        set_tests_properties(${test}_without_neon PROPERTIES TIMEOUT 600 LABELS ${QUESSA_ARCH})
    endforeach()
endfunction()
