# Code that goes into the loadable plug-in libraries is compiled without
# exceptions and run-time type information, so that those libraries link no
# C++ runtime (src/runtime/CxxSupport.cpp carries the few pieces they need).
add_library(quessa_plugin_code INTERFACE)
target_compile_options(quessa_plugin_code INTERFACE -fno-exceptions -fno-rtti)

# quessa_plugin_flavour(<target>)
# Adds <target>_plugin: the static library <target> compiled again with
# quessa_plugin_code, linking the _plugin flavour of every project library it
# links. The plug-in libraries link these; tests, tools and benchmarks link the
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
endfunction()
