#include "shared/libcxxutil/ut_retryhandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shared/stp_transport/stp_retryhandler.h"
#include "support/captured_log.h"
#include "support/captured_messages.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

struct Switchable : RetryCondition {
    bool mayRetry() override { return open; }
    bool open = true;
};

// How long a wait that never reaches its goal lasts.
auto wait_in_vain(RetryHandler& retry) {
    const auto start = std::chrono::steady_clock::now();
    const RetryLoop loop(&retry);
    do {
        retry.waitOnce();
    } while (loop.mayGoOn());
    return std::chrono::steady_clock::now() - start;
}

TEST(RetryHandler, TimeoutCodes) {
    const std::pair<int32_t, uint32_t> codes[] = {
        {-1, 15'000}, {2, 30'000}, {1'000'001, 1}, {0, 0}, {-2, 0}};
    for (const auto& [code, ms] : codes) EXPECT_EQ(STPRetryHandler(code).getTimeout(), ms) << code;
    EXPECT_EQ(TimeoutSTPRetryHandler(nullptr, 0).getTimeout(), 0U);
}

TEST(RetryHandler, SaysWhyItGivesUp) {
    test::CapturedLog log;
    IdleNotifierRetryHandler limited(1'000'080, 5, nullptr);
    EXPECT_GT(wait_in_vain(limited), 50ms);
    STPRetryHandler without_transport;
    EXPECT_GT(wait_in_vain(without_transport), 30ms);

    IdleNotifierRetryHandler unlimited(5, nullptr);
    limited.setTimeout(100'000);
    EXPECT_FALSE(RetryHandler::isTimeToDie());
    RetryHandler::setTimeToDie(0);
    wait_in_vain(limited);
    EXPECT_TRUE(RetryHandler::isTimeToDie());
    EXPECT_TRUE(unlimited.retryOp());
    RetryHandler::setTimeToDie(RetryHandler::kNoLimit);

    auto* condition = new Switchable;
    ASSERT_TRUE(unlimited.installOwnedCondition(condition));
    EXPECT_TRUE(unlimited.retryOp());
    condition->open = false;
    EXPECT_FALSE(unlimited.retryOp());
    EXPECT_THAT(
        log.takeTexts("retryOp"),
        ElementsAre("bool RetryHandler::retryOp(): Time limit exceeded",
                    "bool STPRetryHandler::retryOp(): Transport dead",
                    "bool RetryHandler::retryOp(): Time to die limit exceeded",
                    "static bool RetryHandler::isTimeToDie(): Time limit expired",
                    "bool RetryHandler::retryOp(): Retry condition blocked further attempts"));
}

TEST(RetryHandler, ARestartGivesTheWholeTimeAgain) {
    test::CapturedLog log;
    IdleNotifierRetryHandler retry(1'000'030, 5, nullptr);
    retry.start();
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(retry.retryOp());
    retry.restart();
    EXPECT_TRUE(retry.retryOp());
    EXPECT_THAT(log.takeTexts("retryOp"),
                ElementsAre("bool RetryHandler::retryOp(): Time limit exceeded"));
}

TEST(RetryHandler, WarnsOfMisusedConditions) {
    test::CapturedMessages messages;
    Switchable condition;
    {
        STPRetryHandler retry;
        EXPECT_FALSE(retry.uninstallCondition(&condition));
        EXPECT_TRUE(retry.installCondition(&condition));
        EXPECT_FALSE(retry.installOwnedCondition(&condition));
    }
    {
        IdleNotifierRetryHandler owner(5, nullptr);
        auto* owned = new Switchable;
        ASSERT_TRUE(owner.installOwnedCondition(owned));
        EXPECT_TRUE(owner.uninstallCondition(owned));
        EXPECT_FALSE(owner.installOwnedCondition(owned));
        // Installed again all the same, and deleted once with its owner.
        owned->open = false;
        EXPECT_FALSE(owner.retryOp());
    }
    EXPECT_THAT(
        messages.take(),
        ElementsAre(
            "warning: Attempting to install a RetryCondition that is already installed.",
            "warning: Deleting RetryHandler, but it still has 1 RetryConditions installed on it.",
            "warning: Attempting to install a RetryCondition that is already installed into the "
            "owned list."));
}

}  // namespace
