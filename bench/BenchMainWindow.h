// The main window for the benchmarks: user data and settings in a scratch folder of the
// benchmark's own, the window (with or without its watch thread) built headless from the product
// skin and shown once, and its end with the skin's resources and the HID backend let go.
#pragma once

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

namespace benchwnd {

// The settings store and the user data go to a folder of the benchmark's own.
inline void UseScratchFolders() {
    static const std::filesystem::path root = [] {
        char tmpl[] = "/tmp/korvane-bench.XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::filesystem::path(made != nullptr ? made : "/tmp");
    }();
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
}

// The main window without its watch thread: the benchmark runs the passes itself.
class WatchlessWnd : public mainwnd::CMainWnd {
public:
    bool StartDeviceWatch() override { return true; }
};

// A main window of class Wnd, built, painted and its posted work run; null, with the state marked
// skipped, when the skin or the window cannot be made.
template <class Wnd>
std::unique_ptr<Wnd> OpenWindow(benchmark::State& state) {
    UseScratchFolders();
    setenv("KORVANE_UI", "headless", 1);
    msg::SetUiThread();
    if (!mainwnd::SetupSkinResources() || !mainwnd::RegisterBringToFrontMessage()) {
        state.SkipWithError("the product skin is not where the benchmark looks");
        return nullptr;
    }
    mainwnd::RegisterProgramMessages();
    auto wnd = std::make_unique<Wnd>();
    if (wnd->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 1000, 640) == nullptr) {
        state.SkipWithError("the main window could not be built");
        return nullptr;
    }
    DuiLib::UiDriver::Paint(wnd->GetHWND());
    msg::PumpMessages();
    return wnd;
}

// Ends the window (when there is one) as the program does, then lets go of the skin's resources
// and the HID backend.
template <class Wnd>
void CloseWindow(std::unique_ptr<Wnd> wnd) {
    if (wnd) {
        wnd->Exit();
        msg::PumpMessages();
        wnd.reset();
    }
    DuiLib::CResourceManager::GetInstance()->Release();
    hid::SetBackend(nullptr);
}

}  // namespace benchwnd
