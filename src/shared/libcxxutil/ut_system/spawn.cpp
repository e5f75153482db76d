#include "shared/libcxxutil/ut_system/spawn.h"

#include <string>
#include <utility>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/pipe.h"
#include "shared/indgen/file_open.h"
#include "shared/indgensys/staged_file.h"
#include "shared/libcxxutil/ut_system/argv.h"
#include "shared/libcxxutil/ut_system/process.h"
#include "shared/libvp.h"
#include "shared/scoped.h"

using platform::Child;
using platform::OwnedHandle;

namespace {

// One of the child's standard streams, from before its start until the parent takes its own end.
struct ChildPipe {
    OwnedHandle ours;
    OwnedHandle theirs;

    bool connect(OwnedHandle our_end, const OwnedHandle& their_end) {
        ours = std::move(our_end);
        theirs = platform::inheritable_copy(their_end.get());
        return static_cast<bool>(theirs);
    }

    bool toChild(platform::Pipe pipe) { return connect(std::move(pipe.write_end), pipe.read_end); }
    bool fromChild(platform::Pipe pipe) {
        return connect(std::move(pipe.read_end), pipe.write_end);
    }

    void handOver(OwnedPipeStream* stream) {
        if (stream)
            *stream = ours ? std::make_unique<UTPipeStream>(ours.release(), false) : nullptr;
    }
};

platform::Pipe new_pipe() {
    platform::Handle write_end = platform::kNoHandle;
    platform::Handle read_end = platform::kNoHandle;
    ut_create_pipe_pair(&write_end, &read_end);
    return {OwnedHandle(write_end), OwnedHandle(read_end)};
}

// Empty when there is nothing to add. The string's own terminator closes the block.
std::string extended_environment(const UTStringList* names, const UTStringList* values) {
    std::string block;
    if (!names || names->empty()) return block;
    const UTStringList::Node* value = values ? values->head() : nullptr;
    for (const UTString& name : *names) {
        block.append(name.view()).append("=").append(value ? value->value.view() : "") += '\0';
        if (value) value = value->next;
    }
    return block + platform::environment_block();
}

}  // namespace

bool ut_spawn_with_pipes(const char* const* argv, const char* directory, Child* child,
                         OwnedPipeStream* input, OwnedPipeStream* output, OwnedPipeStream* error,
                         bool merge_error, bool skip_program_prefix,
                         const UTStringList* extra_names, const UTStringList* extra_values) {
    if (ut_argv_length(argv) == 0 || *argv[0] == '\0') return false;
    ChildPipe in;
    ChildPipe out;
    ChildPipe err;
    if ((input && !in.toChild(new_pipe())) || (output && !out.fromChild(new_pipe())) ||
        (error && !merge_error && !err.fromChild(new_pipe()))) {
        return false;
    }
    const std::string environment = extended_environment(extra_names, extra_values);
    if (!ut_quote_argv(argv[0] + (skip_program_prefix ? 1 : 0), argv, directory, child,
                       in.theirs.get(), out.theirs.get(), (merge_error ? out : err).theirs.get(),
                       platform::kDetachedProcess,
                       environment.empty() ? nullptr : environment.c_str())) {
        return false;
    }
    in.handOver(input);
    out.handOver(output);
    err.handOver(error);
    return true;
}

bool ut_spawn_argv(const char* const* argv, int32_t /*count*/, Child* child, OwnedPipeStream* input,
                   OwnedPipeStream* output, OwnedPipeStream* error, bool merge_error,
                   const char* directory, bool skip_program_prefix, const UTStringList* extra_names,
                   const UTStringList* extra_values) {
    return ut_spawn_with_pipes(argv, directory, child, input, output, error, merge_error,
                               skip_program_prefix, extra_names, extra_values);
}

bool ut_spawn_command_line(const char* line, Child* child, OwnedPipeStream* input,
                           OwnedPipeStream* output, OwnedPipeStream* error, bool merge_error,
                           const char* directory) {
    return ut_spawn_with_pipes(ut_string_to_argv(line, nullptr, false, false).get(), directory,
                               child, input, output, error, merge_error, false, nullptr, nullptr);
}

bool ut_spawn_to_stream(const char* line, Child* child, OwnedPipeStream* input,
                        bool output_to_stream, bool error_to_stream, FILE* stream, bool unbuffered,
                        const char* directory) {
    constexpr uint32_t kInputBufferSize = 8192;
    if (!stream || !line || *line == '\0') return false;
    std::fflush(stream);
    if (unbuffered) std::setvbuf(stream, nullptr, _IONBF, 0);

    ChildPipe in;
    if (input && !in.toChild(platform::create_plain_pipe(kInputBufferSize))) return false;
    OwnedHandle file;
    if (output_to_stream || error_to_stream) {
        file = platform::inheritable_copy(platform::stream_handle(stream));
        if (!file) return false;
    }
    const platform::StandardHandles handles = {in.theirs.get(),
                                               output_to_stream ? file.get() : platform::kNoHandle,
                                               error_to_stream ? file.get() : platform::kNoHandle};

    const int old_mode = ut_set_hidden_console(1);
    const ScopeExit restore_mode([old_mode] { ut_set_hidden_console(old_mode); });
    if (!ut_spawn_shell_command_in_dir(line, directory && *directory ? directory : nullptr, child,
                                       handles, platform::kDetachedProcess)) {
        return false;
    }
    in.handOver(input);
    return true;
}

bool ut_spawn_to_file(const char* line, Child* child, OwnedPipeStream* input, bool output_to_file,
                      bool error_to_file, const char* path, bool unbuffered,
                      const char* directory) {
    if (path) {
        const HookText target = V_resolve(path, ResolveKind::Write);
        if (!target || refuse_planted_entry(target.get())) return false;
    }
    // For writing alone, so that a pipe that nobody reads fails at once, as it does for the other
    // writers, and is not read by this process itself.
    const OwnedStream file(path ? V_fopen(path, "at") : nullptr);
    // On Windows appending is the C runtime's doing; the child writes wherever the handle stands.
    if (file) platform::seek_stream(file.get(), 0, SEEK_END);
    return ut_spawn_to_stream(line, child, input, output_to_file, error_to_file,
                              path ? file.get() : stdout, unbuffered, directory);
}
