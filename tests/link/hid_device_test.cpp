#include "link/HidDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "platform/core/DuiString.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Installs a fresh simulated bus as the HID backend for one test.
class HidDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
    }
    void TearDown() override { hid::SetBackend(nullptr); }

    std::shared_ptr<sim::SimDevice> PlugKeyboard(std::uint16_t pid = 186) {
        auto d = std::make_shared<sim::SimDevice>(sim::KeyboardSpec(0x3738, pid, 0x0123));
        EXPECT_TRUE(bus_->Plug(d));
        return d;
    }
    std::wstring PathOf(const std::shared_ptr<sim::SimDevice>& d, int mi, int col) {
        return Utf8ToWide(bus_->PathOf(d, mi, col));
    }

    std::shared_ptr<sim::SimBus> bus_;
};

// Buttons 1-3 and 8-10 of the button page as two ranges of one report (id 2), and a range of
// three 8-bit values (usages 0x30-0x32) with physical limits 0..1000 (id 6).
const Bytes kButtonsAndValues = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,                                      //
    0x85, 0x02, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,  //
    0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x19, 0x08, 0x29, 0x0A, 0x95, 0x03,  //
    0x81, 0x02, 0x95, 0x02, 0x81, 0x01,                                      //
    0x85, 0x06, 0x05, 0x01, 0x19, 0x30, 0x29, 0x32, 0x15, 0x00, 0x26, 0xFF,  //
    0x00, 0x35, 0x00, 0x46, 0xE8, 0x03, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02,  //
    0xC0};

std::shared_ptr<sim::SimDevice> GamepadLike() {
    sim::DeviceSpec shape;
    shape.vendorId = 0x1234;
    shape.productId = 0x0001;
    sim::InterfaceSpec i;
    i.number = 0;
    i.descriptor = kButtonsAndValues;
    shape.interfaces.push_back(i);
    return std::make_shared<sim::SimDevice>(shape);
}

// Answers each command report with the same opcode and status 1.
class EchoKeyboard : public sim::SimDevice {
public:
    EchoKeyboard() : SimDevice(sim::KeyboardSpec()) {}
    void OnOutputReport(const sim::WrittenReport& w) override {
        if (w.collection == 4) {
            Bytes reply = w.data;
            reply[7] = 1;
            PushInput(1, reply);
        }
    }
};

}  // namespace

TEST_F(HidDeviceTest, EmptyEnumerationAndEnumerationFailure) {
    CHidDevice hid;
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);  // no list yet
    ASSERT_TRUE(hid.EnumDevices());
    EXPECT_EQ(hid.m_nPathCount, 0u);
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);
    hid.FreeDevicePaths();

    PlugKeyboard();
    bus_->SetEnumerationFails(true);
    EXPECT_FALSE(hid.EnumDevices());
    EXPECT_EQ(hid.m_nPathCount, 0u);
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);
}

TEST_F(HidDeviceTest, PathListGrowsByDoublingAndKeepsEnumerationOrder) {
    // Three keyboards: 3 x 6 = 18 interfaces.
    PlugKeyboard(186);
    PlugKeyboard(188);
    PlugKeyboard(190);
    std::vector<hid::InterfaceInfo> expected;
    ASSERT_TRUE(bus_->Enumerate(expected));
    ASSERT_EQ(expected.size(), 18u);

    CHidDevice hid;
    ASSERT_TRUE(hid.EnumDevices());
    EXPECT_EQ(hid.m_nPathCount, 18u);
    EXPECT_EQ(hid.m_nPathCapacity, 32u);
    for (const auto& info : expected) {
        LPCWSTR p = hid.GetNextDevicePath();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(WideToUtf8(p), info.path);
    }
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);
    hid.FreeDevicePaths();
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);

    // Exactly 8 fit the first allocation; the ninth doubles it.
    bus_->UnplugAll();
    PlugKeyboard(186);                                                              // 6 interfaces
    ASSERT_TRUE(bus_->Plug(std::make_shared<sim::SimDevice>(sim::HeadsetSpec())));  // 1
    ASSERT_TRUE(bus_->Plug(GamepadLike()));                                         // 1
    ASSERT_TRUE(hid.EnumDevices());
    EXPECT_EQ(hid.m_nPathCount, 8u);
    EXPECT_EQ(hid.m_nPathCapacity, 8u);
    ASSERT_TRUE(bus_->Plug(GamepadLike()));
    ASSERT_TRUE(hid.EnumDevices());
    EXPECT_EQ(hid.m_nPathCount, 9u);
    EXPECT_EQ(hid.m_nPathCapacity, 16u);
    auto pad = std::make_shared<sim::SimDevice>(sim::MousePadSpec());
    ASSERT_TRUE(bus_->Plug(pad));
    ASSERT_TRUE(hid.EnumDevices());
    EXPECT_EQ(hid.m_nPathCount, 13u);  // and the pad's 4
    EXPECT_EQ(hid.m_nPathCapacity, 16u);
}

