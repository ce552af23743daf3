// The plug-ins the Quessa libraries carry, in the order hosts list them. Kept apart from the
// factory so that a test library can link the de-esser with a list of its own.
#include "deesser/Quessa.h"
#include "framework/PluginList.h"

namespace {

constexpr qvx::PluginEntry kEntries[] = {
    {&quessa::quessaDescription, &quessa::createQuessa},
    {&quessa::quessaMonoDescription, &quessa::createQuessaMono},
};
constexpr qvx::PluginList kPlugins = {kEntries, sizeof kEntries / sizeof kEntries[0]};

} // namespace

const qvx::PluginList& qvx::libraryPlugins() {
    return kPlugins;
}
