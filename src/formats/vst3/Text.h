// Texts between the plug-in (UTF-8, NUL-terminated) and VST 3 hosts (UTF-16 in fixed
// arrays of 16-bit units), always bounded and terminated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::vst3 {

// Copies UTF-8 text into at most size - 1 UTF-16 units and a terminating 0 (size >= 1).
// Characters beyond the basic plane and malformed bytes become U+FFFD.
inline void toUtf16(int16_t* out, size_t size, const char* text) {
    size_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s != 0 && n + 1 < size) {
        uint32_t c = *s++;
        int more = 0;
        if (c >= 0xF0) {
            c = 0xFFFD;
            more = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            more = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            more = 1;
        } else if (c >= 0x80) {
            c = 0xFFFD;
        }
        for (; more > 0; --more) {
            if ((*s & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = c == 0xFFFD ? c : (c << 6) | (*s & 0x3F);
            ++s;
        }
        out[n++] = static_cast<int16_t>(static_cast<uint16_t>(c > 0xFFFF ? 0xFFFD : c));
    }
    out[n] = 0;
}

// Reads a UTF-16 text of at most count units (ending at its first 0) into UTF-8 (size
// bytes, terminated). False when the text is longer than fits or has no 0 within count.
inline bool fromUtf16(const int16_t* in, size_t count, char* out, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto c = static_cast<uint16_t>(in[i]);
        if (c == 0) {
            out[n] = '\0';
            return true;
        }
        char bytes[3];
        size_t length = 0;
        if (c < 0x80) {
            bytes[length++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes[length++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes[length++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        if (n + length + 1 > size) {
            return false;
        }
        for (size_t k = 0; k < length; ++k) {
            out[n++] = bytes[k];
        }
    }
    return false;
}

} // namespace qvx::vst3
