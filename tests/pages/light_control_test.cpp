// The lighting page: the panels each light mode leaves editable per device kind, values shown
// with the setters coming back through the getters, and the frame on the colour shown.
#include <cstdlib>
#include <functional>

#include "tests/pages/LightPageFixture.h"

namespace pagetest {
namespace {

using pages::CLightControlUI;

// Enabled state of the seven-colour option and of the colour, palette, brightness, speed and
// direction panels, as the digits of a string in that order.
const wchar_t* const kPanels[] = {L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout",
                                  L"deng_light_layout", L"deng_speed_layout", L"deng_fx_layout"};

// modes lists the modes that share one row; enabled holds one digit per entry of kPanels, in its
// order; same says whether the same-mode marker shows when the flag is nonzero.
struct PanelCase {
    std::vector<int> modes;
    const char* enabled;  // 7c col pal bri spd dir
    bool same;
};

// Mouse pads and headsets (kinds 3 and 7).
const PanelCase kPadCases[] = {
    {{0}, "111111", false},          {{1}, "000110", true},        {{2, 4}, "111110", true},
    {{3}, "011100", true},           {{5, 6, 7}, "000000", false}, {{8}, "000000", true},
    {{9, 10, 200}, "000000", false},
};

// Mice (kind 2).
const PanelCase kMouseCases[] = {
    {{0, 5}, "111111", false},        {{1}, "000110", true},
    {{2, 4, 6}, "111110", true},      {{3}, "011100", true},
    {{7, 8}, "000110", false},        {{9}, "000000", true},
    {{10, 11, 255}, "000000", false},
};

// LightLayoutTest checks the panels of one device kind and mode at a time.
class LightLayoutTest : public LightPageTest {
protected:
    // Applies mode on the page (with and without the same-mode flag) and compares every panel.
    void Check(int kind, int mode, const std::string& enabled, bool same) {
        // SCOPED_TRACE adds the kind and the mode to every failure reported inside Check.
        SCOPED_TRACE("kind " + std::to_string(kind) + " mode " + std::to_string(mode));
        page_->SetDeviceKind(kind);
        // Both flag values are run so that the marker is checked both hidden and shown; the flag
        // is set before SetMode, which applies it.
        for (int flag : {0, 1}) {
            page_->SetSameModeFlag(flag);
            page_->SetMode(mode);
            // The effect layout stays enabled in every mode and kind tried.
            EXPECT_TRUE(Ctl(L"lighteffect_layout")->IsEnabled());
            for (int i = 0; i < 6; ++i) {
                // Digit i of enabled is panel i: for example, mouse mode 1 with "000110" enables
                // only the brightness and speed panels.
                EXPECT_EQ(Ctl(kPanels[i])->IsEnabled(), enabled[static_cast<size_t>(i)] == '1')
                    << CDuiString(kPanels[i]).ToUtf8();
            }
            // What the user touches follows its panel: a mode without speed or direction
            // leaves their controls disabled.
            EXPECT_EQ(Ctl(L"deng_speed_slider")->IsEnabled(), enabled[4] == '1');
            EXPECT_EQ(Ctl(L"deng_FX_Op")->IsEnabled(), enabled[5] == '1');
            EXPECT_EQ(Ctl(L"deng_Color_Pallet")->IsEnabled(), enabled[2] == '1');
            // The marker shows only when the row allows it and the flag is nonzero: pad mode 1
            // with flag 1 shows it, pad mode 0 with flag 1 does not.
            EXPECT_EQ(Ctl(L"deng_same_mode")->IsVisible(), same && flag != 0)
                << "same-mode flag " << flag;
        }
    }
};

// Kinds 3 and 7 share one table; modes 9, 10 and 200 lie past the table's modes and disable every
// panel.
TEST_F(LightLayoutTest, MousePadAndHeadsetModesSwitchThePanelsOfTheirTable) {
    for (int kind : {3, 7}) {
        for (const PanelCase& c : kPadCases) {
            for (int mode : c.modes) {
                Check(kind, mode, c.enabled, c.same);
            }
        }
    }
}

// Mice use kind 2; modes 10, 11 and 255 disable every panel.
TEST_F(LightLayoutTest, MouseModesSwitchThePanelsOfTheirTable) {
    for (const PanelCase& c : kMouseCases) {
        for (int mode : c.modes) {
            Check(2, mode, c.enabled, c.same);
        }
    }
}

// Keyboards: also the speed panel's visibility, the direction panel shown with its enabled state,
// the keyboard-only panels and the direction captions.
struct KeyboardCase {
    std::vector<int> modes;
    // Seven digits: the first four as in kPanels, then speed enabled, speed shown, and direction,
    // which is enabled and shown together.
    const char* panels;  // 7c col pal bri spd-enabled spd-shown dir
    bool same;
    // c custom colours shown, z zone row shown, d colour panel disabled, h colour adjustment
    // hidden, a music row shown with the music colour page
    const char* extra;
    // For example, "clockwise" is checked as the raw text "light_set_clockwise_text".
    const char* first;  // caption keys without "light_set_" and "_text"
    const char* second;
};

// Modes 0, 20, 31 and 77 have no row of their own and disable every panel, and none of them shows
// the marker.
const KeyboardCase kKeyboardCases[] = {
    {{1, 2}, "1111111", false, "", "right_to_left", "left_to_right"},
    {{3, 24}, "1111111", false, "", "clockwise", "anticlockwise"},
    {{4}, "0001110", true, "dh", "right_to_left", "left_to_right"},
    {{5, 23}, "1111110", true, "", "right_to_left", "left_to_right"},
    {{6}, "1111000", true, "", "right_to_left", "left_to_right"},
    {{7, 8, 9, 10, 13, 14, 15, 16, 22, 25}, "1111110", false, "", "right_to_left", "left_to_right"},
    {{11}, "0001110", false, "dh", "right_to_left", "left_to_right"},
    {{12}, "0001111", false, "h", "down_to_up", "up_to_down"},
    {{17}, "0001100", false, "zdh", "right_to_left", "left_to_right"},
    {{18}, "0001111", false, "dh", "outside_to_inside", "inside_to_outside"},
    {{19}, "0111000", false, "c", "right_to_left", "left_to_right"},
    {{21}, "1111111", false, "", "up_to_down", "down_to_up"},
    {{26}, "0001110", false, "d", "right_to_left", "left_to_right"},
    {{27}, "0001110", false, "", "right_to_left", "left_to_right"},
    {{28}, "0000000", true, "", "right_to_left", "left_to_right"},
    {{29}, "1111001", false, "a", "right_to_left", "left_to_right"},
    {{30}, "0001000", false, "d", "right_to_left", "left_to_right"},
    {{0, 20, 31, 77}, "0000000", false, "", "right_to_left", "left_to_right"},
};

TEST_F(LightLayoutTest, KeyboardModesSwitchPanelsKeyboardRowsAndCaptions) {
    page_->SetDeviceKind(1);
    for (const KeyboardCase& c : kKeyboardCases) {
        for (int mode : c.modes) {
            for (int flag : {0, 1}) {
                SCOPED_TRACE("mode " + std::to_string(mode) + " flag " + std::to_string(flag));
                page_->SetSameModeFlag(flag);
                page_->SetMode(mode);
                // has tells whether the row's extra string holds a letter; an empty extra means no
                // keyboard-only row is shown and the colour panel stays enabled.
                const std::string p = c.panels;
                const std::string extra = c.extra;
                auto has = [&](char x) { return extra.find(x) != std::string::npos; };
                EXPECT_TRUE(Ctl(L"lighteffect_layout")->IsEnabled());
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(Ctl(kPanels[i])->IsEnabled(), p[static_cast<size_t>(i)] == '1')
                        << CDuiString(kPanels[i]).ToUtf8();
                }
                EXPECT_EQ(Ctl(L"deng_speed_layout")->IsEnabled(), p[4] == '1');
                EXPECT_EQ(Ctl(L"deng_speed_slider")->IsEnabled(), p[4] == '1');
                // The speed panel can be hidden as well as disabled: mode 6 with "1111000"
                // disables and hides it.
                EXPECT_EQ(Ctl(L"deng_speed_layout")->IsVisible(), p[5] == '1');
                EXPECT_EQ(Ctl(L"deng_FX_Op")->IsEnabled(), p[6] == '1');
                EXPECT_EQ(Ctl(L"deng_fx_layout")->IsEnabled(), p[6] == '1');
                EXPECT_EQ(Ctl(L"deng_fx_layout")->IsVisible(), p[6] == '1');
                EXPECT_EQ(Ctl(L"deng_same_mode")->IsVisible(), c.same && flag != 0);
                EXPECT_EQ(Ctl(L"lightcustom_layout")->IsVisible(), has('c'));
                EXPECT_EQ(Ctl(L"light_combo_ZZCCmodeSelectLayout")->IsVisible(), has('z'));
                EXPECT_EQ(Ctl(L"light_color_layout")->IsEnabled(), !has('d'));
                EXPECT_TRUE(Ctl(L"light_color_layout")->IsVisible());
                EXPECT_EQ(Ctl(L"light_combo_AudiomodeSelectLayout")->IsVisible(), has('a'));
                auto* tabs = As<CTabLayoutUI>(L"light_color_tablayout");
                // Only mode 29, marked a, switches the colour tabs to the music page, 1; every
                // other mode leaves page 0.
                EXPECT_EQ(tabs->GetCurSel(), has('a') ? 1 : 0);
                // The adjustment panel lies on page 0; look at it there.
                tabs->SelectItem(0, false);
                EXPECT_EQ(Ctl(L"light_color_adjust_layout")->IsVisible(), !has('h'));
                // Captions are compared as raw language keys: mode 12 gives
                // "light_set_down_to_up_text" and "light_set_up_to_down_text".
                EXPECT_EQ(Ctl(L"deng_right_to_left_text")->GetRawText().ToUtf8(),
                          std::string("light_set_") + c.first + "_text");
                EXPECT_EQ(Ctl(L"deng_left_to_right_text")->GetRawText().ToUtf8(),
                          std::string("light_set_") + c.second + "_text");
            }
        }
    }
    // The captions are language keys, shown translated.
    page_->SetMode(3);
    // GetText gives the translation of the raw key that mode 3 set.
    EXPECT_EQ(Ctl(L"deng_right_to_left_text")->GetText(), L"Clockwise");
}

TEST_F(LightLayoutTest, OtherKindsLeaveThePanelsAsTheyAre) {
    // Mouse mode 9 first disables every panel, so any panel enabled later could only come from the
    // kinds below.
    page_->SetDeviceKind(2);
    page_->SetMode(9);
    // Mode 0 would enable every panel for a mouse, a pad or a headset, yet kinds 0, 4, 6 and 9
    // leave all of them disabled.
    for (int kind : {0, 4, 6, 9}) {
        page_->SetDeviceKind(kind);
        page_->SetMode(0);
        for (const wchar_t* panel : kPanels) {
            EXPECT_FALSE(Ctl(panel)->IsEnabled()) << kind;
        }
    }
}

TEST_F(LightLayoutTest, TheSameModeFlagReappliesTheSelectedMode) {
    FillModes(2, 1);
    page_->SetMode(3);
    // Mode 3 allows the marker for a mouse, but the flag is still 0, so it stays hidden.
    EXPECT_FALSE(Ctl(L"deng_same_mode")->IsVisible());
    page_->SetSameModeFlag(0x101);  // only the low byte counts
    EXPECT_EQ(page_->GetSameModeFlag(), 1);
    EXPECT_TRUE(Ctl(L"deng_same_mode")->IsVisible());
    // 0x100 has a low byte of 0, so the marker hides again.
    page_->SetSameModeFlag(0x100);
    EXPECT_FALSE(Ctl(L"deng_same_mode")->IsVisible());
}

class LightValuesTest : public LightPageTest {};

TEST_F(LightValuesTest, ModeListKeepsHiddenModesInPlaceAndSetsTheSliderMaxima) {
    FillModes(1, 0, 3);
    auto* combo = As<CComboUI>(L"light_combo_modeSelect");
    // The list holds 31 entries and hidden modes keep their place, so an item's index equals its
    // mode number.
    ASSERT_EQ(combo->GetCount(), 31);
    EXPECT_FALSE(combo->GetItemAt(0)->IsVisible()) << "mode 0 is hidden in the default list";
    EXPECT_FALSE(combo->GetItemAt(20)->IsVisible());
    EXPECT_TRUE(combo->GetItemAt(5)->IsVisible());
    // Visible items get the fixed height kModeItemHeight; their user data holds the language key
    // and their text shows its translation.
    EXPECT_EQ(combo->GetItemAt(5)->GetFixedHeight(), CLightControlUI::kModeItemHeight);
    EXPECT_EQ(combo->GetItemAt(5)->GetUserData(), L"light_mode_breathing");
    EXPECT_TRUE(combo->GetItemAt(5)->IsResourceText());
    EXPECT_EQ(combo->GetItemAt(5)->GetText(), L"Breathing");
    EXPECT_FALSE(Ctl(L"light_combo_custommodeSelect")->IsVisible());
    // The slider maxima come from the fill: brightness 4, speed 3.
    EXPECT_EQ(As<CSliderUI>(L"deng_light_slider")->GetMaxValue(), 4);
    EXPECT_EQ(As<CSliderUI>(L"deng_speed_slider")->GetMaxValue(), 3);

    // A hidden mode still has its number.
    for (int mode : {20, 0, 7}) {
        page_->SetMode(mode);
        EXPECT_EQ(page_->GetMode(), mode);
        EXPECT_EQ(combo->GetCurSel(), mode);
    }
    // Speed 4 is above the slider's maximum of 3 and is held at 3.
    page_->SetSpeed(4);
    EXPECT_EQ(page_->GetSpeed(), 3) << "the slider keeps to its maximum";
    // A second fill replaces the list.
    page_->SetModeList({L"light_mode_static", L"light_mode_off"}, {1, 1}, 4, 4);
    // The second fill holds two items, so none of the 31 from the first fill remain.
    EXPECT_EQ(combo->GetCount(), 2);
}

TEST_F(LightValuesTest, LightInfoShownComesBackThroughTheGetters) {
    FillModes(1, 0);
    LightInfo info{};
    info.SelectItem = 12;
    info.Light = 3;
    info.Speed = 2;
    info.Fx = 1;
    info.MultiColor = 0;
    // 0x12, 0x34 and 0xFE show as 18, 52 and 254 in the edits and as 0xFF1234FE on the colour
    // button.
    info.Red = 0x12;
    info.Green = 0x34;
    info.Blue = 0xFE;
    info.ZZCCLedMode = 2;
    page_->SetLightInfo(info);
    EXPECT_EQ(page_->GetMode(), 12);
    EXPECT_EQ(page_->GetBrightness(), 3);
    EXPECT_EQ(page_->GetSpeed(), 2);
    EXPECT_EQ(page_->GetColorEditR(), L"18");
    EXPECT_EQ(page_->GetColorEditG(), L"52");
    EXPECT_EQ(page_->GetColorEditB(), L"254");
    EXPECT_EQ(Ctl(L"deng_colordp_btn")->GetBkColor(), 0xFF1234FEu);
    const DWORD palette = page_->GetPaletteColor();
    // The palette is only checked to within 2 in each channel against the record's colour.
    for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(static_cast<int>((palette >> shift) & 0xFF),
                    static_cast<int>((0xFF1234FEu >> shift) & 0xFF), 2)
            << "the palette holds the colour in its own steps";
    }
    EXPECT_EQ(page_->GetMultiColor(), 0);
    EXPECT_EQ(page_->GetZZCCMode(), 2);
    // Fx 1 reads back as direction 1 with the left option selected and the direction option
    // unselected.
    EXPECT_EQ(page_->GetDirection(), 1);
    EXPECT_TRUE(Selected(L"deng_FXL_check"));
    EXPECT_FALSE(Selected(L"deng_FXR_check"));
    EXPECT_FALSE(Selected(L"deng_FX_Op"));
    // Without the multicolour marker the preview label shows the blank image " ".
    EXPECT_EQ(Ctl(L"deng_label_Color_dp_1")->GetBkImage(), L" ");
    EXPECT_EQ(Ctl(L"deng_right_to_left_text")->GetRawText(), L"light_set_down_to_up_text")
        << "the mode's layout is applied";

