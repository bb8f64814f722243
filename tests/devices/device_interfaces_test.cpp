// A device's command interfaces closed and opened again as the main window does when its cable or
// its receiver goes and comes back (devices/DeviceInterfaces.h), against the simulated keyboard:
// what the interface that went owed is owed no more, so the first requests after it comes back go
// whole; a sequence the keyboard was inside when it went out of every reach is not ended on the
// keyboard that comes back, while one it was inside when only its cable went is ended before the
// next begins.
#include <algorithm>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "devices/DeviceInterfaces.h"
#include "link/CommandReport.h"
#include "sim/SimCommandHid.h"
#include "tests/devices/DeviceFixtures.h"

namespace {

using devtest::CountingDevice;
using Shapes = std::vector<std::tuple<int, int, int>>;

class DeviceInterfacesTest : public devtest::SimDeviceTest {
protected:
    static constexpr int kCablePort = 1;
    static constexpr int kReceiverPort = 2;

    void SetUp() override {
        devtest::SimDeviceTest::SetUp();
        kb_ = sim::MakeSimKeyboard();
        kb_.device->EditMemory([](sim::SimCommandMemory& m) {
            for (std::size_t i = 0; i < m.power.size(); ++i) {
                m.power[i] = static_cast<std::uint8_t>(0x80 + i);
            }
        });
    }
    void TearDown() override {
        kb_.device->WaitIdle();
        devices::CloseCommandInterfaces(dev_);
        devtest::SimDeviceTest::TearDown();
    }

    CHidCommandChannel& Channel() { return dev_.CommandChannel(); }
    CDuiString CablePath() {
        return PathOf(kb_.wired, 1, sim::SimCommandHidDevice::kCommandCollection);
    }
    CDuiString ReceiverPath() {
        return PathOf(kb_.receiver, 1, sim::SimCommandHidDevice::kCommandCollection);
    }
    void PlugCable() { ASSERT_TRUE(bus_->Plug(kb_.wired, kCablePort)); }
    void PlugReceiver() { ASSERT_TRUE(bus_->Plug(kb_.receiver, kReceiverPort)); }
    // The channel on the receiver once it has found the keyboard linked.
    void Linked() { ASSERT_TRUE(Channel().QueryLinkStatus()); }

    // A power question (6 bytes at 0) of the device-bar entry, asked on the interface the channel
    // is on, whose reply the keyboard loses: it gives way once the keyboard has it, and its reply
    // stays owed on that interface.
    void LeaveAPowerQuestionOwed() {
        kb_.device->InjectFault(sim::SimCommandFault::NoReply, 1, cmd::kOpReadPowerStatus);
        const std::size_t before = kb_.device->ReceivedCount();
        std::thread question([this] {
            CHidCommandChannel::Operation operation;
            CHidCommandChannel::Background background;
            BYTE record[6] = {};
            Channel().ReadPowerStatus(record, sizeof record, 0);
        });
        while (kb_.device->ReceivedCount() == before) {
            std::this_thread::yield();
        }
        CHidCommandChannel::Preempt owner(&Channel());
        question.join();
    }
    // The requests the keyboard received since the last call: opcode, length and offset.
    Shapes Asked() {
        Shapes out;
        for (const sim::CommandBytes& r : kb_.device->Received()) {
            out.emplace_back(r[3], r[4], r[5] | (r[6] << 8));
        }
        kb_.device->ClearReceived();
        return out;
    }

