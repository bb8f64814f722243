// A keyboard between its cable and its receiver, as the main window sees the simulated bus: which
// interface carries the command channel, when the device-bar entry shows, the notification
// collections attached and detached per kind, and two receiver keyboards keeping their own
// notification paths.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "devices/QuenmarkMouseDevice.h"
#include "devices/QuenmarkPadLightDevice.h"
#include "platform/core/Paths.h"
#include "sim/Descriptors.h"
#include "sim/SimHeadset.h"
#include "tests/devices/MousePage.h"
#include "tests/mainwnd/DeviceBarFixture.h"
#include "tests/support/EntryAnswers.h"
#include "update/UpdateCheck.h"

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;
using devices::CQuenmarkKeyboardDevice;

// The model keyboard under other ids, with its receiver (product id + 1) on the same memory.
sim::SimCommandPair ModelKeyboard(std::uint16_t vid) {
    sim::SimCommandPair pair;
    pair.device = std::make_shared<sim::SimCommandDevice>(sim::KeyboardModelMemory());
    pair.wired =
        std::make_shared<sim::SimCommandHidDevice>(sim::KeyboardSpec(vid, 186), pair.device);
    sim::SimCommandHidDevice::Connect(pair.wired);
    pair.receiver = std::make_shared<sim::SimCommandHidDevice>(
        sim::ReceiverSpec(vid, 187), std::make_shared<sim::SimCommandReceiver>(pair.device, true));
    sim::SimCommandHidDevice::Connect(pair.receiver);
    return pair;
}

