// Fuzz target: a whole CLAP host session as a script with preset loads among its steps
// (ClapSession.h), run on Quessa and then on Quessa Mono. A target of its own: the steps of
// fuzz_clap_session's scripts are chosen by the script's bytes modulo their number, so a
// step more there would change what every committed script of it does.
#include "ClapSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const uint32_t plugin : {0u, 1u}) { // Quessa, Quessa Mono
        quessa::fuzz::Session session(data, size, plugin, quessa::fuzz::Steps::WithPresetLoads);
        session.run();
    }
    return 0;
}
