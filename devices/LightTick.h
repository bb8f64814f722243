// The light tick: the one step every light thread and the light sync count their speed
// thresholds in. A tick is 15.625 ms (64 a second), the common timer period of the desktop the
// effect speeds were made on, so a threshold of 10 ticks lasts 156.25 ms on every device kind.
// Durations already in milliseconds (flash periods, sequence step lengths) stay milliseconds.
//
// LightTickClock counts the ticks that began on the millisecond clock (core::TickCount64, the
// virtual clock in tests) since it started, and says how long a thread may sleep until the next
// one begins, so a light thread wakes once a tick instead of polling.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

namespace devices {

inline constexpr int kLightTicksPerSecond = 64;
inline constexpr double kLightTickMs = 1000.0 / kLightTicksPerSecond;  // 15.625

class LightTickClock {
public:
    void Start(std::uint64_t nowMs) {
        origin_ = nowMs;
        counted_ = 0;
    }
    // The ticks that began since the last call (0 when none did).
    unsigned Take(std::uint64_t nowMs) {
        const std::uint64_t total = TicksAt(nowMs);
        const std::uint64_t fresh = total > counted_ ? total - counted_ : 0;
        counted_ = total > counted_ ? total : counted_;
        return static_cast<unsigned>(fresh > 0xFFFF ? 0xFFFF : fresh);
    }
    // Milliseconds until the next tick begins (at least 1).
    DWORD UntilNext(std::uint64_t nowMs) const { return UntilTick(nowMs, 1); }
    // Milliseconds until the n-th tick after the last one taken begins (at least 1).
    DWORD UntilTick(std::uint64_t nowMs, unsigned n) const {
        // Tick k begins at the first whole millisecond at or after k x 15.625 ms.
        const std::uint64_t next = counted_ + (n > 0 ? n : 1);
        const std::uint64_t at =
            origin_ + (next * 1000 + kLightTicksPerSecond - 1) / kLightTicksPerSecond;
        return at > nowMs ? static_cast<DWORD>(at - nowMs) : 1;
    }

private:
    std::uint64_t TicksAt(std::uint64_t nowMs) const {
        return nowMs > origin_ ? (nowMs - origin_) * kLightTicksPerSecond / 1000 : 0;
    }
    std::uint64_t origin_ = 0;
    std::uint64_t counted_ = 0;
};

}  // namespace devices
