// The headset's product page on an X display at the size the main window gives a device page, in
// English and Chinese, saved as PNG for a look: the lighting page and the equaliser and microphone
// page.
#include "tests/devices/HeadsetPage.h"
// Last: it brings the X headers.
#include "tests/pages/PagesOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using pagetest::PagesOnScreen;

TEST_P(PagesOnScreen, HeadsetPage) {
    // The device bar of the stand-in (84) and the main window's device page (1000 x 469).
    devtest::DeviceMainStandIn host("<TabLayout name=\"device_switch\"/>", 1000, 84 + 469);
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
    dev->SetFunctionMode(6);  // the equaliser and microphone page
    Shoot(host.GetHWND(), "hs6533_voice_page");
    dev->SetFunctionMode(7);  // the voice changer
    Shoot(host.GetHWND(), "hs6533_magic_page");
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
