// The ways in which the library ends the process: fatal errors, exhausted memory and failed
// assertions. All of them leave through the exit hook.
#pragma once

#include <cstddef>
#include <ctime>

inline constexpr int kExitFatal = 1;
inline constexpr int kExitOutOfMemory = 3;

struct GenProcessHooks {
    const char* (*temporary_directory)() = nullptr;
    void (*exit)(int code) = nullptr;  // must not return
    time_t (*time)(time_t* result) = nullptr;
};

extern constinit GenProcessHooks gen_process_hooks;

// Set once gen_exit has begun to run the exit handlers.
extern constinit bool gen_exiting;

// The exit hook's default. Called again from an exit handler, it leaves at once.
[[noreturn]] void gen_exit(int code);

[[noreturn]] void gen_exit_success();

// Reports as "fatal", or without a prefix when the code is 0.
[[noreturn]] void gen_error_exit(int code, const char* format, ...);

// Reports as "fatal", followed by the text of errno.
[[noreturn]] void gen_perror_exit(int code, const char* format, ...);

// Uses neither the heap nor the host log.
[[noreturn]] void gen_out_of_memory(size_t size);

// These return only when the condition holds. An id of 0 is left out of the report.
void gen_assert(bool condition, const char* expression, const char* file, int line, int id);
void gen_assert_msg(bool condition, const char* format, ...);

[[noreturn]] void gen_assertion_failed(const char* expression, const char* file, int line, int id);

// For programming errors only, never for outside input. Active in every build.
#define GEN_ASSERT(condition) \
    ((condition) ? void() : gen_assertion_failed(#condition, __FILE__, __LINE__, 0))

// Every failure passes through here, which gives a debugger one place for a breakpoint.
int gen_debug_tag(const char* tag);
