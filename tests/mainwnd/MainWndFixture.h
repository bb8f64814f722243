// The main window on the headless backend with the product skin, the virtual clock and
// temporary XDG folders, as the start-up builds it (without the single-instance socket). Its device
// watch sees a simulated bus of its own (empty until a test plugs devices), never real hardware.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "platform/core/Debug.h"
#include "platform/core/SaveRefusals.h"
#include "platform/core/Tick.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"
#include "sim/SimBus.h"
#include "tests/support/TestEnv.h"

namespace mainwndtest {

using namespace DuiLib;
using mainwnd::CMainWnd;

// Collects the debug output while it lives.
class DebugLines {
public:
    DebugLines() : m_id(core::AddDebugSink([this](const std::string& s) { lines += s; })) {}
    ~DebugLines() { core::RemoveDebugSink(m_id); }
    bool Has(const std::string& text) const { return lines.find(text) != std::string::npos; }
    std::string lines;

private:
    int m_id;
};

class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVANE_UI", "headless", 1);
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        msg::SetUiThread();
        core::EnableVirtualClock(1'000'000);
        // Saves refused in an earlier test of the program (in folders that are gone) are not
        // this window's to tell.
        core::TakeUntoldSaveRefusals();
        ASSERT_TRUE(mainwnd::SetupSkinResources());
        ASSERT_TRUE(mainwnd::RegisterBringToFrontMessage());
        mainwnd::RegisterProgramMessages();
    }
    void TearDown() override {
        if (wnd_ && wnd_->GetHWND() != nullptr) {
            wnd_->Exit();
            msg::PumpMessages();
        }
        wnd_.reset();
        msg::PumpMessages();
        mainwnd::SetDisplayBoundsProvider(nullptr);
        CResourceManager::GetInstance()->Release();
        CControlFactory::GetInstance()->Clear();
        CPaintManagerUI scratch;
        scratch.RemoveAllFonts(true);
        core::DisableVirtualClock();
        hid::SetBackend(nullptr);
        bus_.reset();
    }
    // Creates the window as the start-up does and lets it initialise ("windowinit").
    void Open() {
        wnd_ = std::make_unique<CMainWnd>();
        ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
                  nullptr);
        UiDriver::Paint(hwnd());
        msg::PumpMessages();
    }
    // Ends the window as the program's exit does and lets it go.
    void Close() {
        wnd_->Exit();
        msg::PumpMessages();
        wnd_.reset();
    }
    HWND hwnd() const { return wnd_->GetHWND(); }
    CPaintManagerUI* pm() const { return UiDriver::Manager(hwnd()); }
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return msg::SendMessage(hwnd(), m, w, l); }

    std::shared_ptr<sim::SimBus> bus_;
    testenv::TempXdg xdg_;
    std::unique_ptr<CMainWnd> wnd_;
};

}  // namespace mainwndtest
