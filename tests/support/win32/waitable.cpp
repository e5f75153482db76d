#include "support/waitable.h"

#include <windows.h>

#include <set>
#include <string_view>

namespace test {

Waitable::Waitable()
    : handle_(reinterpret_cast<uintptr_t>(CreateEventA(nullptr, TRUE, FALSE, nullptr))) {}

Waitable::~Waitable() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void Waitable::signal() {
    SetEvent(reinterpret_cast<HANDLE>(handle_));
}

void Waitable::clear() {
    ResetEvent(reinterpret_cast<HANDLE>(handle_));
}

std::optional<int> poke_socket_windows() {
    constexpr const char* kClass = "QVX_Dummy_WSAAsyncSelect";
    std::set<HWND> windows;
    // Top-level windows are not walked by class: those of other tests come and go meanwhile.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            char name[64] = "";
            GetClassNameA(window, name, sizeof name);
            if (std::string_view(name) == kClass)
                reinterpret_cast<std::set<HWND>*>(found)->insert(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    for (HWND window = nullptr; (window = FindWindowExA(HWND_MESSAGE, window, kClass, nullptr));) {
        if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
            windows.insert(window);
    }
    for (const HWND window : windows) SendMessageA(window, WM_NULL, 0, 0);
    return static_cast<int>(windows.size());
}

}  // namespace test
