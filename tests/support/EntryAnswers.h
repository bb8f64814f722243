// The device-bar entries ask their receiver link check, link watch and power poll on threads of
// their own, and the answers come back to the UI thread as posted work. A test on the virtual
// clock moves it as before and, where a tick may have asked something, waits (in real time,
// bounded) until every answer was taken, as the program's loop takes them while its clock runs
// on.
//
// Header only: the test programs that include it link the devices library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "devices/DeviceOptionUI.h"
#include "platform/ui/UIDriver.h"

namespace entryanswers {

// True once no entry awaits an answer (at most 20 s, far beyond a device's time-out).
inline bool WaitForAnswers() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (devices::CDeviceOptionUI::AnswersAwaited() > 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        DuiLib::UiDriver::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    DuiLib::UiDriver::Pump();
    return true;
}

// Takes the answers the device-bar entries' threads post, as WaitForAnswers does,
// without sleeping between looks: inside slowdev::WaitedFor, the time spent for another thread to
// answer is not this thread's waiting (what the answer then runs here waits as it would).
inline bool TakeAnswersWithoutSleeping() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (devices::CDeviceOptionUI::AnswersAwaited() > 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        DuiLib::UiDriver::Pump();
        std::this_thread::yield();
    }
    DuiLib::UiDriver::Pump();
    return true;
}

// Moves the virtual clock by ms at once, then takes every answer the ticks asked for (the link
// check of an arriving receiver, say): the check's connect comes with its answer.
inline void AdvanceThenAnswer(DWORD ms) {
    DuiLib::UiDriver::Advance(ms);
    EXPECT_TRUE(WaitForAnswers()) << "an entry's question was never answered";
}

// Moves the virtual clock by ms in steps of 10 ms, taking the answers of each step before the
// next: the ticks come when they would with answers as quick as the clock's steps.
inline void Advance(DWORD ms) {
    while (ms > 0) {
        const DWORD step = std::min<DWORD>(ms, 10);
        DuiLib::UiDriver::Advance(step);
        EXPECT_TRUE(WaitForAnswers()) << "an entry's question was never answered";
        ms -= step;
    }
}

}  // namespace entryanswers
