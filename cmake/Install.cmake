# Installation: each edition's deliverable goes where Linux hosts of its format look. With the
# default prefix /usr those are /usr/lib/vst (VST 2.x), /usr/lib/lv2, /usr/lib/vst3 and
# /usr/lib/clap; a per-user install uses --prefix ~/.local (giving ~/.local/lib/vst, ...) or
# the folder variables below (-DQUESSA_VST_DIR=$HOME/.vst). The VST 2.x library is installed
# as quessa.so on every architecture, so projects that remember plug-ins by file name open on
# x86-64 and ARM machines alike.
#
# The install rules follow from the editions: each edition's folder declares its deliverable
# once with quessa_deliverable() (below), and the rules, the package's contents and its
# description (cmake/Packaging.cmake) and the package test (tests/packaging) are made from
# those declarations.
#
# Components: `plugin` (every edition's deliverable and the documents) makes the package
# quessa; `tools` (quessa-render, its manual page and documents, tools/CMakeLists.txt) makes
# quessa-render.
#
# `cmake --install <dir> --strip` (and cpack, which always strips) strips the
# libraries with --strip-unneeded, as Debian does: the dynamic symbol table
# (the entry points) stays, the debugging and local symbols go.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
set(QUESSA_VST_DIR lib/vst CACHE STRING
    "Folder for the VST 2.x plug-in: relative to the install prefix, or absolute (e.g. $HOME/.vst)")
set(QUESSA_LV2_DIR lib/lv2 CACHE STRING
    "Folder for the LV2 bundle quessa.lv2: relative to the install prefix, or absolute (~/.lv2)")
set(QUESSA_VST3_DIR lib/vst3 CACHE STRING
    "Folder for the VST 3 bundle Quessa.vst3: relative to the install prefix, or absolute (~/.vst3)")
set(QUESSA_CLAP_DIR lib/clap CACHE STRING
    "Folder for the CLAP plug-in quessa.clap: relative to the install prefix, or absolute (~/.clap)")
# Folders made by the install get 0755 whatever the umask (packages need it).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The strip command line for installed shared libraries (the same as Debian's
# dh_strip); the packaging test strips a copy of the built library with it.
set(QUESSA_STRIP_LIBRARY_ARGS --strip-unneeded --remove-section=.comment --remove-section=.note)

