// PeerSender (Ipc.h): messages to peers from a thread of its own.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/core/Debug.h"
#include "platform/core/Worker.h"
#include "platform/ipc/Ipc.h"

namespace ipc {

namespace {

// Uses the steady clock, so stall deadlines are not moved by changes to the wall clock.
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

// Shared by the calling thread and the worker. Every field is read and written under mutex.
// changed wakes Run when a job or quit arrives, and wakes Flush when a job finishes.
struct PeerSender::State {
    struct Job {
        std::filesystem::path path;  // the peer, or the folder of a broadcast
        std::filesystem::path self;  // a broadcast's own socket
        bool broadcast = false;
        Message m;
        DWORD timeoutMs = 0;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool busy = false;  // a job is being sent
    bool quit = false;
    // The peer path mapped to the NowMs time before which its sends are dropped at once.
    std::map<std::filesystem::path, std::uint64_t> stalledUntil;
    core::Worker worker{"ipc-sender"};

    // One send; a peer that lets it time out is passed over for a while.
    void SendOne(const std::filesystem::path& path, const Message& m, DWORD timeoutMs) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = stalledUntil.find(path);
            if (it != stalledUntil.end()) {
                if (NowMs() < it->second) {
                    core::DebugPrintf(L"ipc: %s does not take messages; one dropped\n",
                                      path.string());
                    return;
                }
                // Once a deadline has passed, the entry is removed and the peer is tried again.
                stalledUntil.erase(it);
            }
        }
        const std::uint64_t began = NowMs();
        // Only a failure that used up the whole time-out marks a stall. A quick failure, such as
        // no socket there, does not. For example, with a 500 ms time-out, a failure after 500 ms
        // drops that peer's sends for the next 5000 ms.
        if (!SendWithin(path, m, timeoutMs) && NowMs() - began >= timeoutMs) {
            std::lock_guard<std::mutex> lock(mutex);
            stalledUntil[path] = NowMs() + kStalledPeerMs;
        }
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return quit || !jobs.empty(); });
            // Reached with an empty queue only when quit is set, because the wait returns only on
            // quit or a job.
            if (jobs.empty()) {
                return;  // quit, and nothing left
            }
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // busy is set before unlocking, so Flush cannot see an empty queue and return while a
            // job is still in hand.
            busy = true;
            lock.unlock();
            if (job.broadcast) {
                std::error_code ec;
                std::vector<std::filesystem::path> peers;
                // On a folder error the iteration ends with ec set, and the broadcast reaches no
                // one.
                for (const auto& entry : std::filesystem::directory_iterator(job.path, ec)) {
                    if (entry.path() != job.self && PeerPresent(entry.path())) {
                        peers.push_back(entry.path());
                    }
                }
                for (const auto& p : peers) {
                    // Peers are served one after another, each with its own time-out, so one
                    // broadcast can take up to the peer count times timeoutMs.
                    SendOne(p, job.m, job.timeoutMs);
                }
            } else {
                SendOne(job.path, job.m, job.timeoutMs);
            }
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }

    void Add(Job job) {
        std::lock_guard<std::mutex> lock(mutex);
        // After the destructor sets quit, new posts are ignored without a log line.
        if (quit) {
            return;
        }
        // The limit counts only waiting jobs, not the one being sent.
        if (jobs.size() >= kMaxPendingSends) {
            core::DebugPrintf("ipc: too many messages wait for peers; one dropped\n");
            return;
        }
        jobs.push_back(std::move(job));
        changed.notify_all();
    }
};

PeerSender::PeerSender() : state_(std::make_shared<State>()) {
    // The thread keeps the state alive, should it outlive the sender.
    std::shared_ptr<State> s = state_;
    state_->worker.Start([s](core::Event&) { s->Run(); });
}

PeerSender::~PeerSender() {
    // Waits at most 2000 ms for queued jobs to go out. Whatever is still waiting after that is
    // cleared below.
    Flush(2000);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->quit = true;
        // Clearing the queue makes Run return after the job in hand.
        state_->jobs.clear();
        state_->changed.notify_all();
    }
    // The thread ends after the send in hand, which is bounded by its own time-out.
    state_->worker.Stop(2000);
}

void PeerSender::Post(const std::filesystem::path& socketPath, Message m, DWORD timeoutMs) {
    State::Job job;
    job.path = socketPath;
    job.m = std::move(m);
    job.timeoutMs = timeoutMs;
    state_->Add(std::move(job));
}

void PeerSender::PostBroadcast(const std::filesystem::path& dir, const std::filesystem::path& self,
                               Message m, DWORD timeoutMs) {
    State::Job job;
    job.path = dir;
    job.self = self;
    job.broadcast = true;
    job.m = std::move(m);
    job.timeoutMs = timeoutMs;
    state_->Add(std::move(job));
}

bool PeerSender::Flush(DWORD maxMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // With its predicate, wait_for returns that predicate's value at the deadline, so it is true
    // only when the queue is empty and no job is in hand.
    return state_->changed.wait_for(lock, std::chrono::milliseconds(maxMs),
                                    [this] { return state_->jobs.empty() && !state_->busy; });
}

}  // namespace ipc
