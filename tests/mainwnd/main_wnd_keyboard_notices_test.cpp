// What the model keyboard on its cable does by itself reaching the real main window: a profile
// slot switched on the keyboard shows that slot's settings on the page, a preset colour picked
// there is previewed, the light switched off darkens the picture and switched on lights it
// again, a key pressed in the reactive mode lights that key on the picture; and a language chosen
// in the settings window relabels the keys, chooses the keyboard's picture again, tells the
// keyboard class and writes the keyboard's configuration, while the picture keeps its light.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "pages/DevicePictureUI.h"
#include "pages/LightControlUI.h"
#include "platform/core/Settings.h"
#include "tests/mainwnd/ActionsFixture.h"
#include "update/SetWnd.h"

namespace {

using namespace mainwndtest;
using devices::CQuenmarkKeyboardDevice;

constexpr int kBlockSize = sim::kSimConfigBlockSize;

class KeyboardNoticesTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        kb_ = PlugKeyboard();
        ASSERT_NE(kb_, nullptr);
        ASSERT_TRUE(kb_->IsNotifyOpen(CQuenmarkKeyboardDevice::kWiredNotify));
        page_ = kb_->GetLightPage();
        ASSERT_NE(page_, nullptr);
    }
    // Pumps the UI thread and moves the virtual clock 10 ms at a time (the entry's frame timer,
    // the light thread's ticks) until done; false after a bound (of steps, each at least 2 ms:
    // the device's replies and the light thread take real time, more of it on a busy machine).
    bool Until(const std::function<bool()>& done, int steps = 3000) {
        for (int i = 0; i < steps; ++i) {
            msg::PumpMessages();
            if (done()) {
                return true;
            }
            UiDriver::Advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        msg::PumpMessages();
        return done();
    }
    // The LEDs of the layout the picture shows: those whose light button is a key of the shown
    // layout (the keys of a layout shown before keep the LEDs this one has no key for, out of
    // sight).
    int LayoutLeds() {
        int leds = 0;
        for (int n = 0; n < kb_->GetLedCount(); ++n) {
            const pages::CDeviceKeyButtonUI* b = kb_->GetLightButton(n);
            leds += b != nullptr && b->GetParent() == kb_->GetSelectPanel() ? 1 : 0;
        }
        return leds;
    }
    // Every key of the shown layout lit in the colour, and no other key lit: a light over the
    // whole keyboard as the picture shows it once every key has had its frame (an effect that has
    // started lights its keys over a few frames).
    bool LayoutLitIn(DWORD colour) {
        for (int n = 0; n < kb_->GetLedCount(); ++n) {
            const pages::CDeviceKeyButtonUI* b = kb_->GetLightButton(n);
            if (b != nullptr && b->GetParent() == kb_->GetSelectPanel() &&
                (b->GetLightLevel() <= 0 || b->GetLightColor() != colour)) {
                return false;
            }
        }
        return LitButtons() == LayoutLeds();
    }
    // Until every key of the shown layout is lit in the colour (see LayoutLitIn).
    bool UntilLayoutLitIn(DWORD colour) {
        return Until([&] { return LayoutLitIn(colour); });
    }
    // The picture's light buttons that show a light.
    int LitButtons() {
        int lit = 0;
        for (int n = 0; n < kb_->GetLedCount(); ++n) {
            pages::CDeviceKeyButtonUI* b = kb_->GetLightButton(n);
            lit += b != nullptr && b->GetLightLevel() > 0 && b->GetLightColor() != 0 ? 1 : 0;
        }
        return lit;
    }
    // Slot p's block in the keyboard's memory gets a mode code and a colour.
    void SetSlotBlock(int p, int mode, BYTE r, BYTE g, BYTE b) {
        kbSim_.device->EditMemory([=](sim::SimCommandMemory& m) {
            const std::size_t at = static_cast<std::size_t>(p * kBlockSize);
            m.settings[at + 1] = static_cast<std::uint8_t>(mode);
            m.settings[at + 6] = r;
            m.settings[at + 7] = g;
            m.settings[at + 8] = b;
        });
    }
    std::vector<std::wstring> ShownColour() {
        return {page_->GetColorEditR().str(), page_->GetColorEditG().str(),
                page_->GetColorEditB().str()};
    }

    CQuenmarkKeyboardDevice* kb_ = nullptr;
    pages::CLightControlUI* page_ = nullptr;
};

