// The library's plug-in factory: the entry point builds its instance through it.
#include "deesser/Quessa.h"

#include <new>

qvx::Plugin* qvx::createPlugin() {
    // Without the memory for the instance the entry point answers null.
    return new (std::nothrow) quessa::Quessa();
}
