#include "shared/libcxxutil/ut_system/launchers.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/file.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indconfig.h"
#include "shared/indgen/escapes.h"
#include "shared/indgen/file_contents.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/file_modes.h"
#include "shared/indgensys/process.h"
#include "shared/indgensys/temp_files.h"
#include "shared/libcxxutil/ut_system/command.h"
#include "shared/libvp.h"

namespace {

constexpr const char* kScriptExtension = "cmd";

HookText installed_debugger() {
    HookText path = gen_path_resolve(gen_getinstalldir(kInstallIde), "../win64-ide/tavik.exe");
    return gen_is_program_file(path.get()) > 0 ? std::move(path) : nullptr;
}

[[gnu::noinline]] void wait_for_debugger_here() {
    asm volatile("");
}

// Busy, so that the debugger stops the process in our own code and not inside the system.
void hold_for_debugger() {
    constexpr uint32_t kPauseMs = 1000;
    constexpr uint32_t kCalls = 0x8FFFFFFF;
    gen_sleep_ms(kPauseMs);
    for (uint32_t i = 0; i < kCalls; ++i) wait_for_debugger_here();
}

std::string interpreter_path() {
    constexpr const char* kBelowWindows = R"(\system32\cmd.exe)";
    if (const char* path = gen_getenv("COMSPEC")) return path;
    const char* windows =
        gen_getenv_default("SYSTEMROOT", gen_getenv_default("WINDIR", R"(C:\windows)"));
    return std::string(windows) + kBelowWindows;
}

// Percent-encodes what could end the argument or make an option of it.
std::string inert_url(std::string_view url) {
    std::string text;
    for (size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool ends_in_escape = url.find_first_not_of('\\', i) == std::string_view::npos;
        if (c == '"' || c < ' ' || ends_in_escape || (i == 0 && c == '-')) {
            text += format_text("%%%02X", c);
        } else {
            text += url[i];
        }
    }
    return text;
}

}  // namespace

bool ut_launch_debugger(int32_t process_id, const char* program, const char* options) {
    const HookText debugger = program ? gen_strdup(program) : installed_debugger();
    if (!debugger) return false;
    if (!options) options = "-sr_private -nosplash -P";
    while (gen_is_space_or_tab(*options)) ++options;
    UTCommand command(options);
    command.insertArg(debugger.get(), 0);
    command.appendArg(std::to_string(process_id).c_str());
    if (!command.executeAndForget()) return false;
    if (process_id == static_cast<int32_t>(gen_getpid())) hold_for_debugger();
    return true;
}

bool ut_debug_self(const char* program, const char* options) {
    return ut_launch_debugger(static_cast<int32_t>(gen_getpid()), program, options);
}

bool ut_command_line_too_long(const char* text) {
    constexpr size_t kTooLong = 32000;
    return text && std::strlen(text) >= kTooLong;
}

HookText ut_get_cmd_exe(const char* command) {
    std::string text = gen_or_empty(command);
    std::replace(text.begin(), std::ranges::find_if(text, gen_isspace), '/', '\\');
    if (ut_count_quotes(text.c_str()) == 0) text = gen_str_squote(text.c_str()).get();
    return hook_text(interpreter_path() + " /c " + text);
}

HookText ut_make_script(const char* command, HookText* line) {
    line->reset();
    // Nobody else may read or change the command between now and its run.
    CreatedFile script = gen_create_tempfile(gen_tmpdir(nullptr), kScriptExtension);
    if (!script.file) return nullptr;
    OwnedStream file(platform::open_stream(script.file.get(), "wt"));
    if (file) script.file.release();
    const bool complete = file && gen_fprintf(file.get(), "%s", gen_or_empty(command)) >= 0;
    // Closed before it is removed, as Windows removes no file that is open.
    const bool written = file ? close_written_stream(std::move(file)) && complete : false;
    if (script.file) script.file.close();
    if (!written) {
        V_unlink(script.name.get());
        return nullptr;
    }
    HookText path = std::move(script.name);
    gen_chmod_add_exec(path.get());
    *line = ut_get_cmd_exe(path.get());
    return path;
}

HookText ut_get_html_browser(const char** error) {
    std::optional<std::string> value = platform::document_class_value(".html");
    if (value) value = platform::document_class_value((*value + R"(\shell\open\command)").c_str());
    if (value) return hook_text(*value);
    if (error) *error = "Error: Could not read Windows registry to find the default HTML browser.";
    return nullptr;
}

HookText ut_insert_url(const char* browser_command, const char* url) {
    constexpr std::string_view kMark = "%1";
    std::string command = browser_command;
    std::string argument = inert_url(gen_or_empty(url));
    size_t mark = command.find(kMark);
    if (mark == std::string::npos) {
        if (argument.empty()) return hook_text(command);
        mark = command.append(" ").size();
    }
    const bool in_quotes = ut_count_quotes(command.substr(0, mark).c_str()) % 2 != 0;
    if (!in_quotes && argument.find_first_of(" '") != std::string::npos) {
        argument = '"' + argument + '"';
    }
    return hook_text(command.replace(mark, kMark.size(), argument));
}

HookText ut_browser_command(const char* url, const char** error) {
    const HookText browser = ut_get_html_browser(error);
    return browser ? ut_insert_url(browser.get(), url) : nullptr;
}

bool ut_open_url_in_browser(const char* url, const char** error) {
    return UTCommand(ut_browser_command(url, error).get()).executeAndForget();
}

bool ut_shell_open(const char* path) {
    return path && platform::open_document(path);
}
