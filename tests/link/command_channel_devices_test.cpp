// The command channel against the other simulated devices: the mouse behind its receiver, the
// mouse pad, devices made from a simulated-devices description, and a device unplugged in the
// middle of an exchange.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/core/FileIo.h"
#include "platform/hid/Hid.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/TestEnv.h"

namespace {

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class DevicesTest : public ChannelTest {
protected:
    bool OpenOn(const std::shared_ptr<sim::SimDevice>& device, bool receiver) {
        return OpenCommands(device, receiver);
    }
};

TEST_F(DevicesTest, MouseBehindItsReceiver) {
    auto mouse = sim::MakeSimMouse();
    ASSERT_TRUE(bus_->Plug(mouse.receiver));
    ASSERT_TRUE(OpenOn(mouse.receiver, true));
    ASSERT_TRUE(ch_.QueryLinkStatus());
    DeviceInfoBlock info;
    ASSERT_EQ(ch_.ReadDeviceInfo(&info), 1);
    EXPECT_EQ(info.SensorId(), 0x3325);
    EXPECT_EQ(info.DpiStep(), 50);
    EXPECT_EQ(info.DpiSteps(), 520);
    EXPECT_EQ(info.MinDpi(), 50);
    ASSERT_EQ(ch_.SetTableSize(info.KeyCount() * 3), 1);
    std::vector<BYTE> table(512);
    ASSERT_EQ(ch_.ReadLayoutTable(table.data()), 1);
    // The settings page of profile 1: 66 bytes written at 128, 71 read back.
    std::vector<BYTE> page(66);
    for (std::size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<BYTE>(0xA0 + i);
    }
    ASSERT_EQ(ch_.BeginTransaction(), 1);
    ASSERT_EQ(ch_.WriteConfig(page.data(), 66, 128), 1);
    ASSERT_EQ(ch_.EndTransaction(1), 1);
    std::vector<BYTE> back(71);
    ASSERT_EQ(ch_.ReadConfig(back.data(), 71, 128), 1);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), back.begin()));
    DevicePowerInfo power;
    ASSERT_EQ(ch_.ReadPowerStatus(reinterpret_cast<BYTE*>(&power), sizeof power, 0), 1);
    EXPECT_EQ(power.battery, 80);
    EXPECT_EQ(power.chargeState, 2);
    // Receiver requests of 71 bytes went in chunks of 24.
    const auto mem = mouse.device->Memory();
    EXPECT_EQ(mem.openTransactions, 0);
    EXPECT_EQ(mem.transactionsBegun, 1);

    // The mouse is switched off: the receiver says so and the gate closes.
    mouse.Receiver().SetLinked(false);
    EXPECT_EQ(ch_.ReadConfig(back.data(), 1, 0), cmd::kResultOffline);
    EXPECT_EQ(ch_.ReadConfig(back.data(), 1, 0), cmd::kResultNotSent);
    EXPECT_FALSE(ch_.QueryLinkStatus());
}

TEST_F(DevicesTest, MousePadSettingsAndPower) {
    auto pad = sim::MakeSimMousePad();
    ASSERT_TRUE(bus_->Plug(pad));
    ASSERT_TRUE(OpenOn(pad, false));
    BYTE profile = 0xEE;
    ASSERT_EQ(ch_.ReadConfig(&profile, 1, 0), 1);
    EXPECT_EQ(profile, 0);
    std::vector<BYTE> block(21, 0x5C);
    ASSERT_EQ(ch_.WriteConfig(block.data(), 21, 2 * 64), 1);
    auto* device = static_cast<sim::SimCommandDevice*>(&pad->Port());
    const auto mem = device->Memory();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), mem.settings.begin() + 128));
    DevicePowerInfo power;
    ASSERT_EQ(ch_.ReadPowerStatus(reinterpret_cast<BYTE*>(&power), sizeof power, 0), 1);
    EXPECT_EQ(power.phoneType, 1);
}

