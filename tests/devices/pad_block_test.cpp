// The 21-byte settings block of the mouse pad and the headset against their simulated devices:
// the offsets, the mode codes both ways, the speed, and the device's own bytes surviving writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "devices/PadBlock.h"
#include "devices/PowerRecord.h"
#include "sim/SimCommandHid.h"
#include "sim/SimHeadset.h"
#include "tests/support/ChannelFixture.h"

namespace {

using devices::PadSettingsBlock;

// Index is the page's mode number and value is the byte the device stores, so mode 3 goes as 0x33
// and 0x30 is the fallback for modes above 8.
const std::vector<int> kCodes = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};

// Every field differs from the devices' defaults, so each offset checked after a write shows it
// came from this record; for example, brightness 2 lands at byte 2 and red 0x11 at byte 6.
LightInfo Light(int mode, int speed) {
    LightInfo l{};
    l.SelectItem = static_cast<BYTE>(mode);
    l.Light = 2;
    l.Speed = static_cast<BYTE>(speed);
    l.Fx = 1;
    l.MultiColor = 1;
    l.Red = 0x11;
    l.Green = 0x22;
    l.Blue = 0x33;
    return l;
}

// Both devices keep their blocks the same way; only the owned bytes differ.
struct Kind {
    const char* name;
    std::function<std::shared_ptr<sim::SimCommandHidDevice>()> make;
    // Also names the instance: 1 becomes MousePad and any other value becomes Headset.
    int interfaceNumber;
    // Seed of byte 4, which the device owns; the simulator stores it XORed with the profile
    // number.
    std::uint8_t byte4;
    // Seed of bytes 9 to 20: byte 9 + i holds (seed + i) XOR profile.
    std::uint8_t bytes9To20;
};
const Kind kKinds[] = {
    {"mouse pad", [] { return sim::MakeSimMousePad(); }, 1, sim::kPadOwnedByte4,
     sim::kPadOwnedBytes9To20},
    {"headset", [] { return sim::MakeSimHeadset(); }, sim::kHeadsetInterface,
     sim::kHeadsetOwnedByte4, sim::kHeadsetOwnedBytes9To20},
};

// Gives gtest the kind's name in failure messages instead of a dump of its raw bytes.
void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.name;
}

class PadBlockTest : public ChannelTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        device_ = GetParam().make();
        ASSERT_TRUE(PlugAndOpen(device_, false, GetParam().interfaceNumber));
    }
    sim::SimCommandDevice& Memory() { return static_cast<sim::SimCommandDevice&>(device_->Port()); }
    // With profile 2 and seed s, byte at + 4 must be s ^ 2 and byte at + 10 must be (s + 1) ^ 2.
    // The XOR makes bytes carried from the wrong profile show up.
    void ExpectOwnedBytes(const std::vector<std::uint8_t>& settings, int at, int profile) {
        EXPECT_EQ(settings[at + 4], GetParam().byte4 ^ profile);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(settings[at + 9 + i], (GetParam().bytes9To20 + i) ^ profile)
                << "byte " << 9 + i;
        }
    }
    std::shared_ptr<sim::SimCommandHidDevice> device_;
};