TEST_F(HidDeviceTest, OpenFillsAttributesCapsAndItems) {
    auto kb = PlugKeyboard();
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(PathOf(kb, 1, 4).c_str(), TRUE, TRUE, TRUE, FALSE));
    EXPECT_TRUE(hid.IsOpen());
    EXPECT_EQ(hid.m_attributes.VendorID, 0x3738);
    EXPECT_EQ(hid.m_attributes.ProductID, 186);
    EXPECT_EQ(hid.m_attributes.VersionNumber, 0x0123);
    EXPECT_EQ(hid.m_caps.UsagePage, 0xFF1C);
    EXPECT_EQ(hid.m_caps.Usage, 0x92);
    EXPECT_EQ(hid.m_caps.InputReportByteLength, 64);
    EXPECT_EQ(hid.m_caps.OutputReportByteLength, 64);
    ASSERT_NE(hid.m_pInputReport, nullptr);
    ASSERT_NE(hid.m_pOutputReport, nullptr);
    EXPECT_EQ(hid.m_pFeatureReport, nullptr);
    EXPECT_EQ(hid.m_nInputItems, 1u);  // one vendor value
    EXPECT_NE(hid.m_pPreparsedData, nullptr);

    // The notification collection: one button set whose first usage is the code.
    ASSERT_TRUE(hid.Open(PathOf(kb, 1, 3).c_str(), TRUE, TRUE, TRUE, FALSE));
    EXPECT_EQ(hid.m_caps.UsagePage, 0x000C);
    EXPECT_EQ(hid.m_caps.InputReportByteLength, 3);
    ASSERT_EQ(hid.m_nInputItems, 1u);
    const HidDataItem& item = hid.m_pInputItems[0];
    EXPECT_EQ(item.IsButtonData, 1);
    EXPECT_EQ(item.ReportID, 3u);
    EXPECT_EQ(item.Status, hid::kStatusSuccess);
    EXPECT_EQ(item.ButtonData.MaxUsageLength, 1u);
    ASSERT_TRUE(kb->PushInput(1, {3, 0x02, 0x04}));
    DWORD n = 0;
    ASSERT_TRUE(hid.ReadReport(hid.m_pInputReport, hid.m_caps.InputReportByteLength, &n, 1000));
    EXPECT_EQ(n, 3u);
    ASSERT_TRUE(CHidDevice::UnpackReport(hid.m_pInputReport, static_cast<USHORT>(n), HidP_Input,
                                         hid.m_pInputItems, hid.m_nInputItems,
                                         hid.m_pPreparsedData));
    EXPECT_EQ(hid.m_pInputItems[0].IsDataSet, 1);
    EXPECT_EQ(hid.m_pInputItems[0].ButtonData.Usages[0], 0x0402);
}

