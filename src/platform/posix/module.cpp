#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>

// The linker defines these around the section.
extern "C" [[gnu::visibility("hidden")]] std::byte section_start[] asm("__start_gswitch");
extern "C" [[gnu::visibility("hidden")]] std::byte section_end[] asm("__stop_gswitch");

namespace platform {

ModuleFile this_module_file() {
    Dl_info symbol{};
    void* module = nullptr;
    if (!dladdr1(section_start, &symbol, &module, RTLD_DL_LINKMAP)) {
        return {.failure = ModuleFile::Failure::NoModuleList};
    }
    // The loader leaves the main program unnamed.
    const char* name = static_cast<const link_map*>(module)->l_name;
    ModuleFile file{*name ? name : running_program_file()};
    if (file.path.empty()) file.failure = ModuleFile::Failure::NoFileName;
    return file;
}

std::string running_program_file() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, length) : "";
}

std::span<std::byte> switch_section() {
    return {section_start, section_end};
}

void set_normal_memory_priority() {}

}  // namespace platform
