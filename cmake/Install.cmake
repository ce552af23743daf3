# Installation: the plug-in goes where Linux hosts look for VST 2.x plug-ins.
# With the default prefix /usr that is /usr/lib/vst; a per-user install uses
# --prefix ~/.local (giving ~/.local/lib/vst) or -DQUESSA_VST_DIR=$HOME/.vst.
# The installed file is called quessa.so on every architecture, so projects
# that remember plug-ins by file name open on x86-64 and ARM machines alike.
#
# Components: `plugin` (the VST 2.x library, the LV2 bundle once it is built, the
# CLAP library, their documents) makes the package quessa; `tools` (quessa-render, its
# manual page and documents, tools/CMakeLists.txt) makes quessa-render.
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

# quessa_install_strip(<component> <glob>): after the rules above it, strips the
# installed shared libraries matching <glob> (install-time path) when stripping
# is asked for. install(TARGETS) strips by itself, but it cannot rename a file.
function(quessa_install_strip component glob)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            file(GLOB quessa_stripped \"${glob}\")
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

if(TARGET quessa_vst2)
    install(FILES $<TARGET_FILE:quessa_vst2>
        DESTINATION ${QUESSA_VST_DIR}
        RENAME quessa.so
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        COMPONENT plugin)
    quessa_install_path(vst_dir ${QUESSA_VST_DIR})
    quessa_install_strip(plugin "${vst_dir}/quessa.so")
    quessa_install_package_docs(plugin quessa)
endif()

# The CLAP library, installed as <prefix>/lib/clap/quessa.clap (where CLAP hosts look,
# beside ~/.clap and the folders in CLAP_PATH), in the same component.
if(TARGET quessa_clap)
    install(FILES $<TARGET_FILE:quessa_clap>
        DESTINATION ${QUESSA_CLAP_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        COMPONENT plugin)
    quessa_install_path(clap_dir ${QUESSA_CLAP_DIR})
    quessa_install_strip(plugin "${clap_dir}/quessa.clap")
endif()

# The LV2 bundle, installed as <prefix>/lib/lv2/quessa.lv2/ beside the VST 2.x
# library, in the same component (so in the package quessa).
#
# Hook for the LV2 build: define a target named quessa_lv2 (building the
# bundle's library and its descriptions) and give it the property
# QUESSA_LV2_BUNDLE_DIR, the absolute path of the finished bundle folder in the
# build tree (manifest.ttl, the .ttl descriptions and presets, the library):
#     set_target_properties(quessa_lv2 PROPERTIES QUESSA_LV2_BUNDLE_DIR ${dir})
# That folder is installed as it is (files 0644, folders 0755) and the shared
# libraries in it are stripped like the VST 2.x one. Nothing else is needed
# here, nor in the packaging: the package quessa then carries the bundle and
# tests/packaging checks it. The rule is added at the end of the top-level
# configuration, so the target may be defined anywhere in the tree. Like the
# VST 2.x library, the bundle must be built before cpack runs.
function(quessa_install_lv2_bundle)
    if(NOT TARGET quessa_lv2)
        return()
    endif()
    get_target_property(bundle quessa_lv2 QUESSA_LV2_BUNDLE_DIR)
    if(NOT bundle)
        message(FATAL_ERROR "the target quessa_lv2 needs the property QUESSA_LV2_BUNDLE_DIR "
                            "(its bundle folder), see cmake/Install.cmake")
    endif()
    install(DIRECTORY ${bundle}/
        DESTINATION ${QUESSA_LV2_DIR}/quessa.lv2
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS
            OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
        COMPONENT plugin)
    quessa_install_path(lv2_dir ${QUESSA_LV2_DIR})
    quessa_install_strip(plugin "${lv2_dir}/quessa.lv2/*.so")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quessa_install_lv2_bundle)

# The VST 3 bundle, installed as <prefix>/lib/vst3/Quessa.vst3/ in the same component (so in
# the package quessa), with the library in this architecture's machine folder(s) only. Hook:
# the target quessa_vst3 with the property QUESSA_VST3_BUNDLE_DIR, the built bundle folder
# (src/formats/vst3/CMakeLists.txt); installed and stripped like the LV2 bundle.
function(quessa_install_vst3_bundle)
    if(NOT TARGET quessa_vst3)
        return()
    endif()
    get_target_property(bundle quessa_vst3 QUESSA_VST3_BUNDLE_DIR)
    if(NOT bundle)
        message(FATAL_ERROR "the target quessa_vst3 needs the property QUESSA_VST3_BUNDLE_DIR")
    endif()
    install(DIRECTORY ${bundle}/
        DESTINATION ${QUESSA_VST3_DIR}/Quessa.vst3
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS
            OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
        COMPONENT plugin)
    quessa_install_path(vst3_dir ${QUESSA_VST3_DIR})
    quessa_install_strip(plugin "${vst3_dir}/Quessa.vst3/Contents/*/Quessa.so")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quessa_install_vst3_bundle)
