// Worker threads with a manual-reset stop event and a bounded stop. A thread is never killed:
// when it does not end in time it is logged and detached, and the state it uses stays alive
// because the thread holds shared ownership of it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Event.h"

namespace core {

class Worker {
public:
    // The body gets the stop event; it must return soon after the event is set. Anything the body
    // uses beyond the event must be owned by the body (captured by value or shared pointer).
    using Body = std::function<void(Event& stop)>;

    explicit Worker(std::string name = "worker");
    ~Worker();  // stops with a 1000 ms bound
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Resets the stop event and starts the thread. False when it is still running.
    bool Start(Body body);
    // Sets the stop event and waits up to timeoutMs for the thread to end. True when it ended;
    // false when it was detached after the time-out (logged through the debug output).
    bool Stop(DWORD timeoutMs);
    bool IsRunning() const;
    // The stop event, shared with the thread; stays valid after a detach.
    std::shared_ptr<Event> StopEvent() const;
    const std::string& Name() const { return name_; }

private:
    struct State {
        Event stop{true};
        Event done{true};
        std::atomic<bool> running{false};
        std::atomic<std::thread::id> thread{};  // set by the thread itself as it starts
    };
    std::string name_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The stop event of the worker running on the calling thread, or null on other threads. A
// cross-thread send gives up when it is set, so a worker never blocks its own shut-down.
Event* CurrentStopEvent();
void SetCurrentStopEvent(Event* stop);

}  // namespace core
