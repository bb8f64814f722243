// The message box, the profile bar, the About window and the colour picker as a user sees them:
// the real window backend on an X display (ctest gives it an Xvfb of its own), the product skin in
// English and in Simplified Chinese. Each window is read back through the X server, compared with
// what the toolkit drew, and saved as PNG in PAGES_SHOTS (else the working folder) for a look.
#include <cstdlib>
#include <set>

#include "link/JsonFileUtil.h"
#include "pages/AboutWnd.h"
#include "pages/ColorSelectWnd.h"
#include "pages/DeviceProfileUI.h"
#include "pages/MsgWnd.h"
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

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
}  // namespace pagetest
