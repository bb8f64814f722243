// The simulated headset through the HID layer and the command channel: commands on interface 3
// read and write its settings blocks (the bytes it owns included) and its power record, its
// notifications share the collection with the command replies, and its light output reports are
// decoded into the colours of its 13 LEDs, with what a host must not send counted.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/HidDevice.h"
#include "platform/hid/Hid.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimHeadset.h"

namespace {

using Report = std::array<BYTE, 17>;

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// The twelve reports of a frame as a host builds them: one buffer reused, so byte 10 of the
// reports for LEDs 7-12 still holds LED 6 of the same colour.
std::vector<Report> FrameReports(const sim::SimLedFrame& leds) {
    std::vector<Report> out;
    Report buffer{0xFF, 0x22};
    for (const auto& [group, selector] : sim::kHeadsetFrameOrder) {
        buffer[1] = group;
        buffer[2] = selector;
        const int channel = (selector - 0xAA) % 3;
        const bool upper = selector >= 0xAD;
        for (int i = 0; i < (upper ? 6 : 7); ++i) {
            const sim::SimLedColour& c = leds[(upper ? 7 : 0) + i];
            buffer[4 + i] = channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
        }
        out.push_back(buffer);
    }
    return out;
}

sim::SimLedFrame Rainbow(int seed) {
    sim::SimLedFrame f;
    for (int i = 0; i < sim::kHeadsetLedCount; ++i) {
        f[i] = {static_cast<std::uint8_t>(seed + i * 17), static_cast<std::uint8_t>(200 - i * 9),
                static_cast<std::uint8_t>((seed * 3 + i * 31) % 248)};
    }
    return f;
}

class SimHeadsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        headset_ = sim::MakeSimHeadset();
        ASSERT_TRUE(bus_->Plug(headset_));
        path_ = Wide(bus_->PathOf(headset_, sim::kHeadsetInterface, 0));
        ASSERT_FALSE(path_.empty());
        ASSERT_TRUE(ch_.m_wiredHid.Open(path_.c_str(), TRUE, TRUE, TRUE, FALSE));
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(1);
    }
    void TearDown() override {
        ch_.m_bOpened = 0;
        ch_.m_wiredHid.Close();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }
    void Send(const std::vector<Report>& reports) {
        for (const Report& r : reports) {
            ASSERT_TRUE(ch_.m_wiredHid.SetOutputReport(r.data(), r.size()));
        }
    }

    std::shared_ptr<sim::SimBus> bus_;
    std::shared_ptr<sim::SimHeadset> headset_;
    std::wstring path_;
    CHidCommandChannel ch_;
};

TEST_F(SimHeadsetTest, CommandsOnInterface3ReadTheBlocksWithTheBytesTheHeadsetOwns) {
    BYTE profile = 0xEE;
    ASSERT_EQ(ch_.ReadConfig(&profile, 1, 0), 1);
    EXPECT_EQ(profile, 0);
    for (int p : {0, 2}) {
        std::vector<BYTE> block(31);
        ASSERT_EQ(ch_.ReadConfig(block.data(), 31, p * 31), 1);
        EXPECT_EQ(block[4], sim::kHeadsetOwnedByte4 ^ p) << p;
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(block[9 + i], (sim::kHeadsetOwnedBytes9To20 + i) ^ p) << p << " " << i;
        }
    }
}

TEST_F(SimHeadsetTest, ABlockWrittenAtItsPageLandsThereInsideATransaction) {
    std::vector<BYTE> block(21);
    ASSERT_EQ(ch_.ReadConfig(block.data(), 21, 0), 1);
    block[1] = 7;
    block[3] = 3;
    ASSERT_EQ(ch_.BeginTransaction(), 1);
    ASSERT_EQ(ch_.WriteConfig(block.data(), 21, 0), 1);
    ASSERT_EQ(ch_.WriteConfig(block.data(), 21, 1 * 64), 1);
    ASSERT_EQ(ch_.EndTransaction(1), 1);
    const sim::SimCommandMemory mem = headset_->Device().Memory();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), mem.settings.begin()));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), mem.settings.begin() + 64));
    EXPECT_EQ(mem.settings[4], sim::kHeadsetOwnedByte4);
    EXPECT_EQ(mem.transactionsBegun, 1);
    EXPECT_EQ(mem.openTransactions, 0);
}

TEST_F(SimHeadsetTest, PowerRecord) {
    DevicePowerInfo power{};
    ASSERT_EQ(ch_.ReadPowerStatus(reinterpret_cast<BYTE*>(&power), sizeof power, 0), 1);
    EXPECT_EQ(power.battery, 100);
    EXPECT_EQ(power.chargeState, 0);
}

