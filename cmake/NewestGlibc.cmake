# quessa_newest_glibc(<readelf --version-info output> <out variable>)
# The newest GLIBC_x.y symbol version the output names, or 0 when it names none. Included by
# the test scripts that hold a library or program to a glibc version.
function(quessa_newest_glibc info out)
    string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)+" versions "${info}")
    set(newest 0)
    foreach(v IN LISTS versions)
        string(REPLACE "GLIBC_" "" v "${v}")
        if(v VERSION_GREATER newest)
            set(newest ${v})
        endif()
    endforeach()
    set(${out} ${newest} PARENT_SCOPE)
endfunction()
