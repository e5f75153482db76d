#include "platform/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/file.h"
#include "platform/posix/native_path.h"
#include "platform/posix/pipe_signal.h"
#include "platform/posix/wait_slices.h"

namespace platform {
namespace {

template <typename Transfer>
std::optional<uint32_t> transfer_once(Transfer transfer) {
    ssize_t count = transfer();
    while (count < 0 && errno == EINTR) count = transfer();
    if (count < 0) return std::nullopt;
    return static_cast<uint32_t>(count);
}

bool is_ready(pollfd watch) {
    return poll(&watch, 1, 0) > 0;
}

}  // namespace

void close_handle(Handle handle) {
    close(handle);
}

Pipe create_named_pipe(const char* /*name*/, uint32_t buffer_size) {
    return create_plain_pipe(buffer_size);
}

Pipe create_plain_pipe(uint32_t /*buffer_size*/) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    return {OwnedHandle(ends[1]), OwnedHandle(ends[0])};
}

// start_child passes a descriptor on whatever its flags, so no other child needs to see it.
OwnedHandle inheritable_copy(Handle handle) {
    return OwnedHandle(fcntl(handle, F_DUPFD_CLOEXEC, 0));
}

OwnedHandle create_output_file(const char* path) {
    return OwnedHandle(open_file(path, kOpenWrite | kOpenCreate | kOpenTruncate, kDefaultFileMode));
}

int open_descriptor(Handle handle) {
    return fcntl(handle, F_GETFD) < 0 ? -1 : handle;
}

bool pipe_has_data(Handle pipe) {
    return pipe < 0 || is_ready({pipe, POLLIN});
}

std::optional<uint32_t> read_pipe(Handle pipe, std::span<char> buffer) {
    const auto count = transfer_once([&] { return read(pipe, buffer.data(), buffer.size()); });
    return count == 0U ? std::nullopt : count;
}

std::optional<uint32_t> write_pipe(Handle pipe, std::span<const char> data) {
    const SuppressedPipeSignal suppressed;
    return transfer_once([&] { return write(pipe, data.data(), data.size()); });
}

// The bytes are moved by finish, once poll has said that this will not block.
struct PipeTransfer::State {
    pollfd watch = {};
    std::span<char> buffer;
    std::span<const char> data;
};

PipeTransfer::PipeTransfer(Handle pipe) : state_(new State{{pipe}}) {}

PipeTransfer::~PipeTransfer() = default;

void PipeTransfer::startRead(std::span<char> buffer) {
    state_->watch.events = POLLIN;
    state_->buffer = buffer;
}

void PipeTransfer::startWrite(std::span<const char> data) {
    state_->watch.events = POLLOUT;
    state_->data = data.first(std::min<size_t>(data.size(), PIPE_BUF));
}

bool PipeTransfer::pending() const {
    return state_->watch.events != 0;
}

bool PipeTransfer::done() const {
    return pending() && is_ready(state_->watch);
}

std::optional<uint32_t> PipeTransfer::finish() {
    const bool reading = std::exchange(state_->watch.events, 0) == POLLIN;
    return reading ? read_pipe(state_->watch.fd, state_->buffer)
                   : write_pipe(state_->watch.fd, state_->data);
}

uint32_t PipeTransfer::cancel() {
    if (state_->watch.events == POLLIN && done()) return finish().value_or(0);
    state_->watch.events = 0;
    return 0;
}

bool PipeTransfer::waitForAny(std::span<PipeTransfer* const> transfers, std::optional<Child> child,
                              int32_t timeout_ms) {
    std::vector<pollfd> watches;
    for (const PipeTransfer* transfer : transfers) watches.push_back(transfer->state_->watch);
    bool failed = false;
    wait_in_slices(timeout_ms, [&](int slice_ms) {
        if (child && child_has_ended(*child)) return true;
        const int ready = poll(watches.data(), watches.size(), slice_ms);
        failed = ready < 0 && errno != EINTR;
        return failed || ready > 0;
    });
    return !failed;
}

}  // namespace platform
