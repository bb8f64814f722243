// The mouse pad's device object through the main-window stand-in and the simulated pad: the page
// binding, the connection the device-bar entry starts, the settings block read and written
// through the device, the power poll and the 0x0401 notification.
#include <gtest/gtest.h>

#include "devices/PowerRecord.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/devices/HeadsetPage.h"
#include "tests/devices/KeyboardRig.h"
#include "tests/devices/PadLightDeviceTest.h"
#include "tests/platform/ui/StrictSkin.h"
#include "tests/support/SlowDevice.h"

namespace {

using devices::CQuenmarkMousePadDevice;
using namespace devtest;

// The pad's page: its 15 light buttons in the picture container, LED 14 named by user data.
std::string PadPage() {
    std::string page =
        "<QuenmarkMousePadDevice name=\"pad\" height=\"200\">"
        "<HorizontalLayout name=\"mousepad_device_key_light\" width=\"640\">";
    for (int i = 0; i < 15; ++i) {
        const std::string pos =
            std::to_string(10 + 40 * i) + ",10," + std::to_string(40 + 40 * i) + ",40";
        page += i < 14 ? "<DeviceKeyButton name=\"light_" + std::to_string(i) +
                             "\" float=\"true\" pos=\"" + pos + "\"/>"
                       : "<DeviceKeyButton name=\"edge\" userdata=\"light_14\" float=\"true\" "
                         "pos=\"" +
                             pos + "\"/>";
    }
    page += "</HorizontalLayout></QuenmarkMousePadDevice>";
    return page;
}

LightInfo Light(int mode, int speed) {
    LightInfo l{};
    l.SelectItem = static_cast<BYTE>(mode);
    l.Light = 3;
    l.Speed = static_cast<BYTE>(speed);
    l.Fx = 1;
    l.MultiColor = 0;
    l.Red = 0x11;
    l.Green = 0x22;
    l.Blue = 0x33;
    return l;
}

class MousePadTest : public PadLightDeviceTest {
protected:
    void SetUp() override {
        PadLightDeviceTest::SetUp();
        pad_ = sim::MakeSimMousePad();
        ASSERT_TRUE(bus_->Plug(pad_));
        DeviceMainStandIn& host = Host(PadPage());
        dev_ = host.Find<CQuenmarkMousePadDevice>(L"pad");
        ASSERT_NE(dev_, nullptr);
        entry_ = host.SetUpDevice(dev_, DeviceSetup::FromTables(kMousePadRow));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override {
        if (dev_ != nullptr) {
            dev_->StopLightThread();
            dev_->CloseHidDevice();
        }
        PadLightDeviceTest::TearDown();
    }
    CDuiString CommandPath() {
        return PathOf(pad_, 1, sim::SimCommandHidDevice::kCommandCollection);
    }
    CDuiString NotifyPath() { return PathOf(pad_, 1, 3); }
    void Open() { ASSERT_TRUE(host_->OpenCommandInterface(dev_, CommandPath(), false)); }
    sim::SimCommandDevice& Memory() { return static_cast<sim::SimCommandDevice&>(pad_->Port()); }
    void ExpectOwnedBytes(const std::vector<std::uint8_t>& settings, int at, int profile) {
        EXPECT_EQ(settings[at + 4], sim::kPadOwnedByte4 ^ profile);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(settings[at + 9 + i], (sim::kPadOwnedBytes9To20 + i) ^ profile)
                << "byte " << 9 + i;
        }
    }

