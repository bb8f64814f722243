// The lighting as a user sees it on an X display (ctest gives it an Xvfb of its own): the
// headset's lighting page while it takes part in a light sync with a mouse, and the music style
// window, in English and in Simplified Chinese. Each window is read back through the X server,
// compared with what the toolkit drew, and saved as PNG in MAINWND_SHOTS.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/QuenmarkHS6533Device.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "pages/LightControlUI.h"
#include "pages/MusicWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/Settings.h"
#include "platform/ui/UIlib.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboardModel.h"
#include "tests/mainwnd/LightingFixture.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/MainWndOnScreen.h"
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using namespace DuiLib;
using namespace mainwndtest;
using xscreen::PumpFor;

class LightingOnScreen : public ::testing::TestWithParam<const char*>, protected MainWndOnScreen {
protected:
    void SetUp() override {
        lang_ = GetParam();
        ASSERT_NO_FATAL_FAILURE(StartOnScreen(lang_));
    }
    void TearDown() override { StopOnScreen(); }
    void Open() {
        wnd_ = std::make_unique<mainwnd::CMainWnd>();
        ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
                  nullptr);
        wnd_->CenterWindow();
        PumpFor(600);
        ASSERT_TRUE(IsWindowVisible(wnd_->GetHWND()));
    }
    void Shoot(HWND h, const std::string& what) {
        PumpFor(400);
        onscreen::CheckAndSave(display_, h, what,
                               onscreen::ShotPath("MAINWND_SHOTS", what + "_" + lang_ + ".png"));
    }

    std::string lang_;
};

TEST_P(LightingOnScreen, HeadsetLightingPageDuringASync) {
    // A headset and a keyboard are plugged; the device watch connects the window's own device
    // objects to them.
    auto headset = sim::MakeSimHeadset();
    ASSERT_TRUE(bus_->Plug(headset));
    auto keyboard = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(keyboard.wired));
    Open();
    auto connected = [this](mainwnd::CMainWnd::DeviceClass cls) -> devices::CQuenmarkUSBDevice* {
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(cls)) {
            if (d->CommandChannel().IsOpen() != 0) {
                return d;
            }
        }
        return nullptr;
    };
    for (int i = 0; i < 300 && (connected(mainwnd::CMainWnd::kHeadsets) == nullptr ||
                                connected(mainwnd::CMainWnd::kKeyboards) == nullptr);
         ++i) {
        PumpFor(10);
    }
    auto* hs = connected(mainwnd::CMainWnd::kHeadsets);
    auto* m = connected(mainwnd::CMainWnd::kKeyboards);
    ASSERT_NE(hs, nullptr);
    ASSERT_NE(m, nullptr);
    // The entries' link checks connect the devices (their settings read back) first.
    PumpFor(2500);
    MakeWndCurrent(*wnd_, hs);
    static_cast<CTabLayoutUI*>(DeviceTabs(*wnd_))->SelectItem(hs);

    LightInfo still = hs->GetLightInfo();
    still.SelectItem = 3;  // static on the headset
    still.Light = 4;
    still.Red = 40;
    still.Green = 200;
    still.Blue = 120;
    hs->SetLightInfo(still);
    CControlUI* same = pages::FindInSubtree(hs, L"deng_same_mode");
    ASSERT_NE(same, nullptr);
    UiDriver::Manager(wnd_->GetHWND())->SendNotify(same, L"click");
    EXPECT_NE(hs->CommandChannel().m_bLightSync.load(), 0);
    EXPECT_NE(m->CommandChannel().m_bLightSync.load(), 0);
    EXPECT_EQ(m->GetLightInfo().SelectItem, 6);  // the keyboard's static mode
    // The sync thread writes the colour into both devices' LEDs.
    for (int i = 0; i < 200 && m->GetLedColor(0).Green != 200; ++i) {
        PumpFor(10);
    }
    EXPECT_EQ(m->GetLedColor(0), (LedColor{40, 200, 120, 255}));
    EXPECT_EQ(hs->GetLedColor(12), (LedColor{40, 200, 120, 255}));
    Shoot(wnd_->GetHWND(), "lighting_sync");
}

TEST_P(LightingOnScreen, MusicStyleWindow) {
    Open();
    PumpFor(1500);  // the start-up's raising of the window is over
    const HWND main = wnd_->GetHWND();
    bool shot = false;
    msg::PostToUiThread([&] {
        HWND music = nullptr;
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            if (dynamic_cast<pages::MusicWnd*>(CWindowWnd::FromHandle(pm->GetPaintWindow()))) {
                music = pm->GetPaintWindow();
            }
        }
        ASSERT_NE(music, nullptr);
        Shoot(music, "music_style");
        shot = true;
        UiDriver::Click(music, L"closebtn");
    });
    CControlUI* button = UiDriver::Manager(main)->FindControl(L"music_setting_btn");
    if (button != nullptr) {
        UiDriver::Manager(main)->SendNotify(button, L"click");
    } else {
        wnd_->ShowMusicWindow();
    }
    EXPECT_TRUE(shot);
    // Closed without its OK button: the style file is as it was.
    EXPECT_EQ(wnd_->ReadAudioLightInfo(), mainwnd::AudioStyleFromDevice(wnd_->GetAudioDevice()));
}

INSTANTIATE_TEST_SUITE_P(Languages, LightingOnScreen, ::testing::Values("en", "cn"));

}  // namespace
