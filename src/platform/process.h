// This process and its children. A child is started from a Windows command line on every system, so
// that quoting is one logic.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/handle.h"

namespace platform {

// Whether a file must end in ".exe" to be a program. Where it need not, "tool.exe" also stands for
// a program called "tool".
#ifdef _WIN32
inline constexpr bool kProgramsNeedExtension = true;
#else
inline constexpr bool kProgramsNeedExtension = false;
#endif

uint32_t process_id();
bool process_alive(uint32_t id);

// Runs this process only when nothing else wants the processor, or as usual again.
bool set_idle_priority(bool idle);

struct CpuLimitFailure {
    enum class Step { Create, Assign, Query, Set };
    Step step = Step::Create;
    uint32_t system_error = 0;
};

// Has the system end this process once it has used that much processor time. The name is for the
// job object that carries the limit on Windows.
std::optional<CpuLimitFailure> limit_cpu_time(const char* job_name, int64_t seconds);

// Hands this process over to a program found along PATH; the arguments, which end with null, are
// each quoted as on a command line. Returns only on failure: -1, with errno.
int replace_process(const char* program, const char* const* quoted_arguments);

// A child's identity: its process handle on Windows, its process id on Linux. It is valid from
// start_child until release_child.
using Child = int32_t;

// kNoHandle leaves the child without that stream. Handles must be inheritable.
struct StandardHandles {
    Handle input = kNoHandle;
    Handle output = kNoHandle;
    Handle error = kNoHandle;
};

StandardHandles standard_handles();
bool has_console();

// Creation flags, with the values that Windows gives them. Linux children share the terminal.
inline constexpr uint32_t kDetachedProcess = 0x8;
inline constexpr uint32_t kNewConsole = 0x10;

struct ChildStart {
    // The program file, which is not searched for. Null: the line's first word, which is.
    const char* program = nullptr;
    const char* command_line = nullptr;
    // Null: ours.
    const char* directory = nullptr;
    // NUL-terminated "name=value" texts closed by a further NUL. Null: ours.
    const char* environment = nullptr;
    // None: whatever the system gives a child.
    std::optional<StandardHandles> handles = std::nullopt;
    uint32_t creation_flags = 0;
    bool hide_window = false;
    bool no_busy_cursor = false;
};

std::optional<Child> start_child(const ChildStart& start);
// Starts a child and gives up its identity at once. Unlike a child that is released while it runs,
// a Linux one is none of ours, so it leaves nothing behind when it ends. False when it did not
// start.
bool start_and_release_child(const ChildStart& start);
// Blocks until the child has ended and gives its exit status, or none when that cannot be had. A
// Linux child that a signal ended has 128 plus the signal's number.
std::optional<int32_t> wait_for_child(Child child);
// Gives up the identity. A child that still runs goes on, and a later call here collects it.
void release_child(Child child);

// True also for a child that cannot be waited for.
bool child_has_ended(Child child);

inline constexpr int32_t kWaitFailed = -1;
inline constexpr int32_t kWaitTimedOut = -2;

// Waits for any one of the children or for all, and gives the index of one that has ended. A
// negative time-out is no limit.
int32_t wait_for_children(std::span<const Child> children, bool all, int32_t timeout_ms);

// Ends a running child, whose exit status will be 0.
bool terminate_child(Child child);

// 0 when it cannot be had.
uint32_t child_process_id(Child child);

// Where the system would look for a program given by its bare name.
std::optional<std::string> search_program(const char* name);

}  // namespace platform
