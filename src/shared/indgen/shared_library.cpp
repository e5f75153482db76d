#include "shared/indgen/shared_library.h"

#include <utility>

#include "platform/shared_library.h"
#include "shared/gen_format.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"
#include "shared/qvxlog.h"

namespace {

constexpr size_t kErrorTextSize = 100;

constinit uint32_t last_error = 0;
constinit char error_text[kErrorTextSize] = {};

template <typename Result>
Result noting_error(Result result) {
    last_error = platform::library_error();
    return result;
}

}  // namespace

void* qvx_open_shared_library(const char* path) {
    const ScopedStackRecord opening(format_text("qvx_open_shared_library: %s", path).c_str());
    void* library = noting_error(platform::load_library(path));
    if (!library) return nullptr;
    {
        const ScopedStackRecord switches("qvx_open_shared_library: GSwitch_RegisterSharedLibrary");
        GSwitch_RegisterSharedLibrary(path, library);
    }
    const ScopedStackRecord log("qvx_open_shared_library: QVXLog_RegisterSharedLibrary");
    return library;
}

void* qvx_get_shared_library_func_ptr(void* library, const char* name) {
    const ScopedStackRecord finding(
        format_text("qvx_get_shared_library_func_ptr: %s", name).c_str());
    return noting_error(platform::library_function(library, name));
}

void* qvx_resolve_shared_library_func(void* library, const char* name) {
    void* function = qvx_get_shared_library_func_ptr(library, name);
    if (!function) gen_error("Could not resolve \"%s\"", name);
    return function;
}

bool qvx_close_shared_library(void* library) {
    return noting_error(platform::unload_library(library));
}

const char* qvx_shared_library_error() {
    const uint32_t code = std::exchange(last_error, 0);
    if (!platform::library_error_text(code, error_text)) {
        gen_snprintf(error_text, sizeof error_text, "Unknown dynamic library error: %d", code);
    }
    return error_text;
}
