#include "platform/core/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

namespace core {

Event::Event(bool manualReset, bool initialState) : manual_(manualReset) {
    fd_ = eventfd(initialState ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0) {
        std::abort();  // out of descriptors: nothing sensible can go on
    }
}

Event::~Event() { close(fd_); }

void Event::Set() {
    // Keep the counter at 1 for a set event so many Set() calls never overflow it.
    if (IsSet()) {
        return;
    }
    std::uint64_t one = 1;
    ssize_t r;
    do {
        r = write(fd_, &one, sizeof one);
    } while (r < 0 && errno == EINTR);
}

void Event::Reset() {
    std::uint64_t v;
    while (read(fd_, &v, sizeof v) > 0) {
    }
}

bool Event::IsSet() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool Event::TryAcquire() {
    if (manual_) {
        return IsSet();
    }
    std::uint64_t v;
    return read(fd_, &v, sizeof v) == static_cast<ssize_t>(sizeof v);
}

bool Event::Wait(DWORD timeoutMs) {
    Event* self = this;
    return WaitAny(&self, 1, timeoutMs) == 0;
}

namespace {

using Clock = std::chrono::steady_clock;

int Remaining(DWORD timeoutMs, Clock::time_point start) {
    if (timeoutMs == INFINITE) {
        return -1;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    long long left = static_cast<long long>(timeoutMs) - elapsed;
    // poll takes an int: a longer wait is cut to INT_MAX ms and the loop below waits on.
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

}  // namespace

int WaitFdOrEvents(int fd, short pollEvents, Event* const* events, std::size_t count, DWORD timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        fds.push_back({events[i]->Fd(), POLLIN, 0});
    }
    if (fd >= 0) {
        fds.push_back({fd, pollEvents, 0});
    }
    const auto start = Clock::now();
    for (;;) {
        int wait = Remaining(timeoutMs, start);
        int r = poll(fds.data(), fds.size(), wait);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return kWaitFailed;
        }
        if (r > 0) {
            for (std::size_t i = 0; i < count; ++i) {
                if ((fds[i].revents & POLLIN) && events[i]->TryAcquire()) {
                    return static_cast<int>(i);
                }
            }
            if (fd >= 0 && fds[count].revents != 0) {
                return kFdReady;
            }
            // An auto-reset event taken by another waiter: wait on.
        }
        if (wait == 0) {
            return kWaitTimeout;
        }
    }
}

int WaitAny(Event* const* events, std::size_t count, DWORD timeoutMs) {
    return WaitFdOrEvents(-1, 0, events, count, timeoutMs);
}

int WaitAny(std::initializer_list<Event*> events, DWORD timeoutMs) {
    return WaitAny(events.begin(), events.size(), timeoutMs);
}

bool SleepOrStop(Event* stop, DWORD ms) {
    if (!stop) {
        // In milliseconds: a count of microseconds in 32 bits would wrap after 4295 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    return stop->Wait(ms);
}

}  // namespace core
