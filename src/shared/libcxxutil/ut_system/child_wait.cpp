#include "shared/libcxxutil/ut_system/child_wait.h"

#include <string>

#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/strings.h"
#include "shared/libcxxutil/ut_system/process.h"
#include "shared/program_name.h"
#include "shared/qvxlog.h"

using platform::Child;

namespace {

constexpr const char* kLogCategory = "ut_waitpid";

const char* truth(bool value) {
    return value ? "true" : "false";
}

UTWaitResult wait_once(Child child, int32_t timeout_ms) {
    switch (platform::wait_for_children({&child, 1}, false, timeout_ms)) {
        case platform::kWaitTimedOut: return UTWaitResult::TimedOut;
        case platform::kWaitFailed: return UTWaitResult::Failed;
        default: return UTWaitResult::Ended;
    }
}

}  // namespace

bool ut_wait_for_child(Child child, const char* name, int32_t timeout_ms, bool warn_if_no_exit,
                       bool kill_if_no_exit, UTKillCallback callback) {
    QVXLog_Printf(
        kLogCategory,
        "ut_wait_for_child: pid=%d,name='%s', timeout=%d, warn_if_no_exit=%s, kill_if_no_exit=%s",
        child, name, timeout_ms, truth(warn_if_no_exit), truth(kill_if_no_exit));
    return ut_child_wait_result(child, gen_or_empty(name), wait_once(child, timeout_ms), timeout_ms,
                                warn_if_no_exit, kill_if_no_exit, callback);
}

bool ut_wait_for_children(int32_t count, UTChildInfo* children, int32_t timeout_ms,
                          bool warn_if_no_exit, bool kill_if_no_exit) {
    QVXLog_Printf(
        kLogCategory,
        "ut_wait_for_children: num_children=%d,timeout=%d,warn_if_no_exit=%s,kill_if_no_exit=%s",
        count, timeout_ms, truth(warn_if_no_exit), truth(kill_if_no_exit));
    bool all_done = true;
    for (int32_t i = 0; i < count; ++i) {
        UTChildInfo& child = children[i];
        QVXLog_Printf(kLogCategory, "ut_wait_for_children: WaitForSingleObject(%d,%d)",
                      child.identity, timeout_ms);
        const UTWaitResult result = wait_once(child.identity, timeout_ms);
        QVXLog_Printf(kLogCategory, "ut_wait_for_children: WaitForSingleObject(%d,%d) returns %d",
                      child.identity, timeout_ms, static_cast<int32_t>(result));
        if (ut_child_wait_result(child.identity, child.name.c_str(), result, timeout_ms,
                                 warn_if_no_exit, kill_if_no_exit, nullptr)) {
            child.exited = true;
        } else {
            all_done = false;
        }
    }
    return all_done;
}

bool ut_child_wait_result(Child child, const char* name, UTWaitResult result, int32_t timeout_ms,
                          bool warn, bool kill, UTKillCallback callback) {
    if (result == UTWaitResult::Ended) {
        QVXLog_Printf(kLogCategory, "%s (handle=%d) exited", name, child);
        return true;
    }
    if (result != UTWaitResult::TimedOut) {
        QVXLog_Printf(kLogCategory, "%s (handle=%d) wait returned %d", name, child,
                      static_cast<int32_t>(result));
        return true;
    }
    if (warn) {
        const std::string text = format_text(
            "%s: %s (handle=%d) took more than %d msecs to shut down%s\n", ut_product_name(), name,
            child, timeout_ms, kill ? ", terminating process" : "");
        gen_fprintf(stderr, "%s", text.c_str());
        QVXLog_Message(kLogCategory, text.c_str());
    }
    if (!kill) return false;
    if (callback) callback(child, name);
    QVXLog_Printf(kLogCategory, "TerminateProcess(%d)", child);
    return ut_terminate_process(child) || platform::child_has_ended(child);
}

const char* ut_product_name() {
    return gen_getprogname() ? gen_getprogname() : "TAVIK";
}
