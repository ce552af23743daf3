// Fuzz target: the host restores a state chunk of arbitrary bytes.
//
// The input is handed to effSetChunk as it is, its length as the byte count.
// Then the instance must still be sound: the answer agrees with the chunk's
// framing, parameters named by no entry keep their values, every parameter
// reads within 0..1, a short block processes to finite samples, and the chunk
// the plug-in then saves loads back and saves again byte for byte. Every input
// goes to Quessa and then to Quessa Mono.
#include "FuzzSupport.h"

#include <string>

namespace quessa::fuzz {
namespace {

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The chunk's framing, read independently of the plug-in: whether the header
// and every entry are complete, and the identifiers of the entries read.
struct Framing {
    bool complete = false;
    std::vector<std::string> ids;
};

Framing readFraming(const uint8_t* data, size_t size) {
    Framing framing;
    if (size < 12 || std::memcmp(data, "QVXP", 4) != 0) {
        return framing;
    }
    const uint32_t version = readU32(data + 4);
    const uint32_t count = readU32(data + 8);
    const size_t valueBytes = version >= 2 ? 8 : 4;
    size_t position = 12;
    for (uint32_t entry = 0; entry < count; ++entry) {
        if (position >= size) {
            return framing;
        }
        const size_t idLength = data[position];
        if (size - position < 1 + idLength + valueBytes) {
            return framing;
        }
        framing.ids.emplace_back(reinterpret_cast<const char*>(data + position + 1), idLength);
        position += 1 + idLength + valueBytes;
    }
    framing.complete = true;
    return framing;
}

std::vector<uint8_t> saveChunk(Host& host) {
    void* chunk = nullptr;
    const intptr_t size = host.dispatch(vst2::effGetChunk, 0, 0, &chunk);
    require(size >= 12 && chunk != nullptr, "effGetChunk gave no chunk", static_cast<long>(size));
    const auto* bytes = static_cast<const uint8_t*>(chunk);
    return std::vector<uint8_t>(bytes, bytes + size);
}

void processShortBlock(Host& host) {
    constexpr int32_t kFrames = 96;
    std::vector<float> in[kMaxChannels];
    std::vector<float> out[kMaxChannels];
    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    // A loud burst of a 7 kHz-ish square wave, the second channel inverted at
    // half the level: enough to move detector and meters.
    for (int32_t c = 0; c < host.channels; ++c) {
        in[c].resize(kFrames);
        out[c].assign(kFrames, NAN);
        for (int32_t n = 0; n < kFrames; ++n) {
            const float square = (n / 3) % 2 == 0 ? 0.8f : -0.8f;
            in[c][n] = c == 0 ? square : -square * 0.5f;
        }
        inputs[c] = in[c].data();
        outputs[c] = out[c].data();
    }
    host.process(inputs, outputs, kFrames);
    for (int32_t c = 0; c < host.channels; ++c) {
        for (int32_t n = 0; n < kFrames; ++n) {
            require(std::isfinite(out[c][n]), "output not finite after a chunk load", n);
        }
    }
}

void loadChunk(const Plugin& plugin, const uint8_t* data, size_t size) {
    Host host(plugin);

    // The identifiers of the plug-in's parameters, in registration order, as
    // its own chunk names them.
    const std::vector<uint8_t> initial = saveChunk(host);
    const Framing own = readFraming(initial.data(), initial.size());
    require(own.complete && own.ids.size() == static_cast<size_t>(host.effect->numParams),
            "the plug-in's own chunk is not complete", static_cast<long>(own.ids.size()));
    std::vector<float> before;
    for (int32_t i = 0; i < host.effect->numParams; ++i) {
        before.push_back(host.get(i));
    }

    ExactBuffer chunk(data, size);
    const Framing framing = readFraming(data, size);
    const intptr_t loaded =
        host.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(size), chunk.data());
    require(loaded == (framing.complete ? 1 : 0), "effSetChunk answer disagrees with the framing",
            static_cast<long>(loaded));
    host.checkParameters();
    for (int32_t i = 0; i < host.effect->numParams; ++i) {
        bool named = false;
        for (const std::string& id : framing.ids) {
            named = named || id == own.ids[static_cast<size_t>(i)];
        }
        require(named || host.get(i) == before[static_cast<size_t>(i)],
                "a parameter no entry names changed", i);
    }

    processShortBlock(host);
    host.checkParameters();

    // What the plug-in saves, it loads back (from a host copy and from its own
    // buffer, as some hosts hand it back) and saves again unchanged.
    const std::vector<uint8_t> saved = saveChunk(host);
    require(readFraming(saved.data(), saved.size()).complete, "saved chunk is not complete");
    {
        ExactBuffer copy(saved.data(), saved.size());
        require(host.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(copy.size()),
                              copy.data()) == 1,
                "a saved chunk does not load back");
    }
    const std::vector<uint8_t> again = saveChunk(host);
    require(again == saved, "a reloaded chunk saves differently", static_cast<long>(again.size()));
    void* own_buffer = nullptr;
    const intptr_t ownSize = host.dispatch(vst2::effGetChunk, 0, 0, &own_buffer);
    require(host.dispatch(vst2::effSetChunk, 0, ownSize, own_buffer) == 1,
            "the plug-in's own chunk buffer does not load back");
    require(saveChunk(host) == saved, "reloading the own buffer changed the state");
    host.checkParameters();
}

} // namespace
} // namespace quessa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const quessa::fuzz::Plugin& plugin : quessa::fuzz::kPlugins) { // Quessa, Quessa Mono
        quessa::fuzz::loadChunk(plugin, data, size);
    }
    return 0;
}
