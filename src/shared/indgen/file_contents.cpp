#include "shared/indgen/file_contents.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/line_input.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/safe_io.h"
#include "shared/indgensys/staged_file.h"
#include "shared/libvp.h"

namespace {

constexpr int64_t kStreamChunkSize = 1024;
// A word list ends with two null entries, not one.
constexpr size_t kClosingNulls = 2;

HookText read_or_exit(const char* path, const char* mode) {
    const int64_t size = gen_file_size(path);
    if (const OwnedStream file(size < 0 ? nullptr : gen_fopen(path, mode)); file) {
        HookText text = hook_allocate<char>(static_cast<size_t>(size) + 1);
        const size_t length = std::fread(text.get(), 1, static_cast<size_t>(size), file.get());
        text.get()[length] = '\0';
        if (length > 0 && !std::ferror(file.get())) return text;
    }
    gen_error_exit(kExitFatal, "Cannot open file '%s'\n", path);
}

int copy_to_stream(const char* path, const char* mode, FILE* stream) {
    const OwnedStream file(gen_fopen(path, mode));
    if (!file) return -1;
    char block[kFileBlockSize];
    while (const size_t count = std::fread(block, 1, sizeof block, file.get())) {
        if (std::fwrite(block, 1, count, stream) != count) return -1;
    }
    return std::fflush(stream) == 0 && !std::ferror(file.get()) ? 0 : -1;
}

}  // namespace

int64_t gen_read_file_into(const char* path, void* buffer, uint64_t size) {
    const OwnedDescriptor file(gen_open(path, kOpenRead, 0));
    return file ? read_fully(file.get(), buffer, size) : -1;
}

int gen_read_file(const char* path, HookText* data, uint32_t* length) {
    *data = nullptr;
    if (length) *length = 0;
    const int64_t size = gen_file_size(path);
    if (size < 0) return -1;
    HookText bytes = hook_allocate<char>(static_cast<size_t>(size) + 1);
    const int64_t count = gen_read_file_into(path, bytes.get(), static_cast<uint64_t>(size));
    if (count < 0) return -1;
    *data = std::move(bytes);
    if (length) *length = static_cast<uint32_t>(count);
    return 0;
}

HookText gen_read_file_or_exit(const char* path) {
    return read_or_exit(path, "rb");
}

HookText gen_read_text_file_or_exit(const char* path) {
    return read_or_exit(path, "rt");
}

int32_t gen_count_lines(const char* path) {
    const OwnedStream file(gen_fopen(path, "rt"));
    if (!file) return 0;
    int32_t lines = 0;
    for (int previous = '\n', c = 0; (c = std::getc(file.get())) != EOF; previous = c) {
        if (previous == '\n') ++lines;
    }
    return lines;
}

HookText gen_file_first_line(const char* path) {
    const OwnedStream file(gen_fopen(path, "rt"));
    HookText line;
    int32_t size = 0;
    if (!file || !gen_getline(file.get(), &line, &size)) return nullptr;
    return line;
}

HookText gen_marker_file_line(const char* dir, const char* sub, const char* name,
                              const char* fallback) {
    const HookText path = sub && name   ? gen_path_resolve_join(dir, sub, name)
                          : sub || name ? gen_path_join(dir, sub ? sub : name)
                                        : gen_strdup(dir);
    HookText line = gen_file_first_line(path.get());
    return line ? std::move(line) : gen_strdup(fallback);
}

char** gen_split_words(const char* text, int32_t* count) {
    if (count) *count = 0;
    if (!text || !*text) return nullptr;

    const auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
    const std::string_view all = text;
    std::vector<std::string_view> found;
    for (auto word = all.begin();
         (word = std::find_if_not(word, all.end(), is_space)) != all.end();) {
        const auto end = std::find_if(word, all.end(), is_space);
        found.emplace_back(word, end);
        word = end;
    }

    char** words = hook_allocate<char*>(found.size() + kClosingNulls).release();
    for (size_t i = 0; i < found.size(); ++i) words[i] = hook_text(found[i]).release();
    if (count) *count = static_cast<int32_t>(found.size());
    return words;
}

char** gen_read_words(const char* path, int32_t* count) {
    HookText text;
    gen_read_file(path, &text, nullptr);
    return gen_split_words(text.get(), count);
}

void gen_free_words(char** words, int32_t count) {
    if (words) std::for_each(words, words + std::max(count, 0), HookFree{});
    HookFree{}(words);
}

int gen_append_to_file(const char* path, const char* format, ...) {
    const HookText target = V_resolve(path, ResolveKind::Write);
    if (!target || !format || refuse_planted_entry(target.get())) return -1;
    std::string text;
    GEN_VARARGS(arguments, format);
    gen_vcprintf(
        &text, [](char c, void* into) { static_cast<std::string*>(into)->push_back(c); }, format,
        arguments);
    OwnedStream file(gen_fopen(path, "at"));
    if (!file) return -1;
    // Written past the stream's buffer, in text mode all the same, so that a pipe whose reader
    // takes nothing fails the call in time.
    const int descriptor = platform::stream_descriptor(file.get());
    const bool written =
        descriptor >= 0 &&
        platform::write_into(descriptor, text.data(), static_cast<uint32_t>(text.size()));
    return close_written_stream(std::move(file)) && written ? 0 : -1;
}

int gen_copy_file_to_stream(const char* path, FILE* stream) {
    return copy_to_stream(path, "rb", stream);
}

int gen_copy_text_file_to_stream(const char* path, FILE* stream) {
    return copy_to_stream(path, "rt", stream);
}

int gen_copy_stream_bytes(FILE* in, FILE* out, int64_t count) {
    const bool to_the_end = count < 0;
    char chunk[kStreamChunkSize];
    for (int64_t due = count; due != 0;) {
        const int64_t wanted = to_the_end ? kStreamChunkSize : std::min(due, kStreamChunkSize);
        const size_t got = std::fread(chunk, 1, static_cast<size_t>(wanted), in);
        if (got == 0) return to_the_end && !std::ferror(in) ? 0 : kCopyReadFailed;
        if (std::fwrite(chunk, 1, got, out) != got) return kCopyWriteFailed;
        if (!to_the_end) due -= static_cast<int64_t>(got);
    }
    if (count % 2 != 0) std::getc(in);
    return 0;
}
