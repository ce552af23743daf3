/*
 * Turns the command line into one run of the renderer. runRenderer parses the arguments, loads the
 * plug-in, applies the chosen program and settings, and then either prints the plug-in's
 * description or hands over to renderFile. renderFile opens the input and a temporary file for
 * each requested output, lets render() drive the audio while hooks gather meter points, envelopes
 * and spectrograms in its local variables, then writes the side files and renames everything into
 * place. Errors travel as exceptions up to runRenderer, which turns them into a message and an
 * exit code.
 */
#include "render/App.h"

#include "render/AudioFiles.h"
#include "render/Options.h"
#include "render/PluginHost.h"
#include "render/Renderer.h"
#include "render/Report.h"
#include "render/Spectrogram.h"
#include "render/SpectrogramPicture.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

#ifndef QUESSA_RENDER_BUILD_PLUGIN
#define QUESSA_RENDER_BUILD_PLUGIN ""
#endif
#ifndef QUESSA_RENDER_INSTALL_PLUGIN
#define QUESSA_RENDER_INSTALL_PLUGIN ""
#endif
#ifndef QUESSA_RENDER_RELATIVE_PLUGIN
#define QUESSA_RENDER_RELATIVE_PLUGIN ""
#endif

namespace qrender {

namespace {

// An empty path is no candidate at all, and a file that exists but can't be read is passed over,
// so defaultPluginPath moves on to its next choice.
bool fileExists(const std::string& path) {
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    // readlink does not end the text with a zero, so one byte is held back for the one written
    // below. A failure gives an empty folder, which makes defaultPluginPath skip the relative
    // candidate.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return "";
    buffer[n] = '\0';
    std::string path(buffer);
    return path.substr(0, path.find_last_of('/'));
}

// Shows the id as four characters, highest byte first: 0x41424344 gives ABCD. A byte outside
// printable ASCII becomes a question mark, so the id can't put control characters into the
// listing.
std::string fourCharacters(int32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string padded(const std::string& text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

void printList(PluginHost& host, std::ostream& out) {
    out << host.effectName() << " by " << host.vendorName() << " (" << baseName(host.path())
        << "), id " << fourCharacters(host.uniqueId()) << ", version " << host.version() << ", "
        << host.numInputs() << " in / " << host.numOutputs() << " out, latency "
        << host.initialDelay() << " samples\n\nParameters:\n";
    out << "  " << padded("#", 4) << padded("id", 12) << padded("name", 12) << padded("value", 12)
        << padded("unit", 6) << "range\n";
    for (int32_t i = 0; i < host.numParams(); ++i) {
        const std::string name = host.paramName(i);
        std::string range;
        // A parameter with named steps lists them all, such as "A | B | C"; one without shows the
        // plug-in's text for the two ends of its normalized range, 0 and 1.
        const std::vector<std::string> steps = host.stepTexts(i);
        if (!steps.empty()) {
            for (const std::string& s : steps)
                range += (range.empty() ? "" : " | ") + s;
        } else {
            range = host.displayAt(i, 0.0f) + " .. " + host.displayAt(i, 1.0f);
        }
        out << "  " << padded(std::to_string(i), 4) << padded(simplifiedName(name), 12)
            << padded(name, 12) << padded(host.paramDisplay(i), 12) << padded(host.paramLabel(i), 6)
            << range << "\n";
    }
    const std::vector<std::string> programs = host.programNames();
    out << "\nPrograms:\n";
    const int32_t current = host.currentProgram();
    for (size_t i = 0; i < programs.size(); ++i)
        out << "  " << padded(std::to_string(i), 4) << programs[i]
            << (static_cast<int32_t>(i) == current ? "  (current)" : "") << "\n";
}

// The program must come first: selecting one in a VST effect replaces the parameter values, so
// settings made earlier would be lost. Settings run in command-line order, so of two for the same
// parameter the later one stands.
void applySettings(PluginHost& host, const Options& options) {
    if (!options.program.empty())
        host.selectProgram(options.program);
    for (const auto& [name, value] : options.settings)
        host.setParameterText(host.findParameter(name), value);
}

// Draws a bar on stderr that rewrites its own line. The destructor clears it too, so when render()
// throws, the line is empty again before runRenderer prints the error.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { finish(); }
    void show(double fraction) {
        if (!enabled_)
            return;
        const int width = 40;
        // fraction has to lie between 0 and 1, or one of the two lengths would turn negative and
        // become a huge size_t. At 0.5 the bar has 20 marks and 20 dots and reads 50%.
        const int filled = static_cast<int>(fraction * width);
        std::fprintf(stderr, "\r[%s%s] %3d%%",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(),
                     static_cast<int>(fraction * 100.0));
        std::fflush(stderr);
        shown_ = true;
    }
    void finish() {
        // The bar takes 47 columns, so 60 blanks wipe it, and the last carriage return lets the
        // next output start at the left edge. Resetting shown_ keeps the destructor from wiping
        // the line again.
        if (shown_)
            std::fprintf(stderr, "\r%60s\r", "");
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
};

// Does the cheap steps that can fail, such as name clashes, channel count, format choice and
// creating files, before the long render starts. Until the commits near the end an exception
// leaves the destinations as they were, because the destructors remove the temporary files.
int renderFile(const Options& options, PluginHost& host, std::ostream& out) {
    // Each output replaces whatever its name held: none may name the input
    // or another output.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"output", &options.output},
        {"--meters file", &options.metersPath},
        {"--plot file", &options.plotPath},
        {"--spectrogram file", &options.spectrogramPath}};
    for (size_t i = 0; i < std::size(outputs); ++i) {
        const auto& [what, name] = outputs[i];
        if (name->empty())
            continue;
        if (sameFile(options.input, *name))
            throw RenderError("the " + std::string(what) + " " + *name +
                              " is the input file; choose another output name");
        for (size_t j = 0; j < i; ++j)
            if (!outputs[j].second->empty() && sameFile(*outputs[j].second, *name))
                throw RenderError("the " + std::string(what) + " " + *name + " is also the " +
                                  outputs[j].first + "; give each output its own name");
    }
    InputFile input(options.input);
    const SF_INFO& info = input.info();
    checkChannels(host, info.channels);
    const int format = chooseOutputFormat(info.format, options.output, options.format,
                                          options.floatSamples, info.channels, info.samplerate);
    // Every output goes to a temporary file first; all are renamed at the end.
    OutputFile output(options.output, format, info.channels, info.samplerate);
    std::optional<PendingFile> meters, plot, spectrogram;
    if (!options.metersPath.empty())
        meters.emplace(options.metersPath);
    if (!options.plotPath.empty())
        plot.emplace(options.plotPath);
    if (!options.spectrogramPath.empty())
        spectrogram.emplace(options.spectrogramPath);

    RenderSettings settings;
    settings.channels = info.channels;
    settings.sampleRate = static_cast<float>(info.samplerate);
    settings.blockSize = options.blockSize;
    settings.keepLatency = options.keepLatency;
    settings.totalFrames = info.frames;

    MeterReader meterReader(host);
    std::vector<MeterPoint> trace;
    const int64_t knownFrames = info.frames > 0 ? info.frames : 0;
    // Aims at about 2000 bins across the file: 480000 frames give 240 per bin. Files shorter than
    // 2000 frames, and those of unknown length, would give 0 and are raised to 1.
    const int64_t framesPerBin = std::max<int64_t>(1, knownFrames / 2000);
    Envelope inputEnvelope(info.channels, framesPerBin),
        outputEnvelope(info.channels, framesPerBin);
    // Both spectrograms cover the input's length: with --keep-latency the
    // output's picture is late by the latency, and the tail is left out.
    std::unique_ptr<Spectrogram> inputSpectrogram, outputSpectrogram;
    if (spectrogram) {
        const SpectrogramShape shape = SpectrogramPictureLayout::shape();
        try {
            inputSpectrogram = std::make_unique<Spectrogram>(info.samplerate, knownFrames, shape);
            outputSpectrogram = std::make_unique<Spectrogram>(info.samplerate, knownFrames, shape);
        } catch (const std::invalid_argument& e) {
            throw RenderError("cannot draw the spectrogram: " + std::string(e.what()));
        }
    }
    const int32_t latency = host.initialDelay();

    RenderHooks hooks;
    hooks.afterBlock = [&](int64_t processed) {
        if (meterReader.present()) {
            // The reading is stamped with the processed frames less the latency: 4096 processed
            // with a latency of 1024 at 48000 Hz gives 0.064 s. Readings taken before the latency
            // has passed are all stamped 0, so the trace can open with several points at the same
            // time.
            const double t =
                static_cast<double>(std::max<int64_t>(0, processed - latency)) / info.samplerate;
            trace.push_back(meterReader.read(t));
        }
    };
    // The analysis for the pictures is timed apart: the speed in the report
    // is the plug-in's and the files', not the picture's.
    std::chrono::steady_clock::duration analysis{};
    auto analyse = [&](Envelope& envelope, Spectrogram* spectrum, const float* f, int64_t n) {
        const auto begin = std::chrono::steady_clock::now();
        if (plot)
            envelope.add(f, n);
        if (spectrum)
            spectrum->add(f, n, info.channels);
        analysis += std::chrono::steady_clock::now() - begin;
    };
    if (plot || spectrogram) {
        hooks.onInput = [&](const float* f, int64_t n) {
            analyse(inputEnvelope, inputSpectrogram.get(), f, n);
        };
        hooks.onOutput = [&](const float* f, int64_t n) {
            analyse(outputEnvelope, outputSpectrogram.get(), f, n);
        };
    }
    // The bar appears only on a terminal and for more than 20 s of audio, which is 960000 frames
    // at 48000 Hz. A file whose length is reported as 0 gets none.
    ProgressBar progress(!options.quiet && isatty(STDERR_FILENO) &&
                         info.frames > static_cast<int64_t>(info.samplerate) * 20);
    hooks.onProgress = [&](double f) { progress.show(f); };

    const auto start = std::chrono::steady_clock::now();
    const RenderSummary summary = render(host, input, output, settings, hooks);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start - analysis).count();
    progress.finish();

    const double duration = static_cast<double>(summary.inputFrames) / info.samplerate;
    if (meters)
        meters->writeAll(metersCsv(trace));
    if (plot) {
        PlotData data;
        data.title = host.effectName() + ": " + baseName(options.input) + " \u2192 " +
                     baseName(options.output);
        std::string subtitle;
        if (!options.program.empty())
            subtitle = "program " + options.program;
        for (const auto& [name, value] : options.settings)
            subtitle += (subtitle.empty() ? "" : ", ") + name + " " + value;
        data.subtitle = subtitle.empty() ? "default settings" : subtitle;
        data.sampleRate = info.samplerate;
        data.duration = duration;
        data.input = &inputEnvelope;
        data.output = &outputEnvelope;
        data.meters = &trace;
        plot->writeAll(plotSvg(data));
    }
    double detectionHz = 0.0;
    if (spectrogram) {
        inputSpectrogram->finish();
        outputSpectrogram->finish();
        detectionHz = detectionFrequencyHz(host);
        SpectrogramPictureData data;
        data.input = inputSpectrogram.get();
        data.output = outputSpectrogram.get();
        data.detectionHz = detectionHz;
        data.duration = duration;
        data.meters = &trace;
        spectrogram->writeAll(encodePng(drawSpectrograms(data)));
    }
    // The commits start only after every picture and table is written, so a drawing error can't
    // leave new audio without them. The audio goes first, and if closing it fails no side file is
    // renamed. Each commit stands alone: a failure in a later one leaves the earlier files in
    // place.
    output.commit();
    if (meters)
        meters->commit();
    if (plot)
        plot->commit();
    if (spectrogram)
        spectrogram->commit();

    if (options.quiet)
        return 0;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %.2f s, %d Hz, %s, %d-frame blocks, latency %s\n",
                  options.output.c_str(), duration, info.samplerate,
                  info.channels == 1 ? "mono" : "stereo", options.blockSize,
                  options.keepLatency ? (std::to_string(latency) + " samples kept").c_str()
                                      : (std::to_string(latency) + " samples removed").c_str());
    out << line;
    if (meterReader.present()) {
        const ReductionStats s = summarize(trace);
        std::snprintf(line, sizeof line,
                      "gain reduction: peak %.1f dB, average %.2f dB (%.1f dB while reducing), "
                      "in reduction %.0f%% of the time\n",
                      s.peakDb, s.averageDb, s.averageWhileReducing, s.shareInReduction * 100.0);
        out << line;
    }
    // 60 s of audio rendered in 0.5 s reads 120x; a measured time of zero or less prints 0 instead
    // of dividing.
    std::snprintf(line, sizeof line, "processing speed: %.0fx real time\n",
                  seconds > 0.0 ? duration / seconds : 0.0);
    out << line;
    // Counted per sample, not per frame, and only for encodings other than float, so --float keeps
    // this silent.
    if (output.clippedSamples() > 0)
        out << "warning: " << output.clippedSamples()
            << " samples exceeded full scale and were clipped (use --float to keep them)\n";
    if (meters)
        out << "meters: " << options.metersPath << "\n";
    if (plot)
        out << "plot: " << options.plotPath << "\n";
    if (spectrogram) {
        out << "spectrogram: " << options.spectrogramPath;
        if (pictureRowOf(*inputSpectrogram, detectionHz) >= 0) {
            std::snprintf(line, sizeof line, " (line at the detection frequency, %.0f Hz)",
                          detectionHz);
            out << line;
        }
        out << "\n";
    }
    return 0;
}

} // namespace

