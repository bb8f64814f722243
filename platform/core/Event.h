// Kernel-style events on eventfd, so a wait can cover events and file descriptors together.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/core/Types.h"

namespace core {

class Event {
public:
    // A manual-reset event stays set until Reset(); an auto-reset event releases one waiter and
    // clears itself.
    explicit Event(bool manualReset, bool initialState = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until the event is set or the time-out (ms, INFINITE for none) passes.
    bool Wait(DWORD timeoutMs);
    // True when set, without waiting and without consuming an auto-reset event.
    bool IsSet() const;
    bool IsManualReset() const { return manual_; }
    int Fd() const { return fd_; }

    // Consumes the signal of an auto-reset event after a poll saw it readable; a manual-reset
    // event is left set. Returns false when another waiter took it first.
    bool TryAcquire();

private:
    int fd_;
    bool manual_;
};

inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;

// Waits for the first of several events. Returns the index of the signalled event (the lowest
// index when several are set), kWaitTimeout, or kWaitFailed.
int WaitAny(std::initializer_list<Event*> events, DWORD timeoutMs);
int WaitAny(Event* const* events, std::size_t count, DWORD timeoutMs);

// Waits for a file descriptor to become readable, or for one of the events. Returns the event's
// index, kFdReady (the fd is readable), kWaitTimeout or kWaitFailed. Events win over the fd.
inline constexpr int kFdReady = 1000;
int WaitFdOrEvents(int fd, short pollEvents, Event* const* events, std::size_t count, DWORD timeoutMs);

// Sleeps for ms, or until the event is set; returns true when the event ended the sleep.
bool SleepOrStop(Event* stop, DWORD ms);

}  // namespace core
