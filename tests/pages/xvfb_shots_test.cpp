// The message box, the profile bar, the About window, the colour picker, the key assignment page
// and a device picture as a user sees them: the real window backend on an X display (ctest gives it
// an Xvfb of its own), the product skin in English and in Simplified Chinese. Each window is read
// back through the X server, compared with what the toolkit drew, and saved as PNG in PAGES_SHOTS.
#include <cstdlib>
#include <set>

#include "link/JsonFileUtil.h"
#include "pages/AboutWnd.h"
#include "pages/ColorSelectWnd.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/KeySetControlUI.h"
#include "pages/MsgWnd.h"
#include "tests/pages/DevicePictureFixture.h"
#include "tests/pages/PagesOnScreen.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/XScreen.h"

namespace pagetest {
namespace {

TEST_P(PagesOnScreen, MessageBox) {
    auto* box = new pages::CMsgWnd;
    ASSERT_NE(box->Create(nullptr, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW),
              nullptr);
    box->SetMessageTitle(L"tips_text_1");
    box->SetMessageText(L"message_text_35", 1);
    box->SetConfirmText(L"ok_text_1");
    box->SetCancelText(L"cancel_text_1");
    box->SetButtonMode(pages::kConfirmAndCancel);
    Shoot(box->GetHWND(), "message_box");
    box->DestroyWindow();
}

// A message that does not fit the layout's box: one naming a file below folders of long names,
// for which the box grows taller, and one taller than the display, which scrolls in a box as tall
// as the display's usable part (shown scrolled to its end; saved as the toolkit drew it, as the
// screen's read-back place leaves its foot off the display).
TEST_P(PagesOnScreen, MessageBoxOfLongMessages) {
    std::wstring path = L"/home/";
    while (path.size() < 300) {
        path += L"a-folder-of-a-rather-long-name/";
    }
    path += L"VANTREL Keyboards RQ/settings.ini";
    LPCTSTR sentence = CResourceManager::GetInstance()->GetText(L"save_refused_kept_text");
    std::wstring longer = sentence;
    longer.replace(longer.find(L"%s"), 2, path);
    std::wstring tallest;
    while (tallest.size() < 12000) {
        tallest += longer + L" ";
    }
    const struct {
        const char* what;
        std::wstring text;
        bool onScreen;
    } cases[] = {{"message_box_long", longer, true},
                 {"message_box_taller_than_the_display", tallest, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* box = new pages::CMsgWnd;
        ASSERT_NE(box->Create(nullptr, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW),
                  nullptr);
        box->SetMessageText(c.text.c_str(), 0);
        box->SetButtonMode(pages::kConfirmOnly);
        box->FitMessage();
        UiDriver::Paint(box->GetHWND());  // laid out, so the scroll range is known
        if (CControlUI* text = UiDriver::Manager(box->GetHWND())->FindControl(L"MessageText")) {
            if (auto* place =
                    static_cast<CContainerUI*>(text->GetParent()->GetInterface(L"Container"))) {
                place->EndDown();
            }
        }
        if (c.onScreen) {
            Shoot(box->GetHWND(), c.what);
        } else {
            EXPECT_TRUE(UiDriver::SavePng(
                box->GetHWND(),
                onscreen::ShotPath("PAGES_SHOTS", std::string(c.what) + "_" + lang_ + ".png")));
        }
        box->DestroyWindow();
    }
}

TEST_P(PagesOnScreen, ProfileBar) {
    const auto folder = xdg_.Root() / "mouse";
    PageHost host{"<DeviceProfileUI/><Control/>", 1000, 160};
    ASSERT_TRUE(host.Open());
    auto* bar = host.Find<pages::CDeviceProfileUI>(L"DeviceProfileItem");
    bar->SetDeviceKind(2);
    bar->SetProfilePaths(
        core::FromPath(folder) + L"/",
        core::FromPath(testenv::ResourceDir() / "DefaultData" / "DefaultDataJason" / "mouse.Json"));
    bar->LoadProfiles();
    bar->AddProfile();
    bar->SelectOpTab(1);
    bar->ShowProfileMenu(true);
    // The combo open shows the list too.
    Shoot(host.GetHWND(), "profile_bar");
    host.DestroyWindow();
}

TEST_P(PagesOnScreen, AboutWindow) {
    pages::CAboutWnd about;
    ASSERT_NE(about.Create(nullptr, L"About", WS_POPUP, 0), nullptr);
    about.SetVersionText(L"V1.1.1.5");
    Shoot(about.GetHWND(), "about");
    about.DestroyWindow();
}

TEST_P(PagesOnScreen, ColourPicker) {
    Json::Value doc =
        CJsonFileUtil::ReadJsonFile(core::FromPath(pages::CColorSelectWnd::DefaultColorFile()));
    doc["coloroptioninfo"]["palletDialogcollectcoloroption"][0]["color"] = "FF10A0C0";
    doc["coloroptioninfo"]["palletDialogcollectcoloroption"][0]["UserData"] = "1";
    doc["coloroptioninfo"]["palletDialogcollectcoloroption"][1]["color"] = "FFE0462F";
    doc["coloroptioninfo"]["palletDialogcollectcoloroption"][1]["UserData"] = "1";
    core::EnsureDir(pages::CColorSelectWnd::UserColorFile().parent_path());
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(pages::CColorSelectWnd::UserColorFile(), doc));
    pages::CColorSelectWnd picker;
    ASSERT_NE(picker.Create(nullptr, L"Colour", WS_POPUP, 0), nullptr);
    picker.SetDPI(96);
    picker.SetColor(0xFF3A7BD5);
    picker.Show7Color(1);
    Shoot(picker.GetHWND(), "colour_picker");
    picker.DestroyWindow();
}

// Every function page of the key assignment page, on a keyboard (with its hint and wheel panel).
TEST_P(PagesOnScreen, KeyAssignmentPage) {
    PageHost host{"<KeySetControlUI/>", 1000, 200};
    ASSERT_TRUE(host.Open());
    auto* page = host.Find<pages::CKeySetControlUI>(L"KeySetControlItem");
    ASSERT_NE(page, nullptr);
    page->InitControls(L"keyboard_T410_T52_US");
    page->FillMacroCombo({L"Macro#1", L"Macro#2"});
    page->ShowKeyInputLayout(true);
    page->SetButtonsEnabled(true);
    auto a = [](BYTE type, BYTE v1, BYTE v2) {
        KeyAssignment k;
        k.KeyIndex = 5;
        k.Type = type;
        k.Value1 = v1;
        k.Value2 = v2;
        return k;
    };
    const KeyAssignment esc = a(0x20, 0x00, 0x29);
    const KeyAssignment shown[] = {
        esc,
        a(0x10, 0x04, 0),
        a(0x11, 0x35, 0x83),
        a(0x12, 0x21, 0xFD),
        a(0x13, 1, 0),
        a(0x14, 50, 3),
        a(0x20, 0x01, 0x04),
        a(0x30, 0xE2, 0),
        a(0x40, 2, 0),
        a(0x71, 1, 5),
        a(0x72, 2, 0),
        a(0x20, 0x10, 0x06),
        a(0x20, 0x08, 0x2B),
    };
    for (int f = 0; f < pages::CKeySetControlUI::kFunctionCount; ++f) {
        page->ShowWheelFunction(f == 0 || f == 2);
        page->SetAssignment(KeyAssignmentEntry{shown[f], esc});
        Shoot(host.GetHWND(), "key_page_f" + std::to_string(f));
    }
    host.DestroyWindow();
}

// The test picture: lit keys at several levels, a changed key, a disabled key.
TEST_P(PagesOnScreen, DevicePicture) {
    PageHost host{DevicePictureXml(), 420, 180};
    ASSERT_TRUE(host.Open());
    const DWORD colours[] = {0xE0462F, 0x3A7BD5, 0x6BD58B, 0xFFC36B, 0xB04BD5};
    const int levels[] = {255, 200, 128, 255, 64};
    for (int n = 0; n < 5; ++n) {
        auto* key = host.Find<pages::CDeviceKeyButtonUI>((L"key_" + std::to_wstring(n)).c_str());
        ASSERT_NE(key, nullptr);
        const DWORD c = colours[n];
        key->SetLightColor(
            pages::CDeviceKeyButtonUI::PackLedColor(
                static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)),
            levels[n], n != 3);
    }
    host.Find<pages::CDeviceKeyButtonUI>(L"key_1")->SetKeySetHidden(0);
    host.Find<pages::CDeviceKeyButtonUI>(L"key_3")->SetKeySetHidden(0);
    Shoot(host.GetHWND(), "device_picture");
    host.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
}  // namespace pagetest
