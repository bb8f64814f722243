// The end of a wait given as a time-out in milliseconds, for loops that wait more than once
// and must not wait longer in total.
#pragma once

#include <chrono>

#include "platform/core/Types.h"

namespace hid {

class WaitDeadline {
public:
    // timeoutMs may be INFINITE: the wait then has no end.
    explicit WaitDeadline(DWORD timeoutMs)
        : bounded_(timeoutMs != INFINITE),
          end_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}

    // The milliseconds the next wait may take (INFINITE when unbounded); false once the end has
    // come.
    bool Left(DWORD& wait) const {
        if (!bounded_) {
            wait = INFINITE;
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        wait = static_cast<DWORD>(left);
        return true;
    }
    bool Passed() const { return bounded_ && Clock::now() >= end_; }

private:
    using Clock = std::chrono::steady_clock;
    bool bounded_;
    Clock::time_point end_;
};

}  // namespace hid
