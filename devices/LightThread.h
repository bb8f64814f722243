// The light thread of a device object: a platform Worker whose body reaches the device only inside
// passes that a gate, shared by the thread and the device, lets through one at a time.
//
// Stop sets the stop event and waits up to 1000 ms for the thread to end. A thread that does not
// end in time is logged and detached, as every worker is, and the gate is closed behind it:
// closing waits for the pass in progress to finish, and no pass is let through afterwards. So once
// Stop has returned, the detached thread touches only what it shares with this object (its stop
// event and the gate) and ends at its next look at either; the device object may then go. A pass
// never waits for the thread that stops it (it may post to the UI thread, never send to it), and
// Stop is never called with a lock held that a pass takes, so the wait cannot deadlock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "devices/LightTick.h"
#include "platform/core/Event.h"
#include "platform/core/Tick.h"
#include "platform/core/Worker.h"

namespace devices {

// How far on the millisecond clock a light thread has nothing left to do: it has taken every
// light tick before quietUntil (or rests until woken), as it last said after its wakes were
// counted. A wake counts before it sets the wake event, so a thread woken since it last said
// owes a look. Tests that drive the virtual clock read it to let each thread take its ticks.
struct LightLoopState {
    static constexpr std::uint64_t kResting = std::numeric_limits<std::uint64_t>::max();
    std::atomic<std::uint64_t> quietUntil{0};
    std::atomic<unsigned> wakes{0};
    std::atomic<unsigned> saidAfter{0};
    void Say(std::uint64_t until, unsigned wakesSeen) {
        quietUntil = until;
        saidAfter = wakesSeen;
    }
    bool CaughtUp(std::uint64_t nowMs) const {
        const unsigned said = saidAfter.load();
        return said == wakes.load() && quietUntil.load() > nowMs;
    }
};

class LightPassGate {
public:
    LightPassGate() = default;
    explicit LightPassGate(std::shared_ptr<core::Event> wake,
                           std::shared_ptr<LightLoopState> state = nullptr)
        : wake_(std::move(wake)), state_(std::move(state)) {}
    // The event that ends the thread's sleep before its pass is due (none for a bare gate).
    core::Event* WakeEvent() const { return wake_.get(); }
    // Where the loop says how far it has nothing to do (none for a bare gate).
    LightLoopState* State() const { return state_.get(); }

    // Runs pass while the gate is open and returns true; false, with nothing run, once closed.
    template <typename F>
    bool Enter(F&& pass) {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        if (closed_) {
            return false;
        }
        pass();
        return true;
    }
    // Waits for a pass in progress on another thread, then lets none through again. (Recursive:
    // a pass that stops its own thread closes the gate without waiting on itself.)
    void Close() {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        closed_ = true;
    }

private:
    std::recursive_mutex lock_;
    bool closed_ = false;
    std::shared_ptr<core::Event> wake_;
    std::shared_ptr<LightLoopState> state_;
};

// What a light pass found: the device is lit by its thread and its next pass is due that many
// light ticks later (a pass that only counts ticks towards a threshold is no pass worth waking
// for), or its thread has nothing to do for now (channel closed, light sync drives it).
struct LightPassResult {
    bool idle = false;
    unsigned nextTicks = 1;
    bool resting = false;  // idle for longer: nothing needs the thread until it is woken
    static LightPassResult Idle() { return {true, 1}; }
    // Nobody sees the device's light and the device needs no frames of the host: the thread
    // rests kRestMs (a wake ends the rest at once) and looks again.
    static LightPassResult Rest() { return {true, 1, true}; }
    static constexpr DWORD kRestMs = 1000;
    // Due in `ticks`, but never later than kMaxSleepTicks: a new setting is taken within that.
    static LightPassResult DueIn(int ticks) {
        return {false, static_cast<unsigned>(ticks < 1                ? 1
                                             : ticks > kMaxSleepTicks ? kMaxSleepTicks
                                                                      : ticks)};
    }
    static constexpr int kMaxSleepTicks = 8;  // 125 ms
};

// The loop every light thread runs: it sleeps until its next pass is due, then runs pass with the
// number of light ticks that began since the last one, inside the gate. After an idle pass it
// rests idleMs (a resting pass: kRestMs) before it looks again. The gate's wake event (a new
// setting, a key, an audio block) cuts either sleep short: the next pass then runs at the next
// light tick. Returns when stopped or the gate closed.
template <typename Pass>
void RunLightLoop(core::Event& stop, LightPassGate& gate, Pass&& pass, DWORD idleMs = 100);

class LightThread {
public:
    static constexpr DWORD kStopBoundMs = 1000;
    // The body gets the stop event and the gate; it touches the device only inside gate.Enter
    // and returns when the stop event is set or Enter returns false.
    using Body = std::function<void(core::Event& stop, LightPassGate& gate)>;

