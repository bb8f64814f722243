// The device bar and the device pictures of the real main window as a user sees them, on an X
// display in English and in Simplified Chinese: five devices side by side, eight walked with
// next to the end of the bar, two keyboards of one family told apart by their long names, the
// bar without a device, the key and the mouse button chosen for editing framed on their
// pictures, and the mouse's lights picture in colour. Each screen is read back and saved as PNG in
// MAINWND_SHOTS (else the working folder).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/DeviceBarUI.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "mainwnd/MainWnd.h"
#include "pages/DevicePictureUI.h"
#include "pages/PageDefs.h"
#include "platform/ui/UIToolTip.h"
#include "platform/ui/UIlib.h"
#include "sim/SimBus.h"
#include "sim/fromtables/SimFromTables.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/MainWndOnScreen.h"
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using namespace DuiLib;
using xscreen::PumpFor;

constexpr const char* kFiveDevices = R"({"devices":[
    {"model":"mouse_receiver"}, {"model":"mousepad"}, {"model":"headset"},
    {"model":"keyboard","pid":192}, {"model":"keyboard","pid":201}]})";
constexpr const char* kEightDevices = R"({"devices":[
    {"model":"mouse_receiver"}, {"model":"mousepad"}, {"model":"headset"},
    {"model":"keyboard","pid":186}, {"model":"keyboard","pid":188},
    {"model":"keyboard","pid":190}, {"model":"keyboard","pid":192},
    {"model":"keyboard","pid":201}]})";
// Two keyboards of one family whose names differ only at their ends.
constexpr const char* kOneFamily = R"({"devices":[
    {"model":"mouse_receiver"}, {"model":"mousepad"}, {"model":"headset"},
    {"model":"keyboard","pid":192}, {"model":"keyboard","pid":200}]})";

class BarOnScreen : public ::testing::TestWithParam<const char*>,
                    protected mainwndtest::MainWndOnScreen {
protected:
    void SetUp() override {
        lang_ = GetParam();
        ASSERT_NO_FATAL_FAILURE(StartOnScreen(lang_));
    }
    void TearDown() override { StopOnScreen(); }
    // The devices of the devices file plugged, the window opened and every device shown in the
    // bar; the entries of the shown devices in bar order.
    void Open(const char* devicesJson, std::size_t count) {
        simtables::RegisterModelDeviceFactories();
        std::string why;
        ASSERT_TRUE(sim::LoadDevicesJson(*bus_, devicesJson, &why)) << why;
        wnd_ = std::make_unique<mainwnd::CMainWnd>();
        ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
                  nullptr);
        wnd_->CenterWindow();
        for (int i = 0; i < 300 && Shown().size() < count; ++i) {
            PumpFor(100);
        }
        ASSERT_EQ(Shown().size(), count);
        ASSERT_TRUE(IsWindowVisible(wnd_->GetHWND()));
        // The devices finish connecting.
        PumpFor(2000);
    }
    std::vector<devices::CDeviceOptionUI*> Shown() {
        std::vector<devices::CDeviceOptionUI*> out;
        if (wnd_ != nullptr) {
            for (devices::CDeviceOptionUI* e : wnd_->DeviceBarEntries()) {
                if (e->IsShown()) {
                    out.push_back(e);
                }
            }
        }
        return out;
    }
    CPaintManagerUI* Pm() { return wnd_->GetPaintManager(); }
    devices::CDeviceBarUI* Bar() {
        return static_cast<devices::CDeviceBarUI*>(
            Pm()->FindControl(L"device_select_layout")->GetInterface(L"DeviceBar"));
    }
    // A click through the X server on a control of the window.
    void Click(const CControlUI* c) {
        RECT w{};
        GetWindowRect(wnd_->GetHWND(), &w);
        const POINT at = UiDriver::CenterOf(c);
        xscreen::ClickAt(display_, w.left + at.x, w.top + at.y);
        // The pointer rests away from the bar and the pictures, where no tooltip opens.
        XTestFakeMotionEvent(display_, -1, w.left + 500, w.top + 20, CurrentTime);
        XFlush(display_);
        PumpFor(300);
    }
    void Shoot(const std::string& what) {
        PumpFor(400);
        RECT r{};
        ASSERT_TRUE(GetWindowRect(wnd_->GetHWND(), &r));
        EXPECT_TRUE(
            onscreen::SavePng(xscreen::Grab(display_, r),
                              onscreen::ShotPath("MAINWND_SHOTS", what + "_" + lang_ + ".png")));
    }
    template <typename T>
    T* Current() {
        return dynamic_cast<T*>(wnd_->GetCurrentDevice());
    }

    std::string lang_;
};

// Five devices share the bar whole; eight are walked with next to the last, which is in view
// while the first has scrolled out.
TEST_P(BarOnScreen, TheBarHoldsEveryDeviceAndKeepsTheSelectedOneInView) {
    Open(kFiveDevices, 5);
    for (devices::CDeviceOptionUI* e : Shown()) {
        EXPECT_TRUE(Bar()->IsInView(e));
    }
    Click(Shown().front());
    EXPECT_TRUE(Shown().front()->IsDeviceSelected());
    Shoot("device_bar_five");
}

TEST_P(BarOnScreen, EightDevicesScrollToTheSelectedOne) {
    Open(kEightDevices, 8);
    const std::vector<devices::CDeviceOptionUI*> shown = Shown();
    Click(shown.front());
    ASSERT_TRUE(shown.front()->IsDeviceSelected());
    EXPECT_LT(Bar()->GetCountInView(), 8);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        Click(Pm()->FindControl(L"device_select_next"));
        EXPECT_TRUE(shown[i]->IsDeviceSelected()) << i;
        EXPECT_TRUE(Bar()->IsInView(shown[i])) << i;
    }
    EXPECT_FALSE(Bar()->IsInView(shown.front()));
    Shoot("device_bar_scrolled");
}

