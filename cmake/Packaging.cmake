# Debian packages with CPack: quessa_<version>_<arch>.deb for amd64, arm64 and
# armhf, holding the plug-in as /usr/lib/vst/quessa.so. Run `cpack` in a build
# tree (cross builds included: nothing here runs target code).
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quessa de-esser, a VST 2.x audio effect plug-in")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quessa de-esser, a VST 2.x audio effect plug-in\n Cuts harsh sibilants (s, sh, z) in vocals and tames hi-hats and cymbals\n with a dynamic bell or shelf cut. Installs /usr/lib/vst/quessa.so for\n Linux hosts that load VST 2.x effects.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUESSA_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${QUESSA_GLIBC_MAX})")
# Only the plug-in goes into the package; the renderer stays a build tool.
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_OUTPUT_FILE_PREFIX packages)
include(CPack)
