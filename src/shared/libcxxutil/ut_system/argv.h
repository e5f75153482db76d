// Argument vectors: arrays of texts that end with null, each with a count kept beside it.
#pragma once

#include <cstdint>
#include <memory>

#include "shared/gen_alloc.h"
#include "shared/libcxxutil/ut_stringlist.h"

// Frees the texts and the array.
void ut_free_argv(char** argv);

struct ArgvFree {
    void operator()(char** argv) const { ut_free_argv(argv); }
};

using OwnedArgv = std::unique_ptr<char*[], ArgvFree>;

// Splits at blanks and TABs outside double quotes and apostrophes; a leading blank gives an empty
// first word. A backslash takes the special meaning from the next character, and is itself kept
// unless escapes are decoded. dash_first puts a '-' before the first word.
OwnedArgv ut_string_to_argv(const char* line, int32_t* count, bool dash_first, bool decode_escapes);

// Decodes escapes. Null for a line without words.
std::unique_ptr<UTStringList> ut_string_to_string_list(const char* line, bool dash_first);

OwnedArgv ut_copy_argv(const char* const* texts, int32_t count);
int32_t ut_argv_length(const char* const* argv);

// These store copies. An index outside 0 to *count changes nothing.
void ut_argv_insert(OwnedArgv* argv, int32_t* count, int32_t index, const char* text);
void ut_argv_insert_list(OwnedArgv* argv, int32_t* count, int32_t index, const char* const* texts);

// These free nothing, so they also serve for the vector that main was given.
void ut_argv_remove(char** argv, int32_t* count, int32_t index);
bool ut_argv_remove_text(char** argv, int32_t* count, const char* text);
// Removes the option with the entry after it, and gives a copy of that; null when there is none.
HookText ut_argv_take_option(char** argv, int32_t* count, const char* option);

// Puts a '-' before entry 0, as for a login shell.
void ut_argv_dash_first(char** argv);
