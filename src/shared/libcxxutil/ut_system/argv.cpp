#include "shared/libcxxutil/ut_system/argv.h"

#include <algorithm>
#include <string>
#include <vector>

#include "shared/genout.h"
#include "shared/indgen/escapes.h"
#include "shared/indgen/strings.h"

namespace {

std::string take_word(const char*& line, bool decode_escapes) {
    std::string word;
    char open_quote = '\0';
    while (*line && (open_quote || !gen_is_space_or_tab(*line))) {
        if (*line == '\\' && decode_escapes) {
            word += static_cast<char>(gen_parse_escape(&line));
        } else if (*line == '\\' && line[1]) {
            word.append(line, 2);
            line += 2;
        } else if (open_quote ? *line == open_quote : *line == '"' || *line == '\'') {
            open_quote = open_quote ? '\0' : *line;
            ++line;
        } else {
            word += *line++;
        }
    }
    return word;
}

OwnedArgv empty_argv(int32_t count) {
    return OwnedArgv(hook_allocate<char*>(static_cast<size_t>(count) + 1).release());
}

// The index of the first of `count` entries that equals the text, or -1.
int32_t find_entry(char** argv, int32_t count, const char* text) {
    for (int32_t i = 0; text && i < count; ++i) {
        if (gen_streq(argv[i], text)) return i;
    }
    return -1;
}

}  // namespace

void ut_free_argv(char** argv) {
    if (!argv) return;
    std::for_each_n(argv, ut_argv_length(argv), HookFree{});
    HookFree{}(argv);
}

OwnedArgv ut_string_to_argv(const char* line, int32_t* count, bool dash_first,
                            bool decode_escapes) {
    std::vector<std::string> words;
    for (line = gen_or_empty(line); *line;) {
        words.push_back(take_word(line, decode_escapes));
        while (gen_is_space_or_tab(*line)) ++line;
    }
    OwnedArgv argv = empty_argv(static_cast<int32_t>(words.size()));
    for (size_t i = 0; i < words.size(); ++i) argv[i] = hook_text(words[i]).release();
    if (dash_first) ut_argv_dash_first(argv.get());
    if (count) *count = static_cast<int32_t>(words.size());
    return argv;
}

std::unique_ptr<UTStringList> ut_string_to_string_list(const char* line, bool dash_first) {
    int32_t count = 0;
    const OwnedArgv words = ut_string_to_argv(line, &count, dash_first, true);
    if (count == 0) return nullptr;
    auto list = std::make_unique<UTStringList>();
    for (int32_t i = 0; i < count; ++i) list->pushBack(words[i]);
    return list;
}

OwnedArgv ut_copy_argv(const char* const* texts, int32_t count) {
    OwnedArgv argv = empty_argv(std::max(count, 0));
    for (int32_t i = 0; i < count; ++i) argv[i] = hook_text(gen_or_empty(texts[i])).release();
    return argv;
}

int32_t ut_argv_length(const char* const* argv) {
    int32_t count = 0;
    while (argv && argv[count]) ++count;
    return count;
}

void ut_argv_insert(OwnedArgv* argv, int32_t* count, int32_t index, const char* text) {
    const char* const texts[] = {text, nullptr};
    ut_argv_insert_list(argv, count, index, texts);
}

void ut_argv_insert_list(OwnedArgv* argv, int32_t* count, int32_t index, const char* const* texts) {
    const int32_t added = ut_argv_length(texts);
    if (added == 0 || index < 0 || index > *count) return;
    const HookPtr<char*> old(argv->release());
    *argv = empty_argv(*count + added);
    char** next = std::copy_n(old.get(), index, argv->get());
    for (int32_t i = 0; i < added; ++i) *next++ = hook_text(texts[i]).release();
    std::copy_n(old.get() + index, *count - index, next);
    *count += added;
}

void ut_argv_remove(char** argv, int32_t* count, int32_t index) {
    if (index < 0 || index >= *count) return;
    std::copy(argv + index + 1, argv + *count, argv + index);
    argv[--*count] = nullptr;
}

bool ut_argv_remove_text(char** argv, int32_t* count, const char* text) {
    const int32_t index = find_entry(argv, *count, text);
    ut_argv_remove(argv, count, index);
    return index >= 0;
}

HookText ut_argv_take_option(char** argv, int32_t* count, const char* option) {
    const int32_t index = find_entry(argv, *count - 1, option);
    if (index < 0) return nullptr;
    HookText value = gen_strdup(argv[index + 1]);
    ut_argv_remove(argv, count, index + 1);
    ut_argv_remove(argv, count, index);
    return value;
}

void ut_argv_dash_first(char** argv) {
    if (!argv || !argv[0]) return;
    const HookText old(argv[0]);
    argv[0] = gen_strprintf("-%s", old.get()).release();
}