    // The other direction, the multicolour marker and a colour without the high bytes.
    info.Fx = 0;
    info.MultiColor = 1;
    info.Red = 0;
    info.Green = 0;
    info.Blue = 7;
    // The record now has Fx 0 and the multicolour marker set, and colour 0x000007.
    page_->SetLightInfo(info);
    EXPECT_EQ(page_->GetDirection(), 0);
    EXPECT_FALSE(Selected(L"deng_FXL_check"));
    EXPECT_TRUE(Selected(L"deng_FXR_check"));
    EXPECT_TRUE(Selected(L"deng_FX_Op"));
    EXPECT_EQ(page_->GetMultiColor(), 1);
    EXPECT_EQ(Ctl(L"deng_label_Color_dp_1")->GetBkImage(), CLightControlUI::kColorPreviewImage);
    EXPECT_EQ(Ctl(L"deng_colordp_btn")->GetBkColor(), 0xFF000007u)
        << "the button keeps the record's colour under the marker";

    // Setting values raises no notification: the main window's handlers would store them again.
    NotifyRecorder recorder(&host_.pm());
    page_->SetLightInfo(info);
    page_->SelectPresetColor(4);
    page_->SetZZCCMode(1);
    page_->SetCustomMode(2);
    // An empty summary means none of the four setters raised a notification.
    EXPECT_EQ(recorder.Summary(), std::vector<std::wstring>{});
    EXPECT_EQ(page_->GetCustomMode(), 2);
}

