# Installation: the plug-in goes where Linux hosts look for VST 2.x plug-ins.
# With the default prefix /usr that is /usr/lib/vst; a per-user install uses
# --prefix ~/.local (giving ~/.local/lib/vst) or -DQUESSA_VST_DIR=$HOME/.vst.
# The installed file is called quessa.so on every architecture, so projects
# that remember plug-ins by file name open on x86-64 and ARM machines alike.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
set(QUESSA_VST_DIR lib/vst CACHE STRING
    "Folder for the VST 2.x plug-in: relative to the install prefix, or absolute (e.g. $HOME/.vst)")

if(TARGET quessa)
    install(FILES $<TARGET_FILE:quessa>
        DESTINATION ${QUESSA_VST_DIR}
        RENAME quessa.so
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        COMPONENT plugin)
endif()
