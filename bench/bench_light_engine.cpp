// bench-deps: devices
// The software lighting of one device of 170 LEDs, each step run once per light-thread tick and
// the frame output once per frame: every one must stay well within 1% of the 10 ms frame
// (100 us). The frame output paints no button here (none is bound), so it measures the copy of
// the LED table under its lock.
#include <benchmark/benchmark.h>

#include <vector>

#include "devices/QuenmarkUSBDevice.h"
#include "platform/core/Tick.h"

namespace {

using devices::CQuenmarkUSBDevice;

CQuenmarkUSBDevice& Device() {
    static CQuenmarkUSBDevice* dev = [] {
        core::EnableVirtualClock(1'000'000);
        auto* d = new CQuenmarkUSBDevice;
        d->SetLedCount(170);
        LightInfo li{};
        li.Light = 4;
        li.Speed = 2;
        li.MultiColor = 1;
        d->SetLightInfo(li);
        std::vector<LightInfo> records(170);
        for (int i = 0; i < 170; ++i) {
            records[i].SelectItem = static_cast<BYTE>(i % 5);
            records[i].Light = 4;
            records[i].Speed = 2;
            records[i].MultiColor = static_cast<BYTE>(i % 2);
            records[i].Present = 1;
        }
        d->SetLightRecords(records);
        std::vector<LightSequenceStep> steps(6);
        for (int i = 0; i < 6; ++i) {
            steps[i].light.SelectItem = static_cast<BYTE>(i);
            steps[i].light.Light = 4;
            steps[i].time = 1;
        }
        d->SetLightSequence(steps);
        return d;
    }();
    return *dev;
}

template <int (CQuenmarkUSBDevice::*Effect)()>
void BM_Effect(benchmark::State& state) {
    CQuenmarkUSBDevice& d = Device();
    for (auto _ : state) {
        benchmark::DoNotOptimize((d.*Effect)());
    }
}
BENCHMARK_TEMPLATE(BM_Effect, &CQuenmarkUSBDevice::LightEffectBreath);
BENCHMARK_TEMPLATE(BM_Effect, &CQuenmarkUSBDevice::LightEffectBreathFourColour);
BENCHMARK_TEMPLATE(BM_Effect, &CQuenmarkUSBDevice::LightEffectStatic);
BENCHMARK_TEMPLATE(BM_Effect, &CQuenmarkUSBDevice::LightEffectSpectrum);
BENCHMARK_TEMPLATE(BM_Effect, &CQuenmarkUSBDevice::LightEffectFlash);
BENCHMARK_TEMPLATE(BM_Effect, &CQuenmarkUSBDevice::LightEffectFlashFourColour);
BENCHMARK_TEMPLATE(BM_Effect, &CQuenmarkUSBDevice::LightEffectOff);

void BM_StepperCall(benchmark::State& state) {
    CQuenmarkUSBDevice& d = Device();
    for (auto _ : state) {
        core::AdvanceVirtualClock(1);
        benchmark::DoNotOptimize(d.StepLightSequence());
    }
}
BENCHMARK(BM_StepperCall);

void BM_OverlayPass(benchmark::State& state) {
    CQuenmarkUSBDevice& d = Device();
    for (auto _ : state) {
        d.ApplyKeyOverlays();
    }
}
BENCHMARK(BM_OverlayPass);

void BM_FrameTick(benchmark::State& state) {
    CQuenmarkUSBDevice& d = Device();
    for (auto _ : state) {
        d.UpdateLightFrame();
    }
}
BENCHMARK(BM_FrameTick);

}  // namespace

BENCHMARK_MAIN();
