#include "platform/module.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/system_function.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // NOLINT(bugprone-reserved-identifier): the linker's

namespace platform {
namespace {

std::string module_file_name(HMODULE module) {
    // A name that fills the buffer may have been cut short.
    constexpr size_t kLongestPath = 32768;
    for (std::string path(MAX_PATH, '\0');; path.resize(2 * path.size())) {
        const DWORD length =
            GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) return path.substr(0, length);
        if (path.size() >= kLongestPath) return {};
    }
}

bool holds_this_code(HMODULE module) {
    MODULEINFO image{};
    if (!GetModuleInformation(GetCurrentProcess(), module, &image, sizeof image)) return false;
    const auto code = reinterpret_cast<uintptr_t>(&holds_this_code);
    return code - reinterpret_cast<uintptr_t>(image.lpBaseOfDll) < image.SizeOfImage;
}

}  // namespace

ModuleFile this_module_file() {
    using Failure = ModuleFile::Failure;
    constexpr size_t kMostModules = 512;
    HMODULE modules[kMostModules];
    DWORD list_size = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &list_size)) {
        return {.failure = Failure::NoModuleList};
    }
    const size_t count = std::min<size_t>(list_size, sizeof modules) / sizeof(HMODULE);
    for (const HMODULE module : std::span(modules, count)) {
        if (!holds_this_code(module)) continue;
        ModuleFile file{module_file_name(module)};
        if (file.path.empty()) file.failure = Failure::NoFileName;
        return file;
    }
    return {.failure = count == kMostModules ? Failure::TooManyModules : Failure::None};
}

std::string running_program_file() {
    return module_file_name(nullptr);
}

std::span<std::byte> switch_section() {
    constexpr char kName[] = "gswitch";
    auto* base = reinterpret_cast<std::byte*>(&__ImageBase);
    asm("" : "+r"(base));  // the compiler takes the image to end with its first header
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
    for (const IMAGE_SECTION_HEADER& section :
         std::span(IMAGE_FIRST_SECTION(headers), headers->FileHeader.NumberOfSections)) {
        if (std::memcmp(section.Name, kName, sizeof kName) == 0) {
            return {base + section.VirtualAddress, section.Misc.VirtualSize};
        }
    }
    return {};
}

void set_normal_memory_priority() {
    constexpr int kProcessPagePriority = 39;  // NTDLL's class, absent from the user-mode headers
    using SetInformation = LONG WINAPI(HANDLE, int, void*, ULONG);
    const HANDLE process = GetCurrentProcess();
    if (GetPriorityClass(process) != NORMAL_PRIORITY_CLASS) return;
    MEMORY_PRIORITY_INFORMATION normal{.MemoryPriority = MEMORY_PRIORITY_NORMAL};
    if (auto* set = system_function<SetInformation>("KERNEL32", "SetProcessInformation")) {
        set(process, ProcessMemoryPriority, &normal, sizeof normal);
    } else if (auto* native = system_function<SetInformation>("NTDLL", "NtSetInformationProcess")) {
        native(process, kProcessPagePriority, &normal, sizeof normal);
    }
}

}  // namespace platform
