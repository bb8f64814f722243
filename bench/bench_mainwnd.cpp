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

#include "bench/BenchMainWindow.h"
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

void BM_LanguageSwitch(benchmark::State& state) {
    hid::SetBackend(sim::SimBus::Create());
    auto wnd = benchwnd::OpenWindow<mainwnd::CMainWnd>(state);
    if (!wnd) {
        hid::SetBackend(nullptr);
        return;
    }
    const HWND h = wnd->GetHWND();
    int next = 0;
    for (auto _ : state) {
        wnd->ApplyLanguage(next);
        UiDriver::Paint(h);
        next = 1 - next;
    }
    benchwnd::CloseWindow(std::move(wnd));
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
