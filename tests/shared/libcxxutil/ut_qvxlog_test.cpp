#include "shared/libcxxutil/ut_qvxlog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "shared/libcxxutil/ut_idle.h"
#include "support/captured_log.h"

namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;

int allowed_of(int calls, LogStatsRecord& record) {
    int allowed = 0;
    for (int i = 0; i < calls; ++i) allowed += record.shouldLog();
    return allowed;
}

TEST(LogThrottle, StopsAFloodAndLogsAgainAfterACalmWindow) {
    test::CapturedLog log;
    LogStatsRecord record("f()", "Stats__f()", 400, 10);
    EXPECT_EQ(allowed_of(10, record), 10);
    platform::sleep_for(450ms);
    EXPECT_EQ(allowed_of(10, record), 10);
    EXPECT_EQ(allowed_of(30, record), 9);

    // That window was not calm; the next one is.
    platform::sleep_for(450ms);
    EXPECT_EQ(allowed_of(2, record), 0);
    platform::sleep_for(450ms);
    EXPECT_TRUE(record.shouldLog());
    EXPECT_THAT(log.takeTexts("LogSpam"),
                ElementsAre(EndsWith(": f(), logging disabled"),
                            EndsWith(": f(), logging enabled, 23 calls blocked")));
}

TEST(LogThrottle, TheGlobalLoopReportsTheCountsEverySecond) {
    LogStatsRecord record("f()", "Stats__f()", 400, 10);
    EXPECT_EQ(allowed_of(35, record), 19);
    IdleNotifier& loop = *IdleNotifier::getGlobalNotifier();
    EXPECT_EQ(loop.getTimerInterval(&initLogStats()), 1000);

    test::CapturedLog log;
    platform::sleep_for(1050ms);
    loop.notifyTimers(true);
    const std::vector<test::LogRecord> records = log.take();
    EXPECT_THAT(records, Contains(test::LogRecord{12, "Stats__f()", "", 15}));
    EXPECT_THAT(records,
                Contains(test::LogRecord{18, "Stack", "void IdleNotifier::notifyTimers(bool)", 1}));
    EXPECT_TRUE(record.shouldLog());
}

}  // namespace
