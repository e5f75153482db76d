/*
 * Carries out file calls on a view, a stack of directory trees in which a file missing from the
 * top node is looked for in the nodes beneath. Opening first settles on one path through V_resolve
 * and then opens it, while access and stat calls try node after node. Creating, removing and
 * changing directory work on the caller's own path. The gen_plain_ calls use the given path alone,
 * and several V_ calls are built on them.
 */
#include <cstring>
#include <limits>

#include "platform/directory.h"
#include "platform/thread_state.h"
#include "shared/gen_exit.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/directories.h"
#include "shared/indgensys/full_paths.h"
#include "shared/libvp.h"
#include "shared/libvp/view.h"

namespace {

constexpr int kViewOpenRetries = 10;
// In practice no limit: a plain open is repeated until something other than an interruption ends
// it.
constexpr int kPlainOpenRetries = std::numeric_limits<int>::max();

constinit int found_node = 0;

int fail(int error) {
    errno = error;
    return -1;
}

bool is_open(int descriptor) {
    return descriptor >= 0;
}

bool is_open(const FILE* stream) {
    return stream != nullptr;
}

template <typename Open>
auto despite_interruptions(int retries, Open open) {
    for (;;) {
        // Cleared so that an EINTR left over from earlier cannot pass for a failure of this call.
        errno = 0;
        const auto result = open();
        // The first call is not a retry, so 10 retries allow 11 calls. A failure other than EINTR
        // is returned at once.
        if (is_open(result) || errno != EINTR || retries-- == 0) return result;
    }
}

int open_descriptor(const char* path, int flags, uint32_t mode, int retries) {
    if (!path) return -1;
    return despite_interruptions(retries, [&] { return platform::open_file(path, flags, mode); });
}

FILE* open_stream(const char* path, const char* mode, int retries) {
    if (!path || !mode) return nullptr;
    FILE* stream =
        despite_interruptions(retries, [&] { return platform::open_stream(path, mode); });
    gen_set_file_inheritable(stream, false);
    return stream;
}

FILE* reopen_stream(const char* path, const char* mode, FILE* stream, int retries) {
    if (!path || !mode || !stream) return nullptr;
    return despite_interruptions(retries,
                                 [&] { return platform::reopen_stream(path, mode, stream); });
}

ResolveKind overwrite_kind() {
    // The slow mode has the old contents copied up before they are overwritten; the fast mode
    // takes the path as it is, without a check.
    return view_is_slow() ? ResolveKind::Update : ResolveKind::Write;
}

ResolveKind kind_for(int flags) {
    if (flags & (kOpenReadWrite | kOpenAppend)) return ResolveKind::Update;
    if (flags & kOpenWrite) return overwrite_kind();
    // Even a read-only open can create or empty a file, which must not happen in a lower node.
    return flags & (kOpenCreate | kOpenTruncate) ? ResolveKind::Update : ResolveKind::Read;
}

ResolveKind kind_for(const char* mode) {
    // A character outside the set, such as the '+' in "r+" or the 'a' in "ab", means that existing
    // contents are needed or added to.
    if (mode[std::strspn(mode, "rwtnbc")]) return ResolveKind::Update;
    return std::strchr(mode, 'w') ? overwrite_kind() : ResolveKind::Read;
}

// Null, with the copy's errno, when a lower file's contents are wanted but could not be copied up:
// the open might create an empty file, which would hide them.
HookText file_to_open(const char* path, ResolveKind kind, bool overwrites) {
    HookText name = V_resolve(path, kind);
    const View* view = active_view();
    if (!view || view->in_pairs || kind != ResolveKind::Update || overwrites) return name;
    // The two checks below can change errno, and the caller needs the value left by the copy.
    const platform::PreservedErrors preserved;
    const bool only_below = gen_plain_access(name.get(), kAccessExists) != 0 &&
                            V_access(name.get(), kAccessExists) == 0;
    return only_below ? nullptr : std::move(name);
}

HookText file_to_open(const char* path, const char* mode) {
    return mode ? file_to_open(path, kind_for(mode), *mode == 'w') : nullptr;
}

// Makes the call on the path in one node after another, until it finds something there.
template <typename Call>
int in_first_node(const char* path, Call call, int* node = nullptr) {
    if (!path) return -1;
    const HookText own = expand_root_prefix(path);
    // The caller's own path counts as node 0 and the lower ones count from 1. After a failure the
    // number stays 0.
    if (node) *node = 0;
    int result = call(own.get());
    // Only a miss leads on to the next node. A file that is there but refuses the call ends the
    // search, since it hides those beneath.
    if (result == 0 || !missed()) return result;
    int index = 0;
    for (const HookText& candidate : lower_candidates(own.get())) {
        ++index;
        result = call(candidate.get());
        if (result == 0 && node) *node = index;
        if (result == 0 || !missed()) break;
    }
    return result;
}

int within_32_bits(int result, const gen_stat_record& record) {
    // The size is looked at only after success, because a failed call may leave the record
    // unfilled.
    return result == 0 && record.size != record.size32 ? fail(ERANGE) : result;
}

// Enters a directory that so far only a lower node has.
int make_and_enter(const char* path) {
    gen_stat_record status;
    if (V_stat(path, &status) != 0) return fail(ENOENT);
    if (!status.isDirectory()) return fail(ENOTDIR);
    // The directory found below is made anew under the caller's path, so that the process has a
    // real directory to enter there.
    if (gen_mkdir(path, kDefaultDirectoryMode) != 0) return fail(EPERM);
    return gen_plain_chdir(path);
}

}  // namespace

