/*
 * Tests for posting to a window handle's queue. Messages from several threads keep each thread's
 * order and none is lost, and messages and tasks share one first-in first-out queue. A destroyed
 * or null handle refuses posts and timers and never receives what was already queued, and a
 * handler may destroy its own window mid-pump. Other tests check which thread owns a window versus
 * the UI thread, and that RegisterWindowMessage gives one case-insensitive id per name, even from
 * many threads, or zero once the registered range is used up. Posting never dispatches: handlers
 * run only when a pump or loop runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/msg/Message.h"

namespace {

constexpr UINT kSeq = WM_USER + 10;

TEST(PostMessage, EachSenderThreadsMessagesArriveInOrderAndNoneIsLost) {
    // Records the poster's thread index (wParam) and its sequence number (lParam), so order can be
    // checked per thread.
    struct Got {
        WPARAM thread;
        LPARAM seq;
    };
    std::vector<Got> got;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kSeq) {
            got.push_back({w, l});
        }
        return 0;
    });
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([h, t] {
            for (int i = 0; i < kEach; ++i) {
                // A failed ASSERT here only ends this poster's lambda; the size check below then
                // reports the missing messages.
                ASSERT_TRUE(msg::PostMessage(h, kSeq, static_cast<WPARAM>(t), i));
            }
        });
    }
    // Dispatch while they post, then drain.
    while (got.size() < static_cast<std::size_t>(kThreads * kEach)) {
        // Returns 0 only after waiting 5000 ms with nothing dispatched, so a lost message ends the
        // loop instead of hanging it, and the size assert fails.
        if (msg::PumpMessagesFor(5000) == 0) {
            break;
        }
    }
    for (auto& p : posters) {
        p.join();
    }
    // Drains whatever was posted after the last pump returned.
    msg::PumpMessages();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kEach));
    // next[t] is the sequence number expected next from thread t, so thread 2's messages must come
    // as 0, 1, 2 and so on, while messages from different threads may interleave freely.
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& g : got) {
        ASSERT_EQ(g.seq, next[g.thread]) << "thread " << g.thread;
        ++next[g.thread];
    }
    msg::DestroyWindowHandle(h);
}

TEST(PostMessage, MessagesAndTasksShareOneFifo) {
    std::vector<int> order;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == kSeq) {
            order.push_back(static_cast<int>(w));
        }
        return 0;
    });
    msg::PostMessage(h, kSeq, 1, 0);
    msg::PostTask(h, [&] { order.push_back(2); });
    msg::PostMessage(h, kSeq, 3, 0);
    EXPECT_TRUE(order.empty()) << "posting never dispatches";
    // Two messages and one task were queued, and tasks count as dispatches, so the pump returns 3.
    EXPECT_EQ(msg::PumpMessages(), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    msg::DestroyWindowHandle(h);
}

TEST(PostMessage, ADestroyedWindowGetsNothingMoreAndItsHandleStaysHarmless) {
    int calls = 0;
    bool taskRan = false;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++calls;
        return 0;
    });
    msg::PostMessage(h, kSeq, 0, 0);
    msg::PostTask(h, [&] { taskRan = true; });
    // A 1 ms timer set before the destroy; the 30 ms pump below would have fired it had the
    // destroy left it.
    ASSERT_TRUE(msg::SetTimer(h, 1, 1));
    EXPECT_TRUE(msg::DestroyWindowHandle(h));
    EXPECT_FALSE(msg::DestroyWindowHandle(h));
    EXPECT_FALSE(msg::IsWindow(h));
    EXPECT_FALSE(msg::PostMessage(h, kSeq, 0, 0));
    EXPECT_FALSE(msg::PostTask(h, [] {}));
    EXPECT_EQ(msg::SetTimer(h, 1, 10), 0u);
    // Zero dispatches means the queued message, the task and the timer were all dropped with the
    // window.
    EXPECT_EQ(msg::PumpMessagesFor(30), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(taskRan);
    // Handles are never reused, so the old one does not reach a new window.
    HWND other = msg::CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_NE(other, h);
    msg::DestroyWindowHandle(other);
    EXPECT_FALSE(msg::IsWindow(nullptr));
    EXPECT_FALSE(msg::PostMessage(nullptr, kSeq, 0, 0));
}

TEST(PostMessage, AWindowMayDestroyItselfFromItsOwnProcedure) {
    int calls = 0;
    HWND h = nullptr;
    h = msg::CreateWindowHandle([&](HWND self, UINT, WPARAM, LPARAM) -> LRESULT {
        ++calls;
        // The second queued message reaches a window that is already gone and is dropped, so calls
        // stays 1.
        msg::DestroyWindowHandle(self);
        return 0;
    });
    msg::PostMessage(h, kSeq, 0, 0);
    msg::PostMessage(h, kSeq, 0, 0);
    msg::PumpMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(msg::IsWindow(h));
}

TEST(Ownership, WindowThreadAndUiThread) {
    HWND mine = msg::CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_TRUE(msg::IsWindowThread(mine));
    // PostToUiThread fails until some thread has called SetUiThread.
    EXPECT_FALSE(msg::PostToUiThread([] {})) << "no UI thread yet";
    msg::SetUiThread();
    EXPECT_TRUE(msg::IsUiThread());
    bool otherIsUi = true;
    bool otherOwns = true;
    std::atomic<bool> ranOnUi{false};
    std::thread other([&] {
        otherIsUi = msg::IsUiThread();
        otherOwns = msg::IsWindowThread(mine);
        msg::PostToUiThread([&] { ranOnUi = msg::IsUiThread(); });
    });
    other.join();
    EXPECT_FALSE(otherIsUi);
    EXPECT_FALSE(otherOwns);
    // The other thread's task sits in this thread's queue; it runs here, and ranOnUi shows it ran
    // on the UI thread.
    EXPECT_EQ(msg::PumpMessages(), 1);
    EXPECT_TRUE(ranOnUi);
    msg::DestroyWindowHandle(mine);
}

TEST(Ownership, AUiThreadThatEndsTakesNoMoreTasks) {
    // This thread marks itself as the UI thread and then ends, leaving no UI thread for posts to
    // reach.
    std::thread ui([] {
        msg::SetUiThread();
        msg::PumpMessages();
    });
    ui.join();
    EXPECT_FALSE(msg::IsUiThread());
    EXPECT_FALSE(msg::PostToUiThread([] {}));
}

TEST(RegisterWindowMessage, SameNameSameIdFromTheRegisteredRange) {
    UINT a = msg::RegisterWindowMessage(L"WM_HOOK_KEY_SINGLEKEY_MSG");
    UINT b = msg::RegisterWindowMessage(L"Game_Start");
    EXPECT_GE(a, kFirstRegisteredMessage);
    EXPECT_LE(a, kLastRegisteredMessage);
    EXPECT_GE(b, kFirstRegisteredMessage);
    EXPECT_NE(a, b);
    EXPECT_EQ(msg::RegisterWindowMessage(L"WM_HOOK_KEY_SINGLEKEY_MSG"), a);
    EXPECT_EQ(msg::RegisterWindowMessage(L"game_start"), b) << "names compare without case";
    // An empty or null name gets 0, the same value returned when ids run out.
    EXPECT_EQ(msg::RegisterWindowMessage(L""), 0u);
    EXPECT_EQ(msg::RegisterWindowMessage(nullptr), 0u);

    // From many threads at once, one name still gives one id.
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so no lock is needed.
    std::vector<UINT> ids(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back(
            [&, i] { ids[i] = msg::RegisterWindowMessage(L"VANTREL Keyboards RQ"); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (UINT id : ids) {
        EXPECT_EQ(id, ids[0]);
    }
}

TEST(RegisterWindowMessage, RunningOutOfIdsGivesZeroAndKeepsTheOldOnes) {
    UINT first = msg::RegisterWindowMessage(L"first");
    UINT last = first;
    int made = 0;
    // Registers fresh names until one gets 0; the bound only keeps the loop finite if ids never
    // ran out.
    for (int i = 0; i < 0x4000 + 10; ++i) {
        UINT id = msg::RegisterWindowMessage((L"name" + std::to_wstring(i)).c_str());
        if (id == 0) {
            break;
        }
        last = id;
        ++made;
    }
    // The last id handed out before the first 0 must be the top of the registered range.
    EXPECT_EQ(last, kLastRegisteredMessage);
    EXPECT_LT(made, 0x4000);
    EXPECT_EQ(msg::RegisterWindowMessage(L"one more"), 0u);
    // Running out drops no earlier name: "first" still maps to its old id.
    EXPECT_EQ(msg::RegisterWindowMessage(L"first"), first);
}

}  // namespace
