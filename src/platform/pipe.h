// The streams between this process and its children. No handle made here is inherited unless it is
// said to be, and writing to a closed pipe fails without raising a signal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "platform/handle.h"
#include "platform/process.h"

namespace platform {

void close_handle(Handle handle);

class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(Handle handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~OwnedHandle() {
        if (*this) close_handle(handle_);
    }

    explicit operator bool() const { return handle_ != kNoHandle; }
    Handle get() const { return handle_; }
    Handle release() { return std::exchange(handle_, kNoHandle); }

private:
    Handle handle_ = kNoHandle;
};

// Both ends are missing after a failure.
struct Pipe {
    OwnedHandle write_end;
    OwnedHandle read_end;
};

// A pipe whose ends can serve a PipeTransfer. Windows needs a name for it that is not in use.
Pipe create_named_pipe(const char* name, uint32_t buffer_size);
Pipe create_plain_pipe(uint32_t buffer_size);

// These two can be given to a child.
OwnedHandle inheritable_copy(Handle handle);
OwnedHandle create_output_file(const char* path);

// A binary descriptor whose closing closes the handle, or -1.
int open_descriptor(Handle handle);

// True also when the pipe has ended or cannot be asked, since a read will then not block either.
bool pipe_has_data(Handle pipe);

// Each blocks for one transfer. The end of a pipe counts as a failure.
std::optional<uint32_t> read_pipe(Handle pipe, std::span<char> buffer);
std::optional<uint32_t> write_pipe(Handle pipe, std::span<const char> data);

// One read or write at a time that goes on while the caller serves other pipes. The memory given
// to it must stay until the transfer is finished or cancelled.
class PipeTransfer {
public:
    explicit PipeTransfer(Handle pipe);
    ~PipeTransfer();  // cancels

    void startRead(std::span<char> buffer);
    void startWrite(std::span<const char> data);

    // From the start until finish or cancel.
    bool pending() const;
    bool done() const;

    // Once done: the bytes moved, which may be fewer than asked; none at the pipe's end.
    std::optional<uint32_t> finish();

    // Gives the bytes that had been moved already.
    uint32_t cancel();

    // Waits until one of the pending transfers is done, the child (if any) has ended, or the time
    // is up. False when waiting failed.
    static bool waitForAny(std::span<PipeTransfer* const> transfers, std::optional<Child> child,
                           int32_t timeout_ms);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
