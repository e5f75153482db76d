#include "shared/libcxxutil/ut_system/command.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "shared/gen_clock.h"
#include "shared/gen_exit.h"
#include "shared/genout.h"
#include "shared/indconfig.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"
#include "shared/scoped.h"

namespace {

constexpr size_t kChunkSize = 8192;
constexpr int32_t kLongestPassMs = 1000;

class TimeLimit {
public:
    explicit TimeLimit(int32_t timeout) : timeout_(timeout) {}

    // How long the next pass may wait; 0 once the time is up.
    int32_t slice() const {
        if (timeout_ < 0) return kLongestPassMs;
        return std::clamp(timeout_ - ut_ticks_between(start_, ut_tick_count()), 0, kLongestPassMs);
    }

private:
    int32_t timeout_ = 0;
    int64_t start_ = ut_tick_count();
};

const char* collected_bytes(const std::optional<MarshalBuffer>& buffer, size_t* count) {
    if (count) *count = buffer ? buffer->size() : 0;
    return buffer ? buffer->data() : nullptr;
}

}  // namespace

void UTCommand::Output::collect(bool on) {
    if (!on) {
        buffer.reset();
    } else if (!buffer) {
        buffer.emplace();
    }
}

void UTCommand::Output::open() {
    if (!stream) return;
    chunk.resize(kChunkSize);
    transfer.emplace(stream->handle());
}

void UTCommand::Output::takeChunk(uint32_t size) {
    if (buffer && size > 0) buffer->appendText(chunk.data(), size);
}

void UTCommand::Output::finishRead() {
    if (const std::optional<uint32_t> size = transfer->finish()) {
        takeChunk(*size);
    } else {
        transfer.reset();
        stream->setFailed();
    }
}

void UTCommand::Output::cancelRead() {
    if (transfer) takeChunk(transfer->cancel());
}

void UTCommand::Output::close() {
    cancelRead();
    transfer.reset();
}

HookText UTCommand::Output::readLine(bool allow_unterminated) {
    return buffer ? buffer->readLine(allow_unterminated) : nullptr;
}

HookText UTCommand::Output::text(size_t* count) const {
    return collected_bytes(buffer, count) ? hook_text(buffer->content()) : nullptr;
}

UTCommand::UTCommand(const char* line) {
    if (line) setCommandLine(line);
}

UTCommand::UTCommand(const char* const* argv, int32_t argc) {
    GEN_ASSERT(argv != NULL);
    setArgv(argv, argc == -1 ? ut_argv_length(argv) : argc);
}

UTCommand::~UTCommand() {
    // A terminated child is waited for, or it would stay behind as a handle or a zombie.
    const bool terminated = _terminate_on_destruction && terminate();
    if (terminated || (_terminate_on_destruction && _has_exited)) stopReading();
    if (_wait_on_destruction || terminated) {
        _stdin_handle.reset();
        wait(kNoTimeLimit);
    } else if (_terminate_on_destruction && _is_executing) {
        platform::release_child(_child_pid);
    }
}

void UTCommand::setCommandLine(const char* line) {
    _argv = ut_string_to_argv(line, &_argc, false, false);
}

void UTCommand::setArgv(const char* const* argv, int32_t argc) {
    _argv = ut_copy_argv(argv, argc);
    _argc = ut_argv_length(_argv.get());
}

void UTCommand::appendArg(const char* text) {
    insertArg(text, std::max(_argc, 0));
}

void UTCommand::insertArg(const char* text, int32_t index) {
    if (!_argv) setArgv(nullptr, 0);
    ut_argv_insert(&_argv, &_argc, index, text);
}

void UTCommand::replaceArg(const char* text, int32_t index) {
    if (!text || index < 0 || index >= _argc) return;
    HookFree{}(std::exchange(_argv[index], hook_text(text).release()));
}

void UTCommand::setWorkingDirectory(const char* directory) {
    _working_dir = gen_strdup(directory);
}

void UTCommand::addEnvironment(const char* name, const char* value) {
    _env_names.pushBack(name);
    _env_values.pushBack(value);
}

