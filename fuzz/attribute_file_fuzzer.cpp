// Hostile attribute files. The first byte holds the reader's options; the rest is the file, which
// can include itself under any short name. Whatever was read must be written so that it reads back.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "harness.h"
#include "shared/configfile/config_file.h"

namespace {

std::string file_text;

FILE* open_from_memory(void*, const char* path, const char*) {
    return std::strlen(path) < 3 ? fmemopen(file_text.data(), file_text.size(), "r") : nullptr;
}

std::string written(const config_file& file) {
    char* bytes = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&bytes, &size);
    file.write_stream(stream);
    std::fclose(stream);
    const std::string text(bytes, size);
    std::free(bytes);
    return text;
}

// What a text reads back as: a wide number that fits in 32 bits comes back as an int32, which is
// written in decimal.
std::string narrowed(const std::string& text) {
    constexpr std::string_view kWide = "= 0x";
    constexpr size_t kMostDigits = 8;
    std::string result;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != text.npos; begin = end + 1) {
        std::string line = text.substr(begin, end - begin);
        const size_t at = line.rfind(kWide);
        const size_t digits = at == line.npos ? 0 : line.size() - at - kWide.size();
        if (digits > 0 && digits <= kMostDigits &&
            std::all_of(line.end() - digits, line.end(),
                        [](unsigned char c) { return std::isxdigit(c) != 0; })) {
            const auto value =
                static_cast<int32_t>(std::stoul(line.substr(line.size() - digits), nullptr, 16));
            line = line.substr(0, at + 2) + std::to_string(value);
        }
        result += line + '\n';
    }
    return result + text.substr(begin);
}

}  // namespace

void run_input(FuzzInput input) {
    const uint64_t options = input.number(1);
    file_text = input.rest();
    config_file_hooks hooks({.open = open_from_memory});
    config_file file("hostile", &hooks);
    file.set_int_lists(options & 1);
    file.set_size_suffixes(options & 2);
    file.set_continue_after_errors(options & 4);
    file.set_import_macros(options & 8);
    file.set_flat(options & 16);
    file.read_file("f");
    written(file);

    file.set_flat(false);
    file_text = written(file);
    config_file again("written", &hooks);
    again.set_int_lists(true);
    if (!file_text.empty() && !again.read_file("f")) std::abort();
    if (written(again) != narrowed(file_text)) std::abort();
}