TEST_F(LightValuesTest, PresetsAreAFixedTableAndOneIsSelectedAtATime) {
    const DWORD kTable[] = {0xFF81009F, 0xFFFFFF00, 0xFFFFAF00, 0xFFFD0302, 0xFFFF0ABC,
                            0xFF800FFC, 0xFF1142FC, 0xFF00FDFD, 0xFF00FD46, 0xFF7CFD1E};
    // GetPresetColor and the skin's option backgrounds both hold the same ten ARGB colours.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(CLightControlUI::GetPresetColor(i), kTable[i]) << i;
        // The skin shows the same colours.
        EXPECT_EQ(Ctl(L"color_option_" + std::to_wstring(i))->GetBkColor(), kTable[i]) << i;
    }
    // Out-of-range indices are clamped: -5 gives the first preset, 10 and 1 << 30 give the last.
    EXPECT_EQ(CLightControlUI::GetPresetColor(-5), kTable[0]);
    EXPECT_EQ(CLightControlUI::GetPresetColor(10), kTable[9]);
    EXPECT_EQ(CLightControlUI::GetPresetColor(1 << 30), kTable[9]);

    struct Case {
        int index;
        int selected;
    };
    // SelectPresetColor treats out-of-range indices differently from GetPresetColor: 12 and -1
    // both select preset 0, not the nearest end.
    for (const Case c : {Case{3, 3}, Case{12, 0}, Case{9, 9}, Case{-1, 0}}) {
        page_->SelectPresetColor(c.index);
        // Exactly one option is selected after each call.
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(Selected(L"color_option_" + std::to_wstring(i)), i == c.selected)
                << c.index << " " << i;
        }
    }
}

