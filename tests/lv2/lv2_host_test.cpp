// The project's LV2 host against a recording plug-in linked into this program: what the host
// hands the plug-in (the bundle path, the features, a cell for every control port, the audio
// buffers before each run), the order of deactivate and cleanup, and the one-line problems
// of a library that gives no plug-in.
#include "lv2/Instance.h"
#include "lv2/Library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

// What the recording plug-in was asked, in order.
struct Record {
    // Port connections are not listed here; they show only in `ports`.
    std::vector<std::string> calls;
    std::string bundle;
    double rate = 0.0;
    // Only the pointer is kept, so a test can tell whether the host passed on its very list; what
    // it points to must still exist when the test reads it.
    const LV2_Feature* const* features = nullptr;
    // More slots than kLayout's 17 ports, so a test can see that port 17 was left alone.
    std::vector<void*> ports = std::vector<void*>(32, nullptr);
    uint32_t frames = 0;
    bool refuse = false; // instantiate answers null
};
// Global because LV2's plain C functions get no pointer to the test. The address of handleStorage
// serves as a handle that is not null; its value is not used.
Record record;
int handleStorage = 0;

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features) {
    record.calls.push_back("instantiate");
    record.rate = rate;
    record.bundle = bundle;
    record.features = features;
    return record.refuse ? nullptr : &handleStorage;
}
// at() throws for an index of 32 or more instead of writing outside the record.
void connectPort(LV2_Handle, uint32_t port, void* data) {
    record.ports.at(port) = data;
}
void activate(LV2_Handle) {
    record.calls.push_back("activate");
}
void run(LV2_Handle, uint32_t frames) {
    record.calls.push_back("run");
    record.frames = frames;
}
void deactivate(LV2_Handle) {
    record.calls.push_back("deactivate");
}
void cleanup(LV2_Handle) {
    record.calls.push_back("cleanup");
}

// In the order of LV2_Descriptor's fields; the null at the end says there is no extension data.
const LV2_Descriptor kFull = {
    "urn:quessa:test:full", instantiate, connectPort, activate, run, deactivate, cleanup, nullptr};
// activate and deactivate are optional.
const LV2_Descriptor kBare = {
    "urn:quessa:test:bare", instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr};

// Follows the lv2_descriptor convention: indices count up from 0, and null marks the end.
const LV2_Descriptor* twoPlugins(uint32_t index) {
    return index == 0 ? &kFull : index == 1 ? &kBare : nullptr;
}
const LV2_Descriptor* noPlugin(uint32_t) {
    return nullptr;
}

// The inputs take ports 4 to 13 and the meters 14 and 15: 2 + 2 + 10 + 2 and the latency make 17.
constexpr lv2host::PortLayout kLayout{2, 2, 10, 2}; // 17 ports: controls from 4, latency 16

class Lv2Host : public ::testing::Test {
protected:
    // The record outlives each test, so it starts empty here, which also turns `refuse` off again.
    void SetUp() override { record = Record(); }
};

TEST_F(Lv2Host, LibraryFromADescriptorFunction) {
    const lv2host::Library library(twoPlugins);
    EXPECT_EQ("", library.error());
    // Pointers are compared: the library must hand on the plug-in's own descriptors, not copies.
    EXPECT_EQ(&kFull, library.descriptor(0));
    EXPECT_EQ(&kBare, library.descriptor(1));
    EXPECT_EQ(nullptr, library.descriptor(2));
    EXPECT_EQ(&kBare, library.find("urn:quessa:test:bare"));
    EXPECT_EQ(nullptr, library.find("urn:quessa:test:other"));
}

