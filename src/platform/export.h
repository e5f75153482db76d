// Marks the definitions of the functions that a host looks up in the library.
#pragma once

#ifdef _WIN32
#define PLATFORM_EXPORT extern "C" __attribute__((dllexport))
#else
#define PLATFORM_EXPORT extern "C" __attribute__((visibility("default")))
#endif
