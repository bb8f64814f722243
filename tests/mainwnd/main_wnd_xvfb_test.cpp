// The main window, its tray menu and the background picker as a user sees them: the real window
// backend on an X display (ctest gives it an Xvfb of its own), in English and in Simplified
// Chinese as the saved language chooses. Each window is read back through the X server, compared
// with what the toolkit drew, and saved as PNG in MAINWND_SHOTS (else the working folder).
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinObserver.h"
#include "mainwnd/SkinSetup.h"
#include "platform/core/Settings.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UIlib.h"
#include "tests/support/TestEnv.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/XScreen.h"

namespace {

using namespace DuiLib;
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
    const char* dir = std::getenv("MAINWND_SHOTS");
    return std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/" + name;
}

class MainOnScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, std::getenv("DISPLAY"))
            << "no X display: ctest gives each window test an Xvfb of its own "
               "(tests/support/with_xvfb.sh <test program>)";
        unsetenv("KORVANE_UI");
        std::string why;
        ASSERT_TRUE(InstallDefaultWindowBackend(&why)) << why;
        msg::SetUiThread();
        msg::SetLoopBackend(GetWindowBackend()->GetLoopBackend());
        lang_ = GetParam();
        ASSERT_TRUE(mainwnd::SetupSkinResources());
        ASSERT_TRUE(mainwnd::RegisterBringToFrontMessage());
        mainwnd::RegisterProgramMessages();
        // The saved language the window applies when it initialises.
        ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", lang_ == "en" ? 520 : 2052));
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (wnd_ && wnd_->GetHWND() != nullptr) {
            wnd_->Exit();
        }
        msg::PumpMessages();
        wnd_.reset();
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        msg::PumpMessages();
        CResourceManager::GetInstance()->Release();
        CControlFactory::GetInstance()->Clear();
        msg::SetLoopBackend(nullptr);
        SetWindowBackend(nullptr);
    }
    void Open() {
        wnd_ = std::make_unique<mainwnd::CMainWnd>();
        ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
                  nullptr);
        wnd_->CenterWindow();
        // "windowinit", the first bring-to-front and the DPI refit (100 ms).
        PumpFor(600);
        ASSERT_TRUE(IsWindowVisible(wnd_->GetHWND()));
    }
    // Reads the window back from the screen and saves it.
    void Shoot(HWND h, const std::string& what) {
        PumpFor(400);
        RECT r{};
        ASSERT_TRUE(GetWindowRect(h, &r));
        const xscreen::Picture screen = xscreen::Grab(display_, r);
        ASSERT_GT(screen.w, 0) << what;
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
    std::unique_ptr<mainwnd::CMainWnd> wnd_;
};

TEST_P(MainOnScreen, MainWindow) {
    Open();
    EXPECT_EQ(wnd_->GetAppliedLanguage(), lang_ == "en" ? 1 : 0);
    RECT r{};
    GetWindowRect(wnd_->GetHWND(), &r);
    // The Xvfb screen (1024 x 768) is a 96 DPI display: the window has its logical size.
    EXPECT_EQ(r.right - r.left, 1000);
    EXPECT_EQ(r.bottom - r.top, 640);
    // The window system's window carries the program's icon.
    EXPECT_TRUE(mainwnd::SetProgramIcon(wnd_->GetHWND()));
    Shoot(wnd_->GetHWND(), "main_window");
}

TEST_P(MainOnScreen, TrayMenu) {
    Open();
    wnd_->ShowTrayMenu();
    CMenuWnd* menu = wnd_->GetTrayMenu();
    ASSERT_NE(menu, nullptr);
    Shoot(menu->GetHWND(), "tray_menu");
}

TEST_P(MainOnScreen, BackgroundPicker) {
    Open();
    auto* frame =
        new mainwnd::CSkinFrame(wnd_->GetHWND(), wnd_->GetPaintManager()->FindControl(L"skinbtn"));
    ASSERT_NE(frame->GetHWND(), nullptr);
    const HWND h = frame->GetHWND();
    Shoot(h, "background_picker");
    frame->Close(0);
    PumpFor(100);
}

INSTANTIATE_TEST_SUITE_P(Languages, MainOnScreen, ::testing::Values("en", "cn"));

}  // namespace
