// Response files: an argument "@@name" stands for the lines of that file, one argument on each,
// without its leading white space. The argument "-remove_atatfile" has the file deleted once read.
//
// A new array ends with null and is the caller's to free. Its texts are not: they are the caller's
// own, or lie in a copy of the file that is kept for the life of the process.
#pragma once

#include <cstdint>

// Gives argv itself when there is nothing to expand. A file that cannot be read stays an argument.
char** gen_expand_atat_args(char** argv, int argc, int* argc_out);

// Puts the file's arguments in the place of argv[*index], and leaves *index at the last of them.
// Null, with nothing changed, when the file cannot be read.
char** gen_splice_atat_file(const char* file, char** argv, int* index, int* argc);

// When the null-terminated arguments, with a blank each, take `limit` characters or more, writes
// them to a temporary file and replaces them by one new text, which the caller frees. Arguments
// that the file could not hold as they are stay in place. Failure ends the program. Gives the
// limit.
int32_t gen_write_atat_file(char** argv, int32_t limit);
