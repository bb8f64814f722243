// bench-deps: devices pages
// The software lighting of one device of 170 LEDs, each step run once per light-thread tick and
// the frame output once per frame: every one must stay well within 1% of the 10 ms frame
// (100 us). The frame tick is the entry's: the device paints the 170 light buttons of its picture
// (stored, not drawn) and the picture is invalidated once.
#include <benchmark/benchmark.h>

#include <vector>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchSkin.h"
#include "devices/DeviceControls.h"
#include "devices/QuenmarkUSBDevice.h"
#include "pages/PageControls.h"
#include "platform/core/Paths.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"

namespace {

using devices::CQuenmarkUSBDevice;

// Builds one device on first use and never frees it. The effect, stepper and overlay benchmarks
// all share it, so each runs on whatever light state the ones before it left. BM_FrameTick copies
// its light info.
CQuenmarkUSBDevice& Device() {
    static CQuenmarkUSBDevice* dev = [] {
        // The clock is made virtual, so BM_StepperCall moves time forward itself through
        // AdvanceVirtualClock.
        core::EnableVirtualClock(1'000'000);
        auto* d = new CQuenmarkUSBDevice;
        d->SetLedCount(170);
        LightInfo li{};
        li.Light = 4;
        li.Speed = 2;
        li.MultiColor = 1;
        d->SetLightInfo(li);
        // Per-LED records cycle SelectItem through 0 to 4 and alternate MultiColor. For example,
        // LED 7 gets item 2 with MultiColor 1. Every one of the 170 is marked Present.
        std::vector<LightInfo> records(170);
        for (int i = 0; i < 170; ++i) {
            records[i].SelectItem = static_cast<BYTE>(i % 5);
            records[i].Light = 4;
            records[i].Speed = 2;
            records[i].MultiColor = static_cast<BYTE>(i % 2);
            records[i].Present = 1;
        }
        d->SetLightRecords(records);
        // A sequence of six steps, selecting items 0 to 5, each with a time of 1.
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

// Effect is any member taking no arguments and returning int. Its result goes to DoNotOptimize so
// the call is not dropped.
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
        // The clock advances one unit before every step, so each StepLightSequence call sees time
        // moved on since the last.
        core::AdvanceVirtualClock(1);
        benchmark::DoNotOptimize(d.StepLightSequence());
    }
}
BENCHMARK(BM_StepperCall);

void BM_OverlayPass(benchmark::State& state) {
    CQuenmarkUSBDevice& d = Device();
    for (auto _ : state) {
        // ApplyKeyOverlays returns nothing, so the loop just calls it on the shared device's
        // current LEDs.
        d.ApplyKeyOverlays();
    }
}
BENCHMARK(BM_OverlayPass);

using namespace DuiLib;

// Element names go to the device factory first. Page controls are built only for names it does not
// know, so a name both know becomes a device control.
struct Builder : IDialogBuilderCallback {
    CPaintManagerUI* pm = nullptr;
    CControlUI* CreateControl(LPCTSTR element) override {
        if (CControlUI* c = devices::CreateDeviceControl(element)) {
            return c;
        }
        return pages::CreatePageControl(element, pm);
    }
};

void BM_FrameTick(benchmark::State& state) {
    setenv("KORVANE_UI", "headless", 1);
    msg::SetUiThread();
    CPaintManagerUI::SetResourcePath(core::FromPath(benchskin::Resources() / "skin"));
    pages::RegisterPageControls();
    devices::RegisterDeviceControls();
    std::string xml =
        "<Window size=\"1200,400\"><QuenmarkUSBDevice name=\"dev\">"
        "<SelectPanel name=\"SelectPanel\">";
    // 170 buttons in rows of 20 at a 40 px pitch, each 36 px square. For example, button 169 sits
    // at 360,320 to 396,356, with userdata light_169.
    for (int i = 0; i < 170; ++i) {
        const int x = (i % 20) * 40;
        const int y = (i / 20) * 40;
        xml += "<DeviceKeyButton name=\"key_" + std::to_string(i) + "\" userdata=\"light_" +
               std::to_string(i) + "\" float=\"true\" pos=\"" + std::to_string(x) + "," +
               std::to_string(y) + "," + std::to_string(x + 36) + "," + std::to_string(y + 36) +
               "\"/>";
    }
    xml += "</SelectPanel></QuenmarkUSBDevice></Window>";
    CPaintManagerUI pm;
    Builder callback;
    callback.pm = &pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(CDuiString::FromUtf8(xml).GetData(), nullptr, &callback, &pm);
    // The root element is the QuenmarkUSBDevice. A null cast means the builder produced nothing or
    // some other control.
    auto* dev = dynamic_cast<CQuenmarkUSBDevice*>(root);
    if (dev == nullptr) {
        state.SkipWithError("the device picture does not build");
        return;
    }
    pm.AttachDialog(root);
    dev->SetPageXml(L"device page");
    dev->SetLedCount(170);
    dev->InitDeviceControls();
    // Uses the shared device's setting (Light 4, Speed 2, MultiColor 1), so the frame matches what
    // the effect benchmarks render.
    dev->SetLightInfo(Device().GetLightInfo());
    for (auto _ : state) {
        dev->LightEffectSpectrum();  // new colours each frame, as the light thread leaves them
        dev->UpdateLightFrame();
        dev->GetSelectPanel()->Invalidate();
    }
    // Checked after the loop, so unbound buttons flag the already timed result as an error.
    if (dev->GetLightButton(169) == nullptr) {
        state.SkipWithError("the light buttons are not bound");
    }
}
BENCHMARK(BM_FrameTick);

}  // namespace

BENCHMARK_MAIN();
