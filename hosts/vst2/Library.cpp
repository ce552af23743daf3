/*
 * Loads a VST2 library and keeps its entry point. When loading or lookup fails, error_ says why
 * and the entry stays null; the destructor unloads whatever was opened.
 */
#include "vst2/Library.h"

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace vst2host {

Library::Library(std::string path, EntryNames names) : path_(std::move(path)) {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = "cannot load plug-in library " + path_ + ": " + (why ? why : "unknown reason");
        return;
    }
    void* found = symbol("VSTPluginMain");
    // The name main is tried only when the caller allows it and VSTPluginMain is absent.
    if (found == nullptr && names == EntryNames::VSTPluginMainOrMain) {
        found = symbol("main");
    }
    if (found == nullptr) {
        error_ = path_ + " is not a VST 2.x plug-in: it has no VSTPluginMain entry point";
        return;
    }
    // The pointer is copied bitwise because dlsym returns a data pointer.
    static_assert(sizeof(entry_) == sizeof(found), "function and data pointers differ");
    std::memcpy(&entry_, &found, sizeof(entry_));
}

Library::~Library() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* Library::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

} // namespace vst2host
