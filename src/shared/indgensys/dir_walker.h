// Going through the entries of a directory, in the order in which the system lists them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/directory.h"
#include "shared/gen_alloc.h"

struct DirWalker {
    HookText dir;

    // The current entry.
    std::string name;
    HookText path;
    bool is_directory = false;

    bool skip_files = false;
    HookText extension;
    bool skip_directories = false;
    bool skip_dots = false;
    bool skip_version_control = false;

    std::unique_ptr<platform::DirectoryReader> reader;

    // Whether the walk ended before the directory did.
    bool failed() const { return !dir || (reader && reader->failed()); }
};

// False when `dir` is no directory. At first only "." and ".." are skipped.
bool gen_dir_open(DirWalker* walker, const char* dir);
// A null extension lets any file through.
void gen_dir_set_file_filter(DirWalker* walker, bool skip_all_files, const char* ext);
void gen_dir_set_dir_filter(DirWalker* walker, bool skip_all_dirs, bool skip_dots, bool skip_vcs);
// The name of the next entry that passes the filters, or of the very next; null at the end.
const char* gen_dir_next(DirWalker* walker);
const char* gen_dir_read(DirWalker* walker);
void gen_dir_close(DirWalker* walker);

// Counts "." and ".." too. The list, if asked for, holds the entries' paths and then a null, and
// goes to gen_free_words.
int32_t gen_dir_list(const char* dir, char*** list);
bool gen_dir_is_empty(const char* dir);
bool gen_is_empty_dir(const char* dir);  // another name for it

// The first file of that bare name which allows the access, looking depth first if asked.
HookText gen_find_in_tree(const char* dir, const char* name, int mode, bool recurse);

bool gen_is_vcs_name(const char* name);

// The path of a directory's entry. Unlike a join, this takes no name for absolute.
HookText path_of_entry(const char* dir, const char* name);
