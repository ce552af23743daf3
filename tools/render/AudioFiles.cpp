/*
 * Opens the input through libsndfile, picks a format for the output and writes each output so that
 * it reaches its name only when whole. OutputFile owns a PendingFile, passes its descriptor to
 * libsndfile and in commit() closes the sound file before the rename. Other outputs can use
 * PendingFile directly: writeAll, then commit. Without a commit the destructors close and delete
 * the temporary file. Failures are thrown as RenderError.
 */
#include "render/AudioFiles.h"

#include "render/PluginHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qrender {

namespace {

struct NamedFormat {
    const char* name;
    int major;
};

constexpr NamedFormat kFormats[] = {
    {"wav", SF_FORMAT_WAV},  {"flac", SF_FORMAT_FLAC}, {"aiff", SF_FORMAT_AIFF},
    {"aif", SF_FORMAT_AIFF}, {"caf", SF_FORMAT_CAF},   {"w64", SF_FORMAT_W64},
    {"ogg", SF_FORMAT_OGG},  {"au", SF_FORMAT_AU},     {"rf64", SF_FORMAT_RF64},
};

int majorFromName(const std::string& name) {
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedFormat& f : kFormats)
        if (lower == f.name)
            return f.major;
    return 0;
}

// Returns the text after the last dot, unless that dot belongs to a folder: mix.v2/take has no
// extension.
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot + 1);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer))
        return buffer;
    return "";
}

bool isFloatSubtype(int subtype) {
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

} // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    struct stat st {};
    // stat comes before sf_open because it gives the system's own reason and lets a folder be
    // named as such.
    if (stat(path.c_str(), &st) != 0)
        throw RenderError("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        throw RenderError("cannot read " + path + ": it is a folder");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_)
        throw RenderError("cannot read " + path + ": " + sf_strerror(nullptr));
}

InputFile::~InputFile() {
    if (file_)
        sf_close(file_);
}

int64_t InputFile::read(float* interleaved, int64_t frames) {
    return sf_readf_float(file_, interleaved, frames);
}

