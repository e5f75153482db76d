#include "shared/libcxxutil/ut_deleteable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Noisy : DeleteAble {
    ~Noisy() override { std::fputs("[deleted]", stderr); }
};

void register_two_and_exit() {
    auto* twice = new Noisy;
    DeleteAble::deleteAtExit(twice);
    DeleteAble::deleteAtExit(new Noisy);
    DeleteAble::deleteAtExit(twice);
    std::fputs("exiting", stderr);
    std::exit(0);
}

TEST(DeleteAbleDeathTest, EachObjectIsDeletedOnceAtExit) {
    EXPECT_EXIT(register_two_and_exit(), testing::ExitedWithCode(0),
                "exiting\\[deleted\\]\\[deleted\\]$");
}

}  // namespace
