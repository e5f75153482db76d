// The image that this code was linked into, and the program that loaded it.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace platform {

struct ModuleFile {
    enum class Failure { None, NoModuleList, NoFileName, TooManyModules };

    std::string path;  // empty when it could not be had
    Failure failure = Failure::None;
};

ModuleFile this_module_file();

// Empty when it cannot be had.
std::string running_program_file();

// This image's section "gswitch".
std::span<std::byte> switch_section();

// Undoes a lowered memory priority that a process of normal priority inherited.
void set_normal_memory_priority();

}  // namespace platform
