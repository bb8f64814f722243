// The devices' light threads sleep until their next light tick on the virtual clock, but run as
// real threads that a busy machine may not run for a while. A test that moves the virtual clock
// and looks at what the threads drew waits, after each step, until every running light thread
// has taken the ticks up to the clock's time (the passes made for them done, so what they posted
// to the UI thread is there), as the program's own clock would not run on without them. Steps then
// count the program's ticks, not the machine's speed.
//
// Header only: the test programs that include it link the devices library.
#pragma once

#include <chrono>
#include <thread>

#include "devices/LightThread.h"
#include "platform/core/Tick.h"

namespace lightticks {

// True once every running light thread has taken the ticks up to now (at most 20 s, far beyond
// any pass).
inline bool WaitForLightThreads() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!devices::LightThread::AllCaughtUp(core::TickCount64())) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace lightticks
