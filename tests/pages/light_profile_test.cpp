// The lighting page in the chain the program runs: the keyboard object fills its mode list from
// "default_light.json" and shows its profile's light setting; the main window's light handlers
// read each change from the page and store it in the profile file. Here a small host plays both
// over a keyboard profile in a temporary folder, and a user changes the mode, the brightness and
// the colour with the mouse.
#include "link/ProfiledataKeyboard.h"
#include "tests/pages/LightPageFixture.h"

namespace pagetest {
namespace {

using pages::CLightControlUI;

class LightProfileTest : public LightPageTest {
protected:
    void SetUp() override {
        LightPageTest::SetUp();
        profile_ = xdg_.Root() / "keyboard" / "profile.Json";
        core::EnsureDir(profile_.parent_path());
        data_.SetDefaultProfilePath(core::FromPath(testenv::ResourceDir() / "DefaultData" /
                                                   "DefaultDataJason" / "keyboard_T410_DE.Json"));
        data_.SetProfilePath(core::FromPath(profile_));
        data_.LoadProfile(core::FromPath(profile_));
        ASSERT_TRUE(data_.SaveProfile());
        // The keyboard object builds its page.
        FillModes(1, 0, 4);
        page_->SetLightInfo(data_.GetLightInfo());
        host_.onNotify = [this](TNotifyUI& msg) { Route(msg); };
    }

    // The main window's light handlers: read the value from the page, show it back, store it.
    void Route(TNotifyUI& msg) {
        if (msg.pSender == nullptr) {
            return;
        }
        const CDuiString name = msg.pSender->GetName();
        LightInfo info = data_.GetLightInfo();
        if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"light_combo_modeSelect") {
            const int mode = page_->GetMode();
            if (mode < 0) {
                return;  // nothing selected: the stored mode stays
            }
            page_->SetColorPreviewImage(page_->GetMultiColor());
            page_->SetMode(mode);
            info.SelectItem = static_cast<BYTE>(mode);
        } else if (msg.sType == DUI_MSGTYPE_VALUECHANGED && name == L"deng_light_slider") {
            info.Light = static_cast<BYTE>(page_->GetBrightness());
            page_->SetBrightness(info.Light);
        } else if (msg.sType == DUI_MSGTYPE_CLICK && name.Left(13) == L"color_option_") {
            CDuiString prefix;
            int n = 0;
            SplitIndexedName(name, prefix, n);
            const DWORD c = CLightControlUI::GetPresetColor(n);
            page_->SelectPresetColor(n);
            info.Red = static_cast<BYTE>(c >> 16);
            info.Green = static_cast<BYTE>(c >> 8);
            info.Blue = static_cast<BYTE>(c);
            info.MultiColor = 0;
            page_->SetColorEditR(CDuiString::Formatted(L"%d", info.Red));
            page_->SetColorEditG(CDuiString::Formatted(L"%d", info.Green));
            page_->SetColorEditB(CDuiString::Formatted(L"%d", info.Blue));
            page_->SetMultiColor(0);
            page_->SetColorPreviewImage(0);
            page_->SetPaletteColor(c);
        } else {
            return;
        }
        data_.SetLightInfo(info);
        ASSERT_TRUE(data_.SaveProfile());
    }

    Json::Value StoredLightInfo() {
        return CJsonFileUtil::ReadJsonFile(core::FromPath(profile_))["Device"][0]["LightInfo"];
    }

    std::filesystem::path profile_;
    CKeyboardProfiledata data_;
};

TEST_F(LightProfileTest, ModeBrightnessAndPresetChosenWithTheMouseReachTheProfileFile) {
    const HWND h = host_.GetHWND();
    auto* combo = As<CComboUI>(L"light_combo_modeSelect");
    ASSERT_EQ(combo->GetCount(), 31) << "the keyboard's modes from default_light.json";

    // Mode 5 from the drop-down list.
    ASSERT_TRUE(UiDriver::Click(h, L"light_combo_modeSelect"));
    ASSERT_TRUE(combo->IsDropped());
    const HWND drop = combo->GetDropHwnd();
    UiDriver::Paint(drop);
    UiDriver::Click(drop, UiDriver::CenterOf(combo->GetItemAt(5)));
    UiDriver::Pump();
    ASSERT_FALSE(combo->IsDropped());
    EXPECT_EQ(page_->GetMode(), 5);
    EXPECT_EQ(StoredLightInfo()["SelectItem"].asInt(), 5);
    EXPECT_FALSE(Ctl(L"deng_fx_layout")->IsVisible()) << "breathing has no direction";

    // Brightness 3 of 0-4: a click at its place on the slider.
    UiDriver::Paint(h);
    auto* slider = As<CSliderUI>(L"deng_light_slider");
    const RECT rc = slider->GetPos();
    const SIZE thumb = slider->GetThumbSize();
    const int span = rc.right - rc.left - thumb.cx;
    UiDriver::Click(h, POINT{rc.left + thumb.cx / 2 + 3 * span / 4, (rc.top + rc.bottom) / 2});
    EXPECT_EQ(page_->GetBrightness(), 3);
    EXPECT_EQ(StoredLightInfo()["Light"].asInt(), 3);

    // Preset 2.
    ASSERT_TRUE(UiDriver::Click(h, L"color_option_2"));
    const Json::Value stored = StoredLightInfo();
    EXPECT_EQ(stored["Red"].asInt(), 255);
    EXPECT_EQ(stored["Green"].asInt(), 175);
    EXPECT_EQ(stored["Blue"].asInt(), 0);
    EXPECT_EQ(stored["MultiColor"].asInt(), 0);
    EXPECT_EQ(stored["SelectItem"].asInt(), 5);
    EXPECT_EQ(stored["Light"].asInt(), 3);
    EXPECT_EQ(page_->GetColorEditG(), L"175");
    EXPECT_TRUE(Selected(L"color_option_2"));
    EXPECT_EQ(Ctl(L"deng_colordp_btn")->GetBkColor(), 0xFFFFAF00u);

    // A second click on the chosen preset keeps it chosen.
    ASSERT_TRUE(UiDriver::Click(h, L"color_option_2"));
    EXPECT_TRUE(Selected(L"color_option_2"));

    // The page shows the stored record again as the keyboard's refresh would.
    const LightInfo back = data_.GetLightInfo();
    page_->SetLightInfo(back);
    EXPECT_EQ(page_->GetMode(), 5);
    EXPECT_EQ(page_->GetBrightness(), 3);
    EXPECT_EQ(page_->GetColorEditR(), L"255");
}

}  // namespace
}  // namespace pagetest