// Joining the relative path to the program's own folder lets a moved installation still find its
// library: folder /opt/q/bin with ../lib/p.so tries /opt/q/bin/../lib/p.so. The first readable
// candidate wins.
std::string defaultPluginPath() {
    const std::string relative = QUESSA_RENDER_RELATIVE_PLUGIN;
    const std::string folder = executableFolder();
    if (!relative.empty() && !folder.empty() && fileExists(folder + "/" + relative))
        return folder + "/" + relative;
    if (fileExists(QUESSA_RENDER_BUILD_PLUGIN))
        return QUESSA_RENDER_BUILD_PLUGIN;
    if (fileExists(QUESSA_RENDER_INSTALL_PLUGIN))
        return QUESSA_RENDER_INSTALL_PLUGIN;
    return "";
}

// Parsing has a try block of its own because its errors mean bad usage and return 2, while
// failures in the plug-in, the files or the rendering return 1.
int runRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = parseOptions(args);
    } catch (const RenderError& e) {
        err << "quessa-render: " << e.what() << "\n";
        return 2;
    }
    if (options.help) {
        out << usageText();
        return 0;
    }
    try {
        std::string pluginPath = options.plugin;
        if (pluginPath.empty()) {
            pluginPath = defaultPluginPath();
            if (pluginPath.empty())
                throw RenderError(std::string("cannot find the Quessa plug-in (looked for ") +
                                  QUESSA_RENDER_BUILD_PLUGIN + " and " +
                                  QUESSA_RENDER_INSTALL_PLUGIN + "); name one with --plugin PATH");
        }
        PluginHost host(pluginPath);
        // Applied before the listing too, so --list shows the current program and values as
        // --program and --set leave them.
        applySettings(host, options);
        if (options.list) {
            printList(host, out);
            return 0;
        }
        return renderFile(options, host, out);
    } catch (const RenderError& e) {
        err << "quessa-render: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        // Catches what is not a RenderError, such as a failed allocation, so that it too ends in a
        // message and an exit code.
        err << "quessa-render: " << e.what() << "\n";
        return 1;
    }
}

} // namespace qrender
