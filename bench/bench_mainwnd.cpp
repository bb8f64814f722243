// bench-deps: mainwnd sim
// A language switch of the main window as the user makes it: the font table rebuilt, every
// resource text reloaded, the window laid out and painted again. It has to fit in one 16 ms
// display frame. The switch alternates between Simplified Chinese and English (each switch
// changes the face, so the font table is rebuilt every time). The window holds every device page
// the product skin has; its device watch sees an empty simulated bus.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "sim/SimBus.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

// The settings store and the user data go to a folder of the benchmark's own.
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

void BM_LanguageSwitch(benchmark::State& state) {
    UseScratchFolders();
    setenv("KORVANE_UI", "headless", 1);
    hid::SetBackend(sim::SimBus::Create());
    msg::SetUiThread();
    if (!mainwnd::SetupSkinResources() || !mainwnd::RegisterBringToFrontMessage()) {
        state.SkipWithError("the product skin is not where the benchmark looks");
        return;
    }
    mainwnd::RegisterProgramMessages();
    auto wnd = std::make_unique<mainwnd::CMainWnd>();
    if (wnd->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 1000, 640) == nullptr) {
        state.SkipWithError("the main window could not be built");
        return;
    }
    const HWND h = wnd->GetHWND();
    UiDriver::Paint(h);
    msg::PumpMessages();
    int next = 0;
    for (auto _ : state) {
        wnd->ApplyLanguage(next);
        UiDriver::Paint(h);
        next = 1 - next;
    }
    wnd->Exit();
    msg::PumpMessages();
    wnd.reset();
    CResourceManager::GetInstance()->Release();
    hid::SetBackend(nullptr);
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
