// Loading shared libraries and finding their functions.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// Null or false on failure.
void* load_library(const char* path);
void* library_function(void* library, const char* name);
bool unload_library(void* library);

// The code that the last of those calls left. Ask before making any other call.
uint32_t library_error();
// False when the system has no text for the code, or none that fits.
bool library_error_text(uint32_t code, std::span<char> buffer);

}  // namespace platform
