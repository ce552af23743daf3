# Debian packages with CPack, one set per architecture (amd64, arm64, armhf;
# cross builds included: nothing here runs target code). `cpack` in a build tree
# writes into <build>/packages:
#   quessa_<version>_<arch>.deb         the plug-in in every edition this tree builds:
#                                       /usr/lib/vst/quessa.so, /usr/lib/lv2/quessa.lv2/,
#                                       /usr/lib/vst3/Quessa.vst3/, /usr/lib/clap/quessa.clap
#                                       (the editions' deliverables, cmake/Install.cmake)
#   quessa-render_<version>_<arch>.deb  the offline renderer /usr/bin/quessa-render
#                                       and its manual page (native builds only)
# Each carries /usr/share/doc/<package>/copyright and changelog.gz, and its
# libraries and programs are stripped; tests/packaging builds the packages and
# runs lintian on them. The version has no Debian revision: the packaging is
# part of the project itself (a native package), so the changelog is
# packaging/changelog, whose newest entry must name the project's version.
if(QUESSA_ARCH STREQUAL "x86_64")
    set(QUESSA_DEB_ARCH amd64)
else()
    set(QUESSA_DEB_ARCH ${QUESSA_ARCH})
endif()

# The newest glibc symbol version each library may need; the packaging tests
# check the built library against it, and the package depends on it.
set(QUESSA_GLIBC_x86_64 2.27)
set(QUESSA_GLIBC_arm64 2.27)
set(QUESSA_GLIBC_armhf 2.27)
set(QUESSA_GLIBC_MAX ${QUESSA_GLIBC_${QUESSA_ARCH}})

# The package test runs cpack after the build: installing must not rebuild the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quessa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvenna")
set(CPACK_PACKAGE_CONTACT "Orvenna <quessa@orvenna.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUESSA_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package's description holds its own synopsis (first line); the
# project-wide summary would be put before it, giving two synopses, so the
# packaging step drops it (packaging/CPackProjectConfig.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackProjectConfig.cmake)

# quessa: the plug-in libraries need only libc and libm, so their dependency is
# written here from the newest glibc symbol version they may need (no
# dpkg-shlibdeps: cross builds have no target dpkg database).
set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME quessa)
set(CPACK_DEBIAN_PLUGIN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "libc6 (>= ${QUESSA_GLIBC_MAX})")
string(CONCAT quessa_deb_about
    "Quessa cuts harsh sibilants (s, sh, z) in vocals and tames hi-hats and\n"
    "cymbals with a dynamic bell or shelf cut. It watches one frequency band\n"
    "and, while that band rises above the threshold, cuts it by up to the set\n"
    "range, at twice the host's sample rate, with 40 samples of latency.")
# The description names each edition's format and place: written once the editions are known,
# at the end of the configuration (quessa_setup_packages below).

# quessa-render: a native program, so dpkg-shlibdeps computes its dependencies
# (libsndfile1, libkissfft-float131, libpng16-16, libstdc++6, libgcc-s1, libc6 with their
# versions). It renders
# with Quessa unless told to load another plug-in.
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quessa-render)
set(CPACK_DEBIAN_TOOLS_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SOURCE quessa)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS quessa)
string(CONCAT CPACK_DEBIAN_TOOLS_DESCRIPTION
    "offline renderer for the Quessa de-esser and other VST 2.x effects\n"
    "quessa-render reads an audio file (any format libsndfile reads), runs it\n"
    "through Quessa, or through another VST 2.x effect given with --plugin, and\n"
    "writes the processed file with the plug-in's latency removed. Programs and\n"
    "parameters are set on the command line; it can list them, write the\n"
    "gain reduction meter as a CSV trace or an SVG plot, and draw the input's\n"
    "and the output's spectrograms into a PNG picture.")

# Which packages exist and what they hold is known once the whole tree is configured (the
# renderer is a native-only target, each edition declares its deliverable in its own folder),
# so CPack is set up at the end of the top-level configuration.
# quessa_join_names(<list> <separator> <last separator> <out>): "a, b and c".
function(quessa_join_names list separator last out)
    set(items ${${list}})
    list(POP_BACK items final)
    if(items)
        list(JOIN items "${separator}" joined)
        set(${out} "${joined}${last}${final}" PARENT_SCOPE)
    else()
        set(${out} "${final}" PARENT_SCOPE)
    endif()
endfunction()

macro(quessa_setup_packages)
    set(CPACK_COMPONENTS_ALL plugin)
    if(TARGET quessa-render)
        list(APPEND CPACK_COMPONENTS_ALL tools)
    endif()
    # The deliverables this tree builds (quessa_deliverable, cmake/Install.cmake), each format
    # once and each file or bundle with its place, named in the description.
    set(quessa_formats "")
    set(quessa_places "")
    get_property(quessa_deliverables GLOBAL PROPERTY QUESSA_DELIVERABLES)
    foreach(quessa_target IN LISTS quessa_deliverables)
        get_target_property(quessa_format ${quessa_target} QUESSA_FORMAT)
        get_target_property(quessa_hosts ${quessa_target} QUESSA_HOSTS)
        get_target_property(quessa_bundle ${quessa_target} QUESSA_BUNDLE)
        quessa_deliverable_path(quessa_path ${quessa_target})
        list(APPEND quessa_formats "${quessa_format}")
        set(quessa_kind "")
        if(quessa_bundle)
            set(quessa_kind "the bundle ")
        endif()
        list(APPEND quessa_places "as ${quessa_kind}${quessa_path} ${quessa_hosts}")
    endforeach()
    list(REMOVE_DUPLICATES quessa_formats)
    quessa_join_names(quessa_formats ", " " and " quessa_format_names)
    quessa_join_names(quessa_places ",\n" ",\nand " quessa_place_names)
    string(CONCAT CPACK_DEBIAN_PLUGIN_DESCRIPTION
        "de-esser audio effect plug-in (${quessa_format_names})\n" "${quessa_deb_about}\n\n"
        "This package installs Quessa and Quessa Mono (one channel, for mono tracks\n"
        "and pedalboards)\n" "${quessa_place_names}.")
    include(CPack)
endmacro()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quessa_setup_packages)
