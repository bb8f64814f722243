// The device bar and the device pictures of the real main window as a user sees them, on an X
// display in English and in Simplified Chinese: five devices side by side, eight walked with
// next to the end of the bar, two keyboards of one family told apart by their long names, the
// bar without a device, the key and the mouse button chosen for editing framed on their
// pictures, and the mouse's lights picture in colour. Each screen is read back and saved as PNG in
// MAINWND_SHOTS (else the working folder).
#include <algorithm>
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
#include "tables/DeviceTables.h"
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
// Keyboards of the longest model names beside a mouse.
constexpr const char* kLongNames = R"({"devices":[
    {"model":"mouse_receiver"}, {"model":"keyboard","pid":196}, {"model":"keyboard","pid":202},
    {"model":"keyboard","pid":200}, {"model":"keyboard","pid":201}]})";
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
    // The first entry the bar shows for a device of a kind; nullptr when it shows none.
    devices::CDeviceOptionUI* FirstShown(int kind) {
        for (devices::CDeviceOptionUI* e : Shown()) {
            if (e->GetDevice()->GetDeviceType() == kind) {
                return e;
            }
        }
        return nullptr;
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
    // The part of the window around two controls (window coordinates), enlarged three times, to
    // read small text.
    void ShootClose(const std::string& what, const CControlUI* from, const CControlUI* to) {
        PumpFor(400);
        RECT w{};
        ASSERT_TRUE(GetWindowRect(wnd_->GetHWND(), &w));
        const RECT a = from->GetPos();
        const RECT b = to->GetPos();
        const RECT part{w.left + std::min(a.left, b.left) - 4, w.top + std::min(a.top, b.top) - 4,
                        w.left + std::max(a.right, b.right) + 4,
                        w.top + std::max(a.bottom, b.bottom) + 4};
        const xscreen::Picture pic = xscreen::Grab(display_, part);
        xscreen::Picture big;
        big.w = pic.w * 3;
        big.h = pic.h * 3;
        big.px.resize(static_cast<std::size_t>(big.w) * big.h);
        for (int y = 0; y < big.h; ++y) {
            for (int x = 0; x < big.w; ++x) {
                big.px[static_cast<std::size_t>(y) * big.w + x] = pic.At(x / 3, y / 3);
            }
        }
        EXPECT_TRUE(onscreen::SavePng(
            big, onscreen::ShotPath("MAINWND_SHOTS", what + "_" + lang_ + ".png")));
    }
    // The pointer rests on a control (through the X server) until the window shows a tip, at
    // most five seconds; the tip window, nullptr when there is none.
    CToolTipWnd* TipOver(const CControlUI* c) {
        RECT w{};
        GetWindowRect(wnd_->GetHWND(), &w);
        const POINT at = UiDriver::CenterOf(c);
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
        return tip;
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
    CToolTipWnd* tip = TipOver(Pm()->FindSubControlByName(keyboards[1], L"device_select_name"));
    ASSERT_TRUE(tip != nullptr && tip->IsTipShown());
    EXPECT_EQ(keyboards[1]->GetToolTip(), tip->GetText());
    Shoot("device_bar_long_names");
}

// Every model name of the device table, on a keyboard's entry at the bar's widths (five devices
// side by side, and a narrow window with fewer in view), is shown whole and wrapped between its
// words: each line but the last ends at an underscore or a space, never inside a word.
TEST_P(BarOnScreen, ModelNamesWrapBetweenTheirWords) {
    Open(kLongNames, 5);
    devices::CDeviceOptionUI* entry = FirstShown(HidKindKeyboard);
    ASSERT_NE(entry, nullptr);
    Click(entry);
    auto* label = static_cast<CLabelUI*>(Pm()->FindSubControlByName(entry, L"device_select_name"));
    ASSERT_NE(label, nullptr);
    const CDuiString own = label->GetText();
    for (int width : {1000, 640}) {
        DuiLib::MoveWindow(wnd_->GetHWND(), 0, 0, width, 640);
        PumpFor(300);
        ASSERT_TRUE(Bar()->IsInView(entry));
        for (const DeviceModelRecord& model : g_DeviceModelTable) {
            const CDuiString name = model.ModelName;
            SCOPED_TRACE(testing::Message()
                         << name.ToUtf8() << ", entry " << entry->GetWidth() << " wide");
            entry->SetDeviceName(name);
            UiDriver::Paint(wnd_->GetHWND());
            EXPECT_EQ(name, entry->GetToolTip());
            const RECT pad = label->GetTextPadding();
            const int room = label->GetWidth() - pad.left - pad.right;
            const int high = label->GetHeight() - pad.top - pad.bottom;
            const TTextLines lines = CRenderEngine::GetTextLines(Pm(), name, label->GetFont(),
                                                                 label->GetTextStyle(), room, high);
            EXPECT_FALSE(lines.brokenInWord);
            EXPECT_FALSE(lines.ellipsized) << "the name is whole";
            EXPECT_LE(lines.size.cx, room);
            EXPECT_LE(lines.size.cy, high);
            CDuiString whole;
            for (std::size_t i = 0; i < lines.lines.size(); ++i) {
                const CDuiString& line = lines.lines[i];
                whole += line;
                if (i + 1 < lines.lines.size()) {
                    ASSERT_FALSE(line.IsEmpty());
                    const wchar_t last = line.GetData()[line.GetLength() - 1];
                    EXPECT_TRUE(last == L'_' || last == L' ') << "line " << line.ToUtf8();
                }
            }
            EXPECT_EQ(name, whole);
        }
    }
    entry->SetDeviceName(own);
    DuiLib::MoveWindow(wnd_->GetHWND(), 0, 0, 1000, 640);
    Shoot("device_bar_model_names");
    ShootClose("device_bar_model_names_close", Bar(), Bar());
    DuiLib::MoveWindow(wnd_->GetHWND(), 0, 0, 640, 640);
    Shoot("device_bar_model_names_narrow");
}

// Keys of the keyboard's picture given other functions name them in place of their legends, each
// inside its key's frame: short names whole, longer ones in a smaller face or on two lines, the
// longest cut at the end; a key's tip holds its function's whole name.
TEST_P(BarOnScreen, AssignedKeysNameTheirFunctionsInsideTheirKeys) {
    Open(kFiveDevices, 5);
    devices::CDeviceOptionUI* entry = FirstShown(HidKindKeyboard);
    ASSERT_NE(entry, nullptr);
    Click(entry);
    auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(entry->GetDevice());
    ASSERT_NE(kb, nullptr);
    ASSERT_EQ(kb, wnd_->GetCurrentDevice());
    Click(pages::FindInSubtree(kb, L"key_Op_tab"));
    ASSERT_EQ(kb->GetFunctionMode(), 2);
    auto text = [](const wchar_t* id) {
        return CDuiString(CResourceManager::GetInstance()->GetText(id));
    };
    const struct {
        int key;
        CDuiString function;
    } keys[] = {
        {1, text(L"media_play")},
        {2, text(L"close_text")},
        {3, L"Macro#1"},
        {4, text(L"media_calc")},
        {5, text(L"media_vol_add")},
        {6, text(L"web_text")},
        {7, text(L"media_prev")},
        {8, L"Raid opener, second pull"},
        {55, text(L"media_next")},
        {75, L"Raid opener, second pull"},
        {108, text(L"show_window")},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(testing::Message() << "key " << k.key << ": " << k.function.ToUtf8());
        kb->ShowKeyAssignmentText(k.function, k.key);
        pages::CDeviceKeyButtonUI* button = kb->GetKeyButton(k.key);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(k.function, button->GetFunctionText());
        EXPECT_GE(button->GetUserToolText().Find(k.function), 0) << "the tip holds it whole";
    }
    UiDriver::Paint(wnd_->GetHWND());
    for (const auto& k : keys) {
        SCOPED_TRACE(testing::Message() << "key " << k.key << ": " << k.function.ToUtf8());
        pages::CDeviceKeyButtonUI* button = kb->GetKeyButton(k.key);
        const pages::KeyLegendFit& fit = button->GetShownFit();
        const RECT item = button->GetPos();
        EXPECT_GT(fit.rc.left, item.left);
        EXPECT_GT(fit.rc.top, item.top);
        EXPECT_LT(fit.rc.right, item.right);
        EXPECT_LT(fit.rc.bottom, item.bottom);
        const TTextLines laid =
            CRenderEngine::GetTextLines(Pm(), k.function, fit.font, fit.style,
                                        fit.rc.right - fit.rc.left, fit.rc.bottom - fit.rc.top);
        EXPECT_LE(laid.size.cx, fit.rc.right - fit.rc.left);
        EXPECT_LE(laid.size.cy, fit.rc.bottom - fit.rc.top);
        EXPECT_GE(Pm()->GetFontInfo(fit.font)->iSize, pages::kKeyLegendFloorSize);
    }
    Shoot("key_page_function_names");
    ShootClose("key_page_function_names_close", kb->GetKeyButton(1), kb->GetKeyButton(8));
    ShootClose("key_page_function_names_close_wide", kb->GetKeyButton(55), kb->GetKeyButton(75));
    // The pointer rests on a key whose name was cut: its tip shows the whole name.
    CToolTipWnd* tip = TipOver(kb->GetKeyButton(8));
    ASSERT_TRUE(tip != nullptr && tip->IsTipShown());
    EXPECT_GE(CDuiString(tip->GetText()).Find(L"Raid opener, second pull"), 0);
    Shoot("key_page_function_name_tip");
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