PendingFile::PendingFile(const std::string& destination) : destination_(destination) {
    const std::string folder = folderOf(destination);
    const size_t slash = destination.find_last_of('/');
    const std::string base =
        slash == std::string::npos ? destination : destination.substr(slash + 1);
    if (base.empty())
        throw RenderError("the output name " + destination + " names a folder, not a file");
    struct stat st {};
    if (stat(destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw RenderError("cannot write " + destination + ": it is a folder");
    // The temporary file sits in the destination's folder because rename works only within one
    // file system. mkstemp overwrites the six X in place, hence the writable, zero-ended copy
    // below.
    std::string pattern = folder + "/." + base + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
        throw RenderError("cannot write " + destination + ": " + std::strerror(errno));
    tempPath_ = name.data();
    // mkstemp creates the file private to the user; give it the usual rights.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 leaves the
    // file with 0644.
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

PendingFile::~PendingFile() {
    if (fd_ >= 0)
        close(fd_);
    if (!committed_)
        unlink(tempPath_.c_str());
}

int PendingFile::releaseFd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// write may take only part of the data, so the loop goes on from where it stopped; a call
// interrupted by a signal before it wrote anything (EINTR) is tried again.
void PendingFile::writeAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw RenderError("cannot write " + destination_ + ": " + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
}

// Some write errors show up only at close, so it is checked before the rename replaces the old
// file. fd_ is cleared even when close fails, so the destructor does not close the same number
// twice. committed_ is set last: if the rename fails, the destructor still deletes the temporary
// file.
void PendingFile::commit() {
    if (fd_ >= 0) {
        if (close(fd_) != 0) {
            fd_ = -1;
            throw RenderError("cannot write " + destination_ + ": " + std::strerror(errno));
        }
        fd_ = -1;
    }
    if (rename(tempPath_.c_str(), destination_.c_str()) != 0)
        throw RenderError("cannot write " + destination_ + ": " + std::strerror(errno));
    committed_ = true;
}

OutputFile::OutputFile(const std::string& destination, int format, int channels, int sampleRate)
    : pending_(destination) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    // The descriptor changes hands here: SF_TRUE makes sf_close close it. If opening fails,
    // pending_ is already built, so its destructor removes the temporary file.
    file_ = sf_open_fd(pending_.releaseFd(), SFM_WRITE, &info, SF_TRUE);
    if (!file_)
        throw RenderError("cannot write " + destination + ": " + sf_strerror(nullptr));
    channels_ = channels;
    integerSamples_ = !isFloatSubtype(format & SF_FORMAT_SUBMASK);
    // Integer formats can't hold values beyond full scale: clip them rather
    // than let them wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    if (file_)
        sf_close(file_);
}

void OutputFile::write(const float* interleaved, int64_t frames) {
    // Counts single samples before libsndfile clips them; exactly 1.0 is not counted. Every
    // encoding but float and double is treated as integer here.
    if (integerSamples_) {
        for (int64_t i = 0; i < frames * channels_; ++i)
            if (std::fabs(interleaved[i]) > 1.0f)
                ++clipped_;
    }
    if (sf_writef_float(file_, interleaved, frames) != frames)
        throw RenderError(std::string("cannot write the output: ") + sf_strerror(file_));
}

// sf_close completes the file, so its status decides whether the rename may happen. file_ is
// cleared before the check so the destructor does not close it again.
void OutputFile::commit() {
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status != 0)
        throw RenderError(std::string("cannot finish the output: ") + sf_error_number(status));
    pending_.commit();
}

int chooseOutputFormat(int inputFormat, const std::string& outputPath,
                       const std::string& formatOption, bool floatSamples, int channels,
                       int sampleRate) {
    // The input's byte-order bits lie outside both masks used here, so the output takes its
    // container's default order.
    int major = inputFormat & SF_FORMAT_TYPEMASK;
    if (!formatOption.empty()) {
        major = majorFromName(formatOption);
        if (major == 0)
            throw RenderError("unknown output format \"" + formatOption +
                              "\"; known: wav, flac, aiff, caf, w64, ogg, au, rf64");
    } else if (const int fromName = majorFromName(extensionOf(outputPath))) {
        major = fromName;
    }
    int subtype = inputFormat & SF_FORMAT_SUBMASK;
    SF_INFO probe{};
    probe.channels = channels;
    probe.samplerate = sampleRate;
    if (floatSamples) {
        probe.format = major | SF_FORMAT_FLOAT;
        if (!sf_format_check(&probe))
            throw RenderError("this output format can't hold floating-point samples "
                              "(leave out --float or choose wav, aiff, caf, w64)");
        return probe.format;
    }
    probe.format = major | subtype;
    if (sf_format_check(&probe))
        return probe.format;
    // A float WAV saved as FLAC fails the check above and ends as 24-bit PCM; 16-bit PCM sent to
    // Ogg fails there and at 24-bit, and ends as Vorbis. 16-bit PCM is the last resort.
    for (int fallback : {SF_FORMAT_PCM_24, SF_FORMAT_VORBIS, SF_FORMAT_PCM_16}) {
        probe.format = major | fallback;
        if (sf_format_check(&probe))
            return probe.format;
    }
    throw RenderError("the output format can't store " + std::to_string(channels) +
                      " channel(s) at " + std::to_string(sampleRate) + " Hz");
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Inode numbers are unique only within a device, so both must match. This also finds hard
    // links, which comparing paths would miss.
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
        sa.st_ino == sb.st_ino)
        return true;
    // A name that does not exist yet is resolved through its folder.
    auto resolved = [](const std::string& path) {
        // realpath fails for a missing file. With neither file present, x.wav and ./x.wav still
        // both become the current folder's real path plus x.wav.
        std::string real = realPath(path);
        if (real.empty()) {
            const std::string folder = realPath(folderOf(path));
            const size_t slash = path.find_last_of('/');
            if (!folder.empty())
                real = folder + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
        }
        return real;
    };
    const std::string realA = resolved(a);
    // An empty result means even the folder could not be resolved, and it does not count as a
    // match.
    return !realA.empty() && realA == resolved(b);
}

} // namespace qrender
