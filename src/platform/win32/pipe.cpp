#include "platform/pipe.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32/native_handle.h"

namespace platform {
namespace {

DWORD transfer_size(size_t size) {
    return static_cast<DWORD>(std::min<size_t>(size, INT32_MAX));
}

}  // namespace

void close_handle(Handle handle) {
    CloseHandle(native_handle(handle));
}

Pipe create_named_pipe(const char* name, uint32_t buffer_size) {
    // Should another process have made a pipe of that name first, ours would be one more instance
    // of it, and our client end might be connected to that process instead.
    constexpr DWORD kOpenMode =
        PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
    constexpr DWORD kPipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT;
    constexpr DWORD kInstances = 1;
    OwnedHandle server(
        library_handle(CreateNamedPipeA(name, kOpenMode, kPipeMode, kInstances, buffer_size,
                                        buffer_size, NMPWAIT_USE_DEFAULT_WAIT, nullptr)));
    if (!server) return {};
    OwnedHandle client(library_handle(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)));
    if (!client) return {};
    return {std::move(server), std::move(client)};
}

Pipe create_plain_pipe(uint32_t buffer_size) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, buffer_size)) return {};
    return {OwnedHandle(library_handle(write_end)), OwnedHandle(library_handle(read_end))};
}

OwnedHandle inheritable_copy(Handle handle) {
    const HANDLE self = GetCurrentProcess();
    HANDLE copy = nullptr;
    // kNoHandle would be taken for this process.
    const bool copied =
        handle != kNoHandle &&
        DuplicateHandle(self, native_handle(handle), self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return OwnedHandle(copied ? library_handle(copy) : kNoHandle);
}

OwnedHandle create_output_file(const char* path) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return OwnedHandle(library_handle(CreateFileA(path, GENERIC_WRITE, 0, &inherited, CREATE_ALWAYS,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr)));
}

int open_descriptor(Handle handle) {
    return handle == kNoHandle ? -1 : _open_osfhandle(handle, _O_BINARY | _O_NOINHERIT);
}

bool pipe_has_data(Handle pipe) {
    DWORD waiting = 0;
    return !PeekNamedPipe(native_handle(pipe), nullptr, 0, nullptr, &waiting, nullptr) ||
           waiting > 0;
}

std::optional<uint32_t> read_pipe(Handle pipe, std::span<char> buffer) {
    DWORD count = 0;
    if (!ReadFile(native_handle(pipe), buffer.data(), transfer_size(buffer.size()), &count,
                  nullptr)) {
        return std::nullopt;
    }
    return count;
}

std::optional<uint32_t> write_pipe(Handle pipe, std::span<const char> data) {
    DWORD count = 0;
    if (!WriteFile(native_handle(pipe), data.data(), transfer_size(data.size()), &count, nullptr)) {
        return std::nullopt;
    }
    return count;
}

struct PipeTransfer::State {
    HANDLE pipe = nullptr;
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    OVERLAPPED overlapped = {};
    bool pending = false;
    bool refused = false;

    OVERLAPPED* fresh() { return &(overlapped = {.hEvent = event}); }

    void started(bool completed) {
        pending = true;
        refused = !completed && GetLastError() != ERROR_IO_PENDING;
        if (refused) SetEvent(event);
    }
};

PipeTransfer::PipeTransfer(Handle pipe) : state_(new State{native_handle(pipe)}) {}

PipeTransfer::~PipeTransfer() {
    cancel();
    if (state_->event) CloseHandle(state_->event);
}

void PipeTransfer::startRead(std::span<char> buffer) {
    state_->started(ReadFile(state_->pipe, buffer.data(), transfer_size(buffer.size()), nullptr,
                             state_->fresh()));
}

void PipeTransfer::startWrite(std::span<const char> data) {
    state_->started(
        WriteFile(state_->pipe, data.data(), transfer_size(data.size()), nullptr, state_->fresh()));
}

bool PipeTransfer::pending() const {
    return state_->pending;
}

bool PipeTransfer::done() const {
    return state_->pending && WaitForSingleObject(state_->event, 0) == WAIT_OBJECT_0;
}

std::optional<uint32_t> PipeTransfer::finish() {
    state_->pending = false;
    DWORD count = 0;
    if (state_->refused || !GetOverlappedResult(state_->pipe, &state_->overlapped, &count, TRUE)) {
        return std::nullopt;
    }
    return count;
}

uint32_t PipeTransfer::cancel() {
    if (!state_->pending) return 0;
    CancelIoEx(state_->pipe, &state_->overlapped);
    return finish().value_or(0);
}

bool PipeTransfer::waitForAny(std::span<PipeTransfer* const> transfers, std::optional<Child> child,
                              int32_t timeout_ms) {
    std::vector<HANDLE> objects;
    for (const PipeTransfer* transfer : transfers) objects.push_back(transfer->state_->event);
    if (child) objects.push_back(native_handle(*child));
    return WaitForMultipleObjects(static_cast<DWORD>(objects.size()), objects.data(), FALSE,
                                  timeout_ms < 0 ? INFINITE : timeout_ms) != WAIT_FAILED;
}

}  // namespace platform
