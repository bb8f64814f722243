// The keyboard's device page from the product skin on an X display, in English and Chinese: built
// strictly with its sub-pages, bound by the keyboard, refreshed, and saved as PNG with the
// lighting and key picture shown and with the system page shown.
#include "devices/QuenmarkKeyboardDevice.h"
#include "macro/MacroControls.h"
#include "pages/DevicePictureUI.h"
#include "pages/PageControls.h"
#include "tables/DeviceTables.h"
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
    // A refresh of every key label lands each key's words, in the page's language, on its own
    // button: Esc stays itself, F1 turns the volume up.
    std::vector<KeyAssignmentEntry> keys(2);
    keys[0].Current = {0, 0x20, 0x00, 0x29};
    keys[1].Current = {0, 0x30, 0xE9, 0x00};
    dev->SetKeyMap(keys);
    dev->RefreshKeyLabels();
    const CDuiString esc = dev->ResolveText(L"keyboard_key_Esc");
    const CDuiString volume = dev->ResolveText(L"media_vol_add");
    ASSERT_NE(CDuiString(L"media_vol_add"), volume);
    ASSERT_NE(dev->GetKeyButton(1), nullptr);
    EXPECT_EQ(esc, dev->GetKeyButton(0)->GetUserToolTitle());
    EXPECT_EQ(1, dev->GetKeyButton(0)->GetKeySetHidden());
    EXPECT_EQ(dev->ResolveText(L"keyboard_key_F1"), dev->GetKeyButton(1)->GetUserToolTitle());
    EXPECT_EQ(0, dev->GetKeyButton(1)->GetKeySetHidden());
    EXPECT_GE(dev->GetKeyButton(1)->GetUserToolText().Find(volume), 0);
    EXPECT_LT(dev->GetKeyButton(0)->GetUserToolText().Find(volume), 0);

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

// One page of each keyboard shape and national layout, as the main window gives it room (the
// device bar above it, 470 pixels for the page), on the page a function mode shows.
TEST_P(PagesOnScreen, EveryKeyboardShape) {
    struct Shot {
        const char* model;
        int functionMode;  // 1 lighting, 2 keys, 3 macros, 4 system, 9 dual function
        const char* name;
    };
    const Shot shots[] = {
        {"keyboard_T410_DE", 2, "keyboard_full_de_keys"},
        {"keyboard_T410_T52_CZ_WIRED", 1, "keyboard_tkl_cz_lighting"},
        {"keyboard_T410_T60_GE", 2, "keyboard_75_de_keys"},
        {"keyboard_T410_T59_jk", 1, "keyboard_60_jis_lighting"},
        {"keyboard_T410_T59_us", 9, "keyboard_60_us_dual"},
        {"keyboard_T410_T57_wired_jk", 3, "keyboard_full_jis_macros"},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.model);
        int row = -1;
        for (int r = 0; r < g_DeviceModelTableCount && row < 0; ++r) {
            if (CDuiString(g_DeviceModelTable[r].ModelName) == CDuiString::FromUtf8(shot.model)) {
                row = r;
            }
        }
        ASSERT_GE(row, 0);
        uitest::StrictSkins strict;
        devtest::DeviceMainStandIn host("<VerticalLayout name=\"pages\"/>", 1000, 84 + 470);
        ASSERT_TRUE(host.Open());
        DeviceSetup s = DeviceSetup::FromTables(row);
        CDialogBuilder builder;
        PageCallback callback(&host.pm());
        auto* dev = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(
            builder.Create(s.pageXml.GetData(), nullptr, &callback, &host.pm(), nullptr));
        ASSERT_NE(dev, nullptr) << builder.GetLastError().ToUtf8();
        host.Find<CContainerUI>(L"pages")->Add(dev);
        ASSERT_NE(host.SetUpDevice(dev, s), nullptr);
        strict.ExpectNone();
        dev->ApplyProfileData();  // the profile the options are stored in
        DualFunctionSettings dual;
        dual.Key1ToF1 = 1;
        dual.KeyWToLeft = 1;
        dev->SetDualFunctionFlags(dual);
        dev->SaveProfile();
        dev->ApplyProfileData();
        dev->SetLayoutVariant(shot.functionMode == 2 ? 0 : 1);
        dev->SelectKeyLayout();
        dev->RefreshDeviceUI();
        // What the light thread and the key labels show: a colour per LED running across the
        // keyboard, and two keys given other functions.
        for (int n = 0; n < 126; ++n) {
            if (pages::CDeviceKeyButtonUI* b = dev->GetLightButton(n)) {
                const int x = b->GetFixedXY().cx;
                const auto c = [x](int shift) {
                    const int v = (x / 3 + shift) % 300;
                    return static_cast<DWORD>(v < 100   ? 255 - v * 2
                                              : v < 200 ? 55
                                                        : 55 + (v - 200) * 2);
                };
                b->SetLightColor((c(0) << 16) | (c(100) << 8) | c(200), 255, true);
            }
        }
        std::vector<KeyAssignmentEntry> keys = dev->GetKeyMap();
        if (keys.size() > 64) {
            keys[1].Current = {1, 0x30, 0xCD, 0x00};    // F1 plays or pauses
            keys[64].Current = {64, 0x20, 0x01, 0x06};  // A copies
        }
        dev->SetKeyMap(keys);
        dev->RefreshKeyLabels();
        dev->SetFunctionMode(shot.functionMode);
        Shoot(host.GetHWND(), shot.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
