// A shared library that is no VST 2.x plug-in: it has code but exports no VSTPluginMain
// (nothing at all, like the deliverables it keeps its symbols hidden).
int notAPlugin() {
    return 1;
}
