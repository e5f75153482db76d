// Paths as text, by Windows rules on every system: '/' and '\' both separate, a ':' ends a drive,
// and case is ignored for ASCII letters. A result of type const char* points into the argument.
#pragma once

#include <cstddef>

#include "shared/gen_alloc.h"

// What joins and canonicalisation write. Only '/' and '\' can be set.
char gen_path_separator();
void gen_set_path_separator(char separator);

// The name below the directory, canonicalised. An absolute name, or any name when there is no
// directory, is copied as it is. A join takes "~" for an ordinary name; a resolve, for absolute.
HookText gen_path_join(const char* dir, const char* name);
HookText gen_path_join_free(HookText dir, const char* name);
HookText gen_path_resolve(const char* dir, const char* name);
HookText gen_path_resolve_free(HookText dir, const char* name);
HookText gen_path_resolve3(const char* a, const char* b, const char* c);
HookText gen_path_resolve_join(const char* a, const char* b, const char* c);
HookText gen_path_resolve3_join(const char* a, const char* b, const char* c, const char* d);

// Resolve ".", ".." and doubled separators in place. The slash form knows only '/' and no drives.
void gen_canonicalize_path(char* path);
void gen_canonicalize_slash_path(char* path);

// "~" and "~/x" are absolute to both, "~user" only to the second.
bool gen_is_absolute_path(const char* path);
bool gen_is_absolute_path_tilde(const char* path);

// Null when the path has no directory part. A root or a drive is kept whole.
HookText gen_dirname(const char* path);
// The base name may hold a ':' that is not a drive's; the tail never does.
const char* gen_basename(const char* path);
const char* gen_path_tail(const char* path);
bool gen_path_has_no_dir(const char* path);
bool gen_path_tail_is_whole(const char* path);
HookText gen_path_first_component(const char* path);
// When nothing ends the first component: the last leading separator, or null without one.
const char* gen_path_first_component_end(const char* path);
int gen_path_depth(const char* path);

// Extensions are given with or without their dot. That of "libz.so.1.2" is "so".
const char* gen_extension(const char* path);
// A null extension matches any.
bool gen_has_extension(const char* path, const char* ext);
// A null extension only removes the old one.
HookText gen_replace_extension(const char* path, const char* ext);
HookText gen_add_extension(const char* path, const char* ext);
HookText gen_basename_with_extension(const char* path, const char* ext);
size_t gen_stem_length(const char* name);
bool gen_same_stem(const char* a, const char* b);
// "<dir>/<stem of path><suffix>.<ext>"; every part may be null.
HookText gen_path_derive(const char* dir, const char* path, const char* suffix, const char* ext);
HookText gen_symbol_file_name(const char* path);

// These compare the texts as they are: the two separators differ.
bool gen_path_equal(const char* a, const char* b);
bool gen_basename_equal(const char* path, const char* name);
bool gen_path_same_dir(const char* a, const char* b);
bool gen_path_is_child(const char* parent, const char* path);
bool gen_path_prefix_dir(const char* dir, const char* path);

// Whether the path ends in the components of `end`, leaving aside those that are "." or "..".
bool gen_path_ends_with(const char* path, const char* end, bool case_sensitive);

// The way from a directory to a path, with at most max_up ".." components. Null when either is not
// absolute or when they share no more than the root separator.
HookText gen_relative_path(const char* from_dir, const char* to, bool try_full_paths, int max_up);

// One character of two paths, ignoring case and the choice of separator.
bool path_characters_match(char a, char b);
// Whether the path begins with a letter and ':'.
bool has_drive_letter(const char* path);
// The length of a drive such as "C:".
inline constexpr size_t kDriveLength = 2;
// A drive with at most one further character, or "\\server\share" with at most one separator more.
bool is_root_path(const char* path);
