// Creating and opening files, and owning what was opened. Flags are those of platform/file.h.
// Failure is -1 or null, with errno.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/file.h"

// Through the view path.
int gen_creat(const char* path, uint32_t mode);
int gen_open(const char* path, int flags, uint32_t mode);
FILE* gen_fopen(const char* path, const char* mode);
FILE* gen_freopen(const char* path, const char* mode, FILE* stream);

// With no view path.
int gen_creat_nvp(const char* path, uint32_t mode);
int gen_open_nvp(const char* path, int flags, uint32_t mode);
FILE* gen_fopen_nvp(const char* path, const char* mode);
FILE* gen_freopen_nvp(const char* path, const char* mode, FILE* stream);

// The two owners leave errno alone when they go, so that it still tells why their user gave up.
struct StreamCloser {
    void operator()(FILE* stream) const;
};

using OwnedStream = std::unique_ptr<FILE, StreamCloser>;

// Closes the stream and tells whether everything written to it reached the file.
bool close_written_stream(OwnedStream stream);

class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int descriptor) : descriptor_(descriptor) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : descriptor_(other.release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) OwnedDescriptor(std::exchange(descriptor_, other.release()));
        return *this;
    }
    ~OwnedDescriptor();

    explicit operator bool() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

    // A close can be the first to report that a write failed.
    bool close() { return platform::close_file(release()) == 0; }

private:
    int descriptor_ = -1;
};
