/*
 * Turns what was measured during a render into numbers, CSV text and an SVG picture. MeterReader
 * looks up the meter parameters once and then samples them; the collected points go to summarize,
 * metersCsv and plotSvg. Envelope reduces audio of any length to minimum and maximum pairs as it
 * streams past, one envelope for each signal plotted. plotSvg needs no plug-in, just this
 * collected data, and writes its elements from back to front because later SVG elements cover
 * earlier ones.
 */
#include "render/Report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace qrender {

namespace {

// Readings below this count as no reduction in summarize; a reading equal to it counts as
// reducing.
constexpr float kReducingDb = 0.1f;

std::string number(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Works character by character, so the ampersands it inserts are not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c".
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A step of 1, 2 or 5 times a power of ten giving about `count` divisions.
double niceStep(double span, int count) {
    // For a span of 37 and a count of 10, raw is 3.7 and power 1, so the step is 5. The span must
    // be above zero, or the logarithm has no usable value; plotSvg ensures that with its minimum
    // duration.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    // Reached just when rounding in log10 or pow leaves even 10 * power below raw.
    return 10.0 * power;
}

} // namespace

// Keeps a reference to the host, which has to outlive the reader. Names are compared in simplified
// form, so "Gain Red" is found; if several parameters match, the last one is used. A plug-in may
// have either meter, both or neither.
MeterReader::MeterReader(PluginHost& host) : host_(host) {
    for (int32_t i = 0; i < host.numParams(); ++i) {
        const std::string name = simplifiedName(host.paramName(i));
        if (name == "gainred")
            gainIndex_ = i;
        else if (name == "detector")
            detectorIndex_ = i;
    }
}

MeterPoint MeterReader::read(double time) {
    MeterPoint p;
    p.time = time;
    // The normalized value spans 0 to 12 dB, so 0.5 reads as 6 dB of reduction. Without this
    // parameter the point keeps its default.
    if (gainIndex_ >= 0)
        p.gainReductionDb = host_.getParameter(gainIndex_) * 12.0f;
    // Maps 0..1 to -60..0 dB: 0.75 gives -15 dB.
    if (detectorIndex_ >= 0)
        p.detectorDb = host_.getParameter(detectorIndex_) * 60.0f - 60.0f;
    return p;
}

// Reads the frequency from the parameter's display text, since the normalized value doesn't tell
// the Hz. The result is 0 when there is no such parameter or its text holds no positive, finite
// number; the first parameter with the name decides.
double detectionFrequencyHz(PluginHost& host) {
    for (int32_t i = 0; i < host.numParams(); ++i) {
        if (simplifiedName(host.paramName(i)) != "frequency")
            continue;
        // The plug-in writes its texts with a decimal point whatever the locale.
        const std::string text = host.paramDisplay(i);
        double value = 0.0;
        const char* end = text.data() + text.size();
        const char* first = text.data();
        // std::from_chars doesn't skip leading spaces itself and would fail on a padded text.
        while (first < end && *first == ' ')
            ++first;
        const auto [rest, error] = std::from_chars(first, end, value);
        // from_chars also accepts "inf" and "nan"; the negated comparison catches NaN and isfinite
        // catches infinity.
        if (error != std::errc() || !(value > 0.0) || !std::isfinite(value))
            return 0.0;
        // The unit may stand in the display text or in the separate label; the label is used when
        // nothing but spaces follows the number. "2.5 kHz" gives 2500, and "800" with the label
        // "Hz" gives 800.
        const std::string unit = std::string(rest, end).find_first_not_of(' ') == std::string::npos
                                     ? host.paramLabel(i)
                                     : std::string(rest, end);
        return unit.find_first_of("kK") != std::string::npos ? value * 1000.0 : value;
    }
    return 0.0;
}

// Readings of 0, 0.05, 3 and 5 dB give a peak of 5, an average of about 2.01, an average while
// reducing of 4 and a share of 0.5. Each point weighs the same, so the averages are averages over
// time if the points are evenly spaced. The early return for an empty list avoids dividing by
// zero.
ReductionStats summarize(const std::vector<MeterPoint>& points) {
    ReductionStats s;
    if (points.empty())
        return s;
    double sum = 0.0, sumReducing = 0.0;
    size_t reducing = 0;
    for (const MeterPoint& p : points) {
        s.peakDb = std::max(s.peakDb, p.gainReductionDb);
        sum += p.gainReductionDb;
        if (p.gainReductionDb >= kReducingDb) {
            ++reducing;
            sumReducing += p.gainReductionDb;
        }
    }
    s.averageDb = static_cast<float>(sum / static_cast<double>(points.size()));
    s.averageWhileReducing =
        reducing ? static_cast<float>(sumReducing / static_cast<double>(reducing)) : 0.0f;
    s.shareInReduction = static_cast<double>(reducing) / static_cast<double>(points.size());
    return s;
}

// Six decimals keep the times of neighbouring blocks apart even when blocks are very short; one
// frame at 48 kHz lasts about 0.000021 s.
std::string metersCsv(const std::vector<MeterPoint>& points) {
    std::string csv = "time_s,gain_reduction_db,detector_db\n";
    for (const MeterPoint& p : points)
        csv += number(p.time, 6) + "," + number(p.gainReductionDb, 2) + "," +
               number(p.detectorDb, 2) + "\n";
    return csv;
}

// Both values are raised to at least 1. With 0 frames per bin, the count in add() would never
// equal the limit and a single bin would grow forever.
Envelope::Envelope(int32_t channels, int64_t framesPerBin)
    : channels_(std::max(1, channels)), framesPerBin_(std::max<int64_t>(1, framesPerBin)) {}

// Bins run on across calls, with inBin_ holding the fill of the current one: for 1000 frames per
// bin, a second call of 512 frames puts 488 into the first bin and 24 into the next. A new bin
// starts at 0, so its minimum is never above zero and its maximum never below. Channels share one
// pair.
void Envelope::add(const float* interleaved, int64_t frames) {
    for (int64_t f = 0; f < frames; ++f) {
        if (inBin_ == 0) {
            min_.push_back(0.0f);
            max_.push_back(0.0f);
        }
        for (int32_t c = 0; c < channels_; ++c) {
            const float v = interleaved[f * channels_ + c];
            // An infinite sample would otherwise become the peak and spoil the scale of the plot.
            if (std::isfinite(v)) {
                min_.back() = std::min(min_.back(), v);
                max_.back() = std::max(max_.back(), v);
            }
        }
        if (++inBin_ == framesPerBin_)
            inBin_ = 0;
    }
}

std::string plotSvg(const PlotData& d) {
    const double width = 960, height = 500;
    const double left = 70, right = 24;
    const double waveTop = 78, waveBottom = 298;
    const double grTop = 344, grBottom = 454;
    const double plotW = width - left - right;
    // The minimum keeps xOf from dividing by zero for an empty render and gives niceStep a
    // positive span.
    const double duration = std::max(d.duration, 1e-3);
    auto xOf = [&](double t) { return left + plotW * std::clamp(t / duration, 0.0, 1.0); };

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\" "
        << "font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<text x=\"" << left << "\" y=\"26\" font-size=\"17\" font-weight=\"bold\" "
        << "fill=\"#222\">" << escaped(d.title) << "</text>\n"
        << "<text x=\"" << left << "\" y=\"46\" fill=\"#555\">" << escaped(d.subtitle)
        << "</text>\n";

    // Waveform panel: scaled to the loudest input sample, at most full scale.
    float peak = 0.0f;
    // Only the input sets the scale, so that the picture shows both signals at the same size;
    // output beyond the scale is clamped in yWave.
    if (d.input)
        for (size_t i = 0; i < d.input->maxima().size(); ++i)
            peak = std::max({peak, d.input->maxima()[i], -d.input->minima()[i]});
    double scale = 1.0;
    // Halves the range while the peak still fits: a peak of 0.3 ends at 0.5, since 0.25 would be
    // too small. A silent input stops at 1/64.
    while (scale / 2.0 >= peak && scale > 1.0 / 64.0)
        scale /= 2.0;
    const double mid = (waveTop + waveBottom) / 2.0;
    // SVG y grows downwards, hence the subtraction. Half the scale lands 55 units above the middle
    // at 188, on y = 133.
    auto yWave = [&](double v) {
        return mid - (waveBottom - waveTop) / 2.0 * std::clamp(v / scale, -1.0, 1.0);
    };
    svg << "<rect x=\"" << left << "\" y=\"" << waveTop << "\" width=\"" << plotW << "\" height=\""
        << waveBottom - waveTop << "\" fill=\"#f7f8fa\" stroke=\"#ccd\"/>\n";
    for (double v : {-scale, -scale / 2, 0.0, scale / 2, scale}) {
        svg << "<line x1=\"" << left << "\" x2=\"" << left + plotW << "\" y1=\"" << yWave(v)
            << "\" y2=\"" << yWave(v) << "\" stroke=\"#e1e4ea\"/>\n"
            << "<text x=\"" << left - 8 << "\" y=\"" << yWave(v) + 4
            << "\" text-anchor=\"end\" fill=\"#666\">" << number(v, v == 0.0 ? 0 : 3)
            << "</text>\n";
    }
    auto envelopePath = [&](const Envelope* e, const char* fill, const char* opacity) {
        if (!e || e->maxima().empty())
            return;
        const size_t bins = e->maxima().size();
        // At most one column per horizontal unit, 866 here, so the size of the path doesn't grow
        // with the length of the audio.
        const size_t columns = std::min<size_t>(bins, static_cast<size_t>(plotW));
        std::vector<float> lo(columns, 0.0f), hi(columns, 0.0f);
        for (size_t b = 0; b < bins; ++b) {
            // Spreads the bins evenly in integer arithmetic: of 2000 bins, 0 to 2 fall into column
            // 0 and 3 opens column 1. As there are never more columns than bins, no column is left
            // without one.
            const size_t c = b * columns / bins;
            lo[c] = std::min(lo[c], e->minima()[b]);
            hi[c] = std::max(hi[c], e->maxima()[b]);
        }
        const double binSeconds = static_cast<double>(e->framesPerBin()) / d.sampleRate;
        // Start time of a column, found by going back from the column to its position in bins.
        auto tOf = [&](size_t c) {
            return static_cast<double>(c) * static_cast<double>(bins) / columns * binSeconds;
        };
        // One closed outline: along the maxima from left to right, then back along the minima.
        svg << "<path fill=\"" << fill << "\" fill-opacity=\"" << opacity << "\" d=\"M";
        for (size_t c = 0; c < columns; ++c)
            svg << number(xOf(tOf(c)), 1) << "," << number(yWave(hi[c]), 1) << " ";
        // The decrement inside the condition lets the unsigned counter reach 0 without wrapping
        // around.
        for (size_t c = columns; c-- > 0;)
            svg << number(xOf(tOf(c)), 1) << "," << number(yWave(lo[c]), 1) << " ";
        svg << "Z\"/>\n";
    };
    envelopePath(d.input, "#9aa3b2", "0.9");
    envelopePath(d.output, "#2563eb", "0.85");
    svg << "<text x=\"" << left << "\" y=\"" << waveTop - 8
        << "\" fill=\"#333\" font-weight=\"bold\">Waveform</text>\n"
        << "<rect x=\"" << left + plotW - 250 << "\" y=\"" << waveTop + 7
        << "\" width=\"12\" height=\"12\" fill=\"#9aa3b2\"/>"
        << "<text x=\"" << left + plotW - 233 << "\" y=\"" << waveTop + 17
        << "\" fill=\"#333\">input</text>\n"
        << "<rect x=\"" << left + plotW - 180 << "\" y=\"" << waveTop + 7
        << "\" width=\"12\" height=\"12\" fill=\"#2563eb\"/>"
        << "<text x=\"" << left + plotW - 163 << "\" y=\"" << waveTop + 17
        << "\" fill=\"#333\">output (processed)</text>\n";

    // Gain-reduction panel: 0 dB at the top, growing downwards.
    const bool haveMeters = d.meters && !d.meters->empty();
    float grPeak = 0.0f;
    if (haveMeters)
        for (const MeterPoint& p : *d.meters)
            grPeak = std::max(grPeak, p.gainReductionDb);
    // Rounded up to a multiple of 3 dB to end on a grid line, and never under 6: a peak of 7.2
    // gives 9.
    const double grMax = std::max(6.0, std::ceil(grPeak / 3.0) * 3.0);
    auto yGr = [&](double db) {
        return grTop + (grBottom - grTop) * std::clamp(db / grMax, 0.0, 1.0);
    };
    svg << "<rect x=\"" << left << "\" y=\"" << grTop << "\" width=\"" << plotW << "\" height=\""
        << grBottom - grTop << "\" fill=\"#fbf7f7\" stroke=\"#dcc\"/>\n";
    for (double db = 0.0; db <= grMax + 1e-9; db += 3.0) {
        svg << "<line x1=\"" << left << "\" x2=\"" << left + plotW << "\" y1=\"" << yGr(db)
            << "\" y2=\"" << yGr(db) << "\" stroke=\"#eadede\"/>\n"
            << "<text x=\"" << left - 8 << "\" y=\"" << yGr(db) + 4
            << "\" text-anchor=\"end\" fill=\"#666\">" << (db == 0.0 ? "0" : "-" + number(db, 0))
            << "</text>\n";
    }
    svg << "<text x=\"" << left << "\" y=\"" << grTop - 8
        << "\" fill=\"#333\" font-weight=\"bold\">Gain reduction</text>\n";
    svg << "<text transform=\"translate(18," << (grTop + grBottom) / 2
        << ") rotate(-90)\" text-anchor=\"middle\" fill=\"#444\">dB</text>\n";
    if (haveMeters) {
        const std::vector<MeterPoint>& m = *d.meters;
        // The shape starts on the 0 dB line at the first reading and is closed along that line
        // after the last, so the filled area hangs from the top. The readings have to be in time
        // order.
        svg << "<path fill=\"#dc2626\" fill-opacity=\"0.75\" stroke=\"#b91c1c\" "
            << "stroke-width=\"0.8\" d=\"M" << number(xOf(m.front().time), 1) << ","
            << number(yGr(0.0), 1) << " ";
        // At most one point per pixel column: keep each column's deepest cut.
        double column = -1.0;
        float deepest = 0.0f;
        double lastX = xOf(m.front().time);
        for (size_t i = 0; i < m.size(); ++i) {
            const double x = std::floor(xOf(m[i].time));
            // A column is written when the next one begins. The start value of -1 means that there
            // is none yet; real columns start at 70.
            if (x != column && column >= 0.0) {
                svg << number(column, 1) << "," << number(yGr(deepest), 1) << " ";
                deepest = 0.0f;
            }
            column = x;
            deepest = std::max(deepest, m[i].gainReductionDb);
            lastX = x;
        }
        // The last column has no successor to trigger its output, so it is written here before the
        // outline returns to 0 dB.
        svg << number(lastX, 1) << "," << number(yGr(deepest), 1) << " " << number(lastX, 1) << ","
            << number(yGr(0.0), 1) << " Z\"/>\n";
    } else {
        svg << "<text x=\"" << left + plotW / 2 << "\" y=\"" << (grTop + grBottom) / 2 + 4
            << "\" text-anchor=\"middle\" fill=\"#777\">the plug-in has no gain-reduction "
               "meter</text>\n";
    }

    // Time axis.
    const double step = niceStep(duration, 10);
    // The small allowance keeps the tick at the very end when adding up the steps has drifted
    // slightly past the duration. For 30 s the step is 5, giving ticks from 0 to 30.
    for (double t = 0.0; t <= duration + 1e-9; t += step) {
        const double x = xOf(t);
        svg << "<line x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << grBottom << "\" y2=\""
            << grBottom + 5 << "\" stroke=\"#888\"/>\n"
            << "<text x=\"" << x << "\" y=\"" << grBottom + 19
            << "\" text-anchor=\"middle\" fill=\"#666\">" << number(t, step < 1.0 ? 1 : 0)
            << "</text>\n";
    }
    svg << "<text x=\"" << left + plotW / 2 << "\" y=\"" << grBottom + 39
        << "\" text-anchor=\"middle\" fill=\"#444\">time (s)</text>\n</svg>\n";
    return svg.str();
}

} // namespace qrender
