/*
 * Gives a millisecond tick from the monotonic steady clock, or from an atomic virtual value while
 * the virtual clock is on. Advancing the virtual clock calls each registered listener once,
 * outside the listener lock.
 */
#include "platform/core/Tick.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace core {

namespace {
std::atomic<bool> g_virtual{false};
std::atomic<std::uint64_t> g_virtualNow{0};
std::mutex g_listenerMutex;
std::map<int, std::function<void()>>& Listeners() {
    static std::map<int, std::function<void()>> l;
    return l;
}
int g_nextListener = 1;

std::uint64_t RealNow() {
    using namespace std::chrono;
    // The steady clock is monotonic, so a change to the wall clock never moves the tick.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

std::uint64_t TickCount64() { return g_virtual.load() ? g_virtualNow.load() : RealNow(); }

// Keeps the low 32 bits: a 64-bit tick of 4294967301 gives 5.
DWORD GetTickCount() { return static_cast<DWORD>(TickCount64() & 0xFFFFFFFFu); }

void EnableVirtualClock(std::uint64_t startMs) {
    // The start value is stored before the flag, so a reader that sees the flag set also reads the
    // new start.
    g_virtualNow = startMs;
    g_virtual = true;
}

void DisableVirtualClock() { g_virtual = false; }

bool VirtualClockEnabled() { return g_virtual.load(); }

void AdvanceVirtualClock(std::uint64_t ms) {
    // Adds to the value even while the clock is off; ticks ignore it until it is enabled again.
    g_virtualNow += ms;
    std::map<int, std::function<void()>> copy;
    {
        std::lock_guard<std::mutex> lock(g_listenerMutex);
        // The listeners run on a copy, without the lock, so a listener may add or remove
        // listeners. A listener removed during the run can still be called once from the copy.
        copy = Listeners();
    }
    for (auto& [id, fn] : copy) {
        fn();
    }
}

int AddClockListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    int id = g_nextListener++;
    Listeners()[id] = std::move(listener);
    return id;
}

void RemoveClockListener(int id) {
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    Listeners().erase(id);
}

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace core
