#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <string>

namespace {

const char* builtArchitecture() {
#if defined(__aarch64__)
    return "arm64";
#elif defined(__arm__)
    return "armhf";
#elif defined(__x86_64__)
    return "x86_64";
#else
    return "unknown";
#endif
}

// The machine the binary runs on must match the one it was built for: an ARM
// test binary that ran natively (or not at all) would prove nothing.
TEST(ArchProbe, RunsOnTheArchitectureItWasBuiltFor) {
    utsname info{};
    ASSERT_EQ(uname(&info), 0);
    const std::string machine = info.machine;
    const std::string built = builtArchitecture();
    std::printf("QUESSA_ARCH_PROBE built=%s machine=%s\n", built.c_str(), machine.c_str());
    if (built == "arm64") {
        EXPECT_EQ(machine, "aarch64");
    } else if (built == "armhf") {
        EXPECT_EQ(machine.rfind("armv7", 0), 0u) << machine;
    } else {
        EXPECT_EQ(machine, "x86_64");
    }
}

#if defined(__arm__)
// The armhf build targets the hard-float ABI with VFP registers.
static_assert(__ARM_PCS_VFP == 1, "armhf must use the hard-float calling convention");
#endif

} // namespace
