// bench-deps: mainwnd sim sim_from_tables
// The device watch and the device pages. The watch runs a discovery pass on every device change
// (and every 250 ms while a device needs another try). Goals: one pass within 0.4 ms with every
// interface of the table plugged on the simulated bus, and on hidraw where this machine has
// nodes; a plugged keyboard's entry shown within 40 ms plus the arrival's own work; building every
// device page at start-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/BenchMainWindow.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "sim/SimBus.h"
#include "sim/SimKeyboardModel.h"
#include "sim/fromtables/SimFromTables.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

// The main window without its watch thread: the benchmark runs the passes. With connect off, an
// interface the pass finds is registered but its device is not connected: the discovery
// benchmarks time the pass itself, and the table's simulated devices answer no command, so each
// connection would wait out its time-outs (and a real device found on hidraw is left alone).
class BenchWnd : public benchwnd::WatchlessWnd {
public:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (!connect && uMsg != 0 && uMsg == mainwnd::WM_DEVICE_ARRIVED_MSG) {
            bHandled = TRUE;
            return 0;
        }
        return CMainWnd::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
    bool connect = true;
};

std::unique_ptr<BenchWnd> OpenWindow(benchmark::State& state) {
    return benchwnd::OpenWindow<BenchWnd>(state);
}

using benchwnd::CloseWindow;

// Every vendor/product pair of the interface table plugged (argument 1), or all but the mouse's
// placeholder pair with ids 0 (argument 0: its two rows are never found, so every pass lists all
// interfaces, identifies none and probes the attached ones; with all 73 attached a pass only
// probes).
void BM_DiscoveryPassEveryTableDevice(benchmark::State& state) {
    auto bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    for (const auto& [vid, pid] : simtables::TableDeviceIds()) {
        if (vid == 0 && pid == 0 && state.range(0) == 0) {
            continue;
        }
        bus->Plug(std::make_shared<sim::SimDevice>(simtables::SpecFromTable(vid, pid)));
    }
    auto wnd = OpenWindow(state);
    if (!wnd) {
        return;
    }
    wnd->connect = false;
    mainwnd::CMainWnd::DeviceWatchState watch;
    wnd->RunDeviceWatchPass(watch, nullptr);
    msg::PumpMessages();
    int attached = 0;
    for (const HidInterfaceRecord& e : wnd->InterfaceListSnapshot()) {
        attached += e.Present;
    }
    for (auto _ : state) {
        wnd->RunDeviceWatchPass(watch, nullptr);
    }
    state.counters["attached"] = attached;
    CloseWindow(std::move(wnd));
}
BENCHMARK(BM_DiscoveryPassEveryTableDevice)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same pass over this machine's hidraw nodes (skipped where there are none).
void BM_DiscoveryPassHidraw(benchmark::State& state) {
    hid::SetBackend(hid::MakeHidrawBackend());
    std::vector<hid::InterfaceInfo> nodes;
    if (!hid::Enumerate(nodes) || nodes.empty()) {
        hid::SetBackend(nullptr);
        state.SkipWithError("no hidraw nodes on this machine");
        return;
    }
    auto wnd = OpenWindow(state);
    if (!wnd) {
        return;
    }
    wnd->connect = false;
    mainwnd::CMainWnd::DeviceWatchState watch;
    wnd->RunDeviceWatchPass(watch, nullptr);
    msg::PumpMessages();
    for (auto _ : state) {
        wnd->RunDeviceWatchPass(watch, nullptr);
    }
    state.counters["interfaces"] = static_cast<double>(nodes.size());
    CloseWindow(std::move(wnd));
}
BENCHMARK(BM_DiscoveryPassHidraw)->Unit(benchmark::kMicrosecond);

// A wired keyboard plugged: the pass that finds it, with the arrival's own work (command and
// notification collections opened, entry shown and selected), until its entry shows. The pull
// that follows is not timed.
void BM_PlugToEntryShown(benchmark::State& state) {
    auto bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    auto wnd = OpenWindow(state);
    if (!wnd) {
        return;
    }
    mainwnd::CMainWnd::DeviceWatchState watch;
    wnd->RunDeviceWatchPass(watch, nullptr);
    msg::PumpMessages();
    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    for (auto _ : state) {
        bus->Plug(kb.wired);
        wnd->RunDeviceWatchPass(watch, nullptr);
        if (wnd->GetCurrentDevice() == nullptr) {
            state.SkipWithError("the keyboard's entry did not show");
            break;
        }
        state.PauseTiming();
        bus->Unplug(kb.wired);
        wnd->RunDeviceWatchPass(watch, nullptr);
        msg::PumpMessages();
        state.ResumeTiming();
    }
    CloseWindow(std::move(wnd));
}
BENCHMARK(BM_PlugToEntryShown)->Unit(benchmark::kMillisecond);

// Every device page built (the product skin's pages) and torn down again.
void BM_BuildAllDevicePages(benchmark::State& state) {
    auto bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    auto wnd = OpenWindow(state);
    if (!wnd) {
        return;
    }
    wnd->DestroyAllDevicePages();
    for (auto _ : state) {
        wnd->CreateAllDevicePages();
        state.PauseTiming();
        state.counters["pages"] = static_cast<double>(wnd->DeviceBarEntries().size());
        wnd->DestroyAllDevicePages();
        state.ResumeTiming();
    }
    CloseWindow(std::move(wnd));
}
BENCHMARK(BM_BuildAllDevicePages)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
