// The de-esser object behind an effect record that the library made. The record's
// object field points at the library's Quessa instance; the test programs are built
// from the same headers with the same compiler and flags, so they can read the
// object's public members to observe state the host interface does not show (the
// silence sleep, the filter and envelope state). They only read: nothing here calls
// into the object, which keeps its code in the library.
#pragma once

#include "deesser/Quessa.h"
#include "deesser/QuessaTestView.h"
#include "formats/vst2/vst2.h"

namespace qvx::testing {

inline quessa::QuessaTestView quessaObject(const vst2::AEffect* effect) {
    return quessa::QuessaTestView(
        *static_cast<const quessa::Quessa*>(static_cast<const qvx::Plugin*>(effect->object)));
}

} // namespace qvx::testing
