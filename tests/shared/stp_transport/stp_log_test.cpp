/*
 * Checks how log lines are built up and where they end up. A line is opened by logStart, filled by
 * the append calls and handed over whole by logEnd, which passes it to emitLine or, for the log a
 * connection provides itself, to the host under that connection's name. A log that may not grow
 * cuts a line at 16,383 characters. Timestamped logs put the local time in front of each line.
 */
#include "shared/stp_transport/stp_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "support/captured_log.h"
#include "support/scripted_connection.h"
#include "support/temp_dir.h"

namespace {

using testing::ElementsAre;

// Keeps just the latest line, so a test has to look at it before the next logEnd.
struct LastLine : STPLog {
    void emitLine(const char* line) override { text = line; }
    std::string text;
};

TEST(STPLog, LinesGoToTheHostLogUnderTheConnectionsCurrentName) {
    const auto end = make_ref<test::ScriptedConnection>(STPInterface{.groupName = "G"});
    // The connection has no log to offer until the host captures one, so the reference below may
    // be taken only after that.
    EXPECT_EQ(end->sendLog(), nullptr);
    test::CapturedLog host;
    STPLog& log = *end->sendLog();
    for (const RN local : {3, 4}) {
        end->setTransport(nullptr, local, 0, 0);
        log.logStart(end.get());
        log.appendHex(0x1a, true);
        // A null text adds nothing. The true in the call before adds the comma and blank, and the
        // newline at the end of the line is not passed on.
        log.append(nullptr);
        log.appendHex64(0, false);
        log.appendf(" %d%%\n", local);
        log.logEnd(end.get());
    }
    // This text has no logEnd, so the next logStart reports the leftover data in two records.
    log.append("unfinished");
    log.logStart(nullptr);

    std::vector<std::string> lines;
    for (const auto& record : host.take()) lines.push_back(record.name + ": " + record.text);
    EXPECT_THAT(lines, ElementsAre("STP__G [3,1]: 0x1a, 0x0 3%", "STP__G [4,1]: 0x1a, 0x0 4%",
                                   "NULL originator: logStart called but still have log data",
                                   "STPLogError: logStart called but still have log data"));
}

TEST(STPLog, LongLinesAreCutUnlessTheLogIsGrowable) {
    const std::string piece(16'000, 'x');
    LastLine log;
    for (const bool growable : {false, true, false}) {
        log.setGrowable(growable);
        log.logStart(nullptr);
        log.append(piece.c_str());
        // Five pieces make 80,000 characters. A log that may not grow takes 16,000 from the first
        // and 383 from the second, then drops the rest, the hex number included.
        for (int i = 0; i < 4; ++i) log.appendf("%s", piece.c_str());
        log.appendHex(1, false);
        EXPECT_EQ(log.isFull(), !growable);
        log.logEnd(nullptr);
        EXPECT_TRUE(log.text ==
                    (growable ? std::string(80'000, 'x') + "0x1" : std::string(16'383, 'x')));
    }
}

TEST(STPLog, AConnectionMakesBothItsLogsGrowable) {
    const auto end = make_ref<test::ScriptedConnection>(STPInterface{.groupName = "G"});
    LastLine sent;
    LastLine received;
    end->setSendLog(&sent);
    end->setReceiveLog(&received);
    const std::string piece(20'000, 'x');
    for (const bool growable : {false, true}) {
        end->setLogGrowable(growable);
        for (LastLine* log : {&sent, &received}) {
            log->logStart(nullptr);
            log->append(piece.c_str());
            EXPECT_EQ(log->isFull(), !growable);
            log->logEnd(nullptr);
            EXPECT_EQ(log->text.size(), growable ? 20'000U : 16'383U);
        }
    }
}

TEST(STPLog, TimestampedLogsWriteTheLocalTimeAndTheLineUnchanged) {
    const auto write_lines = [](STPLog&& log) {
        for (const char* text : {"100%s\n", "open"}) {
            log.logStart(nullptr);
            log.append(text);
            log.logEnd(nullptr);
        }
    };
    const test::TempDir folder;
    const std::time_t before = std::time(nullptr);
    // The log is a temporary that is destroyed at the end of this statement, before the file is
    // read.
    write_lines(TimestampedSTPFileLog(std::fopen((folder / "log").c_str(), "wb"), true));
    const std::time_t after = std::time(nullptr) + 1;

    const std::string written = test::read_file(folder / "log");
    // Each time takes 15 characters, so the lines have 15 + 8 and 15 + 7, together 45, and the
    // second text begins at 23 + 15 = 38. A missing newline is added, an existing one is not
    // doubled, and %s stays as it is.
    ASSERT_EQ(written.size(), 45U) << written;
    EXPECT_EQ(written.substr(15, 8), ": 100%s\n");
    EXPECT_EQ(written.substr(38), ": open\n");
    std::vector<std::string> seconds;
    // The clock may move on while the lines are written, so any second from before to after is
    // accepted.
    for (std::time_t time = before; time <= after; ++time) {
        char text[16];
        std::strftime(text, sizeof text, "%H:%M:%S.", std::localtime(&time));
        seconds.emplace_back(text);
    }
    EXPECT_THAT(seconds, testing::Contains(written.substr(0, 9)));

    testing::internal::CaptureStderr();
    write_lines(TimestampedSTPStdErrLog());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(": 100%s"));
}

}  // namespace
