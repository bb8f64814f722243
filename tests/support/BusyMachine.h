// A busy machine for as long as the object lives: one spinning thread per core, and two more, so
// every other thread and program waits its turn, as on a machine loaded with other work. For
// tests of what must hold however late the program's threads get to run.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace testenv {

class BusyMachine {
public:
    BusyMachine() {
        const unsigned n = std::max(2u, std::thread::hardware_concurrency()) + 2;
        for (unsigned i = 0; i < n; ++i) {
            threads_.emplace_back([this] {
                std::uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed)) {
                    x = x * 6364136223846793005ull + 1442695040888963407ull;
                }
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
        }
    }
    ~BusyMachine() {
        stop_.store(true);
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> stop_{false};
    // Keeps the spinning arithmetic from being optimised away.
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

}  // namespace testenv
