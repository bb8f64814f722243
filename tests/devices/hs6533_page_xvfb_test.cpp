// The headset's product page on an X display, in English and Chinese, saved as PNG for a look.
#include "tests/devices/HeadsetPage.h"
// Last: it brings the X headers.
#include "tests/pages/PagesOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using pagetest::PagesOnScreen;

TEST_P(PagesOnScreen, HeadsetPage) {
    devtest::DeviceMainStandIn host("<TabLayout name=\"device_switch\"/>", 1000, 720);
    ASSERT_TRUE(host.Open());
    devices::CQuenmarkHS6533Device* dev = devtest::BuildHeadsetPage(host);
    ASSERT_NE(dev, nullptr);
    dev->ApplyProfileData();
    dev->RefreshDeviceUI();
    for (unsigned i = 0; i < 13; ++i) {
        dev->SetLedColor(i, {static_cast<BYTE>(255 - 18 * i), static_cast<BYTE>(18 * i), 200, 255});
    }
    dev->UpdateLightFrame();
    Shoot(host.GetHWND(), "hs6533_page");
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
