// The LV2 edition's inline display as Ardour drives it (hosts/lv2/InlineDisplay.h): the sizes
// render answers, what the picture shows after sibilant bursts and after silence, when the
// plug-in asks for a redraw (never while the picture is at rest), and that neither the feature
// nor rendering changes the audio. On the build machine it also writes the picture at strip
// size as a PNG for a person to look at.
#include "Lv2Edition.h"
#include "framework/MeterPicture.h"
#include "lv2/InlineDisplay.h"

#include <gtest/gtest.h>

#ifdef QUESSA_DISPLAY_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

using lv2host::InlineDisplayHost;
using lv2host::InlineDisplaySurface;
using qvx::MeterPicture;

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 480;           // 10 ms
constexpr uint32_t kReadingFrames = 1920;  // the meters' 40 ms at 48 kHz
constexpr uint32_t kBlocksPerSecond = 100; // of kBlock frames
constexpr float kPi = 3.14159265f;

// Control inputs in parameter order: output, frequency, threshold, range, shape (bell), listen,
// release, width, cut offset, power. A low threshold, so loud sibilance is cut in full.
constexpr float kControls[] = {0.0f, 7000.0f, -50.0f, 12.0f, 0.0f, 0.0f, 55.0f, 1.0f, 0.0f, 1.0f};
constexpr uint32_t kThresholdControl = 2;

// The stereo input, block by block: 7 kHz bursts (100 ms on, 100 ms off) at `level`, or
// silence.
struct Signal {
    std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    uint64_t position = 0;

    void fill(float level) {
        for (uint32_t n = 0; n < kBlock; ++n, ++position) {
            const bool on = (position / 4800) % 2 == 0;
            const float phase = 2.0f * kPi * 7000.0f * static_cast<float>(position % 48000) /
                                static_cast<float>(kRate);
            const float x = on ? level * std::sin(phase) : 0.0f;
            in[0][n] = x;
            in[1][n] = 0.5f * x;
        }
    }
};

// One instance of the bundle's plug-in (Quessa, or Quessa Mono at index 1), with or without the
// host's queue_draw, its controls set, switched on.
struct Strip {
    explicit Strip(bool withQueueDraw, uint32_t plugin = 0)
        : instance(library.descriptor(plugin),
                   plugin == 0 ? kReleasedPorts : lv2host::PortLayout{1, 1, 10, 2},
                   QUESSA_LV2_BUNDLE) {
        if (!library.error().empty() ||
            !instance.instantiate(kRate, withQueueDraw ? display.features() : nullptr)) {
            return;
        }
        instance.connectControls();
        for (uint32_t i = 0; i < sizeof kControls / sizeof kControls[0]; ++i) {
            instance.control(i) = kControls[i];
        }
        instance.activate();
    }
    std::string error() const {
        return library.error().empty() ? instance.error() : library.error();
    }
    // `seconds` of bursts at `level` (0: silence), one run per block.
    void play(float seconds, float level) {
        const uint32_t blocks = static_cast<uint32_t>(seconds * kBlocksPerSecond + 0.5f);
        for (uint32_t b = 0; b < blocks; ++b) {
            signal.fill(level);
            instance.run(signal.inputs, signal.outputs, kBlock);
        }
    }
    const InlineDisplaySurface* render(uint32_t width, uint32_t maxHeight) {
        return InlineDisplayHost::render(instance, width, maxHeight);
    }

    InlineDisplayHost display;
    lv2host::Library library{QUESSA_LV2_BUNDLE "/quessa.so"};
    lv2host::Instance instance;
    Signal signal;
};

uint32_t pixelAt(const InlineDisplaySurface& s, int x, int y) {
    uint32_t word = 0;
    std::memcpy(&word, s.data + static_cast<size_t>(y) * s.stride + 4 * x, sizeof word);
    return word;
}

// A copy of the picture's pixels, row by row without the padding.
std::vector<uint32_t> pixelsOf(const InlineDisplaySurface& s) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            pixels.push_back(pixelAt(s, x, y));
        }
    }
    return pixels;
}

int channel(uint32_t word, int shift) {
    return static_cast<int>((word >> shift) & 0xFFu);
}

