// The mouse's product page on an X display, in English and Chinese, saved as PNG for a look: the
// buttons picture, the lighting picture and the DPI stages.
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/devices/MouseProductPage.h"
// Last: it brings the X headers.
#include "tests/pages/PagesOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using pagetest::PagesOnScreen;

TEST_P(PagesOnScreen, MousePage) {
    // The stand-in's device bar (84) above the main window's page area (469).
    devtest::DeviceMainStandIn host("<TabLayout name=\"device_switch\"/>", 1000, 553);
    ASSERT_TRUE(host.Open());
    devices::CQuenmarkMouseDevice* dev = devtest::BuildMousePage(host);
    ASSERT_NE(dev, nullptr);
    // The simulated mouse behind its receiver gives the DPI steps the stages show.
    auto bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    sim::SimCommandPair mouse = sim::MakeSimMouse();
    ASSERT_TRUE(bus->Plug(mouse.receiver));
    CHidCommandChannel& ch = dev->CommandChannel();
    const std::string path =
        bus->PathOf(mouse.receiver, 1, sim::SimCommandHidDevice::kCommandCollection);
    ASSERT_TRUE(
        ch.m_receiverHid.Open(CDuiString::FromUtf8(path).GetData(), TRUE, TRUE, TRUE, FALSE));
    ch.m_bOpened = 1;
    ch.SetLinkMode(2);
    ASSERT_EQ(1, dev->ReadDeviceLayout());
    dev->ApplyProfileData();
    dev->RefreshDeviceUI();
    Shoot(host.GetHWND(), "mouse_page_buttons");
    for (unsigned i = 0; i < 15; ++i) {
        dev->SetLedColor(i, {static_cast<BYTE>(255 - 16 * i), static_cast<BYTE>(16 * i), 200, 255});
    }
    dev->SelectSettingPage(1);
    dev->UpdateLightFrame();
    Shoot(host.GetHWND(), "mouse_page_lights");
    // The button assignment page with the left button chosen.
    dev->SelectSettingPage(0);
    dev->SetFunctionMode(2);
    dev->SetSelectedItem(0);
    Shoot(host.GetHWND(), "mouse_page_keys");
    // The settings tab: the DPI stages (stage 2 current, stage 5 off), the pointer settings and
    // what every button does.
    dev->UpdateStageSelection(1);
    dev->UpdateStageLayout(4, 0);
    dev->SetFunctionMode(4);
    dev->RefreshKeyLabels();
    Shoot(host.GetHWND(), "mouse_page_settings");
    ch.m_bOpened = 0;
    ch.m_receiverHid.Close();
    bus->UnplugAll();
    hid::SetBackend(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
