// Bounded text copies into host buffers and the bounds of the host's texts.
// Every name the host asks for goes through copyBounded, so no request ever
// writes past its documented bound; texts from the host are read only up to
// kHostTextChars characters.
#pragma once

#include <cstddef>

namespace qvx::vst2 {

// Copies at most maxChars characters of source (up to its NUL) to dest and
// terminates the copy: dest receives at most maxChars + 1 bytes. A null source
// gives the empty text.
inline void copyBounded(char* dest, const char* source, size_t maxChars) noexcept {
    size_t n = 0;
    if (source != nullptr) {
        while (n < maxChars && source[n] != '\0') {
            dest[n] = source[n];
            ++n;
        }
    }
    dest[n] = '\0';
}

// Longest text the plug-in reads from the host (effString2Parameter), in
// characters before the terminating NUL: the plug-in's own bound for a typed-in
// value. A text not terminated within this bound is refused without reading
// further: a host buffer without a NUL never leads the plug-in beyond it (as
// long as it holds that many bytes).
constexpr size_t kHostTextChars = 255;

// Bounds of the host's text buffers, in characters before the terminating NUL.
constexpr size_t kProgramNameChars = 24;
constexpr size_t kParamTextChars = 31;
constexpr size_t kEffectNameChars = 32;
constexpr size_t kVendorTextChars = 64;
constexpr size_t kPropertiesLabelChars = 63;
constexpr size_t kPropertiesShortLabelChars = 7;

} // namespace qvx::vst2
