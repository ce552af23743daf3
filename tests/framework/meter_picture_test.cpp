// The meters' picture below any format: the history's rule for when the picture changed, its
// copies once it has wrapped, what a plug-in's description makes of the picture, and the
// hook's redraw requests through the host link.
#include "framework/MeterHistory.h"
#include "framework/MeterPicture.h"
#include "framework/Plugin.h"
#include "support/RecordingHostLink.h"
#include "support/TestDescription.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace qvx::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MeterReading reading(float gainReduction, float detector = -60.0f, float threshold = -24.0f,
                     float seconds = 0.04f) {
    return MeterReading{gainReduction, detector, threshold, seconds};
}

// Appends `count` equal readings and answers how many of them changed the picture.
int changes(MeterHistory& history, const MeterReading& r, int count) {
    int changed = 0;
    for (int k = 0; k < count; ++k) {
        changed += history.append(r) ? 1 : 0;
    }
    return changed;
}

TEST(MeterHistory, ThePictureChangesUntilEqualReadingsCoverTheSpan) {
    // Six seconds are 150 readings of 40 ms: a reading changes the picture until the equal
    // ones before it cover the span and the margin against rounding (0.05 s): the first 152
    // readings of 40 ms, the first 61 of 100 ms; none after.
    struct Case {
        const char* name;
        MeterReading first;  // before the run of equal readings
        MeterReading steady; // the run
        int changedOf400;    // of 400 steady readings, those that changed the picture
    };
    const Case cases[] = {
        {"silence after a cut", reading(6.0f, -10.0f), reading(0.0f), 152},
        {"a steady cut", reading(0.0f), reading(3.0f, -20.0f), 152},
        {"a new threshold", reading(0.0f), reading(0.0f, -60.0f, -30.0f), 152},
        {"longer readings (100 ms)", reading(6.0f), reading(0.0f, -60.0f, -24.0f, 0.1f), 61},
        {"readings without time", reading(6.0f), reading(0.0f, -60.0f, -24.0f, 0.0f), 400},
        {"NaN time", reading(6.0f), reading(0.0f, -60.0f, -24.0f, kNaN), 400},
        {"NaN readings", reading(6.0f), reading(kNaN), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterHistory history;
        EXPECT_TRUE(history.append(c.first)) << "the first reading always changes it";
        EXPECT_EQ(changes(history, c.steady, 400), c.changedOf400);
        // Any other value changes it again.
        EXPECT_TRUE(history.append(reading(1.0f)));
    }
}

TEST(MeterHistory, CopiesTheNewestReadingsOldestFirstAfterWrapping) {
    MeterHistory history;
    std::vector<MeterReading> copy(MeterHistory::kCapacity + 10);
    EXPECT_EQ(history.copyNewest(copy.data(), static_cast<uint32_t>(copy.size())), 0u);
    const uint32_t total = 3 * MeterHistory::kCapacity + 17;
    for (uint32_t k = 0; k < total; ++k) {
        history.append(reading(static_cast<float>(k)));
    }
    ASSERT_EQ(history.copyNewest(copy.data(), static_cast<uint32_t>(copy.size())),
              MeterHistory::kCapacity);
    for (uint32_t j = 0; j < MeterHistory::kCapacity; ++j) {
        ASSERT_EQ(copy[j].gainReduction, static_cast<float>(total - MeterHistory::kCapacity + j));
    }
    // Fewer than it holds: the newest of them.
    ASSERT_EQ(history.copyNewest(copy.data(), 5), 5u);
    EXPECT_EQ(copy[4].gainReduction, static_cast<float>(total - 1));
    EXPECT_EQ(copy[0].gainReduction, static_cast<float>(total - 5));
    EXPECT_EQ(history.copyNewest(nullptr, 5), 0u);
}

// A plug-in with a reduction meter, a level meter and a threshold, whose description names
// which of them the picture draws.
class PicturePlugin : public Plugin {
public:
    using Plugin::Plugin;
    using Plugin::recordMeterReading;

protected:
    void process(ProcessBlock&) override {}
};

struct Described {
    explicit Described(int32_t gainReduction, int32_t detector, int32_t threshold) {
        d.add(withRole(makeContinuousParameter("gr", "GR", "dB", 0.0f, 12.0f, 0.0f, false, 1),
                       ParamRole::Meter));
        d.add(
            withRole(makeContinuousParameter("lvl", "Level", "dB", -60.0f, 0.0f, -60.0f, false, 1),
                     ParamRole::Meter));
        d.add(makeContinuousParameter("thr", "Threshold", "dB", -60.0f, 0.0f, -24.0f, false, 1));
        d.info.display.gainReduction = gainReduction;
        d.info.display.detector = detector;
        d.info.display.threshold = threshold;
        plugin = std::make_unique<PicturePlugin>(d.get());
    }
    TestDescription d;
    std::unique_ptr<PicturePlugin> plugin;
};

uint32_t countOf(const DisplayImage& image, Colour colour) {
    uint32_t n = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t word = 0;
            std::memcpy(&word, image.data + y * image.stride + 4 * x, sizeof word);
            n += word == colour.pixel() ? 1 : 0;
        }
    }
    return n;
}

TEST(MeterPicture, DrawsWhatTheDescriptionNames) {
    struct Case {
        const char* name;
        int32_t gainReduction, detector, threshold;
        bool offered, reduction, level, line;
    };
    const Case cases[] = {
        {"everything", 0, 1, 2, true, true, true, true},
        {"no threshold", 0, 1, -1, true, true, true, false},
        {"the reduction alone", 0, -1, 2, true, true, false, false},
        {"the level alone", -1, 1, 2, true, false, true, true},
        {"nothing: no picture", -1, -1, 2, false, false, false, false},
        {"indices it does not have", 7, 64, -5, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Described p(c.gainReduction, c.detector, c.threshold);
        EXPECT_EQ(p.plugin->offersDisplay(), c.offered);
        for (int k = 0; k < 200; ++k) {
            p.plugin->recordMeterReading(6.0f, -12.0f, 0.04f);
        }
        const DisplayImage* image = p.plugin->renderDisplay(100, 50);
        ASSERT_EQ(image != nullptr, c.offered);
        if (image == nullptr) {
            continue;
        }
        EXPECT_EQ(countOf(*image, MeterPicture::kReduction) > 0, c.reduction);
        EXPECT_EQ(countOf(*image, MeterPicture::kDetector) > 0, c.level);
        EXPECT_EQ(countOf(*image, MeterPicture::kThreshold) > 0, c.line);
    }
}

TEST(MeterPicture, AnEmptyHistoryShowsTheBackgroundOnly) {
    Described p(0, 1, 2);
    const DisplayImage* image = p.plugin->renderDisplay(64, 32);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(countOf(*image, MeterPicture::kBackground), 64u * 32u);
}

TEST(MeterPicture, TellsTheLinkedHostWhenThePictureChanged) {
    Described p(0, 1, 2);
    RecordingHostLink host;
    p.plugin->linkHost(&host);
    for (int k = 0; k < 400; ++k) {
        p.plugin->recordMeterReading(0.0f, -60.0f, 0.04f);
    }
    EXPECT_EQ(host.displayChanges, 152);
    p.plugin->setParameterPlain(2, -30.0f); // the threshold is read with every reading
    p.plugin->recordMeterReading(0.0f, -60.0f, 0.04f);
    EXPECT_EQ(host.displayChanges, 153);
}

} // namespace
} // namespace qvx::testing
