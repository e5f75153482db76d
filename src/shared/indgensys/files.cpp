/*
 * Tests, removes, renames, moves and dates files on top of the V_ calls and the platform layer.
 * The operations on a whole directory go through for_each_file, which applies a small action to
 * one file after another. Removing and touching first try the plain call, and only then widen the
 * permissions and try again, with restore_mode undoing that where it applies. A move tries
 * gen_rename first, and falls back to a copy followed by gen_remove_file.
 */
#include "shared/indgensys/files.h"

#include <cerrno>

#include "platform/thread_state.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/dir_walker.h"
#include "shared/indgensys/directories.h"
#include "shared/indgensys/file_copy.h"
#include "shared/indgensys/file_modes.h"
#include "shared/indgensys/full_paths.h"
#include "shared/indgensys/host.h"
#include "shared/indgensys/staged_file.h"
#include "shared/indgensys/temp_files.h"
#include "shared/libvp.h"

namespace {

// A mode of 0 means that the earlier one could not be asked, so there is nothing to put back. The
// errors are preserved because callers come here after a failed operation whose errno still has to
// reach their own caller.
void restore_mode(const char* path, uint32_t mode) {
    const platform::PreservedErrors preserved;
    if (mode != 0) platform::set_file_mode(path, mode);
}

// `act` gets a walker that stands on the file, and gives 0 for success.
template <typename Action>
int for_each_file(const char* dir, const char* ext, Action act) {
    DirWalker walker;
    gen_dir_open(&walker, dir);
    gen_dir_set_file_filter(&walker, false, ext);
    gen_dir_set_dir_filter(&walker, true, true, true);
    // The action stands on the right of &=, which does not short-circuit, so it still runs for the
    // files after a failed one. A failure only clears the flag.
    bool all_done = true;
    while (gen_dir_next(&walker)) all_done &= act(walker) == 0;
    return all_done && !walker.failed() ? 0 : -1;
}

// For systems that do not rename onto a file. The old one is kept until the new one is in place.
int rename_over(const char* src, const char* dst) {
    const MallocText aside(gen_tempname_beside(dst, "old"));
    // Nothing has changed yet if the old file cannot be set aside, so this needs no undoing.
    if (!aside || platform::rename_file(dst, aside.get()) != 0) return -1;
    const int result = platform::rename_file(src, dst);
    // Keeps the errno of the second rename, which the tidying below could overwrite.
    const platform::PreservedErrors preserved;
    if (result == 0) {
        gen_remove_file(aside.get());
    } else {
        // Puts the old destination back under its own name, since the new file did not take its
        // place.
        platform::rename_file(aside.get(), dst);
    }
    return result;
}

}  // namespace

bool gen_exists(const char* path) {
    const platform::PreservedErrors preserved;
    return V_access(path, kAccessExists) == 0;
}

bool gen_is_link(const char*) {
    return false;
}

int gen_resolve_link(const char*, char*, size_t) {
    return -1;
}

int64_t gen_file_size(const char* path) {
    gen_stat_record status;
    return V_stat32(path, &status) == 0 ? status.size : -1;
}

int gen_truncate_file(const char* path, int64_t size) {
    // Opened without a create flag, so a missing file gives -1 instead of a new one. The
    // descriptor is closed on return.
    const OwnedDescriptor file(gen_open_nvp(path, kOpenReadWrite, 0));
    return file ? gen_ftruncate(file.get(), size) : -1;
}

int gen_ftruncate(int descriptor, int64_t size) {
    return platform::resize_file(descriptor, size);
}

int gen_remove_file(const char* path) {
    if (gen_isdir(path) != 0) return -1;
    if (V_unlink(path) == 0) return 0;
    // The first attempt may have failed on a read-only file. `mode` holds the earlier permissions,
    // which go back on if the file still cannot be removed.
    const uint32_t mode = gen_chmod_add_readwrite(path, 0);
    if (V_unlink(path) == 0) return 0;
    restore_mode(path, mode);
    return -1;
}

int gen_remove_files(const char* dir) {
    return gen_remove_files_with_ext(dir, nullptr);
}

int gen_remove_files_with_ext(const char* dir, const char* ext) {
    return for_each_file(dir, ext,
                         [](const DirWalker& file) { return gen_remove_file(file.path.get()); });
}