void UTCommand::setCollectStdout(bool on) {
    _stdout.collect(on);
}

void UTCommand::setCollectStderr(bool on) {
    _stderr.collect(on);
    if (on) _merge_stderr = false;
}

void UTCommand::setMergeStderr(bool on) {
    _merge_stderr = on;
    if (on) setCollectStderr(false);
}

void UTCommand::addProgramDirToLdLibraryPath() {
    constexpr const char* kVariable = "LD_LIBRARY_PATH";
    const char* name = program() + (_skip_program_prefix && *program() ? 1 : 0);
    const HookText path =
        gen_is_absolute_path(name) ? gen_strdup(name) : gen_findprogram(name, false, true);
    const HookText directory = path ? gen_dirname(path.get()) : nullptr;
    if (!directory) return;
    const char* old = gen_getenv(kVariable);
    addEnvironment(kVariable, gen_concat_sep(old, ':', directory.get()).get());
}

bool UTCommand::spawn(platform::Child* child, OwnedPipeStream* input, OwnedPipeStream* output,
                      OwnedPipeStream* error) {
    if (_add_program_dir_to_ld_library_path) addProgramDirToLdLibraryPath();
    const ScopedValue rule(ut_quote_ampersand, !_no_quote_ampersand);
    return ut_spawn_argv(_argv.get(), _argc, child, input, output, error, _merge_stderr,
                         _working_dir.get(), _skip_program_prefix, &_env_names, &_env_values);
}

bool UTCommand::execute() {
    if (_is_executing || !program()) return false;
    _stdin_handle.reset();
    _stdout.stream.reset();
    _stderr.stream.reset();
    _exit_status.reset();
    _has_exited = false;

    platform::Child child = kNoChild;
    _is_executing = spawn(&child, _pipe_stdin ? &_stdin_handle : nullptr,
                          _stdout.buffer ? &_stdout.stream : nullptr,
                          _stderr.buffer ? &_stderr.stream : nullptr);
    if (!_is_executing) return false;
    _child_pid = child;
    _stdout.open();
    _stderr.open();
    return true;
}

bool UTCommand::executeAndForget() {
    return !_is_executing && program() && spawn(nullptr, nullptr, nullptr, nullptr);
}

// One pass. It serves everything that is ready, so neither stream can starve the other.
void UTCommand::pumpWhile(platform::PipeTransfer* write, int32_t timeout) {
    if (!_is_executing) return;
    std::vector<platform::PipeTransfer*> transfers;
    if (write) transfers.push_back(write);
    for (Output* output : {&_stdout, &_stderr}) {
        if (!output->transfer) continue;
        if (!output->transfer->pending()) output->transfer->startRead(output->chunk);
        transfers.push_back(&*output->transfer);
    }

    const auto running = _has_exited ? std::nullopt : std::optional(_child_pid);
    if ((running || !transfers.empty()) &&
        !platform::PipeTransfer::waitForAny(transfers, running, timeout)) {
        stopReading();
        _has_exited = true;
    }
    for (Output* output : {&_stdout, &_stderr}) {
        if (output->transfer && output->transfer->done()) output->finishRead();
    }
    if (!_has_exited && platform::child_has_ended(_child_pid)) {
        _has_exited = true;
        _exit_status = platform::wait_for_child(_child_pid);
    }

    if (_has_exited && !_stdout.transfer && !_stderr.transfer) {
        platform::release_child(std::exchange(_child_pid, kNoChild));
        _is_executing = false;
    }
}

void UTCommand::pump(int32_t timeout) {
    pumpWhile(nullptr, timeout);
}

bool UTCommand::pumpIfRunning(int32_t timeout) {
    if (!_is_executing) {
        finishPendingReads();
        return false;
    }
    pump(timeout);
    return true;
}

bool UTCommand::wait(int32_t timeout) {
    if (!_is_executing) return false;
    const TimeLimit limit(timeout);
    while (pumpIfRunning(limit.slice()) && limit.slice() > 0) continue;
    pumpIfRunning(0);
    return !_is_executing;
}