TEST_F(HidDeviceTest, ADescriptorAskingForHugeDecodeTablesIsRefusedAtOpen) {
    // Every button item gets a usage list as long as all array fields of its page together. A
    // device with n array fields of 32768 one-bit slots, each behind its own report id, has n
    // button items asking for n x 32768 usages each: the tables grow with the square of a
    // descriptor that stays a few dozen bytes long.
    auto device = [](int reports) {
        Bytes d = {0x05, 0x01, 0x09, 0x00, 0xA1, 0x01, 0x05, 0x09, 0x15,
                   0x00, 0x25, 0x01, 0x75, 0x01, 0x96, 0x00, 0x80};
        for (int id = 1; id <= reports; ++id) {
            Bytes field = {0x85, static_cast<std::uint8_t>(id), 0x09, 0x01, 0x81, 0x00};
            d.insert(d.end(), field.begin(), field.end());
        }
        d.push_back(0xC0);
        sim::DeviceSpec shape;
        shape.vendorId = 0x1234;
        shape.productId = static_cast<std::uint16_t>(reports);
        sim::InterfaceSpec i;
        i.number = 0;
        i.descriptor = d;
        shape.interfaces.push_back(i);
        return std::make_shared<sim::SimDevice>(shape);
    };
    // Two such fields stay well within bounds and open.
    auto small = device(2);
    ASSERT_TRUE(bus_->Plug(small));
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(PathOf(small, 0, 0).c_str(), TRUE, FALSE, TRUE, FALSE));
    ASSERT_EQ(hid.m_nInputItems, 2u);
    EXPECT_EQ(hid.m_pInputItems[0].ButtonData.MaxUsageLength, 2u * 32768u);
    // Sixteen of them ask for 16 x 16 x 32768 usages (16 MB of lists): refused.
    auto huge = device(16);
    ASSERT_TRUE(bus_->Plug(huge));
    EXPECT_FALSE(hid.Open(PathOf(huge, 0, 0).c_str(), TRUE, FALSE, TRUE, FALSE));
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_EQ(hid.m_pInputItems, nullptr);
    EXPECT_EQ(hid.m_nInputItems, 0u);
}

TEST_F(HidDeviceTest, OpenOfAVanishedOrOverlongPathFailsAndCloseIsHarmless) {
    auto kb = PlugKeyboard();
    std::wstring path = PathOf(kb, 1, 4);
    bus_->Unplug(kb);
    CHidDevice hid;
    EXPECT_FALSE(hid.Open(path.c_str(), TRUE, TRUE, TRUE, FALSE));
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_EQ(hid.m_hDevice, nullptr);
    EXPECT_EQ(hid.m_pInputItems, nullptr);
    hid.Close();
    hid.Close();
    BYTE buf[64];
    DWORD n = 7;
    EXPECT_FALSE(hid.ReadReport(buf, sizeof buf, &n, 10));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(hid.WriteReport(buf, sizeof buf, &n, 10));

    // A path too long to keep whole is refused, not cut.
    ASSERT_TRUE(bus_->Plug(kb));
    std::wstring longPath = PathOf(kb, 1, 4) + std::wstring(300, L'x');
    EXPECT_FALSE(hid.Open(longPath.c_str(), TRUE, TRUE, TRUE, FALSE));
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_FALSE(hid.Reopen());
    ASSERT_TRUE(hid.Open(PathOf(kb, 1, 4).c_str(), TRUE, TRUE, TRUE, FALSE));
}

TEST_F(HidDeviceTest, WriteAndReadOneExchange) {
    auto kb = std::make_shared<EchoKeyboard>();
    ASSERT_TRUE(bus_->Plug(kb));
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(PathOf(kb, 1, 4).c_str(), TRUE, TRUE, TRUE, FALSE));
    BYTE req[64] = {4, 0xAA, 0, 0xAA};
    BYTE reply[64] = {};
    DWORD n = 0;
    ASSERT_TRUE(hid.WriteReport(req, sizeof req, &n, 1000));
    EXPECT_EQ(n, 64u);
    ASSERT_TRUE(hid.ReadReport(reply, sizeof reply, &n, 1000));
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(reply[3], 0xAA);
    EXPECT_EQ(reply[7], 1);
    EXPECT_FALSE(hid.ReadReport(reply, sizeof reply, &n, 20));  // nothing more: time-out
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(hid.m_bReadPending);
    EXPECT_FALSE(hid.m_bWritePending);

    // A read-only open (the watch thread's identification) cannot write.
    ASSERT_TRUE(hid.Open(PathOf(kb, 1, 4).c_str(), TRUE, FALSE, TRUE, FALSE));
    EXPECT_FALSE(hid.WriteReport(req, sizeof req, &n, 100));
}

