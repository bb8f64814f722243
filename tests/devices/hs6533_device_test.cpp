// The headset's device object through the main-window stand-in and the simulated headset: the
// frame output as the headset decodes it, the settings block read and written through the device,
// the power poll and the 0x0401 notification.
#include <gtest/gtest.h>

#include "devices/QuenmarkHS6533Device.h"
#include "macro/MacroControls.h"
#include "pages/LightControlUI.h"
#include "pages/MagicControlUI.h"
#include "pages/Voice6533ControlUI.h"
#include "sim/SimHeadset.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/devices/HeadsetPage.h"
#include "tests/devices/LightTestSupport.h"
#include "tests/devices/PadLightDeviceTest.h"
#include "tests/platform/ui/StrictSkin.h"

namespace {

using devices::CQuenmarkHS6533Device;
using namespace devtest;

// The headset's page: its 13 light buttons in the picture container.
std::string HeadsetPage() {
    return LightRowPage("QuenmarkHS6533Device", "hs6533", "hs6533_device_key_light", 600, 13);
}

class HeadsetTest : public PadLightDeviceTest {
protected:
    void SetUp() override {
        PadLightDeviceTest::SetUp();
        headset_ = sim::MakeSimHeadset();
        // A fatal assertion here only returns from SetUp; gtest still runs TearDown, which is why
        // TearDown checks dev_ for null before touching the device.
        ASSERT_TRUE(bus_->Plug(headset_));
        DeviceMainStandIn& host = Host(HeadsetPage());
        dev_ = host.Find<CQuenmarkHS6533Device>(L"hs6533");
        ASSERT_NE(dev_, nullptr);
        ASSERT_NE(host.SetUpDevice(dev_, DeviceSetup::FromTables(kHeadsetRow)), nullptr);
    }
    void TearDown() override {
        // dev_ stays null when SetUp stopped before the device was found, and then there is no
        // thread or HID handle to release.
        if (dev_ != nullptr) {
            // The light thread is stopped before the HID handle is closed, and both happen before
            // the base fixture tears down the host.
            dev_->StopLightThread();
            dev_->CloseHidDevice();
        }
        PadLightDeviceTest::TearDown();
    }
    // Interface 0 of the simulated headset; the notification test opens the HID device on this
    // same path that carries the commands.
    CDuiString Path() { return PathOf(headset_, sim::kHeadsetInterface, 0); }
    // The ASSERT inside this helper only returns from the helper, so a failed open does not end
    // the calling test by itself.
    void Open() { ASSERT_TRUE(host_->OpenCommandInterface(dev_, Path(), false)); }
    // A reference into the simulated headset: edits and injected faults act on the memory the
    // device reads and writes.
    sim::SimCommandDevice& Memory() { return headset_->Device(); }