int gen_remove_files_except(const char* dir, const char* keep1, const char* keep2,
                            const char* keep3) {
    return for_each_file(dir, nullptr, [&](const DirWalker& file) {
        for (const char* keep : {keep1, keep2, keep3}) {
            // Both sides are compared as full paths, so a relative name to keep counts from the
            // working directory and not from `dir`. A kept file gives 0, which the loop takes as
            // success.
            if (gen_same_path(file.path.get(), keep)) return 0;
        }
        return gen_remove_file(file.path.get());
    });
}

int gen_move_files(const char* src_dir, const char* dst_dir, const char* ext) {
    // A null extension sets no limit, as in gen_remove_files, so "*" is turned into that.
    return for_each_file(src_dir, gen_streq(ext, "*") ? nullptr : ext, [&](const DirWalker& file) {
        return gen_move(file.path.get(), path_of_entry(dst_dir, file.name.c_str()).get());
    });
}

int gen_rename(const char* src, const char* dst) {
    if (gen_isdir(src) != 0 || gen_isdir(dst) != 0) return -1;
    if (platform::rename_file(src, dst) == 0) return 0;
    // Which of the two stands for a file in the way depends on the runtime.
    if (errno != EEXIST && errno != EACCES) return -1;
    // EACCES can also have other causes, so the slower way is taken only if a destination really
    // exists. gen_exists leaves errno alone, and a refusal here still shows the error of the
    // rename.
    return gen_exists(dst) ? rename_over(src, dst) : -1;
}

int gen_rename_transacted(const char* src, const char* dst) {
    // A transaction that fails is no final answer: the ordinary rename gets its turn, and its
    // result and errno count.
    if (src && dst && gen_is_vista_or_later() && platform::rename_file_transacted(src, dst)) {
        return 0;
    }
    return gen_rename(src, dst);
}

int gen_move(const char* src, const char* dst) {
    // Not even renamed over, though that would write nothing through it.
    if (refuse_planted_entry(dst)) return -1;
    if (gen_rename(src, dst) == 0) return 0;
    if (gen_copy_file_with_mode(src, dst) != 0) return -1;
    // The copy is complete by now, so the result of the removal does not change the answer. The
    // source goes last, so that a failed copy never costs the only file.
    gen_remove_file(src);
    return 0;
}

int gen_file_newer(const char* a, const char* b) {
    gen_stat_record other;
    // A missing `b` counts as the earliest possible time, so an `a` that exists comes out newer.
    // Equal times give 0: 100 against 100 is not newer.
    return gen_file_newer_than(a, V_stat(b, &other) == 0 ? other.modification_time : INT64_MIN);
}

int gen_file_newer_than(const char* path, int64_t time) {
    gen_stat_record status;
    return V_stat(path, &status) == 0 ? status.modification_time > time : -1;
}

int gen_touch(const char* path) {
    // The exclusive flag makes this succeed only for a file that did not exist, and a new file
    // already has the current date. The temporary descriptor is closed at once.
    if (OwnedDescriptor(V_open(path, kOpenCreate | kOpenExclusive, kDefaultFileMode))) return 0;
    if (!path || errno != EEXIST) return -1;
    // Clears the EEXIST from above, so that the test for EACCES sees only what setting the times
    // reports.
    errno = 0;
    if (platform::set_file_times(path, std::nullopt) == 0) return 0;
    if (errno != EACCES) return -1;
    const uint32_t mode = gen_chmod_add_readwrite(path, 0);
    const int result = platform::set_file_times(path, std::nullopt);
    // Runs whether or not the second attempt worked, so a read-only file is read-only again
    // afterwards. The errno of that attempt survives.
    restore_mode(path, mode);
    return result;
}

int gen_set_file_times(const char* path, int64_t access_time, int64_t modification_time, bool now) {
    if (!path) return -1;
    // With `now` set, both given times are ignored.
    if (now) return platform::set_file_times(path, std::nullopt);
    return platform::set_file_times(path, platform::FileTimes{access_time, modification_time});
}

int gen_copy_file_times(const char* src, const char* dst) {
    const platform::PreservedErrors preserved;
    gen_stat_record status;
    if (V_stat(src, &status) != 0) return -1;
    return gen_set_file_times(dst, status.access_time, status.modification_time, false);
}
