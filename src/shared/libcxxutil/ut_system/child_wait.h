// Giving children a limited time to end. A child is done when it has exited, has been terminated,
// or cannot be waited for. Its identity stays with the caller.
#pragma once

#include <cstdint>

#include "platform/process.h"
#include "shared/libcxxutil/ut_string.h"

struct UTChildInfo {
    UTChildInfo() = default;
    UTChildInfo(const UTString& child_name, platform::Child child)
        : identity(child), name(child_name) {}

    platform::Child identity = 0;
    UTString name;
    bool exited = false;
};

// Called just before a child is terminated.
using UTKillCallback = void (*)(platform::Child child, const char* name);

// The values are Windows', and appear in the log.
enum class UTWaitResult : int32_t { Failed = -1, Ended = 0, TimedOut = 258 };

bool ut_wait_for_child(platform::Child child, const char* name, int32_t timeout_ms,
                       bool warn_if_no_exit, bool kill_if_no_exit, UTKillCallback callback);

// Each child gets the whole time. Marks those that are done, and tells whether all are.
bool ut_wait_for_children(int32_t count, UTChildInfo* children, int32_t timeout_ms,
                          bool warn_if_no_exit, bool kill_if_no_exit);

// What follows a wait; tells whether the child is done.
bool ut_child_wait_result(platform::Child child, const char* name, UTWaitResult result,
                          int32_t timeout_ms, bool warn, bool kill, UTKillCallback callback);

const char* ut_product_name();
