// Audio files through libsndfile, and outputs that appear only when complete:
// everything is written to a temporary file beside the destination and
// renamed over it at the end, so a failure never leaves a half-written or
// overwritten file behind.
#pragma once

#include "render/Renderer.h"

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace qrender {

class InputFile : public FrameSource {
public:
    explicit InputFile(const std::string& path); // throws RenderError
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int64_t read(float* interleaved, int64_t frames) override;
    const SF_INFO& info() const { return info_; }

private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    std::string path_;
};

// A file created under a temporary name in the destination's folder; commit()
// renames it to the destination, otherwise the destructor removes it.
class PendingFile {
public:
    explicit PendingFile(const std::string& destination); // throws RenderError
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return fd_; }
    // Hands the descriptor over (to libsndfile, which closes it).
    int releaseFd();
    const std::string& tempPath() const { return tempPath_; }
    void writeAll(const std::string& text); // throws RenderError
    void commit();                          // throws RenderError

private:
    std::string destination_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

class OutputFile : public FrameSink {
public:
    OutputFile(const std::string& destination, int format, int channels, int sampleRate);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* interleaved, int64_t frames) override;
    // Closes the sound file and renames it to its destination.
    void commit();
    int64_t clippedSamples() const { return clipped_; }

private:
    PendingFile pending_;
    SNDFILE* file_ = nullptr;
    bool integerSamples_ = false;
    int channels_ = 0;
    int64_t clipped_ = 0;
};

// The libsndfile format for the output: --format names the container; without
// it the output name's extension does when it names a known one, else the
// input's container is kept. The input's sample encoding is kept when the
// container can hold it (else 24-bit PCM, or Vorbis for Ogg); --float asks for
// 32-bit float. Throws RenderError for unknown or impossible combinations.
int chooseOutputFormat(int inputFormat, const std::string& outputPath,
                       const std::string& formatOption, bool floatSamples, int channels,
                       int sampleRate);

// True when both names lead to the same file (following links); a name that
// does not exist yet is compared through its folder.
bool sameFile(const std::string& a, const std::string& b);

} // namespace qrender
