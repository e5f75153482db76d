// Starting the user's other tools: the debugger, the command interpreter and the browser.
#pragma once

#include <cstdint>

#include "shared/gen_alloc.h"

// Starts the debugger on a process. A null program is the installation's own, and null options are
// those for attaching to it. For our own process this returns only after some seconds, in which the
// debugger can attach.
bool ut_launch_debugger(int32_t process_id, const char* program, const char* options);
bool ut_debug_self(const char* program, const char* options);

bool ut_command_line_too_long(const char* text);

// The line that has the command interpreter run the command.
HookText ut_get_cmd_exe(const char* command);

// Writes the command into a temporary script, which the caller deletes, and gives its path and the
// line that runs it. Both are null on failure.
HookText ut_make_script(const char* command, HookText* line);

// These give null, and a constant text in *error if asked, when no default browser is registered.
HookText ut_get_html_browser(const char** error);
HookText ut_browser_command(const char* url, const char** error);
bool ut_open_url_in_browser(const char* url, const char** error);

// Puts the URL in the place of "%1", or else at the end, so that it stays a single argument.
HookText ut_insert_url(const char* browser_command, const char* url);

bool ut_shell_open(const char* path);
