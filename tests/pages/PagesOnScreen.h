// The page windows on an X display (ctest gives each window test an Xvfb of its own): the real
// window backend, the product skin in the language of the test's parameter ("en" or "cn"), each
// window read back through the X server, compared with what the toolkit drew, and saved as PNG in
// PAGES_SHOTS (else the working folder) for a look.
#pragma once

#include <string>

#include "tests/pages/PageTestSupport.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/OnScreen.h"

namespace pagetest {

using xscreen::PumpFor;

class PagesOnScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::StartWindowBackend(&display_));
        lang_ = GetParam();
        UseProductSkin(lang_ == "en" ? L"lan_en.xml" : L"lan_cn.xml");
    }
    void TearDown() override {
        onscreen::CloseDisplay(display_);
        DropProductSkin();
        onscreen::StopWindowBackend();
    }
    // Shows the window at a known place, reads it back and saves it.
    void Shoot(HWND h, const std::string& what) {
        onscreen::ShowCheckAndSave(display_, h, what,
                                   onscreen::ShotPath("PAGES_SHOTS", what + "_" + lang_ + ".png"));
    }

    std::string lang_;
    Display* display_ = nullptr;
    testenv::TempXdg xdg_;
};

}  // namespace pagetest
