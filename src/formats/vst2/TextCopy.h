// Bounded text copies into host buffers and bounded reads of host texts. Every
// name the host asks for goes through copyBounded, so no request ever writes
// past its documented bound; texts from the host are read only up to
// kHostTextChars characters.
#pragma once

#include <cstddef>

namespace qvx::host {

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

// Whether text ends with a NUL within its first maxChars + 1 bytes; reads no
// byte after that NUL or beyond that bound.
inline bool terminatedWithin(const char* text, size_t maxChars) noexcept {
    for (size_t i = 0; i <= maxChars; ++i) {
        if (text[i] == '\0') {
            return true;
        }
    }
    return false;
}

// Longest text the plug-in reads from the host (effString2Parameter), in
// characters before the terminating NUL. A text not terminated within this
// bound is refused without reading further: a host buffer without a NUL never
// leads the plug-in beyond it (as long as it holds that many bytes).
constexpr size_t kHostTextChars = 255;

// Bounds of the host's text buffers, in characters before the terminating NUL.
constexpr size_t kProgramNameChars = 24;
constexpr size_t kParamTextChars = 31;
constexpr size_t kEffectNameChars = 32;
constexpr size_t kVendorTextChars = 64;
constexpr size_t kPropertiesLabelChars = 63;
constexpr size_t kPropertiesShortLabelChars = 7;

} // namespace qvx::host
