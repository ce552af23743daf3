// compare_audio [--prefix] A B: exits 0 when both files hold the same channels,
// rate, frames and sample values (read as 32-bit floats, compared bit for bit);
// otherwise prints where they first differ and the largest difference, and
// exits 1. With --prefix, B may be shorter: A's first frames must equal B.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool readAll(const char* path, SF_INFO& info, std::vector<float>& samples) {
    info = SF_INFO{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "compare_audio: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    samples.assign(static_cast<size_t>(info.frames * info.channels), 0.0f);
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return read == info.frames;
}

} // namespace

int main(int argc, char** argv) {
    const bool prefix = argc == 4 && std::strcmp(argv[1], "--prefix") == 0;
    if (argc != (prefix ? 4 : 3)) {
        std::fprintf(stderr, "usage: compare_audio [--prefix] A B\n");
        return 2;
    }
    SF_INFO a{}, b{};
    std::vector<float> x, y;
    if (!readAll(argv[argc - 2], a, x) || !readAll(argv[argc - 1], b, y)) {
        return 2;
    }
    if (prefix && a.channels == b.channels && a.frames > b.frames) {
        a.frames = b.frames;
        x.resize(y.size());
    }
    if (a.channels != b.channels || a.frames != b.frames || a.samplerate != b.samplerate) {
        std::printf("shapes differ: %d ch %lld frames %d Hz against %d ch %lld frames %d Hz\n",
                    a.channels, static_cast<long long>(a.frames), a.samplerate, b.channels,
                    static_cast<long long>(b.frames), b.samplerate);
        return 1;
    }
    long long differing = 0, first = -1;
    double largest = 0.0, peak = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        peak = std::fmax(peak, std::fabs(static_cast<double>(x[i])));
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0) {
            if (first < 0) {
                first = static_cast<long long>(i);
            }
            ++differing;
            largest = std::fmax(largest, std::fabs(static_cast<double>(x[i]) - y[i]));
        }
    }
    std::printf("%lld frames x %d channels, peak %.6f: %lld samples differ",
                static_cast<long long>(a.frames), a.channels, peak, differing);
    if (differing > 0) {
        std::printf(" (first at sample %lld, largest difference %.3g)\n", first, largest);
        return 1;
    }
    std::printf(", bit-identical\n");
    return 0;
}
