#include "devices/LightThread.h"

#include <mutex>
#include <set>

#include "platform/core/Debug.h"

namespace devices {

namespace {
std::mutex g_threadsLock;
std::set<const LightThread*>& Threads() {
    static std::set<const LightThread*> threads;
    return threads;
}
}  // namespace

LightThread::LightThread(std::string name)
    : name_(std::move(name)), worker_(std::make_unique<core::Worker>(name_)) {
    std::lock_guard<std::mutex> lock(g_threadsLock);
    Threads().insert(this);
}

LightThread::~LightThread() {
    {
        std::lock_guard<std::mutex> lock(g_threadsLock);
        Threads().erase(this);
    }
    Stop();
}

bool LightThread::AllCaughtUp(std::uint64_t nowMs) {
    std::lock_guard<std::mutex> lock(g_threadsLock);
    for (const LightThread* t : Threads()) {
        if (t->IsRunning() && !t->state_->CaughtUp(nowMs)) {
            return false;
        }
    }
    return true;
}

bool LightThread::Start(Body body) {
    if (worker_->IsRunning()) {
        return false;
    }
    // Each thread has its own gate: one closed behind a detached thread stays closed.
    auto gate = std::make_shared<LightPassGate>(wake_, state_);
    wake_->Reset();
    // Nothing said yet: the new thread owes its first look.
    state_->Say(0, state_->wakes.load());
    if (!worker_->Start([gate, body = std::move(body)](core::Event& stop) { body(stop, *gate); })) {
        return false;
    }
    gate_ = std::move(gate);
    return true;
}

bool LightThread::Stop(DWORD boundMs) {
    if (worker_->Stop(boundMs)) {
        return true;
    }
    // The worker logged the detach. The pass in progress ends before this returns, and the
    // thread, which keeps its stop event and gate, finds both closed at its next look.
    if (gate_ != nullptr) {
        gate_->Close();
    }
    worker_ = std::make_unique<core::Worker>(name_);
    core::DebugPrintf(L"thread %s left behind: its last light pass has ended\n", name_);
    return false;
}

}  // namespace devices
