# Code that goes into the loadable plug-in libraries is compiled without
# exceptions and run-time type information, so that those libraries link no
# C++ runtime (src/runtime/CxxSupport.cpp carries the few pieces they need).
add_library(quessa_plugin_code INTERFACE)
target_compile_options(quessa_plugin_code INTERFACE -fno-exceptions -fno-rtti)

# quessa_plugin_flavour(<target>)
# Adds <target>_plugin: the static library <target> compiled again with
# quessa_plugin_code and <target>'s own compile definitions, linking the _plugin
# flavour of every project library it links. The plug-in libraries link these; tests, tools and benchmarks link the
# plain flavour, built like any C++ program (they use exceptions and RTTI, and
# their classes derive from the framework's). Both compile the same sources
# with the same arithmetic options.
function(quessa_plugin_flavour target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(links ${target} LINK_LIBRARIES)
    set(flavoured "")
    foreach(link IN LISTS links)
        if(TARGET ${link}_plugin)
            list(APPEND flavoured ${link}_plugin)
        else()
            list(APPEND flavoured ${link})
        endif()
    endforeach()
    add_library(${target}_plugin STATIC ${sources})
    target_link_libraries(${target}_plugin PUBLIC ${flavoured} quessa_plugin_code)
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    if(definitions)
        target_compile_definitions(${target}_plugin PRIVATE ${definitions})
    endif()
endfunction()

# quessa_loadable_library(<target> OUTPUT <file name> EXPORTS <version script>
#                         SOURCES <sources or objects>... LIBS <libraries>...)
# A library a host loads, in any plug-in format: the given sources and _plugin flavour
# libraries plus src/runtime's C++ pieces, linked by the C driver, so no C++ runtime comes
# in (libgcc's static helpers do the rest). It exports only what the version script names,
# resolves every symbol at link time and needs nothing but libc and libm, and only their
# symbols of glibc 2.27 or older. --gc-sections drops code nothing calls; -z nodelete keeps
# the library mapped after dlclose, as hosts that load and unload a plug-in repeatedly have
# always seen it.
function(quessa_loadable_library target)
    cmake_parse_arguments(QL "" "OUTPUT;EXPORTS" "SOURCES;LIBS" ${ARGN})
    add_library(${target} SHARED ${QL_SOURCES} $<TARGET_OBJECTS:quessa_cxx_support>)
    target_link_libraries(${target} PRIVATE quessa_options quessa_plugin_code ${QL_LIBS} m)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${QL_OUTPUT}
        LINKER_LANGUAGE C
        LINK_DEPENDS ${QL_EXPORTS})
    target_link_options(${target} PRIVATE
        -static-libgcc
        -Wl,--no-undefined
        -Wl,--gc-sections
        -Wl,-z,nodelete
        -Wl,--version-script=${QL_EXPORTS})
endfunction()

# quessa_edition_library(<target> OUTPUT <file name> EXPORTS <version script>
#                        SOURCES <adapter sources or objects>... [PLUGIN <libraries>...])
# The loadable library of one plug-in format's edition: the format's adapter and the plug-in
# code, which is QUESSA_EDITION_CODE (the de-esser, set at the top level) unless PLUGIN names
# other _plugin flavour libraries (the test plug-ins). Adding an edition is its adapter folder and one call.
function(quessa_edition_library target)
    cmake_parse_arguments(QE "" "OUTPUT;EXPORTS" "SOURCES;PLUGIN" ${ARGN})
    if(NOT QE_PLUGIN)
        set(QE_PLUGIN ${QUESSA_EDITION_CODE})
    endif()
    quessa_loadable_library(${target} OUTPUT ${QE_OUTPUT} EXPORTS ${QE_EXPORTS}
        SOURCES ${QE_SOURCES} LIBS ${QE_PLUGIN})
endfunction()
