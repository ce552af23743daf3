#include "framework/NumberText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

namespace qvx {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal mark the C library writes and reads in this thread's locale:
// "." in the C locale, "," in German, occasionally several bytes. Reading it
// changes nothing.
const char* localeDecimalMark() {
    const char* mark = nl_langinfo(RADIXCHAR);
    return mark != nullptr && mark[0] != '\0' ? mark : ".";
}

} // namespace

void formatNumberText(char* text, size_t size, const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    const int written = std::vsnprintf(text, size, pattern, args);
    va_end(args);
    if (written < 0) {
        text[0] = '\0';
        return;
    }
    const char* mark = localeDecimalMark();
    const size_t markLength = std::strlen(mark);
    if (markLength == 1 && mark[0] == '.') {
        return;
    }
    // The locale's mark between two digits is a number's decimal mark: it
    // becomes a point, and the rest of the text moves up behind it.
    for (char* at = std::strstr(text, mark); at != nullptr; at = std::strstr(at + 1, mark)) {
        if (at == text || !isDigit(at[-1]) || !isDigit(at[markLength])) {
            continue;
        }
        at[0] = '.';
        std::memmove(at + 1, at + markLength, std::strlen(at + markLength) + 1);
    }
}

bool parseNumberText(const char* text, double& value) {
    size_t used = 0;
    return parseNumberText(text, value, used);
}

bool parseNumberText(const char* text, double& value, size_t& used) {
    const size_t length = std::strlen(text);
    if (length > kMaxNumberTextChars) {
        return false;
    }
    // strtod reads the locale's mark: both a point and a comma become it. A
    // mark of up to four bytes fits the copy; the C library knows no longer one.
    const char* mark = localeDecimalMark();
    const size_t markLength = std::strlen(mark);
    constexpr size_t kMaxMarkBytes = 4;
    char copy[kMaxNumberTextChars * kMaxMarkBytes + 1];
    const char* source = text;
    if (markLength <= kMaxMarkBytes) {
        size_t n = 0;
        for (size_t i = 0; i < length; ++i) {
            if (text[i] == '.' || text[i] == ',') {
                std::memcpy(copy + n, mark, markLength);
                n += markLength;
            } else {
                copy[n++] = text[i];
            }
        }
        copy[n] = '\0';
        source = copy;
    }
    char* end = nullptr;
    const double number = std::strtod(source, &end);
    if (end == source) {
        return false;
    }
    // Back from the copy to the text: each point or comma took the mark's bytes there.
    const auto taken = static_cast<size_t>(end - source);
    size_t at = 0;
    if (source == text) {
        at = taken;
    } else {
        for (size_t copied = 0; copied < taken && at < length; ++at) {
            copied += text[at] == '.' || text[at] == ',' ? markLength : 1;
        }
    }
    value = number;
    used = at;
    return true;
}

} // namespace qvx