// Waits (bounded) until the keyboard's reader has taken the code.
bool Took(CQuenmarkKeyboardDevice* kb, WORD code) {
    for (int i = 0; i < 200 && kb->LastNotifyCode() != code; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return kb->LastNotifyCode() == code;
}

class DeviceLinkTest : public DeviceBarTest {
protected:
    void SetUp() override {
        DeviceBarTest::SetUp();
        OpenWindow();
        kbSim_ = sim::MakeSimModelKeyboard();
        kb_ = Keyboard(FindDeviceModel(0x3738, 186, HidKindKeyboard, 0));
        ASSERT_NE(nullptr, kb_);
    }
    CHidCommandChannel& Ch() { return kb_->CommandChannel(); }
    bool EntryShown() { return EntryOf(kb_)->IsShown(); }

    sim::SimCommandPair kbSim_;
    CQuenmarkKeyboardDevice* kb_ = nullptr;
};

TEST_F(DeviceLinkTest, OnTheCableTheEntryShowsAtOnceAndThePullClosesEverything) {
    ASSERT_TRUE(bus_->Plug(kbSim_.wired));
    Pass();
    EXPECT_EQ(1, Ch().m_bOpened.load());
    EXPECT_EQ(0, Ch().m_bWireless.load());
    EXPECT_TRUE(Ch().m_wiredHid.IsOpen());
    EXPECT_TRUE(EntryShown());
    EXPECT_EQ(kb_, wnd_->GetCurrentDevice());
    EXPECT_TRUE(kb_->IsNotifyOpen(CQuenmarkKeyboardDevice::kWiredNotify));
    EXPECT_EQ(CDuiString(Path(kbSim_.wired, 3)), wnd_->WiredNotifyPath());

    ASSERT_TRUE(bus_->Unplug(kbSim_.wired));
    Pass();
    EXPECT_EQ(0, Ch().m_bOpened.load());
    EXPECT_FALSE(Ch().m_wiredHid.IsOpen());
    EXPECT_FALSE(EntryShown());
    EXPECT_FALSE(kb_->IsNotifyOpen(CQuenmarkKeyboardDevice::kWiredNotify));
    EXPECT_TRUE(pm()->FindControl(L"No_device_Link")->IsVisible());
}

TEST_F(DeviceLinkTest, OnTheReceiverTheEntryWaitsForTheLinkAndHidesWhenItDrops) {
    kbSim_.Receiver().SetLinked(false);
    ASSERT_TRUE(bus_->Plug(kbSim_.receiver));
    Pass();
    EXPECT_EQ(1, Ch().m_bOpened.load());
    EXPECT_EQ(1, Ch().m_bWireless.load());
    EXPECT_TRUE(Ch().m_receiverHid.IsOpen());
    EXPECT_TRUE(kb_->IsNotifyOpen(CQuenmarkKeyboardDevice::kReceiverNotify));
    entryanswers::AdvanceThenAnswer(500);
    EXPECT_FALSE(EntryShown());
    kbSim_.Receiver().SetLinked(true);
    entryanswers::Advance(3000);
    EXPECT_TRUE(EntryShown());
    EXPECT_EQ(kb_, wnd_->GetCurrentDevice());
    kbSim_.Receiver().SetLinked(false);
    entryanswers::Advance(3000);
    EXPECT_FALSE(EntryShown());
    EXPECT_EQ(nullptr, wnd_->GetCurrentDevice());

    // The receiver pulled while the keyboard uses it: channel and both interfaces closed, and its
    // notification collection let go, so a receiver plugged again is attached afresh.
    ASSERT_TRUE(bus_->Unplug(kbSim_.receiver));
    Pass();
    EXPECT_EQ(0, Ch().m_bOpened.load());
    EXPECT_FALSE(Ch().m_receiverHid.IsOpen());
    EXPECT_FALSE(Ch().m_wiredHid.IsOpen());
    EXPECT_FALSE(kb_->IsNotifyOpen(CQuenmarkKeyboardDevice::kReceiverNotify));
    kbSim_.Receiver().SetLinked(true);
    ASSERT_TRUE(bus_->Plug(kbSim_.receiver));
    Pass();
    EXPECT_TRUE(kb_->IsNotifyOpen(CQuenmarkKeyboardDevice::kReceiverNotify));
    EXPECT_TRUE(sim::SendKeyboardNotify(kbSim_, true, 0x1003));
    EXPECT_TRUE(Took(kb_, 0x1003));
}

TEST_F(DeviceLinkTest, TheCableTakesOverFromTheReceiverAndHandsBackWithoutADeselect) {
    ASSERT_TRUE(bus_->Plug(kbSim_.receiver));
    Pass();
    entryanswers::AdvanceThenAnswer(500);
    ASSERT_TRUE(EntryShown());
    ASSERT_EQ(1, Ch().m_bWireless.load());

    // Cable plugged while on the receiver: the cable takes the channel, the entry stays.
    ASSERT_TRUE(bus_->Plug(kbSim_.wired));
    Pass();
    EXPECT_EQ(1, Ch().m_bOpened.load());
    EXPECT_EQ(0, Ch().m_bWireless.load());
    EXPECT_TRUE(Ch().m_wiredHid.IsOpen());
    EXPECT_TRUE(EntryShown());
    EXPECT_EQ(kb_, wnd_->GetCurrentDevice());
    // Both notification collections are open at once, each with its own reader.
    EXPECT_TRUE(kb_->IsNotifyOpen(CQuenmarkKeyboardDevice::kWiredNotify));
    EXPECT_TRUE(kb_->IsNotifyOpen(CQuenmarkKeyboardDevice::kReceiverNotify));

    // Cable pulled with the receiver present: back to the receiver, the cable's interface closed,
    // no deselect.
    ASSERT_TRUE(bus_->Unplug(kbSim_.wired));
    Pass();
    EXPECT_EQ(1, Ch().m_bOpened.load());
    EXPECT_EQ(1, Ch().m_bWireless.load());
    EXPECT_FALSE(Ch().m_wiredHid.IsOpen());
    EXPECT_TRUE(Ch().m_receiverHid.IsOpen());
    EXPECT_TRUE(EntryShown());
    EXPECT_EQ(kb_, wnd_->GetCurrentDevice());
}

TEST_F(DeviceLinkTest, AReceiverThatComesOrGoesWhileTheCableIsInUseLeavesTheChannel) {
    ASSERT_TRUE(bus_->Plug(kbSim_.wired));
    Pass();
    ASSERT_TRUE(bus_->Plug(kbSim_.receiver));
    Pass();
    EXPECT_EQ(0, Ch().m_bWireless.load());
    EXPECT_FALSE(Ch().m_receiverHid.IsOpen());
    ASSERT_TRUE(bus_->Unplug(kbSim_.receiver));
    Pass();
    EXPECT_EQ(1, Ch().m_bOpened.load());
    EXPECT_EQ(0, Ch().m_bWireless.load());
    EXPECT_TRUE(Ch().m_wiredHid.IsOpen());
    EXPECT_TRUE(EntryShown());
    // A second arrival for an open channel changes nothing.
    Send(mainwnd::WM_DEVICE_ARRIVED_MSG, 0, 0);
    EXPECT_TRUE(Ch().m_wiredHid.IsOpen());
}

TEST_F(DeviceLinkTest, AnOpenThatFailsStillShowsTheCableEntryWithTheChannelClosed) {
    // Entry 0 has no path (nothing attached): its open fails.
    Send(mainwnd::WM_DEVICE_ARRIVED_MSG, 0, 0);
    EXPECT_EQ(0, Ch().m_bOpened.load());
    EXPECT_TRUE(EntryShown());
    entryanswers::AdvanceThenAnswer(500);  // the link check's connect meets the closed channel
    EXPECT_EQ(0, Ch().m_bOpened.load());
    // Indexes past the list are ignored.
    Send(mainwnd::WM_DEVICE_ARRIVED_MSG, g_HidInterfaceTableCount, 0);
    Send(mainwnd::WM_DEVICE_REMOVED_MSG, g_HidInterfaceTableCount + 5, 0);
}

TEST_F(DeviceLinkTest, TwoReceiverKeyboardsEachKeepTheirOwnNotificationPath) {
    sim::SimCommandPair other = ModelKeyboard(0x3299);
    CQuenmarkKeyboardDevice* kbB = Keyboard(FindDeviceModel(0x3299, 186, HidKindKeyboard, 0));
    ASSERT_NE(nullptr, kbB);
    ASSERT_TRUE(bus_->Plug(kbSim_.receiver));
    ASSERT_TRUE(bus_->Plug(other.receiver));
    Pass();
    entryanswers::AdvanceThenAnswer(500);
    ASSERT_TRUE(EntryShown());
    ASSERT_TRUE(EntryOf(kbB)->IsShown());
    // The last receiver path attached is B's; selecting A restarts A on A's own collection.
    EXPECT_EQ(CDuiString(Path(other.receiver, 3)), wnd_->ReceiverNotifyPath());
    wnd_->SelectDeviceOption(wnd_->BarPositionOf(kb_), true, true);
    ASSERT_EQ(kb_, wnd_->GetCurrentDevice());
    EXPECT_TRUE(sim::SendKeyboardNotify(kbSim_, true, 0x1002));
    EXPECT_TRUE(Took(kb_, 0x1002));
    EXPECT_NE(0x1002, kbB->LastNotifyCode());
    EXPECT_TRUE(sim::SendKeyboardNotify(other, true, 0x1005));
    EXPECT_TRUE(Took(kbB, 0x1005));
    EXPECT_EQ(0x1002, kb_->LastNotifyCode());
}

TEST_F(DeviceBarTest, TheMousePadAndTheHeadsetShowOnArrivalAndThePadsNotificationsFollowIt) {
    OpenWindow();
    auto* pad = wnd_->DevicesOf(CMainWnd::kMousePads).empty()
                    ? nullptr
                    : wnd_->DevicesOf(CMainWnd::kMousePads).front();
    auto* headset = wnd_->DevicesOf(CMainWnd::kHeadsets).empty()
                        ? nullptr
                        : wnd_->DevicesOf(CMainWnd::kHeadsets).front();
    ASSERT_NE(nullptr, pad);
    ASSERT_NE(nullptr, headset);
    auto padSim = sim::MakeSimMousePad();
    auto headsetSim = sim::MakeSimHeadset();
    ASSERT_TRUE(bus_->Plug(padSim));
    ASSERT_TRUE(bus_->Plug(headsetSim));
    Pass();
    auto* padDevice = dynamic_cast<devices::CQuenmarkPadLightDevice*>(pad);
    ASSERT_NE(nullptr, padDevice);
    EXPECT_EQ(1, pad->CommandChannel().m_bOpened.load());
    EXPECT_EQ(1, headset->CommandChannel().m_bOpened.load());
    EXPECT_TRUE(EntryOf(pad)->IsShown());
    EXPECT_TRUE(EntryOf(headset)->IsShown());
    // The first shown is selected; the second leaves it.
    EXPECT_EQ(pad, wnd_->GetCurrentDevice());
    EXPECT_TRUE(padDevice->IsNotificationOpen());
    ASSERT_TRUE(bus_->Unplug(padSim));
    Pass();
    EXPECT_EQ(0, pad->CommandChannel().m_bOpened.load());
    EXPECT_FALSE(padDevice->IsNotificationOpen());
    EXPECT_FALSE(EntryOf(pad)->IsShown());
    EXPECT_EQ(headset, wnd_->GetCurrentDevice());
    ASSERT_TRUE(bus_->Unplug(headsetSim));
    Pass();
    EXPECT_EQ(nullptr, wnd_->GetCurrentDevice());
}

// The mouse's wired rows carry ids no interface has: it is found through its receiver only. (Its
// page comes from the mouse page of the device tests while the product skin has none.)
TEST_F(DeviceBarTest, TheMouseIsFoundOnlyThroughItsReceiver) {
    const fs::path copy = xdg_.Root() / "skin";
    fs::copy(core::InstallDir() / "skin", copy, fs::copy_options::recursive);
    const fs::path page = copy / "XML" / "DeviceXml" / "mousedevice.xml";
    if (!fs::exists(page)) {
        std::ofstream(page) << devtest::MouseTestPage();
    }
    CPaintManagerUI::SetResourcePath(core::FromPath(copy));
    OpenWindow();
    ASSERT_FALSE(wnd_->DevicesOf(CMainWnd::kMice).empty());
    auto* mouse =
        dynamic_cast<devices::CQuenmarkMouseDevice*>(wnd_->DevicesOf(CMainWnd::kMice).front());
    ASSERT_NE(nullptr, mouse);
    EXPECT_EQ(0, mouse->GetTableIndex());
    sim::SimCommandPair mouseSim = sim::MakeSimMouse();
    ASSERT_TRUE(bus_->Plug(mouseSim.receiver));
    Pass();
    EXPECT_EQ(1, mouse->CommandChannel().m_bOpened.load());
    EXPECT_EQ(1, mouse->CommandChannel().m_bWireless.load());
    EXPECT_TRUE(mouse->IsNotifyOpen(devices::CQuenmarkMouseDevice::kReceiverNotify));
    EXPECT_FALSE(EntryOf(mouse)->IsShown());  // until the link check finds the mouse
    entryanswers::AdvanceThenAnswer(500);
    EXPECT_TRUE(EntryOf(mouse)->IsShown());
    EXPECT_EQ(mouse, wnd_->GetCurrentDevice());
    // A mouse on its receiver is not given the keyboard's receiver restart: its reader stays.
    wnd_->SelectDeviceOption(wnd_->BarPositionOf(mouse), true, true);
    EXPECT_TRUE(mouse->IsNotifyOpen(devices::CQuenmarkMouseDevice::kReceiverNotify));
    ASSERT_TRUE(bus_->Unplug(mouseSim.receiver));
    Pass();
    EXPECT_EQ(0, mouse->CommandChannel().m_bOpened.load());
    EXPECT_FALSE(mouse->IsNotifyOpen(devices::CQuenmarkMouseDevice::kReceiverNotify));
    EXPECT_FALSE(EntryOf(mouse)->IsShown());
}

TEST_F(DeviceLinkTest, BringToFrontReopensTheCurrentKeyboardOnItsOwnCableCollection) {
    sim::SimCommandPair other = ModelKeyboard(0x3299);
    CQuenmarkKeyboardDevice* kbB = Keyboard(FindDeviceModel(0x3299, 186, HidKindKeyboard, 0));
    ASSERT_NE(nullptr, kbB);
    ASSERT_TRUE(bus_->Plug(kbSim_.wired));
    ASSERT_TRUE(bus_->Plug(other.wired));
    Pass();
    ASSERT_EQ(kb_, wnd_->GetCurrentDevice());
    // The last cable collection attached is B's; the current keyboard is A.
    EXPECT_EQ(CDuiString(Path(other.wired, 3)), wnd_->WiredNotifyPath());
    wnd_->BringToFront(0);
    EXPECT_TRUE(sim::SendKeyboardNotify(kbSim_, false, 0x1004));
    EXPECT_TRUE(Took(kb_, 0x1004));
    EXPECT_NE(0x1004, kbB->LastNotifyCode());
    EXPECT_TRUE(sim::SendKeyboardNotify(other, false, 0x1006));
    EXPECT_TRUE(Took(kbB, 0x1006));
    EXPECT_EQ(0x1004, kb_->LastNotifyCode());
}

TEST_F(DeviceLinkTest, PowerPollingPausesWhileHiddenAndLightingAndActivityReachTheDevices) {
    ASSERT_TRUE(bus_->Plug(kbSim_.wired));
    Pass();
    ASSERT_TRUE(IsWindowVisible(hwnd()));
    ASSERT_EQ(1, kb_->IsPowerDisplayed());
    wnd_->ToggleFromTray();  // hides
    EXPECT_FALSE(IsWindowVisible(hwnd()));
    EXPECT_EQ(1, kb_->IsStatusPollPaused());
    wnd_->BringToFront(0);
    EXPECT_EQ(0, kb_->IsStatusPollPaused());

    devices::CQuenmarkUSBDevice* headset = wnd_->DevicesOf(CMainWnd::kHeadsets).front();
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 1, 0);
    EXPECT_EQ(0, kb_->IsLightingEnabled());
    EXPECT_EQ(1, headset->IsLightingEnabled());  // the headset keeps its light
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 1, 1);
    EXPECT_EQ(1, kb_->IsLightingEnabled());
    Send(WM_ACTIVATE, 0, 0);
    EXPECT_EQ(0, kb_->IsWindowActive());
    EXPECT_EQ(1, headset->IsWindowActive());
    Send(WM_ACTIVATE, 1, 0);
    EXPECT_EQ(1, kb_->IsWindowActive());
}

TEST_F(DeviceLinkTest, TheUpdateListReadsTheVersionOfEachAttachedDeviceAtItsModelRow) {
    const int row = FindDeviceModel(0x3738, 186, HidKindKeyboard, 0);
    auto versions = [this] { return update::BuildUpdateItemList(wnd_->DeviceBarVersions(), 7); };
    EXPECT_EQ(0, versions()[static_cast<std::size_t>(row)].Version);
    ASSERT_TRUE(bus_->Plug(kbSim_.wired));
    Pass();
    const std::vector<UpdateItem> list = versions();
    EXPECT_NE(0, list[static_cast<std::size_t>(row)].Version);
    for (std::size_t r = 0; r + 1 < list.size(); ++r) {
        if (static_cast<int>(r) != row) {
            EXPECT_EQ(0, list[r].Version) << r;
        }
    }
    EXPECT_EQ(7, list.back().Version);
    ASSERT_TRUE(bus_->Unplug(kbSim_.wired));
    Pass();
    EXPECT_EQ(0, versions()[static_cast<std::size_t>(row)].Version);
}

}  // namespace
}  // namespace mainwndtest
