// The simulated mouse behind its receiver and the simulated mouse pad through the HID layer and
// the command channel: the layout of the mouse's buttons (whole and in a variant), its sensor,
// its notification codes, a link that drops between two commands, a battery that drains and
// charges, and the pad's blocks with the bytes it owns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/HidDevice.h"
#include "platform/hid/Hid.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "sim/SimMouse.h"
#include "tests/support/ChannelFixture.h"

namespace {

// Each char becomes one wchar_t of the same value, which turns the bus path into the wide string
// that CHidDevice::Open takes.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class SimMouseTest : public ChannelTest {
protected:
    // An ASSERT in this void helper returns only from the helper, so the calling test goes on
    // after a failed open unless it checks for fatal failures itself.
    void Open(const std::shared_ptr<sim::SimDevice>& device, bool receiver) {
        ASSERT_TRUE(PlugAndOpen(device, receiver));
    }
    // The order matters: the key count from the device info sizes the table at three bytes per key
    // before the table is read. Eleven buttons give 33 bytes, and the 512-byte buffer is trimmed
    // to them so the comparison ignores what lies past the table.
    std::vector<BYTE> Layout() {
        DeviceInfoBlock info;
        EXPECT_EQ(ch_.ReadDeviceInfo(&info), 1);
        EXPECT_EQ(ch_.SetTableSize(info.KeyCount() * 3), 1);
        std::vector<BYTE> table(512);
        EXPECT_EQ(ch_.ReadLayoutTable(table.data()), 1);
        table.resize(info.KeyCount() * 3u);
        return table;
    }
};

// Concatenates the three default code bytes of each button index in the order given, so {1, 0}
// yields button 1's codes then button 0's, six bytes in all.
std::vector<BYTE> CodesOf(const std::vector<int>& buttons) {
    std::vector<BYTE> out;
    for (int b : buttons) {
        out.insert(out.end(), sim::kSimMouseDefaultCodes[b], sim::kSimMouseDefaultCodes[b] + 3);
    }
    return out;
}

