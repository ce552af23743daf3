// The test fixture of the host tests: one loaded plug-in library and one test
// host. The host closes its instances before the library is unloaded.
#pragma once

#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvx::testing {

// The mode bits of a floating-point control register value, without the
// status bits that the test's own arithmetic changes between two reads: the
// condition flags, saturation and sticky exception flags of FPSCR on 32-bit
// ARM and the exception flags of MXCSR on x86. FPCR on 64-bit ARM holds no
// status.
inline uint64_t fpMode(uint64_t value) {
#if defined(__arm__)
    return value & ~uint64_t{0xF800009F};
#elif defined(__x86_64__) || defined(__i386__)
    return value & ~uint64_t{0x3F};
#else
    return value;
#endif
}

class HostFixture : public ::testing::Test {
protected:
    explicit HostFixture(const char* path) : library(path) {}

    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << library.error();
        ASSERT_NE(library.entry(), nullptr);
    }

    vst2::AEffect* open(bool withCallback = true) {
        vst2::AEffect* effect = host.open(library, withCallback);
        EXPECT_NE(effect, nullptr);
        return effect;
    }

    // Live test plug-in objects of the library, as the instance reports them
    // when it is switched on (its reset).
    int liveObjectsReportedBy(vst2::AEffect* effect) {
        host.dispatch(effect, vst2::effMainsChanged, 0, 1);
        return host.liveObjects;
    }

    vst2host::Library library;
    TestHost host;
};

class TestPluginFixture : public HostFixture {
protected:
    TestPluginFixture() : HostFixture(QUESSA_TESTPLUGIN_PATH) {}
};

class TestSynthFixture : public HostFixture {
protected:
    TestSynthFixture() : HostFixture(QUESSA_TESTSYNTH_PATH) {}
};

// A host buffer filled with a canary byte, to see exactly which bytes a
// request wrote.
constexpr unsigned char kCanary = 0xA5;

struct CanaryBuffer {
    CanaryBuffer() { std::memset(bytes, kCanary, sizeof(bytes)); }
    char bytes[256];
    char* text() { return bytes; }
    // True when the buffer holds exactly `expected`, its NUL, and canary bytes
    // after them.
    ::testing::AssertionResult holdsExactly(const std::string& expected) const {
        if (std::memcmp(bytes, expected.data(), expected.size()) != 0 ||
            bytes[expected.size()] != '\0') {
            return ::testing::AssertionFailure()
                   << "text is \"" << std::string(bytes, strnlen(bytes, sizeof(bytes)))
                   << "\", expected \"" << expected << "\"";
        }
        for (size_t i = expected.size() + 1; i < sizeof(bytes); ++i) {
            if (static_cast<unsigned char>(bytes[i]) != kCanary) {
                return ::testing::AssertionFailure() << "byte " << i << " written past the text";
            }
        }
        return ::testing::AssertionSuccess();
    }
    bool untouched() const {
        for (unsigned char b : bytes) {
            if (b != kCanary) {
                return false;
            }
        }
        return true;
    }
};

} // namespace qvx::testing
