// Idle tasks: work that waits until the loop has nothing else to do, one task at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/msg/Message.h"
#include "tests/support/LoopThread.h"

namespace {

constexpr UINT kNote = WM_USER + 30;

// Messages, tasks and due timers all come before any idle task, and what an idle task posts is
// handled before the next idle task runs: a long chain of idle work never holds a message back
// by more than one task. The main loop and the pump treat it alike.
TEST(IdleTask, RunsOnlyWhenNothingElseIsReadyAndGivesWayAfterEachTask) {
    core::EnableVirtualClock(1'000'000);
    for (const bool inLoop : {true, false}) {
        SCOPED_TRACE(inLoop ? "main loop" : "pump");
        std::vector<std::string> order;
        HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == kNote) {
                order.push_back("msg" + std::to_string(w));
            } else if (m == WM_TIMER) {
                order.push_back("timer");
                msg::KillTimer(self, w);
            }
            return 0;
        });
        ASSERT_TRUE(msg::PostIdleTask(h, [&] {
            order.push_back("idleA");
            msg::PostMessage(h, kNote, 2, 0);
        }));
        ASSERT_TRUE(msg::PostIdleTask(h, [&] {
            order.push_back("idleB");
            msg::PostQuitMessage(0);
        }));
        msg::PostMessage(h, kNote, 1, 0);
        msg::PostTask(h, [&] { order.push_back("task"); });
        ASSERT_NE(msg::SetTimer(h, 7, 5), 0u);
        core::AdvanceVirtualClock(5);
        EXPECT_TRUE(order.empty()) << "posting never dispatches, idle work included";
        if (inLoop) {
            EXPECT_EQ(msg::RunMessageLoop(), 0);
        } else {
            EXPECT_EQ(msg::PumpMessages(), 6);
            // The quit the last idle task posted waits for a loop; this one ends on it at once.
            EXPECT_EQ(msg::RunMessageLoop(), 0);
        }
        EXPECT_EQ(order,
                  (std::vector<std::string>{"msg1", "task", "timer", "idleA", "msg2", "idleB"}));
        msg::DestroyWindowHandle(h);
    }
    core::DisableVirtualClock();
}

// A window that goes takes its idle work with it; a gone window takes none.
TEST(IdleTask, DroppedWithItsWindow) {
    bool ran = false;
    HWND h = msg::CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(msg::PostIdleTask(h, [&] { ran = true; }));
    EXPECT_TRUE(msg::DestroyWindowHandle(h));
    EXPECT_EQ(msg::PumpMessages(), 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(msg::PostIdleTask(h, [] {}));
    EXPECT_FALSE(msg::PostIdleTask(nullptr, [] {}));
}

// A loop that waits with nothing to do is woken by idle work posted from another thread, and the
// work runs on the loop's own thread.
TEST(IdleTask, PostedFromAnotherThreadWakesAWaitingLoop) {
    testenv::LoopThread loop([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    std::promise<bool> ranOnLoop;
    std::future<bool> ran = ranOnLoop.get_future();
    ASSERT_TRUE(msg::PostIdleTask(loop.hwnd(),
                                  [&] { ranOnLoop.set_value(msg::IsWindowThread(loop.hwnd())); }));
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(ran.get());
}

}  // namespace
