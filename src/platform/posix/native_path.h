// The library writes paths with either separator; the system knows only '/'.
#pragma once

#include <algorithm>
#include <string>

namespace platform {

inline std::string native_path(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace platform
