/*
 * Plays the host of the logging client: it hands over hooks and a ring buffer, logs through the
 * QVXLog calls and decodes what was written. The client finds the buffer through an acquire
 * callback or a registered thread slot, or passes the record to a writer hook instead. Hooks stay
 * in place until others are set, so each test installs its own at the start. The hooks are lambdas
 * without captures, which is why the data they share with a test is static.
 */
#include "shared/qvxlog.h"

#include <gmock/gmock.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/thread_state.h"
#include "support/captured_log.h"
#include "support/fresh_process.h"
#include "support/host/os.h"

namespace {

using test::LogRecord;
using testing::_;
using testing::ElementsAre;

TEST(QVXLog, RecordsHaveTheirWordsAndWrapBeyondTheThreshold) {
    test::CapturedLog log;
    QVXLogBuffer& buffer = log.buffer();
    // A high half that differs from the current time makes the client write a type 3 record first,
    // holding the old value, before the message.
    buffer.time_stamp_high = 0xFFFFFFFF;
    // The message ends at word 8, past the threshold at 7, so the next record starts again at the
    // beginning of the ring.
    buffer.wrap_threshold = buffer.ring_start + 7;
    QVXLog_Message("info", "ab");
    EXPECT_THAT(std::vector(buffer.ring_start, buffer.write_position),
                ElementsAre(0xFFFFFFFF, 3, _, 0x6F666E69, 0, 0x6261, 0x00040008, 4));
    EXPECT_NE(buffer.time_stamp_high, 0xFFFFFFFF);

    QVXLog_U64Type12("x", 0x1122334455667788);
    // The wrap records where the older data ended, so a reader knows how far it goes.
    EXPECT_EQ(buffer.end_of_data, buffer.ring_start + 8);
    EXPECT_THAT(std::vector(buffer.write_position - 5, buffer.write_position),
                ElementsAre('x', 0x55667788, 0x11223344, 4, 12));
    // The second record was written over the first, leaving only one to decode.
    EXPECT_EQ(log.take().size(), 1U);
}

TEST(QVXLog, EveryKindOfRecordDecodes) {
    test::CapturedLog log;
    const std::string name(300, 'n');
    const std::string text(20000, 't');
    QVXLog_U32Type9("u", 7);
    QVXLog_F32Type11("f", 1.0F);
    QVXLog_F64Type17("d", 2.0);
    QVXLog_Flag(5, true);
    QVXLog_Flag(6, false);
    // %I64x must print all 64 bits on each platform: 1 shifted by 32 is 100000000 in hexadecimal.
    QVXLog_PrintfType5("p", "%I64x", 1ULL << 32);
    QVXLog_Printf("p", nullptr);
    QVXLog_Printf("p", "<%.200s>", text.c_str());
    QVXLog_Printf(name.c_str(), "%s!", text.c_str());
    qvxlog_address_record(0x1234);
    EXPECT_THAT(
        log.take(),
        ElementsAre(LogRecord{9, "u", "", 7}, LogRecord{11, "f", "", 0x3F800000},
                    LogRecord{17, "d", "", 0x4000000000000000}, LogRecord{20, "", "", 5},
                    LogRecord{21, "", "", 6}, LogRecord{5, "p", "100000000"},
                    LogRecord{4, "p", "(null)"}, LogRecord{4, "p", "<" + text.substr(0, 200) + ">"},
                    LogRecord{4, name.substr(0, 255), text.substr(0, 16383)},
                    LogRecord{2, "", "", 0x1234}));
}

TEST(QVXLog, ScopesNestAndIgnoreAnExtraEnd) {
    test::CapturedLog log;
    QVXLogScope scope{"s"};
    QVXLog_ScopeBegin(&scope, "outer");
    QVXLog_ScopeBeginPrintf(&scope, "inner %d", 1);
    QVXLog_ScopeEndPrintf(&scope, "%s", "done");
    QVXLog_ScopeEnd(&scope);
    // Both scopes are closed already, so this writes nothing and the depth does not fall below
    // zero.
    QVXLog_ScopeEnd(&scope);
    EXPECT_THAT(log.take(),
                ElementsAre(LogRecord{18, "s", "outer", 1}, LogRecord{18, "s", "inner 1", 2},
                            LogRecord{19, "s", "done", 2}, LogRecord{19, "s", "", 1}));
}

TEST(QVXLog, TheRecordWriterCountsFromVersion3AndErrorsSurviveIt) {
    static std::vector<std::string> written;
    written.clear();
    test::CapturedLog log;
    QVXLogHookTable hooks = log.hooks();
    hooks.write_record = [](const char*, const void* value, uint32_t, uint32_t) {
        written.emplace_back(static_cast<const char*>(value));
        // The hook spoils both error values on purpose; the client has to save them before the
        // call and restore them after it.
        errno = 0;
        platform::set_last_error(0);
    };
    // With version 2 the writer is set but ignored, and the record goes to the ring. From 3 on it
    // goes to the writer only.
    for (const uint8_t version : {2, 3}) {
        hooks.version = version;
        VARNO_SharedLibraryRegistrationCallbackV2(&hooks);
        errno = EDOM;
        platform::set_last_error(EDOM);
        QVXLog_Printf("c", "version %d", version);
        EXPECT_EQ(platform::last_error(), uint32_t{EDOM});
        EXPECT_EQ(errno, EDOM);
    }
    EXPECT_THAT(log.takeTexts("c"), ElementsAre("version 2"));
    EXPECT_THAT(written, ElementsAre("version 3"));
}

TEST(QVXLog, ErrorsSurviveAcquiringTheBuffer) {
    static QVXLogBuffer* buffer;
    test::CapturedLog log;
    buffer = &log.buffer();
    const auto acquire = [] {
        // Acquiring happens before anything is written, so the errors must be saved even earlier
        // than that.
        errno = 0;
        platform::set_last_error(0);
        return buffer;
    };
    QVXLog_SetHooksV1(acquire, nullptr);
    errno = EDOM;
    platform::set_last_error(EDOM);
    QVXLog_Flag(1, true);
    EXPECT_EQ(platform::last_error(), uint32_t{EDOM});
    EXPECT_EQ(errno, EDOM);
    EXPECT_EQ(log.take().size(), 1U);
}

// A host may have no buffer for a thread yet: that record is dropped, and the next one asks again.
TEST(QVXLog, ANullBufferDropsOnlyItsRecord) {
    static QVXLogBuffer* buffer;
    static int asked;
    test::CapturedLog log;
    buffer = &log.buffer();
    // The counter is static and must start at zero if the test is repeated in one process.
    asked = 0;
    QVXLog_SetHooksV1([]() { return ++asked == 1 ? nullptr : buffer; }, nullptr);
    QVXLog_Message("c", "dropped");
    QVXLog_Message("c", "kept");
    EXPECT_EQ(asked, 2);
    EXPECT_THAT(log.takeTexts("c"), ElementsAre("kept"));
}

TEST(QVXLog, TheThreadSlotReplacesAcquiringAndABusyBufferDropsTheRecord) {
    static QVXLogBuffer* in_slot;
    static const uint32_t kIndex = 42;
    test::CapturedLog log;
    in_slot = &log.buffer();
    QVXLog_SetHooksV1(log.hooks().acquire, [](const uint32_t** index, auto* getter) {
        *index = &kIndex;
        *getter = [](uint32_t slot) { return slot == kIndex ? in_slot : nullptr; };
    });
    QVXLog_Message("c", "acquired");
    // Acquiring now yields nothing, so a buffer can come only from the slot. Passing null for the
    // second hook does not undo the registration.
    QVXLog_SetHooksV1([]() -> QVXLogBuffer* { return nullptr; }, nullptr);
    EXPECT_EQ(QVXLog_GetThreadBuffer(), &log.buffer());
    QVXLog_Message("c", "through the slot");
    // A busy buffer is being written already, so the record is dropped and not written into the
    // middle of another.
    log.buffer().busy = 1;
    QVXLog_Message("c", "dropped");
    in_slot = nullptr;
    EXPECT_EQ(QVXLog_GetThreadBuffer(), nullptr);
    QVXLog_Message("c", "no buffer");
    EXPECT_THAT(log.takeTexts("c"), ElementsAre("acquired", "through the slot"));
}

// The thread slot is registered once per process.
TEST_IN_FRESH_PROCESS(QVXLog, WithoutAGetterTheBufferComesFromTheThreadSlotItself) {
    // The client keeps the index's address for the rest of the process.
    static const test::os::ThreadSlot host_slot;
    test::CapturedLog log;
    QVXLog_SetHooksV1(log.hooks().acquire, [](const uint32_t** index, auto* getter) {
        *index = &host_slot.index();
        *getter = nullptr;
    });
    QVXLog_Message("c", "acquired");
    QVXLog_SetHooksV1([]() -> QVXLogBuffer* { return nullptr; }, nullptr);
    EXPECT_EQ(QVXLog_GetThreadBuffer(), nullptr);
    host_slot.set(&log.buffer());
    EXPECT_EQ(QVXLog_GetThreadBuffer(), &log.buffer());
    QVXLog_Message("c", "through the slot");
    // The slot outlives the log, so it must not keep pointing at the log's buffer.
    host_slot.set(nullptr);
    EXPECT_THAT(log.takeTexts("c"), ElementsAre("acquired", "through the slot"));
}

TEST(QVXLog, FunctionTracesAndBoxesUseWhatTheHostGave) {
    test::CapturedLog log;
    uint8_t traced = 0;
    QVXLogHookTable hooks = log.hooks();
    hooks.function_traced = &traced;
    VARNO_SharedLibraryRegistrationCallbackV2(&hooks);
    qvxlog_function_entry();
    qvxlog_function_exit();
    const std::vector<LogRecord> records = log.take();
    ASSERT_THAT(records, ElementsAre(testing::Field(&LogRecord::type, 1),
                                     testing::Field(&LogRecord::type, 2)));
    // Each record holds a code address. The two calls follow each other in one function, so their
    // addresses are close, with the exit after the entry.
    EXPECT_LT(records[1].value - records[0].value, 64U);
    // The client sets the host's byte to tell it that functions were traced.
    EXPECT_EQ(traced, 1);

    QVXLogBox* box = qvxlog_box_string("boxed");
    EXPECT_STREQ(box->text, "boxed");
    qvxlog_free_box(box);

    // Without the allocator there is no box, and formatted text is limited to 127 characters: of
    // the 199 spaces before the 1, only the first 127 are logged.
    hooks.allocate_zeroed = nullptr;
    VARNO_SharedLibraryRegistrationCallbackV2(&hooks);
    EXPECT_EQ(qvxlog_box_string("boxed"), nullptr);
    QVXLog_Printf("c", "%200d", 1);
    EXPECT_THAT(log.takeTexts("c"), ElementsAre(std::string(127, ' ')));
}

}  // namespace
