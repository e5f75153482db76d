// Makes a folder the working directory for a while.
#pragma once

#include <filesystem>
#include <string>

#include "shared/indgensys/full_paths.h"

namespace test {

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& folder) { enter(folder); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() { enter(previous_); }

private:
    static void enter(const std::filesystem::path& folder) {
        std::filesystem::current_path(folder);
        gen_forget_cwd();
    }

    std::filesystem::path previous_ = std::filesystem::current_path();
};

}  // namespace test
