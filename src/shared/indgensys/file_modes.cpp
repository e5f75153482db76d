#include "shared/indgensys/file_modes.h"

#include "shared/libvp.h"

namespace {

// A set of permissions times a set of people gives the mode bits.
constexpr uint32_t kRead = 4;
constexpr uint32_t kWrite = 2;
constexpr uint32_t kExecute = 1;
constexpr uint32_t kOwner = 0100;
constexpr uint32_t kOwnerAndGroup = 0110;
constexpr uint32_t kEveryone = 0111;

constexpr uint32_t kAssumedMode = 0664;

struct Change {
    uint32_t clear = 0;
    uint32_t add = 0;
};

uint32_t change_mode(const char* path, uint32_t mode, Change change) {
    const uint32_t old_mode = gen_getmode(path, &mode);
    if (path) platform::set_file_mode(path, (mode & ~change.clear) | change.add);
    return old_mode;
}

}  // namespace

uint32_t gen_getmode(const char* path, uint32_t* mode_io) {
    gen_stat_record status;
    const bool known = V_stat(path, &status) == 0;
    if (mode_io && *mode_io == 0) *mode_io = known ? status.mode : kAssumedMode;
    return status.mode;
}

uint32_t gen_copymode(const char* dst, const char* src) {
    const uint32_t mode = gen_getmode(src, nullptr);
    if (dst && mode != 0) platform::set_file_mode(dst, mode);
    return mode;
}

uint32_t gen_chmod_clear_read(const char* path, uint32_t mode) {
    return change_mode(path, mode, {.clear = kRead * kEveryone});
}

uint32_t gen_chmod_clear_write(const char* path, uint32_t mode) {
    return change_mode(path, mode, {.clear = kWrite * kEveryone});
}

uint32_t gen_chmod_owner_write_only(const char* path, uint32_t mode) {
    return change_mode(path, mode, {.clear = kWrite * kEveryone, .add = kWrite * kOwner});
}

uint32_t gen_chmod_add_read(const char* path, uint32_t mode) {
    return change_mode(path, mode, {.add = kRead * kOwnerAndGroup});
}

uint32_t gen_chmod_add_write(const char* path, uint32_t mode) {
    return change_mode(path, mode, {.add = kWrite * kOwnerAndGroup});
}

uint32_t gen_chmod_add_readwrite(const char* path, uint32_t mode) {
    return change_mode(path, mode, {.add = (kRead | kWrite) * kOwnerAndGroup});
}

uint32_t gen_chmod_add_exec(const char* path) {
    return change_mode(path, 0, {.add = kExecute * kOwnerAndGroup});
}