TEST_F(HidDeviceTest, ValueRangeYieldsOneItemPerUsageAndDecodes) {
    auto pad = GamepadLike();
    ASSERT_TRUE(bus_->Plug(pad));
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(PathOf(pad, 0, 0).c_str(), TRUE, FALSE, TRUE, FALSE));
    EXPECT_EQ(hid.m_caps.NumberInputButtonCaps, 2);
    EXPECT_EQ(hid.m_caps.NumberInputValueCaps, 1);
    ASSERT_EQ(hid.m_nInputItems, 2u + 3u);  // button capabilities plus value usages
    HidDataItem* items = hid.m_pInputItems;
    EXPECT_EQ(items[0].ButtonData.UsageMin, 1u);
    EXPECT_EQ(items[0].ButtonData.UsageMax, 3u);
    EXPECT_EQ(items[0].ButtonData.MaxUsageLength, 6u);
    EXPECT_EQ(items[1].ButtonData.UsageMin, 8u);
    EXPECT_EQ(items[1].ButtonData.UsageMax, 10u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[2 + i].IsButtonData, 0);
        EXPECT_EQ(items[2 + i].ReportID, 6u);
        EXPECT_EQ(items[2 + i].ValueData.Usage, 0x30 + i);
    }

    // Values: raw and scaled (0..255 onto 0..1000).
    BYTE values[] = {6, 0, 51, 255};
    ASSERT_TRUE(CHidDevice::UnpackReport(values, 4, HidP_Input, items, hid.m_nInputItems,
                                         hid.m_pPreparsedData));
    EXPECT_EQ(items[2].ValueData.Value, 0u);
    EXPECT_EQ(items[3].ValueData.Value, 51u);
    EXPECT_EQ(items[3].ValueData.ScaledValue, 200);
    EXPECT_EQ(items[4].ValueData.ScaledValue, 1000);
    EXPECT_EQ(items[4].IsDataSet, 1);
    EXPECT_EQ(items[0].IsDataSet, 0);  // report 2 items untouched by report 6

    // Buttons: the parser lists every usage of the page; each item keeps its own range, in
    // order, followed by a 0.
    items[0].ButtonData.Usages[1] = 0x77;  // stale entry from an earlier report
    BYTE buttons[] = {2, 0b00101010};      // buttons 2, 8 and 10
    ASSERT_TRUE(CHidDevice::UnpackReport(buttons, 2, HidP_Input, items, hid.m_nInputItems,
                                         hid.m_pPreparsedData));
    EXPECT_EQ(items[0].ButtonData.Usages[0], 2);
    EXPECT_EQ(items[0].ButtonData.Usages[1], 0);
    EXPECT_EQ(items[1].ButtonData.Usages[0], 8);
    EXPECT_EQ(items[1].ButtonData.Usages[1], 10);
    EXPECT_EQ(items[1].ButtonData.Usages[2], 0);
    EXPECT_EQ(items[0].Status, hid::kStatusSuccess);

    // A report id that matches no item leaves every item as it was.
    std::vector<HidDataItem> before(items, items + hid.m_nInputItems);
    BYTE unknown[] = {9, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(CHidDevice::UnpackReport(unknown, 4, HidP_Input, items, hid.m_nInputItems,
                                         hid.m_pPreparsedData));
    for (ULONG i = 0; i < hid.m_nInputItems; ++i) {
        EXPECT_EQ(std::memcmp(&before[i], &items[i], sizeof(HidDataItem)), 0) << i;
    }

    // A value report cut short cannot be decoded: false, items before it keep their state.
    BYTE cut[] = {6, 7, 8};
    EXPECT_FALSE(CHidDevice::UnpackReport(cut, 3, HidP_Input, items, hid.m_nInputItems,
                                          hid.m_pPreparsedData));
    EXPECT_EQ(items[2].ValueData.Value, 7u);
    EXPECT_EQ(items[3].ValueData.Value, 8u);
    EXPECT_NE(items[4].Status, hid::kStatusSuccess);
    EXPECT_FALSE(CHidDevice::UnpackReport(cut, 3, HidP_Input, items, hid.m_nInputItems, nullptr));
}

