// The keyboard's device page from the product skin on an X display, in English and Chinese: built
// strictly with its sub-pages, bound by the keyboard, refreshed, and saved as PNG with the
// lighting and key picture shown and with the system page shown.
#include "devices/QuenmarkKeyboardDevice.h"
#include "macro/MacroControls.h"
#include "pages/DevicePictureUI.h"
#include "pages/PageControls.h"
#include "tests/platform/ui/StrictSkin.h"
#include "tests/support/DeviceMainStandIn.h"
// Last: it brings the X headers.
#include "tests/pages/PagesOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using namespace DuiLib;
using devtest::DeviceSetup;
using pagetest::PagesOnScreen;

// What the main window's page builder answers for a device page's elements.
struct PageCallback : IDialogBuilderCallback {
    explicit PageCallback(CPaintManagerUI* p) : pm(p) {}
    CControlUI* CreateControl(LPCTSTR element) override {
        if (CControlUI* c = devices::CreateDeviceControl(element)) {
            return c;
        }
        if (CControlUI* c = pages::CreatePageControl(element, pm)) {
            return c;
        }
        return macro::CreateMacroControl(element, pm);
    }
    CPaintManagerUI* pm;
};

TEST_P(PagesOnScreen, KeyboardDevicePage) {
    uitest::StrictSkins strict;
    devtest::DeviceMainStandIn host("<VerticalLayout name=\"pages\"/>", 1000, 720);
    ASSERT_TRUE(host.Open());
    CDialogBuilder builder;
    PageCallback callback(&host.pm());
    CControlUI* built = builder.Create(L"XML\\DeviceXml\\keyboarddevice.xml", nullptr, &callback,
                                       &host.pm(), nullptr);
    ASSERT_NE(built, nullptr) << builder.GetLastError().ToUtf8();
    auto* dev = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(built);
    ASSERT_NE(dev, nullptr);
    host.Find<CContainerUI>(L"pages")->Add(dev);
    DeviceSetup s = DeviceSetup::FromTables(1);
    ASSERT_EQ(CDuiString(L"XML\\DeviceXml\\keyboarddevice.xml"), s.pageXml);
    ASSERT_NE(host.SetUpDevice(dev, s), nullptr);
    strict.ExpectNone();

    // Page 0's buttons are the device's keys: Esc is key 0, the sixth child is no key.
    auto* page0 = host.pm().FindSubControlByName(dev, L"keyboard_device_key_light_0");
    ASSERT_NE(page0, nullptr);
    EXPECT_EQ(host.pm().FindSubControlByName(page0, L"key_0"),
              static_cast<CControlUI*>(dev->GetKeyButton(0)));
    EXPECT_EQ(host.pm().FindSubControlByName(page0, L"key_108"),
              static_cast<CControlUI*>(dev->GetLightButton(108)));
    EXPECT_EQ(nullptr,
              static_cast<CControlUI*>(dev->GetKeyButton(18)));  // a placeholder row has no button
    // The texts resolve through the page's label.
    EXPECT_NE(CDuiString(L"kb_sys_winlock"), dev->ResolveText(L"kb_sys_winlock"));

    KeyboardSystemSettings system;
    system.RepeatDelay = 1;
    system.PollingRate = 3;
    system.WinFlag = 1;
    dev->SetSystemStages(system);
    dev->RefreshDeviceUI();
    dev->SetFunctionMode(1);
    Shoot(host.GetHWND(), "keyboard_page_lighting");
    dev->SetFunctionMode(4);
    Shoot(host.GetHWND(), "keyboard_page_system");
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
