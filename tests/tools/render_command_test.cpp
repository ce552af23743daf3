// quessa-render end to end on small generated files: what it writes, what it
// refuses, and that a refused run leaves nothing behind.
#include "TestAudio.h"

#include "render/App.h"
#include "render/SpectrogramPicture.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <sstream>

using ::testing::HasSubstr;

namespace {

// Most of the tests follow one path: write small input files into the fixture's temporary folder,
// call the renderer in this process through run(), then check the exit code, the captured text and
// the files left in the folder. Comparing the full folder listing also reveals stray temporary
// files. The delay plug-in at its default settings hands back its input once latency and tail are
// dealt with, so samples can be compared for equality. The last test starts the built program
// instead, to check its real exit status and error stream.
struct Result {
    int code;
    std::string out, err;
};

// The arguments start with the first option, without a program name. String streams take the place
// of stdout and stderr, so tests can check the two separately.
Result run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = qrender::runRenderer(args, out, err);
    return {code, out.str(), err.str()};
}

class RenderCommand : public ::testing::Test {
protected:
    // Must stay ahead of in and out: members are initialised in the order they are declared, and
    // both paths are built from it.
    qtest::TempFolder dir;
    std::string in = dir / "in.wav";
    std::string out = dir / "out.wav";
};

TEST_F(RenderCommand, StereoSixteenBitComesBackIdenticalInTheSameFormat) {
    qtest::Audio a = qtest::noise(2, 5000);
    a.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    qtest::writeAudio(in, a);
    const Result r = run({"--plugin", TEST_DELAY_PLUGIN, in, out});
    ASSERT_EQ(r.code, 0) << r.err;
    const qtest::Audio b = qtest::readAudio(out);
    EXPECT_EQ(b.format, a.format);
    EXPECT_EQ(b.rate, a.rate);
    // Vector equality checks the length too, so 37 frames of leftover delay or a lost tail would
    // fail here.
    EXPECT_EQ(b.samples, a.samples);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav", "out.wav"}));
}

// The plug-in has two inputs and two outputs, so a one-channel file has to be adapted on the way
// in and back on the way out.
TEST_F(RenderCommand, MonoStaysMonoAndFormatsFollowTheOptions) {
    struct Case {
        std::vector<std::string> extra;
        const char* name;
        int format;
    };
    qtest::Audio a = qtest::noise(1, 3000);
    a.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    qtest::writeAudio(in, a);
    // The first case keeps the input's format, --float changes the sample type, and the .flac
    // extension changes the container but keeps 24 bits. In the last, --format makes an AIFF file
    // although the name ends in .snd. A separate file name for each case means none can read
    // another's output.
    for (const Case& c :
         {Case{{}, "same.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
          Case{{"--float"}, "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
          Case{{}, "ext.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
          Case{{"--format", "aiff"}, "named.snd", SF_FORMAT_AIFF | SF_FORMAT_PCM_24}}) {
        std::vector<std::string> args = {"--plugin", TEST_DELAY_PLUGIN};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(in);
        args.push_back(dir / c.name);
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        const qtest::Audio b = qtest::readAudio(dir / c.name);
        EXPECT_EQ(b.channels, 1) << c.name;
        EXPECT_EQ(b.format, c.format) << c.name;
        EXPECT_EQ(b.samples, a.samples) << c.name;
    }
}

// The prefix DIR/ also stands for the folder, and other arguments pass through unchanged. The
// message needs to be just a part of the error text.
struct Failure {
    std::vector<std::string> args; // IN, OUT, EXISTING stand for files of the folder
    const char* message;
};

// RenderCommand already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class RenderCommandRefuses : public RenderCommand, public ::testing::WithParamInterface<Failure> {};

// Each refusal is one line on stderr with a non-zero exit, and the folder is
// left exactly as it was: no output, no temporary file, the old file intact.
TEST_P(RenderCommandRefuses, LeavingNothingBehind) {
    // The same set of files is made for each case, whether the case uses them or not.
    qtest::writeAudio(in, qtest::noise(2, 2000));
    qtest::Audio three = qtest::noise(3, 100);
    qtest::writeAudio(dir / "three.wav", three);
    qtest::writeText(dir / "text.wav", "not audio at all");
    qtest::writeText(dir / "existing.wav", "keep me");
    qtest::Audio slow = qtest::noise(1, 500);
    // Below the 1000 Hz that the spectrogram's error message asks for.
    slow.rate = 500;
    qtest::writeAudio(dir / "slow.wav", slow);
    // Taken once the inputs exist and before the run. out.wav is not in it, so an output written
    // before the refusal would show up as a difference.
    const std::set<std::string> before = dir.names();
    std::vector<std::string> args;
    // Dropping the four characters of DIR/ turns "DIR/./in.wav" into a second spelling of the
    // input's path, and "DIR/" alone into the folder's path with a slash at the end.
    for (const std::string& a : GetParam().args)
        args.push_back(a == "IN"                 ? in
                       : a == "OUT"              ? out
                       : a == "EXISTING"         ? dir / "existing.wav"
                       : a.rfind("DIR/", 0) == 0 ? dir / a.substr(4)
                                                 : a);
    const Result r = run(args);
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr(GetParam().message));
    // Exactly one newline: a second message or a usage text after the error would fail.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.names(), before);
    // The listing compares names alone, so the old file's content needs its own check.
    EXPECT_EQ(qtest::readText(dir / "existing.wav"), "keep me");
}

// Cases with EXISTING show that an old output survives the refusal; cases with OUT show that no
// new one appears, even when it is the plot or the spectrogram that can't be written. The pairs
// with "/./" need paths to be compared as files, since their text differs.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RenderCommandRefuses,
    ::testing::Values(
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "DIR/missing.wav", "EXISTING"}, "cannot read"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "DIR/text.wav", "EXISTING"}, "cannot read"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "DIR/three.wav", "EXISTING"},
                "only mono and stereo"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "IN", "IN"}, "is the input file"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "IN", "DIR/./in.wav"}, "is the input file"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "--spectrogram", "IN", "IN", "OUT"},
                "is the input file"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "--meters", "OUT", "IN", "OUT"},
                "is also the output"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "--plot", "DIR/p.svg", "--spectrogram",
                 "DIR/./p.svg", "IN", "OUT"},
                "is also the --plot file"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "--program", "Loud", "IN", "EXISTING"},
                "unknown program \"Loud\"; programs: \"Unity\", \"Half Gain\""},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "--set", "volume=1", "IN", "EXISTING"},
                "valid parameters: gain, polarity"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "--set", "polarity=up", "IN", "EXISTING"},
                "choices: Normal, Invert"},
        Failure{{"--plugin", TEST_NO_ENTRY_PLUGIN, "IN", "EXISTING"}, "no VSTPluginMain"},
        Failure{{"--plugin", TEST_NULL_ENTRY_PLUGIN, "IN", "EXISTING"}, "returned no effect"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "--format", "mp9", "IN", "EXISTING"},
                "unknown output format"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "IN", "DIR/nofolder/out.wav"}, "cannot write"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "IN", "DIR/"}, "names a folder"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "IN", "OUT", "--plot", "DIR/nofolder/p.svg"},
                "cannot write"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "IN", "OUT", "--spectrogram", "DIR/nofolder/s.png"},
                "cannot write"},
        Failure{{"--plugin", TEST_DELAY_PLUGIN, "IN", "OUT", "--spectrogram", "DIR/"},
                "names a folder"},
        Failure{
            {"--plugin", TEST_DELAY_PLUGIN, "--spectrogram", "DIR/s.png", "DIR/slow.wav", "OUT"},
            "cannot draw the spectrogram: a spectrogram needs a sample rate of at least 1000 Hz"},
        Failure{{"IN"}, "an INPUT and an OUTPUT"}));

