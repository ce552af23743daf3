// The rasteriser: coverage-weighted fills of column spans, and traces built from them.
#include "framework/Raster.h"

#include <cmath>

namespace qvx {

namespace {

// coverage x source + (1 - coverage) x destination, per 8-bit channel, rounded.
uint32_t mixChannel(uint32_t destination, uint32_t source, float coverage) {
    // The added 0.5 turns the cast's truncation into rounding: source 200 over destination 100 at
    // coverage 0.25 gives 50 + 75 + 0.5 = 125.5, stored as 125. The cap at 255 keeps a channel
    // from spilling into its neighbour's bits.
    const float mixed = static_cast<float>(source) * coverage +
                        static_cast<float>(destination) * (1.0f - coverage) + 0.5f;
    return mixed >= 255.0f ? 255u : static_cast<uint32_t>(mixed);
}

} // namespace

// Borrows the pixel memory, which must hold the rows for as long as the raster draws. The stride
// counts pixels, not bytes.
Raster::Raster(uint32_t* pixels_, int32_t width, int32_t height, int32_t stride_)
    : pixels(pixels_), w(width), h(height), stride(stride_) {}

void Raster::fill(Colour colour) {
    const uint32_t word = colour.pixel();
    for (int32_t y = 0; y < h; ++y) {
        // Widened before the multiplication, so the row offset is not computed in 32 bits where
        // pointers are wider. Pixels between the width and the stride are left alone.
        uint32_t* row = pixels + static_cast<intptr_t>(y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            row[x] = word;
        }
    }
}

// Does no bounds check: x and y must lie inside the image, as fillColumn ensures. Partly covered
// pixels come out fully opaque, whatever alpha they had.
void Raster::blend(int32_t x, int32_t y, float coverage, Colour colour) {
    uint32_t& pixel = pixels[static_cast<intptr_t>(y) * stride + x];
    if (coverage >= 1.0f) {
        pixel = colour.pixel();
        return;
    }
    const uint32_t old = pixel;
    pixel = 0xFF000000u | (mixChannel((old >> 16) & 0xFFu, colour.red, coverage) << 16) |
            (mixChannel((old >> 8) & 0xFFu, colour.green, coverage) << 8) |
            mixChannel(old & 0xFFu, colour.blue, coverage);
}

void Raster::fillColumn(int32_t x, float top, float bottom, Colour colour) {
    // The negated comparisons also refuse NaN ends.
    if (x < 0 || x >= w || !(top < bottom)) {
        return;
    }
    const float height = static_cast<float>(h);
    // Clipped before the conversions to integers, so infinite or huge ends never reach a cast.
    top = top > 0.0f ? top : 0.0f;
    bottom = bottom < height ? bottom : height;
    if (!(top < bottom)) {
        return;
    }
    // Row y spans y to y + 1. For top 1.25 and bottom 3.5, rows 1 to 3 get coverages 0.75, 1 and
    // 0.5.
    const int32_t first = static_cast<int32_t>(std::floor(top));
    const int32_t last = static_cast<int32_t>(std::ceil(bottom)) - 1;
    for (int32_t y = first; y <= last && y < h; ++y) {
        const float from = static_cast<float>(y) > top ? static_cast<float>(y) : top;
        const float to = static_cast<float>(y + 1) < bottom ? static_cast<float>(y + 1) : bottom;
        const float coverage = to - from;
        if (coverage > 0.0f) {
            blend(x, y, coverage, colour);
        }
    }
}

void Raster::trace(const float* y, const bool* present, float thickness, Colour colour) {
    const float half = 0.5f * thickness;
    for (int32_t x = 0; x < w; ++x) {
        // Both arrays need an entry for each column. A missing or NaN point leaves a gap, and its
        // neighbours are not joined across it.
        if (!present[x] || std::isnan(y[x])) {
            continue;
        }
        float low = y[x];
        float high = y[x];
        // Joined to the point of the column before, half-way on each side.
        if (x > 0 && present[x - 1] && !std::isnan(y[x - 1])) {
            const float middle = 0.5f * (y[x] + y[x - 1]);
            low = middle < low ? middle : low;
            high = middle > high ? middle : high;
        }
        if (x + 1 < w && present[x + 1] && !std::isnan(y[x + 1])) {
            const float middle = 0.5f * (y[x] + y[x + 1]);
            low = middle < low ? middle : low;
            high = middle > high ? middle : high;
        }
        // For neighbouring points 10 and 20 the spans are 10 to 15 and 15 to 20, meeting at the
        // middle; thickness 2 widens them to 9 to 16 and 14 to 21.
        fillColumn(x, low - half, high + half, colour);
    }
}

} // namespace qvx
