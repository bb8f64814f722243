// The notification reader on the simulated keyboard, its receiver and the mouse pad: the codes a
// device sends (pushed by the test or sent when it changes its own memory), the settings re-read
// that 0x0401 arms on the entry, and the bounded stops on close and unplug.
#include <chrono>
#include <mutex>

#include "devices/DeviceMessages.h"
#include "devices/NotificationReader.h"
#include "tests/devices/DeviceFixtures.h"

namespace {

using namespace DuiLib;
using namespace devices;

using devices::NotificationReader;
using devtest::CountingDevice;
using devtest::DeviceSetup;

class Notifications : public devtest::SimDeviceTest {
protected:
    // A device of the model row set up in the stand-in.
    void SetUpDevice(int vid, int pid, int kind) {
        CountingHost(devtest::DevicePage("dev", false, "CountingDevice"));
        dev_ = host_->Find<CountingDevice>(L"dev");
        ASSERT_NE(dev_, nullptr);
        const int row = devtest::ModelRow(vid, pid, kind);
        ASSERT_GE(row, 0);
        DeviceSetup s = DeviceSetup::FromTables(row);
        s.pageXml = L"";
        ASSERT_NE(host_->SetUpDevice(dev_, s), nullptr);
    }
    NotificationReader::Handler Recorder() {
        return [this](WORD code) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                codes_.push_back(code);
            }
            NotificationReader::HandleSettingsChanged(*dev_, code);
        };
    }
    std::vector<WORD> Codes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return codes_;
    }

    CountingDevice* dev_ = nullptr;
    std::mutex mutex_;
    std::vector<WORD> codes_;
};

TEST_F(Notifications, SettingsChangeArmsTheReReadOnTheUiThread) {
    struct Case {
        const char* what;
        bool receiver;
        DWORD delay;
    };
    for (const Case& c : {Case{"wired keyboard", false, 50}, Case{"keyboard receiver", true, 50}}) {
        SCOPED_TRACE(c.what);
        auto kb = sim::MakeSimKeyboard(4);
        ASSERT_TRUE(bus_->Plug(c.receiver ? kb.receiver : kb.wired));
        SetUpDevice(0x3738, 186, 1);
        codes_.clear();
        NotificationReader reader(dev_->NotifyChannel(),
                                  c.receiver ? NotificationReader::Interface::Receiver
                                             : NotificationReader::Interface::Wired,
                                  "notify");
        ASSERT_TRUE(reader.Open(PathOf(c.receiver ? kb.receiver : kb.wired, 1, 3), Recorder()));
        EXPECT_TRUE(reader.IsOpen());

        // The user switches the on-board profile on the keyboard itself, then changes a setting.
        kb.device->SwitchProfileSlot(2);
        ASSERT_TRUE(WaitFor([&] { return reader.Delivered() >= 1; }));
        EXPECT_EQ(2, kb.device->Memory().settings[0]);
        UiDriver::Advance(1000);
        EXPECT_EQ(0, dev_->settingsReads);  // a slot switch is the class's own business
        kb.device->ChangeOwnSettings([](sim::SimCommandMemory& m) { m.settings[1] = 7; });
        ASSERT_TRUE(WaitFor([&] { return reader.Delivered() >= 2; }));
        EXPECT_EQ((std::vector<WORD>{0x1002, 0x0401}), Codes());

        UiDriver::Advance(c.delay - 1);
        EXPECT_EQ(0, dev_->settingsReads);
        UiDriver::Advance(1);
        EXPECT_EQ(1, dev_->settingsReads);
        EXPECT_EQ(std::this_thread::get_id(), dev_->settingsThread);
        reader.Close();
        EXPECT_FALSE(reader.IsOpen());
        bus_->UnplugAll();
    }
}

TEST_F(Notifications, PadSettingsChangeWaitsHalfASecondAndOtherCodesArmNothing) {
    auto pad = sim::MakeSimMousePad();
    ASSERT_TRUE(bus_->Plug(pad));
    SetUpDevice(0x320F, 0x1004, 3);
    NotificationReader reader(dev_->NotifyChannel(), NotificationReader::Interface::Wired, "pad");
    ASSERT_TRUE(reader.Open(PathOf(pad, 1, 3), Recorder()));
    pad->Notify(0x0404);
    pad->Notify(0x8001);
    ASSERT_TRUE(WaitFor([&] { return reader.Delivered() >= 2; }));
    UiDriver::Advance(1000);
    EXPECT_EQ(0, dev_->settingsReads);
    static_cast<sim::SimCommandDevice&>(pad->Port())
        .ChangeOwnSettings([](sim::SimCommandMemory& m) { m.settings[3] = 1; });
    ASSERT_TRUE(WaitFor([&] { return reader.Delivered() >= 3; }));
    UiDriver::Advance(499);
    EXPECT_EQ(0, dev_->settingsReads);
    UiDriver::Advance(1);
    EXPECT_EQ(1, dev_->settingsReads);
    EXPECT_EQ((std::vector<WORD>{0x0404, 0x8001, 0x0401}), Codes());
}

