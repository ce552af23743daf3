/*
 * Turns two finished spectrograms and the gain-reduction readings into one palette-indexed image,
 * and packs such an image as PNG bytes. drawSpectrograms paints panes, strip, ticks and marker in
 * that order through a Canvas, so later strokes cover earlier ones. Drawing writes palette indices
 * only; makePalette supplies the matching RGB values. pictureRowOf places the octave lines and the
 * marker on the same logarithmic axis that the spectrogram's rows follow.
 */
#include "render/SpectrogramPicture.h"

#include "render/PluginHost.h"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace qrender {

namespace {

using L = SpectrogramPictureLayout;

struct Rgb {
    uint8_t r, g, b;
};

// A dark-to-bright map that rises steadily in lightness (black, violet, red,
// orange, pale yellow), so louder always reads as brighter, also in grey.
constexpr Rgb kColourStops[] = {
    {0, 0, 4},     {31, 12, 72},   {85, 15, 109},  {136, 34, 106},  {186, 54, 85},
    {227, 89, 51}, {249, 140, 10}, {249, 201, 50}, {252, 255, 164},
};

// The order must follow PictureColour from kBackground on, since makePalette appends these entries
// right after the colour map. The assertion below checks only the count, so a swapped pair would
// still compile.
constexpr Rgb kDrawingColours[] = {
    {255, 255, 255}, // background
    {150, 150, 158}, // pane border
    {120, 120, 130}, // octave line
    {40, 230, 240},  // marker
    {246, 240, 240}, // strip background
    {214, 39, 40},   // reduction
    {110, 110, 120}, // time tick
};
static_assert(kColourMapSize + sizeof kDrawingColours / sizeof kDrawingColours[0] == kPaletteSize,
              "one colour per drawing colour");

constexpr double kMeterFullScaleDb = 12.0;

std::vector<uint8_t> makePalette() {
    std::vector<uint8_t> palette;
    const int stops = static_cast<int>(sizeof kColourStops / sizeof kColourStops[0]);
    for (int i = 0; i < kColourMapSize; ++i) {
        // Spreads the 64 map entries evenly over the nine stops. Entry 10 sits at 10 / 63 * 8 =
        // 1.27, so its red is 31 + 54 * 0.27, rounded to 46.
        const double position = static_cast<double>(i) / (kColourMapSize - 1) * (stops - 1);
        // The last entry lands exactly on the last stop; the cap keeps s + 1 inside the table and
        // lets f reach 1.
        const int s = std::min(static_cast<int>(position), stops - 2);
        const double f = position - s;
        const Rgb a = kColourStops[s], b = kColourStops[s + 1];
        for (auto [x, y] : {std::pair{a.r, b.r}, std::pair{a.g, b.g}, std::pair{a.b, b.b}})
            palette.push_back(static_cast<uint8_t>(std::lround(x + (y - x) * f)));
    }
    for (const Rgb& c : kDrawingColours)
        palette.insert(palette.end(), {c.r, c.g, c.b});
    return palette;
}

// Draws into an image it only refers to, so the image must outlive it. Pixels outside the image
// are dropped, which lets callers pass shapes that overlap the edge.
class Canvas {
public:
    explicit Canvas(IndexedImage& image) : image_(image) {}
    void set(int32_t x, int32_t y, uint8_t colour) {
        if (x >= 0 && y >= 0 && x < image_.width && y < image_.height)
            image_.pixels[static_cast<size_t>(y) * static_cast<size_t>(image_.width) +
                          static_cast<size_t>(x)] = colour;
    }
    void fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i)
                set(i, j, colour);
    }
    // A one-pixel frame just outside the rectangle.
    void frame(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
        // The horizontal runs are two pixels wider than the rectangle to include the corners.
        fill(x - 1, y - 1, w + 2, 1, colour);
        fill(x - 1, y + h, w + 2, 1, colour);
        fill(x - 1, y, 1, h, colour);
        fill(x + w, y, 1, h, colour);
    }

private:
    IndexedImage& image_;
};

void drawPane(Canvas& canvas, const Spectrogram& s, int32_t top, double bottomDb) {
    const int32_t columns = s.columns();
    for (int32_t x = 0; x < L::kPaneWidth; ++x) {
        // Repeats columns when there are fewer than pixels: with 480 columns, pixels 0 and 1 both
        // show column 0.
        const int32_t column =
            static_cast<int32_t>(static_cast<int64_t>(x) * columns / L::kPaneWidth);
        for (int32_t y = 0; y < L::kPaneHeight; ++y) {
            // Row 0 is the lowest frequency but pixel 0 is the top, hence the flip.
            const int32_t row = (L::kPaneHeight - 1 - y) * s.rows() / L::kPaneHeight;
            double level = 0.0;
            // A signal without frames has no cells to read; its pane stays at the darkest colour.
            if (columns > 0)
                level = (s.cellDb(column, row) - bottomDb) / L::kRangeDb;
            const auto colour = static_cast<uint8_t>(
                std::lround(std::clamp(level, 0.0, 1.0) * (kColourMapSize - 1)));
            canvas.set(L::kMargin + x, top + y, colour);
        }
    }
    // Octaves of 1 kHz, dotted so that the picture shows through.
    for (double hz = 1000.0 / 64.0; hz < s.highHz(); hz *= 2.0) {
        // Octaves below the bottom row return -1 and are skipped; from 40 Hz up, the first one
        // drawn is 62.5 Hz.
        const int32_t y = pictureRowOf(s, hz);
        if (y >= 0)
            for (int32_t x = 0; x < L::kPaneWidth; x += 4)
                canvas.set(L::kMargin + x, top + y, kOctaveLine);
    }
    canvas.frame(L::kMargin, top, L::kPaneWidth, L::kPaneHeight, kPaneBorder);
}

