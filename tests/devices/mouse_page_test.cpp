// The mouse's settings page against the simulated mouse behind its receiver: what each setting
// becomes on the wire, the link gate, reads that fail, and a link lost in the middle of a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "devices/MousePage.h"
#include "devices/PowerRecord.h"
#include "devices/ReceiverGate.h"
#include "sim/SimCommandHid.h"
#include "tests/support/ChannelFixture.h"

using devices::MousePageSettings;

namespace {

// The mode-code table, indexed by mode number: mode 2 goes out as 0x22, and a byte of 0x23 read
// back means mode 3.
const std::vector<int> kCodes = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29};

// Gives every field a distinct known value so each byte on the wire can be traced. Stage i carries
// 0x100*i+7, 0x200+i and i. 1920 is 0x0780 and 1080 is 0x0438, which give the bytes 0x80, 0x07,
// 0x38 and 0x04 at 60 to 63.
MousePageSettings Base() {
    MousePageSettings s;
    s.light.SelectItem = 2;
    s.light.Light = 3;
    s.light.Speed = 1;
    s.light.Fx = 1;
    s.light.MultiColor = 1;
    s.light.Red = 10;
    s.light.Green = 20;
    s.light.Blue = 30;
    s.reportRate = 3;
    s.stageActive = 1;
    for (int i = 0; i < 5; ++i) {
        s.stages.push_back({1, 0, static_cast<WORD>(0x100 * i + 7), static_cast<WORD>(0x200 + i),
                            static_cast<BYTE>(i), 0x80, 0xFF});
    }
    s.arg59 = 1;
    s.arg60 = 1920;
    s.arg62 = 1080;
    return s;
}

// Each test starts with the channel open on the receiver's command collection and a link query
// answered.
class MousePageTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        mouse_ = sim::MakeSimMouse();
        ASSERT_TRUE(PlugAndOpen(mouse_.receiver, true));
        ASSERT_TRUE(ch_.QueryLinkStatus());
    }
    // Each slot holds 128 bytes in the simulated memory, and the page covers the first 71 of them.
    std::vector<std::uint8_t> DevicePage(int slot) {
        const auto mem = mouse_.device->Memory();
        return {mem.settings.begin() + slot * 128, mem.settings.begin() + slot * 128 + 71};
    }
    sim::SimCommandPair mouse_;
};