# quessa_install_path(<var> <folder>): the install-time path of <folder> (a
# folder variable's value, relative to the prefix or absolute), as cmake_install
# code spells it, DESTDIR included.
function(quessa_install_path var folder)
    if(IS_ABSOLUTE "${folder}")
        set(${var} "\$ENV{DESTDIR}${folder}" PARENT_SCOPE)
    else()
        set(${var} "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
    endif()
endfunction()

# quessa_install_strip(<component> <glob> [GLOB_RECURSE]): after the rules above it, strips
# the installed shared libraries matching <glob> (install-time path; with GLOB_RECURSE also
# in the folders below, as in a bundle) when stripping is asked for. install(TARGETS) strips
# by itself, but it cannot rename a file.
function(quessa_install_strip component glob)
    set(mode GLOB)
    if(ARGN STREQUAL "GLOB_RECURSE")
        set(mode GLOB_RECURSE)
    endif()
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            file(${mode} quessa_stripped \"${glob}\")
            foreach(quessa_library IN LISTS quessa_stripped)
                execute_process(COMMAND \"${CMAKE_STRIP}\" ${QUESSA_STRIP_LIBRARY_ARGS}
                    \"\${quessa_library}\" RESULT_VARIABLE quessa_strip_rc)
                if(NOT quessa_strip_rc EQUAL 0)
                    message(FATAL_ERROR \"${CMAKE_STRIP} failed on \${quessa_library}\")
                endif()
            endforeach()
        endif()"
        COMPONENT ${component})
endfunction()

# quessa_install_package_docs(<component> <package>): the copyright file and
# the compressed changelog of a Debian package, in /usr/share/doc/<package>.
# The changelog is one for the whole project (packaging/changelog), compressed
# the way Debian wants it (gzip -9n: no name, no time stamp, reproducible).
set(QUESSA_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
set(QUESSA_MANPAGES_DIR ${PROJECT_BINARY_DIR}/packaging/man)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging ${QUESSA_MANPAGES_DIR})
# quessa_gzip(<source> <destination>): gzip -9n at configure time, again when the source changes.
function(quessa_gzip source destination)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process(COMMAND gzip -9n -c INPUT_FILE ${source} OUTPUT_FILE ${destination}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${source}")
    endif()
endfunction()
quessa_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${QUESSA_CHANGELOG_GZ})

function(quessa_install_package_docs component package)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${QUESSA_CHANGELOG_GZ}
        DESTINATION share/doc/${package}
        COMPONENT ${component})
endfunction()

# quessa_deliverable(<target> FORMAT <format name> FOLDER <folder variable> NAME <installed name>
#                    HOSTS <who loads it> [BUNDLE <built bundle folder>])
# Declares what an edition installs: the library <target> (renamed to <installed name>) or,
# with BUNDLE, that built folder (as <installed name>, its libraries stripped), into the
# folder the cache variable <folder variable> names. <format name> and <who loads it> go into
# the package's description ("as /usr/lib/clap/quessa.clap for CLAP hosts"). The rules are
# added at the end of the top-level configuration, in the order of the declarations.
function(quessa_deliverable target)
    cmake_parse_arguments(QD "" "FORMAT;FOLDER;NAME;HOSTS;BUNDLE" "" ${ARGN})
    foreach(required FORMAT FOLDER NAME HOSTS)
        if(NOT QD_${required})
            message(FATAL_ERROR "quessa_deliverable(${target}): ${required} is missing")
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES
        QUESSA_FORMAT "${QD_FORMAT}"
        QUESSA_FOLDER_VARIABLE ${QD_FOLDER}
        QUESSA_INSTALLED_NAME ${QD_NAME}
        QUESSA_HOSTS "${QD_HOSTS}"
        QUESSA_BUNDLE "${QD_BUNDLE}")
    set_property(GLOBAL APPEND PROPERTY QUESSA_DELIVERABLES ${target})
endfunction()

# quessa_deliverable_path(<var> <target>): the deliverable's path in the package (/usr/...).
function(quessa_deliverable_path var target)
    get_target_property(folder_variable ${target} QUESSA_FOLDER_VARIABLE)
    get_target_property(name ${target} QUESSA_INSTALLED_NAME)
    set(folder ${${folder_variable}})
    if(NOT IS_ABSOLUTE "${folder}")
        set(folder /usr/${folder})
    endif()
    set(${var} "${folder}/${name}" PARENT_SCOPE)
endfunction()

function(quessa_install_deliverables)
    get_property(deliverables GLOBAL PROPERTY QUESSA_DELIVERABLES)
    if(NOT deliverables)
        return()
    endif()
    foreach(target IN LISTS deliverables)
        get_target_property(folder_variable ${target} QUESSA_FOLDER_VARIABLE)
        get_target_property(name ${target} QUESSA_INSTALLED_NAME)
        get_target_property(bundle ${target} QUESSA_BUNDLE)
        set(folder ${${folder_variable}})
        quessa_install_path(installed_folder ${folder})
        if(bundle)
            install(DIRECTORY ${bundle}/
                DESTINATION ${folder}/${name}
                FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
                DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
                COMPONENT plugin)
            quessa_install_strip(plugin "${installed_folder}/${name}/*.so" GLOB_RECURSE)
        else()
            install(FILES $<TARGET_FILE:${target}>
                DESTINATION ${folder}
                RENAME ${name}
                PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
                COMPONENT plugin)
            quessa_install_strip(plugin "${installed_folder}/${name}")
        endif()
    endforeach()
    quessa_install_package_docs(plugin quessa)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quessa_install_deliverables)