    std::shared_ptr<sim::SimCommandHidDevice> pad_;
    CQuenmarkMousePadDevice* dev_ = nullptr;
    devices::CDeviceOptionUI* entry_ = nullptr;
};

TEST_F(MousePadTest, BindsFifteenLightsOfThePadKind) {
    EXPECT_EQ(dev_->GetDeviceType(), 3);
    EXPECT_EQ(dev_->GetLedCount(), 15);
    EXPECT_EQ(dev_->GetKeyCount(), 0);
    for (int i = 0; i < 15; ++i) {
        ASSERT_NE(dev_->GetLightButton(i), nullptr) << i;
        EXPECT_EQ(dev_->GetLightButton(i)->GetLightColor(), 0xFFFFFFu) << i;
    }
    EXPECT_EQ(dev_->GetLightButton(14)->GetName(), L"edge");
    EXPECT_EQ(dev_->GetSelectPanel()->GetName(), L"mousepad_device_key_light");
    // The pad's mode codes and names come from the default light file's pad entry.
    EXPECT_EQ(dev_->GetModeCodes().size(), 9u);
    EXPECT_EQ(dev_->GetDefaultLightNames().size(), 9u);

    // Without a page the device has no LEDs at all.
    CQuenmarkMousePadDevice bare;
    bare.SetLedCount(15);
    EXPECT_EQ(bare.InitDeviceControls(), 0);
    EXPECT_EQ(bare.GetLedCount(), 0);
    EXPECT_TRUE(bare.LedColours().empty());
}

TEST_F(MousePadTest, TheEntryConnectsItThroughTheLayoutReadAndStartsItsLight) {
    Memory().ClearReceived();
    Open();
    UiDriver::Advance(500);  // the entry's link check
    EXPECT_EQ(rig::TakeOpcodes(Memory()), (std::vector<int>{0x01, 0x03, 0x02}));
    EXPECT_TRUE(dev_->IsLightThreadRunning());
    // The factory profile's light state reached the block the light thread reads.
    const LightInfo light = dev_->GetLightInfo();
    const auto block = dev_->SettingsBlock().Block();
    EXPECT_EQ(block[1], light.SelectItem);
    EXPECT_EQ(block[6], light.Red);
    EXPECT_TRUE(dev_->GetProfilePath().str().ends_with(L"MousePad/profile_0.Json"));
    EXPECT_TRUE(dev_->Profile().GetConfigPath().str().ends_with(L"MousePad/orvik_light.config"));

    // A closed channel: the connection sends nothing and the thread idles.
    host_->CloseCommandInterface(dev_);
    dev_->ConnectDevice(0);
    EXPECT_TRUE(rig::TakeOpcodes(Memory()).empty());
    EXPECT_FALSE(dev_->LightCycle());
}

TEST_F(MousePadTest, SettingsReadSendsTheProfileAndAFailedReadChangesNothing) {
    Open();
    Memory().EditMemory([](sim::SimCommandMemory& m) {
        m.settings[0] = 2;
        m.settings[62 + 1] = 7;     // ripple
        m.settings[62 + 3] = 0;     // the device's 0 is the page's 4
        m.settings[62 + 6] = 0xAB;  // red
    });
    host_->messages.clear();
    dev_->ReadDeviceSettings();
    EXPECT_EQ(host_->MessagesOf(devices::WM_DEVICE_PROFILE_MSG),
              (std::vector<DeviceMessage>{{devices::WM_DEVICE_PROFILE_MSG, 2, 0}}));
    const auto before = dev_->SettingsBlock().Block();
    EXPECT_EQ(before[0], 2);
    EXPECT_EQ(before[1], 7);
    EXPECT_EQ(before[3], 4);
    EXPECT_EQ(before[4], sim::kPadOwnedByte4 ^ 2);
    // The effects follow what the pad holds.
    EXPECT_EQ(dev_->GetLightInfo().SelectItem, 7);
    EXPECT_EQ(dev_->GetLightInfo().Red, 0xAB);

    // A code the mode-code table does not hold stays as read.
    Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[62 + 1] = 0x7E; });
    dev_->ReadDeviceSettings();
    EXPECT_EQ(dev_->SettingsBlock().Mode(), 0x7E);
    Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[62 + 1] = 7; });
    dev_->ReadDeviceSettings();
    ASSERT_EQ(dev_->SettingsBlock().Block(), before);

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"profile read refused",
         [&] { Memory().InjectFault(sim::SimCommandFault::StatusError, 1, 0x05); }},
        {"block read refused",
         [&] {
             Memory().InjectFault({sim::SimCommandFault::StatusError, 1, 0x05, 1});
         }},
        {"closed channel", [&] { host_->CloseCommandInterface(dev_); }},  // last: stays closed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[62 + 1] = 3; });
        c.arrange();
        host_->messages.clear();
        dev_->ReadDeviceSettings();
        EXPECT_TRUE(host_->MessagesOf(devices::WM_DEVICE_PROFILE_MSG).empty());
        EXPECT_EQ(dev_->SettingsBlock().Block(), before);
        EXPECT_EQ(dev_->GetLightInfo().SelectItem, 7);
        Memory().ClearFaults();
    }
}

