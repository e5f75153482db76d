/*
 * Builds the paths of files in the running program's own directory, whatever the working directory
 * is, and adds the platform's prefix and suffix to the names of programs and libraries.
 */
#include "support/build_output.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

namespace test {
namespace {

#ifdef _WIN32
constexpr const char* kProgramSuffix = ".exe";
constexpr const char* kLibraryPrefix = "";
constexpr const char* kLibrarySuffix = ".dll";

std::filesystem::path running_program() {
    char path[MAX_PATH] = "";
    // A null module stands for the program's own executable.
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}
#else
constexpr const char* kProgramSuffix = "";
constexpr const char* kLibraryPrefix = "lib";
constexpr const char* kLibrarySuffix = ".so";

std::filesystem::path running_program() {
    // On Linux this link leads to the running executable.
    return std::filesystem::read_symlink("/proc/self/exe");
}
#endif

}  // namespace

std::string built_file(std::string_view name) {
    return (running_program().parent_path() / name).string();
}

std::string built_program(std::string_view name) {
    return built_file(name) + kProgramSuffix;
}

// For example, "flash" gives libflash.so, or flash.dll on Windows.
std::string built_library(std::string_view name) {
    return built_file(kLibraryPrefix + std::string(name) + kLibrarySuffix);
}

}  // namespace test
