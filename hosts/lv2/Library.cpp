/*
 * Reaches a library's plug-ins through one function pointer, found with dlsym or handed in by the
 * program. A failed load or lookup leaves that pointer null and a line in error_, and descriptor
 * then answers null.
 */
#include "lv2/Library.h"

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace lv2host {

Library::Library(std::string path) : path_(std::move(path)) {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = "cannot load plug-in library " + path_ + ": " + (why ? why : "unknown reason");
        return;
    }
    void* found = dlsym(handle_, "lv2_descriptor");
    if (found == nullptr) {
        error_ = path_ + " is not an LV2 plug-in library: it has no lv2_descriptor";
        return;
    }
    // The bits are copied because a cast from an object pointer to a function pointer is only
    // conditionally supported in C++.
    static_assert(sizeof(entry_) == sizeof(found), "function and data pointers differ");
    std::memcpy(&entry_, &found, sizeof(entry_));
    checkFirst();
}

Library::Library(DescriptorFunction entry) : entry_(entry) {
    if (entry_ == nullptr) {
        error_ = "no lv2_descriptor given";
        return;
    }
    checkFirst();
}

void Library::checkFirst() {
    if (entry_(0) == nullptr) {
        error_ = (path_.empty() ? std::string("the program's") : path_ + ":") +
                 " lv2_descriptor gives no plug-in at index 0";
    }
}

Library::~Library() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

const LV2_Descriptor* Library::descriptor(uint32_t index) const {
    return entry_ != nullptr ? entry_(index) : nullptr;
}

const LV2_Descriptor* Library::find(const char* uri) const {
    // The first null descriptor ends the search and is itself the answer for not found; the bound
    // keeps the index from wrapping back to 0.
    for (uint32_t i = 0; i != UINT32_MAX; ++i) {
        const LV2_Descriptor* d = descriptor(i);
        if (d == nullptr || (d->URI != nullptr && std::strcmp(d->URI, uri) == 0)) {
            return d;
        }
    }
    return nullptr;
}

} // namespace lv2host
