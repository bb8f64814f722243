// A clock for the command channel that runs as the steady clock does and that a test moves on at
// will: the time the channel reads between two of its steps (a request written, a look that found
// nothing waiting, a report read) is then what the test makes it, whatever the machine's speed.
// Held, it stands still but for the test's moves: the time an action of the channel uses is then
// only what the test gave its device to answer, however long the machine took. It outlives the
// channel it is given to.
#pragma once

#include <atomic>
#include <chrono>

#include "link/HidCommandChannel.h"

class ChannelClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The channel reads this clock from now on.
    void Drive(CHidCommandChannel& channel) {
        channel.SetClock([this] { return Now(); });
    }
    TimePoint Now() const {
        const TimePoint base = held_.load() ? heldAt_ : std::chrono::steady_clock::now();
        return base + std::chrono::nanoseconds(ahead_.load());
    }
    // Stands still from now on: only Advance moves it. Before it is given to a channel.
    void Hold() {
        heldAt_ = std::chrono::steady_clock::now();
        held_ = true;
    }
    // The channel's time jumps d ahead: what it stamped before is d older.
    void Advance(std::chrono::steady_clock::duration d) {
        ahead_ += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    }

private:
    std::atomic<long long> ahead_{0};
    std::atomic<bool> held_{false};
    TimePoint heldAt_{};
};