// The word lies on the blend from `from` to `to` (each channel within 1 of one common mix).
bool onBlend(uint32_t word, qvx::Colour from, qvx::Colour to) {
    const int a[3] = {from.red, from.green, from.blue};
    const int b[3] = {to.red, to.green, to.blue};
    for (int step = 0; step <= 255; ++step) {
        bool match = channel(word, 24) == 255;
        for (int c = 0; c < 3 && match; ++c) {
            const int mixed = (a[c] * (255 - step) + b[c] * step + 127) / 255;
            match = std::abs(channel(word, 16 - 8 * c) - mixed) <= 1;
        }
        if (match) {
            return true;
        }
    }
    return false;
}

// WCAG 2's relative luminance and contrast ratio.
double luminance(qvx::Colour c) {
    const auto linear = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}
double contrast(qvx::Colour a, qvx::Colour b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

// ---- Sizes ------------------------------------------------------------------------------

TEST(Lv2InlineDisplay, RendersAnyStripWidthWithinTheHeightLimit) {
    Strip strip(true);
    ASSERT_EQ("", strip.error());
    strip.play(0.5f, 0.5f);
    struct Case {
        uint32_t width;
        uint32_t maxHeight;
        bool picture; // a surface, or null
    };
    const Case cases[] = {
        {160, 100, true},
        {80, 1000, true},
        {250, 60, true},
        {16, 8, true},
        {1024, 4000, true},
        {1024, 20, true},
        {17, 100, true},
        {200, 8, true},
        {160, 0xFFFFFFFF, true},
        // Below a readable height, or outside the widths drawn: nothing to show.
        {160, 0, false},
        {160, 7, false},
        {15, 100, false},
        {0, 100, false},
        {1025, 600, false},
        {4096, 600, false},
        // After a refusal and after the largest picture, smaller ones again.
        {80, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.maxHeight));
        const InlineDisplaySurface* s = strip.render(c.width, c.maxHeight);
        if (!c.picture) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->data, nullptr);
        EXPECT_EQ(s->width, static_cast<int>(c.width));
        EXPECT_GE(s->height, 8);
        EXPECT_LE(static_cast<uint32_t>(s->height), c.maxHeight);
        EXPECT_LE(s->height, s->width);
        EXPECT_GE(s->stride, 4 * s->width);
        // Opaque everywhere: a picture that reads on any theme of the host's.
        uint32_t translucent = 0;
        for (const uint32_t word : pixelsOf(*s)) {
            translucent += channel(word, 24) != 255 ? 1 : 0;
        }
        EXPECT_EQ(translucent, 0u);
    }
}

TEST(Lv2InlineDisplay, BothPluginsOfferItWithOrWithoutQueueDraw) {
    for (const uint32_t plugin : {0u, 1u}) {
        for (const bool feature : {true, false}) {
            SCOPED_TRACE((plugin == 0 ? "Quessa" : "Quessa Mono") +
                         std::string(feature ? " with" : " without") + " queue_draw");
            Strip strip(feature, plugin);
            ASSERT_EQ("", strip.error());
            strip.play(0.3f, 0.5f);
            const InlineDisplaySurface* s = strip.render(120, 200);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->width, 120);
            EXPECT_EQ(strip.display.queueDraws() > 0, feature);
        }
    }
}

// ---- The picture -------------------------------------------------------------------------

// Pixel checks on a small strip: 160 wide, at most 100 high.
class Lv2InlineDisplayPicture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ("", strip.error()); }

    const InlineDisplaySurface& picture() {
        const InlineDisplaySurface* s = strip.render(160, 100);
        EXPECT_NE(s, nullptr);
        static const InlineDisplaySurface none{};
        return s != nullptr ? *s : none;
    }
    // The right-most column (the newest audio) holds the reduction's colour at the top.
    bool reductionAtTheRightEdge() {
        const InlineDisplaySurface& s = picture();
        return s.data != nullptr &&
               pixelAt(s, s.width - 1, 0) == MeterPicture::kReduction.pixel() &&
               pixelAt(s, s.width - 1, 1) == MeterPicture::kReduction.pixel();
    }

    Strip strip{true};
};

