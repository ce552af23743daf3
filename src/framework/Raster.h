// A small rasteriser for pictures a host shows: opaque colours, filled column spans and
// traces (polylines with one point per column), anti-aliased by pixel coverage, into 32-bit
// pixels of alpha, red, green and blue from the high byte down, alpha premultiplied (every
// pixel here is opaque, so the colour words are the plain colours). No text; libc and libm.
#pragma once

#include <cstdint>

namespace qvx {

struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    // The opaque pixel word: alpha 255, then red, green, blue.
    constexpr uint32_t pixel() const {
        return 0xFF000000u | (static_cast<uint32_t>(red) << 16) |
               (static_cast<uint32_t>(green) << 8) | static_cast<uint32_t>(blue);
    }
};

// Draws into pixels the caller owns: `height` rows of `width` pixels, rows `stride` pixels
// apart. Coordinates are in pixels from the top left corner; pixel (x, y) covers x .. x + 1
// and y .. y + 1. Everything outside the picture is cut off.
class Raster {
public:
    Raster(uint32_t* pixels, int32_t width, int32_t height, int32_t stride);

    void fill(Colour colour);
    // Column x from `top` to `bottom` (fractions of a pixel blended by how much they cover).
    void fillColumn(int32_t x, float top, float bottom, Colour colour);
    // A trace through the points (x, y[x]) for columns where `present[x]`: each column covers
    // the span between its point and the previous column's, widened by `thickness`. NaN
    // points are left out.
    void trace(const float* y, const bool* present, float thickness, Colour colour);

    int32_t width() const { return w; }
    int32_t height() const { return h; }

private:
    void blend(int32_t x, int32_t y, float coverage, Colour colour);

    uint32_t* pixels;
    int32_t w;
    int32_t h;
    int32_t stride;
};

} // namespace qvx
