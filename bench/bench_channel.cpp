// bench-deps: link sim
// Host time of the command channel against the simulated keyboard with no device latency: one
// exchange (a request and its reply) and one full light frame of a 126-LED keyboard (378 bytes,
// seven reports on the wired link).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchChannel.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace {

struct Rig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    sim::SimCommandPair kb = sim::MakeSimKeyboard(126);
    CHidCommandChannel ch;
    bool ok = false;

    Rig() {
        hid::SetBackend(bus);
        bus->Plug(kb.wired);
        kb.device->SetLogLimit(16);
        ok = benchchannel::Open(ch, *bus, kb.wired);
    }
    // The bus keeps the last reports written in a list that gets slow to trim once full; empty it
    // now and then so the figures show the channel, not the simulator's log.
    void TrimLog(int n) {
        if (n % 256 == 0) {
            kb.wired->ClearWritten();
        }
    }
    ~Rig() {
        ch.m_bOpened = 0;
        ch.m_wiredHid.Close();
        bus->UnplugAll();
        hid::SetBackend(nullptr);
    }
};

void BM_Exchange(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        rig.TrimLog(++n);
        benchmark::DoNotOptimize(rig.ch.BeginTransaction());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Exchange)->Unit(benchmark::kMicrosecond);

void BM_ReadConfig31(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    BYTE block[31];
    int n = 0;
    for (auto _ : state) {
        rig.TrimLog(++n);
        benchmark::DoNotOptimize(rig.ch.ReadConfig(block, 31, 31));
    }
}
BENCHMARK(BM_ReadConfig31)->Unit(benchmark::kMicrosecond);

void BM_LightFrame126(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    std::vector<BYTE> frame(126 * 3);
    BYTE shade = 0;
    int n = 0;
    for (auto _ : state) {
        rig.TrimLog(++n);
        for (auto& b : frame) {
            b = shade;
        }
        ++shade;
        benchmark::DoNotOptimize(
            rig.ch.SendLightFrame(frame.data(), static_cast<int>(frame.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
    // Frames the keyboard received whole per frame sent (1 unless chunks were dropped).
    state.counters["frames_whole"] = static_cast<double>(rig.kb.device->Memory().framesCompleted) /
                                     static_cast<double>(state.iterations());
}
BENCHMARK(BM_LightFrame126)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
