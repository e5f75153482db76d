/*
 * Ends a child process with objects registered for deletion and compares all it wrote to stderr.
 * Log records, destructors and the exit itself write to that one stream, so the text shows their
 * order.
 */
#include "shared/libcxxutil/ut_deleteable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "shared/qvxlog.h"

namespace {

struct Noisy : DeleteAble {
    ~Noisy() override { std::fputs("[deleted]", stderr); }
};

void register_two_and_exit() {
    // The table may be local: std::exit does not unwind the stack, so it is still there when the
    // exit handlers log.
    const QVXLogHookTable log = {
        .version = 3,
        .write_record =
            [](const char* name, const void* text, uint32_t, uint32_t) {
                std::fprintf(stderr, "<%s %s>", name, static_cast<const char*>(text));
            },
    };
    VARNO_SharedLibraryRegistrationCallbackV2(&log);
    auto* twice = new Noisy;
    DeleteAble::deleteAtExit(twice);
    DeleteAble::deleteAtExit(new Noisy);
    // A second registration of the same object must not lead to a second delete; the pattern
    // allows two marks for three calls.
    DeleteAble::deleteAtExit(twice);
    std::fputs("exiting", stderr);
    std::exit(0);
}

TEST(DeleteAbleDeathTest, EachObjectIsDeletedOnceAtExit) {
    EXPECT_EXIT(register_two_and_exit(), testing::ExitedWithCode(0),
                "exiting<deleteable zap_them: called>\\[deleted\\]\\[deleted\\]"
                "<deleteable zap_them: returning>$");
}

}  // namespace