TEST_F(KeyboardNoticesTest, SlotSwitchPresetColourAndLightSwitchMadeOnTheKeyboardShowOnItsPage) {
    // Slot 3 holds the static mode in (10, 20, 30), slot 4 the custom colour mode in (40, 50, 60).
    SetSlotBlock(3, 6, 10, 20, 30);
    SetSlotBlock(4, 19, 40, 50, 60);

    ASSERT_TRUE(sim::SwitchKeyboardSlot(kbSim_, false, 3));
    ASSERT_TRUE(Until([&] { return page_->GetMode() == 6; }));
    EXPECT_EQ(kb_->GetKeyboardSettings().slot, 3);
    EXPECT_EQ(ShownColour(), (std::vector<std::wstring>{L"10", L"20", L"30"}));
    EXPECT_EQ(kb_->GetLightInfo().Red, 10);
    // The static colour is on the picture, on every key of its layout.
    const DWORD colour = pages::CDeviceKeyButtonUI::PackLedColor(10, 20, 30);
    ASSERT_TRUE(UntilLayoutLitIn(colour)) << LitButtons() << " of " << LayoutLeds() << " keys lit";
    const int lit = LitButtons();
    ASSERT_GT(lit, 100);

    // The keyboard's light off: the picture goes dark; on again: it shows the light again.
    ASSERT_TRUE(sim::SetKeyboardLight(kbSim_, false, false));
    ASSERT_TRUE(Until([&] { return kb_->GetDeviceLightEnabled() == 0 && LitButtons() == 0; }));
    // A notice naming no device of the window changes nothing.
    int stranger = 0;
    Send(mainwnd::WM_DEVICE_LIGHT_ENABLED_MSG, reinterpret_cast<WPARAM>(&stranger), 0x0801);
    EXPECT_EQ(kb_->GetDeviceLightEnabled(), 0);
    ASSERT_TRUE(sim::SetKeyboardLight(kbSim_, false, true));
    ASSERT_TRUE(UntilLayoutLitIn(colour)) << lit << " " << LitButtons();
    EXPECT_EQ(kb_->GetDeviceLightEnabled(), 1);

    // In the custom colour mode a preset colour picked on the keyboard is previewed on the page;
    // the keyboard's own colour stays.
    ASSERT_TRUE(sim::SwitchKeyboardSlot(kbSim_, false, 4));
    ASSERT_TRUE(Until([&] { return page_->GetMode() == 19; }));
    EXPECT_EQ(ShownColour(), (std::vector<std::wstring>{L"40", L"50", L"60"}));
    ASSERT_TRUE(sim::PickKeyboardPresetColour(kbSim_, false, 5));  // (0, 0, 255)
    ASSERT_TRUE(Until([&] { return page_->GetColorEditB() == L"255"; }));
    EXPECT_EQ(ShownColour(), (std::vector<std::wstring>{L"0", L"0", L"255"}));
    EXPECT_EQ(kb_->GetLightInfo().Blue, 60);
}

TEST_F(KeyboardNoticesTest, AKeyPressedInTheReactiveModeLightsThatKeyOnThePicture) {
    // The reactive mode chosen on the page, as a user does.
    auto* modes = dynamic_cast<CComboUI*>(pages::FindInSubtree(kb_, L"light_combo_modeSelect"));
    ASSERT_NE(modes, nullptr);
    modes->SelectItem(7, false, false);
    pm()->SendNotify(modes, L"itemselect");
    ASSERT_EQ(kb_->GetLightInfo().SelectItem, 7);
    ASSERT_TRUE(Until([&] { return LitButtons() == 0; })) << "nothing lit before a key is pressed";

    const int key = 30;
    pages::CDeviceKeyButtonUI* button = kb_->GetLightButton(key);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(sim::PressKeyboardKey(kbSim_, false, kb_->Wire().LedPosition(key), true));
    ASSERT_TRUE(Until([&] { return button->GetLightLevel() > 0; }));
    EXPECT_NE(button->GetLightColor(), 0u);
    EXPECT_EQ(LitButtons(), 1) << "only the pressed key";
    ASSERT_TRUE(sim::PressKeyboardKey(kbSim_, false, kb_->Wire().LedPosition(key), false));
    EXPECT_TRUE(Until([&] { return button->GetLightLevel() == 0; }, 3000))
        << "released, it fades out";
}

// ---- the language ----

class KeyboardLanguageTest : public KeyboardNoticesTest {
protected:
    void SetUp() override {
        // The settings window's update check asks a port where nothing listens.
        core::SettingsSetString(L"UpdateService", L"http://127.0.0.1:1/api/");
        KeyboardNoticesTest::SetUp();
    }
    // Chooses language n in the settings window opened from the title bar, runs then what is
    // given while the window is still open, and closes it.
    void ChooseLanguage(int n, const std::function<void()>& thenWhileOpen = nullptr) {
        bool chosen = false;
        msg::PostToUiThread([&] {
            for (CPaintManagerUI* m : CPaintManagerUI::GetPaintManagers()) {
                auto* set =
                    dynamic_cast<update::CSetWnd*>(CWindowWnd::FromHandle(m->GetPaintWindow()));
                if (set == nullptr) {
                    continue;
                }
                UiDriver::Paint(set->GetHWND());
                auto* box = dynamic_cast<CComboUI*>(
                    UiDriver::Find(set->GetHWND(), L"Language_combox_info"));
                ASSERT_NE(box, nullptr);
                box->SelectItem(n);
                chosen = true;
                if (thenWhileOpen) {
                    thenWhileOpen();
                }
                UiDriver::Click(set->GetHWND(), L"closebtn");
            }
        });
        ASSERT_TRUE(UiDriver::Click(hwnd(), L"setbtn"));
        msg::PumpMessages();
        ASSERT_TRUE(chosen);
    }
};

