#include "shared/indgen/line_input.h"

#include <cstring>
#include <limits>
#include <string>

#include "shared/gen_exit.h"
#include "shared/indgen/strings.h"

namespace {

constexpr int32_t kFirstLineSize = 248;
constexpr int32_t kLineGrowthExtra = 8;
constexpr int32_t kWordGrowth = 250;

void resize(HookText* buffer, int32_t* size, int64_t new_size) {
    if (new_size > std::numeric_limits<int32_t>::max()) {
        gen_out_of_memory(static_cast<size_t>(new_size));
    }
    buffer->reset(static_cast<char*>(gen_alloc_hooks.reallocate(buffer->release(), new_size)));
    *size = static_cast<int32_t>(new_size);
}

bool has_room(const HookText& buffer, int32_t size, int32_t length) {
    return buffer && size - length >= 2;
}

}  // namespace

char* gen_getline(FILE* stream, HookText* buffer, int32_t* size) {
    int32_t length = 0;
    int c = 0;
    while ((c = std::getc(stream)) != EOF && c != '\n' && c != '\r') {
        if (!has_room(*buffer, *size, length)) {
            resize(buffer, size, *size ? int64_t{*size} * 2 + kLineGrowthExtra : kFirstLineSize);
        }
        buffer->get()[length++] = static_cast<char>(c);
    }
    if (c == '\r') {
        c = std::getc(stream);
        if (c != '\n' && c != EOF && std::ungetc(c, stream) == EOF) return nullptr;
    }
    if (length == 0 && c == EOF) return nullptr;
    if (!*buffer) resize(buffer, size, int64_t{*size} + kFirstLineSize);
    buffer->get()[length] = '\0';
    return buffer->get();
}

char* gen_getline_trimmed(FILE* stream, HookText* buffer, int32_t* size, bool skip_empty,
                          bool strip_comments) {
    while (char* line = gen_getline(stream, buffer, size)) {
        while (gen_is_space_or_tab(*line)) ++line;
        char* end = line + std::strcspn(line, strip_comments ? "#" : "");
        *end = '\0';
        while (end != line && gen_is_space_or_tab(end[-1])) *--end = '\0';
        if (*line || !skip_empty) return line;
    }
    return nullptr;
}

char* gen_getword(FILE* stream, HookText* buffer, int32_t* size) {
    int32_t length = 0;
    for (int c = 0; (c = std::getc(stream)) != EOF;) {
        if (gen_isspace(static_cast<char>(c))) {
            if (length > 0) break;
            continue;
        }
        if (!has_room(*buffer, *size, length)) resize(buffer, size, int64_t{*size} + kWordGrowth);
        buffer->get()[length++] = static_cast<char>(c);
    }
    if (length == 0) return nullptr;
    buffer->get()[length] = '\0';
    return buffer->get();
}

HookText gen_fgets_alloc(FILE* stream) {
    if (!stream) return nullptr;
    std::string line;
    for (int c = 0; c != '\n' && (c = std::getc(stream)) != EOF;) line += static_cast<char>(c);
    return hook_text(line);
}
