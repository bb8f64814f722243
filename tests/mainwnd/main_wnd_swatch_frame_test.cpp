// The frame on the colour swatches of the lighting page of the window's own keyboard, connected
// to a simulated keyboard: it follows the colour the page shows through every way that colour
// changes (the page's controls, profiles switched to and imported, the keyboard's own settings and
// previews).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "pages/LightControlUI.h"
#include "tests/mainwnd/ActionsFixture.h"

namespace {

using namespace mainwndtest;
using devices::CQuenmarkUSBDevice;

class SwatchFrame : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        kb_ = PlugKeyboard();
        ASSERT_NE(kb_, nullptr);
    }
    CComboUI* Combo() {
        return dynamic_cast<CComboUI*>(pages::FindInSubtree(kb_, L"device_profile_combo"));
    }

    devices::CQuenmarkKeyboardDevice* kb_ = nullptr;
};

// The frame on a colour swatch of the lighting page marks the colour the page shows, whichever
// way that colour came: a swatch clicked, a profile switched to (one imported too), the palette,
// a colour edit, a light mode change, the keyboard's settings read again, a colour the keyboard
// previews. It is on the swatch of that colour, or on none when no swatch has it.
TEST_F(SwatchFrame, MarksTheColourShownWhateverChangedIt) {
    namespace fs = std::filesystem;
    using pages::CLightControlUI;
    auto framed = [this] {
        std::vector<int> out;
        for (int i = 0; i < CLightControlUI::kPresetCount; ++i) {
            auto* swatch = dynamic_cast<COptionUI*>(
                pages::FindInSubtree(kb_, (L"color_option_" + std::to_wstring(i)).c_str()));
            EXPECT_NE(swatch, nullptr) << i;
            if (swatch != nullptr && swatch->IsSelected()) {
                out.push_back(i);
            }
        }
        return out;
    };
    auto notify = [this](const wchar_t* name, const wchar_t* type) {
        CControlUI* c = pages::FindInSubtree(kb_, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, type);
    };
    auto choose = [this](int profile) {
        Combo()->SelectItem1(profile, false, false);
        wnd_->ScheduleSelectedProfile();
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
    };
    const fs::path exported = xdg_.Root() / "Swatch 2.json";
    // The keyboard's own profile, then a new one (the default colour is no swatch's).
    boxes_.AnswerNext(Answer::Confirm);
    wnd_->AddProfile();
    ASSERT_EQ(ProfileNames(kb_).size(), 2u);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> framed;
    };
    const Step steps[] = {
        {"swatch 2 clicked", [&] { notify(L"color_option_2", L"click"); }, {2}},
        {"exported",
         [&] {
             chooser_->PushChosen(exported.string());
             notify(L"light_export_btn", L"click");
         },
         {2}},
        {"the new profile chosen", [&] { choose(1); }, {}},
        {"swatch 5 clicked there", [&] { notify(L"color_option_5", L"click"); }, {5}},
        {"the first profile chosen again", [&] { choose(0); }, {2}},
        {"the palette moved to swatch 1's colour",
         [&] {
             auto* palette =
                 dynamic_cast<CColorPaletteUI*>(pages::FindInSubtree(kb_, L"deng_Color_Pallet"));
             ASSERT_NE(palette, nullptr);
             palette->SetSelectColor(CLightControlUI::GetPresetColor(1));
             notify(L"deng_Color_Pallet", L"colorchanged");
         },
         {1}},
        {"red typed",
         [&] {
             pages::FindInSubtree(kb_, L"deng_edit_R")->SetText(L"1");
             notify(L"deng_edit_R", L"killfocus");
         },
         {}},
        {"swatch 6 clicked", [&] { notify(L"color_option_6", L"click"); }, {6}},
        {"the custom light mode chosen",
         [&] {
             auto* modes =
                 dynamic_cast<CComboUI*>(pages::FindInSubtree(kb_, L"light_combo_modeSelect"));
             ASSERT_NE(modes, nullptr);
             modes->SelectItem1(19, false, false);
             notify(L"light_combo_modeSelect", L"itemselect");
         },
         {6}},
        {"the settings read again after swatch 8's colour was set on the keyboard",
         [&] {
             kbSim_.device->EditMemory([](sim::SimCommandMemory& m) {
                 m.settings[6] = 0x00;  // slot 0's colour
                 m.settings[7] = 0xFD;
                 m.settings[8] = 0x46;
             });
             kb_->ReadDeviceSettings();
             kb_->RefreshDeviceUI();
         },
         {8}},
        {"the keyboard previews its yellow, swatch 1's colour",
         [&] {
             Send(devices::WM_DEVICE_PRESET_COLOR_MSG,
                  reinterpret_cast<WPARAM>(static_cast<CQuenmarkUSBDevice*>(kb_)), 2);
         },
         {1}},
        {"the keyboard previews its red, no swatch's colour",
         [&] {
             Send(devices::WM_DEVICE_PRESET_COLOR_MSG,
                  reinterpret_cast<WPARAM>(static_cast<CQuenmarkUSBDevice*>(kb_)), 0);
         },
         {}},
        {"the exported profile imported and chosen",
         [&] {
             chooser_->PushChosen(exported.string());
             notify(L"light_import_btn", L"click");
             ASSERT_EQ(ProfileNames(kb_).size(), 3u);
             choose(2);
         },
         {2}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(framed(), step.framed);
    }
}

}  // namespace
