#include "devices/LightThread.h"

#include "platform/core/Debug.h"

namespace devices {

LightThread::LightThread(std::string name)
    : name_(std::move(name)), worker_(std::make_unique<core::Worker>(name_)) {}

LightThread::~LightThread() {
    Stop();
}

bool LightThread::Start(Body body) {
    if (worker_->IsRunning()) {
        return false;
    }
    // Each thread has its own gate: one closed behind a detached thread stays closed.
    auto gate = std::make_shared<LightPassGate>(wake_);
    wake_->Reset();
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
