/*
 * Runs each kind's queued work on one worker thread that Ask starts on first use; when both kinds
 * wait, Link (index 0) runs first. The lock is released while work runs, and a kind stays refused
 * until its work ends. Stop drops waiting work, then joins after the running work ends.
 */
#include "devices/DeviceQueryThread.h"

#include <utility>

namespace devices {

DeviceQueryThread::~DeviceQueryThread() {
    Stop();
}

bool DeviceQueryThread::Ask(Kind kind, std::function<void()> work) {
    const int k = static_cast<int>(kind);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_waiting[k] || m_running[k]) {
        return false;
    }
    m_waiting[k] = std::move(work);
    if (!m_thread.joinable()) {
        // An earlier Stop left the flag set; without clearing it the new thread would return at
        // once.
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
    return true;
}

bool DeviceQueryThread::Pending(Kind kind) const {
    const int k = static_cast<int>(kind);
    std::lock_guard<std::mutex> lock(m_lock);
    return m_waiting[k] || m_running[k];
}

void DeviceQueryThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        for (auto& w : m_waiting) {
            w = nullptr;
        }
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void DeviceQueryThread::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        int k = -1;
        m_wake.wait(lock, [&] {
            if (m_stop) {
                return true;
            }
            for (int i = 0; i < kKinds; ++i) {
                if (m_waiting[i]) {
                    k = i;
                    return true;
                }
            }
            return false;
        });
        // Stop wins over any waiting work.
        if (m_stop) {
            return;
        }
        std::function<void()> work = std::move(m_waiting[k]);
        m_waiting[k] = nullptr;
        m_running[k] = true;
        // Unlocked so Ask, Pending and Stop never wait on a slow device; m_running keeps the kind
        // refused meanwhile.
        lock.unlock();
        work();
        // Destroys the work's captures before the lock is taken again.
        work = nullptr;
        lock.lock();
        m_running[k] = false;
    }
}

}  // namespace devices
