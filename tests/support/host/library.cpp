#include "support/host/library.h"

#include <stdexcept>
#include <utility>

#include "support/host/os.h"

namespace test {

Library::Library(std::string path)
    : path_(std::move(path)), handle_(os::load_library(path_), &os::unload_library) {
    const auto bind = [this]<typename Function>(Function*& entry, const char* name) {
        entry = function<Function>(name);
    };
    bind(entry_points_.initializeService, "initializeService");
    bind(entry_points_.negotiate, "negotiate");
    bind(entry_points_.driveIdle, "driveIdle");
    bind(entry_points_.shutdownService, "shutdownService");
}

Library::Library(const EntryPoints& entry_points, std::string path)
    : path_(std::move(path)), entry_points_(entry_points) {}

void* Library::symbol(const char* name) const {
    void* address = handle_ ? os::find_symbol(handle_.get(), name) : nullptr;
    if (!address) throw std::runtime_error(path_ + " does not export " + name);
    return address;
}

}  // namespace test
