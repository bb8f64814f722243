// bench-deps: devices sim
// The mouse pad's light on an open channel to the simulated pad: one light-thread cycle per mode
// (the step and the overlay pass), the overlay pass alone over 15 per-LED records, and the frame
// output painting the 15 light buttons; each to stay within 1% of the 10 ms frame (100 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchChannel.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "pages/DevicePictureUI.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace {

// The pad with light buttons of its own, as its page binding would give it.
class BenchPad : public devices::CQuenmarkMousePadDevice {
public:
    void GiveButtons() {
        for (int i = 0; i < kLedCount; ++i) {
            auto* b = new pages::CDeviceKeyButtonUI;
            Add(b);
            m_lightButtons[static_cast<std::size_t>(i)] = b;
        }
    }
};

struct Rig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    std::shared_ptr<sim::SimCommandHidDevice> pad = sim::MakeSimMousePad();
    BenchPad* dev = new BenchPad;

    Rig() {
        hid::SetBackend(bus);
        bus->Plug(pad);
        benchchannel::Open(dev->CommandChannel(), *bus, pad);
        dev->SetLedCount(devices::CQuenmarkMousePadDevice::kLedCount);
        dev->GiveButtons();
        for (unsigned i = 0; i < 15; ++i) {
            dev->SetLedColor(i, {static_cast<BYTE>(16 * i), 200, 255, 255});
        }
    }
};

Rig& TheRig() {
    static Rig* rig = new Rig;
    return *rig;
}

LightInfo Light(int mode) {
    LightInfo light{};
    light.SelectItem = static_cast<BYTE>(mode);
    light.Light = 4;
    light.Speed = 9;  // the effect runs on every cycle
    light.MultiColor = 1;
    light.Fx = 1;
    return light;
}

void BM_LightCycle(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.dev->CommandChannel().IsOpen()) {
        state.SkipWithError("the simulated pad did not open");
        return;
    }
    rig.dev->SetLightRecords({});
    rig.dev->SetLightInfo(Light(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.dev->LightCycle());
    }
}
// Wave, breath, reactive, ripple, and the user sequence (empty: all off).
BENCHMARK(BM_LightCycle)->Arg(0)->Arg(2)->Arg(6)->Arg(7)->Arg(5);

// Every LED carries a record: breath, static, flash, spectrum and off in turn.
void BM_OverlayPass(benchmark::State& state) {
    Rig& rig = TheRig();
    std::vector<LightInfo> records(15);
    for (int i = 0; i < 15; ++i) {
        records[static_cast<std::size_t>(i)] = Light(i % 5);
        records[static_cast<std::size_t>(i)].Present = 1;
    }
    rig.dev->SetLightRecords(records);
    for (auto _ : state) {
        rig.dev->ApplyKeyOverlays();
    }
    rig.dev->SetLightRecords({});
}
BENCHMARK(BM_OverlayPass);

void BM_FrameOutput(benchmark::State& state) {
    Rig& rig = TheRig();
    for (auto _ : state) {
        rig.dev->UpdateLightFrame();
    }
    state.SetItemsProcessed(state.iterations() * 15);
}
BENCHMARK(BM_FrameOutput);

}  // namespace

BENCHMARK_MAIN();