TEST_F(MousePageTest, EachSettingLandsWhereTheMouseReadsIt) {
    struct Case {
        const char* name;
        std::function<void(MousePageSettings&)> edit;
        std::vector<int> codes;
        std::vector<std::pair<int, int>> bytes;  // offset, value
    };
    // Stages take nine bytes each from byte 14, so stage 2 starts at 32 and five stages end at 58.
    // Bytes 11 and 12 carry reportRate and stageActive.
    const std::vector<Case> cases = {
        {"light and rates",
         [](MousePageSettings&) {},
         kCodes,
         {{0, 0},
          {1, 0x22},
          {2, 3},
          {3, 3},
          {4, 1},
          {5, 1},
          {6, 10},
          {7, 20},
          {8, 30},
          {9, 0},
          {10, 0},
          {11, 3},
          {12, 1},
          {13, 0}}},
        {"a user mode goes as mode 0",
         [](MousePageSettings& s) { s.light.SelectItem = 12; },
         kCodes,
         {{1, 0x20}}},
        {"mode 10 too", [](MousePageSettings& s) { s.light.SelectItem = 10; }, kCodes, {{1, 0x20}}},
        {"no mode table sends the number",
         [](MousePageSettings& s) { s.light.SelectItem = 7; },
         {},
         {{1, 7}}},
        {"a short table sends the number",
         [](MousePageSettings& s) { s.light.SelectItem = 5; },
         {0x20, 0x21},
         {{1, 5}}},
        {"speed 4 goes as 0", [](MousePageSettings& s) { s.light.Speed = 4; }, kCodes, {{3, 0}}},
        {"speed 0 goes as 4", [](MousePageSettings& s) { s.light.Speed = 0; }, kCodes, {{3, 4}}},
        {"a stored speed above 4 goes as 0",
         [](MousePageSettings& s) { s.light.Speed = 9; },
         kCodes,
         {{3, 0}}},
        {"stage 2 in its nine bytes, little-endian",
         [](MousePageSettings&) {},
         kCodes,
         {{32, 1},
          {33, 0},
          {34, 0x07},
          {35, 0x02},
          {36, 0x02},
          {37, 0x02},
          {38, 2},
          {39, 0x80},
          {40, 0xFF}}},
        {"three stages leave 41-58 zero",
         [](MousePageSettings& s) { s.stages.resize(3); },
         kCodes,
         {{40, 0xFF}, {41, 0}, {45, 0}, {49, 0}, {50, 0}, {54, 0}, {58, 0}}},
        {"arguments at 59-63",
         [](MousePageSettings&) {},
         kCodes,
         {{59, 1}, {60, 0x80}, {61, 0x07}, {62, 0x38}, {63, 0x04}}},
        {"the first selected correction: minimum then threshold",
         [](MousePageSettings& s) {
             // Only entries whose third field is 1 are selected, so {5, 2} is used: its second
             // field goes to byte 64 and its first to byte 65.
             s.correction = {{9, 8, 0, L"off"}, {5, 2, 1, L"on"}, {7, 7, 1, L"later"}};
         },
         kCodes,
         {{64, 2}, {65, 5}}},
        {"no selected correction",
         [](MousePageSettings& s) {
             // With no selected entry both correction bytes go as 0.
             s.correction = {{9, 8, 0, L"off"}};
         },
         kCodes,
         {{64, 0}, {65, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leave something in the bytes the page must clear.
        mouse_.device->EditMemory([](sim::SimCommandMemory& m) {
            // Filling with 0xEE first means an expected 0 proves the page wrote that byte rather
            // than leaving it.
            std::fill(m.settings.begin(), m.settings.begin() + 71, 0xEE);
        });
        MousePageSettings s = Base();
        c.edit(s);
        // WriteMousePage returns 1 only when the whole page reached the mouse.
        ASSERT_EQ(devices::WriteMousePage(ch_, devices::EncodeMousePage(s, c.codes)), 1);
        const auto page = DevicePage(0);
        for (const auto& [at, value] : c.bytes) {
            EXPECT_EQ(page[static_cast<std::size_t>(at)], value) << "byte " << at;
        }
        EXPECT_EQ(page[66], 0xEE) << "bytes 66-70 are the mouse's";
    }
    const auto mem = mouse_.device->Memory();
    // Counted after all the cases, so no write left its transaction open.
    EXPECT_EQ(mem.openTransactions, 0);
    // Through the receiver every command is asked for the link first.
    mouse_.receiver->Port().ClearReceived();
    ASSERT_EQ(devices::WriteMousePage(ch_, devices::EncodeMousePage(Base(), kCodes)), 1);
    // Each 0xAA is the link query. It comes before 0x01, before the three 0x06 chunks of the page,
    // and before 0x02, which ends the transaction that 0x01 began.
    EXPECT_EQ(Opcodes(mouse_.receiver->Port()),
              (std::vector<int>{0xAA, 0x01, 0xAA, 0x06, 0x06, 0x06, 0xAA, 0x02}));
}

TEST_F(MousePageTest, LinkDownSendsOnlyTheQueryAndWritesNothing) {
    const auto before = DevicePage(0);
    mouse_.Receiver().SetLinked(false);
    mouse_.receiver->Port().ClearReceived();
    // A query that reports no link stops the write before 0x01, so no transaction is begun and the
    // page stays as it was.
    EXPECT_EQ(devices::WriteMousePage(ch_, devices::EncodeMousePage(Base(), kCodes)), 0);
    EXPECT_EQ(Opcodes(mouse_.receiver->Port()), std::vector<int>{0xAA});
    EXPECT_EQ(DevicePage(0), before);
    EXPECT_EQ(mouse_.device->Memory().transactionsBegun, 0);

    devices::MousePageRead read;
    // 77 is no slot the mouse would report, so keeping it shows the failed read wrote nothing into
    // its output.
    read.slot = 77;
    mouse_.receiver->Port().ClearReceived();
    EXPECT_EQ(devices::ReadMousePage(ch_, kCodes, read), 0);
    EXPECT_EQ(Opcodes(mouse_.receiver->Port()), std::vector<int>{0xAA});
    EXPECT_EQ(read.slot, 77);
}

// The slot comes from settings[0], and the page is read from that slot's region at byte 128. The
// mode comes back as its index in kCodes, 0x23 giving 3. Brightness and stage are cut to 4, and
// speed 7 reads as 0.
TEST_F(MousePageTest, ReadClampsWhatTheMouseHolds) {
    mouse_.device->EditMemory([](sim::SimCommandMemory& m) {
        m.settings[0] = 1;
        std::uint8_t* p = m.settings.data() + 128;
        p[0] = 0x55;  // the slot byte of a page other than 0 means nothing
        p[1] = 0x23;
        p[2] = 9;  // brightness beyond the levels
        p[3] = 7;  // speed beyond the range
        p[5] = 1;
        p[6] = 1;
        p[7] = 2;
        p[8] = 3;
        p[9] = 0x44;
        p[12] = 9;  // a stage the mouse does not have
    });
    devices::MousePageRead r;
    ASSERT_EQ(devices::ReadMousePage(ch_, kCodes, r), 1);
    EXPECT_EQ(r.slot, 1);
    EXPECT_EQ(r.mode, 3);
    EXPECT_EQ(r.brightness, 4);
    EXPECT_EQ(r.speed, 0);
    EXPECT_EQ(r.stage, 4);
    EXPECT_EQ(r.multiColor, 1);
    EXPECT_EQ((std::vector<int>{r.red, r.green, r.blue}), (std::vector<int>{1, 2, 3}));
    // The page's byte 0 takes the slot read, not the 0x55 held there. Byte 1 holds the mode
    // number, and byte 9 reads 0 although the mouse held 0x44.
    EXPECT_EQ(r.page[0], 1);
    EXPECT_EQ(r.page[1], 3);
    EXPECT_EQ(r.page[9], 0);

    // Speed 0 on the mouse is the fastest; a code the table does not hold stays as it is.
    mouse_.device->EditMemory([](sim::SimCommandMemory& m) {
        m.settings[128 + 3] = 0;
        m.settings[128 + 1] = 0x61;
    });
    ASSERT_EQ(devices::ReadMousePage(ch_, kCodes, r), 1);
    EXPECT_EQ(r.speed, 4);
    EXPECT_EQ(r.mode, 0x61);
}

TEST_F(MousePageTest, FailedReadsChangeNothing) {
    // Every failing case must leave all three sentinel fields exactly as set here.
    devices::MousePageRead sentinel;
    sentinel.slot = 3;
    sentinel.mode = 0x42;
    sentinel.page.fill(0x99);
    struct Case {
        const char* name;
        std::function<void()> arm;
    };
    const std::vector<Case> cases = {
        {"slot read refused",
         [&] { mouse_.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x05); }},
        {"page read refused",
         [&] {
             // Both reads use opcode 0x05, so skip = 1 lets the slot read through and faults only
             // the page read.
             sim::SimCommandPort::FaultSpec f;
             f.fault = sim::SimCommandFault::StatusError;
             f.opcode = 0x05;
             f.skip = 1;
             mouse_.device->InjectFault(f);
         }},
        {"page read answered by something else",
         [&] {
             sim::SimCommandPort::FaultSpec f;
             f.fault = sim::SimCommandFault::OtherOpcode;
             f.opcode = 0x05;
             f.skip = 1;
             mouse_.device->InjectFault(f);
         }},
        {"mouse goes off between the reads", [&] { mouse_.Receiver().LoseLinkAfter(1); }},
        {"channel closed", [&] { ch_.m_bOpened = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm();
        devices::MousePageRead r = sentinel;
        EXPECT_NE(devices::ReadMousePage(ch_, kCodes, r), 1);
        EXPECT_EQ(r.slot, sentinel.slot);
        EXPECT_EQ(r.mode, sentinel.mode);
        EXPECT_EQ(r.page, sentinel.page);
        // Back to a working link for the next case.
        mouse_.device->WaitIdle();
        mouse_.device->ClearFaults();
        mouse_.Receiver().SetLinked(true);
        ch_.m_bOpened = 1;
        ASSERT_TRUE(ch_.QueryLinkStatus());
    }
}

TEST_F(MousePageTest, LinkLostBetweenTwoCommandsStillClosesTheTransaction) {
    // The mouse drops off after taking the 0x01 and is back after one unanswered query.
    mouse_.Receiver().LoseLinkAfter(1, 1);
    mouse_.receiver->Port().ClearReceived();
    EXPECT_EQ(devices::WriteMousePage(ch_, devices::EncodeMousePage(Base(), kCodes)), 0);
    // The first query after 0x01 goes unanswered and the write gives up with 0. The second query
    // finds the link back, and 0x02 is still sent, so begun and ended counts match.
    EXPECT_EQ(Opcodes(mouse_.receiver->Port()), (std::vector<int>{0xAA, 0x01, 0xAA, 0xAA, 0x02}));
    auto mem = mouse_.device->Memory();
    EXPECT_EQ(mem.transactionsBegun, 1);
    EXPECT_EQ(mem.transactionsEnded, 1);
    EXPECT_EQ(mem.openTransactions, 0);

    // Gone for good in the middle of the page (its second chunk meets the receiver's link
    // report): one more question, then nothing; the write says it did not reach the mouse.
    mouse_.Receiver().LoseLinkAfter(2);
    mouse_.receiver->Port().ClearReceived();
    EXPECT_EQ(devices::WriteMousePage(ch_, devices::EncodeMousePage(Base(), kCodes)), 0);
    EXPECT_EQ(Opcodes(mouse_.receiver->Port()),
              (std::vector<int>{0xAA, 0x01, 0xAA, 0x06, 0x06, 0xAA, 0xAA}));
}

TEST_F(MousePageTest, AFailedCommandIsReportedAndTheTransactionStillEnds) {
    // A status error on the page chunk is returned as it is, not as 0. The transaction opened by
    // 0x01 is closed all the same.
    mouse_.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x06);
    EXPECT_EQ(devices::WriteMousePage(ch_, devices::EncodeMousePage(Base(), kCodes)),
              cmd::kResultStatusError);
    EXPECT_EQ(mouse_.device->Memory().openTransactions, 0);
    // A busy answer to the opening 0x01 comes back as kResultStatusBusy.
    mouse_.device->InjectFault(sim::SimCommandFault::StatusBusy, 1, 0x01);
    EXPECT_EQ(devices::WriteMousePage(ch_, devices::EncodeMousePage(Base(), kCodes)),
              cmd::kResultStatusBusy);
}

TEST_F(MousePageTest, PowerRecordThroughTheReceiver) {
    mouse_.device->EditMemory([](sim::SimCommandMemory& m) {
        // Percent 55, charge code 2 (on battery), status 7 in byte 4, and phone code 0.
        const std::uint8_t record[6] = {55, 2, 0, 0, 7, 0};
        std::copy(record, record + 6, m.power.begin());
    });
    DevicePowerInfo record{};
    ASSERT_EQ(devices::ReadPowerRecord(ch_, record), 1);
    const devices::PowerState s = devices::DecodePowerRecord(record);
    EXPECT_EQ(s.percent, 55);
    EXPECT_EQ(s.charge, devices::ChargeState::OnBattery);
    EXPECT_TRUE(s.wireless);
    EXPECT_EQ(s.status, 7);
    EXPECT_EQ(s.phone, devices::PhoneType::None);

    // Off the air: nothing read, the last record stays.
    mouse_.Receiver().SetLinked(false);
    DevicePowerInfo kept = record;
    // memcmp checks the whole struct, so not even a byte of the kept record may change.
    EXPECT_EQ(devices::ReadPowerRecord(ch_, kept), 0);
    EXPECT_EQ(std::memcmp(&kept, &record, sizeof record), 0);
}

TEST(PowerRecordDecode, ValuesOutsideTheirRange) {
    struct Case {
        DevicePowerInfo in;
        int percent;
        devices::ChargeState charge;
        devices::PhoneType phone;
    };
    // Percent above 100 is cut to 100. Charge codes 0, 1 and 2 map to Powered, Charging and
    // OnBattery, and 9 maps to Unknown. Phone code 4 maps to None, like 0 above.
    const Case cases[] = {
        {{100, 0, 0, 0, 0, 1}, 100, devices::ChargeState::Powered, devices::PhoneType::IPhone},
        {{40, 1, 0, 1, 0, 2}, 40, devices::ChargeState::Charging, devices::PhoneType::Samsung},
        {{0, 2, 0, 0, 0, 3}, 0, devices::ChargeState::OnBattery, devices::PhoneType::Other},
        {{200, 9, 0, 0, 0, 4}, 100, devices::ChargeState::Unknown, devices::PhoneType::None},
    };
    for (const Case& c : cases) {
        const devices::PowerState s = devices::DecodePowerRecord(c.in);
        EXPECT_EQ(s.percent, c.percent);
        EXPECT_EQ(s.charge, c.charge);
        EXPECT_EQ(s.phone, c.phone);
    }
}

}  // namespace
