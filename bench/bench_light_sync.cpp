// bench-deps: mainwnd sim plat_ipc
// The light sync's share of a frame and the sound samples' way in, each to stay within 1% of
// the 10 ms light frame (100 us): one sync step writing every LED of a keyboard, a mouse, a pad
// and the headset (the headset's channel open to the simulated headset), and one 2000-byte
// sample block from a peer's socket through the program's socket to the keyboard's levels.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "bench/BenchChannel.h"
#include "devices/QuenmarkHS6533Device.h"
#include "mainwnd/LightSync.h"
#include "mainwnd/LightSyncData.h"
#include "platform/core/Paths.h"
#include "platform/hid/Hid.h"
#include "platform/ipc/Ipc.h"
#include "platform/msg/Message.h"
#include "sim/SimBus.h"
#include "sim/SimHeadset.h"

namespace {

using devices::CQuenmarkUSBDevice;

// A keyboard that keeps the levels it is handed, as the keyboard's music light does.
class LevelKeyboard : public CQuenmarkUSBDevice {
public:
    void SetAudioLevels(const int* levels, int count) override {
        std::memcpy(kept.data(), levels, sizeof(int) * static_cast<std::size_t>(count));
        ++calls;
    }
    std::array<int, 500> kept{};
    std::atomic<int> calls{0};
};

struct SyncRig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    std::shared_ptr<sim::SimHeadset> headset = sim::MakeSimHeadset();
    std::shared_ptr<mainwnd::SharedDeviceLists> lists =
        std::make_shared<mainwnd::SharedDeviceLists>();
    mainwnd::LightSync sync{lists};
    CQuenmarkUSBDevice* keyboard = new CQuenmarkUSBDevice;
    CQuenmarkUSBDevice* mouse = new CQuenmarkUSBDevice;
    CQuenmarkUSBDevice* pad = new CQuenmarkUSBDevice;
    devices::CQuenmarkHS6533Device* hs = new devices::CQuenmarkHS6533Device;

    SyncRig() {
        hid::SetBackend(bus);
        bus->Plug(headset);
        benchchannel::Open(hs->CommandChannel(), *bus, headset, false, sim::kHeadsetInterface, 0);
        const std::pair<CQuenmarkUSBDevice*, int> devices[] = {
            {keyboard, 170}, {mouse, 11}, {pad, 15}, {hs, 13}};
        const int kinds[] = {1, 2, 3, 7};
        for (int i = 0; i < 4; ++i) {
            devices[i].first->SetLedCount(devices[i].second);
            devices[i].first->CommandChannel().m_bLightSync = 1;
            lists->Add(kinds[i], devices[i].first);
        }
        sync.SetSetting({mainwnd::kSyncSpectrum, 4, 4, 1, 0, 0, 0, 0});
    }
};

void BM_SyncStepEveryLed(benchmark::State& state) {
    static SyncRig* rig = new SyncRig;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(rig->lists->mutex);
        rig->sync.SpectrumStep();
    }
    state.SetItemsProcessed(state.iterations() * (170 + 11 + 15 + 13));
}
BENCHMARK(BM_SyncStepEveryLed);

// A step and the frame the headset then sends with it (12 reports to the simulated headset).
void BM_SyncStepAndHeadsetFrame(benchmark::State& state) {
    static SyncRig* rig = new SyncRig;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(rig->lists->mutex);
            rig->sync.SpectrumStep();
        }
        rig->hs->UpdateLightFrame();
    }
}
BENCHMARK(BM_SyncStepAndHeadsetFrame);

void BM_SampleBlockFromItsSocket(benchmark::State& state) {
    msg::SetUiThread();
    static LevelKeyboard* keyboard = new LevelKeyboard;
    static mainwnd::AudioSpectrum* spectrum = new mainwnd::AudioSpectrum;
    const std::filesystem::path dir = core::TempDir() / "korvane-bench-sync";
    std::filesystem::create_directories(dir);
    ipc::Server server;
    // What the window does with the block: cut to its buffer, bands, every third to the keyboard.
    if (!server.Start(dir / "korvane.sock", [](const ipc::Message& m) {
            std::array<int, 500> samples{};
            std::memcpy(samples.data(), m.data.data(), std::min(m.data.size(), sizeof(samples)));
            spectrum->Add(samples);
            const std::array<int, 500> levels = spectrum->Levels();
            keyboard->SetAudioLevels(levels.data(), 500);
        })) {
        state.SkipWithError("no socket");
        return;
    }
    std::vector<std::uint8_t> block(2000);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 7);
    }
    const ipc::Message m = ipc::MakeCopyData(1, block);
    for (auto _ : state) {
        const int before = keyboard->calls.load();
        ipc::SendWithin(server.Path(), m, 1500);
        while (keyboard->calls.load() == before) {
            msg::PumpMessagesFor(1);
        }
    }
    server.Stop();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SampleBlockFromItsSocket)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
