/*
 * Tests for SendMessage and SendMessageEx, which hand a message to a window's handler and wait for
 * its result. On the owning thread a send is a direct call. From another thread the sender blocks
 * until the owner pumps and the handler returns, so pointers into the sender's stack stay valid.
 * SendMessageEx adds a time-out and a cancel event and reports a SendStatus: a time-out, a cancel
 * or a worker's stop event withdraws a message whose handler has not started, which is then never
 * handled and yields 0, while a handler already running is waited for. Destroying the target or
 * ending its owning thread completes pending sends with kNoWindow.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/core/Worker.h"
#include "platform/msg/Message.h"
#include "tests/support/LoopThread.h"

namespace {

constexpr UINT kAdd = WM_USER + 1;
constexpr UINT kEcho = WM_USER + 2;

using testenv::LoopThread;

TEST(SendMessage, OnTheOwningThreadIsADirectCall) {
    std::thread::id ranOn;
    int depth = 0;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        ranOn = std::this_thread::get_id();
        if (m == kAdd) {
            ++depth;
            return static_cast<LRESULT>(w) + l;
        }
        return 0;
    });
    // The handler's 40 + 2 comes straight back, and depth 1 shows it ran exactly once.
    EXPECT_EQ(msg::SendMessage(h, kAdd, 40, 2), 42);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(depth, 1);
    // A same-thread send queues nothing, so the pump finds zero.
    EXPECT_EQ(msg::PumpMessages(), 0);  // nothing was queued
    msg::DestroyWindowHandle(h);
}

TEST(SendMessage, FromAnotherThreadBlocksUntilTheHandlerReturnsItsResult) {
    std::atomic<bool> handlerDone{false};
    std::thread::id ranOn;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != kAdd) {
            return 0;
        }
        ranOn = std::this_thread::get_id();
        // lParam points into the sender's stack: it must still be there.
        int* senderValue = reinterpret_cast<int*>(l);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handlerDone = true;
        // With wParam 100 and the sender's 7 this returns 107.
        return static_cast<LRESULT>(w) + *senderValue;
    });
    std::atomic<bool> sawDoneAtReturn{false};
    LRESULT got = 0;
    std::thread sender([&] {
        int onStack = 7;
        got = msg::SendMessage(h, kAdd, 100, reinterpret_cast<LPARAM>(&onStack));
        // Read as soon as the send returns: true shows it returned only after the handler
        // finished, not merely once it was dispatched.
        sawDoneAtReturn = handlerDone.load();
    });
    // The sender waits until this thread dispatches.
    for (int i = 0; i < 10 && msg::PumpMessagesFor(2000) == 0; ++i) {
    }
    sender.join();
    EXPECT_EQ(got, 107);
    EXPECT_TRUE(sawDoneAtReturn);
    // The handler ran on this thread, the one that owns the window and pumps.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    msg::DestroyWindowHandle(h);
}

TEST(SendMessage, ToALoopThreadFromManySendersGivesEachItsOwnResult) {
    LoopThread loop([](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        return m == kEcho ? static_cast<LRESULT>(w) * 3 : 0;
    });
    std::vector<std::thread> senders;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Values t * 1000 + i with i below 200 never repeat across senders, so a result
                // handed to the wrong sender shows up: t = 2, i = 5 sends 2005 and must get back
                // 6015.
                WPARAM v = static_cast<WPARAM>(t * 1000 + i);
                if (msg::SendMessage(loop.hwnd(), kEcho, v, 0) != static_cast<LRESULT>(v * 3)) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& s : senders) {
        s.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// The shut-down case: a worker blocked in a send to the UI thread while the UI thread itself is
// waiting in Worker::Stop. The stop event releases the send and the message is never handled.
TEST(SendMessage, AWorkerBlockedInASendIsReleasedByItsStopEvent) {
    std::atomic<int> handled{0};
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == kAdd) {
            ++handled;
        }
        return 5;
    });
    // Plain SendMessage, and SendMessageEx with a cancel event of its own that nobody sets.
    for (bool ownCancel : {false, true}) {
        // Starts at -1, so a worker that never finished its send fails the kCancelled check.
        auto status = std::make_shared<std::atomic<int>>(-1);
        auto entered = std::make_shared<std::promise<void>>();
        // An event nobody sets; in the second round it is the send's own cancel, and the worker's
        // stop must still release the send.
        auto unused = std::make_shared<core::Event>(true);
        core::Worker worker("sender");
        // The body never uses the worker's event: the test expects Stop alone to release the
        // blocked send.
        worker.Start([h, status, entered, unused, ownCancel](core::Event&) {
            entered->set_value();
            LRESULT r = 99;
            *status = static_cast<int>(msg::SendMessageEx(h, kAdd, 0, 0, &r, INFINITE,
                                                          ownCancel ? unused.get() : nullptr));
            // r starts at 99, so a cancelled send that left a nonzero result turns status into 100
            // and fails the check.
            if (r != 0) {
                *status = 100;  // a cancelled send must give 0
            }
        });
        entered->get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block in the send
        // Stop returns true within 5000 ms only if the blocked send was released.
        EXPECT_TRUE(worker.Stop(5000)) << ownCancel;
        EXPECT_EQ(status->load(), static_cast<int>(msg::SendStatus::kCancelled)) << ownCancel;
        // Pumping after the stop proves the withdrawn message was taken out of the queue: handled
        // stays 0.
        msg::PumpMessages();
        EXPECT_EQ(handled.load(), 0) << ownCancel;
    }
    msg::DestroyWindowHandle(h);
}

TEST(SendMessage, CancelTimeOutAndStopAlreadySet) {
    std::atomic<int> handled{0};
    HWND h = msg::CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        return 1;
    });
    core::Event cancel(true);
    struct Case {
        const char* name;
        DWORD timeout;
        bool setCancelFirst;
        bool setCancelLater;
        msg::SendStatus expected;
    };
    // This thread does not pump until the sender returns, so the handler never starts and each
    // case must end by time-out or cancel.
    const Case cases[] = {
        {"time-out", 30, false, false, msg::SendStatus::kTimedOut},
        {"zero time-out", 0, false, false, msg::SendStatus::kTimedOut},
        {"cancel while waiting", INFINITE, false, true, msg::SendStatus::kCancelled},
        {"cancel already set", INFINITE, true, false, msg::SendStatus::kCancelled},
    };
    for (const auto& c : cases) {
        // Reset so the cancel set in an earlier case does not carry over.
        cancel.Reset();
        if (c.setCancelFirst) {
            cancel.Set();
        }
        msg::SendStatus got = msg::SendStatus::kOk;
        // Starts at 77 so the check for 0 proves a withdrawn send writes 0.
        LRESULT r = 77;
        std::thread sender(
            [&] { got = msg::SendMessageEx(h, kAdd, 0, 0, &r, c.timeout, &cancel); });
        if (c.setCancelLater) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            cancel.Set();
        }
        sender.join();
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(r, 0) << c.name;
        msg::PumpMessages();
        EXPECT_EQ(handled.load(), 0) << c.name << ": a withdrawn message must never be handled";
    }
    msg::DestroyWindowHandle(h);
}

TEST(SendMessage, AHandlerAlreadyRunningIsWaitedForDespiteTheCancel) {
    core::Event cancel(true);
    std::atomic<bool> inHandler{false};
    std::atomic<bool> finished{false};
    LoopThread loop([&](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m != kAdd) {
            return 0;
        }
        inHandler = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        *reinterpret_cast<int*>(l) += 1;  // still the sender's live stack
        finished = true;
        return 8;
    });
    msg::SendStatus status = msg::SendStatus::kCancelled;
    LRESULT r = 0;
    bool finishedAtReturn = false;
    std::thread sender([&] {
        int onStack = 0;
        status = msg::SendMessageEx(loop.hwnd(), kAdd, 0, reinterpret_cast<LPARAM>(&onStack), &r,
                                    INFINITE, &cancel);
        finishedAtReturn = finished.load();
        EXPECT_EQ(onStack, 1);
    });
    // Spin until the handler has started, so the cancel set below arrives only after the handler
    // is already running.
    while (!inHandler) {
        std::this_thread::yield();
    }
    cancel.Set();
    sender.join();
    EXPECT_TRUE(finishedAtReturn);
    // A cancel that comes after the handler started changes nothing: the send ends kOk with the
    // handler's 8.
    EXPECT_EQ(status, msg::SendStatus::kOk);
    EXPECT_EQ(r, 8);
}

TEST(SendMessage, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    // b's handler sends back to a's window while a is blocked in its send to b.
    HWND a = nullptr;
    LoopThread b([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == kAdd) {
            // Runs on b's thread while a's thread is blocked in its send to b; the call completes
            // only if that blocked sender still serves incoming sends. The result is 4 * 10 + 1 =
            // 41.
            return msg::SendMessage(a, kEcho, w, 0) + 1;
        }
        return 0;
    });
    a = msg::CreateWindowHandle([](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        return m == kEcho ? static_cast<LRESULT>(w) * 10 : 0;
    });
    EXPECT_EQ(msg::SendMessage(b.hwnd(), kAdd, 4, 0), 41);
    msg::DestroyWindowHandle(a);
}

TEST(SendMessage, DestroyingTheTargetCompletesPendingSendsWithZero) {
    std::atomic<int> handled{0};
    HWND h = msg::CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        return 3;
    });
    std::vector<std::thread> senders;
    std::vector<msg::SendStatus> statuses(3, msg::SendStatus::kOk);
    std::vector<LRESULT> results(3, -1);
    for (int i = 0; i < 3; ++i) {
        senders.emplace_back([&, i] {
            statuses[i] = msg::SendMessageEx(h, kAdd, 0, 0, &results[i], 10000, nullptr);
        });
    }
    // 30 ms lets the senders block in their sends before the window is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(msg::DestroyWindowHandle(h));
    for (auto& s : senders) {
        s.join();
    }
    for (int i = 0; i < 3; ++i) {
        // Results start at -1, so 0 shows the destroy wrote zero to each pending send.
        EXPECT_EQ(results[i], 0);
        // A sender that reached the window after it was destroyed also gets "no window".
        EXPECT_EQ(statuses[i], msg::SendStatus::kNoWindow);
    }
    msg::PumpMessages();
    EXPECT_EQ(handled.load(), 0);
    EXPECT_FALSE(msg::IsWindow(h));
    EXPECT_EQ(msg::SendMessage(h, kAdd, 0, 0), 0);  // a stale handle is harmless
}

TEST(SendMessage, TheEndOfTheOwningThreadCompletesPendingSends) {
    std::promise<HWND> made;
    std::promise<void> release;
    std::atomic<int> handled{0};
    std::thread owner([&] {
        made.set_value(msg::CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            ++handled;
            return 1;
        }));
        release.get_future().wait();  // ends without ever pumping
    });
    HWND h = made.get_future().get();
    msg::SendStatus status = msg::SendStatus::kOk;
    std::thread sender(
        [&] { status = msg::SendMessageEx(h, kAdd, 0, 0, nullptr, 10000, nullptr); });
    // Gives the sender time to block before the owning thread is released and ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    release.set_value();
    owner.join();
    sender.join();
    // The owner's end destroyed its window as well: the send gets kNoWindow, and the handle is no
    // longer a window and refuses posts.
    EXPECT_EQ(status, msg::SendStatus::kNoWindow);
    EXPECT_EQ(handled.load(), 0);
    EXPECT_FALSE(msg::IsWindow(h));
    EXPECT_FALSE(msg::PostMessage(h, kAdd, 0, 0));
}

}  // namespace
