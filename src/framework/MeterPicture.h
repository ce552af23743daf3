// The picture of a plug-in's meters that a host may show in its mixer strip, without a window:
// the last six seconds of audio, newest at the right; the gain reduction hanging from the top
// and the detector's level against the threshold line. The plug-in's description names the
// parameters (MeterDisplay); the audio thread records readings, the host's GUI thread renders.
#pragma once

#include "framework/Description.h"
#include "framework/MeterHistory.h"
#include "framework/Raster.h"

#include <cstddef>
#include <cstdint>

namespace qvx {

// A rendered picture: `height` rows of `width` pixels of 32-bit words (alpha, red, green,
// blue from the high byte; premultiplied), rows `stride` bytes apart. Owned by the picture,
// valid until its next render or its end.
struct DisplayImage {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

class MeterPicture {
public:
    // Widths a picture is drawn at; any other is refused, since a host asks for its strip's
    // width and expects that width back.
    static constexpr uint32_t kMinWidth = 16;
    static constexpr uint32_t kMaxWidth = 1024;
    // The fewest rows worth drawing; a host that allows fewer gets no picture.
    static constexpr uint32_t kMinHeight = 8;

    // Background and traces: each trace's contrast against the background is above 4.5:1 by
    // the relative-luminance formula, so the picture reads whatever the host's theme.
    static constexpr Colour kBackground{0x14, 0x16, 0x1A};
    static constexpr Colour kReduction{0xF0, 0x80, 0x3C};
    static constexpr Colour kDetector{0x8C, 0xE0, 0xFF};
    static constexpr Colour kThreshold{0xC8, 0xCC, 0xD2};

    explicit MeterPicture(const PluginDescription& description);
    ~MeterPicture();
    MeterPicture(const MeterPicture&) = delete;
    MeterPicture& operator=(const MeterPicture&) = delete;

    // The description names a meter to draw.
    bool offered() const { return offered_; }

    // The height a picture `width` pixels wide has under `maxHeight`: half the width, at most
    // `maxHeight`; 0 when it would be narrower than kMinWidth, wider than kMaxWidth or lower
    // than kMinHeight.
    static uint32_t heightFor(uint32_t width, uint32_t maxHeight);

    // Audio thread: appends a reading (plain units; the threshold's too). True when the picture
    // changed with it (MeterHistory::append). Real-time safe.
    bool record(const MeterReading& reading) { return history.append(reading); }

    // The host's GUI thread, never twice at once: draws the history into storage of its own,
    // allocated here when the picture grows (never on the audio thread). Null when the plug-in
    // offers no picture, for a size heightFor refuses, or without the memory for it.
    const DisplayImage* render(uint32_t width, uint32_t maxHeight);

private:
    struct Scale {
        float lowest = 0.0f;
        float highest = 1.0f;
        bool shown = false;
    };
    // Where render's work lies in the storage: the pixels, then the copied readings, then one
    // value per column of each trace and whether each trace has a point there.
    struct Work {
        MeterReading* readings;
        float* reduction;
        float* detector;
        float* threshold;
        bool* detectorShown;
        bool* thresholdShown;
    };
    static Scale scaleOf(const PluginDescription& description, int32_t index);
    static size_t bytesFor(uint32_t width, uint32_t height);
    bool reserve(size_t bytes);
    Work workOf(uint32_t width, uint32_t height) const;
    // Each column's readings: the largest reduction and level, the newest threshold.
    void sample(const Work& work, uint32_t count, int32_t width, int32_t height) const;
    void draw(Raster& raster, const Work& work) const;

    MeterHistory history;
    Scale reduction;
    Scale detector;
    Scale threshold; // drawn on the detector's scale
    bool offered_ = false;
    // GUI thread only: the storage of the pixels and of render's work, and the image handed out.
    uint8_t* storage = nullptr;
    size_t storageBytes = 0;
    DisplayImage image;
};

} // namespace qvx
