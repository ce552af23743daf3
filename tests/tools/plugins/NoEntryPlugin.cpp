// A shared library that is no VST 2.x plug-in: it exports no VSTPluginMain.
extern "C" __attribute__((visibility("default"))) int notAPlugin() {
    return 1;
}
