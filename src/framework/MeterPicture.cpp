// The meters' picture: the history sampled per pixel column and drawn with the rasteriser.
#include "framework/MeterPicture.h"

#include <cmath>
#include <cstdlib>

namespace qvx {

namespace {

// Seconds of audio a reading must cover to count; shorter ones carry no time to draw.
constexpr float kNoTime = 0.0f;

float clampTo(float value, float low, float high) {
    return value < low ? low : (value > high ? high : value);
}

} // namespace

MeterPicture::MeterPicture(const PluginDescription& description)
    : reduction(scaleOf(description, description.display.gainReduction)),
      detector(scaleOf(description, description.display.detector)),
      threshold(scaleOf(description, description.display.threshold)),
      offered_(reduction.shown || detector.shown) {}

MeterPicture::~MeterPicture() {
    std::free(storage);
}

// A parameter's range, lowest first; not shown for an index the description does not have.
MeterPicture::Scale MeterPicture::scaleOf(const PluginDescription& description, int32_t index) {
    Scale scale;
    if (index < 0 || index >= description.numParameters || description.parameters == nullptr) {
        return scale;
    }
    const Parameter& p = description.parameters[index];
    scale.lowest = p.minValue < p.maxValue ? p.minValue : p.maxValue;
    scale.highest = p.minValue < p.maxValue ? p.maxValue : p.minValue;
    scale.shown = scale.lowest < scale.highest;
    return scale;
}

uint32_t MeterPicture::heightFor(uint32_t width, uint32_t maxHeight) {
    if (width < kMinWidth || width > kMaxWidth) {
        return 0;
    }
    const uint32_t height = (width + 1) / 2 < maxHeight ? (width + 1) / 2 : maxHeight;
    return height >= kMinHeight ? height : 0;
}

size_t MeterPicture::bytesFor(uint32_t width, uint32_t height) {
    return static_cast<size_t>(width) * height * sizeof(uint32_t) +
           MeterHistory::kCapacity * sizeof(MeterReading) +
           width * (3 * sizeof(float) + 2 * sizeof(bool));
}

bool MeterPicture::reserve(size_t bytes) {
    if (bytes <= storageBytes) {
        return true;
    }
    std::free(storage);
    storage = static_cast<uint8_t*>(std::malloc(bytes));
    storageBytes = storage != nullptr ? bytes : 0;
    return storage != nullptr;
}

MeterPicture::Work MeterPicture::workOf(uint32_t width, uint32_t height) const {
    uint8_t* at = storage + static_cast<size_t>(width) * height * sizeof(uint32_t);
    Work work{};
    work.readings = reinterpret_cast<MeterReading*>(at);
    at += MeterHistory::kCapacity * sizeof(MeterReading);
    work.reduction = reinterpret_cast<float*>(at);
    work.detector = work.reduction + width;
    work.threshold = work.detector + width;
    work.detectorShown = reinterpret_cast<bool*>(work.threshold + width);
    work.thresholdShown = work.detectorShown + width;
    return work;
}

const DisplayImage* MeterPicture::render(uint32_t width, uint32_t maxHeight) {
    const uint32_t height = heightFor(width, maxHeight);
    if (!offered_ || height == 0 || !reserve(bytesFor(width, height))) {
        return nullptr;
    }
    const Work work = workOf(width, height);
    const uint32_t count = history.copyNewest(work.readings, MeterHistory::kCapacity);
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    sample(work, count, w, h);
    Raster raster(reinterpret_cast<uint32_t*>(storage), w, h, w);
    draw(raster, work);
    image.data = storage;
    image.width = w;
    image.height = h;
    image.stride = w * static_cast<int32_t>(sizeof(uint32_t));
    return &image;
}

void MeterPicture::sample(const Work& work, uint32_t count, int32_t width, int32_t height) const {
    const float rows = static_cast<float>(height);
    const float columnSeconds = MeterHistory::kSpanSeconds / static_cast<float>(width);
    const float levelSpan = detector.highest - detector.lowest;
    const float reductionSpan = reduction.highest - reduction.lowest;
    // Readings from the newest back: `newest` is the first not yet wholly right of the column,
    // `age` the audio time between its end and the newest reading's end.
    int32_t newest = static_cast<int32_t>(count) - 1;
    float age = 0.0f;
    for (int32_t x = width - 1; x >= 0; --x) {
        const float columnStart = static_cast<float>(width - 1 - x) * columnSeconds;
        const float columnEnd = columnStart + columnSeconds;
        while (newest >= 0 && age + work.readings[newest].seconds <= columnStart) {
            age += work.readings[newest].seconds;
            --newest;
        }
        float cut = reduction.lowest;
        float level = detector.lowest;
        float line = 0.0f;
        bool any = false;
        float start = age;
        for (int32_t k = newest; k >= 0 && start < columnEnd; --k) {
            const MeterReading& r = work.readings[k];
            start += r.seconds;
            if (r.seconds <= kNoTime) {
                continue;
            }
            cut = std::fmax(cut, r.gainReduction); // a NaN reads as the rest value
            level = std::fmax(level, r.detector);
            line = any ? line : r.threshold;
            any = true;
        }
        // The reduction's depth from the top; the level and the line as rows on the
        // detector's scale, top = its highest value.
        work.reduction[x] =
            any && reduction.shown
                ? rows * clampTo((cut - reduction.lowest) / reductionSpan, 0.0f, 1.0f)
                : 0.0f;
        work.detectorShown[x] = any && detector.shown && level > detector.lowest;
        work.detector[x] = rows * clampTo((detector.highest - level) / levelSpan, 0.0f, 1.0f);
        work.thresholdShown[x] = any && detector.shown && threshold.shown && !std::isnan(line);
        work.threshold[x] = rows * clampTo((detector.highest - line) / levelSpan, 0.0f, 1.0f);
    }
}

void MeterPicture::draw(Raster& raster, const Work& work) const {
    const float rows = static_cast<float>(raster.height());
    // At least two rows, so every trace has pixels of its own full colour.
    const float thickness = rows / 40.0f > 2.0f ? rows / 40.0f : 2.0f;
    const float half = 0.5f * thickness;
    raster.fill(kBackground);
    for (int32_t x = 0; x < raster.width(); ++x) {
        raster.fillColumn(x, 0.0f, work.reduction[x], kReduction);
        // The traces stay whole inside the picture at the ends of the scale.
        work.detector[x] = clampTo(work.detector[x], half, rows - half);
        work.threshold[x] = clampTo(work.threshold[x], half, rows - half);
    }
    raster.trace(work.threshold, work.thresholdShown, thickness, kThreshold);
    raster.trace(work.detector, work.detectorShown, thickness, kDetector);
}

} // namespace qvx
