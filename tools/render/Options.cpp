/*
 * Turns the argument list into an Options value and holds the help text. parseOptions walks the
 * arguments once, collecting file names apart from options, and checks the number of file names
 * only afterwards, so options and file names may come in any order. Mistakes are thrown as
 * RenderError, with nothing opened or loaded yet.
 */
#include "render/Options.h"

#include "render/PluginHost.h"

#include <cerrno>
#include <cstdlib>

namespace qrender {

namespace {

int32_t parseBlockSize(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol leaves end at the first character it can't use, so 512x is refused. Empty text needs
    // its own test, because end then points at the closing zero just as it does after a complete
    // number. errno is cleared beforehand because strtol does not reset it on success.
    if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > 65536)
        throw RenderError("--block needs a whole number of frames from 1 to 65536, not \"" + text +
                          "\"");
    return static_cast<int32_t>(value);
}

} // namespace

// The text is separate from the parser, so an option added to or changed in parseOptions has to be
// changed here as well.
std::string usageText() {
    return "usage: quessa-render [options] INPUT OUTPUT\n"
           "       quessa-render [--plugin PATH] [--program NAME] [--set NAME=VALUE]... --list\n"
           "\n"
           "Processes an audio file offline through a VST 2.x effect (Quessa by default).\n"
           "\n"
           "  --plugin PATH        plug-in library to load instead of Quessa\n"
           "  --program NAME       select a program by name or number before processing\n"
           "  --set NAME=VALUE     set a parameter, e.g. --set threshold=-30 --set shape=Bell;\n"
           "                       NAME is the parameter's name, its lower-case form without\n"
           "                       spaces (cutoffset) or its number; applied after --program\n"
           "  --list               print the parameters, their ranges and the programs\n"
           "  --block N            frames per processing block (default 512)\n"
           "  --keep-latency       do not remove the plug-in's latency from the output\n"
           "  --format FMT         output format: wav, flac, aiff, caf, w64, ogg (default: the\n"
           "                       output name's extension, else the input's format)\n"
           "  --float              write 32-bit floating-point samples\n"
           "  --meters FILE.csv    write the meter trace (time, gain reduction, detector)\n"
           "  --plot FILE.svg      draw the waveform and the gain reduction over time\n"
           "  --spectrogram FILE.png\n"
           "                       draw the spectrograms of the input (above) and the output\n"
           "                       (below) over time, both channels mixed, frequency on a\n"
           "                       logarithmic axis up to half the sample rate, with a line\n"
           "                       at the plug-in's Frequency and the gain reduction below\n"
           "  --quiet              print nothing but errors\n"
           "  --help               show this text\n";
}

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" and an empty argument count as file names, and after "--" so does everything,
        // which allows names that start with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool hasInlineValue = false;
        const size_t eq = arg.find('=');
        // Only long options can carry an inline value, and the first = ends the name:
        // --set=threshold=-30 becomes --set with the value threshold=-30, which is split once more
        // below.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInlineValue = true;
        }
        // Takes the inline value or else the next argument, moving i past it so the loop does not
        // read it again. The next argument is taken whatever it looks like, so a value may start
        // with a dash.
        auto takeValue = [&]() -> std::string {
            if (hasInlineValue)
                return value;
            if (i + 1 >= args.size())
                throw RenderError("option " + arg + " needs a value");
            return args[++i];
        };
        // Refuses --quiet=no, which would otherwise drop the value and turn quiet on.
        auto noValue = [&]() {
            if (hasInlineValue)
                throw RenderError("option " + arg + " takes no value");
        };
        if (arg == "--plugin") {
            options.plugin = takeValue();
        } else if (arg == "--program") {
            options.program = takeValue();
        } else if (arg == "--set") {
            const std::string setting = takeValue();
            const size_t split = setting.find('=');
            // The name must not be empty but the value may be. A name given twice is stored twice,
            // in the order given.
            if (split == std::string::npos || split == 0)
                throw RenderError("--set needs NAME=VALUE, not \"" + setting + "\"");
            options.settings.emplace_back(setting.substr(0, split), setting.substr(split + 1));
        } else if (arg == "--block") {
            options.blockSize = parseBlockSize(takeValue());
        } else if (arg == "--format") {
            options.format = takeValue();
            // An empty format would look to chooseOutputFormat as if the option had not been
            // given.
            if (options.format.empty())
                throw RenderError("--format needs a format name");
        } else if (arg == "--meters") {
            options.metersPath = takeValue();
        } else if (arg == "--plot") {
            options.plotPath = takeValue();
        } else if (arg == "--spectrogram") {
            options.spectrogramPath = takeValue();
            // renderFile reads an empty path as no spectrogram wanted, so it is refused here
            // instead of being ignored.
            if (options.spectrogramPath.empty())
                throw RenderError("--spectrogram needs a file name");
        } else if (arg == "--keep-latency") {
            noValue();
            options.keepLatency = true;
        } else if (arg == "--float") {
            noValue();
            options.floatSamples = true;
        } else if (arg == "--list") {
            noValue();
            options.list = true;
        } else if (arg == "--quiet" || arg == "-q") {
            noValue();
            options.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            noValue();
            options.help = true;
        } else {
            throw RenderError("unknown option " + arg + " (see --help)");
        }
    }
    // Help needs no file names, so it returns before they are counted. It does not hide a bad
    // option: one anywhere on the line, unless after "--", has already thrown.
    if (options.help)
        return options;
    if (options.list) {
        if (!positional.empty())
            throw RenderError("--list takes no input or output file");
        return options;
    }
    if (positional.size() != 2)
        throw RenderError(positional.size() < 2
                              ? "an INPUT and an OUTPUT file are needed (see --help)"
                              : "too many file names: only INPUT and OUTPUT");
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

} // namespace qrender
