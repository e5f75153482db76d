// What the tests that start child_probe share.
#pragma once

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/indgen/strings.h"
#include "shared/libcxxutil/ut_system/command.h"
#include "support/build_output.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

// Fails a test that leaves a descriptor open or a child uncollected.
class WithChildren : public testing::Test {
protected:
    ~WithChildren() override {
        EXPECT_EQ(openDescriptors(), descriptors_);
#ifndef _WIN32
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
#endif
    }

    void prepare(UTCommand& command, std::vector<const char*> arguments) const {
        arguments.insert(arguments.begin(), probe.c_str());
        command.setArgv(arguments.data(), static_cast<int32_t>(arguments.size()));
        command.setCollectStdout(true);
    }

    static std::string outputOf(UTCommand& command) {
        EXPECT_TRUE(command.execute() && command.wait(-1));
        return gen_or_empty(command.stdoutText().get());
    }

    // A line for the functions that take one.
    std::string line(const std::string& arguments) const {
        return "'" + probe + "' " + arguments;
    }

    const std::string probe = test::built_program("child_probe");
    const test::TempDir dir;

private:
    static size_t openDescriptors();

    const size_t descriptors_ = openDescriptors();
};
