// UTCommand runs one child process, feeds its input and collects its output, without threads.
// Nothing moves between the calls that wait or pump. Collected output has CR LF turned into LF, and
// input has LF turned into CR LF. Time-outs are in milliseconds; a negative one is no limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pipe.h"
#include "shared/gen_alloc.h"
#include "shared/libcxxutil/ut_stringlist.h"
#include "shared/libcxxutil/ut_system/argv.h"
#include "shared/libcxxutil/ut_system/process.h"
#include "shared/libcxxutil/ut_system/spawn.h"
#include "shared/stp_transport/marshal_buffer.h"

class UTCommand {
public:
    static constexpr int32_t kNoTimeLimit = -1;

    // The line is split by ut_string_to_argv, without decoding.
    explicit UTCommand(const char* line = nullptr);
    // A count of -1 goes up to the null entry.
    UTCommand(const char* const* argv, int32_t argc);
    UTCommand(const UTCommand&) = delete;
    UTCommand& operator=(const UTCommand&) = delete;
    // Of a child that is left running, the identity passes to whoever has asked for it.
    virtual ~UTCommand();

    void setCommandLine(const char* line);
    void setArgv(const char* const* argv, int32_t argc);
    void appendArg(const char* text);
    void insertArg(const char* text, int32_t index);
    void replaceArg(const char* text, int32_t index);
    void setWorkingDirectory(const char* directory);
    void addEnvironment(const char* name, const char* value);

    bool setTerminateOnDestruction(bool on) { return _terminate_on_destruction = on; }
    bool setWaitOnDestruction(bool on) { return _wait_on_destruction = on; }
    bool setSkipProgramPrefix(bool on) { return _skip_program_prefix = on; }
    bool setPipeStdin(bool on) { return _pipe_stdin = on; }
    bool setAddProgramDirToLdLibraryPath() { return _add_program_dir_to_ld_library_path = true; }
    void setNoQuoteAmpersand() { _no_quote_ampersand = true; }
    void setCollectStdout(bool on);
    // Collecting standard error and merging it into standard output exclude each other.
    void setCollectStderr(bool on);
    void setMergeStderr(bool on);

    // False also while an earlier child is executing.
    bool execute();
    // Starts the program and lets it go: nothing is read, waited for or kept of it, and its
    // standard streams are ours. False when it did not start.
    bool executeAndForget();

    // A child has ended once it has exited and its collected streams have reached their end.
    // False for a command that was not executing.
    bool wait(int32_t timeout);
    void pump(int32_t timeout);
    bool pumpIfRunning(int32_t timeout);
    void finishPendingReads();

    // From now on, wait for the process alone.
    void stopReading();
    bool terminate();

    // Collects output meanwhile, so that a child that answers as it reads cannot block the write.
    bool writeStdin(const char* data, size_t length);
    bool writeStdinText(const char* text);

    // The next complete line, or null when the time-out or the child's end comes first.
    HookText readLine(int32_t timeout, bool from_stdout);
    HookText readStdoutLine(int32_t timeout) { return readLine(timeout, true); }
    HookText readStderrLine(int32_t timeout) { return readLine(timeout, false); }
    // These wait once, and then settle for a line without its end.
    HookText pollStdoutLine(int32_t timeout) { return pollLine(_stdout, timeout); }
    HookText pollStderrLine(int32_t timeout) { return pollLine(_stderr, timeout); }
    // Forgets the lines that have been read.
    void compactOutput();

    bool isExecuting() const { return _is_executing; }
    // The child's identity, or with `real` its process id.
    int32_t getChildPid(bool real = false) const;

    // Only after the child has ended. -1, with a warning, when the status could not be had.
    int32_t exitStatus() const;
    int32_t exitCode() const { return exitStatus(); }

    // All that was collected since the last compaction. The texts are null when nothing ever was.
    const char* stdoutData(size_t* count) const;
    const char* stderrData(size_t* count) const;
    HookText stdoutText(size_t* count = nullptr) const { return _stdout.text(count); }
    HookText stderrText(size_t* count = nullptr) const { return _stderr.text(count); }

    const char* program() const { return _argv ? _argv[0] : nullptr; }
    char** argv(int32_t* count) const;
    UTPipeStream* stdinStream() const { return _stdin_handle.get(); }
    UTPipeStream* stdoutStream() const { return _stdout.stream.get(); }
    UTPipeStream* stderrStream() const { return _stderr.stream.get(); }

private:
    struct Output {
        std::optional<MarshalBuffer> buffer;  // there while the stream is collected
        OwnedPipeStream stream;
        std::vector<char> chunk;
        std::optional<platform::PipeTransfer> transfer;  // there until the stream's end

        void collect(bool on);
        void open();
        void takeChunk(uint32_t size);
        void finishRead();
        void cancelRead();
        void close();
        HookText readLine(bool allow_unterminated);
        HookText text(size_t* count) const;
    };

    void addProgramDirToLdLibraryPath();
    bool spawn(platform::Child* child, OwnedPipeStream* input, OwnedPipeStream* output,
               OwnedPipeStream* error);
    void pumpWhile(platform::PipeTransfer* write, int32_t timeout);
    HookText pollLine(Output& output, int32_t timeout);

    OwnedArgv _argv;
    int32_t _argc = -1;
    HookText _working_dir;
    UTStringList _env_names;
    UTStringList _env_values;
    bool _merge_stderr = false;
    bool _terminate_on_destruction = true;
    bool _wait_on_destruction = false;
    bool _skip_program_prefix = false;
    bool _pipe_stdin = false;
    bool _add_program_dir_to_ld_library_path = false;
    bool _no_quote_ampersand = false;

    platform::Child _child_pid = kNoChild;
    bool _is_executing = false;
    bool _has_exited = false;
    std::optional<int32_t> _exit_status;
    OwnedPipeStream _stdin_handle;
    Output _stdout;
    Output _stderr;
};

// Runs the line to its end, collecting the streams whose text is asked for. False when it cannot be
// started. Every out parameter may be null.
bool ut_run_command(const char* line, HookText* output, HookText* error, size_t* output_length,
                    size_t* error_length, int32_t* status);

// In `result`, what the command wrote to standard error comes before its standard output.
bool ut_run_command_text(UTString* result, const char* line, bool want_output, bool want_error,
                         bool* had_error, int32_t* status);
