#include "shared/indgensys/temp_files.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/kept_text.h"
#include "shared/indgensys/process.h"
#include "shared/libvp.h"

namespace {

constexpr std::string_view kBase32Digits = "0123456789abcdefghijklmnopqrstuv";
constexpr std::string_view kDirectoryLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kProcessIdDigits = 7;
constexpr uint32_t kLastCounter = 0xFFFFF;
constexpr int kCreateAttempts = 3;

constinit KeptText temp_directory;
constinit uint32_t name_counter = 0;

const char* choose_temp_directory(const char* fallback) {
    for (const char* candidate :
         {gen_getenv("TMP"), gen_getenv("TEMP"), fallback, platform::kDefaultTempDirectory}) {
        if (candidate && *candidate && V_access(candidate, kAccessRead) == 0) return candidate;
    }
    return ".";
}

std::string base32(uint32_t value, size_t min_digits) {
    std::string digits;
    for (; value != 0 || digits.size() < min_digits; value /= kBase32Digits.size()) {
        digits.insert(0, 1, kBase32Digits[value % kBase32Digits.size()]);
    }
    return digits;
}

// The stems to try, one for each attempt, each ending in its dot.
class Stems {
public:
    std::optional<std::string> next() {
        if (attempts_ == kLastCounter) return std::nullopt;
        if (attempts_++ == 0 && !chosen_.empty()) {
            return chosen_.ends_with('.') ? chosen_ : chosen_ + '.';
        }
        name_counter = name_counter % kLastCounter + 1;
        const std::string counted = base32(name_counter, 1) + '.';
        if (chosen_.empty()) return "qv_" + base32(gen_getpid(), kProcessIdDigits) + counted;
        const char* name = chosen_.c_str();
        return std::string(name, gen_path_tail(name)) + counted;
    }

private:
    std::string chosen_ = gen_getenv_default("BUILDER_TEMPORARY_NAME", "");
    uint32_t attempts_ = 0;
};

// Null when the name is taken.
HookText free_name(const char* dir, const std::string& stem, const char* ext) {
    ext = gen_or_empty(ext);
    HookText name = gen_path_join(dir, (stem + (*ext == '.' ? ext + 1 : ext)).c_str());
    return gen_exists(name.get()) ? nullptr : std::move(name);
}

// The first name from `index` on that nothing has, and its index; null when none is left.
HookText free_directory_name(const char* dir, size_t& index) {
    constexpr size_t kLetters = kDirectoryLetters.size();
    for (; index + 1 < kLetters * kLetters; ++index) {
        const std::string leaf =
            format_text("qv%04X%c%c", static_cast<uint16_t>(gen_getpid()),
                        kDirectoryLetters[index / kLetters], kDirectoryLetters[index % kLetters]);
        HookText name = gen_path_join(dir, leaf.c_str());
        if (gen_stat_record status; gen_stat(name.get(), &status) != 0) return name;
    }
    return nullptr;
}

char* deliver(const HookText& name, NameBuffer buffer) {
    if (!name) return nullptr;
    const size_t size = std::strlen(name.get()) + 1;
    if (!buffer.empty() && buffer.size() < size) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    void* place = buffer.empty() ? std::malloc(size) : buffer.data();
    if (!place) gen_out_of_memory(size);
    return static_cast<char*>(std::memcpy(place, name.get(), size));
}

}  // namespace

const char* gen_tmpdir(const char* fallback_dir) {
    if (fallback_dir || !temp_directory.peek()) {
        const char* chosen = choose_temp_directory(fallback_dir);
        if (!gen_streq(chosen, temp_directory.peek())) temp_directory.set(hook_text(chosen));
    }
    return temp_directory.peek();
}

