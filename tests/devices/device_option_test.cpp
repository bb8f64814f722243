// The device-bar entry in the main-window stand-in: its icons, path and skin, and its timers
// driving a device on the simulated keyboard with the virtual clock.
#include "devices/DeviceMessages.h"
#include "devices/DeviceOptionUI.h"
#include "pages/DevicePictureUI.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/platform/ui/StrictSkin.h"

namespace {

using namespace DuiLib;
using namespace devices;

using devices::CDeviceOptionUI;
using devtest::CountingDevice;
using devtest::DeviceSetup;

class DeviceOption : public devtest::SimDeviceTest {
protected:
    // The simulated keyboard plugged, its model row's device set up and its entry made.
    void SetUpKeyboard(int powerDisplayed) {
        kb_ = sim::MakeSimKeyboard(4);
        ASSERT_TRUE(bus_->Plug(kb_.wired));
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
        CountingHost(devtest::DevicePage("dev", true, "CountingDevice"));
        dev_ = host_->Find<CountingDevice>(L"dev");
        ASSERT_NE(dev_, nullptr);
        const int row = devtest::ModelRow(0x3738, 186, 1);
        ASSERT_GE(row, 0);
        DeviceSetup s = DeviceSetup::FromTables(row);
        s.keyCount = 4;
        s.ledCount = 4;
        s.powerDisplayed = powerDisplayed;
        entry_ = host_->SetUpDevice(dev_, s);
        ASSERT_NE(entry_, nullptr);
        row_ = row;
        // The window is on screen, so the device's picture can be seen.
        host_->ShowWindow(true, false);
    }
    bool Armed(UINT id) { return host_->pm().HasTimer(entry_, id); }
    DWORD ButtonColour() {
        return host_->Find<pages::CDeviceKeyButtonUI>(L"key_0")->GetLightColor();
    }

    sim::SimCommandPair kb_;
    CountingDevice* dev_ = nullptr;
    CDeviceOptionUI* entry_ = nullptr;
    int row_ = -1;
};

TEST_F(DeviceOption, WiredDeviceConnectsOnTheFirstCheckAndRunsItsFrames) {
    SetUpKeyboard(1);
    ASSERT_TRUE(host_->OpenCommandInterface(dev_, PathOf(kb_.wired, 1, 4), false));
    EXPECT_TRUE(entry_->IsShown());
    EXPECT_TRUE(entry_->IsDeviceSelected());

    UiDriver::Advance(499);
    EXPECT_EQ(0, dev_->connects);
    UiDriver::Advance(1);
    EXPECT_EQ(1, dev_->connects);
    EXPECT_EQ(1, dev_->lastFirst);
    EXPECT_TRUE(host_->MessagesOf(devices::WM_DEVICE_LINK_MODE_MSG).empty());
    EXPECT_FALSE(Armed(TIMER_RECEIVER_WATCH));

    // Frames from 5 ms after the check, then every 10 ms.
    dev_->SetLedColor(0, {1, 2, 3, 255});
    UiDriver::Advance(4);
    EXPECT_EQ(0xFFFFFFu, ButtonColour());
    UiDriver::Advance(1);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(1, 2, 3), ButtonColour());
    EXPECT_EQ(dev_->GetSelectPanel(), entry_->GetStatusControl());
    dev_->SetLedColor(0, {4, 5, 6, 255});
    UiDriver::Advance(9);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(1, 2, 3), ButtonColour());
    UiDriver::Advance(1);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(4, 5, 6), ButtonColour());

    // The power poll 50 ms after the check, then every 5 s.
    UiDriver::Advance(40);
    EXPECT_EQ(1, dev_->powerPolls);
    UiDriver::Advance(5000);
    EXPECT_EQ(2, dev_->powerPolls);

    // The channel closes: the frame timer stops at its next tick.
    host_->CloseCommandInterface(dev_);
    UiDriver::Advance(10);
    EXPECT_FALSE(Armed(TIMER_DEVICE_FRAME));
    dev_->SetLedColor(0, {7, 8, 9, 255});
    UiDriver::Advance(100);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(4, 5, 6), ButtonColour());
}

