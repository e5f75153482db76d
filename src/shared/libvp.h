// Viewpathing: a stack of directory trees, the nodes, seen as one. The first node is the working
// tree and the only one that is ever changed. Where it lacks a file, the topmost copy below
// shows through, and is copied up before it is updated. "^" names the working tree, and "^/x" the
// entry x in it.
//
// The nodes come from NVPATH, or in pairs from NVSRPATH. Without them, the V_ calls are the plain
// ones. All file calls report failure as the C runtime does, a null path included; their flags and
// access modes are those of platform/file.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/data_file.h"
#include "platform/file.h"
#include "shared/gen_alloc.h"
#include "shared/indgen/file_status.h"

inline constexpr int kViewpathOff = 0;
inline constexpr int kViewpathSlow = 1;  // copies a file up even to overwrite it
inline constexpr int kViewpathFast = 2;

// The nodes are read once per process, so the view stays off after it has been torn down.
void gen_viewpathing(int mode);
void V_get_vpath();
void vp_teardown();
bool gen_viewpath_active();
const char* gen_getviewpathenv();
// Reports that it is not implemented.
const char* const* gen_getviewpathnodes(int* count);

// Execute access is tested as read access. A file that can be copied up counts as writable.
int V_access(const char* path, int mode);
int V_access_readonly(const char* path, int mode);
// The opens fail when a file that they would update cannot be copied up.
int V_open(const char* path, int flags, uint32_t mode);
// Only the owner's read and write bits of the mode are used.
int V_creat(const char* path, uint32_t mode);
// Children do not inherit the stream.
FILE* V_fopen(const char* path, const char* mode);
FILE* V_freopen(const char* path, const char* mode, FILE* stream);
// Reads a file that is acted on, as platform::open_data_file opens it; the mode is one for reading.
// Null when it is refused or cannot be opened, with the state in `*state` when one is given.
// Children do not inherit the stream.
FILE* V_fopen_data(const char* path, const char* mode, bool guarded,
                   platform::DataFileState* state = nullptr);
// Does nothing for a null stream, or once the process is exiting.
int V_fclose(FILE* stream);
int V_chdir(const char* path);
// Lower nodes are read-only: EPERM unless the file is in the working tree.
int V_unlink(const char* path);
int V_stat(const char* path, gen_stat_record* record);
// ERANGE for a size beyond 32 bits.
int V_stat32(const char* path, gen_stat_record* record);
// Where the last V_stat32 found its file: 0 is the working tree.
int vp_found_node();

enum class ResolveKind { Read, Update, Write };

// The real file to use for a path. Update copies it up if need be.
HookText V_resolve(const char* path, ResolveKind kind);
HookText vp_resolve_pairs(const char* path);
int vp_copy_up(const char* path);
// The part of a path below the working tree, "." for the tree itself, and null outside it.
HookText vp_root_relative(const char* path);
// For a path in any node: the same place in the working tree, and in the next node if it exists.
HookText vp_to_top_node(const char* path);
HookText vp_find_below(const char* path);

inline constexpr size_t kVpPathSize = 1024;

// The full path until the view is active, and from then on the name as it is; cut to fit.
char* vp_fullpath(const char* name, std::span<char, kVpPathSize> buffer);

// Simplify a '/'-separated path in place. An empty one becomes ".", and must have room for that.
char* V_compath(char* path);
// Resolves only the first run of "." and ".." components. A relative path ends the program.
char* V2_compath(char* path);

// The calls beneath the view. The opens are repeated when interrupted.
int gen_plain_access(const char* path, int mode);
int gen_plain_chdir(const char* path);
int gen_plain_creat(const char* path, uint32_t mode);
int gen_plain_unlink(const char* path);
int gen_plain_open(const char* path, int flags, uint32_t mode);
FILE* gen_plain_fopen(const char* path, const char* mode);
FILE* gen_plain_freopen(const char* path, const char* mode, FILE* stream);
// ERANGE for a size beyond 32 bits.
int gen_plain_fstat(int descriptor, gen_stat_record* record);
int gen_plain_stat(const char* path, gen_stat_record* record);
void gen_set_file_inheritable(FILE* stream, bool inheritable);

// For what a view does not offer: -1, -1 and false.
int vp_unsupported_file_op();
int vp_unsupported_dir_op();
bool vp_unsupported_query();

// The root list: directories, separated by ';' or ',', that paths can be made relative to.

// What an index map holds for an entry that is not the index of a root already known.
inline constexpr int32_t kRootAdded = -1;
inline constexpr int32_t kRootEmpty = -2;

// Replaces the list by the full paths of the entries.
void gen_setroots(const char* text, bool canonicalize);
// Takes the entries as written, and gives the number added. Only with an index map, which gets a
// slot for each entry, are known roots left out.
int32_t gen_addroots(const char* text, bool canonicalize, bool append,
                     HookPtr<int32_t[]>* index_map, int32_t* map_count);
void gen_clearroots();
// Gives the count. written[i] is null unless that root was written as another absolute path. Both
// arrays end with a further null, and are valid until the list changes.
int32_t gen_getroots(const char* const** names, const char* const** written);
// From now on an active view's working tree takes the place of the list.
void gen_roots_use_viewpath();

// The rest of a path below the first root that holds it, and that root's index; else null and -1.
// A positive `absolute` says that the path need not be taken from the working directory.
HookText gen_root_relative_path(const char* path, int32_t* index, const char* const* names,
                                const char* const* written, int32_t count, int absolute);
HookText gen_rootrelpath(const char* path, int32_t* index);
// Points into the path, or is "." for the root itself. Case is ignored only for a drive path.
const char* gen_root_relative(const char* root, const char* path);
bool gen_is_drive_path(const char* path);
