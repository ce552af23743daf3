# Debian packages with CPack, one set per architecture (amd64, arm64, armhf;
# cross builds included: nothing here runs target code). `cpack` in a build tree
# writes into <build>/packages:
#   quessa_<version>_<arch>.deb         the plug-in: /usr/lib/vst/quessa.so and,
#                                       once the LV2 edition is built, the bundle
#                                       /usr/lib/lv2/quessa.lv2/ (cmake/Install.cmake)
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
string(CONCAT CPACK_DEBIAN_PLUGIN_DESCRIPTION
    "de-esser audio effect plug-in (VST 2.x)\n" "${quessa_deb_about}\n\n"
    "This package installs the plug-in as /usr/lib/vst/quessa.so for Linux\n"
    "hosts that load VST 2.x effects.")

# quessa-render: a native program, so dpkg-shlibdeps computes its dependencies
# (libsndfile1, libstdc++6, libgcc-s1, libc6 with their versions). It renders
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
    "parameters are set on the command line; it can list them, and write the\n"
    "gain reduction meter as a CSV trace or an SVG plot.")

# Which packages exist is known once the whole tree is configured (the
# renderer is a native-only target, the LV2 bundle comes with its own target),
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
    # The editions this tree builds, each with its file, named in the description.
    set(quessa_formats "VST 2.x")
    set(quessa_places "as /usr/lib/vst/quessa.so for Linux hosts that load\nVST 2.x effects")
    if(TARGET quessa_lv2)
        list(APPEND quessa_formats "LV2")
        list(APPEND quessa_places "as the bundle /usr/lib/lv2/quessa.lv2 for LV2 hosts")
    endif()
    if(TARGET quessa_vst3)
        list(APPEND quessa_formats "VST 3")
        list(APPEND quessa_places "as the bundle /usr/lib/vst3/Quessa.vst3 for VST 3 hosts")
    endif()
    if(TARGET quessa_clap)
        list(APPEND quessa_formats "CLAP")
        list(APPEND quessa_places "as /usr/lib/clap/quessa.clap for CLAP hosts")
    endif()
    quessa_join_names(quessa_formats ", " " and " quessa_format_names)
    quessa_join_names(quessa_places ",\n" ",\nand " quessa_place_names)
    string(CONCAT CPACK_DEBIAN_PLUGIN_DESCRIPTION
        "de-esser audio effect plug-in (${quessa_format_names})\n" "${quessa_deb_about}\n\n"
        "This package installs the plug-in\n" "${quessa_place_names}.")
    include(CPack)
endmacro()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quessa_setup_packages)
