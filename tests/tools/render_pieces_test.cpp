// The renderer's pieces driven directly: option parsing, the plug-in host
// wrapper, the latency-compensating render loop and the output format rules,
// against the small delay plug-in of tests/tools/plugins.
#include "TestAudio.h"

#include "render/AudioFiles.h"
#include "render/Options.h"
#include "render/PluginHost.h"
#include "render/Renderer.h"

#include <gmock/gmock.h>

using namespace qrender;
using ::testing::HasSubstr;

namespace {

// The option tests hand word lists to parseOptions and check the resulting fields or the error
// text. The host tests load the delay plug-in through PluginHost and change its parameters and
// programs. In the render tests a vector passes through MemorySource, the plug-in and MemorySink,
// so the output can be compared with the input without audio files. The remaining tests check how
// the output format is chosen and when two paths mean the same file. Refusals are expected as
// RenderError, with a FAIL after the call to catch a value that was accepted.
constexpr int32_t kDelay = 37; // the test plug-in's latency

class MemorySource : public FrameSource {
public:
    MemorySource(const std::vector<float>& s, int channels) : samples_(s), channels_(channels) {}
    // Gives fewer frames than asked for at the end and 0 from then on. With 3001 frames read 64 at
    // a time, 46 full reads cover 2944, the next returns 57 and the one after it 0.
    int64_t read(float* out, int64_t frames) override {
        const int64_t left = static_cast<int64_t>(samples_.size()) / channels_ - pos_;
        const int64_t n = std::min(frames, left);
        // Positions count frames, so they are multiplied by the channel count to reach the
        // interleaved sample.
        std::copy_n(samples_.begin() + pos_ * channels_, n * channels_, out);
        pos_ += n;
        return n;
    }

private:
    // A reference, not a copy: the vector must outlive the source.
    const std::vector<float>& samples_;
    int channels_;
    int64_t pos_ = 0;
};

// Appends each block to samples, which the tests read once the render is over.
class MemorySink : public FrameSink {
public:
    explicit MemorySink(int channels) : channels_(channels) {}
    void write(const float* in, int64_t frames) override {
        samples.insert(samples.end(), in, in + frames * channels_);
    }
    std::vector<float> samples;

private:
    int channels_;
};

// Being a call in parentheses, it can stand inside EXPECT_EQ, where the commas of a bare brace
// list would split the macro's arguments.
std::vector<std::string> words(std::initializer_list<const char*> list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// ---- Options -----------------------------------------------------------

TEST(RenderOptions, ReadsSettingsInOrderAndBothValueForms) {
    // Options appear both as two words and joined with an equals sign. In "--set=shape=Bell" the
    // first sign ends the option's name and the second separates the parameter from its value.
    const Options o = parseOptions(
        words({"--program", "Vocal Ess", "--set", "threshold=-30", "--set=shape=Bell", "--block=64",
               "--keep-latency", "--format", "flac", "--meters", "m.csv", "in.wav", "out.flac"}));
    EXPECT_EQ(o.program, "Vocal Ess");
    // An ASSERT, because the next lines index both entries. Their order must be that of the
    // command line.
    ASSERT_EQ(o.settings.size(), 2u);
    EXPECT_EQ(o.settings[0], std::make_pair(std::string("threshold"), std::string("-30")));
    EXPECT_EQ(o.settings[1], std::make_pair(std::string("shape"), std::string("Bell")));
    EXPECT_EQ(o.blockSize, 64);
    EXPECT_TRUE(o.keepLatency);
    EXPECT_EQ(o.format, "flac");
    EXPECT_EQ(o.metersPath, "m.csv");
    EXPECT_EQ(o.input, "in.wav");
    EXPECT_EQ(o.output, "out.flac");
}

TEST(RenderOptions, AFileNameMayStartWithADashAfterTheSeparator) {
    // After "--" a leading dash no longer marks an option.
    const Options o = parseOptions(words({"--", "-in.wav", "out.wav"}));
    EXPECT_EQ(o.input, "-in.wav");
}

struct BadUsage {
    std::vector<std::string> args;
    const char* message;
};

class RenderOptionsRefuse : public ::testing::TestWithParam<BadUsage> {};

TEST_P(RenderOptionsRefuse, WithAClearMessage) {
    try {
        parseOptions(GetParam().args);
        FAIL() << "accepted";
    } catch (const RenderError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

// The block sizes cover zero, trailing text and a number too large for 32 bits. In "--spectrogram
// a b" the option takes "a" as its value, which leaves one file name and so leads to the message
// about INPUT and OUTPUT.
INSTANTIATE_TEST_SUITE_P(
    BadArguments, RenderOptionsRefuse,
    ::testing::Values(BadUsage{words({"in.wav"}), "an INPUT and an OUTPUT"},
                      BadUsage{words({"a", "b", "c"}), "too many file names"},
                      BadUsage{words({"--block", "0", "a", "b"}), "--block needs"},
                      BadUsage{words({"--block", "12x", "a", "b"}), "--block needs"},
                      BadUsage{words({"--block", "99999999999", "a", "b"}), "--block needs"},
                      BadUsage{words({"--set", "threshold", "a", "b"}), "--set needs NAME=VALUE"},
                      BadUsage{words({"--set", "=3", "a", "b"}), "--set needs NAME=VALUE"},
                      BadUsage{words({"--program"}), "needs a value"},
                      BadUsage{words({"a", "b", "--spectrogram"}), "needs a value"},
                      BadUsage{words({"--spectrogram=", "a", "b"}),
                               "--spectrogram needs a file name"},
                      BadUsage{words({"--spectrogram", "a", "b"}), "an INPUT and an OUTPUT"},
                      BadUsage{words({"--float=yes", "a", "b"}), "takes no value"},
                      BadUsage{words({"--loud", "a", "b"}), "unknown option --loud"},
                      BadUsage{words({"--list", "a.wav"}), "--list takes no input"}));

// ---- Plug-in host wrapper ----------------------------------------------

class RenderHost : public ::testing::Test {
protected:
    // Built anew for each test, so a value or program set in one doesn't carry over to the next.
    PluginHost host{TEST_DELAY_PLUGIN};
};

TEST_F(RenderHost, ReadsTheEffectRecordAndNames) {
    EXPECT_EQ(host.effectName(), "Test Delay");
    EXPECT_EQ(host.initialDelay(), kDelay);
    EXPECT_EQ(host.numParams(), 2);
    EXPECT_EQ(host.programNames(), words({"Unity", "Half Gain"}));
}

TEST_F(RenderHost, FindsParametersByNameSimplifiedNameOrNumber) {
    // The last key is the parameter's index written as text; the others differ in letter case.
    for (const char* key : {"Gain", "gain", "GAIN", "0"})
        EXPECT_EQ(host.findParameter(key), 0) << key;
    EXPECT_EQ(host.findParameter("polarity"), 1);
    try {
        host.findParameter("volume");
        FAIL() << "found";
    } catch (const RenderError& e) {
        EXPECT_THAT(e.what(), HasSubstr("valid parameters: gain, polarity"));
    }
}

TEST_F(RenderHost, SetsValuesThroughThePluginsOwnParsing) {
    host.setParameterText(0, "0.25");
    EXPECT_EQ(host.paramDisplay(0), "0.25");
    // The plug-in itself accepts just the exact spelling "Invert", so this passes only if the
    // wrapper bridges the difference.
    host.setParameterText(1, "invert"); // choice names in any letter case
    EXPECT_EQ(host.paramDisplay(1), "Invert");
    // The plug-in shows text for its current value alone, so finding the text of each choice can
    // involve changing the value. The check after this one makes sure that Invert is still set.
    EXPECT_EQ(host.stepTexts(1), words({"Normal", "Invert"}));
    EXPECT_EQ(host.paramDisplay(1), "Invert") << "listing the choices changed the value";
}

TEST_F(RenderHost, RefusedValuesNameTheChoices) {
    try {
        host.setParameterText(1, "sideways");
        FAIL() << "accepted";
    } catch (const RenderError& e) {
        EXPECT_THAT(e.what(), HasSubstr("refuses the value \"sideways\" for Polarity"));
        EXPECT_THAT(e.what(), HasSubstr("choices: Normal, Invert"));
    }
    // There is no number at the start of "loud", so the plug-in refuses it and the gain keeps its
    // default of 1.
    EXPECT_THROW(host.setParameterText(0, "loud"), RenderError);
    EXPECT_EQ(host.paramDisplay(0), "1.00");
}

TEST_F(RenderHost, SelectsProgramsByNameOrNumber) {
    // Moves to program 1 first, so that the later return to 0 is a real change and not just the
    // starting state.
    host.selectProgram("half gain");
    EXPECT_EQ(host.currentProgram(), 1);
    host.selectProgram("0");
    EXPECT_EQ(host.currentProgram(), 0);
    try {
        host.selectProgram("Loud");
        FAIL() << "selected";
    } catch (const RenderError& e) {
        EXPECT_THAT(e.what(), HasSubstr("programs: \"Unity\", \"Half Gain\""));
    }
}

struct BadLibrary {
    const char* path;
    const char* message;
};

class RenderHostRefuses : public ::testing::TestWithParam<BadLibrary> {};

// The constructor itself has to throw; a host without an effect must never come into being.
TEST_P(RenderHostRefuses, LibrariesThatGiveNoEffect) {
    try {
        PluginHost host(GetParam().path);
        FAIL() << "loaded";
    } catch (const RenderError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

// The libraries fail at different stages: one loads but has no entry point, one has an entry point
// that returns null, and the last path can't be loaded at all.
INSTANTIATE_TEST_SUITE_P(Libraries, RenderHostRefuses,
                         ::testing::Values(BadLibrary{TEST_NO_ENTRY_PLUGIN, "has no VSTPluginMain"},
                                           BadLibrary{TEST_NULL_ENTRY_PLUGIN, "returned no effect"},
                                           BadLibrary{"/nonexistent/plugin.so",
                                                      "cannot load plug-in library"}));

// ---- Render loop -------------------------------------------------------

struct Layout {
    int channels;
    int32_t block;
};

class RenderAlignment : public ::testing::TestWithParam<Layout> {};

// The test plug-in only delays, so with its latency removed and its tail
// flushed the output must be the input, sample for sample, whatever the
// block size relative to the latency and the file length.
TEST_P(RenderAlignment, OutputLinesUpWithTheInput) {
    PluginHost host(TEST_DELAY_PLUGIN);
    // 3001 is no multiple of the block sizes above 1, so those runs end in a partly filled block:
    // 4 frames are left over with blocks of 37, and 57 with blocks of 64.
    const qtest::Audio in = qtest::noise(GetParam().channels, 3001);
    MemorySource source(in.samples, in.channels);
    MemorySink sink(in.channels);
    RenderSettings settings;
    settings.channels = in.channels;
    settings.blockSize = GetParam().block;
    const RenderSummary s = render(host, source, sink, settings);
    EXPECT_EQ(s.inputFrames, 3001);
    // The 37 frames of tail make up for the 37 frames of latency removed at the start, so the
    // length stays the same.
    EXPECT_EQ(s.outputFrames, 3001);
    EXPECT_EQ(s.latency, kDelay);
    EXPECT_EQ(sink.samples, in.samples);
}

// Sizes 36 and 37 sit just below and exactly at the latency. With blocks of 1 the latency spans 37
// blocks, and a block of 4096 holds the whole file. The one-channel layouts run through the same
// two-channel plug-in.
INSTANTIATE_TEST_SUITE_P(Blocks, RenderAlignment,
                         ::testing::Values(Layout{2, 1}, Layout{2, 36}, Layout{2, 37},
                                           Layout{2, 64}, Layout{2, 512}, Layout{2, 4096},
                                           Layout{1, 1}, Layout{1, 37}, Layout{1, 512}));

TEST(RenderLoop, KeepLatencyWritesTheDelayedOutputWhole) {
    PluginHost host(TEST_DELAY_PLUGIN);
    const qtest::Audio in = qtest::noise(2, 1000);
    MemorySource source(in.samples, 2);
    MemorySink sink(2);
    RenderSettings settings;
    settings.keepLatency = true;
    const RenderSummary s = render(host, source, sink, settings);
    ASSERT_EQ(s.outputFrames, 1000 + kDelay);
    // 37 silent frames of two channels, which is 74 zeros, followed by the whole input: 1037
    // frames in all.
    std::vector<float> expected(kDelay * 2, 0.0f);
    expected.insert(expected.end(), in.samples.begin(), in.samples.end());
    EXPECT_EQ(sink.samples, expected);
}

TEST(RenderLoop, EmptyInputGivesEmptyOutput) {
    PluginHost host(TEST_DELAY_PLUGIN);
    // Needs a name of its own, since MemorySource refers to it during the render and a temporary
    // would be gone by then.
    const std::vector<float> nothing;
    MemorySource source(nothing, 2);
    MemorySink sink(2);
    EXPECT_EQ(render(host, source, sink, RenderSettings{}).outputFrames, 0);
}

TEST(RenderLoop, RefusesFilesWithMoreThanTwoChannels) {
    PluginHost host(TEST_DELAY_PLUGIN);
    try {
        checkChannels(host, 3);
        FAIL() << "accepted";
    } catch (const RenderError& e) {
        EXPECT_THAT(e.what(), HasSubstr("3 channels; only mono and stereo"));
    }
}

TEST(RenderLoop, TailBeyondTheLatencyIsWritten) {
    struct Case {
        int32_t latency, tail;
        bool keep;
        // Frames expected beyond the length of the input.
        int64_t extra;
    };
    // Without keep, the latency is taken off the tail, so 1000 - 10 leaves 990; with keep the full
    // 1000 remain. A tail of 1 means no tail in VST 2.x and adds nothing. The huge tail is cut to
    // 30 seconds, 30 * 44100 = 1323000 frames.
    for (const Case c : {Case{40, 40, false, 0}, Case{40, 40, true, 40}, Case{0, 0, false, 0},
                         Case{0, 1, false, 0}, Case{10, 1000, false, 990},
                         Case{10, 1000, true, 1000}, Case{0, 2000000000, false, 1323000}})
        EXPECT_EQ(extraTailFrames(c.latency, c.tail, 44100.0f, c.keep), c.extra)
            << c.latency << " " << c.tail << " " << c.keep;
}

// ---- Output format -----------------------------------------------------

TEST(RenderFormat, KeepsTheInputUnlessToldOtherwise) {
    struct Case {
        int input;
        const char* output;
        // The --format value, empty when the option isn't given.
        const char* option;
        bool floatSamples;
        int expected;
    };
    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const int wav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    const int flac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    // The container comes from the option if there is one, then from a known extension, and
    // otherwise from the input, as for out.dat. The sample type follows the input unless float is
    // asked for. FLAC can't store float samples, so a float input becomes 24-bit there.
    for (const Case c : {
             Case{wav24, "out.wav", "", false, wav24},
             Case{wav24, "out.dat", "", false, wav24},
             Case{wav16, "out.flac", "", false, flac16},
             Case{flac16, "out.wav", "", false, wav16},
             Case{wav16, "out.wav", "flac", false, flac16},
             Case{wav16, "out.wav", "", true, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
             Case{SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", "", false,
                  SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
         })
        EXPECT_EQ(chooseOutputFormat(c.input, c.output, c.option, c.floatSamples, 2, 44100),
                  c.expected)
            << c.output << " " << c.option;
}

TEST(RenderFormat, RefusesUnknownAndImpossibleFormats) {
    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    EXPECT_THROW(chooseOutputFormat(wav16, "o.wav", "mp9", false, 2, 44100), RenderError);
    // Float samples asked for outright can't go into FLAC, so this is an error and not a silent
    // change to 24 bits.
    EXPECT_THROW(chooseOutputFormat(wav16, "o.flac", "", true, 2, 44100), RenderError);
}

TEST(RenderFiles, SameFileFollowsLinksAndRelativeNames) {
    qtest::TempFolder dir;
    qtest::writeText(dir / "a.wav", "x");
    // If the link couldn't be made, the check through it would say nothing about sameFile.
    ASSERT_EQ(symlink((dir / "a.wav").c_str(), (dir / "link.wav").c_str()), 0);
    EXPECT_TRUE(sameFile(dir / "a.wav", dir.path() + "/./a.wav"));
    EXPECT_TRUE(sameFile(dir / "a.wav", dir / "link.wav"));
    EXPECT_FALSE(sameFile(dir / "a.wav", dir / "b.wav"));
    // Names of files still to be written.
    EXPECT_TRUE(sameFile(dir / "new.png", dir.path() + "/./new.png"));
    // Neither file exists yet, so the answer has to come from the folder and the name.
    EXPECT_FALSE(sameFile(dir / "new.png", dir / "new.svg"));
}

} // namespace
