# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE).
# Every Debian package's description starts with its own synopsis; without this
# the project-wide summary would be put in front of it as a second synopsis.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