// The spectrogram picture for mono and stereo files from 8 to 192 kHz, empty
// or shorter than one window: written whole, of the layout's size, beside
// the output; a plug-in without a Frequency parameter gets no marker line.
TEST_F(RenderCommand, WritesTheSpectrogramForEveryRateAndLength) {
    struct Case {
        int rate;
        int channels;
        int64_t frames;
    };
    // The file names stay the same from case to case, so from the second case on the renderer also
    // has to replace an existing output and picture.
    for (const Case& c : {Case{8000, 1, 0}, Case{8000, 2, 5}, Case{44100, 1, 1},
                          Case{96000, 1, 3000}, Case{192000, 2, 30000}}) {
        qtest::Audio a = qtest::noise(c.channels, c.frames);
        a.rate = c.rate;
        qtest::writeAudio(in, a);
        const std::string png = dir / "s.png";
        const Result r = run({"--plugin", TEST_DELAY_PLUGIN, "--spectrogram", png, in, out});
        const std::string label = std::to_string(c.rate) + " Hz, " + std::to_string(c.frames);
        ASSERT_EQ(r.code, 0) << label << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr("spectrogram: " + png + "\n")) << label;
        // readPng reports a file it can't decode as a failure and returns a picture of size 0,
        // which the size checks then reject as well.
        const qtest::Picture p = qtest::readPng(png);
        EXPECT_EQ(p.width, static_cast<uint32_t>(qrender::SpectrogramPictureLayout::kWidth));
        EXPECT_EQ(p.height, static_cast<uint32_t>(qrender::SpectrogramPictureLayout::kHeight));
        EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav", "out.wav", "s.png"})) << label;
    }
}

TEST(RenderExecutable, ExitsNonZeroWithOneLineOnBadInput) {
    // The path macro is joined to the literal, so it must be a string literal itself. popen's pipe
    // carries stdout alone, hence 2>&1 to bring in the error line.
    FILE* p = popen(TEST_RENDER_EXE " /nonexistent/in.wav /tmp/quessa-never.wav 2>&1", "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    // pclose waits for the program to end and returns a wait status, from which WEXITSTATUS takes
    // the exit code.
    const int status = pclose(p);
    EXPECT_THAT(line, HasSubstr("quessa-render: "));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