TEST_F(Lv2InlineDisplayPicture, ReductionRisesWithSibilanceAndRestsOnSilence) {
    strip.play(1.0f, 0.0f);
    EXPECT_FALSE(reductionAtTheRightEdge()) << "no sibilance, no reduction";

    strip.play(1.05f, 0.6f); // ends inside a burst
    EXPECT_TRUE(reductionAtTheRightEdge());
    // The bursts are about 5 dB under full scale: the detector's trace lies in the upper rows
    // of the newest column.
    {
        const InlineDisplaySurface& s = picture();
        bool detector = false;
        for (int y = 0; y < s.height / 4; ++y) {
            detector = detector || pixelAt(s, s.width - 1, y) == MeterPicture::kDetector.pixel();
        }
        EXPECT_TRUE(detector);
    }

    // After the readings of the shown six seconds came to rest: the background and the
    // threshold line (and their blends at its edges), nothing else, and the line in every
    // column.
    strip.play(8.0f, 0.0f);
    const InlineDisplaySurface& s = picture();
    uint32_t foreign = 0;
    for (const uint32_t word : pixelsOf(s)) {
        foreign += onBlend(word, MeterPicture::kBackground, MeterPicture::kThreshold) ? 0 : 1;
    }
    EXPECT_EQ(foreign, 0u) << "pixels of a trace that should be at rest";
    // -50 dB on the detector's 0 .. -60 dB scale: five sixths down.
    const int lineRow = s.height * 5 / 6;
    for (int x = 0; x < s.width; ++x) {
        bool line = false;
        for (int y = lineRow - 2; y <= lineRow + 2; ++y) {
            line = line || pixelAt(s, x, y) == MeterPicture::kThreshold.pixel();
        }
        ASSERT_TRUE(line) << "column " << x;
    }
}

TEST_F(Lv2InlineDisplayPicture, TracesContrastWithTheBackground) {
    strip.play(2.05f, 0.6f);
    const std::vector<uint32_t> pixels = pixelsOf(picture());
    for (const qvx::Colour trace :
         {MeterPicture::kReduction, MeterPicture::kDetector, MeterPicture::kThreshold}) {
        SCOPED_TRACE(trace.pixel());
        EXPECT_GE(contrast(trace, MeterPicture::kBackground), 4.5);
        // Drawn in its own full colour somewhere, not only in blends.
        EXPECT_NE(std::count(pixels.begin(), pixels.end(), trace.pixel()), 0);
    }
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), MeterPicture::kBackground.pixel()), 0);
}

// ---- Redraws -----------------------------------------------------------------------------

TEST_F(Lv2InlineDisplayPicture, AsksForARedrawPerChangedReadingAndNeverAtRest) {
    strip.play(0.5f, 0.0f);
    strip.display.countFromZero();
    // Bursts: at most one call per 40 ms reading, at most one per run of 10 ms.
    uint64_t before = 0;
    for (uint32_t b = 0; b < 2 * kBlocksPerSecond; ++b) {
        strip.play(0.01f, 0.6f);
        const uint64_t now = strip.display.queueDraws();
        ASSERT_LE(now - before, 1u) << "block " << b;
        before = now;
    }
    const uint64_t readings = 2 * kBlocksPerSecond * kBlock / kReadingFrames;
    EXPECT_GT(strip.display.queueDraws(), readings / 2);
    EXPECT_LE(strip.display.queueDraws(), readings);

    // Silence: the picture changes while the bursts scroll out and the readings fall, then
    // comes to rest. The last call comes with the picture at rest, so the picture the host
    // renders then stays correct.
    strip.display.countFromZero();
    std::vector<uint32_t> lastAsked;
    for (uint32_t b = 0; b < 9 * kBlocksPerSecond; ++b) {
        const uint64_t calls = strip.display.queueDraws();
        strip.play(0.01f, 0.0f);
        if (strip.display.queueDraws() != calls) {
            lastAsked = pixelsOf(picture());
        }
    }
    EXPECT_GT(strip.display.queueDraws(), 6u * 25u / 2u) << "the bursts scrolled out";

    // At rest, awake and then asleep (ten seconds of digital silence): no call at all, and
    // the picture is the one the last call asked for.
    strip.display.countFromZero();
    strip.play(10.0f, 0.0f);
    EXPECT_EQ(strip.display.queueDraws(), 0u);
    EXPECT_EQ(pixelsOf(picture()), lastAsked);

    // A new threshold changes the picture even in silence.
    strip.instance.control(kThresholdControl) = -20.0f;
    strip.play(0.2f, 0.0f);
    EXPECT_GT(strip.display.queueDraws(), 0u);
}

