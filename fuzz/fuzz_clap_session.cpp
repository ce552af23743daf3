// Fuzz target: a whole CLAP host session as a script (ClapSession.h), run on Quessa and then
// on Quessa Mono.
#include "ClapSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const uint32_t plugin : {0u, 1u}) { // Quessa, Quessa Mono
        quessa::fuzz::Session session(data, size, plugin);
        session.run();
    }
    return 0;
}
