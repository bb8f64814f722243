/*
 * Checks the update protocol's byte-level helpers: the CRC, how start, data and end payloads are
 * framed into a fixed-size output report, how keyboard requests are parsed and how progress
 * follows from a packet index. Each test compares helper output with literal bytes, so a change to
 * any framing offset shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fwtool/FwProtocol.h"

using namespace fentrix;

TEST(FwProtocol, CrcMatchesTheModbusCheckValue) {
    const char* digits = "123456789";
    // The CRC-16/MODBUS check value for the ASCII digits 1 to 9; with no bytes the result is the
    // initial register value 0xFFFF.
    EXPECT_EQ(0x4B37, ComputeCrc16(reinterpret_cast<const std::uint8_t*>(digits), 9));
    EXPECT_EQ(0xFFFF, ComputeCrc16(nullptr, 0));
}

TEST(FwProtocol, StartReportBytes) {
    UpdateOutputReport out;
    const auto start = StartPayload();
    out.BuildOutputReport(start.data(), start.size());
    const std::uint8_t expected[] = {0x05, 0x0B, 0x01, 0x09, 0x05, 0x04,
                                     0x52, 0x28, 0x00, 0x01, 0xFF};
    EXPECT_EQ(0, std::memcmp(expected, out.Bytes().data(), sizeof expected));
    // A fresh report is zero past the framed start packet, up to kReportSize.
    for (std::size_t i = sizeof expected; i < kReportSize; ++i) {
        EXPECT_EQ(0, out.Bytes()[i]) << i;
    }
}

TEST(FwProtocol, DataPacketFramingAndStaleTail) {
    std::vector<std::uint8_t> image(0x40);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    UpdateOutputReport out;
    // 0x30 is a byte offset: the index written below is 0x30 / 16 = 3, and the payload is the 16
    // image bytes from there.
    const auto data = DataPayload(image.data(), 0x30);
    out.BuildOutputReport(data.data(), data.size());
    const auto& b = out.Bytes();
    EXPECT_EQ(0x05, b[0]);
    // Byte 1 counts the bytes the packet fills: indices 0 to 28 here, and 15 bytes for the end
    // packet below.
    EXPECT_EQ(29, b[1]);
    EXPECT_EQ(27, b[3]);
    EXPECT_EQ(23, b[4]);
    EXPECT_EQ(3, b[9]);  // index 0x30 / 16, little-endian
    EXPECT_EQ(0, b[10]);
    EXPECT_EQ(0, std::memcmp(image.data() + 0x30, b.data() + 11, 16));
    // The CRC is computed from byte 9 on and stored low byte first at 27 and 28.
    const std::uint16_t crc = ComputePacketCrc(b.data() + 9);
    EXPECT_EQ(crc & 0xFF, b[27]);
    EXPECT_EQ(crc >> 8, b[28]);

    // A shorter packet rewrites only its own bytes; the tail keeps what the data packet held.
    const Report before = b;
    const auto end = EndPayload(6);
    out.BuildOutputReport(end.data(), end.size());
    const std::uint8_t expectedEnd[] = {0x05, 15,   0x01, 13,   9,    0x04, 0x52, 0x28,
                                        0x00, 0x02, 0xFF, 0x06, 0x00, 0xF9, 0xFF};
    EXPECT_EQ(0, std::memcmp(expectedEnd, out.Bytes().data(), sizeof expectedEnd));
    EXPECT_EQ(0, std::memcmp(before.data() + 15, out.Bytes().data() + 15, kReportSize - 15));
}

TEST(FwProtocol, EndPayloadCarriesTheComplementOfTheLastIndex) {
    const auto e = EndPayload(0x1234);
    // 0x1234 low byte first, then its complement 0xEDCB low byte first.
    const std::uint8_t expected[] = {0x02, 0xFF, 0x34, 0x12, 0xCB, 0xED};
    EXPECT_EQ(0, std::memcmp(expected, e.data(), sizeof expected));
}

TEST(FwProtocol, PacketRequests) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint8_t id;
        std::uint8_t marker;
        bool accepted;
    };
    const Case cases[] = {
        {"request", 33, 0x05, 1, true},
        {"other report id", 33, 0x04, 1, false},
        {"not a request", 33, 0x05, 0, false},
        {"short read", 32, 0x05, 1, false},
    };
    for (const Case& c : cases) {
        std::uint8_t r[33] = {};
        r[0] = c.id;
        r[2] = c.marker;
        r[9] = 0x34;
        r[10] = 0x02;
        std::uint16_t wanted = 0;
        // A request needs report id 0x05, byte 2 set to 1 and a full 33-byte read; the wanted
        // index is bytes 9 and 10, low byte first, so 0x34, 0x02 gives 0x0234.
        EXPECT_EQ(c.accepted, ParsePacketRequest(r, c.size, &wanted)) << c.name;
        if (c.accepted) {
            EXPECT_EQ(0x0234, wanted);
        }
    }
}

TEST(FwProtocol, ProgressIsTheShareSentBeforeThePacket) {
    const int expected[] = {0, 16, 32, 48, 64, 80, 96};
    for (std::uint32_t i = 0; i < 7; ++i) {
        // At 16 bytes per packet, packet i of a 100-byte image follows 16*i bytes, which is 16*i
        // percent.
        EXPECT_EQ(expected[i], ProgressPercent(i, 100));
    }
    // 0x1FFF packets are 0x1FFF0 of 0x20000 bytes, 99.98%, which truncates to 99 rather than
    // rounding up to 100.
    EXPECT_EQ(99, ProgressPercent(0x1FFF, 0x20000));
}