char* gen_tempname(const char* dir, NameBuffer buf, const char* ext, NameBuffer buf2,
                   const char* ext2, NameBuffer buf3, const char* ext3) {
    struct Wanted {
        NameBuffer buffer;
        const char* ext = nullptr;
        HookText name;
    };
    std::vector<Wanted> wanted;
    wanted.push_back({buf, ext});
    if (!buf2.empty()) wanted.push_back({buf2, ext2});
    if (!buf3.empty()) wanted.push_back({buf3, ext3});

    // A name that was found free is kept, even if the next one needs another stem.
    Stems stems;
    auto stem = stems.next();
    for (Wanted& each : wanted) {
        while (stem && !(each.name = free_name(dir, *stem, each.ext))) stem = stems.next();
    }
    for (auto other = wanted.begin() + 1; other != wanted.end(); ++other) {
        if (!deliver(other->name, other->buffer)) return nullptr;
    }
    return deliver(wanted.front().name, buf);
}

char* gen_tmp_tempname(const char* fallback_dir, NameBuffer buf, const char* ext, NameBuffer buf2,
                       const char* ext2, NameBuffer buf3, const char* ext3) {
    return gen_tempname(gen_tmpdir(fallback_dir), buf, ext, buf2, ext2, buf3, ext3);
}

char* gen_tmpnam(const char* fallback_dir, NameBuffer buf, const char* ext) {
    return gen_tmp_tempname(fallback_dir, buf, ext, {}, nullptr, {}, nullptr);
}

char* gen_tmpnam_pair(const char* fallback_dir, NameBuffer buf, const char* ext,
                      const char* companion_dir, const char* companion_ext) {
    const char* dir = gen_tmpdir(fallback_dir);
    Stems stems;
    while (const auto stem = stems.next()) {
        const HookText name = free_name(dir, *stem, ext);
        if (name && free_name(companion_dir ? companion_dir : dir, *stem, companion_ext)) {
            return deliver(name, buf);
        }
    }
    return nullptr;
}

char* gen_tempname_beside(const char* path, const char* ext) {
    if (!path) return gen_tmpnam(nullptr, {}, ext);
    return gen_tempname(gen_dirname(path).get(), {}, ext, {}, nullptr, {}, nullptr);
}

CreatedFile gen_create_tempfile(const char* dir, const char* ext) {
    Stems stems;
    while (const auto stem = stems.next()) {
        HookText name = free_name(dir, *stem, ext);
        if (!name) continue;
        OwnedDescriptor file(
            gen_open_nvp(name.get(), kOpenWrite | kOpenCreate | kOpenExclusive, kPrivateFileMode));
        if (file) return {std::move(name), std::move(file)};
        // A dangling link, or a name that another process took meanwhile.
        if (errno != EEXIST) return {std::move(name), {}};
    }
    return {};
}

HookText gen_tmpdirname(const char* fallback_dir) {
    size_t index = 0;
    return free_directory_name(gen_tmpdir(fallback_dir), index);
}

HookText gen_mktmpdir(const char* fallback_dir, uint32_t mode) {
    const char* dir = gen_tmpdir(fallback_dir);
    for (size_t index = 0;; ++index) {
        HookText name = free_directory_name(dir, index);
        if (!name || platform::make_directory(name.get(), mode) == 0) return name;
        // A dangling link, or a name that another process took meanwhile.
        if (errno != EEXIST) return nullptr;
    }
}

int gen_mkstemp(char* pattern) {
    if (!pattern) return -1;
    const std::string original = pattern;
    for (int attempt = 0; attempt < kCreateAttempts && platform::fill_name_pattern(pattern);
         ++attempt) {
        const int descriptor =
            gen_open_nvp(pattern, kOpenReadWrite | kOpenCreate | kOpenExclusive, kPrivateFileMode);
        if (descriptor >= 0) return descriptor;
        original.copy(pattern, original.size());
    }
    return -1;
}

FILE* gen_mkstemp_stream(char* pattern, const char* mode) {
    OwnedDescriptor file(mode ? gen_mkstemp(pattern) : -1);
    FILE* stream = file ? platform::open_stream(file.get(), mode) : nullptr;
    if (stream) file.release();
    return stream;
}
