// quessa-render with the real Quessa library: settings by name reach the
// plug-in as its display texts show them, and the output lines up with the
// input to the sample.
#include "TestAudio.h"

#include "render/App.h"
#include "render/AudioFiles.h"
#include "render/Report.h"
#include "render/Spectrogram.h"
#include "render/SpectrogramPicture.h"
#include "support/CommaLocale.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <random>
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

// ---- Where the de-esser cuts: the spectrogram against the meter ----------

// Sibilant-like speech: a steady voiced part (harmonics of 140 Hz up to 2 kHz)
// and, every half second, a 150 ms burst of dense noise between 4.5 and
// 11 kHz (300 sines at random frequencies and phases) with soft edges.
qtest::Audio sibilantFixture() {
    constexpr int kRate = 44100;
    qtest::Audio a;
    a.channels = 1;
    a.rate = kRate;
    a.samples.assign(3 * kRate, 0.0f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> frequency(4500.0, 11000.0), phase(0.0, 2.0 * M_PI);
    std::vector<std::pair<double, double>> hiss(300);
    for (auto& [hz, p] : hiss)
        hz = frequency(rng), p = phase(rng);
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (int k = 2; k * 140.0 < 2000.0; ++k)
            v += 0.03 / k * std::sin(2.0 * M_PI * 140.0 * k * t);
        const double inBurst = std::fmod(t, 0.5) - 0.2; // bursts from 0.2 to 0.35 s of each half
        if (inBurst >= 0.0 && inBurst < 0.15) {
            const double edge = std::min({1.0, inBurst / 0.02, (0.15 - inBurst) / 0.02});
            double noise = 0.0;
            for (const auto& [hz, p] : hiss)
                noise += std::sin(2.0 * M_PI * hz * t + p);
            v += 0.3 * edge * edge * noise / std::sqrt(hiss.size() / 2.0);
        }
        a.samples[i] = static_cast<float>(v);
    }
    return a;
}

class DiscardingSink : public qrender::FrameSink {
public:
    void write(const float*, int64_t) override {}
};

struct CutMeasurement {
    float peakMeterDb = 0.0f;
    size_t frames = 0;            // analysis frames in all
    size_t reducingFrames = 0;    // those whose meter reading is at least 3 dB
    double sibilantDropDb = 0.0;  // 4-12 kHz, input over output, summed over those frames
    double bodyChangeDb = 0.0;    // 200-2000 Hz, the same frames
    double bodyChangeAllDb = 0.0; // 200-2000 Hz, every frame
    // 4-12 kHz per reducing frame whose input band is within 20 dB of its loudest frame's
    double frameDropMinDb = 0.0, frameDropMaxDb = 0.0;
    double dropNearPeakDb = 0.0; // 4-12 kHz summed over the frames read within 1 dB of the peak
};

