#include "support/host_window.h"

#include <windows.h>

#include <dde.h>

namespace test {
namespace {

HWND native(platform::Window window) {
    return reinterpret_cast<HWND>(window);
}

LRESULT CALLBACK record(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message != WM_TIMER && message != WM_DDE_INITIATE) {
        return DefWindowProcA(window, message, first, second);
    }
    auto* owner = reinterpret_cast<HostWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    owner->dispatched.push_back(static_cast<platform::WindowMessage>(message));
    return 0;
}

LRESULT CALLBACK refuse_creation(int event, WPARAM /*window*/, LPARAM /*details*/) {
    return event == HCBT_CREATEWND;
}

}  // namespace

HostWindow::HostWindow() {
    HWND window =
        CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&record));
    handle_ = reinterpret_cast<platform::Window>(window);
}

HostWindow::~HostWindow() {
    DestroyWindow(native(handle_));
}

void HostWindow::post(platform::WindowMessage message) {
    PostMessageA(native(handle_), static_cast<UINT>(message), 0, 0);
}

bool HostWindow::take(platform::WindowMessage message) {
    MSG taken;
    const auto number = static_cast<UINT>(message);
    return PeekMessageA(&taken, native(handle_), number, number, PM_REMOVE);
}

WindowRefusal::WindowRefusal()
    : hook_(SetWindowsHookExA(WH_CBT, &refuse_creation, nullptr, GetCurrentThreadId())) {}

WindowRefusal::~WindowRefusal() {
    UnhookWindowsHookEx(static_cast<HHOOK>(hook_));
}

}  // namespace test