TEST_P(PadBlockTest, ReadsAtTheProfileAndWritesAtThePage) {
    Memory().EditMemory([](sim::SimCommandMemory& m) {
        m.settings[0] = 2;
        m.settings[62 + 1] = 0x34;  // mode 4
        m.settings[62 + 2] = 3;
        m.settings[62 + 3] = 0;  // the fastest
    });
    PadSettingsBlock block;
    int profile = -1;
    Memory().ClearReceived();
    // A result of 1 is success; the profile slot comes back through the pointer.
    ASSERT_EQ(block.Read(ch_, kCodes, &profile), 1);
    // Two commands: the first learns the profile, the second fetches that profile's block.
    const auto received = Memory().Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1][4], 31);                          // 31 bytes
    EXPECT_EQ(received[1][5] | (received[1][6] << 8), 62);  // at 31 x 2
    EXPECT_EQ(profile, 2);
    EXPECT_EQ(block.Mode(), 4);
    EXPECT_EQ(block.Brightness(), 3);
    // The stored 0 is the fastest and reads back as speed 4, the inverse of the write below.
    EXPECT_EQ(block.Speed(), 4);
    EXPECT_EQ(block.Block()[4], GetParam().byte4 ^ 2);

    block.SetLight(Light(6, 4));
    ASSERT_EQ(block.Write(ch_, kCodes), 1);
    const auto mem = Memory().Memory();
    EXPECT_EQ(mem.settings[0], 2);
    EXPECT_EQ(mem.settings[1], 0x36);
    EXPECT_EQ(mem.settings[2], 2);
    EXPECT_EQ(mem.settings[3], 0);  // speed 4 goes as 0
    EXPECT_EQ(mem.settings[5], 1);
    EXPECT_EQ(mem.settings[6], 0x11);
    EXPECT_EQ(mem.settings[8], 0x33);
    // The owned bytes came from the read of profile 2 and were carried into the write at page 0.
    ExpectOwnedBytes(mem.settings, 0, 2);  // profile 2's own bytes, written at page 0
    // The write opened a transaction on the device and closed it again.
    EXPECT_EQ(mem.openTransactions, 0);
    // The block the program keeps still holds the page's values.
    EXPECT_EQ(block.Mode(), 6);
    EXPECT_EQ(block.Speed(), 4);

    // The third argument picks the page; page 1 starts at offset 64.
    ASSERT_EQ(block.Write(ch_, kCodes, 1), 1);
    ExpectOwnedBytes(Memory().Memory().settings, 64, 2);
}

TEST_P(PadBlockTest, ModeCodesBothWays) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        int mode;
        int sent;
    };
    // Modes past the table fall back to its first entry. With an empty table the number is sent as
    // is while it is 8 or less, and 0 above that.
    const Case cases[] = {
        {"mode 3", kCodes, 3, 0x33},
        {"mode 8", kCodes, 8, 0x38},
        {"above 8 goes as mode 0", kCodes, 9, 0x30},
        {"no table sends the number", {}, 5, 5},
        {"no table, above 8", {}, 12, 0},
    };
    PadSettingsBlock block;
    ASSERT_EQ(block.Read(ch_, kCodes), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        block.SetLight(Light(c.mode, 0));
        ASSERT_EQ(block.Write(ch_, c.codes), 1);
        EXPECT_EQ(Memory().Memory().settings[1], c.sent);
        // Speed runs backwards between page and device: 0 is stored as 4, 1 as 3 and 4 as 0.
        EXPECT_EQ(Memory().Memory().settings[3], 4);  // speed 0 goes as 4
    }
    // A code the table does not hold is kept as it is.
    Memory().EditMemory([](sim::SimCommandMemory& m) {
        m.settings[0] = 0;
        m.settings[1] = 0x7E;
        // The device's 9 is read as speed 0. The next line's 200 is read back as brightness 4.
        m.settings[3] = 9;  // beyond the range: the slowest
        m.settings[2] = 200;
    });
    ASSERT_EQ(block.Read(ch_, kCodes), 1);
    EXPECT_EQ(block.Mode(), 0x7E);
    EXPECT_EQ(block.Speed(), 0);
    EXPECT_EQ(block.Brightness(), 4);
}

