#include "shared/libcxxutil/ut_system/pipe_stream.h"

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/pipe.h"
#include "shared/gen_format.h"
#include "shared/indgensys/process.h"

void ut_create_pipe_pair(platform::Handle* server_end, platform::Handle* client_end) {
    constexpr uint32_t kBufferSize = 4096;
    static constinit uint32_t pairs_made = 0;
    const std::string name = format_text(R"(\\.\pipe\QVXproc_%d_%d_%d)", gen_getpid(), pairs_made++,
                                         platform::tick_count());
    platform::Pipe pipe = platform::create_named_pipe(name.c_str(), kBufferSize);
    *server_end = pipe.write_end.release();
    *client_end = pipe.read_end.release();
}

UTPipeStream::UTPipeStream(Descriptor descriptor, bool not_owned)
    : _fd(descriptor.value), _not_owned(not_owned), _handle(platform::file_handle(_fd)) {}

UTPipeStream::UTPipeStream(platform::Handle handle, bool not_owned)
    : _fd(platform::open_descriptor(handle)), _not_owned(not_owned), _handle(handle) {}

UTPipeStream::~UTPipeStream() {
    if (_not_owned) return;
    if (_fd >= 0) {
        platform::close_file(_fd);
    } else if (_handle != platform::kNoHandle) {
        platform::close_handle(_handle);
    }
}

bool UTPipeStream::dataAvailable() const {
    return platform::pipe_has_data(_handle);
}

bool UTPipeStream::read(uint32_t* count, char* buffer, size_t size) {
    *count = 0;
    if (!_ok || size == 0) return false;
    const std::optional<uint32_t> got =
        size == 1 ? 0 : platform::read_pipe(_handle, {buffer, size - 1});
    _ok = got.has_value();
    *count = got.value_or(0);
    buffer[*count] = '\0';
    return _ok;
}

bool UTPipeStream::write(uint32_t* count, const char* data, size_t length) {
    *count = 0;
    if (!_ok) return false;
    const std::optional<uint32_t> written = platform::write_pipe(_handle, {data, length});
    _ok = written.has_value();
    *count = written.value_or(0);
    return _ok;
}
