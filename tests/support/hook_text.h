// Texts that may be null, in a form that can be compared and printed.
#pragma once

#include <string>

#include "shared/gen_alloc.h"

namespace test {

inline constexpr const char* kNull = "(null)";

inline std::string text(const char* plain) {
    return plain ? plain : kNull;
}

inline std::string text(const HookText& owned) {
    return text(owned.get());
}

inline std::string text(const std::string& held) {
    return held;
}

// With '/' for every separator, as TempDir writes its paths.
template <typename Path>
std::string slashed(const Path& path) {
    std::string result = text(path);
    for (char& c : result) c = c == '\\' ? '/' : c;
    return result;
}

}  // namespace test
