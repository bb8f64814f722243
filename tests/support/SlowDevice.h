// A simulated device that answers every command just inside its time-out, and what the tests
// allow an action on it: the command time-outs are shortened so that one costs little, each
// answer comes kLatencyMs late (inside kTimeOutMs with room for a loaded machine's scheduling),
// and an action may make its thread wait for one time-out plus kSlack, far above the waits of
// the host's own work and far below the time-out per command that such a device used to cost.
// What is bounded is the thread's waiting (WaitedFor: asleep or blocked), not the wall-clock
// time, which a loaded machine stretches at will by keeping the thread from running.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "link/HidCommandChannel.h"
#include "sim/SimCommandDevice.h"
#include "tests/support/ThreadWaits.h"

namespace slowdev {

inline constexpr DWORD kTimeOutMs = 500;
inline constexpr int kLatencyMs = 400;
inline constexpr std::chrono::milliseconds kSlack{1500};
inline constexpr std::chrono::milliseconds kHoldBound =
    std::chrono::milliseconds(kTimeOutMs) + kSlack;

inline CHidCommandChannel::Timeouts Timeouts() {
    CHidCommandChannel::Timeouts t;
    t.wired = kTimeOutMs;
    t.receiver = kTimeOutMs;
    t.receiverShort = kTimeOutMs / 2;
    return t;
}

// How long fn held the calling thread.
template <typename Fn>
std::chrono::milliseconds HeldFor(Fn&& fn) {
    const auto began = std::chrono::steady_clock::now();
    std::forward<Fn>(fn)();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 began);
}

// How long fn made the calling thread wait; a kernel without scheduler statistics fails the test
// (the wall-clock time would not tell the action's waiting from a loaded machine's).
template <typename Fn>
std::chrono::milliseconds WaitedFor(Fn&& fn) {
    const std::optional<std::chrono::milliseconds> waited =
        threadwaits::WaitedFor(std::forward<Fn>(fn));
    EXPECT_TRUE(waited.has_value()) << "no scheduler statistics (/proc/thread-self/schedstat)";
    return waited.value_or(std::chrono::milliseconds::max());
}

// The requests a port received, by opcode, without the light frames (a stream of its own).
inline std::vector<int> Asked(const sim::SimCommandPort& port) {
    std::vector<int> out;
    for (const sim::CommandBytes& r : port.Received()) {
        if (r[3] != 0x12) {
            out.push_back(r[3]);
        }
    }
    return out;
}

// Whether an action on such a device sent what fits in its time and no more: at most the two
// commands it had time for, and after them at most the 0x02 that ends a sequence the channel began
// (which goes whatever the action has left: the channel never leaves a sequence open).
inline bool FitItsTime(std::vector<int> asked) {
    if (asked.size() > 2 && asked.back() == 0x02) {
        asked.pop_back();
    }
    return asked.size() <= 2;
}

}  // namespace slowdev
