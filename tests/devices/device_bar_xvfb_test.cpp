// The device bar on an X display: four entries (a keyboard selected, a mouse with the
// synchronised-lighting mark, a mouse pad and a headset), read back and saved as PNG.
#include "tests/support/DeviceMainStandIn.h"
// Last: it brings the X headers.
#include "tests/pages/PagesOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using devtest::DeviceSetup;
using pagetest::PagesOnScreen;

TEST_P(PagesOnScreen, DeviceBarWithFourEntries) {
    devtest::DeviceMainStandIn host("<Control/>", 560, 96);
    ASSERT_TRUE(host.Open());
    struct Row {
        int kind;
        const wchar_t* name;
    };
    const Row rows[] = {{1, L"keyboard_T410_T59_us"}, {2, L"mouse"}, {3, L"MousePad"}, {7, L"HD"}};
    std::vector<std::unique_ptr<devices::CQuenmarkUSBDevice>> devices;
    std::vector<devices::CDeviceOptionUI*> entries;
    for (int i = 0; i < 4; ++i) {
        devices.push_back(std::make_unique<devices::CQuenmarkUSBDevice>());
        DeviceSetup s = DeviceSetup::FromTables(i);
        s.pageXml = L"";
        s.row = i;
        s.kind = rows[i].kind;
        s.modelName = rows[i].name;
        devices::CDeviceOptionUI* e = host.SetUpDevice(devices.back().get(), s);
        ASSERT_NE(e, nullptr);
        e->SetVisible(true);
        entries.push_back(e);
    }
    entries[0]->SelectDevice(true);
    entries[1]->ShowSynchro(true);
    entries[1]->SelectSynchro(true);
    Shoot(host.GetHWND(), "device_bar");
    for (devices::CDeviceOptionUI* e : entries) {
        e->SetDevice(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en", "cn"));

}  // namespace
