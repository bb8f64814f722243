// A clock for the command channel that runs as the steady clock does and that a test moves on at
// will: the time the channel reads between two of its steps (a request written, a look that found
// nothing waiting, a report read) is then what the test makes it, whatever the machine's speed.
// It outlives the channel it is given to.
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
        return std::chrono::steady_clock::now() + std::chrono::nanoseconds(ahead_.load());
    }
    // The channel's time jumps d ahead: what it stamped before is d older.
    void Advance(std::chrono::steady_clock::duration d) {
        ahead_ += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    }

private:
    std::atomic<long long> ahead_{0};
};