TEST_F(DeviceOption, TimersNothingArmsReachTheDeviceWhenArmed) {
    SetUpKeyboard(0);
    host_->pm().SetTimer(entry_, TIMER_DEVICE_1003, 5);
    host_->pm().SetTimer(entry_, TIMER_DEVICE_1004, 5);
    host_->pm().SetTimer(entry_, TIMER_DEVICE_SYNC, 5);
    UiDriver::Advance(5);
    EXPECT_EQ(1, dev_->timer1003);
    EXPECT_EQ(1, dev_->timer1004);
    EXPECT_EQ(1, dev_->settingsReads);
    UiDriver::Advance(100);  // each ran once: the handlers kill their own timers
    EXPECT_EQ(1, dev_->timer1003);
    EXPECT_EQ(1, dev_->settingsReads);
}

TEST_F(DeviceOption, NoPowerPollWithoutPowerDisplayed) {
    SetUpKeyboard(0);
    host_->OpenCommandInterface(dev_, PathOf(kb_.wired, 1, 4), false);
    UiDriver::Advance(500);
    EXPECT_FALSE(Armed(TIMER_DEVICE_STATUS));
    UiDriver::Advance(10000);
    EXPECT_EQ(0, dev_->powerPolls);
}

// Frames run only while the picture can be seen: with the window hidden or the entry not selected
// the entry waits for the window's next paint on screen (its light thread is told nobody looks),
// and the frames start again once the picture can be seen. After a second without a new colour
// they come every 50 ms.
TEST_F(DeviceOption, FramesRunOnlyWhileThePictureCanBeSeen) {
    SetUpKeyboard(0);
    ASSERT_TRUE(host_->OpenCommandInterface(dev_, PathOf(kb_.wired, 1, 4), false));
    UiDriver::Advance(505);
    ASSERT_EQ(1, dev_->connects);
    dev_->SetLedColor(0, {1, 2, 3, 255});
    UiDriver::Advance(10);
    ASSERT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(1, 2, 3), ButtonColour());

    host_->ShowWindow(false);
    UiDriver::Advance(10);  // the frame that finds the picture hidden
    dev_->SetLedColor(0, {4, 5, 6, 255});
    UiDriver::Advance(500);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(1, 2, 3), ButtonColour());
    EXPECT_TRUE(Armed(TIMER_DEVICE_FRAME)) << "it waits for the window";
    EXPECT_FALSE(dev_->PreviewShown());
    host_->ShowWindow(true, false);
    UiDriver::Advance(5);  // the paint of the window shown again lets the frame run
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(4, 5, 6), ButtonColour());
    EXPECT_TRUE(dev_->PreviewShown());

    // Not selected: the entry looks again when the window next paints, as picking it does.
    entry_->SelectDevice(false);
    UiDriver::Advance(10);
    EXPECT_FALSE(dev_->PreviewShown());
    dev_->SetLedColor(0, {5, 6, 7, 255});
    UiDriver::Advance(500);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(4, 5, 6), ButtonColour());
    entry_->SelectDevice(true);
    UiDriver::Advance(5);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(5, 6, 7), ButtonColour());

    // A quiet second: the frames slow down; the next new colour shows within 50 ms.
    UiDriver::Advance(1100);
    dev_->SetLedColor(0, {7, 8, 9, 255});
    UiDriver::Advance(10);
    UiDriver::Advance(CDeviceOptionUI::kFrameQuietMs);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(7, 8, 9), ButtonColour());
}

