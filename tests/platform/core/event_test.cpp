/*
 * Checks core::Event and the waits built on it. An event built with true keeps its set state
 * through waits until Reset; one built with false is cleared by the wait it releases; an optional
 * second argument starts it set. WaitAny reports the first signalled event in argument order and
 * consumes only that one, if it auto-resets. WaitFdOrEvents ranks the events above a ready
 * descriptor, and SleepOrStop returns early, with true, once its stop event is set.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/Event.h"

namespace {

TEST(Event, ManualResetStaysSetUntilReset) {
    core::Event e(true);
    EXPECT_FALSE(e.IsSet());
    // A zero timeout polls: it returns at once with the current state.
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    e.Set();  // setting twice is the same as once
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.IsSet());
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
    core::Event initiallySet(true, true);
    EXPECT_TRUE(initiallySet.Wait(0));
}

TEST(Event, AutoResetReleasesOneWaitAndClearsItself) {
    core::Event e(false);
    e.Set();
    e.Set();
    EXPECT_TRUE(e.IsSet()) << "IsSet does not consume";
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0)) << "two sets before a wait still release only one";
    core::Event initiallySet(false, true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_FALSE(initiallySet.Wait(0));
}

TEST(Event, AutoResetWithTwoBlockedWaitersWakesExactlyOnePerSet) {
    core::Event e(false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (e.Wait(3000)) {
                ++woken;
            }
        });
    }
    // Gives both threads time to block before the single Set.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    e.Set();
    // Waits up to about 5 s for the first wake rather than assuming a fixed delay.
    for (int i = 0; i < 500 && woken.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a wrong second wake
    EXPECT_EQ(woken.load(), 1);
    // Releases the other waiter well within its 3000 ms timeout, so both joins return.
    e.Set();
    for (auto& w : waiters) {
        w.join();
    }
    EXPECT_EQ(woken.load(), 2);
}

TEST(Event, ASetFromAnotherThreadEndsAnInfiniteWait) {
    core::Event e(true);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        e.Set();
    });
    EXPECT_TRUE(e.Wait(INFINITE));
    setter.join();
}

TEST(WaitAny, TheFirstSignalledInArgumentOrderWins) {
    core::Event a(true), b(false), c(true);
    struct Case {
        const char* name;
        bool setA, setB, setC;
        int expected;
    };
    // Expected values are indexes into {a, b, c}: c alone gives 2, b before c gives 1, any case
    // with a set gives 0.
    const Case cases[] = {
        {"none", false, false, false, core::kWaitTimeout},
        {"only c", false, false, true, 2},
        {"b and c", false, true, true, 1},
        {"all", true, true, true, 0},
        {"a and c", true, false, true, 0},
    };
    for (const auto& k : cases) {
        a.Reset();
        b.Reset();
        c.Reset();
        if (k.setA)
            a.Set();
        if (k.setB)
            b.Set();
        if (k.setC)
            c.Set();
        EXPECT_EQ(core::WaitAny({&a, &b, &c}, 0), k.expected) << k.name;
    }
    // The auto-reset event that won was consumed; the manual ones were not.
    a.Reset();
    b.Set();
    c.Set();
    // b auto-resets and wins first, so it is cleared and the next wait falls through to the manual
    // c, which stays set.
    EXPECT_EQ(core::WaitAny({&a, &b, &c}, 0), 1);
    EXPECT_EQ(core::WaitAny({&a, &b, &c}, 0), 2);
    EXPECT_TRUE(c.IsSet());
}

TEST(WaitAny, TimesOutWhenNothingIsSet) {
    core::Event a(true), b(false);
    EXPECT_EQ(core::WaitAny({&a, &b}, 30), core::kWaitTimeout);
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(b.IsSet());
}

TEST(WaitFdOrEvents, EventsWinOverAReadyFdAndTheFdIsReportedAlone) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    core::Event abort(true);
    core::Event* events[] = {&abort};
    // The pipe is empty and abort unset, so the zero timeout expires.
    EXPECT_EQ(core::WaitFdOrEvents(pipeFds[0], POLLIN, events, 1, 0), core::kWaitTimeout);
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    EXPECT_EQ(core::WaitFdOrEvents(pipeFds[0], POLLIN, events, 1, 0), core::kFdReady);
    abort.Set();
    // The pipe still holds its byte, yet the set event is reported by its index 0.
    EXPECT_EQ(core::WaitFdOrEvents(pipeFds[0], POLLIN, events, 1, 0), 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(SleepOrStop, EndsEarlyOnTheStopEvent) {
    core::Event stop(true);
    // A 1 ms sleep with an unset stop event, or none, ends by timing out and returns false.
    EXPECT_FALSE(core::SleepOrStop(&stop, 1));
    EXPECT_FALSE(core::SleepOrStop(nullptr, 1));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.Set();
    });
    EXPECT_TRUE(core::SleepOrStop(&stop, 60000));
    setter.join();
}

// Without a stop event the sleep is the whole time asked for, also past the 4295 s that a
// 32-bit count of microseconds holds (4294968 ms would wrap to under a millisecond).
TEST(SleepOrStop, WithoutAStopEventALongSleepIsNotCutShort) {
    // Shared so the flag outlives this test if the detached thread ever writes it.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread([returned] {
        core::SleepOrStop(nullptr, 4294968);
        *returned = true;
    }).detach();  // ends with the process
    // 200 ms is enough for a wrapped count of under a millisecond to have returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(*returned);
}

}  // namespace
