// Loading other shared libraries. A failure is null or false, and qvx_shared_library_error says
// why.
#pragma once

// A library that has runtime switches is given this one's settings.
void* qvx_open_shared_library(const char* path);
void* qvx_get_shared_library_func_ptr(void* library, const char* name);
// Also reports a missing function as an error.
void* qvx_resolve_shared_library_func(void* library, const char* name);
bool qvx_close_shared_library(void* library);

// The system's text for the last call above, which is then forgotten. Valid until the next call.
const char* qvx_shared_library_error();
