#include "support/waitable.h"

#include <windows.h>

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
    int count = 0;
    for (const HWND parent : {HWND{}, HWND_MESSAGE}) {
        HWND window = nullptr;
        while ((window = FindWindowExA(parent, window, "QVX_Dummy_WSAAsyncSelect", nullptr))) {
            if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) continue;
            SendMessageA(window, WM_NULL, 0, 0);
            ++count;
        }
    }
    return count;
}

}  // namespace test