TEST_F(SimMouseTest, LayoutAndSensorOfTheMouseAndOfAVariant) {
    auto mouse = sim::MakeSimMouse();
    Open(mouse.receiver, true);
    ASSERT_TRUE(ch_.QueryLinkStatus());
    EXPECT_EQ(Layout(), CodesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // A variant: another sensor, and a layout without the GM and fire keys, in its own order.
    TearDown();
    // The fixture is torn down and set up again by hand, so the second half starts from the
    // fixture's SetUp state as the first half did.
    SetUp();
    sim::SimMouseShape shape;
    shape.sensor = 0x3360;
    shape.dpiStep = 100;
    shape.maxIndex = 119;
    shape.minDpi = 100;
    // Nine entries in a shuffled order: the layout must follow this order, and KeyCount must come
    // out as 9.
    shape.buttons = {1, 0, 2, 4, 3, 5, 6, 7, 9};
    auto variant = sim::MakeSimMouse(shape);
    Open(variant.receiver, true);
    ASSERT_TRUE(ch_.QueryLinkStatus());
    EXPECT_EQ(Layout(), CodesOf(shape.buttons));
    DeviceInfoBlock info;
    ASSERT_EQ(ch_.ReadDeviceInfo(&info), 1);
    EXPECT_EQ(info.SensorId(), 0x3360);
    EXPECT_EQ(info.DpiStep(), 100);
    EXPECT_EQ(info.DpiSteps(), 119);
    EXPECT_EQ(info.MinDpi(), 100);
    EXPECT_EQ(info.KeyCount(), 9);
}

TEST_F(SimMouseTest, NotificationsComeOnTheReceiversNotificationCollection) {
    auto mouse = sim::MakeSimMouse();
    // The receiver is plugged without opening the command channel; only its notification
    // collection is opened.
    ASSERT_TRUE(bus_->Plug(mouse.receiver));
    CHidDevice notify;
    ASSERT_TRUE(
        notify.Open(Wide(bus_->PathOf(mouse.receiver, 1, 3)).c_str(), TRUE, TRUE, TRUE, FALSE));
    for (std::uint16_t code : {0x0401, 0x0403, 0x1032, 0x1132}) {
        ASSERT_TRUE(mouse.receiver->Notify(code));
        std::vector<BYTE> buffer(notify.m_caps.InputReportByteLength);
        DWORD n = 0;
        ASSERT_TRUE(notify.ReadReport(buffer.data(), buffer.size(), &n, 1000));
        EXPECT_EQ(buffer[0], sim::kNotifyReportId);
        // Bytes 1 and 2 carry the code low byte first: for 0x1032, buffer[1] is 0x32 and buffer[2]
        // is 0x10.
        EXPECT_EQ(buffer[1] | buffer[2] << 8, code);
    }
    notify.Close();
}

TEST_F(SimMouseTest, TheLinkDropsBetweenTwoCommands) {
    auto mouse = sim::MakeSimMouse();
    Open(mouse.receiver, true);
    ASSERT_TRUE(ch_.QueryLinkStatus());
    // Two requests pass, the third meets the receiver's link report.
    mouse.Receiver().LoseLinkAfter(2);
    // BeginTransaction and ReadConfig are the two requests that get through; EndTransaction is the
    // third and comes back offline.
    EXPECT_EQ(ch_.BeginTransaction(), 1);
    BYTE slot = 0;
    EXPECT_EQ(ch_.ReadConfig(&slot, 1, 0), 1);
    EXPECT_EQ(ch_.EndTransaction(1), cmd::kResultOffline);
    EXPECT_FALSE(ch_.QueryLinkStatus());
    EXPECT_FALSE(mouse.Receiver().Linked());
    // The end never reached the device, so the transaction it began stays open.
    EXPECT_EQ(mouse.device->Memory().openTransactions, 1);

    // Back: the end the receiver answered goes before the next begin. Then gone for a moment
    // after that begin, back after two unanswered queries: its end closes it.
    mouse.Receiver().SetLinked(true);
    ASSERT_TRUE(ch_.QueryLinkStatus());
    mouse.Receiver().LoseLinkAfter(2, 2);
    EXPECT_EQ(ch_.BeginTransaction(), 1);
    // One, not two: the held-back end closed the first transaction before this begin opened the
    // second.
    EXPECT_EQ(mouse.device->Memory().openTransactions, 1);
    EXPECT_FALSE(ch_.QueryLinkStatus());
    EXPECT_FALSE(ch_.QueryLinkStatus());
    // Two failing queries and then a good one match the LoseLinkAfter(2, 2) call above.
    EXPECT_TRUE(ch_.QueryLinkStatus());
    EXPECT_EQ(ch_.EndTransaction(1), 1);
    // The end sent after the link came back closes the transaction, leaving none open.
    EXPECT_EQ(mouse.device->Memory().openTransactions, 0);
}

TEST_F(SimMouseTest, BatteryDrainsAndCharges) {
    auto mouse = sim::MakeSimMouse();
    Open(mouse.receiver, true);
    ASSERT_TRUE(ch_.QueryLinkStatus());
    // Each call sends its own power command; the record starts zeroed, and EXPECT keeps a failed
    // read from ending the test.
    auto read = [&] {
        DevicePowerInfo p{};
        EXPECT_EQ(ch_.ReadPowerStatus(reinterpret_cast<BYTE*>(&p), sizeof p, 0), 1);
        return p;
    };
    EXPECT_EQ(read().battery, 80);
    sim::StepBattery(*mouse.device, 85);
    // From 80, a step of 85 stops at 0 rather than going below it, and the charge state reads 2
    // there.
    EXPECT_EQ(read().battery, 0);
    EXPECT_EQ(read().chargeState, 2);
    sim::SetCharging(*mouse.device, true);
    sim::StepBattery(*mouse.device, 30);
    EXPECT_EQ(read().battery, 30);
    EXPECT_EQ(read().chargeState, 1);
    // While charging, 30 plus 100 stops at 100, and the state goes from 1 to 0.
    sim::StepBattery(*mouse.device, 100);
    EXPECT_EQ(read().battery, 100);
    EXPECT_EQ(read().chargeState, 0);
    sim::SetCharging(*mouse.device, false);
    sim::StepBattery(*mouse.device, 1);
    EXPECT_EQ(read().battery, 99);
}

TEST_F(SimMouseTest, RecoilMemoryReadsBackAsFourGuns) {
    sim::SimCommandMemory m = sim::SimCommandMemory::Mouse();
    EXPECT_FALSE(sim::ReadRecoilMemory(m).valid);
    const std::vector<std::uint8_t> block = {
        0xAA, 0x55, 44, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 24,   0, 28, 0, 32, 0,
        40,   0,    0,  0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0x81, 1, 0,  0, 0,  0};
    // std::copy writes from the start of shoot, which must hold at least the 44 bytes of block.
    std::copy(block.begin(), block.end(), m.shoot.begin());
    sim::SimRecoilMemory r = sim::ReadRecoilMemory(m);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.size, 44);
    EXPECT_EQ(r.events[2], (std::vector<sim::SimRecoilEvent>{{0x10, 0x81, 1}}));
    EXPECT_TRUE(r.reservedZero);
    // A record running past the size is no recoil memory.
    m.shoot[32] = 9;
    EXPECT_FALSE(sim::ReadRecoilMemory(m).valid);
}

