// The lighting page's music section (which colour is edited, the seven-colour flag, the style) and
// pages whose skin lacks children: nothing throws or crashes, getters give neutral or kept values.
#include "tests/pages/LightPageFixture.h"

namespace pagetest {
namespace {

using pages::CLightControlUI;

AudioLightSettings Audio(BYTE mode, BYTE bkR, BYTE bkG, BYTE bkB, BYTE fgR, BYTE fgG, BYTE fgB,
                         BYTE seven, BYTE type) {
    return AudioLightSettings{mode, bkR, bkG, bkB, fgR, fgG, fgB, seven, type};
}

class LightAudioTest : public LightPageTest {
protected:
    void SetOptions(bool bk, bool fg) {
        As<COptionUI>(L"audio_BkColor_check")->Selected(bk, false);
        As<COptionUI>(L"audio_FgColor_check")->Selected(fg, false);
    }
};

// Type 1 shows the foreground: its bytes 200, 100 and 50 go into the R, G and B edits and onto the
// colour button as 0xFFC86432 (0xC8, 0x64, 0x32 under an opaque alpha), and the seven-colour
// option is enabled and follows the record's flag.
TEST_F(LightAudioTest, ShowingTheForegroundOrTheBackground) {
    page_->SetAudioLightInfo(Audio(2, 10, 20, 30, 200, 100, 50, 1, 1));
    EXPECT_EQ(As<CComboUI>(L"light_combo_audiomodeSelect")->GetCurSel(), 2);
    EXPECT_FALSE(Selected(L"audio_BkColor_check"));
    EXPECT_TRUE(Selected(L"audio_FgColor_check"));
    EXPECT_TRUE(Ctl(L"deng_7audiocolor_check")->IsEnabled());
    EXPECT_TRUE(Selected(L"deng_7audiocolor_check"));
    EXPECT_EQ(page_->GetLightAudioColor(0), L"200");
    EXPECT_EQ(page_->GetLightAudioColor(1), L"100");
    EXPECT_EQ(page_->GetLightAudioColor(2), L"50");
    // Indices outside 0 to 2, whether above or below, give an empty string and do not read any
    // edit.
    EXPECT_EQ(page_->GetLightAudioColor(3), L"");
    EXPECT_EQ(page_->GetLightAudioColor(-1), L"");
    EXPECT_EQ(Ctl(L"deng_audiocolordp_btn")->GetBkColor(), 0xFFC86432u);
    EXPECT_TRUE(Ctl(L"light_audiocolor_layout")->IsEnabled());
    EXPECT_TRUE(Ctl(L"audiocolorpallet_layout")->IsEnabled());

    // The background: the seven-colour option is disabled but keeps its state.
    page_->SetAudioLightInfo(Audio(3, 10, 20, 30, 200, 100, 50, 1, 0));
    EXPECT_TRUE(Selected(L"audio_BkColor_check"));
    EXPECT_FALSE(Selected(L"audio_FgColor_check"));
    EXPECT_FALSE(Ctl(L"deng_7audiocolor_check")->IsEnabled());
    EXPECT_TRUE(Selected(L"deng_7audiocolor_check"));
    EXPECT_EQ(page_->GetLightAudioColor(0), L"10");
    // With type 0 the background is shown instead: 10, 20 and 30 become 0x0A, 0x14 and 0x1E on the
    // button.
    EXPECT_EQ(Ctl(L"deng_audiocolordp_btn")->GetBkColor(), 0xFF0A141Eu);
    EXPECT_FALSE(Ctl(L"light_audiocolor_layout")->IsEnabled()) << "style 3 picks its own colours";
    EXPECT_FALSE(Ctl(L"audiocolorpallet_layout")->IsEnabled());
    // Style 4 enables the colour and palette layouts again, so only style 3 disables them among
    // the styles tried here.
    page_->SetAudioLightInfo(Audio(4, 10, 20, 30, 200, 100, 50, 0, 0));
    EXPECT_TRUE(Ctl(L"light_audiocolor_layout")->IsEnabled());
    EXPECT_TRUE(Ctl(L"audiocolorpallet_layout")->IsEnabled());
}

TEST_F(LightAudioTest, ReadingBackFollowsTheOptionsAndKeepsTheLastColours) {
    const AudioLightSettings shown = Audio(5, 10, 20, 30, 200, 100, 50, 1, 1);
    page_->SetAudioLightInfo(shown);
    // A read with flag 0 gives back exactly the record last shown, since no control has changed
    // yet.
    EXPECT_EQ(page_->GetAudioLightInfo(0), shown);

    // Without the refresh flag the colours stay as shown, whatever the button holds.
    Ctl(L"deng_audiocolordp_btn")->SetBkColor(0xFF0A0B0C);
    As<COptionUI>(L"deng_7audiocolor_check")->Selected(false, false);
    As<CComboUI>(L"light_combo_audiomodeSelect")->SelectItem1(6, false, false);
    // The style and the seven-colour flag are always taken from the controls (6 and unselected
    // here), while the colours stay as shown even though the button now holds 0x0A0B0C.
    EXPECT_EQ(page_->GetAudioLightInfo(0), Audio(6, 10, 20, 30, 200, 100, 50, 0, 1));

    // The refresh flag puts the button's colour into the colour being edited.
    EXPECT_EQ(page_->GetAudioLightInfo(1), Audio(6, 10, 20, 30, 0x0A, 0x0B, 0x0C, 0, 1));
    // Switching to the background option moves the button's 0x112233 into the background bytes and
    // sets the type to 0. The foreground keeps 0x0A0B0C from the previous read, so each read's
    // result becomes the page's record.
    SetOptions(true, false);
    Ctl(L"deng_audiocolordp_btn")->SetBkColor(0xFF112233);
    EXPECT_EQ(page_->GetAudioLightInfo(1), Audio(6, 0x11, 0x22, 0x33, 0x0A, 0x0B, 0x0C, 0, 0));
}

// Each case sets both options after showing a record of type previous, then reads the type back. A
// single selected option wins. With neither selected the one case gives 1 after 0. With both
// selected the type flips away from previous: 1 gives 0 and 0 gives 1.
TEST_F(LightAudioTest, BothOptionsSelectedMeansTheNewlySelectedOneWins) {
    struct Case {
        bool bk;
        bool fg;
        BYTE previous;
        BYTE expected;
    };
    const Case cases[] = {
        {false, true, 0, 1}, {false, false, 0, 1}, {true, false, 1, 0},
        {true, true, 1, 0},  {true, true, 0, 1},
    };
    for (const Case& c : cases) {
        page_->SetAudioLightInfo(Audio(1, 0, 0, 0, 0, 0, 0, 0, c.previous));
        SetOptions(c.bk, c.fg);
        EXPECT_EQ(page_->GetAudioLightInfo(0).ColorTypeFlags, c.expected)
            << c.bk << c.fg << " after " << int{c.previous};
    }
    // The page keeps what it read: a second read with both still selected flips back.
    page_->SetAudioLightInfo(Audio(1, 0, 0, 0, 0, 0, 0, 0, 1));
    SetOptions(true, true);
    // The first read flips 1 to 0 and stores 0, so the second read with the same options flips 0
    // back to 1.
    EXPECT_EQ(page_->GetAudioLightInfo(0).ColorTypeFlags, 0);
    EXPECT_EQ(page_->GetAudioLightInfo(0).ColorTypeFlags, 1);
}

TEST_F(LightAudioTest, NoStyleSelectedKeepsThePreviousStyle) {
    page_->SetAudioLightInfo(Audio(4, 1, 2, 3, 4, 5, 6, 0, 1));
    // Index -1 clears the selection; taken as a BYTE, GetCurSel's -1 would become 255, so the page
    // keeps the style it showed, 4.
    As<CComboUI>(L"light_combo_audiomodeSelect")->SelectItem1(-1, false, false);
    EXPECT_EQ(page_->GetAudioLightInfo(1).AudioMode, 4) << "never style 255";
}

TEST_F(LightAudioTest, AudioPresetsAndThePaletteAreReadFromTheSkin) {
    DebugLines debug;
    // Preset 3 is read from the skin control audiocolor_option_3, and the debug log names that
    // control and the function that read it.
    EXPECT_EQ(page_->GetAudioColorOption(3), 0xFF00FF00u);
    EXPECT_NE(debug.lines.find("audiocolor_option_3 GetLightAudioColor"), std::string::npos);
    // Indices 10 and -1 lie outside the presets and give 0 rather than a colour.
    EXPECT_EQ(page_->GetAudioColorOption(10), 0u);
    EXPECT_EQ(page_->GetAudioColorOption(-1), 0u);
    As<CColorPaletteUI>(L"deng_audioColor_Pallet")->SetSelectColor(0xFFFF0000);
    EXPECT_EQ(page_->GetAudioPaletteColor(), 0xFFFF0000u);
}

// Removes the named child from the page before the page first looks it up.
void RemoveChild(CControlUI* page, const wchar_t* name) {
    // A failed ASSERT in this void helper returns only from the helper, so the calling test runs
    // on and its later expectations report the failure too.
    CControlUI* child = pages::FindInSubtree(page, name);
    ASSERT_NE(child, nullptr) << CDuiString(name).ToUtf8();
    auto* parent = dynamic_cast<CContainerUI*>(child->GetParent());
    ASSERT_NE(parent, nullptr);
    parent->Remove(child);
}

class LightMissingChildTest : public PageTest,
                              public ::testing::WithParamInterface<const wchar_t*> {};

// Each parameter names one child of the music section that is removed before the page is used.
TEST_P(LightMissingChildTest, TheAudioSectionWithoutAChildKeepsItsRecord) {
    PageHost host{"<LightSetControlUI/>", 1000, 460};
    ASSERT_TRUE(host.Open());
    auto* page = host.Find<CLightControlUI>(L"LightControlItem");
    RemoveChild(page, GetParam());
    DebugLines debug;
    const AudioLightSettings kept = Audio(2, 10, 20, 30, 40, 50, 60, 1, 1);
    page->SetAudioLightInfo(kept);
    // The shown record comes back whole with either flag, although one control it needs is
    // missing.
    EXPECT_EQ(page->GetAudioLightInfo(1), kept);
    EXPECT_EQ(page->GetAudioLightInfo(0), kept);
    const std::wstring name = GetParam();
    // rfind with position 0 is a starts-with test: only a removed colour edit makes
    // GetLightAudioColor(0) give an empty string and log its own message.
    if (name.rfind(L"deng_audioedit_", 0) == 0) {
        EXPECT_EQ(page->GetLightAudioColor(0), L"");
        EXPECT_NE(debug.lines.find("GetLightAudioColor control is NULL"), std::string::npos);
    } else {
        EXPECT_NE(debug.lines.find("control is NULL"), std::string::npos);
    }
    // The window is destroyed while host is still in scope.
    host.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(EachRequiredChild, LightMissingChildTest,
                         ::testing::Values(L"light_combo_audiomodeSelect", L"deng_audiocolordp_btn",
                                           L"deng_7audiocolor_check", L"audio_BkColor_check",
                                           L"audio_FgColor_check", L"deng_audioedit_G"));

// The skin holds one label and no page children, so every setter runs against missing controls.
// Selections read -1, sliders and flags read 0, edits read empty, palettes read opaque black
// 0xFF000000, and the music record is kept exactly as given.
TEST_F(PageTest, APageWithoutChildrenGivesNeutralValuesAndChangesNothing) {
    PageHost host{"<LightControl name=\"LightControlItem\"><Label name=\"only\"/></LightControl>"};
    ASSERT_TRUE(host.Open());
    auto* page = host.Find<CLightControlUI>(L"LightControlItem");
    ASSERT_NE(page, nullptr);
    DebugLines debug;
    page->SetDeviceKind(1);
    page->SetModeList({L"light_mode_off"}, {1}, 4, 4);
    LightInfo info{};
    info.SelectItem = 29;
    page->SetLightInfo(info);
    page->SetSameModeFlag(1);
    page->SelectPresetColor(3);
    page->SetPaletteColor(0xFF123456);
    page->SetColorEditR(L"5");
    page->SetAudioLightInfo(Audio(1, 2, 3, 4, 5, 6, 7, 1, 0));
    EXPECT_EQ(page->GetMode(), -1);
    EXPECT_EQ(page->GetCustomMode(), -1);
    EXPECT_EQ(page->GetZZCCMode(), -1);
    EXPECT_EQ(page->GetBrightness(), 0);
    EXPECT_EQ(page->GetSpeed(), 0);
    EXPECT_EQ(page->GetColorEditR(), L"");
    EXPECT_EQ(page->GetColorEditB(), L"");
    EXPECT_EQ(page->GetPaletteColor(), 0xFF000000u);
    EXPECT_EQ(page->GetMultiColor(), 0);
    EXPECT_EQ(page->GetDirection(), 0);
    EXPECT_EQ(page->GetAudioLightInfo(1), Audio(1, 2, 3, 4, 5, 6, 7, 1, 0));
    EXPECT_EQ(page->GetLightAudioColor(1), L"");
    EXPECT_EQ(page->GetAudioColorOption(0), 0u);
    EXPECT_EQ(page->GetAudioPaletteColor(), 0xFF000000u);
    // The log names the first missing control looked up, the mode combo.
    EXPECT_NE(debug.lines.find("lighting page: no control light_combo_modeSelect"),
              std::string::npos);
    host.DestroyWindow();
}

}  // namespace
}  // namespace pagetest