void drawStrip(Canvas& canvas, const SpectrogramPictureData& d) {
    canvas.fill(L::kMargin, L::kStripTop, L::kPaneWidth, L::kStripHeight, kStripBackground);
    canvas.frame(L::kMargin, L::kStripTop, L::kPaneWidth, L::kStripHeight, kPaneBorder);
    if (!d.meters || d.meters->empty() || !(d.duration > 0.0))
        return;
    // Each pixel column shows the deepest reading within its time span, or the
    // last one before it when the meter was read more rarely than that.
    std::vector<float> deepest(static_cast<size_t>(L::kPaneWidth), -1.0f);
    for (const MeterPoint& p : *d.meters) {
        // A reading exactly at the end maps to column 960 and is left out. floor keeps a slightly
        // negative time from being truncated into column 0.
        const int32_t x = static_cast<int32_t>(std::floor(p.time / d.duration * L::kPaneWidth));
        if (x >= 0 && x < L::kPaneWidth)
            deepest[static_cast<size_t>(x)] =
                std::max(deepest[static_cast<size_t>(x)], p.gainReductionDb);
    }
    float last = 0.0f;
    for (int32_t x = 0; x < L::kPaneWidth; ++x) {
        float& v = deepest[static_cast<size_t>(x)];
        // A negative value marks a column without a reading; before the first reading, the strip
        // shows no reduction.
        v = v < 0.0f ? last : v;
        last = v;
        // The bar hangs from the strip's top: 6 dB covers 14 of the 28 pixels.
        const int32_t h = static_cast<int32_t>(
            std::lround(std::clamp(v / kMeterFullScaleDb, 0.0, 1.0) * L::kStripHeight));
        canvas.fill(L::kMargin + x, L::kStripTop, 1, h, kReduction);
    }
}

// Ticks below the strip: every second, or every 10 s or minute for long files.
void drawTimeTicks(Canvas& canvas, double duration) {
    if (!(duration > 0.0))
        return;
    const double step = duration > 600.0 ? 60.0 : duration > 60.0 ? 10.0 : 1.0;
    // The extra pixel skips the strip's border.
    const int32_t y = L::kStripTop + L::kStripHeight + 1;
    for (double t = 0.0; t <= duration; t += step) {
        // Scaling by the width minus one keeps a tick at the very end on the pane's last pixel.
        const int32_t x = static_cast<int32_t>(std::lround(t / duration * (L::kPaneWidth - 1)));
        canvas.fill(L::kMargin + x, y, 1, 5, kTimeTick);
    }
}

} // namespace

int32_t pictureRowOf(const Spectrogram& s, double hz) {
    // Written as a negation so that NaN is rejected too.
    if (!(hz >= s.lowHz() && hz < s.highHz()))
        return -1;
    const double row = std::log(hz / s.lowHz()) / std::log(s.highHz() / s.lowHz()) * L::kPaneHeight;
    // From 40 Hz to 22050 Hz, 1 kHz gives row 122.4 and so pixel 117. The cap guards against
    // rounding up to a full pane height just below Nyquist.
    return L::kPaneHeight - 1 - std::min(static_cast<int32_t>(row), L::kPaneHeight - 1);
}

// Both spectrograms must be set and finished, because the peaks and colours come from cells that
// finish() fills.
IndexedImage drawSpectrograms(const SpectrogramPictureData& d) {
    IndexedImage image;
    image.width = L::kWidth;
    image.height = L::kHeight;
    image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height),
                        kBackground);
    image.palette = makePalette();
    Canvas canvas(image);

    // One colour scale for both panes, from the louder one's loudest cell down.
    const double topDb = std::max(d.input->peakDb(), d.output->peakDb());
    const double bottomDb = topDb - L::kRangeDb;
    drawPane(canvas, *d.input, L::kInputTop, bottomDb);
    drawPane(canvas, *d.output, L::kOutputTop, bottomDb);
    drawStrip(canvas, d);
    drawTimeTicks(canvas, d.duration);

    // The detection frequency: across both panes and out into the margins.
    const int32_t y = d.detectionHz > 0.0 ? pictureRowOf(*d.input, d.detectionHz) : -1;
    // The row computed from the input serves both panes, as they share rate and shape.
    if (y >= 0)
        for (const int32_t top : {L::kInputTop, L::kOutputTop})
            canvas.fill(2, top + y, L::kWidth - 4, 1, kMarker);
    return image;
}

std::string encodePng(const IndexedImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = kPaletteSize;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size needed; the second call writes the bytes. A row
    // stride of 0 means tightly packed rows, as the pixels are stored.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0,
                                   image.palette.data()))
        throw RenderError(std::string("cannot encode the spectrogram: ") + png.message);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0,
                                   image.palette.data()))
        throw RenderError(std::string("cannot encode the spectrogram: ") + png.message);
    // The second call sets size to the bytes actually written.
    bytes.resize(size);
    return bytes;
}

} // namespace qrender
