// The test host proves itself on a CLAP plug-in it did not come with: a compressor from
// Debian's zam-plugins goes through the whole sequence the CLAP edition's tests use
// (entry, factory, create, init, ports with a side-chain port beside the main ones,
// parameters and their texts, activate, blocks with parameter events, and state where it
// offers any). Skipped where that plug-in is not installed.
#include "clap/Instance.h"
#include "clap/Library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quessa::testing {
namespace {

// True for whatever stat can find, a directory included. An empty path answers false before stat
// is called.
bool present(const char* path) {
    struct stat info {};
    return path[0] != '\0' && stat(path, &info) == 0;
}

TEST(ClapHostOnReferencePlugin, RunsTheWholeSequence) {
    // Must come before the library is opened: an absent plug-in is a skip, while one that is there
    // but does not load fails the test.
    if (!present(QUESSA_CLAP_REFERENCE)) {
        GTEST_SKIP() << "no reference CLAP plug-in (" << QUESSA_CLAP_REFERENCE
                     << "; zam-plugins on x86-64): the host is proven only on Quessa here";
    }
    claphost::Library library(QUESSA_CLAP_REFERENCE);
    ASSERT_TRUE(library.error().empty()) << library.error();
    const clap_plugin_factory_t* factory = library.factory();
    ASSERT_GE(factory->get_plugin_count(factory), 1u);
    // Declared after the library, so it is destroyed first, while the plug-in's code is still
    // loaded.
    claphost::Instance plugin(library);
    ASSERT_TRUE(plugin.problem().empty()) << plugin.problem();
    const clap_plugin_descriptor_t* d = plugin.descriptor();
    ASSERT_NE(nullptr, d);
    std::cout << "reference: " << d->id << ", " << d->name << " " << d->version << ", "
              << plugin.inputChannels() << " in, " << plugin.outputChannels() << " out, "
              << plugin.parameterCount() << " parameters\n";

    const uint32_t channels = plugin.inputChannels();
    ASSERT_GE(channels, 1u);
    // One channel count sizes and indexes both the input and the output buffers below, so the two
    // have to agree.
    ASSERT_EQ(channels, plugin.outputChannels());
    const uint32_t count = plugin.parameterCount();
    ASSERT_GT(count, 0u);
    clap_id writable = CLAP_INVALID_ID;
    double target = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto info = plugin.parameterInfo(i);
        ASSERT_TRUE(info.has_value()) << i;
        const auto value = plugin.value(info->id);
        ASSERT_TRUE(value.has_value()) << info->name;
        EXPECT_GE(*value, info->min_value) << info->name;
        EXPECT_LE(*value, info->max_value) << info->name;
        const auto text = plugin.valueText(info->id, *value);
        ASSERT_TRUE(text.has_value()) << info->name;
        EXPECT_FALSE(text->empty()) << info->name;
        // Takes the first parameter that a host may write and whose range is not a single point.
        // The target lies a quarter of the way up: a range of -60 to 0 gives -45.
        if (writable == CLAP_INVALID_ID && (info->flags & CLAP_PARAM_IS_READONLY) == 0 &&
            info->max_value > info->min_value) {
            writable = info->id;
            target = info->min_value + 0.25 * (info->max_value - info->min_value);
        }
    }
    ASSERT_NE(CLAP_INVALID_ID, writable);

    // Blocks may hold 1 to 512 frames from here on; the loop below always sends the full 512.
    ASSERT_TRUE(plugin.activate(48000.0, 1, 512));
    ASSERT_TRUE(plugin.startProcessing());
    std::vector<std::vector<float>> in(channels, std::vector<float>(512));
    std::vector<std::vector<float>> out(channels, std::vector<float>(512));
    // These pointers stay good for all blocks because the sample vectors are never resized after
    // this.
    std::vector<float*> inP, outP;
    for (uint32_t c = 0; c < channels; ++c) {
        inP.push_back(in[c].data());
        outP.push_back(out[c].data());
    }
    claphost::InputEvents events;
    claphost::OutputEvents sent;
    double energy = 0.0;
    for (int block = 0; block < 100; ++block) {
        for (uint32_t c = 0; c < channels; ++c) {
            for (int n = 0; n < 512; ++n) {
                // The phase counts on over the blocks (block 1 starts at sample 512), so the sine
                // has no jump at block edges.
                in[c][n] = 0.5f * std::sin(0.05f * static_cast<float>(block * 512 + n));
            }
        }
        // Without this the event added in block 10 would be sent again in every later block.
        events.clear();
        if (block == 10) {
            events.addValue(writable, target, 100);
        }
        const clap_process_status status =
            plugin.process(inP.data(), outP.data(), 512, events, sent);
        ASSERT_NE(CLAP_PROCESS_ERROR, status) << "block " << block;
        for (uint32_t c = 0; c < channels; ++c) {
            for (float x : out[c]) {
                // Checked per sample because an infinite sum would pass the energy test below.
                ASSERT_TRUE(std::isfinite(x));
                energy += static_cast<double>(x) * x;
            }
        }
    }
    // A low bar that only rules out near silence: the sine passed on unchanged would add about
    // 0.125 * 51200 = 6400 per channel.
    EXPECT_GT(energy, 1.0) << "the reference plug-in passed the sine on";
    // The tolerance grows with the target: 0.001 at 0, 0.046 at -45.
    EXPECT_NEAR(target, *plugin.value(writable), 1e-3 * (1.0 + std::fabs(target)))
        << "the parameter event reached the plug-in";

    // Debian's zam-plugins offer no state extension; where the reference does, its state
    // goes out and back in.
    if (plugin.extension(CLAP_EXT_STATE) != nullptr) {
        const auto state = plugin.saveState();
        ASSERT_TRUE(state.has_value());
        EXPECT_FALSE(state->empty());
        EXPECT_TRUE(plugin.loadState(*state));
        // The value was already at the target when the state was saved, so loading that state must
        // leave it there.
        EXPECT_NEAR(target, *plugin.value(writable), 1e-3 * (1.0 + std::fabs(target)));
    } else {
        std::cout << "reference: no state extension; state is proven against the VST 2.x "
                     "chunk instead\n";
    }
    plugin.deactivate();
}

} // namespace
} // namespace quessa::testing
