// The spectrogram picture: the input's spectrogram above the output's on one
// time line, frequency rising upwards on a logarithmic axis up to the Nyquist
// frequency, both on the same colour scale; faint dotted lines at the octaves
// of 1 kHz, a thin marker line at the detection frequency across both panes
// and into the margins, and below them a strip with the gain-reduction meter
// (12 dB fills it). No text: the layout says what is what. Written as an
// indexed PNG through libpng.
#pragma once

#include "render/Report.h"
#include "render/Spectrogram.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qrender {

struct SpectrogramPictureLayout {
    static constexpr int32_t kMargin = 12;
    static constexpr int32_t kPaneWidth = 960;  // one column of the spectrogram per pixel at most
    static constexpr int32_t kPaneHeight = 240; // one row per pixel
    static constexpr int32_t kGap = 12;         // between the panes
    static constexpr int32_t kStripGap = 6;
    static constexpr int32_t kStripHeight = 28;
    static constexpr int32_t kWidth = kMargin + kPaneWidth + kMargin;
    static constexpr int32_t kInputTop = kMargin;
    static constexpr int32_t kOutputTop = kInputTop + kPaneHeight + kGap;
    static constexpr int32_t kStripTop = kOutputTop + kPaneHeight + kStripGap;
    static constexpr int32_t kHeight = kStripTop + kStripHeight + kMargin;
    static constexpr double kRangeDb = 72.0; // from the loudest cell down to the darkest colour

    // The shape of the spectrograms the picture draws.
    static SpectrogramShape shape() {
        SpectrogramShape s;
        s.columns = kPaneWidth;
        s.rows = kPaneHeight;
        return s;
    }
};

// Palette indices: the colour map from the quietest to the loudest, then the
// drawing colours.
enum PictureColour : uint8_t {
    kColourMapSize = 64,
    kBackground = kColourMapSize,
    kPaneBorder,
    kOctaveLine,
    kMarker,
    kStripBackground,
    kReduction,
    kTimeTick,
    kPaletteSize,
};

struct IndexedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // palette indices, row by row from the top
    std::vector<uint8_t> palette; // RGB, kPaletteSize entries
    uint8_t at(int32_t x, int32_t y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

struct SpectrogramPictureData {
    const Spectrogram* input = nullptr;  // finished
    const Spectrogram* output = nullptr; // finished, same rate, length and shape
    double detectionHz = 0.0;            // 0: no marker
    double duration = 0.0;               // seconds, for the meter strip and the time ticks
    const std::vector<MeterPoint>* meters = nullptr; // may be null or empty
};

// The pixel row of frequency `hz` in a pane (0 at its top), or -1 when the
// frequency lies outside the spectrogram's range.
int32_t pictureRowOf(const Spectrogram& s, double hz);

IndexedImage drawSpectrograms(const SpectrogramPictureData& data);

// The image as a PNG file's bytes; throws RenderError when libpng fails.
std::string encodePng(const IndexedImage& image);

} // namespace qrender
