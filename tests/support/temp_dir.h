// Private folders and whole-file access for tests.
#pragma once

#include <string>
#include <string_view>

namespace test {

// A new, empty folder that is removed with all it holds. Its paths are absolute and use '/'.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::string& parent_folder);
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Creates the file, and the folders that lead to it, and gives its path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::string path_;
};

// Both are byte-exact, and throw when they fail.
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

}  // namespace test