TEST_F(DevicesTest, UnplugInTheMiddleOfAnExchangeEndsItPromptly) {
    auto kb = sim::MakeSimKeyboard();
    ASSERT_TRUE(bus_->Plug(kb.wired));
    ASSERT_TRUE(OpenOn(kb.wired, false));
    std::weak_ptr<sim::SimBus> bus = bus_;
    std::weak_ptr<sim::SimDevice> wired = kb.wired;
    kb.device->SetUnplugHook([bus, wired] {
        if (auto b = bus.lock()) {
            b->Unplug(wired.lock());
        }
    });
    kb.device->InjectFault(sim::SimCommandFault::Unplug);
    BYTE value = 0;
    auto done = std::async(std::launch::async, [&] { return ch_.ReadConfig(&value, 1, 0); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(done.get(), cmd::kResultNoReply);
    kb.device->WaitIdle();
    EXPECT_EQ(ch_.ReadConfig(&value, 1, 0), cmd::kResultNotSent);
}

// A command collection that announces input reports longer than the 64-byte reply: the exchange
// reads nothing into its 64-byte buffers (no reply) instead of letting the device size the read.
TEST_F(DevicesTest, ADeviceWithLongerInputReportsIsNotReadIntoTheReplyBuffer) {
    sim::DeviceSpec shape;
    shape.vendorId = 0x3738;
    shape.productId = 0x00BA;
    sim::CollectionSpec commands = sim::CommandCollection();
    for (auto& r : commands.reports) {
        r.inputLength = 128;
    }
    shape.interfaces.push_back(sim::InterfaceSpec{1, {}, {commands}});
    auto memory = std::make_shared<sim::SimCommandDevice>(sim::SimCommandMemory::Keyboard());
    auto device = std::make_shared<sim::SimCommandHidDevice>(shape, memory, 1);
    sim::SimCommandHidDevice::Connect(device);
    ASSERT_TRUE(bus_->Plug(device));
    const std::string path = bus_->PathOf(device, 1, 0);
    ASSERT_TRUE(ch_.m_wiredHid.Open(Wide(path).c_str(), TRUE, TRUE, TRUE, FALSE));
    EXPECT_EQ(ch_.m_wiredHid.m_caps.InputReportByteLength, 128);
    ch_.m_bOpened = 1;
    ch_.SetLinkMode(1);
    BYTE value = 0xEE;
    EXPECT_EQ(ch_.ReadConfig(&value, 1, 0), cmd::kResultNoReply);
    EXPECT_EQ(value, 0xEE);
    EXPECT_EQ(memory->ReceivedCount(), 1u);  // the request went out; its reply did not fit
    memory->WaitIdle();
}

TEST_F(DevicesTest, DevicesFromADescriptionAnswerCommands) {
    sim::RegisterCommandDeviceFactories();
    std::string error;
    ASSERT_TRUE(sim::LoadDevicesJson(*bus_, R"({"devices": [
        {"model": "keyboard", "pair": "k1", "keys": 104, "port": 1},
        {"model": "receiver", "pair": "k1", "port": 2},
        {"model": "mouse_receiver", "linked": false, "port": 3},
        {"model": "mousepad", "port": 4}]})",
                                     &error))
        << error;
    auto devices = bus_->Devices();
    ASSERT_EQ(devices.size(), 4u);
    std::shared_ptr<sim::SimDevice> keyboard, receiver, mouse, pad;
    for (const auto& d : devices) {
        switch (bus_->PortOf(d)) {
            case 1:
                keyboard = d;
                break;
            case 2:
                receiver = d;
                break;
            case 3:
                mouse = d;
                break;
            case 4:
                pad = d;
                break;
        }
    }
    ASSERT_TRUE(keyboard && receiver && mouse && pad);

    // Written through the wired keyboard, read back through its receiver: one memory.
    ASSERT_TRUE(OpenOn(keyboard, false));
    DeviceInfoBlock info;
    ASSERT_EQ(ch_.ReadDeviceInfo(&info), 1);
    EXPECT_EQ(info.KeyCount(), 104);
    const BYTE block[3] = {7, 8, 9};
    ASSERT_EQ(ch_.WriteConfig(block, 3, 40), 1);
    ch_.m_bOpened = 0;
    ASSERT_TRUE(OpenOn(receiver, true));
    ASSERT_TRUE(ch_.QueryLinkStatus());
    BYTE back[3] = {};
    ASSERT_EQ(ch_.ReadConfig(back, 3, 40), 1);
    EXPECT_EQ(0, std::memcmp(back, block, 3));

    // The mouse was described as switched off.
    ch_.m_bOpened = 0;
    ch_.m_receiverHid.Close();
    ASSERT_TRUE(OpenOn(mouse, true));
    EXPECT_FALSE(ch_.QueryLinkStatus());

    ch_.m_bOpened = 0;
    ch_.m_wiredHid.Close();
    ASSERT_TRUE(OpenOn(pad, false));
    DevicePowerInfo power;
    EXPECT_EQ(ch_.ReadPowerStatus(reinterpret_cast<BYTE*>(&power), sizeof power, 0), 1);
}

// A devices-file entry may give the starting memory and a state file: the host reads the memory
// given, and after each write the file holds the memory whole, for a reader outside the process.
TEST_F(DevicesTest, AnEntryGivesTheStartingMemoryAndAStateFileFollowsEveryWrite) {
    sim::RegisterCommandDeviceFactories();
    testenv::TempXdg xdg;
    const std::filesystem::path state = xdg.Root() / "kb-state.json";
    std::string error;
    ASSERT_TRUE(sim::LoadDevicesJson(*bus_, R"({"devices": [{"model": "keyboard", "port": 1,
        "memory": {"settings": "0102030405060708", "macros": "zz"},
        "state_file": ")" + state.string() + R"("}]})",
                                     &error))
        << error;
    ASSERT_EQ(bus_->Devices().size(), 1u);
    // Written at once with the memory given; an area of another form keeps the preset's.
    auto ReadState = [&state] {
        std::string text;
        core::ReadWholeFile(state, text);
        Json::Value root;
        Json::Reader().parse(text, root);
        return root;
    };
    EXPECT_EQ("0102030405060708", ReadState()["settings"].asString());
    EXPECT_FALSE(ReadState()["macros"].asString().empty());
    ASSERT_TRUE(OpenOn(bus_->Devices()[0], false));
    BYTE back[4] = {};
    ASSERT_EQ(ch_.ReadConfig(back, 4, 2), 1);
    EXPECT_EQ((std::vector<BYTE>{3, 4, 5, 6}), std::vector<BYTE>(back, back + 4));
    const BYTE block[2] = {0xAB, 0xCD};
    ASSERT_EQ(ch_.WriteConfig(block, 2, 6), 1);
    EXPECT_EQ("010203040506ABCD", ReadState()["settings"].asString());
    // A read writes nothing.
    std::filesystem::remove(state);
    ASSERT_EQ(ch_.ReadConfig(back, 4, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(state));
}

}  // namespace
