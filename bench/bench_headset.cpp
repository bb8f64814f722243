// bench-deps: devices sim
// The headset's light output and light cycle against the simulated headset: one frame tick (12
// reports of 17 bytes through the HID layer) and one light-thread cycle per mode, each to stay
// within 1% of the 10 ms frame (100 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchChannel.h"
#include "devices/QuenmarkHS6533Device.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimHeadset.h"

namespace {

using devices::CQuenmarkHS6533Device;

struct Rig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    std::shared_ptr<sim::SimHeadset> headset = sim::MakeSimHeadset();
    CQuenmarkHS6533Device* dev = new CQuenmarkHS6533Device;

    Rig() {
        hid::SetBackend(bus);
        bus->Plug(headset);
        benchchannel::Open(dev->CommandChannel(), *bus, headset, false, sim::kHeadsetInterface, 0);
        dev->SetLedCount(13);
        for (unsigned i = 0; i < 13; ++i) {
            dev->SetLedColor(i, {static_cast<BYTE>(20 * i), 200, 255, 255});
        }
    }
};

Rig& TheRig() {
    static Rig* rig = new Rig;
    return *rig;
}

void BM_FrameTick(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.dev->CommandChannel().IsOpen()) {
        state.SkipWithError("the simulated headset did not open");
        return;
    }
    for (auto _ : state) {
        rig.dev->UpdateLightFrame();
    }
    state.SetItemsProcessed(state.iterations() * CQuenmarkHS6533Device::kReportsPerFrame);
}
BENCHMARK(BM_FrameTick);

// The device's own share of a frame: the twelve reports computed, nothing sent.
void BM_FrameReports(benchmark::State& state) {
    Rig& rig = TheRig();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.dev->BuildFrameReports());
    }
}
BENCHMARK(BM_FrameReports);

void BM_LightCycle(benchmark::State& state) {
    Rig& rig = TheRig();
    LightInfo light{};
    light.SelectItem = static_cast<BYTE>(state.range(0));
    light.Light = 4;
    light.Speed = 9;  // the effect runs on every cycle
    light.MultiColor = 1;
    light.Fx = 1;
    rig.dev->SetLightInfo(light);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.dev->LightCycle());
    }
}
// Wave, breath, reactive, ripple, and the user sequence (empty: all off).
BENCHMARK(BM_LightCycle)->Arg(0)->Arg(2)->Arg(6)->Arg(7)->Arg(5);

}  // namespace

BENCHMARK_MAIN();
