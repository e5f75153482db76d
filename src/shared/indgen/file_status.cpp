#include "shared/indgen/file_status.h"

#include "platform/thread_state.h"
#include "platform/volume.h"
#include "shared/gen_exit.h"
#include "shared/indgen/file_open.h"

namespace {

constinit uint32_t known_volume_serial = 0;

int store(gen_stat_record* record, const std::optional<platform::FileStatus>& status) {
    gen_stat_convert(record, status.value_or(platform::FileStatus{}));
    return status ? 0 : -1;
}

// The directory's idea of the size lags behind while a file is being written.
int64_t real_size(const char* path, int64_t listed_size) {
    const platform::PreservedErrors preserved;
    const OwnedStream file(gen_fopen(path, "rb"));
    if (!file || gen_fseek64(file.get(), 0, SEEK_END) != 0) return listed_size;
    const int64_t end = gen_ftell64(file.get());
    return end < 0 ? listed_size : end;
}

}  // namespace

int gen_stat(const char* path, gen_stat_record* record) {
    auto status = path ? platform::file_status(path) : std::nullopt;
    // Opening a pipe or a device could block, or have effects of its own.
    if (status && (status->mode & kModeTypeMask) == kModeRegular) {
        status->size = real_size(path, status->size);
    }
    return store(record, status);
}

int gen_fstat(int descriptor, gen_stat_record* record) {
    return store(record, platform::file_status(descriptor));
}

void gen_stat_convert(gen_stat_record* record, const platform::FileStatus& status) {
    *record = {.device = status.device,
               .mode = status.mode,
               .links = status.links,
               .user = status.user,
               .group = status.group,
               .special_device = status.special_device,
               .size32 = static_cast<uint32_t>(status.size),
               .access_time = status.access_time,
               .modification_time = status.modification_time,
               .change_time = status.change_time,
               .inode = status.inode,
               .size = status.size};
}

int64_t gen_file_size64(const char* path) {
    gen_stat_record record;
    return gen_stat(path, &record) == 0 ? record.size : -1;
}

int64_t gen_ftell64(FILE* stream) {
    return platform::stream_position(stream);
}

int gen_fseek64(FILE* stream, int64_t offset, int whence) {
    return platform::seek_stream(stream, offset, whence);
}

int64_t gen_lseek64(int descriptor, int64_t offset, int whence) {
    return platform::seek_file(descriptor, offset, whence);
}

int gen_unsupported_file_op(const void*, const void*) {
    return -1;
}

bool gen_volume_serial(uint64_t* serial) {
    std::optional<uint32_t> found = known_volume_serial;
    if (known_volume_serial == 0) found = platform::system_volume_serial();
    if (!found) found = platform::current_volume_serial();
    *serial = known_volume_serial = found.value_or(0);
    return found.has_value();
}

int gen_debug_tag_file(const char* tag) {
    return gen_debug_tag(tag);
}

void* gen_free_noop_file(void* block) {
    return block;
}