TEST_F(HidDeviceTest, ReopenWhileAReaderWaitsEndsTheReadAndStaysOpen) {
    auto kb = PlugKeyboard();
    std::wstring path = PathOf(kb, 1, 3);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(path.c_str(), TRUE, TRUE, TRUE, FALSE));
    for (int round = 0; round < 25; ++round) {
        // The notification thread's way: its own object's buffer, no time-out. The buffer is
        // taken before the thread starts, since the reopen below rewrites the member.
        BYTE* buffer = hid.m_pInputReport;
        const DWORD length = hid.m_caps.InputReportByteLength;
        auto read = std::async(std::launch::async, [&hid, buffer, length] {
            DWORD n = 0;
            return hid.ReadReport(buffer, length, &n, INFINITE);
        });
        if (round % 2 == 0) {
            std::this_thread::sleep_for(2ms);  // sometimes blocked already, sometimes not yet
        }
        ASSERT_TRUE(hid.Reopen());
        // Either aborted, or (started after the reopen) still waiting for a report: feed one.
        if (read.wait_for(200ms) != std::future_status::ready) {
            kb->PushInput(1, {3, 1, 4});
        }
        if (read.wait_for(5s) != std::future_status::ready) {
            hid.Close();  // ends the read so the test fails instead of hanging
            FAIL() << "the read did not end";
        }
        read.get();
        EXPECT_TRUE(hid.IsOpen());
        EXPECT_EQ(std::wstring(hid.m_szDevicePath), path);
        EXPECT_EQ(hid.m_caps.UsagePage, 0x000C);
    }
    // After the reopen, reads work again.
    ASSERT_TRUE(kb->PushInput(1, {3, 0x01, 0x04}));
    DWORD n = 0;
    ASSERT_TRUE(hid.ReadReport(hid.m_pInputReport, hid.m_caps.InputReportByteLength, &n, 1000));
    EXPECT_EQ(hid.m_pInputReport[1], 0x01);
}

TEST_F(HidDeviceTest, ReopenAbortsABlockedReadPromptly) {
    auto kb = PlugKeyboard();
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(PathOf(kb, 1, 3).c_str(), TRUE, TRUE, TRUE, FALSE));
    std::promise<void> started;
    auto read = std::async(std::launch::async, [&] {
        started.set_value();
        DWORD n = 0;
        return hid.ReadReport(hid.m_pInputReport, hid.m_caps.InputReportByteLength, &n, INFINITE);
    });
    started.get_future().wait();
    while (!hid.m_bReadPending) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(hid.Reopen());
    ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_TRUE(hid.IsOpen());
}

