/*
 * Drives an event loop through its timers, idlers, sockets, waitable objects and alertable
 * listeners, and checks what each pass serves. Listeners append a letter to a shared string or
 * raise a counter, so order and number of calls can be compared. notifySocketActivity waits and
 * serves sockets and objects, while timers and idlers run only in notifyTimers and notifyIdle,
 * which the tests call themselves. Delayed work on the side sends a byte or signals an object once
 * a wait is under way.
 */
#include "shared/libcxxutil/ut_idle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/clock.h"
#include "shared/gen_switch.h"
#include "shared/scoped.h"
#include "support/host/os.h"
#include "support/host_window.h"
#include "support/scripted_connection.h"
#include "support/waitable.h"

namespace {

using namespace std::chrono_literals;
using Action = std::function<void()>;

struct Timer : TimerListener {
    // The default action is empty and would throw if called; it suits timers that are only queued
    // and popped, never fired.
    explicit Timer(Action run = {}) : action(std::move(run)) {}
    void onTimer(uint32_t /*tick*/) override { action(); }
    Action action;
};

// Without a socket it is readable in every pass.
struct Reader : SocketListener {
    explicit Reader(Action run, platform::Socket on = platform::kNoSocket)
        : action(std::move(run)), socket(on) {}
    bool isSocketActive() override { return socket != platform::kNoSocket; }
    platform::Socket getSocket() override { return socket; }
    bool wantsRead() override { return true; }
    bool wantsWrite() override { return false; }
    bool hasPendingWork() override { return false; }
    bool isDead() override { return false; }
    bool restoreBlockingAfterWait() override { return true; }
    void onReadable() override { action(); }
    void onWritable() override {}
    void handlePendingWork() override {}
    void handleDead() override {}
    Action action;
    platform::Socket socket;
};

struct Object : ObjectListener {
    bool isActive() override { return active; }
    platform::WaitHandle getHandle() override { return waitable.handle(); }
    void onSignaled(size_t /*index*/) override {
        // Clearing comes with serving, so one signal counts once; an object that is not served
        // stays signalled for later passes.
        waitable.clear();
        ++signals;
    }
    test::Waitable waitable;
    bool active = true;
    int signals = 0;
};

class EventLoop : public testing::Test {
protected:
    Action note(char mark) {
        return [this, mark] { calls += mark; };
    }
    // A pass whose time-out would fail the test.
    auto longPass() {
        const auto start = std::chrono::steady_clock::now();
        // The wait may last 60 s but the check allows 30 s, so a pass that merely runs out fails.
        loop.notifySocketActivity(60'000, true, false);
        const auto time = std::chrono::steady_clock::now() - start;
        EXPECT_LT(time, 30s);
        return time;
    }

    IdleNotifier loop{false};
    std::string calls;
};

TEST_F(EventLoop, TimersFireInOrderAndMayRemoveEachOther) {
    Timer removed(note('x'));
    Timer periodic(note('p'));
    Timer distant(note('d'));
    Timer once([&] {
        calls += 'o';
        // Removes itself and a timer that is due in the same pass but has not had its turn. The
        // first pass gives "op", the second only "p".
        loop.removeTimer(&once);
        loop.removeTimer(&removed);
    });
    loop.addTimer(&distant, 100'000);
    for (Timer* timer : {&once, &removed, &periodic}) loop.addTimer(timer, 0);
    loop.notifyTimers(false);
    loop.notifyTimers(false);
    EXPECT_EQ(calls, "opp");
    EXPECT_FALSE(loop.resetTimer(&once, 1));
    EXPECT_EQ(loop.getTimerInterval(&once), -1);

    // A timer cuts a wait short.
    ASSERT_TRUE(loop.resetTimer(&periodic, 150));
    // The wait does not run timers itself, and it may end before the 150 ms are over, so both
    // calls repeat until the timer has fired.
    while (calls == "opp") {
        longPass();
        loop.notifyTimers(false);
    }
    EXPECT_EQ(calls, "oppp");
}

TEST_F(EventLoop, EveryWaitEndsWithTheNextTimerThatMayRunThere) {
    struct Case {
        int32_t timeout_ms;
        bool nested_only;
        bool timer_may_run_nested;
        bool cut_short;
    };
    const Case cases[] = {
        {-1, false, true, true},
        {-1, true, true, true},
        {400, false, false, true},
        {400, true, false, false},
    };
    struct Timed : Timer {
        using Timer::Timer;
        bool mayRunNested() override { return nests; }
        bool nests = true;
    };
    // Ends a wait that no timer ends; each case is over long before.
    Object guard;
    loop.addObjectListener(&guard);
    // The four cases take about 550 ms together (three of 50 and one of 400). Should a timer fail
    // to end a wait of -1, the guard ends it after 2 s and the case fails instead of hanging.
    const test::os::DelayedWork late(2000, [&] { guard.waitable.signal(); });
    for (const Case& c : cases) {
        Timed timer(note('t'));
        timer.nests = c.timer_may_run_nested;
        loop.addTimer(&timer, 50);
        const auto start = std::chrono::steady_clock::now();
        loop.notifySocketActivity(c.timeout_ms, true, c.nested_only);
        const auto time = std::chrono::steady_clock::now() - start;
        // The timer is due after 50 ms, so a wait it cuts short stays below 300 ms, while the last
        // case runs its full 400. The pointer difference prints the index of the case.
        EXPECT_EQ(time < 300ms, c.cut_short) << &c - cases;
        EXPECT_GE(time, 40ms) << &c - cases;
        loop.removeTimer(&timer);
    }
    loop.removeObjectListener(&guard);
}

TEST(TimerQueue, OrdersAcrossTheWrapOfTheTickCount) {
    Timer early;
    Timer late;
    TimerQueue queue;
    // Due ticks are taken modulo 2^32: late falls at 0x10 and early at 0xFFFFFFF8. A plain
    // unsigned comparison would put late first.
    queue.add(&late, 32, 0xFFFFFFF0);
    queue.add(&early, 8, 0xFFFFFFF0);
    EXPECT_EQ(queue.msUntilNext(0xFFFFFFF0, false), 8);
    EXPECT_EQ(queue.popDue(0xFFFFFFFF, false).value().listener, &early);
    EXPECT_FALSE(queue.popDue(0xFFFFFFFF, false));
    EXPECT_EQ(queue.popDue(0x10, false).value().listener, &late);
}

TEST_F(EventLoop, AlarmsAndSomeIdlersStayOutOfNestedPasses) {
    struct Alarm : AlarmHandler {
        explicit Alarm(Action run) : AlarmHandler(0), action(std::move(run)) {}
        void onAlarm() override { action(); }
        Action action;
    };
    struct Idle final : Idler {
        void idle(IdleNotifier* notifier) override {
            ++runs;
            // Whichever idler runs first takes the other out during the pass, so the two counters
            // add up to 1 in either order.
            notifier->removeIdler(rival);
        }
        bool mayRunNested() override { return false; }
        Idler* rival = nullptr;
        int runs = 0;
    } first, second;
    first.rival = &second;
    second.rival = &first;
    loop.addIdler(&first);
    loop.addIdler(&second);
    // Alarms are not added to the fixture's loop; their timers are run through the global
    // notifier.
    IdleNotifier& global = *IdleNotifier::getGlobalNotifier();
    (new Alarm(note('a')))->reset();
    // An alarm deleted before it was ever reset must leave nothing behind that fires.
    delete new Alarm(note('x'));

    loop.notifyIdle(true);
    global.notifyTimers(true);
    EXPECT_EQ(first.runs + second.runs, 0);
    EXPECT_EQ(calls, "");
    loop.notifyIdle(false);
    global.notifyTimers(false);
    // The second call shows that an alarm fires once for each reset: the text stays "a".
    global.notifyTimers(false);
    EXPECT_EQ(first.runs + second.runs, 1);
    EXPECT_EQ(calls, "a");
}

TEST_F(EventLoop, ListenersMayComeAndGoDuringAPass) {
    Reader removed(note('x'));
    Reader added(note('a'));
    Reader last(note('l'));
    std::unique_ptr<Reader> leaving;
    Action leave = [&] {
        loop.removeSocketListener(&removed);
        loop.addSocketListener(&added);
        loop.removeSocketListener(leaving.get());
        leaving.reset();
    };
    // The reader holds only a reference to leave. The lambda destroys that reader while it is
    // running, and its own code and captures live on in the local variable.
    leaving = std::make_unique<Reader>(std::ref(leave));
    for (Reader* reader : {leaving.get(), &removed, &last, &last}) loop.addSocketListener(reader);

    // Without dispatch, readiness is only noted.
    loop.notifySocketActivity(1, false, false);
    EXPECT_TRUE(loop.hasPendingWork());
    EXPECT_EQ(calls, "");
    longPass();
    // last was added twice but is served once, and added, which joined during the pass, waits for
    // the next one.
    EXPECT_EQ(calls, "l");
    EXPECT_EQ(loop.pendingCount(), 2U);
    longPass();
    // The second pass serves added before last, which puts "al" after the first "l".
    EXPECT_EQ(calls, "lal");
}

TEST_F(EventLoop, OnlyWorkAListenerReportsCountsAsAnyPendingWork) {
    struct Busy : Reader {
        using Reader::Reader;
        bool hasPendingWork() override { return pending; }
        bool pending = false;
    };
    Busy busy(note('r'));
    loop.addSocketListener(&busy);
    EXPECT_FALSE(loop.anyPendingWork());
    // Noted readable, not served.
    loop.setWaitWhenIdle(true);
    loop.notifySocketActivity(0, false, false);
    // Readiness noted by the loop is enough for hasPendingWork, while anyPendingWork follows what
    // the listener itself says.
    EXPECT_TRUE(loop.hasPendingWork());
    EXPECT_FALSE(loop.anyPendingWork());
    busy.pending = true;
    EXPECT_TRUE(loop.anyPendingWork());
    EXPECT_EQ(calls, "");
}

TEST_F(EventLoop, ASocketEndsAWaitThatHasBegun) {
    const test::SocketPair pair;
    const auto send_later = [&] {
        return test::os::DelayedWork(
            200, [&] { platform::send_to_socket(pair.client->getFD(), "x", 1); });
    };
    char byte = 0;
    Reader reader(
        [&] {
            if (platform::receive_from_socket(pair.server->getFD(), &byte, 1) == 1) calls += byte;
        },
        pair.server->getFD());
    loop.addSocketListener(&reader);

    const auto writer = send_later();
    int passes = 0;
    for (; calls.empty(); ++passes) longPass();
    // A few early returns are allowed, but a loop that spins instead of waiting would need far
    // more passes in the 200 ms before the byte is sent.
    EXPECT_LE(passes, 3);
    // An empty optional also differs from 0, so this holds where no windows can be counted; where
    // they can, there must be at least one.
    EXPECT_NE(test::poke_socket_windows(), 0);

    // The listener asked to have its socket blocking again.
    const auto second_writer = send_later();
    // Calls the action outside a pass and before the byte is sent. Only a blocking socket waits
    // for it; a non-blocking one would return at once and leave "x".
    reader.action();
    EXPECT_EQ(calls, "xx");
}

TEST_F(EventLoop, ServesSocketsEvenWhenTheSystemRefusesItAWindow) {
    const test::SocketPair pair;
    Reader reader(note('r'), pair.server->getFD());
    loop.addSocketListener(&reader);
    // Taken before the refusal starts, so that the comparison at the end shows the figure has not
    // changed.
    const std::optional<int> windows = test::poke_socket_windows();
    const test::WindowRefusal refusal;

    const test::os::DelayedWork writer(
        100, [&] { platform::send_to_socket(pair.client->getFD(), "x", 1); });
    while (calls.empty()) longPass();
    EXPECT_EQ(test::poke_socket_windows(), windows);
}

TEST_F(EventLoop, SharesWindowsWithTheHostAndTakesOnlyTheMessagesItIsMeantTo) {
    using enum platform::WindowMessage;
    test::HostWindow attached;
    test::HostWindow timed;
    if (attached.handle() == platform::kNoWindow) GTEST_SKIP() << "no windows here";
    const test::SocketPair pair;
    Reader reader(note('r'), pair.server->getFD());
    loop.addSocketListener(&reader);
    loop.attachSocketWindow(attached.handle());
    loop.addTimerWindow(timed.handle());

    platform::send_to_socket(pair.client->getFD(), "x", 1);
    while (!attached.take(ForeignSocketEvent)) platform::sleep_for(10ms);

    // Inside this test Timer is the window message, as the using enum hides the struct of that
    // name. Both windows get both messages, so each has one to be dispatched and one to be left
    // alone.
    for (const platform::WindowMessage message : {Timer, DdeInitiate}) {
        attached.post(message);
        timed.post(message);
    }
    longPass();
    EXPECT_EQ(calls, "r");
    EXPECT_THAT(attached.dispatched, testing::ElementsAre(DdeInitiate));
    EXPECT_THAT(timed.dispatched, testing::ElementsAre(Timer));
    // The message a window was not meant to serve must still be in its queue for the host to take.
    EXPECT_TRUE(attached.take(Timer));
    EXPECT_TRUE(timed.take(DdeInitiate));
}

TEST_F(EventLoop, ASignalledObjectEndsTheWaitAndIsServedByTheNextPass) {
    Object objects[3];
    for (Object& object : objects) loop.addObjectListener(&object);
    // An inactive object is ignored even while signalled: it neither ends a wait nor gets served.
    objects[0].active = false;
    objects[0].waitable.signal();
    // The first pass waits and ends on the signal; the second has a time-out of 0 and serves what
    // the first one found.
    const auto two_passes = [&] {
        longPass();
        loop.notifySocketActivity(0, true, false);
    };

    objects[2].waitable.signal();
    {
        GSwitch_Set(&gswitch::FixNotifySocketActivityObjectSignal, false);
        const ScopeExit on(
            [] { GSwitch_Set(&gswitch::FixNotifySocketActivityObjectSignal, true); });
        two_passes();
        // With the switch off the signal still ends the wait but is not served. It was never
        // cleared, so the same signal is served below once the switch is on again.
        EXPECT_EQ(objects[2].signals, 0);
    }
    two_passes();
    EXPECT_EQ(objects[2].signals, 1);

    const test::os::DelayedWork later(100, [&] { objects[1].waitable.signal(); });
    while (objects[1].signals == 0) two_passes();
    EXPECT_EQ(objects[0].signals, 0);
    EXPECT_TRUE(loop.removeObjectListener(&objects[1]));
    EXPECT_FALSE(loop.removeObjectListener(&objects[1]));
}

TEST_F(EventLoop, MoreObjectsThanOneSystemWaitTakesAreServed) {
    Object objects[70];
    for (Object& object : objects) loop.addObjectListener(&object);
    // Windows waits for at most 64 handles in one call. Index 69 lies beyond that, and the objects
    // checked at 62 and 63 sit at the edge, where a wrong index would show.
    Object& last = objects[std::size(objects) - 1];
    testing::internal::CaptureStderr();
    const test::os::DelayedWork later(100, [&] { last.waitable.signal(); });
    const auto start = std::chrono::steady_clock::now();
    // The limit is looked at between passes, so a signal that is never served ends the test with a
    // failed count.
    while (last.signals == 0 && std::chrono::steady_clock::now() - start < 20s) {
        longPass();
        loop.notifySocketActivity(0, true, false);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors.empty()) << errors.substr(0, 100);
    EXPECT_EQ(last.signals, 1);
    EXPECT_EQ(objects[0].signals + objects[62].signals + objects[63].signals, 0);
    for (Object& object : objects) loop.removeObjectListener(&object);
}

TEST_F(EventLoop, AlertableListenersRunOnceTheyConfirm) {
    struct Alertable : AlertableListener {
        uintptr_t getKey() override { return 7; }
        uintptr_t getLookupKey() override { return 70; }
        void onSignal(uintptr_t value) override { argument = value; }
        bool confirmReady(size_t /*index*/) override { return confirms; }
        void onReady(size_t /*index*/) override { ++runs; }
        uintptr_t argument = 0;
        bool confirms = false;
        int runs = 0;
    } listener;
    // The listener is not registered yet and nothing has signalled it, so this call has to return
    // without waiting.
    loop.waitForAlertableOnly(&listener);
    loop.addAlertableListener(&listener);
    // Lookup goes by the lookup key, 70, and not by the key 7, which therefore finds nothing and
    // gives 0.
    EXPECT_EQ(loop.lookupAlertable(7), 0U);
    loop.signalAlertable(loop.lookupAlertable(70), 42);
    EXPECT_EQ(listener.argument, 42U);
    loop.notifySocketActivity(0, true, false);
    EXPECT_EQ(listener.runs, 0);
    // The refused signal is not lost: without a new one, the next pass runs the listener as soon
    // as it confirms.
    listener.confirms = true;
    longPass();
    EXPECT_EQ(listener.runs, 1);

    loop.signalAlertable(7, 0);
    // This wait uses up the signal without calling onReady, so runs stays at 1. The next one needs
    // a signal of its own and does call it.
    loop.waitForAlertable(&listener);
    EXPECT_EQ(listener.runs, 1);
    loop.signalAlertable(7, 0);
    loop.waitForAlertableOnly(&listener);
    EXPECT_EQ(listener.runs, 2);
}

}  // namespace