// The frame (a selected preset) marks the colour the page shows, whichever way it was shown: the
// preset of that colour, none when no preset has it, whatever was clicked or selected before.
TEST_F(LightValuesTest, TheFrameMarksThePresetOfTheColourShown) {
    FillModes(2, 1);
    // framed lists every selected preset, so an empty list means no frame and two entries would
    // mean two frames.
    auto framed = [this] {
        std::vector<int> out;
        for (int i = 0; i < CLightControlUI::kPresetCount; ++i) {
            if (Selected(L"color_option_" + std::to_wstring(i))) {
                out.push_back(i);
            }
        }
        return out;
    };
    // info splits an ARGB value into the record's bytes; the alpha byte is dropped and mode 1 is
    // shown.
    auto info = [](DWORD argb) {
        LightInfo l{};
        l.SelectItem = 1;
        l.Red = static_cast<BYTE>(argb >> 16);
        l.Green = static_cast<BYTE>(argb >> 8);
        l.Blue = static_cast<BYTE>(argb);
        return l;
    };
    const DWORD preset3 = CLightControlUI::GetPresetColor(3);
    struct Case {
        const char* what;
        std::function<void()> show;
        std::vector<int> framed;
    } cases[] = {
        {"a record of preset 3's colour", [&] { page_->SetLightInfo(info(preset3)); }, {3}},
        {"a record of another colour", [&] { page_->SetLightInfo(info(0xFF102030)); }, {}},
        {"a click selected preset 6", [&] { page_->SelectPresetColor(6); }, {6}},
        {"then a record of another colour", [&] { page_->SetLightInfo(info(0xFFFF0000)); }, {}},
        {"the palette at preset 8's colour",
         [&] { page_->SetPaletteColor(CLightControlUI::GetPresetColor(8)); },
         {8}},
        {"the palette one step off preset 8",
         [&] { page_->SetPaletteColor(CLightControlUI::GetPresetColor(8) + 1); },
         {}},
        {"the colour button at preset 0's colour, no alpha",
         [&] { page_->SetColorButtonColor(CLightControlUI::GetPresetColor(0) & 0xFFFFFF); },
         {0}},
        {"a record of preset 3's colour under the multicolour marker",
         [&] {
             LightInfo l = info(preset3);
             l.MultiColor = 1;
             page_->SetLightInfo(l);
         },
         {3}},
    };
    // Cases run in order on one page, so each starts from the previous one's state: the fourth
    // clears the frame the third set by a click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        EXPECT_EQ(framed(), c.framed);
    }
}

