// One plug-in library loaded with dlopen, and its VST 2.x entry point.
#pragma once

#include "formats/vst2/vst2.h"

#include <string>

namespace vst2host {

// A plug-in's entry point: makes one effect record that calls `audioMaster`.
using EntryPoint = vst2::AEffect* (*)(vst2::HostCallback audioMaster);

class Library {
public:
    // The names the entry point is looked up by.
    enum class EntryNames {
        VSTPluginMain,       // the format's own name
        VSTPluginMainOrMain, // also "main", the name older plug-ins export it under
    };

    // Loads the library; never throws. Check error() afterwards.
    explicit Library(std::string path, EntryNames names = EntryNames::VSTPluginMain);
    ~Library(); // unloads it: close every instance it made first
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::string& path() const { return path_; }
    bool loaded() const { return handle_ != nullptr; }
    // The entry point, or null when the library has none (or is not loaded).
    EntryPoint entry() const { return entry_; }
    // Why the library can't make instances, as one line naming its path: it could not be
    // loaded, or it has no entry point. Empty when entry() is there.
    const std::string& error() const { return error_; }
    // The named symbol, or null.
    void* symbol(const char* name) const;

private:
    std::string path_;
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
    std::string error_;
};

} // namespace vst2host
