// A service library as a debugger sees it: a file with four entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace test {

struct EntryPoints {
    using Callback = void (*)(int32_t);

    int32_t (*initializeService)(const char*, int32_t*, uint32_t*, int32_t*, char**, Callback,
                                 int32_t, int32_t**, uint32_t**, int32_t**, char***, Callback*,
                                 uint32_t*, Callback, int32_t, const char*) = nullptr;
    int32_t (*negotiate)(int32_t) = nullptr;
    void (*driveIdle)(int32_t) = nullptr;
    void (*shutdownService)(int32_t) = nullptr;
};

class Library {
public:
    // Loads the file until this object goes. Throws std::runtime_error.
    explicit Library(std::string path);
    // For a program that has the library's code linked in.
    Library(const EntryPoints& entry_points, std::string path);

    const EntryPoints& entryPoints() const { return entry_points_; }
    const std::string& path() const { return path_; }

    // Any export of a loaded file. Throws std::runtime_error when there is none of that name.
    template <typename Function>
    Function* function(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    std::string path_;
    std::shared_ptr<void> handle_;
    EntryPoints entry_points_;
};

}  // namespace test
