#include "shared/indgensys/file_copy.h"

#include <cerrno>
#include <cstring>

#include "platform/thread_state.h"
#include "shared/genout.h"
#include "shared/indgensys/file_modes.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/safe_io.h"
#include "shared/libvp.h"
#include "shared/libvp/view.h"

namespace {

enum class Obstacle { Fails, IsRemoved };

int fail_with_default(int error) {
    if (errno == 0) errno = error;
    return -1;
}

int create_target(const char* dst, Obstacle obstacle) {
    const int target = gen_creat(dst, kDefaultFileMode);
    if (target >= 0 || obstacle == Obstacle::Fails) return target;
    gen_remove_file(dst);
    return gen_creat(dst, kDefaultFileMode);
}

// A device is no partial copy.
void remove_partial_target(const char* dst) {
    const platform::PreservedErrors preserved;
    gen_stat_record status;
    if (V_stat(dst, &status) == 0 && status.isRegular()) gen_remove_file(dst);
}

int copy_contents(const char* src, const char* dst, Obstacle obstacle) {
    const OwnedDescriptor source(gen_open(src, kOpenRead, 0));
    if (!source) return fail_with_default(ENOENT);
    if (!dst || platform::is_same_file(source.get(), expand_root_prefix(dst).get())) {
        errno = EINVAL;
        return -1;
    }
    // Creating the target empties it, so the source first has to prove readable.
    char block[kFileBlockSize];
    const int64_t count = read_fully(source.get(), block, sizeof block);
    if (count < 0) return -1;

    OwnedDescriptor target(create_target(dst, obstacle));
    if (!target) return fail_with_default(EPERM);
    if (copy_and_close(source, std::move(target), {block, static_cast<size_t>(count)})) return 0;
    remove_partial_target(dst);
    return -1;
}

int copy_with_mode(const char* src, const char* dst, Obstacle obstacle) {
    if (copy_contents(src, dst, obstacle) != 0) return -1;
    gen_copymode(dst, src);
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
    return copy_contents(src, dst, Obstacle::Fails);
}

int gen_copy_file(const char* src, const char* dst) {
    return copy_with_mode(src, dst, Obstacle::Fails);
}

int gen_copy_file_with_mode(const char* src, const char* dst) {
    return gen_copy_file(src, dst);
}

int gen_copy_file_force(const char* src, const char* dst) {
    return copy_with_mode(src, dst, Obstacle::IsRemoved);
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
