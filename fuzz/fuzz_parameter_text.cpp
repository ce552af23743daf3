// Fuzz target: parameter values typed in as text (effString2Parameter).
//
// Each step hands one text to effString2Parameter for an index around the
// valid range: a choice name in any letter case, a number in any notation
// (huge, tiny, "nan", "inf", hexadecimal, long runs of digits), one of the
// plug-in's own display texts, any of these with junk before or after, or raw
// bytes. The text arrives in a buffer of exactly its size (NUL included; raw
// bytes may hold NULs of their own), filling a buffer of kTextBytes bytes up to
// a NUL in its last byte, as kTextBytes bytes without any NUL, or not at all
// (null). Now and then a step processes an audio block instead.
//
// After every step: the answer is 1 exactly when the text, read up to its NUL,
// is the whole name of a choice in the same letter case (choice parameters) or
// starts with a number that is not NaN, with a decimal point or comma (all
// others), and 0 for an invalid
// index, a null pointer or a text not terminated within kTextBytes bytes. A
// refused text changes no parameter, an accepted one only its own; a choice set
// by name displays that name; numbers beyond the float range end at a bound.
// Every parameter reads within 0..1; the display text, unit label and name of
// the parameter are terminated within 31 characters and nothing is written past
// them (or nothing at all for an invalid index); blocks of finite input give
// finite output. Every input goes to Quessa and then to Quessa Mono.
#include "FuzzSupport.h"

#include <cctype>
#include <cfloat>
#include <string>

namespace quessa::fuzz {
namespace {

// The plug-in reads a host's text up to its NUL, and never more than this many
// bytes: a text whose NUL is not among them is refused unread.
constexpr size_t kTextBytes = 256;

constexpr int32_t kMaxSteps = 128;
constexpr int64_t kMaxFramesPerInput = 8192;

const char* const kNumbers[] = {
    "0",
    "-0",
    "1",
    "-1",
    "0.5",
    ".5",
    "5.",
    "1e",
    "e5",
    "+12",
    "-12.0000001",
    "12.0000001",
    "1e39",
    "-1e39",
    "1e308",
    "1e309",
    "-1e309",
    "1e-45",
    "1e-46",
    "4.9e-324",
    "1e-400",
    "3.4028235e38",
    "3.4028236e38",
    "-3.4028235e38",
    "nan",
    "NaN",
    "-nan",
    "nan(123)",
    "nan(",
    "inf",
    "-inf",
    "INF",
    "infinity",
    "-Infinity",
    "infinit",
    "0x1p-3",
    "0x1.8p1",
    "0X",
    "0x",
    "0xg",
    "5000",
    "8000 Hz",
    "14000",
    "2999.99",
    "-60",
    "-59.95",
    "55 ms",
    "Q 1.00",
    "Follow",
    "-INF",
    "1,5",
    "+-1",
    "- 1",
    "1e+",
    "0e0",
    "00000000.1",
    ".",
    "-",
    "+",
    "",
};
const char* const kPrefixes[] = {"",   " ",  "\t", "\n",   "  ",   "+",     "-",
                                 "--", "0x", "x",  "\x7f", "\xff", "\v\f\r"};
const char* const kSuffixes[] = {"",  " Hz", "dB", "e",        "e+",   "e999", "%",
                                 ".", "..",  " ",  "\xc3\xa9", "\x01", "f"};

// What the plug-in shows of one parameter, learned through the effect record.
struct ParameterView {
    std::vector<std::string> choices; // the step names of a choice parameter
};

std::string displayText(Host& host, int32_t index) {
    TextBuffer buffer(kParamTextChars);
    host.dispatch(vst2::effGetParamDisplay, index, 0, buffer.data());
    buffer.check(true, vst2::effGetParamDisplay);
    return std::string(buffer.data());
}

bool startsWithNumber(const char* text) {
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text;
}

// A parameter with an integer range whose steps display as names, not as
// numbers, takes exactly those names.
std::vector<std::string> learnChoices(Host& host, int32_t index) {
    vst2::VstParameterProperties properties{};
    if (host.dispatch(vst2::effGetParameterProperties, index, 0, &properties) != 1 ||
        (properties.flags & vst2::kVstParameterUsesIntegerMinMax) == 0 ||
        properties.maxInteger <= properties.minInteger) {
        return {};
    }
    const float before = host.get(index);
    const int32_t steps = properties.maxInteger - properties.minInteger;
    std::vector<std::string> names;
    for (int32_t k = 0; k <= steps; ++k) {
        host.set(index, static_cast<float>(k) / static_cast<float>(steps));
        names.push_back(displayText(host, index));
        if (startsWithNumber(names.back().c_str())) {
            names.clear();
            break;
        }
    }
    host.set(index, before);
    return names;
}

class TextSession {
public:
    TextSession(const uint8_t* data, size_t size, const Plugin& plugin)
        : host_(plugin), in_(data, size) {
        numParams_ = host_.effect->numParams;
        for (int32_t i = 0; i < numParams_; ++i) {
            views_.push_back(ParameterView{learnChoices(host_, i)});
        }
    }