TEST_F(KeyboardLanguageTest, ALanguageChosenInTheSettingsWindowReachesTheCurrentKeyboard) {
    ASSERT_EQ(wnd_->GetAppliedLanguage(), 1);
    EXPECT_EQ(CQuenmarkKeyboardDevice::GetLanguageIndex(), 1) << "set when the window starts";
    pages::CDeviceKeyButtonUI* esc = kb_->GetKeyButton(0);
    ASSERT_NE(esc, nullptr);
    const std::wstring english = esc->GetUserToolText().str();
    ASSERT_NE(english.find(L" is set to "), std::wstring::npos) << CDuiString(english).ToUtf8();
    // The picture was left on another layout page; the language change chooses the keyboard's.
    const int own = kb_->GetShownKeyLayout();
    kb_->ShowKeyLayout(own + 1);
    kb_->GetDeviceOption()->SetStatusControl(nullptr);
    kbSim_.device->ClearReceived();

    ChooseLanguage(0);
    EXPECT_EQ(wnd_->GetAppliedLanguage(), 0);
    EXPECT_EQ(CQuenmarkKeyboardDevice::GetLanguageIndex(), 0);
    EXPECT_EQ(kb_->GetShownKeyLayout(), own);
    EXPECT_EQ(kb_->GetDeviceOption()->GetStatusControl(), kb_->GetSelectPanel());
    const std::wstring chinese = esc->GetUserToolText().str();
    EXPECT_NE(chinese.find(L"设置为"), std::wstring::npos) << CDuiString(chinese).ToUtf8();
    EXPECT_GT(Requests(*kbSim_.device, {0x06}), 0) << "the configuration block was written";
}

// The settings window takes the focus from the main window, whose picture then gets no frames
// until the window is active again. A language chosen there binds the keyboard's picture again;
// the picture keeps showing the light it showed, whether the same keys are bound again or the
// keys of its own layout take the LEDs over from another layout's keys.
TEST_F(KeyboardLanguageTest, ThePictureKeepsItsLightWhileTheSettingsWindowIsOpen) {
    SetSlotBlock(3, 6, 200, 40, 90);
    ASSERT_TRUE(sim::SwitchKeyboardSlot(kbSim_, false, 3));
    ASSERT_TRUE(Until([&] { return page_->GetMode() == 6; }));
    const DWORD shown = pages::CDeviceKeyButtonUI::PackLedColor(200, 40, 90);
    ASSERT_TRUE(UntilLayoutLitIn(shown)) << LitButtons() << " of " << LayoutLeds() << " keys lit";
    const int lit = LitButtons();
    ASSERT_GT(lit, 100);
    struct Light {
        DWORD colour;
        int level;
        bool on;
        bool operator==(const Light&) const = default;
    };
    auto picture = [&] {
        std::vector<Light> out;
        for (int n = 0; n < kb_->GetLedCount(); ++n) {
            const pages::CDeviceKeyButtonUI* b = kb_->GetLightButton(n);
            out.push_back(b != nullptr
                              ? Light{b->GetLightColor(), b->GetLightLevel(), b->IsLightOn()}
                              : Light{});
        }
        return out;
    };
    const int own = kb_->GetShownKeyLayout();
    const struct {
        const char* what;
        int layout;  // the layout shown before the language is chosen
        int language;
    } cases[] = {
        {"its own layout shown", own, 0},
        {"another layout shown", own + 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kb_->ShowKeyLayout(c.layout);
        // Each layout lights the LEDs of its own keys.
        ASSERT_TRUE(UntilLayoutLitIn(shown))
            << LitButtons() << " of " << LayoutLeds() << " keys lit";
        const int litHere = LitButtons();
        ASSERT_GT(litHere, 100);
        const std::vector<Light> before = picture();
        ASSERT_EQ(std::count_if(before.begin(), before.end(),
                                [&](const Light& l) { return l.on && l.colour == shown; }),
                  litHere);
        std::vector<Light> open;
        ChooseLanguage(c.language, [&] {
            // The desktop has made the settings window the active one.
            Send(WM_ACTIVATE, WA_INACTIVE);
            for (int i = 0; i < 50; ++i) {
                UiDriver::Advance(10);
                msg::PumpMessages();
            }
            open = picture();
        });
        ASSERT_EQ(wnd_->GetAppliedLanguage(), c.language);
        EXPECT_EQ(kb_->GetShownKeyLayout(), own);
        EXPECT_TRUE(open == before) << "the picture lost its light";
        Send(WM_ACTIVATE, WA_ACTIVE);
        EXPECT_TRUE(UntilLayoutLitIn(shown))
            << LitButtons() << " of " << LayoutLeds() << " keys lit";
        EXPECT_EQ(LitButtons(), lit);
    }
}

}  // namespace
