// The CLAP edition reading what its users type into a host's parameter field (text_to_value):
// the texts it shows come back as the values that show them, typed texts in the units the
// de-esser works in give the values they name, in any locale; and the VST 2.x edition
// keeps its own reading of a text, the number at its start, as its hosts have stored it.
#include "ClapQuessa.h"
#include "deesser/Quessa.h"
#include "support/TypedTextCases.h"
#include "vst2/Host.h"
#include "vst2/Instance.h"
#include "vst2/Library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quessa::testing {
namespace {

// The CLAP edition as the typed-text tables drive it: one instance per context, activated
// at its rate, the detection frequency set by a flush.
class ClapTexts {
public:
    void enter(const TextContext& context) {
        if (clap_ && context == current_) {
            return;
        }
        clap_.reset(); // the old instance goes before the next loads the library again
        clap_ = std::make_unique<ClapQuessa>();
        ASSERT_TRUE(clap_->ok()) << clap_->error;
        ASSERT_TRUE(clap_->instance->activate(context.rate, 1, 4096));
        clap_->set(kFrequency, context.frequency);
        claphost::OutputEvents ignored;
        clap_->instance->flush(clap_->events, ignored);
        clap_->events.clear();
        current_ = context;
    }
    std::string show(int32_t index, float plain) const {
        return clap_->instance
            ->valueText(static_cast<clap_id>(index), clap_->clapValue(index, plain))
            .value_or("(no text)");
    }
    std::optional<float> read(int32_t index, const std::string& text) const {
        const std::optional<double> value =
            clap_->instance->textValue(static_cast<clap_id>(index), text);
        if (!value) {
            return std::nullopt;
        }
        return static_cast<float>(clap_->clapValue(index, *value));
    }

private:
    std::unique_ptr<ClapQuessa> clap_;
    TextContext current_;
};

TEST(ClapTypedText, WhatUsersTypeGivesTheValueItNames) {
    ClapTexts clap;
    inBothLocales([&] { checkTypedTexts(clap); });
}

TEST(ClapTypedText, ShownValuesReadBackAsTheyAreShown) {
    ClapTexts clap;
    inBothLocales([&] { checkShownValues(clap); });
}

// Every writable parameter at 49 points over its range, at each context: each text shown
// reads back as a value that shows the same text, but for the two the reading changes on
// purpose.
TEST(ClapTypedText, EveryShownTextOverTheRangeComesBack) {
    ClapTexts clap;
    checkEveryShownText(clap, "CLAP", 49);
}

// The VST 2.x edition reads the number at the start of a text, as its hosts and their stored
// automation expect; the CLAP edition reads the text as shown.
TEST(ClapTypedText, Vst2KeepsReadingTheNumberAtTheStart) {
    vst2host::Library library(QUESSA_VST2_LIBRARY);
    ASSERT_TRUE(library.loaded()) << library.error();
    vst2host::Host host;
    vst2host::Instance vst2(library.entry(), &host);
    ASSERT_EQ("", vst2.problem(QUESSA_VST2_LIBRARY));
    vst2.open();
    ClapTexts clap;
    clap.enter({});
    struct Case {
        int32_t index;
        const char* text;
        float vst2; // kRefused: effString2Parameter refuses it
        float clap;
    };
    const Case cases[] = {
        {kFrequency, "7.0 kHz", 3000.0f, 7000.0f},
        {kFrequency, "8.5", 3000.0f, 8500.0f},
        {kFrequency, "7000", 7000.0f, 7000.0f},
        {kCutOffset, "7.0 kHz", 7.0f, semitones(7000.0f, 5000.0f)},
        {kCutOffset, "Follow", kRefused, 0.0f},
        {kWidth, "Q 2.50", kRefused, 2.5f},
        {kThreshold, "-30 dB", -30.0f, -30.0f},
        {kThreshold, "nan", kRefused, kRefused},
        {kPower, "On", kRefused, 1.0f},
        {kPower, "1", 1.0f, 1.0f},
    };
    const qvx::PluginDescription& table = quessaDescription();
    for (const Case& c : cases) {
        const qvx::Parameter& p = table.parameters[c.index];
        vst2.setParameter(c.index, p.toNormalized(p.defaultValue));
        const bool taken = vst2.setParameterText(c.index, c.text);
        EXPECT_EQ(!std::isnan(c.vst2), taken) << "VST 2.x, " << c.text;
        if (taken) {
            EXPECT_PRED2(samePlain, c.vst2, p.toPlain(vst2.parameter(c.index)))
                << "VST 2.x, " << c.text;
        }
        const std::optional<float> read = clap.read(c.index, c.text);
        EXPECT_EQ(!std::isnan(c.clap), read.has_value()) << "CLAP, " << c.text;
        if (read) {
            EXPECT_PRED2(samePlain, c.clap, *read) << "CLAP, " << c.text;
        }
    }
}

} // namespace
} // namespace quessa::testing