TEST_F(DeviceOption, ReceiverFramesEveryTwentyMilliseconds) {
    SetUpKeyboard(0);
    ASSERT_TRUE(host_->OpenCommandInterface(dev_, PathOf(kb_.receiver, 1, 4), true));
    // A receiver's entry is not selected on its own: the user picks it, so its picture is seen.
    entry_->SelectDevice(true);
    UiDriver::Advance(500);
    UiDriver::Advance(5);  // the first frame
    EXPECT_EQ(1, dev_->connects);
    EXPECT_EQ(1u, host_->MessagesOf(devices::WM_DEVICE_LINK_MODE_MSG).size());
    EXPECT_TRUE(entry_->IsShown());
    EXPECT_EQ(0u, ButtonColour());  // the first frame showed the dark LED
    dev_->SetLedColor(0, {1, 2, 3, 255});
    UiDriver::Advance(19);
    EXPECT_EQ(0u, ButtonColour());
    UiDriver::Advance(1);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(1, 2, 3), ButtonColour());
    // The watch 2000 ms after the check finds the link it already saw: nothing more.
    UiDriver::Advance(2000);
    EXPECT_EQ(1, dev_->receiverLinked);
    EXPECT_EQ(1, dev_->connects);
    EXPECT_EQ(1u, host_->MessagesOf(devices::WM_DEVICE_LINK_MODE_MSG).size());
}

TEST_F(DeviceOption, ReceiverEntriesKeepTheirOwnFirstLink) {
    // Two receiver devices: one losing its link does not make the other reconnect.
    SetUpKeyboard(0);
    auto other = sim::MakeSimKeyboard(4);
    ASSERT_TRUE(bus_->Plug(other.receiver));
    ASSERT_TRUE(host_->OpenCommandInterface(dev_, PathOf(kb_.receiver, 1, 4), true));
    UiDriver::Advance(500);
    UiDriver::Advance(2000);
    ASSERT_EQ(1, dev_->connects);
    ASSERT_TRUE(entry_->HasSeenLink());

    CountingDevice second;
    second.SetLedCount(1);
    second.CommandChannel().m_bOpened = 1;
    second.CommandChannel().SetLinkMode(2);
    second.SetNotifyWindow(host_->NotifyWindow());
    CDeviceOptionUI secondEntry;
    host_->Find<CContainerUI>(L"device_select_layout")->Add(&secondEntry);
    secondEntry.SetDevice(&second);
    second.linked = false;
    secondEntry.StartReceiverCheck(1);
    UiDriver::Advance(1);
    EXPECT_FALSE(secondEntry.HasSeenLink());
    UiDriver::Advance(1000);  // the first device's watch tick
    EXPECT_EQ(1, dev_->connects);
    host_->Find<CContainerUI>(L"device_select_layout")->Remove(&secondEntry, true);
    secondEntry.SetDevice(nullptr);
}

TEST_F(DeviceOption, OneConnectionAtATimeAndNoTimersAfterTheDeviceGoes) {
    SetUpKeyboard(1);
    host_->OpenCommandInterface(dev_, PathOf(kb_.wired, 1, 4), false);
    // The device asks something while connecting: the loop runs, another check comes due.
    dev_->duringConnect = [this] {
        dev_->duringConnect = nullptr;
        entry_->StartLinkCheck();
        UiDriver::Advance(600);
    };
    UiDriver::Advance(500);
    EXPECT_EQ(1, dev_->connects);
    EXPECT_TRUE(Armed(TIMER_DEVICE_FRAME));
    entry_->SetDevice(nullptr);
    for (UINT id : {TIMER_DEVICE_FRAME, TIMER_DEVICE_LINK_CHECK, TIMER_DEVICE_SYNC,
                    TIMER_DEVICE_STATUS, TIMER_RECEIVER_WATCH}) {
        EXPECT_FALSE(Armed(id)) << id;
    }
    UiDriver::Advance(10000);
    EXPECT_EQ(0, dev_->powerPolls);
}

TEST_F(DeviceOption, TheEntrySkinAndADevicePageBuildStrictly) {
    uitest::StrictSkins strict;
    SetUpKeyboard(0);
    EXPECT_NE(nullptr, host_->Find<COptionUI>(L"synchro_device_select"));
    EXPECT_NE(nullptr, host_->Find<CControlUI>(L"device_select_name"));
    strict.ExpectNone();
}

