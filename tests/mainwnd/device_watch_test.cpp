// The device watch against the simulated bus: paths read, collections attached in enumeration
// order and reported gone within one pass, what is never attached, a listing that fails for a
// while, the one bring-to-front, and a stop while the watch waits for the UI thread.
#include <chrono>
#include <thread>

#include "mainwnd/DeviceWatch.h"
#include "sim/Descriptors.h"
#include "tests/mainwnd/DeviceBarFixture.h"

namespace mainwndtest {
namespace {

TEST(DeviceWatchPaths, TheFourParsersReadTheirMarkersInAnyCase) {
    struct Case {
        const wchar_t* path;
        std::uint16_t vid, pid, mi, col;
    };
    const Case cases[] = {
        {L"hid#vid_3738&pid_00ba&mi_01&col04#sim/1.1", 0x3738, 0xBA, 1, 4},
        {L"HID#VID_3738&PID_00BA&MI_01&COL04#/dev/hidraw3", 0x3738, 0xBA, 1, 4},
        {L"hid#Vid_0c76&Pid_1630&mi_03#/dev/hidraw1", 0x0C76, 0x1630, 3, 0},  // no "&col"
        {L"hid#pid_1004&mi_01&col03#x", 0, 0x1004, 1, 3},                     // no "vid_"
        {L"hid#vid_&pid_zz&mi_&col#x", 0, 0, 0, 0},                           // markers, no digits
        {L"", 0, 0, 0, 0},
        {L"hid#vid_123456&pid_1#x", 0x3456, 1, 0, 0},  // 16 bits kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.path).ToUtf8());
        EXPECT_EQ(c.vid, mainwnd::ParseHidPathVid(c.path));
        EXPECT_EQ(c.pid, mainwnd::ParseHidPathPid(c.path));
        EXPECT_EQ(c.mi, mainwnd::ParseHidPathMi(c.path));
        EXPECT_EQ(c.col, mainwnd::ParseHidPathCol(c.path));
    }
}

TEST_F(DeviceBarTest, AWiredKeyboardArrivesAsTwoCollectionsAndLeavesWithinOnePass) {
    OpenWindow();
    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(kb.wired));
    Pass();
    // In the order the bus lists them: the notification collection (col03) before the command
    // collection (col04), each under its own table row.
    EXPECT_EQ((std::vector<int>{1, 0}), Rec().arrivals);
    const std::vector<HidInterfaceRecord> list = wnd_->InterfaceListSnapshot();
    EXPECT_EQ(1, list[0].Present);
    EXPECT_EQ(CDuiString(Path(kb.wired, 4)), list[0].DevicePath);
    EXPECT_EQ(CDuiString(Path(kb.wired, 3)), list[1].DevicePath);
    // Attached entries are not identified again.
    Pass();
    EXPECT_EQ((std::vector<int>{1, 0}), Rec().arrivals);

    ASSERT_TRUE(bus_->Unplug(kb.wired));
    Pass();
    EXPECT_EQ((std::vector<int>{0, 1}), Rec().removals);
    EXPECT_EQ(0, wnd_->InterfaceListSnapshot()[0].Present);
    EXPECT_TRUE(wnd_->InterfaceListSnapshot()[0].DevicePath.IsEmpty());
    // Plugged again: the same entries, attached anew.
    ASSERT_TRUE(bus_->Plug(kb.wired));
    Pass();
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), Rec().arrivals);
}

TEST_F(DeviceBarTest, ASecondIdenticalKeyboardAndAForeignUsageAreNeverAttached) {
    OpenWindow();
    sim::SimCommandPair a = sim::MakeSimModelKeyboard();
    sim::SimCommandPair b = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(a.wired));
    ASSERT_TRUE(bus_->Plug(b.wired));
    // The receiver's ids with a command collection of another usage page at its position.
    auto foreign = std::make_shared<sim::SimDevice>(
        sim::SpecFromRows(0x3738, 187, 0x0100, {{1, 4, 0xFF00, 0x01}}));
    ASSERT_TRUE(bus_->Plug(foreign));
    for (int i = 0; i < 3; ++i) {
        Pass();
    }
    // One keyboard's two collections, and the foreign device's standard notification
    // collection (row 3); its odd command collection (row 2) never.
    EXPECT_EQ((std::vector<int>{1, 0, 3}), Rec().arrivals);
    EXPECT_EQ(0, wnd_->InterfaceListSnapshot()[2].Present);
}

TEST_F(DeviceBarTest, AListingThatFailsIsTriedAgainAndTheWindowComesForwardOnce) {
    OpenWindow();
    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(kb.wired));
    bus_->SetEnumerationFails(true);
    DebugLines debug;
    for (int i = 0; i < 3; ++i) {
        Pass();
    }
    EXPECT_TRUE(Rec().arrivals.empty());
    // Told once, not on every pass.
    const std::string told = "device listing failed";
    EXPECT_EQ(debug.lines.find(told), debug.lines.rfind(told));
    EXPECT_NE(std::string::npos, debug.lines.find(told));
    bus_->SetEnumerationFails(false);
    Pass();
    Pass();
    EXPECT_EQ((std::vector<int>{1, 0}), Rec().arrivals);
    EXPECT_EQ(1, Rec().bringToFront);
}

TEST_F(DeviceBarTest, WithNoDeviceAtAllTheFirstPassStillBringsTheWindowForward) {
    OpenWindow();
    ASSERT_FALSE(IsWindowVisible(hwnd()));
    for (int i = 0; i < 3; ++i) {
        Pass();
    }
    EXPECT_EQ(1, Rec().bringToFront);
    EXPECT_TRUE(Rec().arrivals.empty());
    EXPECT_TRUE(IsWindowVisible(hwnd()));
    EXPECT_TRUE(pm()->FindControl(L"No_device_Link")->IsVisible());
}

TEST_F(DeviceBarTest, AStopWhileTheWatchWaitsInASendJoinsIt) {
    Open();  // the window with its own watch thread
    ASSERT_TRUE(wnd_->IsWorkerRunning(0));
    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(kb.wired));
    // The UI thread does not pump: the watch's next pass waits in its arrival send.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DebugLines debug;
    wnd_->StopWorkerThreads();
    EXPECT_FALSE(wnd_->IsWorkerRunning(0));
    EXPECT_FALSE(debug.Has("超时"));  // no slot hit the bound
}

}  // namespace
}  // namespace mainwndtest
