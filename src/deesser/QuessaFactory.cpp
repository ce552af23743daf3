// The library's plug-in factory and description: the editions build their instance and
// read what they publish through them.
#include "deesser/Quessa.h"

#include <new>

qvx::Plugin* qvx::createPlugin() {
    // Without the memory for the instance the entry point answers null.
    return new (std::nothrow) quessa::Quessa();
}

const qvx::PluginDescription& qvx::describePlugin() {
    return quessa::quessaDescription();
}
