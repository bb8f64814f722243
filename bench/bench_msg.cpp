// bench-deps: plat_msg
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "platform/core/Event.h"
#include "platform/msg/Message.h"
#include "tests/support/LoopThread.h"

namespace {

constexpr UINT kPing = WM_USER + 1;

using testenv::LoopThread;

// Posting and dispatching on one thread: the cost of the queue itself.
void BM_PostThenDispatchOneThread(benchmark::State& state) {
    long handled = 0;
    HWND h = msg::CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        return 0;
    });
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            msg::PostMessage(h, kPing, static_cast<WPARAM>(i), 0);
        }
        int n = 0;
        while (n < batch) {
            n += msg::PumpMessages();
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    msg::DestroyWindowHandle(h);
    benchmark::DoNotOptimize(handled);
}
BENCHMARK(BM_PostThenDispatchOneThread)->Arg(1)->Arg(100)->Arg(1000);

// A worker posting a stream to the UI loop: messages dispatched per second.
void BM_PostToLoopThroughput(benchmark::State& state) {
    std::atomic<long> handled{0};
    core::Event drained(false);
    std::atomic<long> target{0};
    LoopThread loop([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        if (handled.fetch_add(1) + 1 == target.load()) {
            drained.Set();
        }
        return 0;
    });
    const long batch = state.range(0);
    for (auto _ : state) {
        target = handled.load() + batch;
        for (long i = 0; i < batch; ++i) {
            msg::PostMessage(loop.hwnd(), kPing, 0, 0);
        }
        drained.Wait(INFINITE);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostToLoopThroughput)->Arg(1000)->UseRealTime();

// One message posted to a loop that is asleep, until its handler has run: post-to-dispatch
// latency including the wake-up.
void BM_PostToLoopLatency(benchmark::State& state) {
    core::Event handled(false);
    LoopThread loop([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        handled.Set();
        return 0;
    });
    for (auto _ : state) {
        msg::PostMessage(loop.hwnd(), kPing, 0, 0);
        handled.Wait(INFINITE);
    }
}
BENCHMARK(BM_PostToLoopLatency)->UseRealTime();

// A worker's SendMessage to the UI loop and back with the handler's result.
void BM_SendRoundTrip(benchmark::State& state) {
    LoopThread loop(
        [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) + 1; });
    WPARAM v = 0;
    for (auto _ : state) {
        v = static_cast<WPARAM>(msg::SendMessage(loop.hwnd(), kPing, v, 0));
    }
    benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_SendRoundTrip)->UseRealTime();

// The same-thread SendMessage: a direct call through the handle lookup.
void BM_SendSameThread(benchmark::State& state) {
    HWND h = msg::CreateWindowHandle(
        [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) + 1; });
    WPARAM v = 0;
    for (auto _ : state) {
        v = static_cast<WPARAM>(msg::SendMessage(h, kPing, v, 0));
    }
    benchmark::DoNotOptimize(v);
    msg::DestroyWindowHandle(h);
}
BENCHMARK(BM_SendSameThread);

}  // namespace

BENCHMARK_MAIN();
