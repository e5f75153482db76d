// The switches of the built library, read from its loaded image as a debugger would read them.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

template <typename Number>
Number little_endian(std::string_view bytes, size_t offset) {
    Number number = 0;
    for (size_t i = sizeof(Number); i-- > 0;) {
        number = static_cast<Number>(number << 8 | static_cast<uint8_t>(bytes.at(offset + i)));
    }
    return number;
}

// A library file as the linker wrote it, ELF or PE, read without the system's loader: its
// sections, and the texts that its pointers name before anything relocates them.
class LibraryFile {
public:
    explicit LibraryFile(std::string bytes) : bytes_(std::move(bytes)) {
        if (bytes_.starts_with("\x7f"
                               "ELF")) {
            readElf();
        } else if (bytes_.starts_with("MZ")) {
            readPe();
        }
    }

    std::string_view section(std::string_view name) const {
        for (const Section& section : sections_) {
            if (section.name == name) return view().substr(section.offset, section.size);
        }
        return {};
    }

    std::string text_at(uint64_t pointer) const {
        const uint64_t address = pointer - image_base_;
        for (const Section& section : sections_) {
            if (address < section.address || address - section.address >= section.size) continue;
            return std::string(view().substr(section.offset + (address - section.address)).data());
        }
        return "(outside the sections)";
    }

private:
    struct Section {
        std::string name;
        uint64_t address = 0;  // relative to the image base
        uint64_t offset = 0;   // in the file
        uint64_t size = 0;     // what the file holds of it
    };

    std::string_view view() const { return bytes_; }

    void readElf() {
        constexpr uint32_t kNoBits = 8;
        const auto table = little_endian<uint64_t>(bytes_, 0x28);
        const auto entry_size = little_endian<uint16_t>(bytes_, 0x3a);
        const auto count = little_endian<uint16_t>(bytes_, 0x3c);
        const auto names = table + entry_size * little_endian<uint16_t>(bytes_, 0x3e);
        const auto name_table = little_endian<uint64_t>(bytes_, names + 24);
        for (uint16_t i = 0; i < count; ++i) {
            const std::string_view header = view().substr(table + i * entry_size, entry_size);
            if (little_endian<uint32_t>(header, 4) == kNoBits) continue;
            sections_.push_back({view().data() + name_table + little_endian<uint32_t>(header, 0),
                                 little_endian<uint64_t>(header, 16),
                                 little_endian<uint64_t>(header, 24),
                                 little_endian<uint64_t>(header, 32)});
        }
    }

    void readPe() {
        constexpr size_t kSectionHeaderSize = 40;
        constexpr size_t kNameSize = 8;
        const auto signature = little_endian<uint32_t>(bytes_, 0x3c);
        const size_t file_header = signature + 4;
        const auto count = little_endian<uint16_t>(bytes_, file_header + 2);
        const size_t optional_header = file_header + 20;
        image_base_ = little_endian<uint64_t>(bytes_, optional_header + 24);
        const size_t table = optional_header + little_endian<uint16_t>(bytes_, file_header + 16);
        for (uint16_t i = 0; i < count; ++i) {
            const std::string_view header =
                view().substr(table + i * kSectionHeaderSize, kSectionHeaderSize);
            const std::string_view name = header.substr(0, kNameSize);
            sections_.push_back({std::string(name.substr(0, name.find('\0'))),
                                 little_endian<uint32_t>(header, 12),
                                 little_endian<uint32_t>(header, 20),
                                 std::min(little_endian<uint32_t>(header, 8),
                                          little_endian<uint32_t>(header, 16))});
        }
    }

    std::string bytes_;
    uint64_t image_base_ = 0;
    std::vector<Section> sections_;
};

// The order in which a debugger lists the records and registration meets them.
TEST(LibrarySwitches, LieInTheBuiltFileInTheirOwnOrderWithTheirDefaults) {
    constexpr size_t kRecordSize = 64;
    const std::pair<std::string, char> expected[] = {
        {"DelaySvcRouterEnvVarPassing", 1},
        {"FixOutOfOrderSTPTagFinding", 1},
        {"RefTransportForDeliver", 1},
        {"FixSocketActivityStarvation", 1},
        {"FixNotifySocketActivityObjectSignal", 1},
        {"ReportQVXLogStats", 1},
        {"HostProcessorsEnvVariable", 1},
        {"VarnoLogArgsOnStartup", 1},
        {"SampleGSwitch", 0},
    };
    const LibraryFile file(test::read_file(test::built_library("jedecflash")));
    const std::string_view section = file.section("gswitch");
    ASSERT_EQ(section.size(), std::size(expected) * kRecordSize);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const std::string_view record = section.substr(i * kRecordSize, kRecordSize);
        EXPECT_EQ(file.text_at(little_endian<uint64_t>(record, 0)), expected[i].first) << i;
        EXPECT_EQ(record[8], expected[i].second) << expected[i].first;
        EXPECT_EQ(little_endian<uint64_t>(record, 16), 0U) << "not yet registered";
        EXPECT_EQ(little_endian<uint32_t>(record, 28), 0U) << "compiled in";
        EXPECT_NE(little_endian<uint32_t>(record, 40), 0U) << "the line of the definition";
        // Neither read nor registered, and nothing in the reserved bytes.
        for (const auto& [offset, size] : {std::pair{9, 7}, {24, 4}, {44, 20}}) {
            EXPECT_EQ(record.substr(offset, size), std::string(size, '\0'))
                << expected[i].first << " at " << offset;
        }
    }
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
