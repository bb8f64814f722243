// The device-bar entry's periodic questions to its device (the receiver link watch, the power
// poll), asked on a thread of the entry's own so that a device that answers slowly never holds the
// window. One question is asked at a time: at most one exchange of the watch and the poll is in
// flight per device, and a question of a kind already waiting or running is not queued twice (the
// one in flight answers it). The work posts its own answer to the UI thread.
//
// Stop waits for the question being asked (each is one command action, so at most one command
// time-out of the device; the entry first makes it give way, CHidCommandChannel::Preempt, so it
// ends at once) and drops those still waiting; the work never waits on the UI thread, so
// the UI thread may stop it while it holds nothing the work needs. The work may only use what
// outlives Stop's caller (the device's command channel, whose owner stops this first).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace devices {

class DeviceQueryThread {
public:
    enum class Kind { Link = 0, Power = 1 };

    DeviceQueryThread() = default;
    ~DeviceQueryThread();  // Stop()
    DeviceQueryThread(const DeviceQueryThread&) = delete;
    DeviceQueryThread& operator=(const DeviceQueryThread&) = delete;

    // Queues the work (the thread starts on the first). False, and nothing queued, while a
    // question of the kind waits or runs.
    bool Ask(Kind kind, std::function<void()> work);
    // A question of the kind waits or runs.
    bool Pending(Kind kind) const;
    // Waits for the running question, drops the waiting ones and ends the thread; Ask starts it
    // again.
    void Stop();

private:
    static constexpr int kKinds = 2;
    void Run();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::function<void()> m_waiting[kKinds];
    bool m_running[kKinds] = {};
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace devices