    void run() {
        for (int32_t step = 0; step < kMaxSteps && !in_.empty(); ++step) {
            if (in_.u8() % 8 == 0) {
                processBlock();
            } else {
                textStep();
            }
            host_.checkParameters();
        }
        processBlock();
    }

private:
    // ---- Texts ------------------------------------------------------------------------

    // Toggles the letter case of the characters whose bit is set in the mask.
    static void recase(std::string& text, uint32_t mask) {
        for (size_t i = 0; i < text.size() && i < 32; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if ((mask >> i) & 1u) {
                text[i] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
            }
        }
    }

    std::string anyChoiceName() {
        std::vector<const std::string*> names;
        for (const ParameterView& view : views_) {
            for (const std::string& name : view.choices) {
                names.push_back(&name);
            }
        }
        if (names.empty()) {
            return "Shelf";
        }
        return *names[in_.u8() % names.size()];
    }

    std::string formattedNumber() {
        static const char* const kFormats[] = {"%g", "%.9g", "%a", "%f", "%e", "%.0f", "%.17g"};
        const char* format = in_.pick(kFormats);
        double value = 0.0;
        if (in_.u8() % 2 == 0) {
            value = static_cast<double>(in_.rawFloat());
        } else {
            const uint64_t bits =
                static_cast<uint64_t>(in_.u32()) | (static_cast<uint64_t>(in_.u32()) << 32);
            std::memcpy(&value, &bits, sizeof value);
        }
        char text[400];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }

    // A run of one character (digits, blanks, zeros) around a short number:
    // long texts near and beyond the read bound.
    std::string longRun() {
        static const char kFill[] = {'0', '9', ' ', '1', '\t', '.'};
        const size_t length = in_.u16() % 320;
        std::string text(length, in_.pick(kFill));
        if (in_.u8() % 2 == 0) {
            text += in_.pick(kNumbers);
        } else {
            text.insert(0, in_.pick(kNumbers));
        }
        return text;
    }

    std::string makeText() {
        std::string core;
        switch (in_.u8() % 8) {
        case 0:
        case 1:
            core = in_.pick(kNumbers);
            recase(core, in_.u8());
            break;
        case 2:
        case 3:
            core = anyChoiceName();
            if (in_.u8() % 2 == 0) {
                recase(core, in_.u16());
            }
            break;
        case 4:
            core = formattedNumber();
            break;
        case 5:
            core = displayText(host_, static_cast<int32_t>(in_.u8() % numParams_));
            break;
        case 6:
            core = longRun();
            break;
        default: {
            const std::vector<uint8_t> raw = in_.bytes(in_.u8() % 80);
            core.assign(raw.begin(), raw.end());
            break;
        }
        }
        if (in_.u8() % 4 == 0) {
            core = std::string(in_.pick(kPrefixes)) + core + in_.pick(kSuffixes);
        }
        return core;
    }

    // ---- Steps ----------------------------------------------------------------------

