/*
 * Thin layer over the platform's process, clock and socket calls. gen_system starts a child from a
 * finished command line and waits for it, while gen_execvp_quoted builds quoted arguments with
 * gen_quote_arg and gives this process up to the new program. The sleeping calls end in
 * platform::sleep_for, which also serves gen_wait_sockets when it has nothing to watch.
 */
#include "shared/indgensys/process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/indgen/strings.h"

namespace {

constexpr size_t kMaxWatchedSockets = 64;

const char* failure_format(platform::CpuLimitFailure::Step step) {
    using Step = platform::CpuLimitFailure::Step;
    switch (step) {
        case Step::Create: return "could not create a job object";
        case Step::Assign: return "could not assign process to a job object";
        case Step::Query: return "could not query information of job object: %d";
        case Step::Set: break;
    }
    // Step::Set leaves the switch and ends here. The caller passes the system error for every
    // step, and the formats without %d just do not use it.
    return "could not set information of job object: %d";
}

}  // namespace

uint32_t gen_getpid() {
    return platform::process_id();
}

bool gen_process_alive(uint32_t pid) {
    return platform::process_alive(pid);
}

bool gen_set_low_priority(bool low) {
    return platform::set_idle_priority(low);
}

void gen_set_cpu_time_limit(int32_t seconds) {
    // The process id in the name gives each running process a job of its own.
    const std::string job = format_text("QVX_SET_CPU_TIME_LIMIT_%u", gen_getpid());
    if (const auto failure = platform::limit_cpu_time(job.c_str(), seconds)) {
        gen_error_exit(kExitFatal, failure_format(failure->step), failure->system_error);
    }
}

int32_t gen_system(const char* command_line, const char* options) {
    const bool quiet = std::strchr(gen_or_empty(options), 'q');
    // Whatever is still buffered here has to go out first, or it would appear after the child's
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    // A process without a console starts the child detached, since Windows would otherwise open a
    // new console window for a console program.
    const auto child = platform::start_child(
        {.command_line = gen_or_empty(command_line),
         .handles = quiet ? platform::StandardHandles{} : platform::standard_handles(),
         .creation_flags = platform::has_console() ? 0 : platform::kDetachedProcess});
    if (!child) return -1;
    const auto status = platform::wait_for_child(*child);
    platform::release_child(*child);
    // -1 also stands for a wait that gave no status, so it cannot be told from a command that ends
    // with -1 itself.
    return status.value_or(-1);
}

int32_t gen_system_plain(const char* command_line) {
    return gen_system(command_line, nullptr);
}

HookText gen_quote_arg(const char* arg) {
    std::string quoted = "\"";
    // Backslashes are special only before a quote, the closing one included.
    size_t backslashes = 0;
    for (const char c : std::string_view(gen_or_empty(arg))) {
        // The run of backslashes is already in the text once. Adding as many again and one more
        // doubles it and escapes the quote: a\"b becomes "a\\\"b".
        if (c == '"') quoted.append(backslashes + 1, '\\');
        backslashes = c == '\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    return hook_text(quoted.append(backslashes, '\\') + '"');
}

int gen_execvp_quoted(const char* program, const char* const* argv) {
    std::vector<HookText> texts;
    std::vector<const char*> quoted;
    // `texts` owns the strings and has to outlive the call below. When it grows, only the owners
    // move, so the pointers in `quoted` stay good.
    for (; *argv; ++argv) quoted.push_back(texts.emplace_back(gen_quote_arg(*argv)).get());
    quoted.push_back(nullptr);
    return platform::replace_process(program, quoted.data());
}

int gen_sleep(uint32_t seconds) {
    platform::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

int gen_sleep_ms(uint32_t milliseconds) {
    platform::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}

int gen_yield() {
    return gen_sleep_ms(0);
}

uint32_t gen_wait_sockets(uint32_t timeout_ms, int count, const platform::Socket* sockets) {
    std::vector<platform::SocketWatch> watches;
    // Unused slots do not count towards the limit, so a socket beyond index 63 can still be
    // watched.
    for (int i = 0; i < count && watches.size() < kMaxWatchedSockets; ++i) {
        if (sockets[i] != platform::kNoSocket) {
            watches.push_back({sockets[i], platform::kSocketReadable});
        }
    }
    if (watches.empty()) {
        // With nothing to watch the call still takes its full time, so a caller that polls in a
        // loop does not spin.
        gen_sleep_ms(timeout_ms);
        return timeout_ms;
    }
    const uint32_t start = platform::tick_count();
    if (platform::wait_for_sockets(watches, std::chrono::milliseconds(timeout_ms)) == 0) {
        return timeout_ms;
    }
    // Unsigned subtraction survives a wrap of the tick counter: from 4294967290 to 10 is 16. A
    // socket that is ready within the same tick counts as 1, unless the time-out is 0.
    return std::min(std::max(platform::tick_count() - start, 1u), timeout_ms);
}

time_t gen_time(time_t* out) {
    return std::time(out);
}

void gen_process_step() {}

int gen_process_step_zero() {
    return 0;
}

int gen_process_step_echo(int argument) {
    return argument;
}
