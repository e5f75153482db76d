#include "platform/event_wait.h"

#include <winsock2.h>

#include <algorithm>

namespace platform {
namespace {

constexpr char kWindowClass[] = "QVX_Dummy_WSAAsyncSelect";
constexpr int kWindowSize = 10;
constexpr DWORD kAllInput = 0x4FF;
constexpr DWORD kWindowlessSocketWaitMs = 10;
// The system waits for this many objects at most, or for one fewer and the message queue.
constexpr size_t kMostObjectsPerWait = MAXIMUM_WAIT_OBJECTS;
constexpr DWORD kObjectSliceMs = 10;

HWND native(Window window) {
    return reinterpret_cast<HWND>(window);
}

bool take_message(MSG& taken, Window window, WindowMessage message) {
    const auto number = static_cast<UINT>(message);
    return window != kNoWindow && PeekMessageA(&taken, native(window), number, number, PM_REMOVE);
}

std::string last_error_text() {
    char* buffer = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), LANG_USER_DEFAULT, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = buffer ? buffer : "";
    LocalFree(buffer);
    return text;
}

const HANDLE* native(std::span<const WaitHandle> handles) {
    return reinterpret_cast<const HANDLE*>(handles.data());
}

WaitOutcome wait_failed() {
    return {.cause = WaitOutcome::Cause::Failed, .failure = last_error_text()};
}

// More objects than one wait takes are looked at in groups without waiting, and between the looks
// only the message queue is waited for, a slice at a time.
WaitOutcome wait_in_slices(std::span<const WaitHandle> handles, DWORD limit) {
    using Cause = WaitOutcome::Cause;
    const DWORD start = GetTickCount();
    for (;;) {
        for (size_t first = 0; first < handles.size(); first += kMostObjectsPerWait) {
            const auto group =
                handles.subspan(first, std::min(kMostObjectsPerWait, handles.size() - first));
            const auto count = static_cast<DWORD>(group.size());
            const DWORD result = WaitForMultipleObjects(count, native(group), FALSE, 0);
            if (result == WAIT_FAILED) return wait_failed();
            if (result < count) return {Cause::Object, first + result};
            if (result - WAIT_ABANDONED_0 < count) {
                return {Cause::Object, first + result - WAIT_ABANDONED_0};
            }
        }
        const DWORD waited = GetTickCount() - start;
        if (limit != INFINITE && waited >= limit) return {Cause::TimedOut};
        const DWORD slice =
            limit == INFINITE ? kObjectSliceMs : std::min(kObjectSliceMs, limit - waited);
        const DWORD result =
            MsgWaitForMultipleObjectsEx(0, nullptr, slice, kAllInput, MWMO_ALERTABLE);
        if (result == WAIT_FAILED) return wait_failed();
        if (result == WAIT_IO_COMPLETION) return {Cause::Interrupted};
        if (result != WAIT_TIMEOUT) return {Cause::Message};
    }
}

}  // namespace

Window create_socket_window() {
    // The class belongs to the program and may outlive this library, so its procedure is the
    // system's own. Registering fails harmlessly when another event loop has done it.
    WNDCLASSA description{};
    description.hInstance = GetModuleHandleA(nullptr);
    description.lpszClassName = kWindowClass;
    description.lpfnWndProc = DefWindowProcA;
    RegisterClassA(&description);
    const auto create = [&](HWND parent) {
        return CreateWindowExA(0, kWindowClass, "MainWClass", 0, 0, 0, kWindowSize, kWindowSize,
                               parent, nullptr, description.hInstance, nullptr);
    };
    // Without a desktop there are no top-level windows, but messages can still be posted.
    HWND window = create(nullptr);
    if (!window) window = create(HWND_MESSAGE);
    return window ? reinterpret_cast<Window>(window) : kNoWindow;
}

void destroy_socket_window(Window window) {
    DestroyWindow(native(window));
    // Refused while another event loop still has a window of the class.
    UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
}

void post_socket_events(const SocketWatch& watch, Window window, WindowMessage message) {
    if (window == kNoWindow) return;
    int32_t events = (watch.wanted & kSocketReadable ? FD_READ | FD_ACCEPT : 0) |
                     (watch.wanted & kSocketWritable ? FD_WRITE : 0) |
                     (watch.wanted & kSocketException ? FD_OOB : 0);
    if (events != 0 && message == WindowMessage::SocketEvent) events |= FD_CLOSE;
    WSAAsyncSelect(static_cast<SOCKET>(watch.socket), native(window), static_cast<UINT>(message),
                   events);
}

void discard_window_messages(Window window, WindowMessage message) {
    for (MSG taken; take_message(taken, window, message);) {
    }
}

void dispatch_window_messages(Window window, WindowMessage message) {
    for (MSG taken; take_message(taken, window, message);) {
        TranslateMessage(&taken);
        DispatchMessageA(&taken);
    }
}

WaitOutcome wait_for_events(std::span<const WaitHandle> handles,
                            std::span<const SocketWatch> sockets, Window window,
                            int32_t timeout_ms) {
    using Cause = WaitOutcome::Cause;
    for (const SocketWatch& watch : sockets) {
        post_socket_events(watch, window, WindowMessage::SocketEvent);
    }

    DWORD limit = timeout_ms < 0 ? INFINITE : timeout_ms;
    if (window == kNoWindow && !sockets.empty()) limit = std::min(limit, kWindowlessSocketWaitMs);

    if (handles.size() >= kMostObjectsPerWait) return wait_in_slices(handles, limit);
    const auto count = static_cast<DWORD>(handles.size());
    const DWORD result =
        MsgWaitForMultipleObjectsEx(count, native(handles), limit, kAllInput, MWMO_ALERTABLE);
    if (result == WAIT_FAILED) return wait_failed();
    if (result == WAIT_TIMEOUT) return {Cause::TimedOut};
    if (result == WAIT_IO_COMPLETION) return {Cause::Interrupted};
    if (result < count) return {Cause::Object, result};
    return {Cause::Message};
}

void wait_alertably() {
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, 0, MWMO_ALERTABLE);
}

void yield_processor() {
    SwitchToThread();
}

}  // namespace platform
