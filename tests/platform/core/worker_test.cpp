#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Worker.h"

namespace {

TEST(Worker, ABodyInAnAbortableWaitStopsWithinItsBound) {
    core::Worker w("watch");
    auto sawOwnStopEvent = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(w.Start([sawOwnStopEvent](core::Event& stop) {
        *sawOwnStopEvent = core::CurrentStopEvent() == &stop;
        core::SleepOrStop(&stop, 60000);  // the device-watch style loop, blocked in its pause
    }));
    EXPECT_TRUE(w.IsRunning());
    EXPECT_FALSE(w.Start([](core::Event&) {})) << "already running";
    EXPECT_TRUE(w.Stop(1000));
    EXPECT_FALSE(w.IsRunning());
    EXPECT_TRUE(*sawOwnStopEvent);
    EXPECT_EQ(core::CurrentStopEvent(), nullptr) << "other threads have no stop event";
    EXPECT_TRUE(w.Stop(1000)) << "stopping twice is harmless";
}

TEST(Worker, CanBeStartedAgainAfterAStopWithAClearedStopEvent) {
    core::Worker w;
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto body = [runs](core::Event& stop) {
        ++*runs;
        stop.Wait(INFINITE);
    };
    ASSERT_TRUE(w.Start(body));
    EXPECT_TRUE(w.Stop(1000));
    ASSERT_TRUE(w.Start(body));
    EXPECT_FALSE(w.StopEvent()->IsSet());
    EXPECT_TRUE(w.Stop(1000));
    EXPECT_EQ(runs->load(), 2);
}

// A body that ignores its stop event (the HTTP check blocked in a request, a read with no
// time-out) is detached, logged, and keeps everything it uses alive until it returns.
TEST(Worker, ABodyThatIgnoresTheStopEventIsDetachedAndItsStateStaysAlive) {
    std::vector<std::string> log;
    int sink = core::AddDebugSink([&](const std::string& line) { log.push_back(line); });
    auto release = std::make_shared<core::Event>(true);
    auto finished = std::make_shared<core::Event>(true);
    auto data = std::make_shared<std::vector<std::atomic<int>>>(1000);
    std::shared_ptr<core::Event> stopEvent;
    {
        core::Worker w("stubborn");
        ASSERT_TRUE(w.Start([release, finished, data](core::Event& stop) {
            release->Wait(10000);
            // Touches its stop event and data after the worker object is gone.
            (*data)[0] = stop.IsSet() ? 2 : 3;
            finished->Set();
        }));
        stopEvent = w.StopEvent();
        EXPECT_FALSE(w.Stop(50));
        EXPECT_TRUE(stopEvent->IsSet());
    }  // the Worker is destroyed while its thread still runs
    release->Set();
    ASSERT_TRUE(finished->Wait(10000));
    EXPECT_EQ((*data)[0].load(), 2);
    core::RemoveDebugSink(sink);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("stubborn"), std::string::npos);
}

TEST(Worker, StoppedFromItsOwnBodyDoesNotWaitOnItself) {
    auto holder = std::make_shared<std::unique_ptr<core::Worker>>(std::make_unique<core::Worker>());
    auto result = std::make_shared<std::atomic<int>>(-1);
    auto done = std::make_shared<core::Event>(true);
    auto go = std::make_shared<core::Event>(true);
    core::Worker* w = holder->get();
    ASSERT_TRUE(w->Start([w, result, done, go](core::Event& stop) {
        go->Wait(10000);
        // The owner may be torn down from its own thread; a join there would throw.
        *result = w->Stop(60000) ? 1 : 0;
        *result = *result * 10 + (stop.IsSet() ? 1 : 0);
        done->Set();
    }));
    go->Set();
    ASSERT_TRUE(done->Wait(10000)) << "Stop from the worker's own thread must not wait its bound";
    EXPECT_EQ(result->load(), 1) << "reported as not ended, with the stop event set";
    holder->reset();
}

}  // namespace
