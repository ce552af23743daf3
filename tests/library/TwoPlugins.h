// The second plug-in of the test libraries with two (TwoPlugins.cpp): its identifiers, which
// the tests look for in each edition's factory.
#pragma once

#include <cstdint>

namespace qvx::testing {

constexpr const char* kSecondPluginName = "Quessa Test Second";
constexpr int32_t kSecondPluginVst2Id = 0x5A713254; // "Zq2T"
constexpr uint8_t kSecondPluginVst3Id[16] = {0x51, 0x54, 0x53, 0x32, 0x6e, 0x64, 0x2d, 0x70,
                                             0x6c, 0x75, 0x67, 0x2d, 0x69, 0x6e, 0x00, 0x02};
constexpr const char* kSecondPluginClapId = "com.orvenna.quessa-test-second";
constexpr const char* kSecondPluginLv2Uri = "urn:orvenna:quessa-test-second";

} // namespace qvx::testing
