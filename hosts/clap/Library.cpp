/*
 * Brings a plug-in library up in steps: open it, find its entry, check the version, init, fetch
 * the factory. The first step that fails leaves its reason in error_ and ends the constructor, and
 * the destructor undoes only what was reached.
 */
#include "clap/Library.h"

#include <dlfcn.h>

#include <utility>

namespace claphost {

Library::Library(std::string path) : path_(std::move(path)) {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = "cannot load plug-in library " + path_ + ": " + (why ? why : "unknown reason");
        return;
    }
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    if (entry_ == nullptr) {
        error_ = path_ + " is not a CLAP plug-in: it has no clap_entry";
        return;
    }
    if (!clap_version_is_compatible(entry_->clap_version) || entry_->init == nullptr ||
        entry_->get_factory == nullptr) {
        error_ = path_ + ": its clap_entry is not of a CLAP version this host reads";
        return;
    }
    if (!entry_->init(path_.c_str())) {
        error_ = path_ + ": the entry's init failed";
        return;
    }
    // Set before the factory is fetched, so a library without a plug-in factory still answers
    // factoryWithId and still gets its deinit.
    initialised_ = true;
    factory_ =
        static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory_ == nullptr) {
        error_ = path_ + " gives no plug-in factory";
    }
}

const void* Library::factoryWithId(const char* id) const {
    return initialised_ && id != nullptr ? entry_->get_factory(id) : nullptr;
}

// The entry record lives inside the loaded library, so deinit has to run before dlclose.
Library::~Library() {
    if (initialised_ && entry_->deinit != nullptr) {
        entry_->deinit();
    }
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

} // namespace claphost