// The two keyboards' names are each shown whole on two lines of their entries; resting the pointer
// on an entry shows its whole name in the tip.
TEST_P(BarOnScreen, TwoKeyboardsOfOneFamilyAreToldApartByTheirNames) {
    Open(kOneFamily, 5);
    std::vector<devices::CDeviceOptionUI*> keyboards;
    for (devices::CDeviceOptionUI* e : Shown()) {
        EXPECT_TRUE(Bar()->IsInView(e));
        if (e->GetDevice()->GetDeviceType() == HidKindKeyboard) {
            keyboards.push_back(e);
        }
    }
    ASSERT_EQ(keyboards.size(), 2u);
    for (devices::CDeviceOptionUI* e : keyboards) {
        auto* label = static_cast<CLabelUI*>(Pm()->FindSubControlByName(e, L"device_select_name"));
        ASSERT_NE(label, nullptr);
        const CDuiString name = label->GetText();
        SCOPED_TRACE(name.ToUtf8());
        EXPECT_EQ(name, e->GetToolTip());
        // Too long for one line: wrapped, and whole within the label's room.
        EXPECT_NE(0u, label->GetTextStyle() & DT_WORDBREAK);
        const RECT pad = label->GetTextPadding();
        const int width = label->GetWidth() - pad.left - pad.right;
        const SIZE size =
            CRenderEngine::GetTextSize(Pm(), name, label->GetFont(), DT_WORDBREAK, width);
        EXPECT_LE(size.cy, label->GetHeight() - pad.top - pad.bottom);
    }
    EXPECT_NE(keyboards[0]->GetToolTip(), keyboards[1]->GetToolTip());
    // The pointer rests on the second keyboard's name: the tip shows that name.
    RECT w{};
    GetWindowRect(wnd_->GetHWND(), &w);
    const POINT at =
        UiDriver::CenterOf(Pm()->FindSubControlByName(keyboards[1], L"device_select_name"));
    XTestFakeMotionEvent(display_, -1, w.left + at.x, w.top + at.y, CurrentTime);
    XFlush(display_);
    CToolTipWnd* tip = nullptr;
    for (int i = 0; i < 50; ++i) {
        PumpFor(100);
        tip = Pm()->GetToolTipWindow();
        if (tip != nullptr && tip->IsTipShown()) {
            break;
        }
    }
    ASSERT_TRUE(tip != nullptr && tip->IsTipShown());
    EXPECT_EQ(keyboards[1]->GetToolTip(), tip->GetText());
    Shoot("device_bar_long_names");
}

// Without a device the no-device screen covers the pages, and previous and next, with nothing to
// walk, are hidden.
TEST_P(BarOnScreen, WithoutADeviceThereAreNoArrows) {
    Open(R"({"devices":[]})", 0);
    EXPECT_FALSE(Pm()->FindControl(L"device_select_prev")->IsVisible());
    EXPECT_FALSE(Pm()->FindControl(L"device_select_next")->IsVisible());
    EXPECT_TRUE(Pm()->FindControl(L"No_device_Link")->IsVisible());
    Shoot("device_bar_no_device");
}

// The key page of a keyboard and of the mouse with a key chosen: the key is framed on the picture.
// The mouse's lights picture shows its LEDs' colours.
TEST_P(BarOnScreen, ChosenKeysAndTheMousesLights) {
    Open(kFiveDevices, 5);
    for (devices::CDeviceOptionUI* e : Shown()) {
        devices::CQuenmarkUSBDevice* d = e->GetDevice();
        const int type = d->GetDeviceType();
        if (type != HidKindKeyboard && type != HidKindMouse) {
            continue;
        }
        Click(e);
        ASSERT_EQ(d, wnd_->GetCurrentDevice());
        Click(pages::FindInSubtree(d, L"key_Op_tab"));
        ASSERT_EQ(d->GetFunctionMode(), 2);
        const int key = type == HidKindKeyboard ? 30 : 3;
        Click(d->GetKeyButton(key));
        EXPECT_EQ(d->SelectedItem(), key);
        EXPECT_TRUE(d->GetKeyButton(key)->IsChosen());
        Shoot(type == HidKindKeyboard ? "key_page_chosen_key_" + d->GetModelName().ToUtf8()
                                      : std::string("mouse_page_chosen_button"));
        if (type == HidKindMouse) {
            auto* mouse = static_cast<devices::CQuenmarkMouseDevice*>(d);
            Click(pages::FindInSubtree(d, L"deng_Op_tab"));
            ASSERT_EQ(d->GetFunctionMode(), 1);
            EXPECT_FALSE(d->GetKeyButton(key)->IsChosen()) << "no key is edited on this page";
            Click(pages::FindInSubtree(d, L"mouse_device_seting_option_1"));
            pages::CDeviceKeyButtonUI* light = mouse->GetSecondLightButton(0);
            ASSERT_NE(light, nullptr);
            for (int i = 0; i < 50 && light->GetLightColor() == 0xFFFFFFu; ++i) {
                PumpFor(100);
            }
            EXPECT_NE(light->GetLightColor(), 0xFFFFFFu) << "the lights picture stays white";
            Shoot("mouse_page_lights");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, BarOnScreen, ::testing::Values("en", "cn"));

}  // namespace
