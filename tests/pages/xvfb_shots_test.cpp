// The message box, the profile bar, the About window and the colour picker as a user sees them:
// the real window backend on an X display (ctest gives it an Xvfb of its own), the product skin in
// English and in Simplified Chinese. Each window is read back through the X server, compared with
// what the toolkit drew, and saved as PNG in PAGES_SHOTS (else the working folder) for a look.
#include <cstdlib>
#include <set>

#include "link/JsonFileUtil.h"
#include "pages/AboutWnd.h"
#include "pages/ColorSelectWnd.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/KeySetControlUI.h"
#include "pages/MsgWnd.h"
#include "platform/ui/SdlBackend.h"
#include "tests/pages/DevicePictureFixture.h"
#include "tests/pages/PageTestSupport.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/XScreen.h"

namespace pagetest {
namespace {

using xscreen::PumpFor;

bool SavePng(const xscreen::Picture& pic, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pic.w, pic.h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < pic.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < pic.w; ++x) {
            row[x] = pic.At(x, y);
        }
    }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

std::string ShotPath(const std::string& name) {
    const char* dir = std::getenv("PAGES_SHOTS");
    return std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/" + name;
}

class PagesOnScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A window test fails rather than skips without a display, so a run that lost its X
        // server cannot pass unnoticed.
        ASSERT_NE(nullptr, std::getenv("DISPLAY"))
            << "no X display: ctest gives each window test an Xvfb of its own "
               "(tests/support/with_xvfb.sh <test program>)";
        unsetenv("KORVANE_UI");
        std::string why;
        ASSERT_TRUE(InstallDefaultWindowBackend(&why)) << why;
        msg::SetUiThread();
        msg::SetLoopBackend(GetWindowBackend()->GetLoopBackend());
        lang_ = GetParam();
        UseProductSkin(lang_ == "en" ? L"lan_en.xml" : L"lan_cn.xml");
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        msg::PumpMessages();
        DropProductSkin();
        msg::SetLoopBackend(nullptr);
        SetWindowBackend(nullptr);
    }
    // Shows the window at a known place, reads it back and saves it.
    void Shoot(HWND h, const std::string& what) {
        RECT r{};
        ASSERT_TRUE(GetWindowRect(h, &r));
        MoveWindow(h, 8, 40, r.right - r.left, r.bottom - r.top);
        ShowWindow(h, SW_SHOW);
        PumpFor(400);
        ASSERT_TRUE(GetWindowRect(h, &r));
        const xscreen::Picture screen = xscreen::Grab(display_, r);
        std::set<std::uint32_t> colours(screen.px.begin(), screen.px.end());
        EXPECT_GT(colours.size(), 8u) << what << " is blank";
        const xscreen::Picture drawn = xscreen::Drawn(h);
        EXPECT_LT(xscreen::Mismatches(screen, drawn), screen.w * screen.h / 100)
            << what << ": the screen differs from the toolkit's drawing";
        EXPECT_TRUE(SavePng(screen, ShotPath(what + "_" + lang_ + ".png")));
    }

    std::string lang_;
    Display* display_ = nullptr;
    testenv::TempXdg xdg_;
};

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
        page->ShowWheelFunction(f == 0);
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
