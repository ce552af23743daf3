// One CLAP plug-in library loaded with dlopen: its entry record, initialised with the
// library's path, its plug-in factory and any other factory it offers.
#pragma once

#include "formats/clap/ClapAbi.h"

#include <string>

namespace claphost {

class Library {
public:
    // Loads the library and calls its entry's init; never throws. Check error() afterwards.
    explicit Library(std::string path);
    ~Library(); // deinit, then unloads it: destroy every instance it made first
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::string& path() const { return path_; }
    // The entry record, or null when the library has none.
    const clap_plugin_entry_t* entry() const { return entry_; }
    // The plug-in factory, or null when init failed or the library gives none.
    const clap_plugin_factory_t* factory() const { return factory_; }
    // The entry's factory with `id` (get_factory), or null when init failed or it has none.
    const void* factoryWithId(const char* id) const;
    // Why the library can't make plug-ins, as one line naming its path; empty when it can.
    const std::string& error() const { return error_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
    bool initialised_ = false;
    std::string error_;
};

} // namespace claphost
