#include "platform/core/Worker.h"

#include <pthread.h>

#include "platform/core/Debug.h"

namespace core {

namespace {
thread_local Event* t_stop = nullptr;
}

Event* CurrentStopEvent() {
    return t_stop;
}
void SetCurrentStopEvent(Event* stop) {
    t_stop = stop;
}

Worker::Worker(std::string name) : name_(std::move(name)), state_(std::make_shared<State>()) {}

Worker::~Worker() {
    Stop(1000);
}

bool Worker::Start(Body body) {
    if (IsRunning()) {
        return false;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // A detached thread may still hold the old state; start afresh so it can never see the new
    // thread's events.
    if (state_.use_count() > 1) {
        state_ = std::make_shared<State>();
    }
    state_->stop.Reset();
    state_->done.Reset();
    state_->running = true;
    state_->thread = std::thread::id();
    auto st = state_;
    // The system shows the worker's name (cut to its 15 characters) for the thread.
    const std::string shown = name_.substr(0, 15);
    thread_ = std::thread([st, shown, body = std::move(body)]() mutable {
        pthread_setname_np(pthread_self(), shown.c_str());
        st->thread = std::this_thread::get_id();
        SetCurrentStopEvent(&st->stop);
        body(st->stop);
        SetCurrentStopEvent(nullptr);
        st->running = false;
        st->done.Set();
    });
    return true;
}

bool Worker::Stop(DWORD timeoutMs) {
    if (!thread_.joinable()) {
        return true;
    }
    state_->stop.Set();
    if (state_->thread.load() == std::this_thread::get_id()) {
        // Stopped from its own body (or an object it owns destroyed there): waiting could only
        // time out, and a join would throw. The thread ends when the body returns.
        thread_.detach();
        return false;
    }
    if (state_->done.Wait(timeoutMs)) {
        thread_.join();
        return true;
    }
    DebugPrintf(L"thread %s did not stop within %u ms; left to finish on its own\n", name_,
                timeoutMs);
    thread_.detach();
    return false;
}

bool Worker::IsRunning() const {
    return state_->running.load();
}

std::shared_ptr<Event> Worker::StopEvent() const {
    return std::shared_ptr<Event>(state_, &state_->stop);
}

}  // namespace core
