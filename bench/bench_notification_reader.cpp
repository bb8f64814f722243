// bench-deps: devices sim
// How soon a notification reader blocked in its read stops: closed (the close ends the read at
// once), and with its keyboard unplugged (the read fails at once and the reader ends by itself).
// Beside them, in the same run, the floor a reader that only looked at its stop event between
// reads would need: its read slice (counter slice_ms). Goal: both well under the reader's stop
// bound (counter bound_ms), far from the slice.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "devices/NotificationReader.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace {

using devices::NotificationReader;
using Clock = std::chrono::steady_clock;

enum Row { kClosed = 0, kUnplugged = 1 };

void BM_BlockedReaderStops(benchmark::State& state) {
    const Row row = static_cast<Row>(state.range(0));
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    sim::SimCommandPair kb = sim::MakeSimKeyboard(4);
    CHidCommandChannel channel;
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bus->Plug(kb.wired);
        const std::string path = bus->PathOf(kb.wired, 1, 3);
        const std::wstring wide(path.begin(), path.end());
        NotificationReader reader(channel, NotificationReader::Interface::Wired, "bench");
        if (!reader.Open(wide.c_str(), [](WORD) {})) {
            state.SkipWithError("cannot open the simulated keyboard's notification interface");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // blocked in its read
        state.ResumeTiming();
        const auto began = Clock::now();
        if (row == kClosed) {
            reader.Close(60000);
        } else {
            bus->Unplug(kb.wired);
            while (reader.IsRunning()) {
                std::this_thread::yield();
            }
        }
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        state.PauseTiming();
        reader.Close(60000);
        if (row == kClosed) {
            bus->Unplug(kb.wired);
        }
        state.ResumeTiming();
    }
    state.counters["stop_ms"] =
        totalMs / static_cast<double>(std::max<long long>(1, state.iterations()));
    state.counters["slice_ms"] = NotificationReader::kReadSliceMs;
    state.counters["bound_ms"] = NotificationReader::kStopBoundMs;
    bus->UnplugAll();
    hid::SetBackend(nullptr);
}
BENCHMARK(BM_BlockedReaderStops)
    ->ArgName("row")
    ->Arg(kClosed)
    ->Arg(kUnplugged)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