TEST_P(PadBlockTest, AWriteBeforeAnyReadFetchesTheDevicesBytesFirst) {
    Memory().EditMemory([](sim::SimCommandMemory& m) { m.settings[0] = 1; });
    PadSettingsBlock block;
    block.SetLight(Light(2, 1));
    Memory().ClearReceived();
    ASSERT_EQ(block.Write(ch_, kCodes), 1);
    std::vector<int> ops;
    for (const auto& r : Memory().Received()) {
        ops.push_back(r[3]);
    }
    // With no block yet, the write first reads the profile and the block (the two 0x05) to keep
    // the owned bytes. Only then does it send 0x01, 0x06 and 0x02.
    EXPECT_EQ(ops, (std::vector<int>{0x05, 0x05, 0x01, 0x06, 0x02}));
    const auto mem = Memory().Memory();
    EXPECT_EQ(mem.settings[1], 0x32);
    EXPECT_EQ(mem.settings[3], 3);
    ExpectOwnedBytes(mem.settings, 0, 1);

    // Only the first write reads.
    Memory().ClearReceived();
    ASSERT_EQ(block.Write(ch_, kCodes), 1);
    // The block now holds the device's bytes, so the two reads are skipped.
    EXPECT_EQ(Memory().Received().size(), 3u);
}

TEST_P(PadBlockTest, FailuresKeepTheBlockAndWriteNothing) {
    PadSettingsBlock block;
    ASSERT_EQ(block.Read(ch_, kCodes), 1);
    block.SetLight(Light(3, 2));
    const auto kept = block.Block();

    // Fails the first 0x05, the profile query. The fault below skips one 0x05 and spoils the
    // second, the block fetch.
    Memory().InjectFault(sim::SimCommandFault::StatusError, 1, 0x05);
    EXPECT_NE(block.Read(ch_, kCodes), 1);
    EXPECT_EQ(block.Block(), kept);
    sim::SimCommandPort::FaultSpec late;
    late.fault = sim::SimCommandFault::OtherOpcode;
    late.opcode = 0x05;
    late.skip = 1;
    Memory().InjectFault(late);
    EXPECT_NE(block.Read(ch_, kCodes), 1);
    EXPECT_EQ(block.Block(), kept);
    // Lets the faulted exchange drain before the channel is closed under it.
    Memory().WaitIdle();

    CloseChannel();
    // A closed channel gives 0 rather than an error code, and neither call touches the kept block.
    EXPECT_EQ(block.Read(ch_, kCodes), 0);
    EXPECT_EQ(block.Block(), kept);
    EXPECT_EQ(block.Write(ch_, kCodes), 0);
}

TEST_P(PadBlockTest, AFailedWriteReportsTheFirstFailure) {
    PadSettingsBlock fresh;
    Memory().InjectFault(sim::SimCommandFault::StatusError, 1, 0x05);
    Memory().ClearReceived();
    // The fetch failed, so the write stops before sending any 0x06 and returns that first
    // failure's code.
    EXPECT_EQ(fresh.Write(ch_, kCodes), cmd::kResultStatusError);
    for (const auto& r : Memory().Received()) {
        EXPECT_NE(r[3], 0x06);
    }
    Memory().InjectFault(sim::SimCommandFault::StatusError, 1, 0x06);
    EXPECT_EQ(fresh.Write(ch_, kCodes), cmd::kResultStatusError);
    // A failure on the write itself still leaves no transaction open.
    EXPECT_EQ(Memory().Memory().openTransactions, 0);
}

TEST_P(PadBlockTest, PowerRecord) {
    DevicePowerInfo record{};
    ASSERT_EQ(devices::ReadPowerRecord(ch_, record), 1);
    const devices::PowerState s = devices::DecodePowerRecord(record);
    EXPECT_FALSE(s.wireless);
    // Interface 1 is the mouse pad, which reports a phone type; the headset reports battery and
    // charge.
    if (GetParam().interfaceNumber == 1) {
        EXPECT_EQ(s.phone, devices::PhoneType::IPhone);
    } else {
        EXPECT_EQ(s.percent, 100);
        EXPECT_EQ(s.charge, devices::ChargeState::Powered);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PadBlockTest, ::testing::ValuesIn(kKinds), [](const auto& info) {
    // gtest names may hold only letters, digits and underscores, so the spaced kind name cannot be
    // used.
    return std::string(info.param.interfaceNumber == 1 ? "MousePad" : "Headset");
});

}  // namespace
