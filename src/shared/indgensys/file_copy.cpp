#include "shared/indgensys/file_copy.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/file.h"
#include "platform/thread_state.h"
#include "shared/genout.h"
#include "shared/indgensys/file_modes.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/safe_io.h"
#include "shared/indgensys/staged_file.h"
#include "shared/libvp.h"
#include "shared/libvp/view.h"

namespace {

enum class Obstacle { Fails, IsRemoved };

int fail_with_default(int error) {
    if (errno == 0) errno = error;
    return -1;
}

int create_target(const char* dst) {
    return gen_creat(dst, kDefaultFileMode);
}

// What stands in the way, a pipe that nobody reads as well, is replaced as a whole.
int create_target_by_force(const char* dst) {
    const int target = create_target(dst);
    if (target >= 0) return target;
    gen_remove_file(dst);
    return create_target(dst);
}

int copy_contents(const char* src, const char* dst, Obstacle obstacle, const char* mode_source) {
    const OwnedDescriptor source(gen_open(src, kOpenRead, 0));
    if (!source) return fail_with_default(ENOENT);
    const HookText target = expand_root_prefix(dst);
    if (!target || platform::is_same_file(source.get(), target.get())) {
        errno = EINVAL;
        return -1;
    }
    // The source first has to prove readable.
    char block[kFileBlockSize];
    const int64_t count = read_fully(source.get(), block, sizeof block);
    if (count < 0) return -1;

    if (refuse_planted_entry(target.get())) return -1;
    const std::optional<platform::FileStatus> old = platform::file_status(target.get());
    if (old && (old->mode & kModeTypeMask) == kModeDirectory) {
        errno = EISDIR;
        return -1;
    }
    // Only the forced copy may replace a file that its owner has protected from writing.
    if (old && obstacle == Obstacle::Fails && platform::access_file(target.get(), kAccessWrite)) {
        return -1;
    }
    StagedFile copy(target.get());
    if (!copy.file()) return fail_with_default(EPERM);
    if (!copy_and_close(source, std::move(copy.file()), {block, static_cast<size_t>(count)}) ||
        !copy.place(target.get(), NewFileMode::OwnerOnly,
                    obstacle == Obstacle::Fails ? create_target : create_target_by_force, dst)) {
        return fail_with_default(EPERM);
    }
    if (mode_source) gen_copymode(dst, mode_source);
    return 0;
}

OwnedDescriptor open_for_comparing(const char* path, gen_stat_record* status) {
    OwnedDescriptor file(V_stat(path, status) == 0 ? gen_open(path, kOpenRead, 0) : -1);
    if (!file) gen_error("Could not open file: %s", path);
    return file;
}

}  // namespace

bool copy_and_close(const OwnedDescriptor& source, OwnedDescriptor target,
                    std::string_view already_read) {
    if (!write_fully(target.get(), already_read.data(), already_read.size())) return false;
    char block[kFileBlockSize];
    for (;;) {
        const int64_t count = read_fully(source.get(), block, sizeof block);
        if (count <= 0) return count == 0 && target.close();
        if (!write_fully(target.get(), block, static_cast<uint64_t>(count))) return false;
    }
}

int gen_copy_file_raw(const char* src, const char* dst) {
    return copy_contents(src, dst, Obstacle::Fails, nullptr);
}

int gen_copy_file(const char* src, const char* dst) {
    return copy_contents(src, dst, Obstacle::Fails, src);
}

int gen_copy_file_with_mode(const char* src, const char* dst) {
    return gen_copy_file(src, dst);
}

int gen_copy_file_force(const char* src, const char* dst) {
    return copy_contents(src, dst, Obstacle::IsRemoved, src);
}

int gen_compare_files(const char* a, const char* b) {
    gen_stat_record status_a;
    gen_stat_record status_b;
    const OwnedDescriptor file_a = open_for_comparing(a, &status_a);
    if (!file_a) return -1;
    const OwnedDescriptor file_b = open_for_comparing(b, &status_b);
    if (!file_b) return -1;
    if (status_a.size != status_b.size) return 1;

    char block_a[kFileBlockSize];
    char block_b[kFileBlockSize];
    for (;;) {
        const int64_t count = read_fully(file_a.get(), block_a, sizeof block_a);
        if (count <= 0) return count == 0 ? 0 : -1;
        if (read_fully(file_b.get(), block_b, static_cast<uint64_t>(count)) != count) return -1;
        if (std::memcmp(block_a, block_b, static_cast<size_t>(count)) != 0) return 1;
    }
}
