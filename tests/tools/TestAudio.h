// Helpers for the renderer's tests: temporary folders, small audio files
// written and read with libsndfile, and PNG pictures read with libpng.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qtest {

struct Audio {
    int channels = 2;
    int rate = 44100;
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> samples; // interleaved
    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

inline void writeAudio(const std::string& path, const Audio& a) {
    SF_INFO info{};
    info.channels = a.channels;
    info.samplerate = a.rate;
    info.format = a.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(f, a.samples.data(), a.frames()), a.frames());
    sf_close(f);
}

inline Audio readAudio(const std::string& path) {
    Audio a;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f)
        return a;
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.format = info.format;
    a.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

// Noise with a fixed seed, different on every channel, well inside full
// scale and on the 16-bit grid so that every format holds it exactly.
inline Audio noise(int channels, int64_t frames, unsigned seed = 7) {
    Audio a;
    a.channels = channels;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-16000, 16000);
    for (int64_t i = 0; i < frames * channels; ++i)
        a.samples.push_back(static_cast<float>(dist(rng)) / 32768.0f);
    return a;
}

inline Audio sine(int channels, int64_t frames, double hz, double amplitude, int rate = 44100) {
    Audio a;
    a.channels = channels;
    a.rate = rate;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            a.samples.push_back(
                static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
    return a;
}

// A private folder removed with its files after the test.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/quessa-render-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() {
        for (const std::string& name : names())
            unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // Every entry of the folder, hidden temporary files included.
    std::set<std::string> names() const {
        std::set<std::string> all;
        if (DIR* d = opendir(path_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..")
                    all.insert(n);
            }
            closedir(d);
        }
        return all;
    }

private:
    std::string path_;
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A PNG file decoded to 8-bit RGB; width and height 0 when libpng can't read it.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> pixel(uint32_t x, uint32_t y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

inline Picture readPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        return p;
    }
    p.width = image.width;
    p.height = image.height;
    p.rgb = std::move(rgb);
    return p;
}

} // namespace qtest
