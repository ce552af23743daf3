// A library whose entry point refuses to make an effect.
#include "formats/vst2/vst2.h"

extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::HostCallback) {
    return nullptr;
}