TEST_F(Lv2Host, LibraryProblemsAreOneLineNamingThePath) {
    struct Case {
        const char* name;
        lv2host::Library library;
        const char* says;
    };
    // The VST 2.x library serves as one that loads but lacks the LV2 entry point, which sets that
    // problem apart from a file that cannot be loaded.
    const Case cases[] = {
        {"missing file", lv2host::Library("/nonexistent/quessa.so"),
         "cannot load plug-in library /nonexistent/quessa.so: "},
        {"no lv2_descriptor", lv2host::Library(QUESSA_VST2_LIBRARY),
         QUESSA_VST2_LIBRARY " is not an LV2 plug-in library: it has no lv2_descriptor"},
        {"no plug-in at 0", lv2host::Library(noPlugin),
         "the program's lv2_descriptor gives no plug-in at index 0"},
        {"no function", lv2host::Library(lv2host::DescriptorFunction{}), "no lv2_descriptor given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Position 0 means the message begins with the expected text. What follows may vary: for
        // the missing file the expected part ends with a colon, leaving room for the reason.
        EXPECT_EQ(0u, c.library.error().find(c.says)) << c.library.error();
        EXPECT_EQ(std::string::npos, c.library.error().find('\n'));
        // Searching a library that gave no plug-in has to answer null, not fail.
        EXPECT_EQ(nullptr, c.library.find("urn:quessa:test:full"));
    }
}

TEST_F(Lv2Host, InstantiateHandsOverTheBundleFolderAndTheFeatures) {
    static const LV2_Feature kSome = {"urn:quessa:test:feature", nullptr};
    // LV2 feature lists end with a null pointer.
    const LV2_Feature* const some[] = {&kSome, nullptr};
    struct Case {
        const char* bundle;
        const LV2_Feature* const* features;
    };
    // The first case lacks the trailing slash and the second has it; both must reach the plug-in
    // with exactly one, as LV2 demands of a bundle path.
    for (const Case& c : {Case{"/b/quessa.lv2", nullptr}, Case{"/b/quessa.lv2/", some}}) {
        SCOPED_TRACE(c.bundle);
        lv2host::Instance instance(&kFull, kLayout, c.bundle);
        EXPECT_EQ("urn:quessa:test:full is not instantiated yet", instance.error());
        ASSERT_TRUE(instance.instantiate(44100.0, c.features));
        EXPECT_TRUE(instance.ok());
        EXPECT_EQ("", instance.error());
        EXPECT_EQ("/b/quessa.lv2/", record.bundle);
        EXPECT_EQ(44100.0, record.rate);
        ASSERT_NE(nullptr, record.features);
        if (c.features != nullptr) {
            // A given list is passed on as the same pointer. With none given, the plug-in still
            // gets a list whose first entry is null, because LV2 does not allow the list itself to
            // be null. It is read here after instantiate has returned, so the host must keep it
            // that long.
            EXPECT_EQ(c.features, record.features);
        } else {
            EXPECT_EQ(nullptr, record.features[0]) << "no feature list but an empty one";
        }
    }
}

TEST_F(Lv2Host, AnInstanceThePluginRefusesSaysSo) {
    record.refuse = true;
    lv2host::Instance instance(&kFull, kLayout, "/b/quessa.lv2");
    EXPECT_FALSE(instance.instantiate(48000.0));
    EXPECT_FALSE(instance.ok());
    // The message shows the path as the plug-in got it, with the slash added, and the rate without
    // decimals.
    EXPECT_EQ("urn:quessa:test:full made no instance at 48000 Hz from /b/quessa.lv2/",
              instance.error());
    // A null descriptor, which Library gives for an index it lacks, must become an error text and
    // not a crash.
    lv2host::Instance none(nullptr, kLayout, "/b/quessa.lv2");
    EXPECT_FALSE(none.instantiate(48000.0));
    EXPECT_EQ("no LV2 descriptor to make an instance of", none.error());
}

TEST_F(Lv2Host, EveryControlPortHasItsOwnCell) {
    lv2host::Instance instance(&kFull, kLayout, "/b");
    ASSERT_TRUE(instance.instantiate(48000.0));
    instance.connectControls();
    std::set<void*> cells;
    for (uint32_t port = 0; port < kLayout.ports(); ++port) {
        SCOPED_TRACE(port);
        // Ports 0 to 3 are audio: they have no cell and stay unconnected until run().
        if (port < 4) {
            EXPECT_EQ(nullptr, record.ports[port]) << "audio is connected per run";
            EXPECT_EQ(nullptr, instance.cell(port));
            continue;
        }
        EXPECT_EQ(instance.cell(port), record.ports[port]);
        cells.insert(record.ports[port]);
    }
    // Nothing may be connected past the latency port: index 17 is the first one outside the
    // layout.
    EXPECT_EQ(nullptr, record.ports[kLayout.ports()]);
    EXPECT_EQ(nullptr, instance.cell(kLayout.ports()));
    // Ten inputs, two meters and the latency make 13. The set drops duplicates, so two ports
    // sharing a cell would give a smaller number.
    EXPECT_EQ(13u, cells.size());
    EXPECT_EQ(0u, cells.count(nullptr));
    // The accessors reach the cells the plug-in writes and reads.
    EXPECT_EQ(record.ports[4], &instance.control(0));
    // The last input, 9, is at port 4 + 9 = 13. The writes below go through the recorded pointers,
    // as a plug-in's own would, and must show in the accessors.
    EXPECT_EQ(record.ports[13], &instance.control(9));
    *static_cast<float*>(record.ports[14]) = -3.0f;
    *static_cast<float*>(record.ports[15]) = -9.0f;
    *static_cast<float*>(record.ports[16]) = 40.0f;
    EXPECT_EQ(-3.0f, instance.meter(0));
    EXPECT_EQ(-9.0f, instance.meter(1));
    EXPECT_EQ(40.0f, instance.latency());
}

TEST_F(Lv2Host, RunConnectsTheAudioBuffersFirstInPlaceToo) {
    lv2host::Instance instance(&kFull, kLayout, "/b");
    ASSERT_TRUE(instance.instantiate(48000.0));
    // Left without values, since the recording plug-in does not read samples.
    float a[8], b[8], c[8], d[8];
    float* in[2] = {a, b};
    float* out[2] = {c, d};
    struct Case {
        const char* name;
        float* const* outputs;
        uint32_t frames;
    };
    // The second run uses the same instance with the inputs as outputs, so ports 2 and 3 must move
    // from c and d to a and b. A host that connected audio only on its first run would fail here.
    for (const Case& k : {Case{"own buffers", out, 8}, Case{"in place", in, 3}}) {
        SCOPED_TRACE(k.name);
        instance.run(in, k.outputs, k.frames);
        EXPECT_EQ(a, record.ports[0]);
        EXPECT_EQ(b, record.ports[1]);
        EXPECT_EQ(k.outputs[0], record.ports[2]);
        EXPECT_EQ(k.outputs[1], record.ports[3]);
        EXPECT_EQ(k.frames, record.frames);
        EXPECT_EQ("run", record.calls.back());
    }
}

// Covers both ways to end an instance, cleanup() and the destructor. Deactivate must come before
// cleanup, and only after an activate; kBare has neither function, so the host has to skip the
// null pointers.
TEST_F(Lv2Host, CleanupDeactivatesAnActiveInstanceFirst) {
    struct Case {
        const char* name;
        const LV2_Descriptor* descriptor;
        bool activate;
        bool byDestructor;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"active", &kFull, true, false, {"instantiate", "activate", "deactivate", "cleanup"}},
        {"active, destroyed",
         &kFull,
         true,
         true,
         {"instantiate", "activate", "deactivate", "cleanup"}},
        {"never active", &kFull, false, true, {"instantiate", "cleanup"}},
        {"no activate or deactivate", &kBare, true, true, {"instantiate", "cleanup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case clears the record itself.
        record = Record();
        {
            // Lives in an inner block so that the destructor has run, and its calls are recorded,
            // before the lists are compared.
            lv2host::Instance instance(c.descriptor, kLayout, "/b");
            ASSERT_TRUE(instance.instantiate(48000.0));
            if (c.activate) {
                instance.activate();
                // Holds for kBare as well: the host counts the instance as active even when the
                // plug-in has no activate to call.
                EXPECT_TRUE(instance.active());
            }
            if (!c.byDestructor) {
                instance.cleanup();
                EXPECT_FALSE(instance.ok());
                EXPECT_FALSE(instance.active());
                EXPECT_EQ("urn:quessa:test:full's instance is cleaned up", instance.error());
                // Neither this second call nor the destructor after it may add to the record: the
                // expected list has a single cleanup.
                instance.cleanup(); // nothing more
            }
        }
        EXPECT_EQ(c.calls, record.calls);
    }
}

} // namespace
} // namespace quessa::testing
