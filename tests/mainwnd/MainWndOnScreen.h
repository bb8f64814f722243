// The real main window on the X display the test runs under: the window backend started, the
// devices on a simulated bus of the test's own (never this machine's), the product skin, the
// program's messages and the saved language the window applies when it initialises; settings and
// user data in a scratch folder. What the main window's screen tests share; include it after
// every other header.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "platform/core/Settings.h"
#include "platform/hid/Hid.h"
#include "platform/ui/UIlib.h"
#include "sim/SimBus.h"
#include "tests/support/TestEnv.h"
// Last, and this header after every other of its includer: it brings the X headers, whose macros
// (None, Bool, Status) other headers use as names.
#include "tests/support/OnScreen.h"

namespace mainwndtest {

class MainWndOnScreen {
protected:
    // language: "en" or "cn". Called from SetUp under ASSERT_NO_FATAL_FAILURE.
    void StartOnScreen(const std::string& language) {
        ASSERT_NO_FATAL_FAILURE(onscreen::StartWindowBackend(&display_));
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        ASSERT_TRUE(mainwnd::SetupSkinResources());
        ASSERT_TRUE(mainwnd::RegisterBringToFrontMessage());
        mainwnd::RegisterProgramMessages();
        ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", language == "en" ? 520 : 2052));
    }
    void StopOnScreen() {
        if (wnd_ && wnd_->GetHWND() != nullptr) {
            wnd_->Exit();
        }
        msg::PumpMessages();
        wnd_.reset();
        if (bus_) {
            bus_->UnplugAll();
        }
        hid::SetBackend(nullptr);
        onscreen::CloseDisplay(display_);
        DuiLib::CResourceManager::GetInstance()->Release();
        DuiLib::CControlFactory::GetInstance()->Clear();
        onscreen::StopWindowBackend();
    }

    Display* display_ = nullptr;
    testenv::TempXdg xdg_;
    std::shared_ptr<sim::SimBus> bus_;
    std::unique_ptr<mainwnd::CMainWnd> wnd_;
};

}  // namespace mainwndtest
