// The page windows on an X display (ctest gives each window test an Xvfb of its own): the real
// window backend, the product skin in the language of the test's parameter ("en" or "cn"), each
// window read back through the X server, compared with what the toolkit drew, and saved as PNG in
// PAGES_SHOTS (else the working folder) for a look.
#pragma once

#include <cstdlib>
#include <set>

#include "platform/ui/SdlBackend.h"
#include "tests/pages/PageTestSupport.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/XScreen.h"

namespace pagetest {

using xscreen::PumpFor;

inline bool SavePng(const xscreen::Picture& pic, const std::string& path) {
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

inline std::string ShotPath(const std::string& name) {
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

}  // namespace pagetest
