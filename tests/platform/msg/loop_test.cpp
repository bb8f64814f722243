#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/msg/Message.h"
#include "tests/support/LoopThread.h"

namespace {

constexpr UINT kOpenModal = WM_USER + 20;
constexpr UINT kCloseModal = WM_USER + 21;
constexpr UINT kNote = WM_USER + 22;
constexpr UINT kExit = WM_USER + 23;

TEST(MessageLoop, EndsOnQuitWithItsCodeAndSetsTheUiThread) {
    std::vector<int> seen;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == kNote) {
            seen.push_back(static_cast<int>(w));
            if (w == 2) {
                msg::PostQuitMessage(17);
            }
        }
        return 0;
    });
    msg::PostMessage(h, kNote, 1, 0);
    msg::PostMessage(h, kNote, 2, 0);
    EXPECT_EQ(msg::RunMessageLoop(), 17);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(msg::IsUiThread());
    // What came after the quit waits for the next loop.
    msg::PostMessage(h, kNote, 3, 0);
    EXPECT_EQ(msg::PumpMessages(), 1);
    msg::DestroyWindowHandle(h);
}

// A modal dialog ends its own loop with a quit; the main loop must go on running, so the main
// window's stop sequence still runs when the program really ends. Each handler can tell how many
// loops run it.
TEST(ModalLoop, AQuitInsideEndsOnlyTheModalLoop) {
    std::vector<std::string> log;
    bool modalOpen = false;
    HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM, LPARAM) -> LRESULT {
        log.push_back("depth " + std::to_string(msg::LoopDepth()));
        switch (m) {
            case kOpenModal: {
                log.push_back("open");
                modalOpen = true;
                msg::PostMessage(self, kCloseModal, 0, 0);
                bool byDone = msg::RunModalLoop([] { return false; });
                log.push_back(byDone ? "modal done" : "modal quit");
                modalOpen = false;
                msg::PostMessage(self, kNote, 0, 0);
                return 0;
            }
            case kCloseModal:
                log.push_back(modalOpen ? "close in modal" : "close outside");
                msg::PostQuitMessage(0);  // how a dialog ends its modal loop
                return 0;
            case kNote:
                log.push_back("main loop still running");
                msg::PostMessage(self, kExit, 0, 0);
                return 0;
            case kExit:
                msg::PostQuitMessage(3);
                return 0;
        }
        return 0;
    });
    EXPECT_EQ(msg::LoopDepth(), 0);
    msg::PostMessage(h, kOpenModal, 0, 0);
    EXPECT_EQ(msg::RunMessageLoop(), 3);
    EXPECT_EQ(
        log, (std::vector<std::string>{"depth 1", "open", "depth 2", "close in modal", "modal quit",
                                       "depth 1", "main loop still running", "depth 1"}));
    EXPECT_EQ(msg::LoopDepth(), 0);
    msg::DestroyWindowHandle(h);
}

TEST(ModalLoop, EndsWhenDoneAndLeavesAnOuterQuitForTheOuterLoop) {
    bool closed = false;
    int afterModal = 0;
    HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == kOpenModal) {
            // The program is asked to end, then a confirmation box runs its own loop.
            msg::PostQuitMessage(9);
            msg::PostMessage(self, kCloseModal, 0, 0);
            EXPECT_TRUE(msg::RunModalLoop([&] { return closed; }));
            msg::PostMessage(self, kNote, 0, 0);
        } else if (m == kCloseModal) {
            closed = true;
        } else if (m == kNote) {
            ++afterModal;
        }
        return 0;
    });
    msg::PostMessage(h, kOpenModal, 0, 0);
    EXPECT_EQ(msg::RunMessageLoop(), 9)
        << "the quit posted before the modal loop ends the outer loop";
    EXPECT_EQ(afterModal, 0);
    EXPECT_TRUE(msg::RunModalLoop([] { return true; })) << "already done: returns at once";
    msg::DestroyWindowHandle(h);
}

TEST(ModalLoop, NestedTwoDeepEachQuitEndsOneLevel) {
    std::vector<int> ends;
    HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == kOpenModal) {
            if (w < 2) {
                msg::PostMessage(self, kOpenModal, w + 1, 0);
            } else {
                msg::PostMessage(self, kCloseModal, 0, 0);
            }
            msg::RunModalLoop([] { return false; });
            ends.push_back(static_cast<int>(w));
            if (w > 0) {
                msg::PostMessage(self, kCloseModal, 0, 0);
            } else {
                msg::PostQuitMessage(1);
            }
        } else if (m == kCloseModal) {
            msg::PostQuitMessage(0);
        }
        return 0;
    });
    msg::PostMessage(h, kOpenModal, 0, 0);
    EXPECT_EQ(msg::RunMessageLoop(), 1);
    EXPECT_EQ(ends, (std::vector<int>{2, 1, 0}));
    msg::DestroyWindowHandle(h);
}