int V_access(const char* path, int mode) {
    if (mode & kAccessExecute) mode = (mode & ~kAccessExecute) | kAccessRead;
    if (!path || !(mode & kAccessWrite)) {
        return in_first_node(path, [&](const char* name) { return gen_plain_access(name, mode); });
    }
    const int result = gen_plain_access(expand_root_prefix(path).get(), mode);
    // A file that only a lower node has counts as writable if it exists, since opening it for
    // update works on a copy made under the caller's path.
    return result != 0 && active_view() && missed() ? V_access(path, kAccessExists) : result;
}

int V_access_readonly(const char* path, int mode) {
    return V_access(path, mode & ~kAccessWrite);
}

int V_open(const char* path, int flags, uint32_t mode) {
    const HookText name = file_to_open(path, kind_for(flags), flags & kOpenTruncate);
    return open_descriptor(name.get(), flags, mode, kViewOpenRetries);
}

int V_creat(const char* path, uint32_t mode) {
    if (!path) return -1;
    const HookText own = expand_root_prefix(path);
    mode &= kPrivateFileMode;
    const int descriptor = gen_plain_creat(own.get(), mode);
    if (descriptor >= 0) return descriptor;
    const int error = errno;
    // A second try makes sense only if the parent was missing here and has just been made.
    // Otherwise the first error is put back, as the search for the parent may have changed errno.
    if (provide_parent_directory(own.get()) != Parent::Made) return fail(error);
    return gen_plain_creat(own.get(), mode);
}

FILE* V_fopen(const char* path, const char* mode) {
    return open_stream(file_to_open(path, mode).get(), mode, kViewOpenRetries);
}

FILE* V_fopen_data(const char* path, const char* mode, bool guarded,
                   platform::DataFileState* state) {
    const HookText name = V_resolve(path, ResolveKind::Read);
    platform::DataFileOpen found;
    if (name && mode) found = platform::open_data_file(name.get(), guarded);
    if (state) *state = found.state;
    FILE* stream = found.descriptor < 0 ? nullptr : platform::open_stream(found.descriptor, mode);
    // An opened stream takes over the descriptor. Without a stream nobody owns it, so it has to be
    // closed here.
    if (found.descriptor >= 0 && !stream) platform::close_file(found.descriptor);
    gen_set_file_inheritable(stream, false);
    return stream;
}

FILE* V_freopen(const char* path, const char* mode, FILE* stream) {
    // If no path comes back, the call returns null and the old stream stays open as it was.
    return reopen_stream(file_to_open(path, mode).get(), mode, stream, kViewOpenRetries);
}

