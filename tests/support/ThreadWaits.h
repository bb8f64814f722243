// How long the calling thread waited while a piece of code ran: the time it spent asleep or
// blocked (in a read with a time-out, a sleep, a lock), which is the program's own waiting, apart
// from the time it ran and the time a loaded machine kept it ready to run without running it.
// The kernel's scheduler accounting of the thread gives the second (/proc/thread-self/schedstat),
// its CPU clock the first: a busy or starved machine lengthens the wall-clock time of the code but
// not its waiting, so a bound on the waiting holds on every machine.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <utility>

namespace threadwaits {

using Nanos = std::chrono::nanoseconds;

struct Sample {
    Nanos wall{};
    Nanos cpu{};
    Nanos readyNotRunning{};
};

// The thread's clocks now; nullopt where the kernel keeps no scheduler statistics.
inline std::optional<Sample> Now() {
    Sample s;
    s.wall = std::chrono::steady_clock::now().time_since_epoch();
    timespec cpu{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) != 0) {
        return std::nullopt;
    }
    s.cpu = std::chrono::seconds(cpu.tv_sec) + Nanos(cpu.tv_nsec);
    // "<time on a CPU> <time waiting on a run queue> <time slices>", in nanoseconds.
    std::ifstream in("/proc/thread-self/schedstat");
    long long onCpu = 0;
    long long onQueue = -1;
    if (!(in >> onCpu >> onQueue) || onQueue < 0) {
        return std::nullopt;
    }
    s.readyNotRunning = Nanos(onQueue);
    return s;
}

// The time the calling thread waited while fn ran (nullopt without scheduler statistics).
template <typename Fn>
std::optional<std::chrono::milliseconds> WaitedFor(Fn&& fn) {
    const std::optional<Sample> before = Now();
    std::forward<Fn>(fn)();
    const std::optional<Sample> after = Now();
    if (!before || !after) {
        return std::nullopt;
    }
    const Nanos waited = (after->wall - before->wall) - (after->cpu - before->cpu) -
                         (after->readyNotRunning - before->readyNotRunning);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(waited, Nanos::zero()));
}

}  // namespace threadwaits
