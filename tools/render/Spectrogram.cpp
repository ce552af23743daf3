#include "render/Spectrogram.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace qrender {

namespace {

constexpr double kReferenceWindow = 2048.0; // at 44.1 kHz: about 46 ms
constexpr double kReferenceRate = 44100.0;

// 10 log10 of a power, with silence at the floor instead of minus infinity.
float powerDb(double power) {
    if (!(power > 0.0))
        return Spectrogram::kFloorDb;
    return std::max(Spectrogram::kFloorDb, static_cast<float>(10.0 * std::log10(power)));
}

} // namespace

StftLayout StftLayout::choose(double sampleRate, int64_t length, int32_t columns) {
    StftLayout l;
    const double octaves = std::log2(kReferenceWindow * sampleRate / kReferenceRate);
    l.window = 1 << std::clamp(static_cast<int>(std::lround(octaves)), 4, 20);
    const int64_t wanted = columns > 0 ? length / columns : 1;
    l.hop = std::clamp<int64_t>(wanted, 1, l.window / 4);
    l.frames = length > 0 ? (length + l.hop - 1) / l.hop : 0;
    return l;
}

// The real FFT of one frame, the window and, per row, the bins it averages
// (or the two bins it interpolates between, for rows narrower than a bin).
struct Spectrogram::Transform {
    struct Weight {
        int32_t bin;
        double weight;
    };
    kiss_fftr_cfg fft = nullptr;
    std::vector<float> window, windowed;
    std::vector<kiss_fft_cpx> spectrum;
    std::vector<double> power; // per bin, one-sided, 1.0 for a full-scale sine's peak bin
    double cellScale = 0.0;    // |X|^2 to the power above
    double bandScale = 0.0;    // |X|^2 to the mean square of the frame
    std::vector<std::vector<Weight>> rows;
    std::vector<std::pair<int32_t, int32_t>> bands; // first bin, end bin

    explicit Transform(int32_t n) : window(static_cast<size_t>(n)), windowed(window.size()) {
        fft = kiss_fftr_alloc(n, 0, nullptr, nullptr);
        if (!fft)
            throw std::bad_alloc();
        spectrum.resize(static_cast<size_t>(n / 2 + 1));
        power.resize(spectrum.size());
        double sum = 0.0, sumSquares = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n); // periodic Hann
            window[static_cast<size_t>(i)] = static_cast<float>(w);
            sum += w;
            sumSquares += w * w;
        }
        cellScale = 4.0 / (sum * sum);
        bandScale = 2.0 / (n * sumSquares);
    }
    ~Transform() { kiss_fftr_free(fft); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

Spectrogram::Spectrogram(double sampleRate, int64_t length, const SpectrogramShape& shape,
                         std::vector<FrequencyBand> bands)
    : sampleRate_(sampleRate), length_(length), shape_(shape), bands_(std::move(bands)) {
    if (!(sampleRate >= 1000.0))
        throw std::invalid_argument("a spectrogram needs a sample rate of at least 1000 Hz");
    if (length < 0 || shape.rows < 1 || shape.columns < 1 || !(shape.lowHz > 0.0) ||
        shape.lowHz >= sampleRate / 2.0)
        throw std::invalid_argument("a spectrogram needs rows, columns and a low frequency "
                                    "below the Nyquist frequency");
    layout_ = StftLayout::choose(sampleRate, length, shape.columns);
    columns_ = static_cast<int32_t>(std::min<int64_t>(shape.columns, layout_.frames));
    transform_ = std::make_unique<Transform>(layout_.window);

    const int32_t n = layout_.window;
    const int32_t lastBin = n / 2;
    const double binHz = sampleRate / n;
    transform_->rows.resize(static_cast<size_t>(shape.rows));
    for (int32_t r = 0; r < shape.rows; ++r) {
        auto& weights = transform_->rows[static_cast<size_t>(r)];
        const double low = rowEdgeHz(r), high = rowEdgeHz(r + 1);
        const int32_t first = static_cast<int32_t>(std::ceil(low / binHz));
        int32_t end = static_cast<int32_t>(std::ceil(high / binHz));
        if (r == shape.rows - 1)
            end = lastBin + 1; // the top row keeps the Nyquist bin
        end = std::min(end, lastBin + 1);
        if (end > first) {
            for (int32_t k = first; k < end; ++k)
                weights.push_back({k, 1.0 / (end - first)});
        } else {
            const double position = std::sqrt(low * high) / binHz;
            const int32_t k = std::min(static_cast<int32_t>(position), lastBin - 1);
            const double fraction = std::clamp(position - k, 0.0, 1.0);
            weights.push_back({k, 1.0 - fraction});
            weights.push_back({k + 1, fraction});
        }
    }
    for (const FrequencyBand& b : bands_) {
        const int32_t first =
            std::clamp(static_cast<int32_t>(std::ceil(b.lowHz / binHz)), 0, lastBin + 1);
        const int32_t end =
            std::clamp(static_cast<int32_t>(std::ceil(b.highHz / binHz)), first, lastBin + 1);
        transform_->bands.emplace_back(first, end);
    }
    bandDb_.resize(bands_.size());

    columnSums_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(shape.rows), 0.0);
    columnFrames_.assign(static_cast<size_t>(columns_), 0);
    // Frame 0 is centred on the first sample: half a window of silence before it.
    pending_.assign(static_cast<size_t>(n / 2), 0.0f);
}

