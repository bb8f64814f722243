// The lighting page (a keyboard mode with every panel, the keyboard's music mode, a mouse mode),
// the music-light style window and the recoil page as a user sees them, in English and Chinese.
#include "link/JsonFileUtil.h"
#include "pages/LightControlUI.h"
#include "pages/MusicWnd.h"
#include "pages/ShootControlUI.h"
#include "tests/pages/PagesOnScreen.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/XScreen.h"

namespace pagetest {
namespace {

// Each test builds one page or window, fills it and hands its window handle to Shoot, which
// PagesOnScreen supplies. Every test then runs once for each language parameter.
class LightPagesOnScreen : public PagesOnScreen {
protected:
    // A lighting page of the device kind showing info, its mode list from default_light.json.
    void ShootLightPage(int kind, int d, const LightInfo& info, const AudioLightSettings& audio,
                        const std::string& what) {
        PageHost host{"<LightSetControlUI/>", 1000, 440};
        ASSERT_TRUE(host.Open());
        auto* page = host.Find<pages::CLightControlUI>(L"LightControlItem");
        ASSERT_NE(page, nullptr);
        const Json::Value doc = CJsonFileUtil::ReadJsonFile(
            core::FromPath(testenv::ResourceDir() / "DefaultData" / "default_light.json"));
        std::vector<CDuiString> names;
        std::vector<int> flags;
        // Entry d of "DefaultLightName" is one device's mode list. The names and the visible flags
        // are pushed side by side, so index i of both vectors describes the same mode.
        for (const Json::Value& mode : doc["DefaultLightName"][d]) {
            names.push_back(CDuiString::FromUtf8(mode["LightName"].asString()));
            flags.push_back(mode["visible"].asBool() ? 1 : 0);
        }
        page->SetDeviceKind(kind);
        page->SetModeList(names, flags, 4, 4);
        page->SetSameModeFlag(1);
        page->SetAudioLightInfo(audio);
        // The mode list is filled before the light record is shown, the same order the keyboard
        // object uses when it builds its page.
        page->SetLightInfo(info);
        // This comes after SetLightInfo, so preset 6 shows as chosen in every shot whatever colour
        // the record holds.
        page->SelectPresetColor(6);
        Shoot(host.GetHWND(), what);
        host.DestroyWindow();
    }
};

// Brightness, speed and fx are the same in every shot, so only the mode, the multi-colour flag and
// the colour differ between the pictures.
LightInfo Light(BYTE mode, BYTE multi, BYTE r, BYTE g, BYTE b) {
    LightInfo info{};
    info.SelectItem = mode;
    info.Light = 3;
    info.Speed = 2;
    info.Fx = 0;
    info.MultiColor = multi;
    info.Red = r;
    info.Green = g;
    info.Blue = b;
    return info;
}

TEST_P(LightPagesOnScreen, KeyboardWaveWithEveryPanel) {
    ShootLightPage(1, 0, Light(1, 1, 17, 66, 252), AudioLightSettings{}, "light_keyboard_wave");
}

TEST_P(LightPagesOnScreen, KeyboardMusicMode) {
    ShootLightPage(1, 0, Light(29, 0, 255, 175, 0),
                   AudioLightSettings{2, 0, 0, 64, 255, 10, 188, 0, 1}, "light_keyboard_music");
}

TEST_P(LightPagesOnScreen, MouseStatic) {
    // Device kind 2 takes its mode list from entry 1 of "DefaultLightName", where the keyboard
    // shots use entry 0.
    ShootLightPage(2, 1, Light(3, 0, 0, 253, 70), AudioLightSettings{}, "light_mouse_static");
}

TEST_P(LightPagesOnScreen, MusicStyleWindow) {
    pages::MusicWnd wnd;
    pages::AudioStyleInfo info;
    info.nAudioStyle = 1;
    info.nStyleName1 = L"Ocean";
    // The group names mix scripts and leave the fourth one empty, so the shot shows how the window
    // lays out each.
    info.nStyleName2 = L"日落";
    info.nStyleName3 = L"Forest";
    info.nStyleName4 = L"";
    info.nStyleR1 = 9;
    info.nStyleG1 = 4;
    info.nStyleB1 = 1;
    wnd.SetAudioStyleInfo(info);
    ASSERT_NE(wnd.Create(nullptr, L"  ", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 369, 276), nullptr);
    wnd.SetDPI(96);
    Shoot(wnd.GetHWND(), "music_window");
    wnd.DestroyWindow();
}

TEST_P(LightPagesOnScreen, RecoilPage) {
    PageHost host{"<ShootKeySetControlUI/>", 1000, 440};
    ASSERT_TRUE(host.Open());
    auto* page = host.Find<pages::CShootControlUI>(L"ShootControlItem");
    ASSERT_NE(page, nullptr);
    // Both folders are passed with a trailing "/". InitPage is called only after both are set.
    page->SetDataDir(core::FromPath(xdg_.Root() / "mouse") + L"/");
    page->SetDefaultDataDir(core::FromPath(testenv::ResourceDir() / "DefaultData") + L"/");
    page->InitPage();
    page->SelectGun(2);
    page->SelectBullet(6);
    Shoot(host.GetHWND(), "recoil_page");
    host.DestroyWindow();
}

// Every test runs twice: once with "en" and once with "cn".
INSTANTIATE_TEST_SUITE_P(Languages, LightPagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
}  // namespace pagetest