    std::shared_ptr<sim::SimHeadset> headset_;
    CQuenmarkHS6533Device* dev_ = nullptr;
};

TEST_F(HeadsetTest, BindsThirteenLightsOfTheHeadsetKind) {
    EXPECT_EQ(dev_->GetDeviceType(), 7);
    EXPECT_EQ(dev_->GetLedCount(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_NE(dev_->GetLightButton(i), nullptr) << i;
    }
    // The select panel is the picture container named in HeadsetPage.
    EXPECT_EQ(dev_->GetSelectPanel()->GetName(), L"hs6533_device_key_light");
}

TEST_F(HeadsetTest, OneFrameIsTwelveReportsTheHeadsetDecodesToTheLedColours) {
    Open();
    struct Led {
        BYTE colour[3];
        BYTE brightness;
        BYTE expected[3];
    };
    // Values are (colour x brightness) >> 8, capped at 247.
    const Led leds[13] = {
        {{255, 255, 255}, 255, {247, 247, 247}},  // full white is 247, not 254
        {{255, 0, 0}, 128, {127, 0, 0}},
        {{0, 200, 0}, 255, {0, 199, 0}},
        {{0, 0, 248}, 255, {0, 0, 247}},
        {{10, 20, 30}, 0, {0, 0, 0}},
        {{100, 150, 250}, 192, {75, 112, 187}},
        {{1, 2, 3}, 255, {0, 1, 2}},  // LED 6: carried in byte 10 of the high reports
        {{255, 128, 64}, 255, {247, 127, 63}},
        {{9, 9, 9}, 64, {2, 2, 2}},
        {{200, 100, 50}, 200, {156, 78, 39}},
        {{255, 255, 0}, 250, {247, 247, 0}},
        {{0, 255, 255}, 100, {0, 99, 99}},
        {{33, 66, 99}, 255, {32, 65, 98}},  // LED 12: the last of the high reports
    };
    for (int i = 0; i < 13; ++i) {
        dev_->SetLedColor(
            i, {leds[i].colour[0], leds[i].colour[1], leds[i].colour[2], leds[i].brightness});
    }
    // The headset's counters are cleared first, so the stats below count only the reports of this
    // one frame.
    headset_->ClearLight();
    dev_->UpdateLightFrame();
    // The reports arrive asynchronously, so the test polls until all twelve have come in before
    // reading the counters.
    ASSERT_TRUE(WaitFor([&] { return headset_->Light().reports >= 12; }));

    const sim::SimHeadset::LightStats stats = headset_->Light();
    EXPECT_EQ(stats.reports, 12);
    EXPECT_EQ(stats.framesCompleted, 1);
    EXPECT_EQ(stats.malformed, 0);
    EXPECT_EQ(stats.outOfOrder, 0);
    EXPECT_EQ(stats.carryMismatches, 0);
    EXPECT_EQ(stats.aboveCap, 0);

    const auto reports = headset_->LightReports();
    ASSERT_EQ(reports.size(), 12u);
    for (std::size_t r = 0; r < reports.size(); ++r) {
        SCOPED_TRACE(r);
        const auto& rep = reports[r];
        // Each 17-byte report starts with 0xFF, then the two order bytes from kHeadsetFrameOrder,
        // then a zero; bytes 11 to 16 stay zero.
        ASSERT_EQ(rep.size(), 17u);
        EXPECT_EQ(rep[0], 0xFF);
        EXPECT_EQ(rep[1], sim::kHeadsetFrameOrder[r][0]);
        EXPECT_EQ(rep[2], sim::kHeadsetFrameOrder[r][1]);
        EXPECT_EQ(rep[3], 0);
        for (int b = 11; b < 17; ++b) {
            EXPECT_EQ(rep[b], 0) << "byte " << b;
        }
        // The colour index is taken from byte 2, counted from 0xAA modulo 3; for example, 0xAD
        // gives (0xAD - 0xAA) % 3 = 0 (red) and 0xAE gives 1 (green).
        const int colour = (rep[2] - 0xAA) % 3;
        if (rep[2] >= 0xAD) {
            EXPECT_EQ(rep[10], leds[6].expected[colour]);
        }
    }
    // Both groups must decode the same frame; each of the 13 LEDs is checked against the scaled
    // value, e.g. 200 x 200 >> 8 = 156.
    for (std::uint8_t group : {std::uint8_t{0x22}, std::uint8_t{0x44}}) {
        const sim::SimLedFrame frame = headset_->LastFrame(group);
        for (int i = 0; i < 13; ++i) {
            const sim::SimLedColour want{leds[i].expected[0], leds[i].expected[1],
                                         leds[i].expected[2]};
            EXPECT_EQ(frame[i], want) << "group " << int(group) << " LED " << i;
        }
    }

    // Lighting switched off: no reports at all.
    dev_->SetLightingEnabled(0);
    // This update comes before the clear, so only the second update's reports are counted, and
    // that count must be zero.
    dev_->UpdateLightFrame();
    headset_->ClearLight();
    dev_->UpdateLightFrame();
    EXPECT_EQ(headset_->Light().reports, 0);
}

TEST_F(HeadsetTest, SettingsReadSendsTheProfileAndAFailedReadChangesNothing) {
    Open();
    Memory().EditMemory([](sim::SimCommandMemory& m) {
        m.settings[0] = 1;
        // The settings start their mode bytes at offset 31; before[1] below comes from
        // settings[32], and before[3] from settings[34].
        m.settings[31 + 1] = 3;  // static
        m.settings[31 + 2] = 2;
        m.settings[31 + 3] = 3;  // the device's 3 is the page's 1
    });
    // Old messages are cleared so that only this read's profile message, which carries the 1
    // written to settings[0], is compared.
    host_->messages.clear();
    dev_->ReadDeviceSettings();
    EXPECT_EQ(host_->MessagesOf(devices::WM_DEVICE_PROFILE_MSG),
              (std::vector<DeviceMessage>{{devices::WM_DEVICE_PROFILE_MSG, 1, 0}}));
    const auto before = dev_->SettingsBlock().Block();
    EXPECT_EQ(before[0], 1);
    EXPECT_EQ(before[1], 3);
    EXPECT_EQ(before[3], 1);
    // With profile 1, the headset's own byte 4 comes back XORed with 1; the write test shows the
    // same rule with profile 2.
    EXPECT_EQ(before[4], sim::kHeadsetOwnedByte4 ^ 1);
    // The effects follow what the headset holds.
    EXPECT_EQ(dev_->GetLightInfo().SelectItem, 3);
    EXPECT_EQ(dev_->GetLightInfo().Speed, 1);

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"refused read", [&] { Memory().InjectFault(sim::SimCommandFault::StatusError, 1, 0x05); }},
        {"second read refused",
         [&] {
             // By its name, this case lets an earlier read through and refuses a later one; the
             // block must still equal before, so nothing from a partial read is kept.
             Memory().InjectFault({sim::SimCommandFault::StatusError, 1, 0x05, 1});
         }},
        {"closed channel", [&] { host_->CloseCommandInterface(dev_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode in memory is changed to 4 on each round, so any read that wrongly succeeded
        // would show up as a difference from before.
        Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[31 + 1] = 4; });
        c.arrange();
        host_->messages.clear();
        // -1 works as a sentinel: it proves that a failed ReadDeviceConfig leaves the profile
        // out-parameter untouched.
        int profile = -1;
        EXPECT_EQ(dev_->ReadDeviceConfig(&profile), 0);
        EXPECT_EQ(profile, -1);
        EXPECT_EQ(dev_->SettingsBlock().Block(), before);
        Memory().ClearFaults();
        // The arrangement is made again because the first call may have used up the injected
        // fault; in the closed-channel case it closes a channel that is already closed. That case
        // comes last, so the earlier cases run on an open channel.
        c.arrange();
        dev_->ReadDeviceSettings();
        EXPECT_TRUE(host_->MessagesOf(devices::WM_DEVICE_PROFILE_MSG).empty());
        EXPECT_EQ(dev_->SettingsBlock().Block(), before);
        Memory().ClearFaults();
    }
}

TEST_F(HeadsetTest, WritesKeepTheDevicesOwnBytesAndReportTheFirstFailure) {
    Open();
    Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[0] = 2; });
    // A write before any read fetches the device's own bytes first.
    LightInfo light{};
    light.SelectItem = 3;
    // Light 9 is written as 4 in settings[2], the highest level.
    light.Light = 9;  // beyond the levels: the brightest
    light.Speed = 1;
    light.MultiColor = 1;
    light.Red = 0x11;
    light.Green = 0x22;
    light.Blue = 0x33;
    dev_->SetLightInfo(light);
    ASSERT_EQ(dev_->WriteDeviceSettings(0), 1);
    auto mem = Memory().Memory();
    // Every transaction that the read-then-write opened must also have been closed.
    EXPECT_EQ(mem.openTransactions, 0);
    EXPECT_EQ(mem.settings[0], 2);
    EXPECT_EQ(mem.settings[2], 4);
    EXPECT_EQ(mem.settings[3], 3);  // the page's 1 goes as 3
    EXPECT_EQ(mem.settings[5], 1);
    EXPECT_EQ(mem.settings[6], 0x11);
    EXPECT_EQ(mem.settings[4], sim::kHeadsetOwnedByte4 ^ 2);
    for (int i = 0; i < 12; ++i) {
        // Bytes 4 and 9 to 20 belong to the headset; the write carries them over as they were
        // read, each XORed with profile 2.
        EXPECT_EQ(mem.settings[9 + i], (sim::kHeadsetOwnedBytes9To20 + i) ^ 2) << 9 + i;
    }
    // The program's block keeps the page's values.
    EXPECT_EQ(dev_->SettingsBlock().Speed(), 1);
    EXPECT_EQ(dev_->SettingsBlock().Mode(), 3);
    // Page 1 goes at 64.
    ASSERT_EQ(dev_->WriteDeviceSettings(1), 1);
    EXPECT_EQ(Memory().Memory().settings[64 + 6], 0x11);

    // A mode read as a code the table does not hold goes back as that code.
    Memory().EditMemory([](sim::SimCommandMemory& m) {
        m.settings[0] = 0;
        m.settings[1] = 0x7E;
    });
    dev_->ReadDeviceSettings();
    ASSERT_EQ(dev_->WriteDeviceSettings(0), 1);
    EXPECT_EQ(Memory().Memory().settings[1], 0x7E);

    // The write itself refused: its result is the answer.
    Memory().InjectFault(sim::SimCommandFault::StatusError, 1, 0x06);
    // A refused write returns the headset's answer rather than 1, while a closed channel (below)
    // gives 0.
    EXPECT_NE(dev_->WriteDeviceSettings(0), 1);
    Memory().ClearFaults();
    host_->CloseCommandInterface(dev_);
    EXPECT_EQ(dev_->WriteDeviceSettings(0), 0);
}

