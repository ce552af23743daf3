// What the renderer tells the user: the meter trace read from the plug-in's
// meter parameters, a summary of the gain reduction, the trace as CSV and an
// SVG picture of the waveform envelope with the gain reduction below it.
#pragma once

#include "render/PluginHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qrender {

struct MeterPoint {
    double time = 0.0;            // seconds, on the input's time line
    float gainReductionDb = 0.0f; // 0 = no reduction
    float detectorDb = -60.0f;
};

// Reads Quessa's meter parameters "Gain Red." (0..12 dB) and "Detector"
// (-60..0 dB) through getParameter, converting with their linear ranges.
class MeterReader {
public:
    explicit MeterReader(PluginHost& host);
    bool present() const { return gainIndex_ >= 0; }
    MeterPoint read(double time);

private:
    PluginHost& host_;
    int32_t gainIndex_ = -1;
    int32_t detectorIndex_ = -1;
};

// The plug-in's detection frequency in Hz, read from the display text of its
// parameter "Frequency" ("6.5 kHz", "800 Hz"); 0 when it has none or the text
// holds no frequency.
double detectionFrequencyHz(PluginHost& host);

struct ReductionStats {
    float peakDb = 0.0f;
    float averageDb = 0.0f; // over the whole file
    float averageWhileReducing = 0.0f;
    double shareInReduction = 0.0; // 0..1, points with at least 0.1 dB
};

ReductionStats summarize(const std::vector<MeterPoint>& points);

std::string metersCsv(const std::vector<MeterPoint>& points);

// Minimum and maximum over all channels per bin of a fixed number of frames.
class Envelope {
public:
    Envelope(int32_t channels, int64_t framesPerBin);
    void add(const float* interleaved, int64_t frames);
    const std::vector<float>& minima() const { return min_; }
    const std::vector<float>& maxima() const { return max_; }
    int64_t framesPerBin() const { return framesPerBin_; }

private:
    int32_t channels_;
    int64_t framesPerBin_;
    int64_t inBin_ = 0;
    std::vector<float> min_, max_;
};

struct PlotData {
    std::string title;
    std::string subtitle;
    double sampleRate = 44100.0;
    double duration = 0.0; // seconds
    const Envelope* input = nullptr;
    const Envelope* output = nullptr;
    const std::vector<MeterPoint>* meters = nullptr; // may be empty
};

std::string plotSvg(const PlotData& data);

} // namespace qrender
