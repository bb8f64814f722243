// The 32-bit millisecond tick, with a virtual clock that tests can install and advance.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Types.h"

namespace core {

// Milliseconds since an arbitrary start; wraps at 2^32 like the desktop tick.
DWORD GetTickCount();
// 64-bit form of the same clock, for deadlines that must not wrap.
std::uint64_t TickCount64();

// Virtual clock for tests: while enabled, the tick only moves through AdvanceVirtualClock.
void EnableVirtualClock(std::uint64_t startMs);
void DisableVirtualClock();
bool VirtualClockEnabled();
void AdvanceVirtualClock(std::uint64_t ms);

// Called after every virtual advance (the message layer uses it to run due timers). Returns an
// id for RemoveClockListener.
int AddClockListener(std::function<void()> listener);
void RemoveClockListener(int id);

// Sleeps in real time.
void Sleep(DWORD ms);

}  // namespace core