    sim::SimCommandPair kb_;
    CountingDevice dev_;
};

// For each way an interface of the keyboard goes and comes back, with a reply owed on it and a
// sequence begun on the channel when it goes: the same power read again goes whole, and the
// sequence's end goes first only where the keyboard could still be reached meanwhile. A keyboard
// out of every reach is taken to come back anew, inside no sequence of the channel's.
TEST_F(DeviceInterfacesTest,
       AnInterfaceBackOwesNothingAndOnlyAKeyboardStillReachableHasItsSequenceEnded) {
    struct Path {
        const char* name;
        bool cable, receiver;      // plugged at the start (with both, the channel is on the cable)
        bool owedOnReceiver;       // the reply owed on the receiver's interface, else the cable's
        bool pullReceiver;         // what goes: the receiver, else the cable
        bool sequenceInterrupted;  // its end could not be written
        bool keptReachable;        // the keyboard could be reached through the other meanwhile
        std::function<void()> gone;  // the window's handling of what went
        std::function<void()> back;  // what went plugged back, and the window's handling
    };
    const Path paths[] = {
        {"the keyboard on its cable alone, the cable pulled", true, false, false, false, true,
         false, [&] { devices::CloseCommandInterfaces(dev_); },
         [&] {
             PlugCable();
             ASSERT_TRUE(
                 devices::OpenCommandInterface(dev_, CablePath(), false, dev_.GetDeviceInfo()));
         }},
        {"the keyboard behind its receiver alone, the receiver pulled", false, true, true, true,
         true, false, [&] { devices::CloseCommandInterfaces(dev_); },
         [&] {
             PlugReceiver();
             ASSERT_TRUE(
                 devices::OpenCommandInterface(dev_, ReceiverPath(), true, dev_.GetDeviceInfo()));
             Linked();
         }},
        {"the cable pulled while the receiver is in", true, true, false, false, true, true,
         [&] {
             ASSERT_TRUE(devices::SwitchCommandInterface(dev_, ReceiverPath(), true, true));
             Linked();
         },
         [&] {
             PlugCable();
             ASSERT_TRUE(devices::SwitchCommandInterface(dev_, CablePath(), false, false));
         }},
        {"the receiver pulled while the cable carries the channel", true, true, true, true, false,
         true, [&] { devices::CloseCommandInterface(dev_, true); },
         [&] {
             PlugReceiver();  // left alone while the cable carries the channel
             // Then the cable goes: the channel moves to the receiver.
             ASSERT_TRUE(bus_->Unplug(kb_.wired));
             ASSERT_TRUE(devices::SwitchCommandInterface(dev_, ReceiverPath(), true, true));
             Linked();
         }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        CHidCommandChannel::Timeouts slow;  // a reply owed stays owed for the whole case
        slow.wired = slow.receiver = slow.receiverShort = 2000;
        Channel().SetTimeouts(slow);
        if (p.receiver) {
            PlugReceiver();
            ASSERT_TRUE(
                devices::OpenCommandInterface(dev_, ReceiverPath(), true, dev_.GetDeviceInfo()));
            Linked();
            if (p.owedOnReceiver) {
                LeaveAPowerQuestionOwed();
            }
        }
        if (p.cable) {
            PlugCable();
            ASSERT_TRUE(p.receiver
                            ? devices::SwitchCommandInterface(dev_, CablePath(), false, false)
                            : devices::OpenCommandInterface(dev_, CablePath(), false,
                                                            dev_.GetDeviceInfo()));
            if (!p.owedOnReceiver) {
                LeaveAPowerQuestionOwed();
            }
        }
        ASSERT_EQ(Channel().BeginTransaction(), cmd::kResultOk);
        ASSERT_TRUE(bus_->Unplug(p.pullReceiver ? std::shared_ptr<sim::SimDevice>(kb_.receiver)
                                                : kb_.wired));
        EXPECT_EQ(Channel().EndTransaction(1) == cmd::kResultOk, !p.sequenceInterrupted);
        p.gone();
        p.back();
        Asked();

        ASSERT_EQ(Channel().BeginTransaction(), cmd::kResultOk);
        BYTE record[6] = {};
        EXPECT_EQ(Channel().ReadPowerStatus(record, sizeof record, 0), cmd::kResultOk);
        EXPECT_EQ(Channel().EndTransaction(1), cmd::kResultOk);
        const sim::SimCommandMemory held = kb_.device->Memory();
        EXPECT_TRUE(std::equal(record, record + 6, held.power.begin()));
        Shapes expected = {{cmd::kOpBeginTransaction, 0, 0},
                           {cmd::kOpReadPowerStatus, 6, 0},
                           {cmd::kOpEndTransaction, 0, 0}};
        if (p.sequenceInterrupted && p.keptReachable) {
            expected.insert(expected.begin(), {cmd::kOpEndTransaction, 0, 0});
        }
        EXPECT_EQ(Asked(), expected);
        if (p.keptReachable) {
            EXPECT_EQ(held.openTransactions, 0) << "a sequence left open on the keyboard";
        }

        kb_.device->WaitIdle();
        devices::CloseCommandInterfaces(dev_);
        bus_->UnplugAll();
        kb_.device->EditMemory([](sim::SimCommandMemory& m) { m.openTransactions = 0; });
    }
}

}  // namespace
