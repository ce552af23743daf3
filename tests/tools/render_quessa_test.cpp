// quessa-render with the real Quessa library: settings by name reach the
// plug-in as its display texts show them, and the output lines up with the
// input to the sample.
#include "TestAudio.h"

#include "render/App.h"
#include "support/CommaLocale.h"

#include <gmock/gmock.h>

#include <sstream>

using ::testing::HasSubstr;

namespace {

struct Result {
    int code;
    std::string out, err;
};

Result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--plugin", QUESSA_PLUGIN});
    std::ostringstream out, err;
    const int code = qrender::runRenderer(args, out, err);
    return {code, out.str(), err.str()};
}

// The parameter row of --list for one parameter id.
std::string row(const std::string& listing, const std::string& id) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("  " + id + " ") != std::string::npos)
            return line;
    return "";
}

TEST(RenderQuessa, ListsParametersRangesAndPrograms) {
    const Result r = run({"--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Quessa by Orvenna"));
    EXPECT_THAT(r.out, HasSubstr("id Zq4e"));
    EXPECT_THAT(r.out, HasSubstr("latency 40 samples"));
    EXPECT_THAT(row(r.out, "frequency"), HasSubstr("3.0 kHz .. 14.0 kHz"));
    EXPECT_THAT(row(r.out, "listen"), HasSubstr("Output | Delta | Detector"));
    for (const char* program : {"Default", "Vocal Ess", "Tight Hats", "Crash & Ride",
                                "Harsh Overheads", "Drum Bus Air", "Mix Bus"})
        EXPECT_THAT(r.out, HasSubstr(program));
}

TEST(RenderQuessa, SettingsByNameReachThePlugin) {
    struct Case {
        std::vector<std::string> args;
        const char* id;
        const char* shown;
    };
    for (const Case& c : {
             Case{{"--set", "threshold=-30"}, "threshold", "-30.0 dB"},
             Case{{"--set", "Threshold=-30"}, "threshold", "-30.0 dB"},
             Case{{"--set", "shape=Bell"}, "shape", "Bell"},
             Case{{"--set", "listen=delta"}, "listen", "Delta"},
             Case{{"--set", "Cut Offset=12"}, "cutoffset", "10.0 kHz"},
             Case{{"--set", "cutoffset=-12"}, "cutoffset", "2.5 kHz"},
             Case{{"--set", "power=0"}, "power", "Off"},
             Case{{"--set", "threshold=-30.5"}, "threshold", "-30.5 dB"},
             Case{{"--set", "width=1,5"}, "width", "Q 1.50"},
             Case{{"--program", "vocal ess"}, "frequency", "6.5 kHz"},
             Case{{"--program", "Vocal Ess", "--set", "frequency=8000"}, "frequency", "8.0 kHz"},
         }) {
        std::vector<std::string> args = c.args;
        args.push_back("--list");
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_THAT(row(r.out, c.id), HasSubstr(c.shown)) << c.args[1];
    }
}

// The plug-in reads and shows numbers the same way when the process runs in a comma-decimal
// locale (the renderer itself never sets one; a program embedding it might).
TEST(RenderQuessa, SettingsAndTextsInACommaLocale) {
    qvx::testing::CommaLocale locale;
    ASSERT_TRUE(locale.active());
    for (const char* typed : {"threshold=-30.5", "threshold=-30,5"}) {
        const Result r = run({"--set", typed, "--list"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_THAT(row(r.out, "threshold"), HasSubstr("-30.5 dB")) << typed;
        EXPECT_THAT(row(r.out, "width"), HasSubstr("Q 1.00")) << typed;
    }
}

TEST(RenderQuessa, RefusedValuesNameTheChoices) {
    const Result r = run({"--set", "listen=loud", "--list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("choices: Output, Delta, Detector"));
    EXPECT_THAT(run({"--set", "threshold=abc", "--list"}).err, HasSubstr("refuses the value"));
}

class RenderQuessaFiles : public ::testing::Test {
protected:
    qtest::TempFolder dir;
    std::string in = dir / "in.wav";
    std::string out = dir / "out.wav";
};

// Switched off, Quessa passes the input delayed by exactly its latency, so
// the compensated output must be the input bit for bit.
TEST_F(RenderQuessaFiles, PowerOffGivesBackTheInputExactly) {
    const qtest::Audio a = qtest::noise(2, 6000);
    qtest::writeAudio(in, a);
    for (const char* block : {"64", "512", "1000"}) {
        const Result r = run({"--set", "power=0", "--block", block, in, out});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(qtest::readAudio(out).samples, a.samples) << "block " << block;
    }
}

// A quiet low sine is left alone by the de-esser: after compensation it must
// match the input closely, which a shift of even one sample would break
// (at 1 kHz one sample moves the wave by 14 % of its amplitude).
TEST_F(RenderQuessaFiles, QuietSineComesOutAlignedMonoAndStereo) {
    for (int channels : {1, 2}) {
        const qtest::Audio a = qtest::sine(channels, 8000, 1000.0, 0.01);
        qtest::writeAudio(in, a);
        const Result r = run({in, out});
        ASSERT_EQ(r.code, 0) << r.err;
        const qtest::Audio b = qtest::readAudio(out);
        ASSERT_EQ(b.channels, channels);
        ASSERT_EQ(b.samples.size(), a.samples.size());
        float worst = 0.0f;
        for (size_t i = 0; i < a.samples.size(); ++i)
            worst = std::max(worst, std::fabs(a.samples[i] - b.samples[i]));
        EXPECT_LT(worst, 0.01f * 0.02f) << channels << " channel(s)";
    }
}

TEST_F(RenderQuessaFiles, WritesMetersPlotAndReport) {
    // Loud high noise above the threshold: the de-esser must cut.
    qtest::Audio a = qtest::noise(2, 22050);
    qtest::writeAudio(in, a);
    const Result r = run({"--meters", dir / "m.csv", "--plot", dir / "p.svg", in, out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("gain reduction: peak"));
    EXPECT_THAT(r.out, HasSubstr("real time"));
    const std::string csv = qtest::readText(dir / "m.csv");
    ASSERT_EQ(csv.rfind("time_s,gain_reduction_db,detector_db\n", 0), 0u);
    double deepest = 0.0;
    std::istringstream lines(csv.substr(csv.find('\n') + 1));
    std::string line;
    while (std::getline(lines, line))
        deepest = std::max(deepest, std::stod(line.substr(line.find(',') + 1)));
    EXPECT_GT(deepest, 1.0);
    EXPECT_LE(deepest, 12.0);
    const std::string svg = qtest::readText(dir / "p.svg");
    EXPECT_THAT(svg, HasSubstr("<svg"));
    EXPECT_THAT(svg, HasSubstr("Gain reduction"));
}

} // namespace