int V_fclose(FILE* stream) {
    // A null stream, or any stream once gen_exiting is set, is left alone and the result is still
    // 0.
    return stream && !gen_exiting ? std::fclose(stream) : 0;
}

int V_chdir(const char* path) {
    gen_forget_cwd();
    View* view = active_view();
    if (!view) return gen_plain_chdir(path);
    if (!path || !*path) return -1;
    const HookText own = expand_root_prefix(path);
    if (gen_plain_chdir(own.get()) != 0 && make_and_enter(own.get()) != 0) return -1;
    const HookText entered = gen_path_join(view->working_directory.c_str(), own.get());
    // Relative paths are later looked up from this text, so it must follow each successful change:
    // from "/w/a", the path "../b" gives "/w/b".
    view->working_directory = *own == '/' ? own.get() : compacted_path(entered.get());
    return 0;
}

int V_unlink(const char* path) {
    if (!path) return -1;
    const HookText own = expand_root_prefix(path);
    if (gen_plain_unlink(own.get()) == 0) return 0;
    const int error = errno;
    gen_stat_record status;
    // A file that only a lower node has cannot be removed through this path. That is reported as
    // EPERM, not as a missing file; other failures keep the error of the removal itself.
    const bool only_below =
        active_view() && V_stat(own.get(), &status) == 0 && gen_stat(own.get(), &status) != 0;
    return fail(only_below ? EPERM : error);
}

int V_stat(const char* path, gen_stat_record* record) {
    return in_first_node(path, [&](const char* name) { return gen_stat(name, record); });
}

// Unlike V_stat, this notes the node for vp_found_node, and a size that does not fit in 32 bits
// makes it fail with ERANGE.
int V_stat32(const char* path, gen_stat_record* record) {
    return in_first_node(
        path, [&](const char* name) { return gen_plain_stat(name, record); }, &found_node);
}

// The answer belongs to the last V_stat32 call that was given a path. A 0 stands for the caller's
// own path or for a failure, so check that call's result first.
int vp_found_node() {
    return found_node;
}

int gen_plain_access(const char* path, int mode) {
    return path ? platform::access_file(path, mode) : -1;
}

int gen_plain_chdir(const char* path) {
    return path ? platform::change_directory(path) : -1;
}

int gen_plain_creat(const char* path, uint32_t mode) {
    return path ? platform::open_file(path, kOpenWrite | kOpenCreate | kOpenTruncate, mode) : -1;
}

int gen_plain_unlink(const char* path) {
    return path ? platform::remove_file(path) : -1;
}

int gen_plain_open(const char* path, int flags, uint32_t mode) {
    return open_descriptor(path, flags, mode, kPlainOpenRetries);
}

FILE* gen_plain_fopen(const char* path, const char* mode) {
    return open_stream(path, mode, kPlainOpenRetries);
}

FILE* gen_plain_freopen(const char* path, const char* mode, FILE* stream) {
    return reopen_stream(path, mode, stream, kPlainOpenRetries);
}

int gen_plain_fstat(int descriptor, gen_stat_record* record) {
    // The record goes by reference, so the check sees what gen_fstat has filled in, whichever
    // argument is evaluated first.
    return record ? within_32_bits(gen_fstat(descriptor, record), *record) : -1;
}

int gen_plain_stat(const char* path, gen_stat_record* record) {
    return path && record ? within_32_bits(gen_stat(path, record), *record) : -1;
}

void gen_set_file_inheritable(FILE* stream, bool inheritable) {
    // Null streams and streams without a handle are passed over, so callers can hand on the result
    // of an open unchecked.
    const platform::Handle handle = stream ? platform::stream_handle(stream) : platform::kNoHandle;
    if (handle != platform::kNoHandle) platform::set_inheritable(handle, inheritable);
}

int vp_unsupported_file_op() {
    return -1;
}

int vp_unsupported_dir_op() {
    return -1;
}

bool vp_unsupported_query() {
    return false;
}
