// The process's environment variables, which its children inherit.
#pragma once

#include <string>

namespace platform {

// What separates the directories of PATH.
#ifdef _WIN32
inline constexpr char kSearchPathSeparator = ';';
#else
inline constexpr char kSearchPathSeparator = ':';
#endif

// An empty value removes the variable.
bool set_environment_variable(const char* name, const char* value);
// Puts back what getenv gave: here only null removes the variable.
void restore_environment_variable(const char* name, const char* value);

// Every variable as "name=value" and a NUL.
std::string environment_block();

}  // namespace platform