TEST_F(SimMouseTest, PadBlocksKeepTheBytesThePadOwns) {
    auto pad = sim::MakeSimMousePad();
    // The pad is opened directly rather than behind a receiver, so no link query comes before its
    // commands.
    Open(pad, false);
    std::vector<BYTE> block(31);
    // Offset 31 * 2 = 62 selects the third 31-byte block, so the owned bytes come back XORed with
    // 2; they are checked at 4 and at both ends of 9 to 20.
    ASSERT_EQ(ch_.ReadConfig(block.data(), 31, 31 * 2), 1);
    EXPECT_EQ(block[4], sim::kPadOwnedByte4 ^ 2);
    EXPECT_EQ(block[9], sim::kPadOwnedBytes9To20 ^ 2);
    EXPECT_EQ(block[20], (sim::kPadOwnedBytes9To20 + 11) ^ 2);
    DevicePowerInfo p{};
    ASSERT_EQ(ch_.ReadPowerStatus(reinterpret_cast<BYTE*>(&p), sizeof p, 0), 1);
    EXPECT_EQ(p.phoneType, 1);
}

}  // namespace

namespace {

TEST_F(SimMouseTest, AVariantFromADescription) {
    sim::RegisterCommandDeviceFactories();
    std::string error;
    ASSERT_TRUE(sim::LoadDevicesJson(*bus_, R"({"devices": [
        {"model": "mouse_receiver", "sensor": 13152, "dpi_step": 100, "max_index": 99,
         "min_dpi": 200, "buttons": [0, 1, 2, 5, 6, 11, -1]}]})",
                                     &error))
        << error;
    const auto devices = bus_->Devices();
    ASSERT_EQ(devices.size(), 1u);
    // LoadDevicesJson has already put the device on the bus, so only the command channel is opened
    // here.
    ASSERT_TRUE(OpenCommands(devices[0], true));
    ASSERT_TRUE(ch_.QueryLinkStatus());
    DeviceInfoBlock info;
    ASSERT_EQ(ch_.ReadDeviceInfo(&info), 1);
    EXPECT_EQ(info.SensorId(), 13152);
    EXPECT_EQ(info.DpiStep(), 100);
    EXPECT_EQ(info.DpiSteps(), 99);
    EXPECT_EQ(info.MinDpi(), 200);
    // Indexes outside the eleven buttons are left out.
    EXPECT_EQ(Layout(), CodesOf({0, 1, 2, 5, 6}));
}

}  // namespace
