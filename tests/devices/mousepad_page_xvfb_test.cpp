// The mouse pad's product page on an X display at the size the main window gives a device page,
// in English and Chinese, saved as PNG for a look.
#include "tests/devices/HeadsetPage.h"
// Last: it brings the X headers.
#include "tests/pages/PagesOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using pagetest::PagesOnScreen;

TEST_P(PagesOnScreen, MousePadPage) {
    // The device bar of the stand-in (84) and the main window's device page (1000 x 469).
    devtest::DeviceMainStandIn host("<TabLayout name=\"device_switch\"/>", 1000, 84 + 469);
    ASSERT_TRUE(host.Open());
    devices::CQuenmarkMousePadDevice* dev = devtest::BuildMousePadPage(host);
    ASSERT_NE(dev, nullptr);
    dev->ApplyProfileData();
    dev->RefreshDeviceUI();
    for (unsigned i = 0; i < 15; ++i) {
        dev->SetLedColor(i, {static_cast<BYTE>(255 - 16 * i), static_cast<BYTE>(16 * i), 200, 255});
    }
    dev->UpdateLightFrame();
    Shoot(host.GetHWND(), "mousepad_page");
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
