#include "platform/process.h"

#include <process.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/native_handle.h"
#include "platform/win32/system_function.h"

namespace platform {

static_assert(kDetachedProcess == DETACHED_PROCESS && kNewConsole == CREATE_NEW_CONSOLE);

uint32_t process_id() {
    return GetCurrentProcessId();
}

bool process_alive(uint32_t id) {
    // An exit status may equal STILL_ACTIVE, so it is the process itself that is asked.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    // A process that we may not open is somebody else's, and it runs.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

bool set_idle_priority(bool idle) {
    return SetPriorityClass(GetCurrentProcess(),
                            idle ? IDLE_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
}

std::optional<CpuLimitFailure> limit_cpu_time(const char* job_name, int64_t seconds) {
    using Step = CpuLimitFailure::Step;
    constexpr int64_t kTicksPerSecond = 10'000'000;
    constexpr const char* kKernel = "Kernel32.dll";
    const auto create = system_function<decltype(CreateJobObjectA)>(kKernel, "CreateJobObjectA");
    const auto assign =
        system_function<decltype(AssignProcessToJobObject)>(kKernel, "AssignProcessToJobObject");
    const auto query =
        system_function<decltype(QueryInformationJobObject)>(kKernel, "QueryInformationJobObject");
    const auto set =
        system_function<decltype(SetInformationJobObject)>(kKernel, "SetInformationJobObject");
    if (!create || !assign || !query || !set) return std::nullopt;

    // Once the limit is set, this handle is never closed.
    const HANDLE job = create(nullptr, job_name);
    if (!job) return CpuLimitFailure{Step::Create, GetLastError()};
    const auto failed = [job](Step step) {
        const CpuLimitFailure failure{step, GetLastError()};
        CloseHandle(job);
        return failure;
    };
    if (!assign(job, GetCurrentProcess())) return failed(Step::Assign);

    JOBOBJECT_BASIC_LIMIT_INFORMATION limits{};
    if (!query(job, JobObjectBasicLimitInformation, &limits, sizeof limits, nullptr)) {
        return failed(Step::Query);
    }
    limits.PerProcessUserTimeLimit.QuadPart = seconds * kTicksPerSecond;
    limits.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
    if (!set(job, JobObjectBasicLimitInformation, &limits, sizeof limits)) {
        return failed(Step::Set);
    }
    return std::nullopt;
}

int replace_process(const char* program, const char* const* quoted_arguments) {
    return static_cast<int>(_execvp(program, quoted_arguments));
}

StandardHandles standard_handles() {
    return {library_handle(GetStdHandle(STD_INPUT_HANDLE)),
            library_handle(GetStdHandle(STD_OUTPUT_HANDLE)),
            library_handle(GetStdHandle(STD_ERROR_HANDLE))};
}

bool has_console() {
    char title[2] = {};
    SetLastError(ERROR_SUCCESS);
    return GetConsoleTitleA(title, sizeof title) != 0 || GetLastError() != ERROR_INVALID_HANDLE;
}

std::optional<Child> start_child(const ChildStart& start) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (start.no_busy_cursor) startup.dwFlags |= STARTF_FORCEOFFFEEDBACK;
    if (start.hide_window) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    if (start.handles) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = native_handle(start.handles->input);
        startup.hStdOutput = native_handle(start.handles->output);
        startup.hStdError = native_handle(start.handles->error);
    }

    // The system may write into the line.
    std::string line = start.command_line ? start.command_line : "";
    PROCESS_INFORMATION created{};
    if (!CreateProcessA(start.program, start.command_line ? line.data() : nullptr, nullptr, nullptr,
                        TRUE, start.creation_flags, const_cast<char*>(start.environment),
                        start.directory, &startup, &created)) {
        return std::nullopt;
    }
    CloseHandle(created.hThread);
    return library_handle(created.hProcess);
}

bool start_and_release_child(const ChildStart& start) {
    const std::optional<Child> child = start_child(start);
    if (child) release_child(*child);
    return child.has_value();
}

std::optional<int32_t> wait_for_child(Child child) {
    // As a handle, -1 would be this process.
    if (child <= 0) return std::nullopt;
    DWORD status = 0;
    if (WaitForSingleObject(native_handle(child), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(native_handle(child), &status)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(status);
}

void release_child(Child child) {
    if (child > 0) CloseHandle(native_handle(child));
}

bool child_has_ended(Child child) {
    return wait_for_children({&child, 1}, false, 0) != kWaitTimedOut;
}

namespace {

// The system waits for at most 64 objects at once. More children are looked at in turns, with
// pauses that grow to this.
constexpr DWORD kLongestLookIntervalMs = 16;

int32_t look_in_turns(std::span<const HANDLE> handles, bool all, int32_t timeout_ms) {
    const DWORD start = GetTickCount();
    for (DWORD pause = 1;; pause = std::min(2 * pause, kLongestLookIntervalMs)) {
        std::optional<int32_t> first_ended;
        bool every_one = true;
        for (size_t i = 0; i < handles.size(); ++i) {
            const DWORD result = WaitForSingleObject(handles[i], 0);
            if (result == WAIT_FAILED) return kWaitFailed;
            const bool ended = result == WAIT_OBJECT_0;
            if (ended && !first_ended) first_ended = static_cast<int32_t>(i);
            every_one = every_one && ended;
        }
        if (all ? every_one : first_ended.has_value()) return all ? 0 : *first_ended;
        const DWORD waited = GetTickCount() - start;
        if (timeout_ms >= 0 && waited >= static_cast<DWORD>(timeout_ms)) return kWaitTimedOut;
        Sleep(timeout_ms < 0 ? pause : std::min(pause, static_cast<DWORD>(timeout_ms) - waited));
    }
}

}  // namespace

int32_t wait_for_children(std::span<const Child> children, bool all, int32_t timeout_ms) {
    std::vector<HANDLE> handles;
    for (const Child child : children) {
        if (child <= 0) return kWaitFailed;
        handles.push_back(native_handle(child));
    }
    if (handles.size() > MAXIMUM_WAIT_OBJECTS) return look_in_turns(handles, all, timeout_ms);
    const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                                all, timeout_ms < 0 ? INFINITE : timeout_ms);
    if (result == WAIT_TIMEOUT) return kWaitTimedOut;
    return result < handles.size() ? static_cast<int32_t>(result) : kWaitFailed;
}

bool terminate_child(Child child) {
    return !child_has_ended(child) && TerminateProcess(native_handle(child), 0);
}

uint32_t child_process_id(Child child) {
    const auto id_of = system_function<decltype(GetProcessId)>("kernel32.dll", "GetProcessId");
    return id_of && child > 0 ? id_of(native_handle(child)) : 0;
}

std::optional<std::string> search_program(const char* name) {
    // Too small a buffer gives the size that the path needs.
    std::string path(MAX_PATH, '\0');
    DWORD length =
        SearchPathA(nullptr, name, ".exe", static_cast<DWORD>(path.size()), path.data(), nullptr);
    if (length >= path.size()) {
        path.resize(length);
        length = SearchPathA(nullptr, name, ".exe", static_cast<DWORD>(path.size()), path.data(),
                             nullptr);
    }
    if (length == 0 || length >= path.size()) return std::nullopt;
    path.resize(length);
    return path;
}

}  // namespace platform
