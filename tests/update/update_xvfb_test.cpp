// The settings window with its update rows and the update confirmation as a user sees them: the
// real window backend on an X display (ctest gives it an Xvfb of its own), in English and in
// Simplified Chinese, read back through the X server and saved as PNG in UPDATE_SHOTS.
#include <cstdlib>

#include "tests/update/SetWndFixture.h"
#include "update/UpdateTipWnd.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/pages/PagesOnScreen.h"
#include "tests/support/XScreen.h"

namespace updatetest {
namespace {

class UpdateOnScreen : public pagetest::PagesOnScreen {
protected:
    void SetUp() override {
        if (const char* dir = std::getenv("UPDATE_SHOTS")) {
            setenv("PAGES_SHOTS", dir, 1);
        }
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                              "no_proxy", "NO_PROXY"}) {
            unsetenv(v);
        }
        pagetest::PagesOnScreen::SetUp();
        update::RegisterUpdateControls();
    }
};

TEST_P(UpdateOnScreen, SettingsWindowWithRows) {
    Service service;
    const UpdateItem mouse = DeviceRow(0, 0x133);
    const UpdateItem tkl = DeviceRow(12, 0x110);
    const UpdateItem wireless = DeviceRow(7, 0x105);
    const UpdateItem program = ProgramRow(1115);
    service.Answer(Key(mouse), R"({"version":"134","version_name":"V1.3.4"})");
    service.Answer(Key(tkl), R"({"version":"110"})");
    service.Answer(Key(program), R"({"version":"1116","version_name":"V1.1.1.6"})");
    // The wireless keyboard's query gets an error page: its row shows that it was not checked.

    CSetWnd wnd;
    ASSERT_NE(wnd.Create(nullptr, L"SetWnd", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, update::kSetWndWidth,
                         update::kSetWndHeight),
              nullptr);
    wnd.SetOwner(nullptr, lang_ == "en" ? 1 : 0);
    wnd.SetUpdateItems({mouse, tkl, wireless, program});
    ShowWindow(wnd.GetHWND(), SW_SHOW);
    for (int i = 0; i < 400 && wnd.GetUpdateStatus() == update::kStatusChecking; ++i) {
        pagetest::PumpFor(20);
    }
    ASSERT_EQ(wnd.GetUpdateStatus(), update::kStatusHaveUpdates);
    Shoot(wnd.GetHWND(), "settings_window");
    wnd.DestroyWindow();
    service.server.Stop();
}

TEST_P(UpdateOnScreen, SettingsWindowUpToDate) {
    Service service;
    const UpdateItem program = ProgramRow(1115);
    service.Answer(Key(program), R"({"version":"1115","version_name":"V1.1.1.5"})");
    ASSERT_TRUE(update::WriteLastCheckDate(L"2026-12-1"));
    CSetWnd wnd;
    ASSERT_NE(wnd.Create(nullptr, L"SetWnd", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, update::kSetWndWidth,
                         update::kSetWndHeight),
              nullptr);
    wnd.SetOwner(nullptr, lang_ == "en" ? 1 : 0);
    wnd.SetUpdateItems({program});
    ShowWindow(wnd.GetHWND(), SW_SHOW);
    for (int i = 0; i < 400 && wnd.GetUpdateStatus() == update::kStatusChecking; ++i) {
        pagetest::PumpFor(20);
    }
    ASSERT_EQ(wnd.GetUpdateStatus(), update::kStatusUpToDate);
    Shoot(wnd.GetHWND(), "settings_window_latest");
    wnd.DestroyWindow();
    service.server.Stop();
}

// The service cannot be reached: the status wraps over two lines beside a warning mark.
TEST_P(UpdateOnScreen, SettingsWindowCheckFailed) {
    // Nothing listens at the service's address.
    core::SettingsSetString(L"UpdateService", L"https://127.0.0.1:1/");
    CSetWnd wnd;
    ASSERT_NE(wnd.Create(nullptr, L"SetWnd", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, update::kSetWndWidth,
                         update::kSetWndHeight),
              nullptr);
    wnd.SetOwner(nullptr, lang_ == "en" ? 1 : 0);
    wnd.SetUpdateItems({ProgramRow(1115)});
    ShowWindow(wnd.GetHWND(), SW_SHOW);
    for (int i = 0; i < 400 && wnd.GetUpdateStatus() == update::kStatusChecking; ++i) {
        pagetest::PumpFor(20);
    }
    ASSERT_EQ(wnd.GetUpdateStatus(), update::kStatusNoAnswer);
    Shoot(wnd.GetHWND(), "settings_window_failed");
    wnd.DestroyWindow();
}

TEST_P(UpdateOnScreen, ConfirmationWindow) {
    auto* tip = new update::CUpdateTipWnd;
    ASSERT_NE(tip->Create(nullptr, L"UpdateTipwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW),
              nullptr);
    tip->SetDPI(96);
    tip->SetButtonMode(0);
    Shoot(tip->GetHWND(), "update_confirmation");
    tip->DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, UpdateOnScreen, ::testing::Values("en", "cn"));

}  // namespace
}  // namespace updatetest
