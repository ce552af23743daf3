// The renderer's spectrogram: the analysis at every sample rate the renderer
// meets, signals too short for one window, the channel mix, and the picture
// drawn from it and read back from its PNG file.
#include "TestAudio.h"

#include "render/Spectrogram.h"
#include "render/SpectrogramPicture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace qrender;

namespace {

using Layout = SpectrogramPictureLayout;

std::unique_ptr<Spectrogram> analyse(const qtest::Audio& a, std::vector<FrequencyBand> bands = {}) {
    auto s = std::make_unique<Spectrogram>(a.rate, a.frames(), Layout::shape(), std::move(bands));
    // Odd pieces, as the renderer's blocks end anywhere.
    for (int64_t at = 0; at < a.frames(); at += 777)
        s->add(a.samples.data() + at * a.channels, std::min<int64_t>(777, a.frames() - at),
               a.channels);
    s->finish();
    return s;
}

int32_t rowOf(const Spectrogram& s, double hz) {
    for (int32_t r = 0; r < s.rows(); ++r)
        if (hz >= s.rowEdgeHz(r) && hz < s.rowEdgeHz(r + 1))
            return r;
    return -1;
}

// A sine at an eighth of the sample rate, half of full scale, from 8 to 192
// kHz: the window keeps about 46 ms, the sine's row is the brightest of every
// column, and its band holds the sine's mean square while an octave away
// holds nothing but the window's leakage.
TEST(SpectrogramAnalysis, SineFindsItsRowAndBandAtEveryRate) {
    struct Case {
        int rate;
        int32_t window;
    };
    for (const Case& c : {Case{8000, 512}, Case{11025, 512}, Case{22050, 1024}, Case{44100, 2048},
                          Case{48000, 2048}, Case{96000, 4096}, Case{192000, 8192}}) {
        const double hz = c.rate / 8.0 + 10.0; // off the bin grid
        const qtest::Audio a = qtest::sine(1, c.rate, hz, 0.5, c.rate);
        const auto s = analyse(a, {{hz / 1.2, hz * 1.2}, {hz * 2.0, c.rate / 2.0}});
        EXPECT_EQ(s->layout().window, c.window) << c.rate;
        EXPECT_EQ(s->columns(), Layout::kPaneWidth) << c.rate;
        EXPECT_EQ(s->analysedFrames(), s->layout().frames) << c.rate;
        const int32_t row = rowOf(*s, hz);
        ASSERT_GE(row, 0) << c.rate;
        // Away from the ends, where the window reaches into the silence around the signal.
        for (int32_t column = 8; column < s->columns() - 8; column += 50) {
            int32_t loudest = 0;
            for (int32_t r = 0; r < s->rows(); ++r)
                if (s->cellDb(column, r) > s->cellDb(column, loudest))
                    loudest = r;
            EXPECT_NEAR(loudest, row, 1) << c.rate << " Hz, column " << column;
        }
        const std::vector<float>& inBand = s->bandDb(0);
        const std::vector<float>& octaveUp = s->bandDb(1);
        ASSERT_EQ(inBand.size(), static_cast<size_t>(s->layout().frames));
        const size_t middle = inBand.size() / 2;
        EXPECT_NEAR(inBand[middle], 20.0 * std::log10(0.5) - 3.01, 0.05) << c.rate;
        EXPECT_LT(octaveUp[middle], -90.0f) << c.rate;
    }
}

// The picture takes the channels' mean: both channels alike read as the one
// channel alone, opposite ones cancel.
TEST(SpectrogramAnalysis, MixesTheChannelsToTheirMean) {
    const qtest::Audio mono = qtest::sine(1, 20000, 1000.0, 0.25);
    qtest::Audio same = mono, opposite = mono;
    same.channels = opposite.channels = 2;
    same.samples.clear();
    opposite.samples.clear();
    for (float v : mono.samples) {
        same.samples.insert(same.samples.end(), {v, v});
        opposite.samples.insert(opposite.samples.end(), {v, -v});
    }
    const FrequencyBand band{500.0, 2000.0};
    const auto m = analyse(mono, {band}), s = analyse(same, {band}), o = analyse(opposite, {band});
    EXPECT_EQ(s->bandDb(0), m->bandDb(0));
    for (float db : o->bandDb(0))
        EXPECT_EQ(db, Spectrogram::kFloorDb);
}

// Empty files and files shorter than a window still give a spectrogram (one
// column per sample at most), and samples beyond the announced length, or
// missing ones, change nothing and break nothing.
TEST(SpectrogramAnalysis, EmptyShortAndMisannouncedSignals) {
    struct Case {
        int64_t announced;
        int64_t given;
        int32_t columns;
        int64_t analysed;
    };
    for (const Case& c :
         {Case{0, 0, 0, 0}, Case{0, 100, 0, 0}, Case{1, 1, 1, 1}, Case{10, 10, 10, 10},
          Case{600, 600, 600, 600}, Case{5000, 2000, 960, 400}}) {
        const qtest::Audio a = qtest::noise(2, c.given);
        Spectrogram s(44100.0, c.announced, Layout::shape(), {{20.0, 20000.0}});
        s.add(a.samples.data(), a.frames(), 2);
        s.finish();
        EXPECT_EQ(s.columns(), c.columns) << c.announced;
        EXPECT_EQ(s.analysedFrames(), c.analysed) << c.announced;
        EXPECT_EQ(s.bandDb(0).size(), static_cast<size_t>(c.analysed)) << c.announced;
        for (int32_t column = 0; column < s.columns(); ++column)
            for (int32_t r = 0; r < s.rows(); ++r)
                ASSERT_TRUE(std::isfinite(s.cellDb(column, r))) << c.announced;
    }
    EXPECT_THROW(Spectrogram(500.0, 100, Layout::shape()), std::invalid_argument);
}

// The picture's parts sit where the layout puts them: the detection line in
// both panes and out into the margins, the sine's row bright in both panes,
// the meter strip filled in proportion to the reading; and the PNG file holds
// exactly that picture.
TEST(SpectrogramPicture, DrawsThePanesTheLineAndTheMeterStripIntoAPng) {
    const double hz = 3000.0, detection = 6500.0;
    const qtest::Audio a = qtest::sine(1, 44100, hz, 0.5);
    const auto in = analyse(a), out = analyse(a);
    const std::vector<MeterPoint> meters = {{0.25, 12.0f, 0.0f}, {0.75, 6.0f, 0.0f}};
    SpectrogramPictureData data;
    data.input = in.get();
    data.output = out.get();
    data.detectionHz = detection;
    data.duration = 1.0;
    data.meters = &meters;
    const IndexedImage image = drawSpectrograms(data);
    ASSERT_EQ(image.width, Layout::kWidth);
    ASSERT_EQ(image.height, Layout::kHeight);

    const int32_t line = pictureRowOf(*in, detection), sine = pictureRowOf(*in, hz);
    ASSERT_GE(line, 0);
    ASSERT_GE(sine, 0);
    const int32_t middle = Layout::kMargin + Layout::kPaneWidth / 2;
    for (int32_t top : {Layout::kInputTop, Layout::kOutputTop}) {
        for (int32_t x : {3, middle, Layout::kWidth - 4})
            EXPECT_EQ(image.at(x, top + line), kMarker) << "pane at " << top << ", x " << x;
        EXPECT_EQ(image.at(middle, top + sine), kColourMapSize - 1) << "pane at " << top;
        EXPECT_LT(image.at(middle, top + sine + 12), kColourMapSize / 2) << "pane at " << top;
    }
    // 12 dB fills the strip; 6 dB half of it.
    const int32_t quarter = Layout::kMargin + Layout::kPaneWidth / 4;
    const int32_t threeQuarters = Layout::kMargin + Layout::kPaneWidth * 3 / 4;
    EXPECT_EQ(image.at(quarter, Layout::kStripTop + Layout::kStripHeight - 1), kReduction);
    EXPECT_EQ(image.at(threeQuarters, Layout::kStripTop + Layout::kStripHeight / 2 - 1),
              kReduction);
    EXPECT_EQ(image.at(threeQuarters, Layout::kStripTop + Layout::kStripHeight / 2 + 1),
              kStripBackground);

    // Beyond the Nyquist frequency there is nothing to mark.
    data.detectionHz = 30000.0;
    EXPECT_NE(drawSpectrograms(data).at(3, Layout::kInputTop + line), kMarker);

    qtest::TempFolder dir;
    qtest::writeText(dir / "s.png", encodePng(image));
    const qtest::Picture png = qtest::readPng(dir / "s.png");
    ASSERT_EQ(png.width, static_cast<uint32_t>(Layout::kWidth));
    ASSERT_EQ(png.height, static_cast<uint32_t>(Layout::kHeight));
    for (int32_t y = 0; y < image.height; y += 7)
        for (int32_t x = 0; x < image.width; x += 5) {
            const size_t p = image.at(x, y) * 3u;
            ASSERT_EQ(png.pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)),
                      std::vector<uint8_t>(image.palette.begin() + static_cast<ptrdiff_t>(p),
                                           image.palette.begin() + static_cast<ptrdiff_t>(p) + 3))
                << x << "," << y;
        }
}

} // namespace