Spectrogram::~Spectrogram() = default;

double Spectrogram::rowEdgeHz(double row) const {
    return shape_.lowHz * std::pow(highHz() / shape_.lowHz, row / shape_.rows);
}

float Spectrogram::peakDb() const {
    float peak = kFloorDb;
    for (float c : cells_)
        peak = std::max(peak, c);
    return peak;
}

void Spectrogram::add(const float* interleaved, int64_t frames, int32_t channels) {
    if (finished_ || channels < 1)
        return;
    const int64_t take = std::min(frames, length_ - received_);
    const size_t window = static_cast<size_t>(layout_.window);
    for (int64_t f = 0; f < take; ++f) {
        float sum = 0.0f;
        for (int32_t c = 0; c < channels; ++c) {
            const float v = interleaved[f * channels + c];
            sum += std::isfinite(v) ? v : 0.0f;
        }
        pending_.push_back(sum / static_cast<float>(channels));
        if (pending_.size() == window && analysed_ < layout_.frames)
            analyseFrame();
    }
    received_ += std::max<int64_t>(take, 0);
}

void Spectrogram::finish() {
    if (finished_)
        return;
    finished_ = true;
    // Frames centred beyond the last sample received (a file shorter than its
    // header said) stay out; their columns stay at the floor.
    while (analysed_ < layout_.frames && analysed_ * layout_.hop < received_) {
        pending_.resize(static_cast<size_t>(layout_.window), 0.0f);
        analyseFrame();
    }
    cells_.resize(columnSums_.size());
    for (int32_t c = 0; c < columns_; ++c)
        for (int32_t r = 0; r < shape_.rows; ++r) {
            const size_t i =
                static_cast<size_t>(c) * static_cast<size_t>(shape_.rows) + static_cast<size_t>(r);
            cells_[i] =
                powerDb(columnSums_[i] / std::max(1, columnFrames_[static_cast<size_t>(c)]));
        }
}

// Transforms pending_ (exactly one window, starting at frame analysed_'s
// first sample), adds its rows to the frame's column and its band energies
// to their lists, then moves the start on by one hop.
void Spectrogram::analyseFrame() {
    Transform& t = *transform_;
    const size_t n = pending_.size();
    for (size_t i = 0; i < n; ++i)
        t.windowed[i] = pending_[i] * t.window[i];
    kiss_fftr(t.fft, t.windowed.data(), t.spectrum.data());
    for (size_t k = 0; k < t.spectrum.size(); ++k) {
        const double re = t.spectrum[k].r, im = t.spectrum[k].i;
        t.power[k] = re * re + im * im;
    }

    const int32_t column = static_cast<int32_t>(analysed_ * columns_ / layout_.frames);
    double* sums = columnSums_.data() + static_cast<size_t>(column) * shape_.rows;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        double p = 0.0;
        for (const Transform::Weight& w : t.rows[r])
            p += w.weight * t.power[static_cast<size_t>(w.bin)];
        sums[r] += p * t.cellScale;
    }
    ++columnFrames_[static_cast<size_t>(column)];

    const size_t last = t.power.size() - 1;
    for (size_t b = 0; b < t.bands.size(); ++b) {
        double energy = 0.0;
        for (int32_t k = t.bands[b].first; k < t.bands[b].second; ++k) {
            // DC and Nyquist have no mirror image in the other half of the spectrum.
            const bool edge = k == 0 || static_cast<size_t>(k) == last;
            energy += t.power[static_cast<size_t>(k)] * (edge ? 0.5 : 1.0);
        }
        bandDb_[b].push_back(powerDb(energy * t.bandScale));
    }

    ++analysed_;
    const size_t hop = static_cast<size_t>(layout_.hop);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(hop));
}

} // namespace qrender
