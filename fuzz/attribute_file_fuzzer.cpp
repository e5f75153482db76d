// Hostile attribute files. The first byte holds the reader's options; the rest is the file, which
// can include itself under any short name. Whatever was read must be written so that it reads back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
}
