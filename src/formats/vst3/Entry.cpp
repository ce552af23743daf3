// The VST 3 edition's library: the plug-in factory and the module entry points. The factory
// is one constant object without state; it describes a class for each plug-in of the
// library's list, from its description, and builds components.
#include "formats/vst3/Component.h"
#include "formats/vst3/Interfaces.h"
#include "formats/vst3/Text.h"
#include "framework/PluginList.h"

#include <cstdio>
#include <cstring>

namespace qvx::vst3 {
namespace {

constexpr int32_t kManyInstances = 0x7FFFFFFF;
constexpr int32_t kUnicodeFactory = 0x10;
constexpr const char* kSdkVersion = "VST 3.7.0";

// VST 3's category of an audio effect's component class.
constexpr const char* kAudioModuleClass = "Audio Module Class";

struct Factory {
    const v3_plugin_factory_cpp* table;
};

// One class of the factory: texts of a plug-in's description, valid while the library is
// loaded.
struct Identity {
    const uint8_t* classId = nullptr; // 16 bytes
    const char* category = kAudioModuleClass;
    const char* subCategories = "";
    const char* name = "";
    const char* vendor = "";
    const char* version = "";
};

Identity identityOf(const PluginDescription& d) {
    Identity identity;
    identity.classId = d.vst3.componentId;
    identity.subCategories = d.vst3.category;
    identity.name = d.name;
    identity.vendor = d.vendor;
    identity.version = d.versionText;
    return identity;
}

bool hasClassId(const uint8_t* id) {
    for (size_t k = 0; k < 16; ++k) {
        if (id[k] != 0) {
            return true;
        }
    }
    return false;
}

// The factory's classes: one per plug-in of the list when each names its class id, none
// otherwise.
int32_t classCount() {
    const PluginList& plugins = libraryPlugins();
    for (int32_t k = 0; k < plugins.size(); ++k) {
        if (!hasClassId(plugins.at(k)->describe().vst3.componentId)) {
            return 0;
        }
    }
    return plugins.size();
}

void copyText(char* text, size_t size, const char* source) {
    std::snprintf(text, size, "%s", source);
}

v3_result factoryInfo(v3_factory_info* info) {
    if (info == nullptr) {
        return V3_INVALID_ARG;
    }
    std::memset(info, 0, sizeof *info);
    const PluginEntry* first = libraryPlugins().at(0);
    copyText(info->vendor, sizeof info->vendor, first != nullptr ? first->describe().vendor : "");
    info->flags = kUnicodeFactory;
    return V3_OK;
}

// The class at index, or false (with an answer for the host) when there is none.
bool classIdentity(int32_t index, Identity& identity, v3_result& rc) {
    if (index < 0 || index >= classCount()) {
        rc = V3_INVALID_ARG;
        return false;
    }
    identity = identityOf(libraryPlugins().at(index)->describe());
    rc = V3_OK;
    return true;
}

// The three class records begin alike: the class id, how many instances, the category. The
// record for the class at index gets those, then fill adds what its version of the record
// says; the host gets an error answer when there is no such class.
template <class Info, class Fill> v3_result answerClassInfo(int32_t index, Info* info, Fill fill) {
    if (info == nullptr) {
        return V3_INVALID_ARG;
    }
    Identity identity;
    v3_result rc = V3_OK;
    if (!classIdentity(index, identity, rc)) {
        return rc;
    }
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->class_id, identity.classId, sizeof info->class_id);
    info->cardinality = kManyInstances;
    copyText(info->category, sizeof info->category, identity.category);
    fill(*info, identity);
    return V3_OK;
}

v3_result classInfo(int32_t index, v3_class_info* info) {
    return answerClassInfo(index, info, [](v3_class_info& record, const Identity& identity) {
        copyText(record.name, sizeof record.name, identity.name);
    });
}

v3_result classInfo2(int32_t index, v3_class_info_2* info) {
    return answerClassInfo(index, info, [](v3_class_info_2& record, const Identity& identity) {
        copyText(record.name, sizeof record.name, identity.name);
        record.class_flags = 0; // processor and controller are one object
        copyText(record.sub_categories, sizeof record.sub_categories, identity.subCategories);
        copyText(record.vendor, sizeof record.vendor, identity.vendor);
        copyText(record.version, sizeof record.version, identity.version);
        copyText(record.sdk_version, sizeof record.sdk_version, kSdkVersion);
    });
}

v3_result classInfo3(int32_t index, v3_class_info_3* info) {
    return answerClassInfo(index, info, [](v3_class_info_3& record, const Identity& identity) {
        toUtf16(record.name, 64, identity.name);
        record.class_flags = 0;
        copyText(record.sub_categories, sizeof record.sub_categories, identity.subCategories);
        toUtf16(record.vendor, 64, identity.vendor);
        toUtf16(record.version, 64, identity.version);
        toUtf16(record.sdk_version, 64, kSdkVersion);
    });
}

v3_result createInstance(const v3_tuid requested, const v3_tuid iid, void** object) {
    if (object == nullptr) {
        return V3_INVALID_ARG;
    }
    *object = nullptr;
    if (requested == nullptr || iid == nullptr) {
        return V3_INVALID_ARG;
    }
    const int32_t classes = classCount();
    for (int32_t k = 0; k < classes; ++k) {
        const PluginEntry& entry = *libraryPlugins().at(k);
        if (sameId(requested, entry.describe().vst3.componentId)) {
            return createComponent(entry, iid, object);
        }
    }
    return V3_NO_INTERFACE;
}

v3_result V3_API factoryQuery(void* self, const v3_tuid iid, void** object) {
    if (object == nullptr) {
        return V3_INVALID_ARG;
    }
    *object = nullptr;
    if (iid == nullptr) {
        return V3_INVALID_ARG;
    }
    if (sameId(iid, v3_funknown_iid) || sameId(iid, v3_plugin_factory_iid) ||
        sameId(iid, v3_plugin_factory_2_iid) || sameId(iid, v3_plugin_factory_3_iid)) {
        *object = self;
        return V3_OK;
    }
    return V3_NO_INTERFACE;
}

// The factory lives as long as the library: counting its references changes nothing.
uint32_t V3_API factoryRef(void*) {
    return 1;
}

const v3_plugin_factory_cpp kFactoryTable = {
    {&factoryQuery, &factoryRef, &factoryRef},
    {
        [](void*, v3_factory_info* info) { return factoryInfo(info); },
        [](void*) -> int32_t { return classCount(); },
        [](void*, int32_t index, v3_class_info* info) { return classInfo(index, info); },
        [](void*, const v3_tuid classId, const v3_tuid iid, void** object) {
            return createInstance(classId, iid, object);
        },
    },
    {[](void*, int32_t index, v3_class_info_2* info) { return classInfo2(index, info); }},
    {
        [](void*, int32_t index, v3_class_info_3* info) { return classInfo3(index, info); },
        [](void*, v3_funknown**) -> v3_result { return V3_OK; }, // set_host_context
    },
};

const Factory kFactory = {&kFactoryTable};

} // namespace

// Hosts hold the factory as a mutable interface pointer but never write through it.
void* factoryObject() {
    return const_cast<Factory*>(&kFactory);
}

} // namespace qvx::vst3

extern "C" {

__attribute__((visibility("default"))) void* GetPluginFactory() {
    return qvx::vst3::factoryObject();
}

// Hosts call these once after loading and before unloading the library; it keeps nothing.
__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit() {
    return true;
}
}