TEST_F(MousePadTest, WritesGoAtThePageWithTheDevicesOwnBytesAndTheLightThreadFollowsThePage) {
    Open();
    Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[0] = 1; });
    struct Case {
        const char* name;
        int mode;
        int speed;
        int page;
        std::uint8_t code;       // byte 1 on the pad
        std::uint8_t speedByte;  // byte 3 on the pad
    };
    // The pad's mode codes are its mode numbers; above 8 goes as mode 0.
    const Case cases[] = {
        {"ripple, fastest", 7, 4, 0, 7, 0},
        {"static, slowest", 3, 0, 1, 3, 4},
        {"a sequence mode above 8", 12, 2, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev_->SetLightInfo(Light(c.mode, c.speed));
        ASSERT_EQ(dev_->WriteDeviceSettings(c.page), 1);
        const auto mem = Memory().Memory();
        const int at = 64 * c.page;
        EXPECT_EQ(mem.openTransactions, 0);
        EXPECT_EQ(mem.settings[at + 0], 1);
        EXPECT_EQ(mem.settings[at + 1], c.code);
        EXPECT_EQ(mem.settings[at + 2], 3);
        EXPECT_EQ(mem.settings[at + 3], c.speedByte);
        EXPECT_EQ(mem.settings[at + 6], 0x11);
        // The first write read the pad's own bytes of profile 1 before it wrote.
        ExpectOwnedBytes(mem.settings, at, 1);
        // The program's block keeps the page's mode and speed for the light thread.
        EXPECT_EQ(dev_->SettingsBlock().Mode(), c.mode);
        EXPECT_EQ(dev_->SettingsBlock().Speed(), c.speed);
    }
    // The light thread's next pass shows the mode chosen on the page: static draws the colour.
    dev_->SetLightInfo(Light(3, 4));
    dev_->WriteDeviceSettings(0);
    ASSERT_TRUE(dev_->LightCycle());
    EXPECT_EQ(dev_->GetLedColor(0), (LedColor{0x11, 0x22, 0x33, 192}));

    // The write itself refused: its result is the answer, not 1.
    Memory().InjectFault(sim::SimCommandFault::StatusError, 1, 0x06);
    EXPECT_NE(dev_->WriteDeviceSettings(0), 1);
    Memory().ClearFaults();
    host_->CloseCommandInterface(dev_);
    EXPECT_EQ(dev_->WriteDeviceSettings(0), 0);
}

TEST_F(MousePadTest, PowerPollReportsTheRecordOnlyWhenTheReadSucceeds) {
    Open();
    Memory().EditMemory([](sim::SimCommandMemory& m) {
        m.power[0] = 80;
        m.power[4] = 0x21;
    });
    ExpectPowerPollReportsOnlyWhatItRead(*dev_, Memory(), 0x21);
}