TEST_F(HeadsetTest, PowerPollReportsTheStatusByteOnlyWhenTheReadSucceeds) {
    Open();
    // The status byte sits at power[4]; the shared helper checks that the poll reports 0x21 only
    // when the read succeeded.
    Memory().EditMemory([](sim::SimCommandMemory& m) { m.power[4] = 0x21; });
    ExpectPowerPollReportsOnlyWhatItRead(*dev_, Memory(), 0x21);
}

TEST_F(HeadsetTest, SettingsChangeOnTheHeadsetRereadsTheBlockAfterHalfASecond) {
    Open();
    ASSERT_TRUE(dev_->OpenHidDevice(Path()));
    EXPECT_TRUE(dev_->IsNotificationOpen());
    EXPECT_TRUE(dev_->OpenHidDevice(Path()));  // a second open does nothing
    Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[0] = 2; });
    // Command replies on the shared collection are not notifications.
    dev_->QueryPowerStatus();
    // Messages are cleared after the power query, so a reply on the shared collection cannot be
    // taken for the settings notification.
    host_->messages.clear();
    headset_->NotifySettingsChanged();
    ASSERT_NO_FATAL_FAILURE(ExpectSettingsRereadHalfASecondLater(*dev_, 1, 2));
    dev_->CloseHidDevice();
    EXPECT_FALSE(dev_->IsNotificationOpen());
}

// The product's headset page, built strictly as the main window's page builder builds it.
class HeadsetSkinTest : public SimDeviceTest {};

TEST_F(HeadsetSkinTest, TheProductPageBindsEveryPartOfTheHeadset) {
    // The strict skins watch the whole page build; ExpectNone afterwards requires that nothing was
    // reported while the page was built.
    uitest::StrictSkins strict;
    DeviceMainStandIn& host = Host("<TabLayout name=\"device_switch\"/>", 1100, 700);
    auto* dev = BuildHeadsetPage(host);
    ASSERT_NE(dev, nullptr);
    strict.ExpectNone();

    for (int i = 0; i < 13; ++i) {
        EXPECT_NE(dev->GetLightButton(i), nullptr) << i;
    }
    EXPECT_NE(dev->GetProfilePage(), nullptr);
    EXPECT_NE(dev->GetLightPage(), nullptr);
    EXPECT_NE(dev->GetVoicePage(), nullptr);
    EXPECT_NE(dev->GetMagicPage(), nullptr);
}

}  // namespace
