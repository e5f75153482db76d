#include "shared/indgen/file_open.h"

#include "platform/thread_state.h"
#include "shared/libvp.h"

int gen_creat(const char* path, uint32_t mode) {
    return V_creat(path, mode);
}

int gen_open(const char* path, int flags, uint32_t mode) {
    return V_open(path, flags, mode);
}

FILE* gen_fopen(const char* path, const char* mode) {
    return V_fopen(path, mode);
}

FILE* gen_freopen(const char* path, const char* mode, FILE* stream) {
    return V_freopen(path, mode, stream);
}

int gen_creat_nvp(const char* path, uint32_t mode) {
    return gen_plain_creat(path, mode);
}

int gen_open_nvp(const char* path, int flags, uint32_t mode) {
    return gen_plain_open(path, flags, mode);
}

FILE* gen_fopen_nvp(const char* path, const char* mode) {
    return gen_plain_fopen(path, mode);
}

FILE* gen_freopen_nvp(const char* path, const char* mode, FILE* stream) {
    return gen_plain_freopen(path, mode, stream);
}

void StreamCloser::operator()(FILE* stream) const {
    const platform::PreservedErrors preserved;
    V_fclose(stream);
}

bool close_written_stream(OwnedStream stream) {
    const bool written = std::fflush(stream.get()) == 0 && !std::ferror(stream.get());
    return written && V_fclose(stream.release()) == 0;
}

OwnedDescriptor::~OwnedDescriptor() {
    const platform::PreservedErrors preserved;
    if (*this) close();
}