TEST_F(MousePadTest, SettingsChangeOnThePadRereadsTheBlockAfterHalfASecond) {
    Open();
    ASSERT_TRUE(dev_->OpenHidDevice(NotifyPath()));
    EXPECT_TRUE(dev_->IsNotificationOpen());
    EXPECT_TRUE(dev_->OpenHidDevice(NotifyPath()));  // a second open starts no second reader
    Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[0] = 2; });
    host_->messages.clear();
    // 0x0404 is counted and changes nothing; 0x0401 re-reads the block.
    ASSERT_TRUE(pad_->Notify(0x0404));
    ASSERT_TRUE(pad_->Notify(0x0401));
    ASSERT_NO_FATAL_FAILURE(ExpectSettingsRereadHalfASecondLater(*dev_, 2, 2));
    dev_->CloseHidDevice();
    EXPECT_FALSE(dev_->IsNotificationOpen());
}

// A pad that answers every command just inside its time-out: a settings write and a connect by
// the entry's link check each hold the UI thread for one time-out (plus slack), not one per
// command, and fail; the next connect of a pad that answers again reads it.
TEST_F(MousePadTest, ASlowPadHoldsEachActionForOneTimeOut) {
    Open();
    UiDriver::Advance(500);
    dev_->CommandChannel().SetTimeouts(slowdev::Timeouts());
    Memory().SetLatencyMs(slowdev::kLatencyMs);

    Memory().ClearReceived();
    int result = 1;
    auto waited =
        slowdev::WaitedFor([&] { result = dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080); });
    EXPECT_LT(waited, slowdev::kHoldBound) << waited.count() << " ms waited";
    EXPECT_NE(result, 1);
    EXPECT_TRUE(slowdev::FitItsTime(slowdev::Asked(Memory())))
        << "nothing is sent once the time is up: "
        << testing::PrintToString(slowdev::Asked(Memory()));

    host_->CloseCommandInterface(dev_);
    UiDriver::Advance(100);
    Memory().ClearReceived();
    Open();
    UiDriver::Advance(499);
    waited = slowdev::WaitedFor([] { UiDriver::Advance(1); });  // the entry's link check connects
    EXPECT_LT(waited, slowdev::kHoldBound) << waited.count() << " ms waited";
    // The information read did not fit (nor, when a loaded machine made the pad's first answer
    // come too late, was it asked); the sequence begun is ended all the same.
    const std::vector<int> asked = slowdev::Asked(Memory());
    EXPECT_TRUE(asked == (std::vector<int>{0x01, 0x03, 0x02}) ||
                asked == (std::vector<int>{0x01, 0x02}))
        << testing::PrintToString(asked);

    Memory().SetLatencyMs(0);
    Memory().WaitIdle();
    host_->CloseCommandInterface(dev_);
    UiDriver::Advance(100);
    Memory().ClearReceived();
    Open();
    UiDriver::Advance(500);
    EXPECT_EQ(rig::TakeOpcodes(Memory()), (std::vector<int>{0x01, 0x03, 0x02}));
}

// The product's pad page, built strictly as the main window's page builder builds it.
class MousePadSkinTest : public SimDeviceTest {};

TEST_F(MousePadSkinTest, TheProductPageBindsEveryPartOfThePad) {
    uitest::StrictSkins strict;
    DeviceMainStandIn& host = Host("<TabLayout name=\"device_switch\"/>", 1100, 700);
    auto* dev = BuildMousePadPage(host);
    ASSERT_NE(dev, nullptr);
    strict.ExpectNone();
    for (int i = 0; i < 15; ++i) {
        EXPECT_NE(dev->GetLightButton(i), nullptr) << i;
    }
    EXPECT_EQ(dev->GetSelectPanel()->GetName(), L"mousepad_device_key_light");
    ASSERT_NE(dev->GetProfilePage(), nullptr);
    ASSERT_NE(dev->GetLightPage(), nullptr);
    EXPECT_EQ(dev->GetLightPage()->GetDeviceKind(), 3);
    EXPECT_EQ(dev->GetProfileName(), dev->GetProfilePage()->GetSelectedProfileId());
}

}  // namespace
