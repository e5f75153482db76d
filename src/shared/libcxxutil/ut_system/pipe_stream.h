// The parent's end of one of a child's standard streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/handle.h"

// A new pipe: the server end writes and the client end reads. Both are kNoHandle after a failure.
void ut_create_pipe_pair(platform::Handle* server_end, platform::Handle* client_end);

class UTPipeStream {
public:
    // Tells a descriptor of the C runtime from a handle of the system.
    struct Descriptor {
        int value = -1;
    };

    UTPipeStream(Descriptor descriptor, bool not_owned);
    UTPipeStream(platform::Handle handle, bool not_owned);
    UTPipeStream(const UTPipeStream&) = delete;
    UTPipeStream& operator=(const UTPipeStream&) = delete;
    ~UTPipeStream();

    // False from the first failure on; reads and writes then fail at once.
    bool ok() const { return _ok; }
    void setFailed() { _ok = false; }

    // True also at the end of the stream.
    bool dataAvailable() const;

    // Blocks for at most size - 1 bytes and terminates them. The end of the stream is a failure.
    bool read(uint32_t* count, char* buffer, size_t size);

    // Blocks, and may write less than it was given.
    bool write(uint32_t* count, const char* data, size_t length);

    int fd() const { return _fd; }
    platform::Handle handle() const { return _handle; }
    void setNotOwned() { _not_owned = true; }

private:
    int _fd = -1;
    bool _not_owned = false;
    bool _ok = true;
    platform::Handle _handle = platform::kNoHandle;
};