// A worker's message that opens a modal box on the UI thread (a firmware notice asking for
// confirmation): the box's loop keeps the UI thread serving other senders, posts and timers, and
// the worker gets the handler's result once the box is closed.
TEST(ModalLoop, OpenedFromAMessageSentByAWorker) {
    std::vector<std::string> log;  // UI thread only
    bool boxClosed = false;
    bool timerSeen = false;
    bool noteSeen = false;
    std::atomic<bool> boxOpen{false};
    HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM w, LPARAM) -> LRESULT {
        // The box closes once both the timer and the second sender were served inside it.
        auto closeWhenBothSeen = [&] {
            if (timerSeen && noteSeen) {
                msg::PostMessage(self, kCloseModal, 0, 0);
            }
        };
        switch (m) {
            case kOpenModal:
                log.push_back("box open");
                msg::SetTimer(self, 1, 10);
                boxOpen = true;
                msg::RunModalLoop([&] { return boxClosed; });
                log.push_back("box closed");
                return 1;
            case kNote:
                log.push_back("second sender served");
                noteSeen = true;
                closeWhenBothSeen();
                return 2;
            case WM_TIMER:
                msg::KillTimer(self, w);
                log.push_back("timer");
                timerSeen = true;
                closeWhenBothSeen();
                return 0;
            case kCloseModal:
                boxClosed = true;
                return 0;
        }
        return 0;
    });
    std::atomic<LRESULT> first{0};
    std::atomic<LRESULT> second{0};
    std::thread worker([&] { first = msg::SendMessage(h, kOpenModal, 0, 0); });
    std::thread other([&] {
        for (int i = 0; i < 10000 && !boxOpen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        second = msg::SendMessage(h, kNote, 0, 0);
    });
    for (int i = 0; i < 100 && first == 0; ++i) {  // "does not hang" bound
        msg::PumpMessagesFor(100);
    }
    worker.join();
    other.join();
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 2);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.front(), "box open");
    EXPECT_EQ(log.back(), "box closed");
    msg::DestroyWindowHandle(h);
}

TEST(Pump, PumpMessagesForWaitsForAPostFromAnotherThread) {
    int got = 0;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        got += m == kNote;
        return 0;
    });
    EXPECT_EQ(msg::PumpMessagesFor(0), 0);
    EXPECT_EQ(msg::PumpMessagesFor(20), 0);
    std::thread poster([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        msg::PostMessage(h, kNote, 0, 0);
    });
    EXPECT_EQ(msg::PumpMessagesFor(10000), 1);
    poster.join();
    EXPECT_EQ(got, 1);
    msg::DestroyWindowHandle(h);
}

TEST(Pump, AHandlerThatKeepsPostingToItselfDoesNotHoldThePumpForever) {
    long count = 0;
    HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == kNote) {
            ++count;
            msg::PostMessage(self, kNote, 0, 0);
        }
        return 0;
    });
    msg::PostMessage(h, kNote, 0, 0);
    int n = msg::PumpMessages();
    EXPECT_GT(n, 0);
    EXPECT_EQ(count, n);
    msg::DestroyWindowHandle(h);
}

TEST(Pump, TheQueueFdIsReadableWhenSomethingWasPosted) {
    int got = 0;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++got;
        return 0;
    });
    int fd = msg::MessageQueueFd();
    ASSERT_GE(fd, 0);
    msg::PumpMessages();
    std::thread([h] { msg::PostMessage(h, kNote, 0, 0); }).join();
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(msg::PumpMessages(), 1);
    p.revents = 0;
    EXPECT_EQ(poll(&p, 1, 0), 0) << "pumping consumes the signal";
    EXPECT_EQ(got, 1);
    msg::DestroyWindowHandle(h);
}

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

// A loop that polls the queue fd must not be left asleep with messages waiting: neither when a
// pump stops at its bound with work left, nor when a send to another thread took the wake of a
// message posted here meanwhile.
TEST(Pump, TheQueueFdStaysReadableWhileMessagesAreLeft) {
    int got = 0;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        got += m == kNote;
        return 0;
    });
    const int fd = msg::MessageQueueFd();
    ASSERT_GE(fd, 0);

    constexpr int kMany = 25000;  // more than one pump dispatches
    for (int i = 0; i < kMany; ++i) {
        ASSERT_TRUE(msg::PostMessage(h, kNote, 0, 0));
    }
    int pumped = 0;
    for (int i = 0; i < kMany && got < kMany; ++i) {
        ASSERT_TRUE(Readable(fd, 0)) << "after " << got << " of " << kMany;
        pumped += msg::PumpMessages();
    }
    EXPECT_EQ(got, kMany);
    EXPECT_EQ(pumped, kMany);
    EXPECT_FALSE(Readable(fd, 0));

    // The other thread's handler posts here and returns only once this thread, waiting in its
    // send, has seen the wake.
    testenv::LoopThread other([h, fd](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == kNote) {
            msg::PostMessage(h, kNote, 0, 0);
            for (int i = 0; i < 5000 && Readable(fd, 0); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return 0;
    });
    got = 0;
    msg::SendMessage(other.hwnd(), kNote, 0, 0);
    EXPECT_TRUE(Readable(fd, 0)) << "the message posted during the send is still announced";
    EXPECT_EQ(msg::PumpMessages(), 1);
    EXPECT_EQ(got, 1);
    msg::DestroyWindowHandle(h);
}

