#include "platform/desktop.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <utility>

namespace platform {

std::optional<std::string> document_class_value(const char* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    constexpr DWORD kLongestValue = 4096;
    char text[kLongestValue + 1] = {};  // a stored text need not be terminated
    DWORD size = kLongestValue;
    DWORD type = REG_NONE;
    const LSTATUS status =
        RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return text;
}

bool open_document(const char* path) {
    constexpr intptr_t kHighestErrorCode = 32;
    static constinit bool com_started = false;
    if (!std::exchange(com_started, true)) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    }
    const HINSTANCE result = ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<intptr_t>(result) > kHighestErrorCode;
}

}  // namespace platform
