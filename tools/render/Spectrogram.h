// The spectrogram of a signal as the renderer draws it: a short-time Fourier
// transform over the channels' mean with a Hann window, its power mapped onto
// rows spaced logarithmically from a low frequency up to the Nyquist frequency
// and averaged into at most a given number of columns over time, and the
// energy of chosen frequency bands in every analysis frame. It knows nothing
// of pictures; SpectrogramPicture.h draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qrender {

// Frame n of the analysis is centred on sample n * hop of the signal; its
// window reaches half a window before and after (zeros outside the signal).
struct StftLayout {
    int32_t window = 2048; // samples, a power of two
    int64_t hop = 512;
    int64_t frames = 0; // analysis frames: one per hop that starts inside the signal

    // The layout for a signal of `length` samples at `sampleRate` drawn in at
    // most `columns` columns: a window of about 46 ms (2048 samples at 44.1
    // and 48 kHz; the power of two nearest to that duration at other rates),
    // and a hop of length / columns samples, at least 1 and at most a quarter
    // window, so that every column gets at least one frame.
    static StftLayout choose(double sampleRate, int64_t length, int32_t columns);
    double frameTime(int64_t frame, double sampleRate) const {
        return static_cast<double>(frame * hop) / sampleRate;
    }
};

struct FrequencyBand {
    double lowHz = 0.0;  // included
    double highHz = 0.0; // excluded
};

struct SpectrogramShape {
    int32_t columns = 960; // at most; fewer when the signal has fewer frames
    int32_t rows = 240;
    double lowHz = 40.0; // the bottom row's lower edge; the top row ends at Nyquist
};

class Spectrogram {
public:
    // Throws std::invalid_argument for a sample rate below 1000 Hz, a length
    // below 0 or a shape without rows or columns.
    Spectrogram(double sampleRate, int64_t length, const SpectrogramShape& shape,
                std::vector<FrequencyBand> bands = {});
    ~Spectrogram();
    Spectrogram(const Spectrogram&) = delete;
    Spectrogram& operator=(const Spectrogram&) = delete;

    // Interleaved frames of `channels` channels, mixed to their mean. Samples
    // that are not finite count as silence; samples beyond the length given
    // at construction are ignored.
    void add(const float* interleaved, int64_t frames, int32_t channels);
    // Analyses the frames still waiting for samples, as if the signal were
    // followed by silence (those centred on a sample that never came stay
    // out). Adding after finishing is ignored.
    void finish();

    const StftLayout& layout() const { return layout_; }
    double sampleRate() const { return sampleRate_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return shape_.rows; }
    double lowHz() const { return shape_.lowHz; }
    double highHz() const { return sampleRate_ / 2.0; }
    // The lower edge of row r (0 is the lowest frequency); rowEdgeHz(rows())
    // is the Nyquist frequency.
    double rowEdgeHz(double row) const;
    // After finish(): the power of a cell in dB, 0 dB for a full-scale sine centred on a bin:
    // the mean over the column's frames of the power in the row's bins.
    float cellDb(int32_t column, int32_t row) const {
        return cells_[static_cast<size_t>(column) * static_cast<size_t>(shape_.rows) +
                      static_cast<size_t>(row)];
    }
    float peakDb() const; // the loudest cell, or the floor when there is none

    // Energy of band b in frame n in dB: the mean square of the windowed
    // signal's content in the band (a full-scale sine inside it reads -3 dB).
    const std::vector<float>& bandDb(size_t band) const { return bandDb_[band]; }
    int64_t analysedFrames() const { return analysed_; }

    static constexpr float kFloorDb = -200.0f;

private:
    struct Transform; // the FFT and its buffers
    void analyseFrame();

    double sampleRate_;
    int64_t length_;
    SpectrogramShape shape_;
    StftLayout layout_;
    int32_t columns_ = 0;
    std::vector<FrequencyBand> bands_;
    std::unique_ptr<Transform> transform_;
    std::vector<float> pending_; // mono samples from the next frame's first one on
    int64_t received_ = 0;       // samples added so far
    int64_t analysed_ = 0;       // frames analysed so far
    bool finished_ = false;
    std::vector<double> columnSums_; // columns x rows of summed power
    std::vector<int32_t> columnFrames_;
    std::vector<float> cells_;
    std::vector<std::vector<float>> bandDb_;
};

} // namespace qrender