void UTCommand::finishPendingReads() {
    _stdout.cancelRead();
    _stderr.cancelRead();
}

void UTCommand::stopReading() {
    _stdout.close();
    _stderr.close();
}

bool UTCommand::terminate() {
    return _is_executing && ut_terminate_process(_child_pid);
}

bool UTCommand::writeStdin(const char* data, size_t length) {
    if (!_stdin_handle) return false;
    std::string text;
    for (const char c : std::string_view(data, length)) {
        if (c == '\n') text += '\r';
        text += c;
    }

    platform::PipeTransfer write(_stdin_handle->handle());
    for (std::span<const char> rest = text; !rest.empty();) {
        if (!_stdin_handle->ok()) return false;
        write.startWrite(rest);
        while (!write.done()) {
            if (!_is_executing) return false;
            pumpWhile(&write, kLongestPassMs);
        }
        const std::optional<uint32_t> written = write.finish();
        if (!written) _stdin_handle->setFailed();
        rest = rest.subspan(written.value_or(0));
    }
    return true;
}

bool UTCommand::writeStdinText(const char* text) {
    const std::string_view view = gen_or_empty(text);
    return writeStdin(view.data(), view.size());
}

HookText UTCommand::readLine(int32_t timeout, bool from_stdout) {
    Output& output = from_stdout ? _stdout : _stderr;
    const TimeLimit limit(timeout);
    HookText line = output.readLine(false);
    for (bool waiting = true; !line && waiting; line = output.readLine(false)) {
        waiting = pumpIfRunning(limit.slice()) && limit.slice() > 0;
    }
    return line;
}

HookText UTCommand::pollLine(Output& output, int32_t timeout) {
    if (HookText line = output.readLine(false)) return line;
    pumpIfRunning(timeout);
    pumpIfRunning(0);
    return output.readLine(true);
}

void UTCommand::compactOutput() {
    for (Output* output : {&_stdout, &_stderr}) {
        if (output->buffer) output->buffer->compact();
    }
}

int32_t UTCommand::getChildPid(bool real) const {
    if (!real || _child_pid == kNoChild) return _child_pid;
    return static_cast<int32_t>(ut_get_process_id(_child_pid));
}

int32_t UTCommand::exitStatus() const {
    GEN_ASSERT(!_is_executing);
    GEN_ASSERT(_child_pid == -1);
    if (!_exit_status) gen_warning("Unable to get exit status of program");
    return _exit_status.value_or(-1);
}

const char* UTCommand::stdoutData(size_t* count) const {
    gen_assert(_stdout.buffer.has_value(), "_collect_stdout", __FILE__, __LINE__, 0);
    return collected_bytes(_stdout.buffer, count);
}

const char* UTCommand::stderrData(size_t* count) const {
    gen_assert(_stderr.buffer.has_value(), "_collect_stderr", __FILE__, __LINE__, 0);
    return collected_bytes(_stderr.buffer, count);
}

char** UTCommand::argv(int32_t* count) const {
    if (count) *count = _argc;
    return _argv.get();
}

bool ut_run_command(const char* line, HookText* output, HookText* error, size_t* output_length,
                    size_t* error_length, int32_t* status) {
    UTCommand command(line);
    command.setCollectStdout(output != nullptr);
    command.setCollectStderr(error != nullptr);
    if (!command.execute()) return false;
    command.wait(UTCommand::kNoTimeLimit);
    if (status) *status = command.exitStatus();
    if (output) *output = command.stdoutText(output_length);
    if (error) *error = command.stderrText(error_length);
    return true;
}

bool ut_run_command_text(UTString* result, const char* line, bool want_output, bool want_error,
                         bool* had_error, int32_t* status) {
    HookText output;
    HookText error;
    const bool ran = ut_run_command(line, want_output ? &output : nullptr,
                                    want_error ? &error : nullptr, nullptr, nullptr, status);
    const auto unless_empty = [](const HookText& text) {
        return text && *text ? text.get() : nullptr;
    };
    result->assignConcat(unless_empty(error), unless_empty(output));
    if (had_error) *had_error = unless_empty(error) != nullptr;
    return ran;
}
