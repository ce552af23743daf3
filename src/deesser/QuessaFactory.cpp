// Quessa's factory: the editions build their instances through it (the library's list of
// plug-ins names it, QuessaLibrary.cpp).
#include "deesser/Quessa.h"

#include <new>

qvx::Plugin* quessa::createQuessa() {
    // Without the memory for the instance the entry point answers null.
    return new (std::nothrow) Quessa();
}

qvx::Plugin* quessa::createQuessaMono() {
    return new (std::nothrow) Quessa(quessaMonoDescription());
}