TEST_F(SimHeadsetTest, NotificationsAndRepliesShareTheCollection) {
    // A second handle on the same collection, as the notification reader opens it.
    CHidDevice notify;
    ASSERT_TRUE(notify.Open(path_.c_str(), TRUE, TRUE, TRUE, FALSE));
    ASSERT_TRUE(headset_->NotifySettingsChanged());
    std::vector<BYTE> buffer(notify.m_caps.InputReportByteLength);
    DWORD n = 0;
    ASSERT_TRUE(notify.ReadReport(buffer.data(), buffer.size(), &n, 1000));
    EXPECT_EQ(buffer[0], sim::kNotifyReportId);
    EXPECT_EQ(buffer[1] | buffer[2] << 8, 0x0401);

    // The command replies reach that handle too: they are reports of id 4, not codes.
    BYTE profile = 0xEE;
    ASSERT_EQ(ch_.ReadConfig(&profile, 1, 0), 1);
    ASSERT_TRUE(notify.ReadReport(buffer.data(), buffer.size(), &n, 1000));
    EXPECT_EQ(buffer[0], sim::kCommandReportId);

    // A notification waiting when a command starts does not stand in for its reply.
    ASSERT_TRUE(headset_->Notify(0x0401));
    std::vector<BYTE> block(31);
    ASSERT_EQ(ch_.ReadConfig(block.data(), 31, 0), 1);
    EXPECT_EQ(block[4], sim::kHeadsetOwnedByte4);
    notify.Close();
}

TEST_F(SimHeadsetTest, LightReportsDecodeIntoThe13LedColours) {
    for (int seed : {0, 40, 247}) {
        const sim::SimLedFrame leds = Rainbow(seed);
        Send(FrameReports(leds));
        EXPECT_EQ(headset_->LastFrame(0x22), leds) << seed;
        EXPECT_EQ(headset_->LastFrame(0x44), leds) << seed;
    }
    const auto stats = headset_->Light();
    EXPECT_EQ(stats.reports, 36);
    EXPECT_EQ(stats.framesCompleted, 3);
    EXPECT_EQ(stats.malformed + stats.outOfOrder + stats.carryMismatches + stats.aboveCap, 0);
    // They went out as SET_REPORT requests on interface 3.
    const auto written = headset_->Written();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back().channel, sim::ReportChannel::Control);
    EXPECT_EQ(written.back().interfaceNumber, sim::kHeadsetInterface);
}

TEST_F(SimHeadsetTest, WhatAHostMustNotSendIsCounted) {
    const sim::SimLedFrame leds = Rainbow(9);
    struct Case {
        const char* what;
        void (*spoil)(std::vector<Report>&);
        int malformed, outOfOrder, carry, aboveCap, frames;
    };
    const Case cases[] = {
        {"255 instead of the 247 cap", [](std::vector<Report>& r) { r[4][5] = 255; }, 0, 0, 0, 1,
         1},
        {"byte 10 cleared", [](std::vector<Report>& r) { r[1][10] = r[1][10] ^ 0x01; }, 0, 0, 1, 0,
         1},
        {"a tail byte set", [](std::vector<Report>& r) { r[6][13] = 1; }, 1, 0, 0, 0, 1},
        {"byte 3 set", [](std::vector<Report>& r) { r[0][3] = 1; }, 1, 0, 0, 0, 1},
        {"two reports swapped", [](std::vector<Report>& r) { std::swap(r[4], r[5]); }, 0, 1, 0, 0,
         0},
        {"cut short", [](std::vector<Report>& r) { r.resize(11); }, 0, 0, 0, 0, 0},
        {"an unknown selector", [](std::vector<Report>& r) { r[7][2] = 0xB0; }, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headset_->ClearLight();
        std::vector<Report> reports = FrameReports(leds);
        c.spoil(reports);
        Send(reports);
        const auto stats = headset_->Light();
        EXPECT_EQ(stats.malformed, c.malformed);
        EXPECT_EQ(stats.outOfOrder, c.outOfOrder);
        EXPECT_EQ(stats.carryMismatches, c.carry);
        EXPECT_EQ(stats.aboveCap, c.aboveCap);
        EXPECT_EQ(stats.framesCompleted, c.frames);
    }
    // A frame cut short counts once the next one starts; a report of an unknown group is
    // malformed and changes no colour.
    headset_->ClearLight();
    std::vector<Report> cut = FrameReports(leds);
    cut.resize(5);
    Send(cut);
    Send(FrameReports(leds));
    EXPECT_EQ(headset_->Light().outOfOrder, 1);
    EXPECT_EQ(headset_->Light().framesCompleted, 1);
    const sim::SimLedFrame before = headset_->Colours();
    Report unknownGroup = FrameReports(Rainbow(100))[0];
    unknownGroup[1] = 0x33;
    Send({unknownGroup});
    EXPECT_EQ(headset_->Light().malformed, 1);
    EXPECT_EQ(headset_->Colours(), before);
}

TEST(SimHeadsetFactory, ADevicesFileHeadsetAnswersCommands) {
    sim::RegisterCommandDeviceFactories();
    auto bus = sim::SimBus::Create();
    std::string error;
    ASSERT_TRUE(sim::LoadDevicesJson(*bus, R"({"devices":[{"model":"headset"}]})", &error))
        << error;
    ASSERT_EQ(bus->Devices().size(), 1u);
    auto headset = std::dynamic_pointer_cast<sim::SimHeadset>(bus->Devices()[0]);
    ASSERT_TRUE(headset);
    EXPECT_EQ(headset->Shape().productId, 0x1630);
}

}  // namespace
