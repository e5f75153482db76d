#include "shared/indgen/file_magic.h"

#include <string>
#include <string_view>

#include "shared/genout.h"
#include "shared/indgen/file_status.h"

namespace {

constexpr size_t kLongestMagic = 11;
constexpr size_t kFamilyLength = 4;
constexpr std::string_view kElfMagic = "\177ELF";

constexpr struct {
    std::string_view magic;  // followed by LF
    ArchiveType type;
} kArchives[] = {
    {"!<arch>", ArchiveType::Common},
    {"<aiaff>", ArchiveType::Aiaff},
    {"!<elfa>", ArchiveType::Elfa},
    {"!<arch64>", ArchiveType::Common64},
};

std::string peek(FILE* stream, size_t count) {
    if (!stream) return {};
    const int64_t position = gen_ftell64(stream);
    std::string bytes(count, '\0');
    bytes.resize(std::fread(bytes.data(), 1, count, stream));
    gen_fseek64(stream, position, SEEK_SET);
    return bytes;
}

}  // namespace

ArchiveType gen_archive_type(FILE* stream, const char* name) {
    const std::string start = peek(stream, kLongestMagic);
    ArchiveType verdict = ArchiveType::NotAnArchive;
    for (const auto& [magic, type] : kArchives) {
        if (start.starts_with(magic.substr(0, kFamilyLength))) verdict = ArchiveType::Unrecognised;
        if (!start.starts_with(magic)) continue;
        const std::string_view line_end = std::string_view(start).substr(magic.size());
        if (line_end.starts_with('\n')) return type;
        if (line_end.starts_with("\r\n")) {
            gen_error(
                "archive file '%s' has had carriage-returns (\\r)\n"
                "\tinserted before new-lines (\\n) and is unusable.\n"
                "\tNOTE: This can be caused by some Windows archive managers, which\n"
                "\tcan corrupt binary files unless automatic CR/LF conversion is\n"
                "\texplicitly disabled.\n",
                name ? name : "<unknown>");
            return ArchiveType::Damaged;
        }
    }
    return verdict;
}

bool gen_is_elf_file(FILE* stream) {
    return peek(stream, kElfMagic.size()) == kElfMagic;
}