TEST_F(DeviceOption, IconSetsByKind) {
    SetUpKeyboard(0);
    struct Case {
        int kind, subKind;
        const wchar_t* set;
    };
    const Case cases[] = {
        {1, 0, L"kb"}, {2, 0, L"ms"},  {3, 0, L"hard_mp"}, {3, 1, L"soft_mp"}, {4, 0, L"hd"},
        {7, 0, L"hd"}, {5, 0, L"hub"}, {6, 0, L"unknow"},  {0, 0, L"unknow"},  {9, 3, L"unknow"}};
    auto* option = host_->Find<COptionUI>(L"device_select");
    for (const Case& c : cases) {
        entry_->SetDeviceKind(c.kind, c.subKind);
        const CDuiString set(c.set);
        EXPECT_EQ(L"common/device_ico/" + set + L"_device_normal.png", option->GetNormalImage());
        EXPECT_EQ(L"common/device_ico/" + set + L"_device_selected.png",
                  option->GetSelectedImage());
        EXPECT_EQ(c.kind, entry_->GetDeviceKind());
    }
    // The tooltip is the kind's language key, shown in the window's language.
    entry_->SetDeviceKind(7, 0);
    EXPECT_EQ(CDuiString(L"Headset"), option->GetToolTip());
    entry_->SetDeviceKind(3, 1);
    EXPECT_EQ(CDuiString(L"Soft mouse pad"), option->GetToolTip());
    // A pad of another sub-kind keeps the images it had.
    entry_->SetDeviceKind(3, 2);
    EXPECT_EQ(L"common/device_ico/soft_mp_device_normal.png", option->GetNormalImage());
    EXPECT_EQ(2, entry_->GetDeviceSubKind());
    // The synchro pair follows the synchro option.
    entry_->SetDeviceKind(1, 0);
    entry_->ShowSynchro(true);
    entry_->SelectSynchro(true);
    EXPECT_TRUE(entry_->IsSynchroSelected());
    EXPECT_EQ(L"common/device_ico/kb_device_synchro_normal.png", option->GetNormalImage());
    entry_->SelectSynchro(false);
    EXPECT_EQ(L"common/device_ico/kb_device_normal.png", option->GetNormalImage());
}

TEST_F(DeviceOption, PathIndexTabAndGroup) {
    SetUpKeyboard(0);
    EXPECT_EQ(row_, entry_->GetDeviceIndex());
    EXPECT_EQ(row_, entry_->GetBindTabIndex());
    EXPECT_EQ(CDuiString(L"device_switch"), CDuiString(entry_->GetBindTabName()));
    entry_->SetDevicePath(nullptr, 7);
    EXPECT_EQ(row_, entry_->GetDeviceIndex());
    entry_->SetDevicePath(L"power_x", -1);
    EXPECT_EQ(CDuiString(L"power_x"), entry_->GetDevicePath());
    EXPECT_EQ(row_, entry_->GetDeviceIndex());
    entry_->SetDevicePath(L"power_y", 3);
    EXPECT_EQ(3, entry_->GetDeviceIndex());
    entry_->SetDeviceName(L"keyboard_T410_T59_us");
    EXPECT_EQ(CDuiString(L"keyboard_T410_T59_us"),
              host_->Find<CControlUI>(L"device_select_name")->GetText());
    // Without its children the entry answers neutrally.
    CDeviceOptionUI bare;
    EXPECT_EQ(-1, bare.GetBindTabIndex());
    EXPECT_EQ(nullptr, bare.GetBindTabName());
    EXPECT_FALSE(bare.IsDeviceSelected());
    EXPECT_TRUE(bare.IsShown());
    EXPECT_EQ(-1, bare.GetDeviceIndex());
    bare.OnTimer(TIMER_DEVICE_FRAME);  // no device: nothing
}

TEST_F(DeviceOption, EntriesShareOneWindowGroup) {
    SetUpKeyboard(0);
    CountingDevice other;
    DeviceSetup s = DeviceSetup::FromTables(row_);
    s.row = row_ + 1;
    s.pageXml = L"";
    CDeviceOptionUI* second = host_->SetUpDevice(&other, s);
    ASSERT_NE(second, nullptr);
    entry_->SetVisible(true);
    second->SetVisible(true);
    entry_->SelectDevice(true);
    second->SelectDevice(true);
    EXPECT_FALSE(entry_->IsDeviceSelected());
    EXPECT_TRUE(second->IsDeviceSelected());
    second->SetDevice(nullptr);
}

}  // namespace
