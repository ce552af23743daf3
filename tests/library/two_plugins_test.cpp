// Every edition's factory with a list of two plug-ins (TwoPlugins.cpp): LV2's lv2_descriptor,
// VST 3's classes and CLAP's plug-in factory offer both, in the list's order, and make each;
// VST 2.x builds one library per entry, each carrying its own.
#include "TwoPlugins.h"

#include "clap/Instance.h"
#include "clap/Library.h"
#include "vst2/Host.h"
#include "vst2/Instance.h"
#include "vst2/Library.h"
#include "vst3/Factory.h"

#include <lv2/core/lv2.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace qvx::testing {
namespace {

// The first plug-in's identifiers are spelled out here, so a change to the ones the libraries
// offer shows up as a failure.
constexpr const char* kQuessaLv2Uri = "urn:orvenna:quessa";
constexpr const char* kQuessaClapId = "com.orvenna.quessa";
constexpr int32_t kQuessaVst2Id = 0x5A713465; // "Zq4e"

TEST(TwoPluginsPerLibrary, Vst2BuildsALibraryPerEntry) {
    struct Case {
        const char* path;
        const char* name;
        int32_t uniqueId;
        int32_t parameters;
    };
    // The order is that of the plug-in list; the last column is the parameter count, which differs
    // between the two and so tells them apart besides name and id.
    const Case cases[] = {
        {QUESSA_TWO_VST2_FIRST, "Quessa", kQuessaVst2Id, 12},
        {QUESSA_TWO_VST2_SECOND, kSecondPluginName, kSecondPluginVst2Id, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        vst2host::Library library(c.path);
        ASSERT_EQ(library.error(), "");
        vst2host::Host host;
        // Declared last and therefore destroyed first, while the host and the library it was given
        // still exist.
        vst2host::Instance instance(library.entry(), &host);
        ASSERT_EQ(instance.problem(c.path), "");
        EXPECT_EQ(instance.effectName(), c.name);
        EXPECT_EQ(instance.effect()->uniqueID, c.uniqueId);
        EXPECT_EQ(instance.effect()->numParams, c.parameters);
    }
}

// Uses the LV2 C interface directly: first identity and creation for both indices, then a run of
// the second plug-in to show that its descriptor is tied to its own processing.
TEST(TwoPluginsPerLibrary, Lv2DescribesBothAndInstantiatesEach) {
    void* library = dlopen(QUESSA_TWO_LV2, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    const char* const uris[] = {kQuessaLv2Uri, kSecondPluginLv2Uri};
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(uris[k]);
        const LV2_Descriptor* d = entry(k);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->URI, uris[k]);
        // LV2 ends the feature list with a null pointer, so this is an empty list: instantiation
        // has to succeed without host features, and with a bundle path that does not exist.
        const LV2_Feature* const features[] = {nullptr};
        LV2_Handle handle = d->instantiate(d, 48000.0, "/nonexistent/", features);
        ASSERT_NE(handle, nullptr);
        d->cleanup(handle);
    }
    // An LV2 host counts up until it gets null, so the index after the last plug-in must return
    // it.
    EXPECT_EQ(entry(2), nullptr);

    // The second descriptor makes the second plug-in: its two channels at its level, 0.5.
    const LV2_Descriptor* second = entry(1);
    const LV2_Feature* const features[] = {nullptr};
    LV2_Handle handle = second->instantiate(second, 48000.0, "/nonexistent/", features);
    ASSERT_NE(handle, nullptr);
    // At level 0.5 the channels should give 0.5 * 0.5 = 0.25 and -1.0 * 0.5 = -0.5. Different
    // inputs reveal swapped channels, and these values are exact in binary, so they can be
    // compared with ==.
    std::vector<float> in[2] = {std::vector<float>(64, 0.5f), std::vector<float>(64, -1.0f)};
    std::vector<float> out[2] = {std::vector<float>(64), std::vector<float>(64)};
    float level = 0.5f;
    // Starts at a value the plug-in should not report, so reading 0 below proves that run() wrote
    // the port.
    float latency = -1.0f;
    for (uint32_t c = 0; c < 2; ++c) {
        // Ports 0 and 1 are the inputs, 2 and 3 the outputs, 4 the level and 5 the latency. They
        // have to be connected before run(), which works on these addresses.
        second->connect_port(handle, c, in[c].data());
        second->connect_port(handle, 2 + c, out[c].data());
    }
    second->connect_port(handle, 4, &level);
    second->connect_port(handle, 5, &latency);
    second->activate(handle);
    second->run(handle, 64);
    // The last frame of one channel and the first of the other: the level holds from the start and
    // through to the end of the block.
    EXPECT_EQ(out[0][63], 0.25f);
    EXPECT_EQ(out[1][0], -0.5f);
    EXPECT_EQ(latency, 0.0f);
    second->deactivate(handle);
    second->cleanup(handle);
    dlclose(library);
}

TEST(TwoPluginsPerLibrary, Vst3FactoryHasBothClassesAndMakesEach) {
    void* library = dlopen(QUESSA_TWO_VST3, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto getFactory = reinterpret_cast<void* (*)()>(dlsym(library, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    // A VST 3 interface pointer points to an object that begins with its function table, hence the
    // double pointer and v3_cpp_obj() around each call.
    auto** factory = static_cast<v3_plugin_factory**>(getFactory());
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(v3_cpp_obj(factory)->num_classes(factory), 2);
    const char* const names[] = {"Quessa", kSecondPluginName};
    const int32_t parameters[] = {13, 1}; // Quessa's twelve and its program list
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(names[k]);
        v3_class_info info{};
        ASSERT_EQ(v3_cpp_obj(factory)->get_class_info(factory, k, &info), V3_OK);
        EXPECT_STREQ(info.name, names[k]);
        v3_component** component = nullptr;
        // Created from the class id just read, so the listing and the creation are checked against
        // each other.
        ASSERT_EQ(vst3host::createComponent(factory, info.class_id, component), V3_OK);
        ASSERT_NE(component, nullptr);
        // The controller is asked for on the component itself. The query hands out a reference of
        // its own, so both pointers are released, before the library is unloaded.
        auto** controller = vst3host::query<v3_edit_controller>(component, v3_edit_controller_iid);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(v3_cpp_obj(controller)->get_parameter_count(controller), parameters[k]);
        v3_cpp_obj_unref(controller);
        v3_cpp_obj_unref(component);
    }
    // Valid indices are 0 and 1; the factory must refuse the one after them.
    v3_class_info none{};
    EXPECT_NE(v3_cpp_obj(factory)->get_class_info(factory, 2, &none), V3_OK);
    dlclose(library);
}

TEST(TwoPluginsPerLibrary, ClapFactoryListsBothAndCreatesEach) {
    claphost::Library library(QUESSA_TWO_CLAP);
    ASSERT_EQ(library.error(), "");
    const clap_plugin_factory_t* factory = library.factory();
    ASSERT_EQ(factory->get_plugin_count(factory), 2u);
    const char* const ids[] = {kQuessaClapId, kSecondPluginClapId};
    // Quessa has 12 here against 13 in VST 3, where the program list counts as a parameter.
    const uint32_t parameters[] = {12, 1};
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(ids[k]);
        const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, k);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->id, ids[k]);
        // Creation goes by id, not by index, so the new instance's descriptor is checked too: a
        // factory that made the same plug-in for both ids would fail here.
        claphost::Instance instance(library, ids[k]);
        ASSERT_EQ(instance.problem(), "");
        EXPECT_STREQ(instance.descriptor()->id, ids[k]);
        EXPECT_EQ(instance.parameterCount(), parameters[k]);
    }
    // An index equal to the count must give null, not a descriptor.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 2), nullptr);
}

} // namespace
} // namespace qvx::testing