TEST_F(LightValuesTest, TwoPagesInOneWindowStayApart) {
    PageHost two{"<LightSetControlUI/><LightSetControlUI/>", 1000, 920};
    ASSERT_TRUE(two.Open());
    CControlUI* root = two.pm().GetRoot();
    // The first page is found by name; the second is taken as the root container's item 1, by
    // position.
    auto* a = dynamic_cast<CLightControlUI*>(pages::FindInSubtree(root, L"LightControlItem"));
    ASSERT_NE(a, nullptr);
    auto* container = dynamic_cast<CContainerUI*>(root);
    ASSERT_NE(container, nullptr);
    auto* b = dynamic_cast<CLightControlUI*>(container->GetItemAt(1));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    a->SetDeviceKind(1);
    b->SetDeviceKind(2);
    a->SetModeList(
        {L"light_mode_off", L"light_mode_wave", L"light_mode_colour_flow", L"light_mode_spiral"},
        {1, 1, 1, 1}, 4, 3);
    b->SetModeList({L"light_mode_wave", L"light_mode_spectrum"}, {1, 1}, 4, 4);
    LightInfo la{};
    la.SelectItem = 3;
    la.Light = 1;
    la.Red = 200;
    la.Fx = 1;
    LightInfo lb{};
    lb.SelectItem = 1;
    lb.Light = 4;
    lb.Blue = 9;
    a->SetLightInfo(la);
    b->SetLightInfo(lb);
    a->SelectPresetColor(6);
    b->SelectPresetColor(2);
    EXPECT_EQ(a->GetMode(), 3);
    EXPECT_EQ(b->GetMode(), 1);
    EXPECT_EQ(a->GetBrightness(), 1);
    EXPECT_EQ(b->GetBrightness(), 4);
    EXPECT_EQ(a->GetColorEditR(), L"200");
    // Page b's record has no red, so its edit reads "0" and not page a's 200.
    EXPECT_EQ(b->GetColorEditR(), L"0");
    EXPECT_EQ(a->GetDirection(), 1);
    EXPECT_EQ(b->GetDirection(), 0);
    EXPECT_EQ(
        dynamic_cast<CComboUI*>(pages::FindInSubtree(a, L"light_combo_modeSelect"))->GetCount(), 4);
    EXPECT_EQ(
        dynamic_cast<CComboUI*>(pages::FindInSubtree(b, L"light_combo_modeSelect"))->GetCount(), 2);
    auto selected = [](CControlUI* page, int i) {
        auto* o = dynamic_cast<COptionUI*>(
            pages::FindInSubtree(page, (L"color_option_" + std::to_wstring(i)).c_str()));
        return o->IsSelected();
    };
    EXPECT_TRUE(selected(a, 6));
    EXPECT_FALSE(selected(a, 2)) << "each page's presets are a group of their own";
    EXPECT_TRUE(selected(b, 2));
    EXPECT_FALSE(selected(b, 6));
    // Each page's layout follows its own kind and mode.
    EXPECT_EQ(pages::FindInSubtree(a, L"deng_right_to_left_text")->GetRawText(),
              L"light_set_clockwise_text");
    // Page b is a mouse in mode 1, whose row "000110" disables the seven-colour option. Page a is
    // a keyboard in mode 3, whose row "1111111" enables it, and its caption is clockwise.
    EXPECT_FALSE(pages::FindInSubtree(b, L"deng_7color_check")->IsEnabled());
    EXPECT_TRUE(pages::FindInSubtree(a, L"deng_7color_check")->IsEnabled());
    // Destroying the window while two is in scope ends both pages together.
    two.DestroyWindow();
}

}  // namespace
}  // namespace pagetest
