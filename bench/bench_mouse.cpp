// bench-deps: devices sim pages
// The mouse's light work against the simulated mouse behind its receiver: one light-thread step
// per effect mode, the overlay pass over its 15 per-LED records and the frame output to its page's
// two light sets and logo, each to stay within 1% of the 10 ms frame (100 us).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchChannel.h"
#include "devices/DeviceControls.h"
#include "devices/QuenmarkMouseDevice.h"
#include "pages/PageControls.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace {

using namespace DuiLib;
using devices::CQuenmarkMouseDevice;

// The mouse's page as far as the frame output reaches: both light sets and the logo.
std::wstring Page() {
    std::wstring page =
        L"<QuenmarkMouseDevice name=\"ms\"><TabLayout name=\"mouse_device_seting_layout\">";
    for (const wchar_t* panel : {L"pic", L"lights"}) {
        page += L"<SelectPanel name=\"" + std::wstring(panel) + L"\">";
        for (int i = 0; i < 15; ++i) {
            const std::wstring n = std::to_wstring(i);
            page += std::wstring(L"<DeviceKeyButton name=\"") +
                    (panel == std::wstring(L"pic") ? L"light_" : L"light_0_") + n +
                    L"\" float=\"true\" pos=\"0,0,20,20\"/>";
        }
        page += L"</SelectPanel>";
    }
    page += L"</TabLayout><DeviceKeyButton tooltip=\"logo\"/></QuenmarkMouseDevice>";
    return page;
}

struct Callback : IDialogBuilderCallback {
    CPaintManagerUI* pm = nullptr;
    CControlUI* CreateControl(LPCTSTR element) override {
        if (CControlUI* c = devices::CreateDeviceControl(element)) {
            return c;
        }
        return pages::CreatePageControl(element, pm);
    }
};

struct Rig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    sim::SimCommandPair mouse = sim::MakeSimMouse();
    CPaintManagerUI pm;
    CQuenmarkMouseDevice* dev = nullptr;

    Rig() {
        setenv("KORVANE_UI", "headless", 1);
        msg::SetUiThread();
        pages::RegisterPageControls();
        devices::RegisterDeviceControls();
        Callback callback;
        callback.pm = &pm;
        CDialogBuilder builder;
        dev = dynamic_cast<CQuenmarkMouseDevice*>(
            builder.Create(Page().c_str(), nullptr, &callback, &pm, nullptr));
        if (dev == nullptr) {
            return;
        }
        dev->SetPageXml(L"bench");
        dev->SetKeyCount(11);
        dev->SetLedCount(15);
        dev->InitDeviceControls();
        dev->SelectSettingPage(1);
        dev->SetLogoLedIndex(14);
        hid::SetBackend(bus);
        bus->Plug(mouse.receiver);
        benchchannel::Open(dev->CommandChannel(), *bus, mouse.receiver, true);
        std::vector<LightInfo> records(15);
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].SelectItem = static_cast<BYTE>(1 + i % 2);  // colour and off records
            records[i].Red = 200;
            records[i].Light = 4;
        }
        dev->SetLightRecords(records);
    }
    bool Ready() { return dev != nullptr && dev->CommandChannel().IsOpen(); }
};

Rig& TheRig() {
    static Rig* rig = new Rig;
    return *rig;
}

void BM_LightStep(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.Ready()) {
        state.SkipWithError("the simulated mouse did not open");
        return;
    }
    LightInfo light{};
    light.SelectItem = static_cast<BYTE>(state.range(0));
    light.Light = 4;
    light.Speed = 9;  // the step runs on every cycle
    light.MultiColor = 1;
    rig.dev->SetLightInfo(light);
    rig.dev->TriggerReactiveAll();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.dev->LightCycle());
    }
}
// Wave, spectrum, breath, ripple, reactive, and a user sequence (empty: all off).
BENCHMARK(BM_LightStep)->Arg(0)->Arg(1)->Arg(2)->Arg(5)->Arg(6)->Arg(12);

void BM_OverlayPass(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.Ready()) {
        state.SkipWithError("the simulated mouse did not open");
        return;
    }
    for (auto _ : state) {
        rig.dev->ApplyKeyOverlays();
    }
}
BENCHMARK(BM_OverlayPass);

void BM_FrameOutput(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.Ready() || rig.dev->SecondLightButtonCount() != 15) {
        state.SkipWithError("the mouse page did not bind");
        return;
    }
    for (auto _ : state) {
        rig.dev->UpdateLightFrame();
    }
}
BENCHMARK(BM_FrameOutput);

}  // namespace

BENCHMARK_MAIN();
