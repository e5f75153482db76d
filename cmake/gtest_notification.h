// Takes the place of the one class for which GoogleTest needs std::mutex, which MinGW's win32
// thread model lacks. Only GoogleTest's tests of itself use the class.
#pragma once

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
    void WaitForNotification() {}
};

}  // namespace testing::internal
