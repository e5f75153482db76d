// The state of the view, and the lookups that the viewpathing calls share.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "shared/gen_alloc.h"

struct View {
    // Never empty. The first is the working tree.
    std::vector<std::string> nodes;
    bool in_pairs = false;
    // The working tree as it was written, where that is another name for it.
    std::optional<std::string> alternate_root;
    // Follows V_chdir only.
    std::string working_directory;
};

// Null while viewpathing is off.
View* active_view();
bool view_is_slow();
bool view_debugging();

// What vp_fullpath gives, at any length.
HookText view_full_path(const char* name);

// A copy of the path in which "^" has become the working tree.
HookText expand_root_prefix(const char* path);

// The path's place in each of the lower nodes, in order. Empty when it is outside the view.
std::vector<HookText> lower_candidates(const char* path);

// Makes the path's directory in the working tree if only lower nodes have it.
enum class Parent { Present, Made, Missing };
Parent provide_parent_directory(const char* path);

// As V_compath.
std::string compacted_path(const char* path);

// Whether the call that has just failed found nothing at its path.
inline bool missed() {
    return errno == ENOENT || errno == ENOTDIR;
}
