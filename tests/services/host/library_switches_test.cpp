// The switches of the built library, read from its loaded image as a debugger would read them.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "jedecflash.h"
#include "shared/indgensys/environment.h"
#include "support/build_output.h"
#include "support/host/library.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

namespace {

std::span<const char> switch_section(const test::Library& library) {
#ifdef _WIN32
    const auto* base = reinterpret_cast<const char*>(GetModuleHandleA(library.path().c_str()));
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    for (const auto& section :
         std::span(IMAGE_FIRST_SECTION(headers), headers->FileHeader.NumberOfSections)) {
        if (std::memcmp(section.Name, "gswitch", 8) != 0) continue;
        return {base + section.VirtualAddress, section.Misc.VirtualSize};
    }
#else
    Dl_info loaded{};
    dladdr(reinterpret_cast<void*>(library.entryPoints().negotiate), &loaded);
    const std::string file = test::read_file(library.path());
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const std::span sections(reinterpret_cast<const Elf64_Shdr*>(&file[header->e_shoff]),
                             header->e_shnum);
    const char* names = &file[sections[header->e_shstrndx].sh_offset];
    for (const auto& section : sections) {
        if (std::strcmp(names + section.sh_name, "gswitch") != 0) continue;
        return {static_cast<const char*>(loaded.dli_fbase) + section.sh_addr, section.sh_size};
    }
#endif
    return {};
}

// "<value> from <source>" of the named record.
std::string state_of(const test::Library& library, const std::string& name) {
    const std::span<const char> section = switch_section(library);
    EXPECT_EQ(section.size(), 9U * 64);
    for (const char* record = section.data(); record < section.data() + section.size();
         record += 64) {
        if (*reinterpret_cast<const char* const*>(record) != name) continue;
        return std::to_string(record[8]) + " from " + std::to_string(record[28]);
    }
    return "missing";
}

TEST(LibrarySwitches, ComeFromDefaultEnvironmentFileAndArgumentsInRisingPrecedence) {
    const std::vector<std::string> names = {"RefTransportForDeliver", "ReportQVXLogStats",
                                            "VarnoLogArgsOnStartup", "HostProcessorsEnvVariable"};
    const test::TempDir dir;
    const std::string path = dir / "own copy.dll";
    std::filesystem::copy_file(test::built_library("jedecflash"), path);
    dir.write("own copy.gsw", names[2] + " 1\n" + names[3] + " 1\n");
    for (size_t i = 1; i < names.size(); ++i) gen_setenv(("QVX_GSW_" + names[i]).c_str(), "0");

    const test::Library library(path);
    EXPECT_EQ(state_of(library, names[3]), "1 from 2");
    auto* pass = library.function<decltype(GSwitch_SORegistrationCallback)>(
        "GSwitch_SORegistrationCallback");
    const char* const first[] = {"-QVXZRefTransportForDeliver", "-QVXZHostProcessorsEnvVariable"};
    const char* const second[] = {"host", "-QVXXHostProcessorsEnvVariable"};
    pass("host", 2, first);
    pass("host", 2, second);

    EXPECT_EQ(state_of(library, names[0]), "1 from 0");
    EXPECT_EQ(state_of(library, names[1]), "0 from 1");
    EXPECT_EQ(state_of(library, names[2]), "1 from 2");
    EXPECT_EQ(state_of(library, names[3]), "0 from 3");
    for (const std::string& name : names) gen_setenv(("QVX_GSW_" + name).c_str(), "");
}

}  // namespace
