// Starting a child process from an argument vector or a line.
//
// A child is named by its identity, a platform::Child, which is not its process id. The caller owns
// the identity until it gives it to platform::release_child. A failed start stores 0.
#pragma once

#include <cstdint>

#include "platform/process.h"
#include "shared/gen_alloc.h"

inline constexpr platform::Child kNoChild = -1;

// While this is set, an ampersand is a reason to quote an argument.
extern constinit bool ut_quote_ampersand;

// While the mode is not 0, a detached child gets a hidden console. Gives the previous mode.
int ut_set_hidden_console(int mode);
int ut_get_hidden_console();

// A null program is the line's first word; a null directory or environment block is ours. Without
// a place for the identity the child is let go at once, and nothing need ever wait for it.
bool ut_create_process(const char* program, const char* command_line, const char* directory,
                       platform::Child* child, platform::Handle input, platform::Handle output,
                       platform::Handle error, uint32_t creation_flags, const char* environment);

// The child reads back exactly the entries after the first. A batch file is not started with an
// argument that its interpreter would take for more than text.
bool ut_quote_argv(const char* program, const char* const* argv, const char* directory,
                   platform::Child* child, platform::Handle input, platform::Handle output,
                   platform::Handle error, uint32_t creation_flags, const char* environment);
bool ut_start_argv_in_dir(const char* program, const char* const* argv, const char* directory,
                          platform::Child* child, platform::Handle input, platform::Handle output,
                          platform::Handle error, uint32_t creation_flags);
bool ut_start_argv(const char* program, const char* const* argv, platform::Child* child,
                   platform::Handle input, platform::Handle output, platform::Handle error,
                   uint32_t creation_flags);
bool ut_start_program(const char* program, platform::Child* child, platform::Handle input,
                      platform::Handle output, platform::Handle error, uint32_t creation_flags);

int ut_count_quotes(const char* text);
HookText ut_unix_quotes_to_windows(const char* text);

// Starts a line that may quote with apostrophes and may begin with "cd directory ;". The second
// form runs a line that has no such beginning in the given directory.
bool ut_spawn_shell_command(const char* line, platform::Child* child, platform::Handle input,
                            platform::Handle output, platform::Handle error,
                            uint32_t creation_flags);
bool ut_spawn_shell_command_in_dir(const char* line, const char* directory, platform::Child* child,
                                   const platform::StandardHandles& handles,
                                   uint32_t creation_flags);

// Runs such a line to its end, with its output replacing the file, or going to ours for null.
// Gives the exit status, or -1. The output takes the file's place, as staged_file.h tells, only
// when the line has started and run; a line that does not start leaves the file as it was, and a
// new file is made as a stream opened for writing makes one. A terminal or other character
// device gets the output as the line writes it. A file that its owner protected from
// writing, or a pipe that another user put in a shared folder, is refused.
int32_t ut_run_to_file(const char* line, const char* file_name);

// Gives the identity of a child that has ended, 0 when the time ran out, or -1.
platform::Child ut_wait_any_process(int32_t* exit_code, bool wait_for_all, int32_t timeout_ms,
                                    const platform::Child* children, int32_t count);

// 0 when it cannot be had.
uint32_t ut_get_process_id(platform::Child child);

// The child's exit code will be 0.
bool ut_terminate_process(platform::Child child);
