#include "services/servicerouter_proxy/svc_eventloop.h"

#include <chrono>
#include <climits>
#include <optional>

#include "router_fixture.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/libcxxutil/ut_qvxlog.h"
#include "support/host/os.h"
#include "support/waitable.h"

namespace {

using EventLoop = WithRouter;

std::string trace;

struct Action : LoopAction, FinalAction {
    explicit Action(std::function<void()> work, bool global = false)
        : LoopAction(global), work_(std::move(work)) {}
    explicit Action(char mark, bool global = false) : Action([mark] { trace += mark; }, global) {}
    void perform() override { work_(); }

    std::function<void()> work_;
};

struct Condition : ExitCondition {
    Condition(bool agrees, bool insists) : may(agrees), must(insists) {}
    bool mayExit() override { return may; }
    bool mustExitNow() override { return must; }

    bool may = false;
    bool must = false;
};

struct Sleep : SleepTime {
    Sleep(int32_t time, bool global) : SleepTime(global), time_(time) {}
    int32_t milliseconds() override { return time_; }

    int32_t time_ = 0;
};

TEST_F(EventLoop, AsksOnceForEachAgreementAndServesUntilTheRouterLetsGo) {
    ASSERT_TRUE(createGlobal({}));
    sync(globalProxy());
    router.faults["RequestServiceRouterDisconnect"] = Fault::Stall;
    Sleep none(0, true);
    Condition wish(false, false);
    int pass = 0;
    Action script([&] {
        // Agrees in passes 3 to 5 and from 8 on.
        wish.may = (++pass >= 3 && pass <= 5) || pass >= 8;
        if (pass < 12) return;
        EXPECT_EQ(sync(globalProxy()), Lines(2, "RequestServiceRouterDisconnect"));
        router.die();
        EXPECT_TRUE(until([&] { return !globalProxy().isUsable(); }));
    });
    Svc_EventLoop loop;
    loop.addExitCondition(&wish);
    loop.addLoopAction(&script);
    EXPECT_TRUE(loop.run());
    EXPECT_EQ(pass, 12);
}

TEST_F(EventLoop, EndsWithTheGlobalProxy) {
    globalProxy();
    Sleep none(0, true);
    Action destroy([] { Proxy::destroyGlobalProxy(false); }, true);
    EXPECT_TRUE(Svc_EventLoop().run());
    EXPECT_EQ(Proxy::getGlobalProxy(), nullptr);
}

TEST_F(EventLoop, TheRequestIsRepeatedOnTimeAcrossTheWrapOfTheClock) {
    DisconnectSchedule schedule;
    EXPECT_TRUE(schedule.isDue(-5));
    schedule.asked(INT32_MAX - 9);
    EXPECT_FALSE(schedule.isDue(INT32_MAX));
    EXPECT_FALSE(schedule.isDue(INT32_MIN + 29990));
    EXPECT_TRUE(schedule.isDue(INT32_MIN + 29991));
}

TEST_F(EventLoop, ARefusalHoldsUnlessSomebodyInsists) {
    Svc_EventLoop older;
    // It can never be unregistered, so it ends up agreeing with every later loop.
    Condition& global = *new Condition(true, false);
    global.registerGlobal();
    Svc_EventLoop loop;
    const ScopedValue refusing(global.may, false);
    EXPECT_TRUE(older.shouldExit());
    EXPECT_FALSE(loop.shouldExit());

    Condition insisting(false, true);
    const auto refuse = [] { return false; };
    loop.addExitCallback(refuse);
    loop.addExitCondition(&insisting);
    EXPECT_TRUE(loop.shouldExit());
    EXPECT_TRUE(loop.removeExitCondition(&insisting) && !loop.removeExitCondition(&insisting));
    global.may = true;
    EXPECT_FALSE(loop.shouldExit());
    EXPECT_TRUE(loop.removeExitCallback(refuse) && loop.shouldExit());
}

TEST_F(EventLoop, ChangesTakeEffectNextTimeButADestroyedActionNeverRuns) {
    trace.clear();
    Sleep none(0, true);
    Action removed('r'), added('a'), last('F');
    {
        Svc_EventLoop loop;
        auto doomed = std::make_unique<Action>('d');
        std::unique_ptr<Action> doomed_global;
        Action global([&] { trace += 'g', doomed_global.reset(); }, true);
        doomed_global = std::make_unique<Action>('D', true);
        Action first([&] {
            trace += '1';
            doomed.reset();
            loop.removeLoopAction(&first);
            loop.removeLoopAction(&removed);
            loop.addLoopAction(&added);
        });
        for (Action* action : {&first, doomed.get(), &removed}) loop.addLoopAction(action);
        const auto callback = [] { trace += 'c'; };
        loop.addLoopCallback(callback);
        loop.addFinalCallback([] { trace += 'f'; });
        loop.addFinalAction(&last);

        loop.iterate();
        trace += ' ';
        EXPECT_TRUE(loop.removeLoopCallback(callback));
        loop.iterate();
        trace += ' ';
    }
    EXPECT_EQ(trace, "1rcg ag Ff");
}

TEST_F(EventLoop, EachWaitLastsTheSleepTimeUnlessATimerFallsDueFirst) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    struct Alarm : AlarmHandler {
        explicit Alarm(std::optional<Clock::time_point>& rang) : AlarmHandler(50), rang_(rang) {}
        void onAlarm() override { rang_ = Clock::now(); }
        std::optional<Clock::time_point>& rang_;
    };
    // Ends a wait that nothing else ends.
    struct Guard : ObjectListener {
        bool isActive() override { return true; }
        platform::WaitHandle getHandle() override { return waitable.handle(); }
        void onSignaled(size_t /*index*/) override { waitable.clear(); }
        test::Waitable waitable;
    } guard;
    IdleNotifier& notifier = *IdleNotifier::getGlobalNotifier();
    // Nothing but the loop's own timers is to end its waits.
    const bool reporting = notifier.removeTimer(&initLogStats());
    notifier.addObjectListener(&guard);
    Svc_EventLoop loop;

