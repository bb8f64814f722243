// The device base as the page builder sets it up in the main-window stand-in: function tabs by
// type, picture binding by name and user data, the LED table, the frame output and the folders.
#include <fstream>

#include "devices/QuenmarkUSBDevice.h"
#include "pages/DevicePictureUI.h"
#include "platform/core/Paths.h"
#include "tests/devices/DeviceTestSupport.h"

namespace {

using devices::CQuenmarkUSBDevice;
using devtest::DeviceSetup;
using pages::CDeviceKeyButtonUI;
namespace fs = std::filesystem;

class DeviceBase : public devtest::DeviceTest {
protected:
    CQuenmarkUSBDevice* Device(const wchar_t* name) {
        return host_->Find<CQuenmarkUSBDevice>(name);
    }
    // Row 0 of the tables with 4 keys and 4 LEDs, the picture of DevicePage.
    DeviceSetup Small(int row = 0) {
        DeviceSetup s = DeviceSetup::FromTables(row);
        s.keyCount = 4;
        s.ledCount = 4;
        return s;
    }
};

TEST_F(DeviceBase, FunctionModeSelectsTheTabsOfTheDeviceByType) {
    Host(devtest::DevicePage("dev"));
    CQuenmarkUSBDevice* dev = Device(L"dev");
    ASSERT_NE(dev, nullptr);
    auto* f = host_->Find<DuiLib::CTabLayoutUI>(L"device_function_switch");
    auto* k = host_->Find<DuiLib::CTabLayoutUI>(L"device_key_function_switch");
    constexpr int kKept = 5;  // K's page before the call: "unchanged" keeps it
    struct Case {
        int n;
        int type;
        int f;
        int k;
    };
    const Case cases[] = {
        {1, 1, 0, 0},     {2, 1, 0, 1}, {3, 2, 1, 2},     {4, 1, 3, 3},  {4, 2, 3, 3},
        {4, 3, 0, 2},     {4, 7, 0, 2}, {5, 1, 2, kKept}, {6, 3, 0, 1},  {7, 7, 0, 2},
        {8, 7, 1, kKept}, {9, 1, 4, 4}, {0, 1, 0, 0},     {10, 2, 0, 0}, {-3, 1, 0, 0},
    };
    for (const Case& c : cases) {
        dev->SetDeviceType(c.type, 0);
        k->SelectItem(kKept);
        dev->SetFunctionMode(c.n);
        EXPECT_EQ(c.n, dev->GetFunctionMode());
        EXPECT_EQ(c.f, f->GetCurSel()) << "mode " << c.n << " type " << c.type;
        EXPECT_EQ(c.k, k->GetCurSel()) << "mode " << c.n << " type " << c.type;
    }
}

TEST_F(DeviceBase, FunctionModeWithoutTheTabsOnlyStoresTheNumber) {
    Host(devtest::DevicePage("dev", false));
    CQuenmarkUSBDevice* dev = Device(L"dev");
    dev->SetFunctionMode(3);
    EXPECT_EQ(3, dev->GetFunctionMode());
}

TEST_F(DeviceBase, PictureButtonsBindByNameAndUserData) {
    Host(devtest::DevicePage("dev"));
    CQuenmarkUSBDevice* dev = Device(L"dev");
    ASSERT_NE(host_->SetUpDevice(dev, Small()), nullptr);
    auto button = [&](const wchar_t* name) { return host_->Find<CDeviceKeyButtonUI>(name); };
    EXPECT_EQ(dev->GetSelectPanel(), host_->pm().FindControl(L"SelectPanel"));
    // Names: "key_0", "KEY_1" (any case) and "key_2"; "key_-1", "key_99" and a plain button
    // bind nothing.
    EXPECT_EQ(button(L"key_0"), dev->GetKeyButton(0));
    EXPECT_EQ(button(L"KEY_1"), dev->GetKeyButton(1));
    EXPECT_EQ(button(L"key_2"), dev->GetKeyButton(2));
    EXPECT_EQ(nullptr, dev->GetKeyButton(3));
    // User data: light_0, light_1, light_3; light_2 belongs to a plain button.
    EXPECT_EQ(button(L"key_0"), dev->GetLightButton(0));
    EXPECT_EQ(button(L"KEY_1"), dev->GetLightButton(1));
    EXPECT_EQ(nullptr, dev->GetLightButton(2));
    EXPECT_EQ(button(L"key_2"), dev->GetLightButton(3));
    // Bound LEDs end white, full, on; the others keep their own state.
    EXPECT_EQ(0xFFFFFFu, button(L"key_2")->GetLightColor());
    EXPECT_EQ(255, button(L"key_2")->GetLightLevel());
    EXPECT_TRUE(button(L"key_2")->IsLightOn());
    EXPECT_FALSE(button(L"key_-1")->IsLightOn());
    EXPECT_FALSE(button(L"key_99")->IsLightOn());
}

TEST_F(DeviceBase, AnEmptyPageXmlBindsNothingAndEmptiesTheTables) {
    Host(devtest::DevicePage("dev"));
    CQuenmarkUSBDevice* dev = Device(L"dev");
    DeviceSetup s = Small();
    s.pageXml = L"";
    host_->SetUpDevice(dev, s);
    EXPECT_EQ(0, dev->GetKeyCount());
    EXPECT_EQ(0, dev->GetLedCount());
    EXPECT_EQ(nullptr, dev->GetKeyButton(0));
    EXPECT_EQ(nullptr, dev->GetLightButton(0));
    EXPECT_EQ((LedColor{}), dev->GetLedColor(0));
    dev->UpdateLightFrame();  // nothing to paint, nothing to break
}

TEST_F(DeviceBase, LedTableSizesAndClears) {
    CQuenmarkUSBDevice dev;
    dev.SetLedCount(3);
    dev.SetLedColor(2, {1, 2, 3, 4});
    dev.SetLedColor(3, {9, 9, 9, 9});  // past the table: ignored
    EXPECT_EQ((LedColor{1, 2, 3, 4}), dev.GetLedColor(2));
    EXPECT_EQ((LedColor{}), dev.GetLedColor(3));
    dev.SetLedCount(3);  // the same count still clears
    EXPECT_EQ((LedColor{}), dev.GetLedColor(2));
    dev.SetLedCount(-5);
    EXPECT_EQ(0, dev.GetLedCount());
    // The status poll flag follows the power display.
    dev.SetStatusPollPaused(1);
    EXPECT_EQ(0, dev.IsStatusPollPaused());
    dev.SetPowerDisplayed(1);
    dev.SetStatusPollPaused(1);
    EXPECT_EQ(1, dev.IsStatusPollPaused());
    // Without a lighting page the audio record stays the stored one.
    AudioLightSettings a{};
    a.AudioMode = 3;
    dev.SetAudioLightInfo(a);
    EXPECT_EQ(a, dev.GetAudioLightInfo(1));
}

TEST_F(DeviceBase, FrameOutputPaintsVisibleLightButtonsInTheButtonPacking) {
    Host(devtest::DevicePage("dev"));
    CQuenmarkUSBDevice* dev = Device(L"dev");
    host_->SetUpDevice(dev, Small());
    dev->SetLedColor(0, {0x11, 0x22, 0x33, 0x80});
    dev->SetLedColor(1, {0x44, 0x55, 0x66, 0x90});
    host_->Find<CDeviceKeyButtonUI>(L"KEY_1")->SetVisible(false);
    dev->UpdateLightFrame();
    auto* b0 = host_->Find<CDeviceKeyButtonUI>(L"key_0");
    EXPECT_EQ(0x11u + (0x33u << 8) + (0x22u << 16), b0->GetLightColor());
    EXPECT_EQ(0x80, b0->GetLightLevel());
    EXPECT_EQ(0xFFFFFFu, host_->Find<CDeviceKeyButtonUI>(L"KEY_1")->GetLightColor());
    // Lighting off: no frame is shown.
    dev->SetLedColor(0, {1, 1, 1, 1});
    dev->SetLightingEnabled(0);
    dev->UpdateLightFrame();
    EXPECT_EQ(0x11u + (0x33u << 8) + (0x22u << 16), b0->GetLightColor());
}

TEST_F(DeviceBase, FoldersAreCreatedUnderTheUserDataFolder) {
    CQuenmarkUSBDevice dev;
    dev.SetModelName(L"keyboard_T410_T59_us");
    const fs::path product = core::UserDataDir();
    fs::remove_all(product);
    const CDuiString dir = dev.GetUserDataDir();
    EXPECT_TRUE(fs::is_directory(product / "keyboard_T410_T59_us"));
    EXPECT_EQ(core::FromPath(product / "keyboard_T410_T59_us") + L"/", dir);
    EXPECT_TRUE(dev.GetDefaultDataFile().str().ends_with(
        L"DefaultData/DefaultDataJason/keyboard_T410_T59_us.Json"));
    EXPECT_TRUE(
        fs::exists(core::ToPath(CQuenmarkUSBDevice::GetDefaultDataDir()) / "default_light.json"));
}

TEST_F(DeviceBase, MacroGuidsComeFromTheMacroFileOfTheRightShapeOnly) {
    CQuenmarkUSBDevice dev;
    dev.SetModelName(L"mouse");
    EXPECT_TRUE(dev.GetMacroGuids().empty());
    const fs::path file = core::ToPath(dev.GetUserDataDir()) / "macro.config";
    struct Case {
        const char* text;
        std::vector<CDuiString> guids;
    };
    const Case cases[] = {
        {R"({"MacroInfo":[{"Guid":"a","MacroName":"x"},{"Guid":"b"}]})", {L"a", L"b"}},
        {R"({"MacroInfo":{"Guid":"a"}})", {}},
        {R"([1,2,3])", {}},
        {R"({"MacroInfo":[{"Guid":5},{"MacroName":"y"}]})", {L"", L""}},
        {"not json", {}},
    };
    for (const Case& c : cases) {
        std::ofstream(file) << c.text;
        EXPECT_EQ(c.guids, dev.GetMacroGuids()) << c.text;
    }
}

TEST_F(DeviceBase, NameListsReadTheShippedLightNamesAndKeepListsOfMissingFiles) {
    CQuenmarkUSBDevice dev;
    dev.SetModelName(L"MousePad");
    dev.SetLightConfigName(L"orvik_light");
    const std::pair<int, std::size_t> counts[] = {{0, 31}, {1, 10}, {2, 9}, {3, 9}};
    for (auto [index, count] : counts) {
        dev.SetDeviceIndex(index);
        dev.LoadNameLists(L"orvik_macro.config");
        EXPECT_EQ(count, dev.GetDefaultLightNames().size()) << index;
        ASSERT_EQ(count, dev.GetModeCodes().size());
        ASSERT_EQ(count, dev.GetDefaultLightVisible().size());
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(static_cast<int>(i), dev.GetModeCodes()[i]);
            EXPECT_FALSE(dev.GetDefaultLightNames()[i].IsEmpty());
        }
    }
    // The user files: macro names and user light names; a file of another shape reads as
    // missing and keeps the lists.
    const fs::path user = core::ToPath(dev.GetUserDataDir());
    std::ofstream(user / "orvik_macro.config") << R"({"MacroInfo":[{"MacroName":"M1"}]})";
    std::ofstream(user / "orvik_light.config")
        << R"({"LightInfo":[[],[],[],[{"LightName":"mine","Guid":"g"}]]})";
    dev.LoadNameLists(L"orvik_macro.config");
    EXPECT_EQ(std::vector<CDuiString>{L"M1"}, dev.GetMacroNames());
    EXPECT_EQ(std::vector<CDuiString>{L"mine"}, dev.GetUserLightNames());
    std::ofstream(user / "orvik_macro.config") << "[]";
    std::ofstream(user / "orvik_light.config") << R"({"LightInfo":{"3":[]}})";
    dev.LoadNameLists(L"orvik_macro.config");
    EXPECT_EQ(std::vector<CDuiString>{L"M1"}, dev.GetMacroNames());
    EXPECT_EQ(std::vector<CDuiString>{L"mine"}, dev.GetUserLightNames());
    // A device index the light file has no entry for keeps the default names.
    dev.SetDeviceIndex(7);
    dev.LoadNameLists(L"macro.config");
    EXPECT_EQ(9u, dev.GetDefaultLightNames().size());
}

}  // namespace

namespace {

TEST_F(DeviceBase, AStandInDevicePageBuildsItsSubPages) {
    // The builder callback answers what a device page holds: the sub-page placeholders of the
    // lighting page, the profile bar and the macro editor, built below the device.
    Host(
        "<QuenmarkUSBDevice name=\"dev\"><VerticalLayout><DeviceProfileUI/><LightSetControlUI/>"
        "<MacroSetControlUI/></VerticalLayout></QuenmarkUSBDevice>",
        1400, 900);
    CQuenmarkUSBDevice* dev = Device(L"dev");
    ASSERT_NE(dev, nullptr);
    for (const wchar_t* name : {L"DeviceProfileItem", L"LightControlItem", L"MacroControlItem"}) {
        EXPECT_NE(nullptr, host_->pm().FindSubControlByName(dev, name))
            << CDuiString(name).ToUtf8();
    }
}

}  // namespace
