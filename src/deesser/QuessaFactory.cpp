// The library's plug-in factory: the entry point builds its instance through it.
#include "deesser/Quessa.h"

#include <new>

qvx::Plugin* qvx::createPlugin() {
    // Nothing may throw across the host boundary: a failed construction answers null.
    try {
        return new quessa::Quessa();
    } catch (...) {
        return nullptr;
    }
}