TEST_F(HidDeviceTest, CloseOrDestroyWhileReadAndWriteWaitEndsBoth) {
    auto kb = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
    ASSERT_TRUE(bus_->Plug(kb));
    kb->SetWriteStall(true);
    auto hid = std::make_unique<CHidDevice>();
    ASSERT_TRUE(hid->Open(PathOf(kb, 1, 4).c_str(), TRUE, TRUE, TRUE, FALSE));
    BYTE req[64] = {4};
    auto read = std::async(std::launch::async, [&] {
        BYTE buf[64];
        DWORD n = 0;
        return hid->ReadReport(buf, sizeof buf, &n, INFINITE);
    });
    auto write = std::async(std::launch::async, [&] {
        DWORD n = 0;
        return hid->WriteReport(req, sizeof req, &n, INFINITE);
    });
    while (!hid->m_bReadPending || !hid->m_bWritePending) {
        std::this_thread::yield();
    }
    hid->Close();
    ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(write.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_FALSE(write.get());
    EXPECT_FALSE(hid->IsOpen());
    EXPECT_EQ(hid->m_pInputReport, nullptr);

    // Destruction with a reader inside: the reader leaves before the object goes.
    ASSERT_TRUE(hid->Open(PathOf(kb, 1, 4).c_str(), TRUE, TRUE, TRUE, FALSE));
    auto read2 = std::async(std::launch::async, [&, raw = hid.get()] {
        BYTE buf[64];
        DWORD n = 0;
        return raw->ReadReport(buf, sizeof buf, &n, INFINITE);
    });
    while (!hid->m_bReadPending) {
        std::this_thread::yield();
    }
    hid.reset();
    ASSERT_EQ(read2.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(read2.get());
}

// A notification thread reads into the object's own input buffer while reports keep arriving;
// another thread closes or destroys the object. Close returns only once the reader has left
// ReadReport, and neither way frees the buffer while a report is being copied into it (ASan).
TEST_F(HidDeviceTest, CloseOrDestroyUnderAFedReaderFreesNothingUnderIt) {
    auto kb = PlugKeyboard();
    const std::wstring path = PathOf(kb, 1, 3);
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        std::uint8_t code = 0;
        while (feeding) {
            kb->PushInput(1, {sim::kNotifyReportId, code++, 0x04});
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto hid = std::make_unique<CHidDevice>();
        ASSERT_TRUE(hid->Open(path.c_str(), TRUE, TRUE, TRUE, FALSE));
        BYTE* buffer = hid->m_pInputReport;
        const DWORD length = hid->m_caps.InputReportByteLength;
        const bool destroy = round % 2 == 1;
        std::atomic<int> reads{0};
        // Closing: the reader keeps reading until a read fails. Destroying: one read, since the
        // object is gone after it.
        auto reader = std::async(std::launch::async, [&, raw = hid.get()] {
            DWORD n = 0;
            while (raw->ReadReport(buffer, length, &n, INFINITE)) {
                ++reads;
                if (destroy || buffer[0] != sim::kNotifyReportId) {
                    return false;
                }
            }
            return true;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        if (destroy) {
            // Only destroy an object the reader is inside of or done with.
            while (!hid->m_bReadPending && reader.wait_for(0s) != std::future_status::ready) {
                std::this_thread::yield();
            }
            hid.reset();
        } else {
            hid->Close();
            EXPECT_FALSE(hid->m_bReadPending);  // Close waited for the reader to leave
            EXPECT_EQ(hid->m_pInputReport, nullptr);
        }
        ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
        reader.get();
    }
    feeding = false;
    feeder.join();
}

TEST_F(HidDeviceTest, UnplugDuringAReadFailsItAndTheObjectCanReopenLater) {
    auto kb = PlugKeyboard();
    std::wstring path = PathOf(kb, 1, 3);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(path.c_str(), TRUE, TRUE, TRUE, FALSE));
    auto read = std::async(std::launch::async, [&] {
        DWORD n = 0;
        return hid.ReadReport(hid.m_pInputReport, hid.m_caps.InputReportByteLength, &n, INFINITE);
    });
    while (!hid.m_bReadPending) {
        std::this_thread::yield();
    }
    bus_->Unplug(kb);
    ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_FALSE(hid.Reopen());
    EXPECT_FALSE(hid.IsOpen());
    ASSERT_TRUE(bus_->Plug(kb, 1));
    EXPECT_TRUE(hid.Reopen());
}

TEST_F(HidDeviceTest, HeadsetLightReportGoesOutOverTheControlChannel) {
    auto hs = std::make_shared<sim::SimDevice>(sim::HeadsetSpec());
    ASSERT_TRUE(bus_->Plug(hs));
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(PathOf(hs, 3, 0).c_str(), TRUE, TRUE, TRUE, FALSE));
    BYTE light[17] = {0xFF, 0x22, 0xAA};
    EXPECT_TRUE(hid.SetOutputReport(light, sizeof light));
    auto w = hs->Written();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].channel, sim::ReportChannel::Control);
    EXPECT_EQ(w[0].data[2], 0xAA);
    hid.Close();
    EXPECT_FALSE(hid.SetOutputReport(light, sizeof light));
}

namespace {

// A device plugged again and again: each plug brings a new description, and the object that
// opens it keeps only the last few of the earlier ones (for readers still holding their data), so
// a device plugged all day costs no more than one plugged once.
TEST_F(HidDeviceTest, ADevicePluggedAgainAndAgainLetsItsEarlierDescriptionsGo) {
    CHidDevice hid;
    std::vector<std::weak_ptr<const hid::PreparsedData>> descriptions;
    for (int plug = 0; plug < 8; ++plug) {
        auto kb = PlugKeyboard();
        const std::string path = bus_->PathOf(kb, 1, 4);
        {
            std::shared_ptr<hid::Device> look = hid::Open(path, hid::OpenMode{});
            ASSERT_NE(look, nullptr);
            descriptions.push_back(look->PreparsedPtr());
        }
        ASSERT_TRUE(hid.Open(Utf8ToWide(path).c_str(), TRUE, TRUE, TRUE, FALSE));
        hid.Close();
        ASSERT_TRUE(bus_->Unplug(kb));
    }
    int alive = 0;
    for (const auto& d : descriptions) {
        alive += d.expired() ? 0 : 1;
    }
    EXPECT_LE(alive, 2);
    EXPECT_TRUE(descriptions.front().expired());
}

}  // namespace
