// A test that needs the emulator: skipped where it is not installed, failed where CI runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "emulator.h"

namespace test::qemu {

template <typename Base = testing::Test>
class WithEmulator : public Base {
protected:
    void SetUp() override {
        program_ = find_emulator();
        if (!program_.empty()) return;
        const char* ci = std::getenv("CI");
        if (ci && std::string_view(ci) == "true") {
            FAIL() << "CI runs this suite: install qemu-system-arm";
        }
        GTEST_SKIP() << "qemu-system-arm is not installed";
    }

    std::string program_;
};

}  // namespace test::qemu
