// Formatting into a new string of exactly the size needed.
#pragma once

#include <cstdarg>

#include "shared/gen_alloc.h"

// In the format language of gen_doprint. A null format is reported as an error and gives null.
HookText gen_asprintf(const char* format, ...);
HookText gen_vasprintf(const char* format, va_list args);
