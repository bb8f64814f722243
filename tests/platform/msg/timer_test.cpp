/*
 * Exercises the msg timer calls (SetTimer, KillTimer, PumpMessages, RunMessageLoop), mostly
 * against the core virtual clock, so the test itself decides when a timer is due. The
 * VirtualTimers fixture switches to the virtual clock and makes one window whose procedure records
 * each WM_TIMER id in fired_. Advance moves the clock, pumps once and returns only what that pump
 * fired, in firing order. Tests that need another procedure make a window of their own. The last
 * two tests run a real message loop: one on a second thread fed by worker threads, one in real
 * time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/msg/Message.h"

namespace {

class VirtualTimers : public ::testing::Test {
protected:
    // The clock is made virtual before the window exists, so every timer a test arms is measured
    // against it.
    void SetUp() override {
        core::EnableVirtualClock(1'000'000);
        // Only WM_TIMER is recorded, by its wParam, which is the timer id; every message is
        // answered with 0.
        hwnd_ = msg::CreateWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == WM_TIMER) {
                fired_.push_back(w);
            }
            return 0;
        });
    }
    void TearDown() override {
        msg::DestroyWindowHandle(hwnd_);
        core::DisableVirtualClock();
    }
    // Each call starts from an empty record, so the result holds only this pump's firings.
    // Advance(0) pumps without moving the clock, which shows whether a timer fires again for the
    // same due time.
    std::vector<UINT_PTR> Advance(std::uint64_t ms) {
        fired_.clear();
        core::AdvanceVirtualClock(ms);
        msg::PumpMessages();
        return fired_;
    }
    using Ids = std::vector<UINT_PTR>;
    HWND hwnd_ = nullptr;
    std::vector<UINT_PTR> fired_;
};

// SetTimer returns the id it was given. Armed at t with 10 ms: t+9 is quiet, t+10 fires, and the
// next due time is t+20. After the first KillTimer succeeds, a second kill of the same id returns
// false and the timer stays silent.
TEST_F(VirtualTimers, FireOnlyWhenDueAndAgainEveryPeriodUntilKilled) {
    ASSERT_EQ(msg::SetTimer(hwnd_, 1000, 10), 1000u);
    EXPECT_EQ(Advance(9), Ids{});
    EXPECT_EQ(Advance(1), Ids{1000});
    EXPECT_EQ(Advance(0), Ids{}) << "one firing per due time";
    EXPECT_EQ(Advance(10), Ids{1000});
    EXPECT_TRUE(msg::KillTimer(hwnd_, 1000));
    EXPECT_FALSE(msg::KillTimer(hwnd_, 1000));
    EXPECT_EQ(Advance(100), Ids{});
}

// A zero period would leave a timer always due, so every pump would fire it and an idle loop
// would spin; it counts as 1 ms.
TEST_F(VirtualTimers, AZeroPeriodCountsAsOneMillisecond) {
    // Right after arming, Advance(0) fires nothing; each further millisecond fires it once.
    ASSERT_EQ(msg::SetTimer(hwnd_, 3, 0), 3u);
    EXPECT_EQ(Advance(0), Ids{});
    EXPECT_EQ(Advance(1), Ids{3});
    EXPECT_EQ(Advance(0), Ids{}) << "not due again until another millisecond has passed";
    EXPECT_EQ(Advance(1), Ids{3});
}

// Armed at t with 10 ms, the pump at t+55 fires once although five periods have passed. The next
// due time is t+65, so t+64 is quiet.
TEST_F(VirtualTimers, ALateTimerFiresOnceNotOncePerMissedPeriod) {
    msg::SetTimer(hwnd_, 1, 10);
    EXPECT_EQ(Advance(55), Ids{1});
    EXPECT_EQ(Advance(9), Ids{});
    EXPECT_EQ(Advance(1), Ids{1}) << "the next period counts from the late firing";
}

// Due times: ids 6 and 8 at 100, the second window's id 1 at 150, 7 at 200 and 5 at 300. One pump
// at 300 fires all of them, ordered by due time across windows. The second window's procedure adds
// 100 to the id, so its id 1 shows as 101.
TEST_F(VirtualTimers, SeveralDueTimersFireInDeadlineOrder) {
    msg::SetTimer(hwnd_, 5, 300);
    msg::SetTimer(hwnd_, 6, 100);
    msg::SetTimer(hwnd_, 7, 200);
    msg::SetTimer(hwnd_, 8, 100);  // same deadline as 6: set order decides
    HWND second = msg::CreateWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_TIMER) {
            fired_.push_back(w + 100);
        }
        return 0;
    });
    msg::SetTimer(second, 1, 150);
    EXPECT_EQ(Advance(300), (Ids{6, 8, 101, 7, 5}));
    msg::DestroyWindowHandle(second);
}

// Arming an id that is still armed replaces its due time. The second SetTimer at 300 moves the due
// time to 700, so 600 is quiet and 700 fires.
TEST_F(VirtualTimers, ReArmingRestartsTheDelay) {
    msg::SetTimer(hwnd_, 1055, 400);
    EXPECT_EQ(Advance(300), Ids{});
    msg::SetTimer(hwnd_, 1055, 400);  // debounced: starts again from now
    EXPECT_EQ(Advance(300), Ids{});
    EXPECT_EQ(Advance(100), Ids{1055});
    // Re-arming with another period changes the period too.
    msg::SetTimer(hwnd_, 1055, 50);
    EXPECT_EQ(Advance(50), Ids{1055});
}

// Timers 1 and 2 are due in the same pump. 1 runs first, kills itself and 2 before 2 is delivered,
// and arms 3 for 20 ms. The next pump, 100 ms later, delivers only 3, which then kills itself.
TEST_F(VirtualTimers, ATimerHandlerCanKillAndReArmItselfAndOthers) {
    std::vector<UINT_PTR> seen;
    HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m != WM_TIMER) {
            return 0;
        }
        seen.push_back(w);
        msg::KillTimer(self, w);  // the usual one-shot pattern
        if (w == 1) {
            msg::KillTimer(self, 2);  // due at the same time, killed before it fires
            msg::SetTimer(self, 3, 20);
        }
        return 0;
    });
    msg::SetTimer(h, 1, 10);
    msg::SetTimer(h, 2, 10);
    core::AdvanceVirtualClock(10);
    msg::PumpMessages();
    EXPECT_EQ(seen, (std::vector<UINT_PTR>{1}));
    core::AdvanceVirtualClock(100);
    msg::PumpMessages();
    EXPECT_EQ(seen, (std::vector<UINT_PTR>{1, 3}));
    msg::DestroyWindowHandle(h);
}

// The handler moves the clock 15 ms, past the next due time, yet each PumpMessages returns 1: a
// timer that becomes due during its own pump waits for the following pump.
TEST_F(VirtualTimers, AHandlerSlowerThanItsPeriodFiresOncePerPump) {
    int fired = 0;
    HWND slow = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_TIMER) {
            ++fired;
            core::AdvanceVirtualClock(15);  // the handler takes longer than the 10 ms period
        }
        return 0;
    });
    msg::SetTimer(slow, 1000, 10);
    core::AdvanceVirtualClock(10);
    EXPECT_EQ(msg::PumpMessages(), 1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(msg::PumpMessages(), 1) << "due again by now, and fires on the next pump";
    msg::DestroyWindowHandle(slow);
}

// The device-bar pattern: worker threads arm and kill timers of a window on the UI thread, and
// the advance of the virtual clock wakes the UI thread's loop.
TEST(TimersOnTheUiThread, ArmedAndKilledFromOtherThreadsFireOnTheOwningThread) {
    core::EnableVirtualClock(5000);
    std::mutex m;
    std::vector<std::pair<UINT_PTR, bool>> fired;  // id, on the loop thread
    std::promise<HWND> made;
    std::thread::id loopId;
    // The loop thread makes the window and hands it out through the promise, so the window belongs
    // to that thread. Its procedure notes whether each WM_TIMER ran there.
    std::thread loop([&] {
        loopId = std::this_thread::get_id();
        made.set_value(msg::CreateWindowHandle([&](HWND, UINT msgId, WPARAM w, LPARAM) -> LRESULT {
            if (msgId == WM_TIMER) {
                std::lock_guard<std::mutex> lock(m);
                fired.emplace_back(w, std::this_thread::get_id() == loopId);
            }
            return 0;
        }));
        msg::RunMessageLoop();
    });
    HWND h = made.get_future().get();
    // Both timers are armed from one worker thread and 1005 is killed from another, all before the
    // clock moves; KillTimer returns true because 1005 is still armed.
    std::thread([h] {
        msg::SetTimer(h, 1002, 50);
        msg::SetTimer(h, 1005, 5000);
    }).join();
    std::thread([h] { EXPECT_TRUE(msg::KillTimer(h, 1005)); }).join();
    // This makes 1002 due; no message is posted, so the loop has to wake by itself.
    core::AdvanceVirtualClock(50);
    // Polls up to 500 times at 10 ms, about 5 s of real time, for at least n records; false means
    // the loop never woke.
    auto waitFor = [&](std::size_t n) {
        for (int i = 0; i < 500; ++i) {  // generous "does not hang" bound
            {
                std::lock_guard<std::mutex> lock(m);
                if (fired.size() >= n) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(waitFor(1));
    // 1005 would be due by now had it survived; 1002, with its 50 ms period, fires a second time.
    core::AdvanceVirtualClock(5000);
    ASSERT_TRUE(waitFor(2));
    // WM_QUIT ends RunMessageLoop on the loop thread, after which it can be joined.
    msg::PostMessage(h, WM_QUIT, 0, 0);
    loop.join();
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(fired.size(), 2u);
    for (auto& [id, onLoop] : fired) {
        EXPECT_EQ(id, 1002u) << "the killed timer never fires";
        EXPECT_TRUE(onLoop);
    }
    core::DisableVirtualClock();
}

// Timer 1 runs every 5 ms; on its third firing the handler kills it and quits with 0. Timer 2 (30
// s) is a guard that quits with -1, so the return value tells the two endings apart.
TEST(TimersInRealTime, ALoopSleepsUntilTheNextDeadline) {
    int fired = 0;
    HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_TIMER && w == 2) {
            msg::PostQuitMessage(-1);  // "does not hang" bound
        } else if (m == WM_TIMER && ++fired == 3) {
            msg::KillTimer(self, 1);
            msg::PostQuitMessage(0);
        }
        return 0;
    });
    msg::SetTimer(h, 1, 5);
    msg::SetTimer(h, 2, 30000);
    EXPECT_EQ(msg::RunMessageLoop(), 0);  // ends only if the timer keeps firing
    EXPECT_EQ(fired, 3);
    msg::DestroyWindowHandle(h);
}

}  // namespace