// A stand-in window system: its own event list, a condition variable to wait on, and a count of
// wakes, as the SDL backend will have.
class FakeBackend : public msg::LoopBackend {
public:
    void Wait(int timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_);
        auto ready = [&] { return woken_ || !events_.empty(); };
        if (timeoutMs < 0) {
            cv_.wait(lock, ready);
        } else {
            cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        woken_ = false;
    }
    void Wake() override {
        std::lock_guard<std::mutex> lock(m_);
        woken_ = true;
        ++wakes_;
        cv_.notify_all();
    }
    void DispatchPlatformEvents() override {
        std::vector<UINT> events;
        {
            std::lock_guard<std::mutex> lock(m_);
            events.swap(events_);
        }
        for (UINT e : events) {
            msg::SendMessage(target_, e, 0, 0);
        }
    }
    void Inject(UINT e) {
        std::lock_guard<std::mutex> lock(m_);
        events_.push_back(e);
        cv_.notify_all();
    }
    int Wakes() {
        std::lock_guard<std::mutex> lock(m_);
        return wakes_;
    }
    HWND target_ = nullptr;

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool woken_ = false;
    int wakes_ = 0;
    std::vector<UINT> events_;
};

TEST(LoopBackend, TakesOverTheWaitAndIsWokenByPosts) {
    FakeBackend backend;
    std::vector<UINT> got;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        got.push_back(m);
        if (m == kExit) {
            msg::PostQuitMessage(0);
        }
        return 0;
    });
    backend.target_ = h;
    msg::SetLoopBackend(&backend);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        backend.Inject(WM_MOUSEMOVE);  // a platform event turned into a message
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        msg::PostMessage(h, kExit, 0, 0);  // a post must wake the backend's wait
    });
    EXPECT_EQ(msg::RunMessageLoop(), 0);
    other.join();
    msg::SetLoopBackend(nullptr);
    EXPECT_EQ(got, (std::vector<UINT>{WM_MOUSEMOVE, kExit}));
    EXPECT_GE(backend.Wakes(), 1);
    msg::DestroyWindowHandle(h);
}

// A window that always has work (a repaint posted again every frame, a timer whose handler takes
// longer than its period) must still see a click waiting in the window system: the loop gives
// platform input its turn between messages, not only once the queue runs dry.
TEST(LoopBackend, PlatformInputGetsThroughAQueueThatNeverRunsDry) {
    constexpr UINT kBusy = WM_USER + 30;
    constexpr int kGiveUp = 300;  // busy rounds after which the window stops waiting for input
    enum class Busy { kRepost, kSlowTimer };
    for (Busy busy : {Busy::kRepost, Busy::kSlowTimer}) {
        SCOPED_TRACE(busy == Busy::kRepost ? "a message posted again and again" : "a slow timer");
        FakeBackend backend;
        int rounds = 0;
        bool clicked = false;
        HWND h = msg::CreateWindowHandle([&](HWND self, UINT m, WPARAM, LPARAM) -> LRESULT {
            if (m == kBusy || m == WM_TIMER) {
                if (m == WM_TIMER) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                }
                if (++rounds == 1) {
                    backend.Inject(WM_LBUTTONDOWN);  // the click comes while the window is busy
                }
                if (rounds == kGiveUp) {
                    msg::PostQuitMessage(1);
                } else if (m == kBusy) {
                    msg::PostMessage(self, kBusy, 0, 0);
                }
            } else if (m == WM_LBUTTONDOWN) {
                clicked = true;
                msg::PostQuitMessage(0);
            }
            return 0;
        });
        backend.target_ = h;
        msg::SetLoopBackend(&backend);
        if (busy == Busy::kRepost) {
            msg::PostMessage(h, kBusy, 0, 0);
        } else {
            msg::SetTimer(h, 1, 1);
        }
        EXPECT_EQ(msg::RunMessageLoop(), 0);
        msg::SetLoopBackend(nullptr);
        msg::KillTimer(h, 1);
        EXPECT_TRUE(clicked);
        EXPECT_LT(rounds, kGiveUp);
        msg::DestroyWindowHandle(h);
        msg::PumpMessages();  // nothing of this case is left for the next
    }
}

}  // namespace