    explicit LightThread(std::string name);
    ~LightThread();  // Stop
    LightThread(const LightThread&) = delete;
    LightThread& operator=(const LightThread&) = delete;

    // Starts the body behind a new gate. False when a thread still runs.
    bool Start(Body body);
    // Ends the running thread's sleep: its next pass runs at the next light tick instead of when
    // the last one said. Any thread may call it; nothing happens when no thread runs.
    void Wake() {
        ++state_->wakes;
        wake_->Set();
    }
    // True when the thread ended within the bound (or none ran); false when it was detached, in
    // which case the gate is closed and no pass runs any more when this returns.
    bool Stop(DWORD boundMs = kStopBoundMs);
    bool IsRunning() const { return worker_->IsRunning(); }
    const std::string& Name() const { return name_; }
    // Whether every running light thread has taken each light tick up to nowMs (or rests until
    // woken), the passes they made for them done. For tests that drive the virtual clock.
    static bool AllCaughtUp(std::uint64_t nowMs);

private:
    std::string name_;
    // Replaced after a detach, so the next start never waits for the thread left behind.
    std::unique_ptr<core::Worker> worker_;
    std::shared_ptr<LightPassGate> gate_;
    // Made once and shared with every thread started, so a late Wake never meets a dead event.
    std::shared_ptr<core::Event> wake_ = std::make_shared<core::Event>(false);
    std::shared_ptr<LightLoopState> state_ = std::make_shared<LightLoopState>();
};

template <typename Pass>
void RunLightLoop(core::Event& stop, LightPassGate& gate, Pass&& pass, DWORD idleMs) {
    core::Event* wake = gate.WakeEvent();
    LightLoopState* state = gate.State();
    // The wakes counted before the last sleep ended: what the thread says holds after them.
    unsigned wakesSeen = state != nullptr ? state->wakes.load() : 0;
    // 0: stopped, 1: woken, kWaitTimeout: the time passed.
    auto sleep = [&](DWORD ms, std::uint64_t quietUntil) {
        if (state != nullptr) {
            state->Say(quietUntil, wakesSeen);
        }
        const int woke = wake == nullptr ? (stop.Wait(ms) ? 0 : core::kWaitTimeout)
                                         : core::WaitAny({&stop, wake}, ms);
        if (state != nullptr) {
            wakesSeen = state->wakes.load();
        }
        return woke;
    };
    LightTickClock clock;
    clock.Start(core::TickCount64());
    unsigned due = 1;
    for (;;) {
        const std::uint64_t now = core::TickCount64();
        const DWORD untilDue = clock.UntilTick(now, due);
        const int woke = sleep(untilDue, now + untilDue);
        if (woke == 0 || woke == core::kWaitFailed) {
            return;
        }
        if (woke == 1 && due > 1) {
            // Something changed: pass at the next tick rather than when the last pass said.
            due = 1;
            continue;
        }
        const unsigned ticks = clock.Take(core::TickCount64());
        if (ticks == 0) {
            continue;
        }
        LightPassResult result;
        if (!gate.Enter([&] { result = pass(ticks); })) {
            return;
        }
        due = result.nextTicks;
        if (result.idle) {
            due = 1;
            const int rested =
                sleep(result.resting ? LightPassResult::kRestMs : idleMs, LightLoopState::kResting);
            if (rested == 0 || rested == core::kWaitFailed) {
                return;
            }
            // The rest counts no ticks: the effects go on from where they stood.
            clock.Start(core::TickCount64());
        }
    }
}

}  // namespace devices
