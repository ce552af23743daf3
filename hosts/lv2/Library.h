// One LV2 plug-in library and its descriptor function: loaded with dlopen and looked up as
// lv2_descriptor, or a descriptor function linked into the program itself.
#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>

namespace lv2host {

// A library's lv2_descriptor: the descriptor of its plug-in number `index`, or null past
// the last one.
using DescriptorFunction = const LV2_Descriptor* (*)(uint32_t index);

class Library {
public:
    // Loads the library file (a bundle's quessa.so, say); never throws. Check error()
    // afterwards.
    explicit Library(std::string path);
    // The descriptor function of a plug-in linked into this program: nothing to load.
    explicit Library(DescriptorFunction entry);
    ~Library(); // unloads it: clean every instance of its descriptors up first
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The file loaded; empty for a linked-in descriptor function.
    const std::string& path() const { return path_; }
    DescriptorFunction entry() const { return entry_; }
    // The descriptor with that index, or null (past the last one, or no entry).
    const LV2_Descriptor* descriptor(uint32_t index) const;
    // The descriptor whose URI is `uri`, or null.
    const LV2_Descriptor* find(const char* uri) const;
    // Why the library gives no plug-in, as one line naming its path: it could not be loaded,
    // it has no lv2_descriptor, or that gives no descriptor at index 0. Empty when it gives.
    const std::string& error() const { return error_; }

private:
    void checkFirst();

    std::string path_;
    void* handle_ = nullptr;
    DescriptorFunction entry_ = nullptr;
    std::string error_;
};

} // namespace lv2host