// ---- The audio ---------------------------------------------------------------------------

TEST(Lv2InlineDisplay, AudioIsTheSameWithAndWithoutTheDisplay) {
    Strip with(true), without(false);
    ASSERT_EQ("", with.error());
    ASSERT_EQ("", without.error());
    struct Phase {
        float seconds;
        float level;
        float threshold;
    };
    const Phase phases[] = {{1.0f, 0.6f, -50.0f}, {0.5f, 0.2f, -30.0f}, {3.0f, 0.0f, -30.0f},
                            {0.5f, 0.6f, -10.0f}, {9.0f, 0.0f, -10.0f}, {0.5f, 0.6f, -40.0f}};
    size_t differing = 0, blocks = 0;
    for (const Phase& phase : phases) {
        with.instance.control(kThresholdControl) = phase.threshold;
        without.instance.control(kThresholdControl) = phase.threshold;
        const uint32_t count = static_cast<uint32_t>(phase.seconds * kBlocksPerSecond + 0.5f);
        for (uint32_t b = 0; b < count; ++b, ++blocks) {
            with.play(0.01f, phase.level);
            without.play(0.01f, phase.level);
            if (b % 3 == 0) {
                with.render(160, 80);
            }
            for (int c = 0; c < 2; ++c) {
                differing += std::memcmp(with.signal.out[c].data(), without.signal.out[c].data(),
                                         kBlock * sizeof(float)) != 0;
            }
            for (uint32_t m = 0; m < 2; ++m) {
                const float a = with.instance.meter(m), b = without.instance.meter(m);
                differing += std::memcmp(&a, &b, sizeof a) != 0;
            }
        }
    }
    EXPECT_GT(blocks, 1000u);
    EXPECT_EQ(differing, 0u) << "blocks whose audio or meters differ";
    EXPECT_GT(with.display.queueDraws(), 0u);
}

#ifdef QUESSA_DISPLAY_PNG
// ---- A picture to look at ---------------------------------------------------------------

// Sibilant speech, roughly: a low voice with 7 kHz bursts of changing strength and length.
void playSpeech(Strip& strip, float seconds) {
    const uint32_t blocks = static_cast<uint32_t>(seconds * kBlocksPerSecond);
    Signal& s = strip.signal;
    for (uint32_t b = 0; b < blocks; ++b) {
        for (uint32_t n = 0; n < kBlock; ++n, ++s.position) {
            const float t = static_cast<float>(s.position) / static_cast<float>(kRate);
            const float syllable = std::fmod(t, 0.7f);
            const float strength = 0.05f + 0.3f * std::fabs(std::sin(1.3f * t));
            const float hiss =
                syllable < 0.18f ? strength * std::sin(kPi * syllable / 0.18f) : 0.0f;
            const float voice =
                0.2f * std::sin(2.0f * kPi * 180.0f * t) * (syllable > 0.2f ? 1.0f : 0.3f);
            const float x = voice + hiss * std::sin(2.0f * kPi * 7000.0f * t);
            s.in[0][n] = x;
            s.in[1][n] = x;
        }
        strip.instance.run(s.inputs, s.outputs, kBlock);
    }
}

bool writePng(const InlineDisplaySurface& s, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(s.width),
                     static_cast<png_uint_32>(s.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<size_t>(s.width) * 3);
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const uint32_t word = pixelAt(s, x, y); // opaque: the colour as it is
                row[3 * x] = static_cast<png_byte>(word >> 16);
                row[3 * x + 1] = static_cast<png_byte>(word >> 8);
                row[3 * x + 2] = static_cast<png_byte>(word);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

TEST(Lv2InlineDisplay, WritesThePictureAtStripSizeForAPerson) {
    Strip strip(true);
    ASSERT_EQ("", strip.error());
    strip.instance.control(kThresholdControl) = -30.0f;
    strip.instance.control(3) = 8.0f; // Range
    playSpeech(strip, 7.0f);
    const InlineDisplaySurface* s = strip.render(160, 120);
    ASSERT_NE(s, nullptr);
    const std::string path = QUESSA_DISPLAY_PNG;
    ASSERT_TRUE(writePng(*s, path)) << path;
    std::printf("the inline display at %d x %d: %s\n", s->width, s->height, path.c_str());
}
#endif

} // namespace
} // namespace quessa::testing