TEST_F(Notifications, AReceiverPassesTheDevicesNotificationsOnlyWhileLinked) {
    auto mouse = sim::MakeSimMouse();
    ASSERT_TRUE(bus_->Plug(mouse.receiver));
    SetUpDevice(0, 0, 2);  // the mouse row: known by its receiver only
    NotificationReader reader(dev_->NotifyChannel(), NotificationReader::Interface::Receiver,
                              "mouse");
    ASSERT_TRUE(reader.Open(PathOf(mouse.receiver, 1, 3), Recorder()));
    mouse.Receiver().SetLinked(false);
    mouse.device->NotifyHost(0x0403);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(0u, reader.Delivered());
    mouse.Receiver().SetLinked(true);
    mouse.device->NotifyHost(0x0403);
    ASSERT_TRUE(WaitFor([&] { return reader.Delivered() >= 1; }));
    EXPECT_EQ((std::vector<WORD>{0x0403}), Codes());
}

TEST_F(Notifications, ReportsOfOtherIdsAreNotNotifications) {
    auto kb = sim::MakeSimKeyboard(4);
    ASSERT_TRUE(bus_->Plug(kb.wired));
    SetUpDevice(0x3738, 186, 1);
    NotificationReader reader(dev_->NotifyChannel(), NotificationReader::Interface::Wired, "kb");
    // The headset carries commands and notifications on one collection; here the command
    // collection of the keyboard stands for that: its replies are not codes.
    ASSERT_TRUE(reader.Open(PathOf(kb.wired, 1, 4), Recorder()));
    kb.wired->PushInput(1, std::vector<std::uint8_t>(64, 4));
    kb.wired->Notify(0x0401);  // on another collection: never reaches this reader
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(0u, reader.Delivered());
}

// A reader blocked in its read stops when closed, and ends by itself when its device is unplugged.
// How soon (at once, well inside its stop bound) bench_notification_reader measures: here the
// stop is waited for as long as a loaded machine makes it.
TEST_F(Notifications, ABlockedReaderStopsOnCloseAndOnUnplug) {
    constexpr DWORD kPatientMs = 60000;
    auto kb = sim::MakeSimKeyboard(4);
    ASSERT_TRUE(bus_->Plug(kb.wired));
    SetUpDevice(0x3738, 186, 1);
    NotificationReader reader(dev_->NotifyChannel(), NotificationReader::Interface::Wired, "kb");
    ASSERT_TRUE(reader.Open(PathOf(kb.wired, 1, 3), Recorder()));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // blocked in its read
    EXPECT_TRUE(reader.Close(kPatientMs));
    EXPECT_FALSE(reader.IsRunning());

    // Unplugged while reading: the reader ends by itself; closing afterwards is harmless.
    ASSERT_TRUE(reader.Open(PathOf(kb.wired, 1, 3), Recorder()));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(bus_->Unplug(kb.wired));
    EXPECT_TRUE(WaitFor([&] { return !reader.IsRunning(); }, kPatientMs));
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(Notifications, OneReaderPerInterface) {
    auto kb = sim::MakeSimKeyboard(4);
    ASSERT_TRUE(bus_->Plug(kb.wired));
    SetUpDevice(0x3738, 186, 1);
    NotificationReader reader(dev_->NotifyChannel(), NotificationReader::Interface::Wired, "kb");
    const CDuiString path = PathOf(kb.wired, 1, 3);
    ASSERT_TRUE(reader.Open(path, Recorder()));
    ASSERT_TRUE(reader.Open(path, Recorder()));  // stops the first
    kb.wired->Notify(0x0800);
    ASSERT_TRUE(WaitFor([&] { return reader.Delivered() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ((std::vector<WORD>{0x0800}), Codes());

    // A failed open leaves nothing running, and closing after it is fine.
    EXPECT_FALSE(reader.Open(L"/no/such/device", Recorder()));
    EXPECT_FALSE(reader.IsRunning());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.Open(nullptr, Recorder()));
}

TEST_F(Notifications, AReReadRequestedForAGoneDeviceIsDropped) {
    auto kb = sim::MakeSimKeyboard(4);
    ASSERT_TRUE(bus_->Plug(kb.wired));
    SetUpDevice(0x3738, 186, 1);
    {
        CountingDevice gone;
        gone.SetDeviceType(1, 0);
        gone.SetDeviceOption(dev_->GetDeviceOption());
        NotificationReader::HandleSettingsChanged(gone, 0x0401);
        gone.SetDeviceOption(nullptr);
    }
    msg::PumpMessages();
    UiDriver::Advance(100);
    EXPECT_EQ(0, dev_->settingsReads);
}

}  // namespace
