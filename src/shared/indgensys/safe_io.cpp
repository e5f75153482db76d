#include "shared/indgensys/safe_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/file_status.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/directories.h"

namespace {

constexpr uint64_t kLargestTransfer = INT32_MAX;
constexpr int kInvalidArgumentRetries = 10;

// "'name'", or "file" for want of one.
std::string quoted_name(const char* name) {
    return name ? format_text("'%s'", name) : "file";
}

std::string subject(const char* description, const char* name) {
    name = gen_or_empty(name);
    return description ? format_text("%s '%s'", description, name) : name;
}

int64_t read_items(const char* caller, const char* name, void* buffer, uint64_t size,
                   uint64_t count, FILE* stream) {
    if (!buffer) {
        gen_error("internal: null buffer passed to %s", caller);
        return -1;
    }
    const size_t items = std::fread(buffer, size, count, stream);
    if (items == 0) gen_fatal_errno("Error reading from %s", quoted_name(name).c_str());
    return static_cast<int64_t>(items);
}

uint32_t low_half(const char* caller, uint64_t count) {
    if (count > UINT32_MAX) gen_error("%s(): count exceeds unsigned 32-bit range", caller);
    return static_cast<uint32_t>(count);
}

// `transfer` moves up to a number of bytes at an offset into the caller's buffer.
template <typename Transfer>
int64_t transfer_fully(uint64_t count, Transfer transfer) {
    uint64_t done = 0;
    // Network file systems have passing spells of EINVAL, but it can also be for good.
    for (int retries = kInvalidArgumentRetries; done < count;) {
        const int64_t moved = transfer(done, std::min(count - done, kLargestTransfer));
        if (moved == 0) break;
        if (moved > 0) {
            done += static_cast<uint64_t>(moved);
        } else if (errno != EINTR && (errno != EINVAL || retries-- == 0)) {
            return -1;
        }
    }
    return static_cast<int64_t>(done);
}

}  // namespace

FILE* gen_safe_fopen(const char* path, const char* description, const char* mode) {
    const char purpose = *gen_or_empty(std::strpbrk(gen_or_empty(mode), "rwa"));
    const bool is_directory = gen_isdir(path) > 0;
    FILE* stream = is_directory ? nullptr : gen_fopen(path, mode);
    if (!stream) {
        if (is_directory) errno = EISDIR;
        gen_perror_exit(kExitFatal, "Unable to open %s for %s", subject(description, path).c_str(),
                        purpose == 'r' ? "input" : "output");
    }
    if (purpose == 'a') gen_fseek64(stream, 0, SEEK_END);
    return stream;
}

void gen_safe_fseek(const char* name, FILE* stream, int32_t offset, int whence) {
    if (gen_fseek64(stream, offset, whence) == 0) return;
    gen_perror_exit(kExitFatal, "seek failed to %d in %s", offset, quoted_name(name).c_str());
}

void gen_safe_fseek64(const char* name, FILE* stream, int64_t offset, int whence) {
    if (gen_fseek64(stream, offset, whence) == 0) return;
    gen_perror_exit(kExitFatal, "seek failed to 0x%I64x in %s", offset, quoted_name(name).c_str());
}

int32_t gen_safe_fread(const char* name, void* buffer, uint32_t size, uint32_t count,
                       FILE* stream) {
    return static_cast<int32_t>(read_items("gen_safe_fread", name, buffer, size, count, stream));
}

int64_t gen_safe_fread64(const char* name, void* buffer, uint64_t size, uint64_t count,
                         FILE* stream) {
    return read_items("gen_safe_fread64", name, buffer, size, count, stream);
}

int32_t gen_safe_fwrite(const char* name, const void* data, uint32_t size, uint32_t count,
                        FILE* stream) {
    return static_cast<int32_t>(gen_safe_fwrite64(name, data, size, count, stream));
}

int64_t gen_safe_fwrite64(const char* name, const void* data, uint64_t size, uint64_t count,
                          FILE* stream) {
    const size_t items = std::fwrite(data, size, count, stream);
    if (items < count) gen_fatal_errno("Error writing to %s", quoted_name(name).c_str());
    return static_cast<int64_t>(items);
}

void* gen_safe_fread_alloc(const char* name, FILE* stream, void* buffer, uint32_t size) {
    if (!buffer) buffer = gen_alloc_hooks.allocate_zeroed(1, size);
    gen_safe_fread(name, buffer, size, 1, stream);
    return buffer;
}

int gen_safe_fclose(const char* name, const char* description, FILE* stream) {
    const std::string file = subject(description, name);
    if (!stream) {
        gen_error("Attempt to close NULL file %s", file.c_str());
        return -1;
    }
    const int result = std::fclose(stream);
    if (result != 0) gen_fatal_errno("Error closing %s", file.c_str());
    return result;
}

int64_t gen_read(int descriptor, void* buffer, uint64_t count) {
    return platform::read_file(descriptor, buffer, low_half("gen_read", count));
}

int64_t gen_write(int descriptor, const void* data, uint64_t count) {
    return platform::write_file(descriptor, data, low_half("gen_write", count));
}

int64_t read_fully(int descriptor, void* buffer, uint64_t count) {
    return transfer_fully(count, [&](uint64_t offset, uint64_t size) {
        return gen_read(descriptor, static_cast<char*>(buffer) + offset, size);
    });
}

bool write_fully(int descriptor, const void* data, uint64_t count) {
    return transfer_fully(count, [&](uint64_t offset, uint64_t size) {
               return gen_write(descriptor, static_cast<const char*>(data) + offset, size);
           }) == static_cast<int64_t>(count);
}