    // Without any provider of the sleep time.
    const auto start = Clock::now();
    loop.iterate();
    const auto slept = Clock::now() - start;
    EXPECT_TRUE(slept >= 950ms && slept < 1500ms) << (slept / 1ms);

    // The loop runs every timer, so every timer ends its wait, one of a one-shot alarm too.
    Sleep chosen(2000, false);
    loop.setSleepTime(&chosen);
    for (const int32_t sleep : {2000, -1}) {
        chosen.time_ = sleep;
        const test::os::DelayedWork late(1500, [&] { guard.waitable.signal(); });
        std::optional<Clock::time_point> rang;
        const auto set = Clock::now();
        new Alarm(rang);
        for (int pass = 0; pass < 5 && !rang; ++pass) loop.iterate();
        ASSERT_TRUE(rang) << sleep;
        EXPECT_LT(*rang - set, 900ms) << sleep;
    }
    notifier.removeObjectListener(&guard);
    if (reporting) notifier.addTimer(&initLogStats(), 1000);
}

TEST_F(EventLoop, TheNearestProviderSetsTheSleepTime) {
    Svc_EventLoop loop;
    {
        auto replaced = std::make_unique<Sleep>(1, true);
        const Sleep global(2, true);
        replaced.reset();
        EXPECT_EQ(loop.getSleepTime(), 2);
    }
    EXPECT_EQ(loop.getSleepTime(), 1000);
    Sleep global(2, true), own(4, false);
    loop.setSleepTimeCallback([](Svc_EventLoop*) { return 3; });
    EXPECT_EQ(loop.getSleepTime(), 3);
    loop.setSleepTime(&own);
    EXPECT_EQ(loop.getSleepTime(), 4);
}

}  // namespace
