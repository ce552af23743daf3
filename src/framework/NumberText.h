// Numbers in display texts and in texts typed by the user, independent of the
// host's locale. Hosts that run with the user's settings (GTK and Qt hosts
// call setlocale) make the C library write and read a decimal comma in many
// languages; the plug-in's texts always show a decimal point and read either.
// Neither function changes any locale; neither belongs on the audio path.
#pragma once

#include <cstddef>

namespace qvx {

// printf-style formatting into text, which holds size bytes (size >= 1): at
// most size - 1 characters, always terminated. The decimal mark of every
// number is a point, whatever LC_NUMERIC says.
void formatNumberText(char* text, size_t size, const char* pattern, ...)
    __attribute__((format(printf, 3, 4)));

// Longest text parseNumberText reads, in characters before its NUL.
constexpr size_t kMaxNumberTextChars = 255;

// Reads a number at the start of text in the C library's notation (leading
// white space, sign, digits, exponent, "inf", hex), with a decimal point or a
// decimal comma whatever LC_NUMERIC says; text after the number is ignored.
// False when text starts with no number or is longer than
// kMaxNumberTextChars characters.
bool parseNumberText(const char* text, double& value);
// The same, also telling how many characters of text the number took (its leading white
// space included), so that a reader can go on with the text after it.
bool parseNumberText(const char* text, double& value, size_t& used);

} // namespace qvx
