// Starting a child whose standard streams lead to this process or into a file.
//
// A stream is connected when its out parameter is given, and the child has none otherwise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/process.h"
#include "shared/libcxxutil/ut_stringlist.h"
#include "shared/libcxxutil/ut_system/pipe_stream.h"

using OwnedPipeStream = std::unique_ptr<UTPipeStream>;

// With skip_program_prefix, the first character of argv[0] is not part of the program's path. The
// extra variables go before the inherited ones, and so hide those of the same name.
bool ut_spawn_with_pipes(const char* const* argv, const char* directory, platform::Child* child,
                         OwnedPipeStream* input, OwnedPipeStream* output, OwnedPipeStream* error,
                         bool merge_error, bool skip_program_prefix,
                         const UTStringList* extra_names, const UTStringList* extra_values);
bool ut_spawn_argv(const char* const* argv, int32_t count, platform::Child* child,
                   OwnedPipeStream* input, OwnedPipeStream* output, OwnedPipeStream* error,
                   bool merge_error, const char* directory, bool skip_program_prefix,
                   const UTStringList* extra_names, const UTStringList* extra_values);

// The line is split by ut_string_to_argv.
bool ut_spawn_command_line(const char* line, platform::Child* child, OwnedPipeStream* input,
                           OwnedPipeStream* output, OwnedPipeStream* error, bool merge_error,
                           const char* directory);

// The line is one for ut_spawn_shell_command. The file is appended to; null is our standard output.
bool ut_spawn_to_stream(const char* line, platform::Child* child, OwnedPipeStream* input,
                        bool output_to_stream, bool error_to_stream, FILE* stream, bool unbuffered,
                        const char* directory);
// A file that leads through what another user put in a shared folder is refused
// (refuse_planted_entry), and so, at once, is a pipe that nobody reads.
bool ut_spawn_to_file(const char* line, platform::Child* child, OwnedPipeStream* input,
                      bool output_to_file, bool error_to_file, const char* path, bool unbuffered,
                      const char* directory);
