// bench-deps: mainwnd sim
// One setting change as the user makes it: the "selectchanged" of a keyboard's polling-rate
// option routed by the main window to the current keyboard, the profile written to its file and
// the configuration block written to the simulated keyboard, which answers every command. It has
// to fit in one 16 ms display frame. The options alternate, so every change is a real one. Most of
// the time is the pause of 10 ms the keyboard needs before its write sequence is closed; the
// second case (a setting that is only saved) shows what the rest costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "devices/QuenmarkKeyboardDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "pages/PageDefs.h"
#include "platform/core/Tick.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "sim/SimBus.h"
#include "sim/SimKeyboardModel.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

void UseScratchFolders() {
    static const fs::path root = [] {
        char tmpl[] = "/tmp/korvane-bench.XXXXXX";
        const char* made = mkdtemp(tmpl);
        return fs::path(made != nullptr ? made : "/tmp");
    }();
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
}

// The main window without its watch thread: the benchmark runs the pass.
class BenchWnd : public mainwnd::CMainWnd {
public:
    bool StartDeviceWatch() override { return true; }
};

// Argument 0: a polling-rate option (profile saved, block written); 1: a repeat-delay box (profile
// saved only), which tells the file's share from the device's.
void BM_SettingChangeToDevice(benchmark::State& state) {
    UseScratchFolders();
    setenv("KORVANE_UI", "headless", 1);
    auto bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    msg::SetUiThread();
    core::EnableVirtualClock(1'000'000);
    if (!mainwnd::SetupSkinResources() || !mainwnd::RegisterBringToFrontMessage()) {
        state.SkipWithError("the product skin is not where the benchmark looks");
        return;
    }
    mainwnd::RegisterProgramMessages();
    auto wnd = std::make_unique<BenchWnd>();
    if (wnd->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 1000, 640) == nullptr) {
        state.SkipWithError("the main window could not be built");
        return;
    }
    const HWND h = wnd->GetHWND();
    UiDriver::Paint(h);
    msg::PumpMessages();
    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    bus->Plug(kb.wired);
    mainwnd::CMainWnd::DeviceWatchState watch;
    wnd->RunDeviceWatchPass(watch, nullptr);
    msg::PumpMessages();
    UiDriver::Advance(500);  // the entry's link check connects the keyboard
    auto* keyboard = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(wnd->GetCurrentDevice());
    if (keyboard == nullptr || keyboard->CommandChannel().IsOpen() == 0) {
        state.SkipWithError("the keyboard did not connect");
    } else {
        CPaintManagerUI* pm = UiDriver::Manager(h);
        const bool saveOnly = state.range(0) == 1;
        CControlUI* options[2] = {
            pages::FindInSubtree(keyboard,
                                 saveOnly ? L"repeat_delay_check_0" : L"polling_rate_option_0"),
            pages::FindInSubtree(keyboard,
                                 saveOnly ? L"repeat_delay_check_1" : L"polling_rate_option_1")};
        int next = 0;
        std::size_t before = kb.device->ReceivedCount();
        for (auto _ : state) {
            pm->SendNotify(options[next], L"selectchanged");
            next = 1 - next;
        }
        // Every change reached the keyboard.
        state.counters["reports_per_change"] =
            static_cast<double>(kb.device->ReceivedCount() - before) /
            static_cast<double>(state.iterations());
    }
    wnd->Exit();
    msg::PumpMessages();
    wnd.reset();
    CResourceManager::GetInstance()->Release();
    core::DisableVirtualClock();
    hid::SetBackend(nullptr);
}
BENCHMARK(BM_SettingChangeToDevice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
