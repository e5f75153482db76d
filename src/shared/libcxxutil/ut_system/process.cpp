#include "shared/libcxxutil/ut_system/process.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "platform/pipe.h"
#include "shared/indgen/escapes.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/process.h"
#include "shared/indgensys/programs.h"
#include "shared/indgensys/staged_file.h"
#include "shared/libcxxutil/ut_system/argv.h"

using platform::Child;
using platform::Handle;
using platform::kNoHandle;

constinit bool ut_quote_ampersand = true;

namespace {

constexpr const char* kBlanks = " \t";

// What the command interpreter acts on even between quotes, and what it acts on outside them.
constexpr const char* kBreaksOutOfQuotes = "\"%\r\n";
constexpr const char* kInterpreterOperators = "&|<>^";

constinit int hidden_console_mode = 0;

bool contains_any(std::string_view text, const char* characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

std::string_view without_leading_blanks(std::string_view text) {
    return text.substr(std::min(text.find_first_not_of(kBlanks), text.size()));
}

std::string with_program_extension(std::string name) {
    return gen_extension(name.c_str()) ? name : name.append(".exe");
}

bool is_batch_file(const std::string& program) {
    return gen_has_extension(program.c_str(), "bat");
}

// The system hands these to the interpreter unasked. It ignores dots and blanks that end a name.
bool is_interpreted(std::string program) {
    program.erase(program.find_last_not_of(". ") + 1);
    return is_batch_file(program) || gen_has_extension(program.c_str(), "cmd");
}

const char* command_interpreter() {
    return gen_getenv("COMSPEC");
}

// The interpreter takes off the first and the last quote of its command, so it gets a spare pair.
std::string through_interpreter(const std::string& line) {
    return std::string("\"") + command_interpreter() + "\" /c \"" + line + '"';
}

bool needs_quotes(std::string_view argument, bool interpreted) {
    return argument.empty() || contains_any(argument, " \t\n\v\"") ||
           (ut_quote_ampersand && contains_any(argument, "&")) ||
           (interpreted && contains_any(argument, kInterpreterOperators));
}

std::optional<std::string> find_program(const char* program) {
    if (!program) return std::nullopt;
    if (gen_is_program_file(program) > 0 || !gen_path_has_no_dir(program)) return program;
    return platform::search_program(program).value_or(program);
}

bool not_started(Child* child) {
    if (child) *child = 0;
    return false;
}

// Takes "cd directory ;" off the front of the line. False when the semicolon is missing.
bool take_directory(std::string_view& line, HookText& directory) {
    constexpr std::string_view kChange = "cd ";
    if (!line.starts_with(kChange)) return true;
    const size_t end = line.find(';');
    if (end == std::string_view::npos) return false;
    const std::string_view name =
        without_leading_blanks(line.substr(0, end).substr(kChange.size()));
    directory = hook_text(name.substr(0, name.find_last_not_of(kBlanks) + 1));
    if (name.starts_with('"') || name.starts_with('\'')) {
        directory = gen_strip_quotes(directory.get());
    }
    line = without_leading_blanks(line.substr(end + 1));
    return true;
}

// Completes the program's name; the arguments stay as they were written.
std::optional<std::string> command_line_for(std::string_view command) {
    const std::string quote = command.starts_with('"') ? "\"" : "";
    command.remove_prefix(quote.size());
    const size_t end = command.find_first_of(quote.empty() ? kBlanks : "\"");
    if (!quote.empty() && end == std::string_view::npos) return std::nullopt;
    const std::string program = with_program_extension(std::string(command.substr(0, end)));
    std::string line = quote + program;
    if (end != std::string_view::npos) line += command.substr(end);
    return is_batch_file(program) && command_interpreter() ? through_interpreter(line) : line;
}

int open_output(const char* path) {
    return platform::open_file(path, kOpenWrite | kOpenCreate | kOpenTruncate, kDefaultFileMode);
}

// None when the line did not start; -1 when its status cannot be had.
std::optional<int32_t> run_to_end(const char* line, Handle output) {
    const platform::StandardHandles ours = platform::standard_handles();
    Child child = 0;
    if (!ut_spawn_shell_command(line, &child, kNoHandle, output, ours.error,
                                platform::has_console() ? 0 : platform::kDetachedProcess)) {
        return std::nullopt;
    }
    const int32_t status = platform::wait_for_child(child).value_or(-1);
    platform::release_child(child);
    return status;
}

}  // namespace

int ut_set_hidden_console(int mode) {
    return std::exchange(hidden_console_mode, mode);
}

int ut_get_hidden_console() {
    return hidden_console_mode;
}

bool ut_create_process(const char* program, const char* command_line, const char* directory,
                       Child* child, Handle input, Handle output, Handle error,
                       uint32_t creation_flags, const char* environment) {
    const std::optional<std::string> path = find_program(program);
    platform::ChildStart start{.program = path ? path->c_str() : nullptr,
                               .command_line = command_line,
                               .directory = directory,
                               .environment = environment,
                               .creation_flags = creation_flags,
                               .no_busy_cursor = true};
    if (hidden_console_mode != 0 && (creation_flags & platform::kDetachedProcess)) {
        start.creation_flags =
            (creation_flags & ~platform::kDetachedProcess) | platform::kNewConsole;
        start.hide_window = true;
    }
    if (input != kNoHandle || output != kNoHandle || error != kNoHandle) {
        start.handles = {input, output, error};
    }
    if (!child) return platform::start_and_release_child(start);
    const std::optional<Child> started = platform::start_child(start);
    if (!started) return not_started(child);
    *child = *started;
    return true;
}

bool ut_quote_argv(const char* program, const char* const* argv, const char* directory,
                   Child* child, Handle input, Handle output, Handle error, uint32_t creation_flags,
                   const char* environment) {
    const std::span<const char* const> entries(argv, ut_argv_length(argv));
    // A program's name has no way to escape a quote.
    if (entries.empty() || ut_count_quotes(argv[0]) > 0) return not_started(child);
    std::string path = with_program_extension(program ? program : argv[0]);
    const std::string name = with_program_extension(argv[0]);
    const bool interpreted = is_interpreted(path);
    const bool start_interpreter =
        is_batch_file(path) && is_batch_file(name) && command_interpreter();

    // Quotes protect an operator only on a line that we give to the interpreter ourselves.
    const auto unsafe = [&](const char* entry) {
        return contains_any(entry, kBreaksOutOfQuotes) ||
               (!start_interpreter && contains_any(entry, kInterpreterOperators));
    };
    if (interpreted && std::ranges::any_of(entries, unsafe)) return not_started(child);

    std::string line = '"' + name + '"';
    for (const char* entry : entries.subspan(1)) {
        line.append(" ").append(needs_quotes(entry, interpreted) ? gen_quote_arg(entry).get()
                                                                 : entry);
    }
    if (start_interpreter) {
        line = through_interpreter(line);
        path = command_interpreter();
    }
    return ut_create_process(path.c_str(), line.c_str(), directory, child, input, output, error,
                             creation_flags, environment);
}

bool ut_start_argv_in_dir(const char* program, const char* const* argv, const char* directory,
                          Child* child, Handle input, Handle output, Handle error,
                          uint32_t creation_flags) {
    return ut_quote_argv(program, argv, directory, child, input, output, error, creation_flags,
                         nullptr);
}

bool ut_start_argv(const char* program, const char* const* argv, Child* child, Handle input,
                   Handle output, Handle error, uint32_t creation_flags) {
    return ut_start_argv_in_dir(program, argv, nullptr, child, input, output, error,
                                creation_flags);
}

bool ut_start_program(const char* program, Child* child, Handle input, Handle output, Handle error,
                      uint32_t creation_flags) {
    const char* const argv[] = {program, nullptr};
    return ut_start_argv(program, argv, child, input, output, error, creation_flags);
}

int ut_count_quotes(const char* text) {
    return static_cast<int>(std::ranges::count(std::string_view(gen_or_empty(text)), '"'));
}

HookText ut_unix_quotes_to_windows(const char* text) {
    std::string converted;
    bool in_apostrophes = false;
    bool in_quotes = false;
    for (text = gen_or_empty(text); *text; ++text) {
        char c = *text;
        if (c == '\\' && text[1]) {
            converted += std::exchange(c, *++text);
        } else if (c == '\'' && !in_quotes) {
            in_apostrophes = !in_apostrophes;
            c = '"';
        } else if (c == '"' && in_apostrophes) {
            converted += '\\';
        } else if (c == '"') {
            in_quotes = !in_quotes;
        }
        converted += c;
    }
    return hook_text(converted);
}

bool ut_spawn_shell_command(const char* line, Child* child, Handle input, Handle output,
                            Handle error, uint32_t creation_flags) {
    return ut_spawn_shell_command_in_dir(line, nullptr, child, {input, output, error},
                                         creation_flags);
}

bool ut_spawn_shell_command_in_dir(const char* line, const char* directory, Child* child,
                                   const platform::StandardHandles& handles,
                                   uint32_t creation_flags) {
    std::string_view command = without_leading_blanks(gen_or_empty(line));
    HookText where = gen_strdup(directory);
    if (!take_directory(command, where) || command.empty()) return not_started(child);
    const std::optional<std::string> command_line =
        command_line_for(ut_unix_quotes_to_windows(hook_text(command).get()).get());
    if (!command_line) return not_started(child);
    return ut_create_process(nullptr, command_line->c_str(), where.get(), child, handles.input,
                             handles.output, handles.error, creation_flags, nullptr);
}

int32_t ut_run_to_file(const char* line, const char* file_name) {
    if (!file_name) return run_to_end(line, platform::standard_handles().output).value_or(-1);
    if (refuse_planted_entry(file_name)) return -1;
    const std::optional<platform::FileStatus> old = platform::file_status(file_name);
    if (old && (old->mode & kModeTypeMask) == kModeDirectory) return -1;
    // A terminal or another such device keeps nothing to lose, and shows the output as it comes.
    if (old && (old->mode & kModeTypeMask) == kModeCharacterDevice) {
        const platform::OwnedHandle device = platform::create_output_file(file_name);
        return device ? run_to_end(line, device.get()).value_or(-1) : -1;
    }
    if (old && platform::access_file(file_name, kAccessWrite) != 0) return -1;

    // The output takes the file's place only when the line has run.
    StagedFile output(file_name);
    if (!output.file()) return -1;
    std::optional<int32_t> status;
    if (const platform::OwnedHandle theirs =
            platform::inheritable_copy(platform::file_handle(output.file().get()))) {
        status = run_to_end(line, theirs.get());
    }
    const bool complete = output.file().close() && status;
    return complete && output.place(file_name, NewFileMode::Public, open_output, file_name)
               ? *status
               : -1;
}

Child ut_wait_any_process(int32_t* exit_code, bool wait_for_all, int32_t timeout_ms,
                          const Child* children, int32_t count) {
    const int32_t index = platform::wait_for_children({children, children + std::max(count, 0)},
                                                      wait_for_all, timeout_ms);
    if (index == platform::kWaitTimedOut) return 0;
    if (index == platform::kWaitFailed) return kNoChild;
    if (exit_code) {
        const std::optional<int32_t> status = platform::wait_for_child(children[index]);
        if (!status) return kNoChild;
        *exit_code = *status;
    }
    return children[index];
}

uint32_t ut_get_process_id(Child child) {
    return platform::child_process_id(child);
}

bool ut_terminate_process(Child child) {
    return platform::terminate_child(child);
}