    void textStep() {
        const int32_t index = indexAround(in_, numParams_);
        const bool valid = index >= 0 && index < numParams_;
        std::string text = makeText();

        // The host's buffer, and the text the plug-in may read from it.
        std::unique_ptr<char[]> buffer;
        bool readable = true;
        switch (in_.u8() % 16) {
        case 0: // no text at all
            readable = false;
            break;
        case 1:
        case 2: { // kTextBytes bytes without a NUL: a text the plug-in must not read
            buffer.reset(new char[kTextBytes]);
            for (size_t i = 0; i < kTextBytes; ++i) {
                const char c = text.empty() ? '7' : text[i % text.size()];
                buffer[i] = c == '\0' ? ' ' : c;
            }
            readable = false;
            break;
        }
        case 3: { // the text padded with blanks to fill the buffer up to its last byte
            text.resize(kTextBytes - 1, ' ');
            for (char& c : text) {
                c = c == '\0' ? ' ' : c;
            }
            if (in_.u8() % 2 == 0) {
                std::rotate(text.begin(), text.begin() + static_cast<long>(in_.u8() % text.size()),
                            text.end());
            }
            buffer.reset(new char[kTextBytes]);
            std::memcpy(buffer.get(), text.data(), text.size());
            buffer[kTextBytes - 1] = '\0';
            break;
        }
        default: // exactly the text and its NUL
            buffer.reset(new char[text.size() + 1]);
            std::memcpy(buffer.get(), text.data(), text.size());
            buffer[text.size()] = '\0';
            break;
        }
        const char* given = readable ? buffer.get() : nullptr;
        readable = readable && std::strlen(given) < kTextBytes;

        std::vector<float> before;
        for (int32_t i = 0; i < numParams_; ++i) {
            before.push_back(host_.get(i));
        }
        const intptr_t answer = host_.dispatch(vst2::effString2Parameter, index, 0, buffer.get());

        intptr_t expected = 0;
        double number = 0.0;
        const ParameterView* view = valid ? &views_[static_cast<size_t>(index)] : nullptr;
        if (view != nullptr && readable) {
            if (!view->choices.empty()) {
                for (const std::string& name : view->choices) {
                    expected = expected || name == given;
                }
            } else {
                // The plug-in reads a decimal comma like a point (this program runs in
                // the C locale, whose mark is the point).
                std::string pointed(given);
                for (char& c : pointed) {
                    c = c == ',' ? '.' : c;
                }
                char* end = nullptr;
                number = std::strtod(pointed.c_str(), &end);
                expected = end != pointed.c_str() && !std::isnan(number) ? 1 : 0;
            }
        }
        require(answer == expected, "effString2Parameter answer", static_cast<long>(answer));

        for (int32_t i = 0; i < numParams_; ++i) {
            require(host_.get(i) == before[static_cast<size_t>(i)] || (answer == 1 && i == index),
                    "a text changed another parameter", i);
        }
        if (answer == 1 && !view->choices.empty()) {
            require(displayText(host_, index) == given, "a choice set by name shows another name",
                    index);
        }
        if (answer == 1 && view->choices.empty()) {
            require(!(number >= FLT_MAX) || host_.get(index) == 1.0f,
                    "a number above the float range is not the upper bound", index);
            require(!(number <= -FLT_MAX) || host_.get(index) == 0.0f,
                    "a number below the float range is not the lower bound", index);
        }
        checkTexts(index, valid);
    }

    // Display text, unit label and name of the parameter: within their bound,
    // or untouched for an invalid index.
    void checkTexts(int32_t index, bool valid) {
        static const int32_t kOpcodes[] = {vst2::effGetParamDisplay, vst2::effGetParamLabel,
                                           vst2::effGetParamName};
        for (int32_t opcode : kOpcodes) {
            TextBuffer buffer(kParamTextChars);
            require(host_.dispatch(opcode, index, 0, buffer.data()) == 0, "parameter text answer",
                    opcode);
            buffer.check(valid, opcode);
            require(valid || buffer.untouched(), "text written for an invalid index", opcode);
        }
    }

    // A block of up to 1024 frames with the parameters as the texts left them.
    void processBlock() {
        if (framesLeft_ <= 0) {
            return;
        }
        static const int32_t kSizes[] = {1, 2, 16, 39, 40, 41, 64, 128, 256, 511, 512, 1024};
        const int32_t frames =
            static_cast<int32_t>(std::min<int64_t>(in_.pick(kSizes), framesLeft_));
        framesLeft_ -= frames;
        AudioBlock block(in_, static_cast<size_t>(frames), host_.channels);
        host_.process(block.inputs, block.outputs, frames);
        // No reset happens in this target: once a loud or broken sample went
        // in, later blocks may carry it on.
        tainted_ = tainted_ || !block.modest();
        if (!tainted_) {
            block.requireFiniteOutputs("output not finite from finite input");
        }
    }

    Host host_;
    ByteReader in_;
    int32_t numParams_ = 0;
    std::vector<ParameterView> views_;
    bool tainted_ = false;
    int64_t framesLeft_ = kMaxFramesPerInput;
};

} // namespace
} // namespace quessa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const quessa::fuzz::Plugin& plugin : quessa::fuzz::kPlugins) { // Quessa, Quessa Mono
        quessa::fuzz::TextSession session(data, size, plugin);
        session.run();
    }
    return 0;
}