// Renders the file through Quessa with the renderer's own pieces, reading the
// meter after every block as the renderer does, and compares the input's and
// the output's band energies over the analysis frames. A frame's reading is
// the first one taken at or after its centre: the meter shows the peak of the
// last 40 ms, so that reading covers the frame's centre.
CutMeasurement measureCut(const std::string& file, const std::vector<std::string>& settings) {
    using namespace qrender;
    PluginHost host(QUESSA_PLUGIN);
    host.selectProgram("Vocal Ess");
    for (size_t i = 0; i + 1 < settings.size(); i += 2)
        host.setParameterText(host.findParameter(settings[i]), settings[i + 1]);
    InputFile input(file);
    const SF_INFO info = input.info();
    const std::vector<FrequencyBand> bands = {{4000.0, 12000.0}, {200.0, 2000.0}};
    Spectrogram in(info.samplerate, info.frames, SpectrogramPictureLayout::shape(), bands);
    Spectrogram out(info.samplerate, info.frames, SpectrogramPictureLayout::shape(), bands);
    MeterReader meter(host);
    std::vector<MeterPoint> trace;
    RenderSettings rs;
    rs.channels = info.channels;
    rs.sampleRate = static_cast<float>(info.samplerate);
    RenderHooks hooks;
    const int32_t latency = host.initialDelay();
    hooks.afterBlock = [&](int64_t processed) {
        trace.push_back(meter.read(static_cast<double>(std::max<int64_t>(0, processed - latency)) /
                                   info.samplerate));
    };
    hooks.onInput = [&](const float* f, int64_t n) { in.add(f, n, info.channels); };
    hooks.onOutput = [&](const float* f, int64_t n) { out.add(f, n, info.channels); };
    DiscardingSink sink;
    render(host, input, sink, rs, hooks);
    in.finish();
    out.finish();

    CutMeasurement m;
    m.peakMeterDb = summarize(trace).peakDb;
    m.frames = in.bandDb(0).size();
    auto power = [](float db) { return std::pow(10.0, db / 10.0); };
    double sibIn = 0, sibOut = 0, bodyIn = 0, bodyOut = 0, allIn = 0, allOut = 0;
    double peakIn = 0, peakOut = 0;
    m.frameDropMinDb = 1e9;
    m.frameDropMaxDb = -1e9;
    const float loudest = *std::max_element(in.bandDb(0).begin(), in.bandDb(0).end());
    size_t point = 0;
    for (size_t n = 0; n < m.frames; ++n) {
        allIn += power(in.bandDb(1)[n]);
        allOut += power(out.bandDb(1)[n]);
        const double centre = in.layout().frameTime(static_cast<int64_t>(n), info.samplerate);
        while (point < trace.size() && trace[point].time < centre)
            ++point;
        if (point == trace.size() || trace[point].gainReductionDb < 3.0f)
            continue;
        ++m.reducingFrames;
        sibIn += power(in.bandDb(0)[n]);
        sibOut += power(out.bandDb(0)[n]);
        bodyIn += power(in.bandDb(1)[n]);
        bodyOut += power(out.bandDb(1)[n]);
        if (trace[point].gainReductionDb >= m.peakMeterDb - 1.0f) {
            peakIn += power(in.bandDb(0)[n]);
            peakOut += power(out.bandDb(0)[n]);
        }
        if (in.bandDb(0)[n] < loudest - 20.0f)
            continue;
        const double drop = in.bandDb(0)[n] - out.bandDb(0)[n];
        m.frameDropMinDb = std::min(m.frameDropMinDb, drop);
        m.frameDropMaxDb = std::max(m.frameDropMaxDb, drop);
    }
    m.dropNearPeakDb = 10.0 * std::log10(peakIn / peakOut);
    m.sibilantDropDb = 10.0 * std::log10(sibIn / sibOut);
    m.bodyChangeDb = 10.0 * std::log10(bodyIn / bodyOut);
    m.bodyChangeAllDb = 10.0 * std::log10(allIn / allOut);
    return m;
}

// Where the meter reads at least 3 dB of reduction, the sibilant band of the
// output lies at least 2 dB below the input's and no further below than the
// meter's peak (+0.5 dB), while the voice's band stays within 0.5 dB: the cut
// is where the meter says and as deep as it says. On the synthetic fixture,
// and on the demo's recording where espeak-ng and sox are installed.
TEST_F(RenderQuessaFiles, SpectrogramShowsTheCutInTheSibilantBandOnly) {
    qtest::writeAudio(in, sibilantFixture());
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> settings;
    };
    std::vector<Case> cases = {{"synthetic sibilants", in, {"threshold", "-30"}}};
    const std::string speech = dir / "speech.wav";
    const std::string make = "espeak-ng -v en-us -s 150 -p 55 -f " QUESSA_DEMO_TEXT " -w " +
                             dir / "raw.wav" + " 2>/dev/null && sox " + dir / "raw.wav" +
                             " -r 44100 -b 24 " + speech + " treble +12 7000 0.6q gain -n -1";
    if (std::system(
            ("command -v espeak-ng >/dev/null && command -v sox >/dev/null && " + make).c_str()) ==
        0)
        cases.push_back({"the demo's speech", speech, {"threshold", "-20"}});
    else
        std::cout << "the demo's speech left out: espeak-ng or sox is not installed\n";
    for (const Case& c : cases) {
        const CutMeasurement m = measureCut(c.file, c.settings);
        std::cout << c.name << ": meter peak " << m.peakMeterDb << " dB; " << m.reducingFrames
                  << " of " << m.frames << " frames at >= 3 dB: 4-12 kHz " << m.sibilantDropDb
                  << " dB lower (per loud frame " << m.frameDropMinDb << " .. " << m.frameDropMaxDb
                  << ", within 1 dB of the peak " << m.dropNearPeakDb << "), 200-2000 Hz "
                  << m.bodyChangeDb << " dB (every frame " << m.bodyChangeAllDb << ")\n";
        ASSERT_GT(m.reducingFrames, m.frames / 20) << c.name;
        EXPECT_GE(m.sibilantDropDb, 2.0) << c.name;
        EXPECT_LE(m.sibilantDropDb, m.peakMeterDb + 0.5) << c.name;
        EXPECT_LE(m.frameDropMaxDb, m.peakMeterDb + 0.5) << c.name;
        EXPECT_NEAR(m.bodyChangeDb, 0.0, 0.5) << c.name;
        EXPECT_NEAR(m.bodyChangeAllDb, 0.0, 0.5) << c.name;
    }
}

} // namespace
