// The process's environment variables, which its children inherit.
#pragma once

namespace platform {

// What separates the directories of PATH.
#ifdef _WIN32
inline constexpr char kSearchPathSeparator = ';';
#else
inline constexpr char kSearchPathSeparator = ':';
#endif

// An empty value removes the variable.
bool set_environment_variable(const char* name, const char* value);

}  // namespace platform
