/*
 * Builds the byte sequences of the update protocol and reads the keyboard's requests. A start,
 * data or end payload is framed into one reused output report by BuildOutputReport. DataPayload
 * seals each data packet with ComputePacketCrc, and ParsePacketRequest yields the index of the
 * packet the keyboard wants next.
 */
#include "fwtool/FwProtocol.h"

#include <algorithm>
#include <cstring>

namespace fentrix {

std::uint16_t ComputeCrc16(const std::uint8_t* data, std::size_t size) {
    // Two bits per step: the low bit of the running value decides whether the polynomial is
    // folded in after each shift.
    static constexpr std::uint16_t kTable[2] = {0x0000, 0xA001};
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Shift right one bit, then xor in the polynomial when the bit shifted out was 1;
            // kTable[0] leaves the value unchanged.
            crc = static_cast<std::uint16_t>((crc >> 1) ^ kTable[crc & 1]);
        }
    }
    return crc;
}

std::uint16_t ComputePacketCrc(const std::uint8_t* packet18) {
    return ComputeCrc16(packet18, 18);
}

void UpdateOutputReport::BuildOutputReport(const std::uint8_t* payload, std::size_t n) {
    n = std::min(n, kMaxPayload);
    bytes_[0] = kReportId;
    // The three length bytes follow n: a 20-byte data packet gives 29, 27 and 23, and the 2-byte
    // start packet gives 11, 9 and 5.
    bytes_[1] = static_cast<std::uint8_t>(n + 9);
    bytes_[2] = 0x01;
    bytes_[3] = static_cast<std::uint8_t>(n + 7);
    bytes_[4] = static_cast<std::uint8_t>(n + 3);
    bytes_[5] = 0x04;
    bytes_[6] = 0x52;
    bytes_[7] = 0x28;
    bytes_[8] = 0x00;
    if (n > 0) {
        std::memcpy(bytes_.data() + kHeaderSize, payload, n);
    }
}

std::array<std::uint8_t, kStartPayloadSize> StartPayload() {
    return {0x01, 0xFF};
}

std::array<std::uint8_t, kDataPayloadSize> DataPayload(const std::uint8_t* image,
                                                       std::uint32_t offset) {
    std::array<std::uint8_t, kDataPayloadSize> p{};
    // An offset that is not a multiple of 16 truncates: offset 40 gives index 2 but copies
    // image[40..55].
    const std::uint32_t index = offset / kDataBytesPerPacket;
    p[0] = static_cast<std::uint8_t>(index & 0xFF);
    p[1] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
    std::memcpy(p.data() + 2, image + offset, kDataBytesPerPacket);
    // The CRC covers bytes 0-17, so it is computed after the index and data are in place and
    // before bytes 18-19 are set.
    const std::uint16_t crc = ComputePacketCrc(p.data());
    p[18] = static_cast<std::uint8_t>(crc & 0xFF);
    p[19] = static_cast<std::uint8_t>(crc >> 8);
    return p;
}

std::array<std::uint8_t, kEndPayloadSize> EndPayload(std::uint16_t lastIndex) {
    const std::uint8_t lo = static_cast<std::uint8_t>(lastIndex & 0xFF);
    const std::uint8_t hi = static_cast<std::uint8_t>(lastIndex >> 8);
    return {0x02, 0xFF, lo, hi, static_cast<std::uint8_t>(~lo), static_cast<std::uint8_t>(~hi)};
}

bool ParsePacketRequest(const std::uint8_t* report, std::size_t size, std::uint16_t* wantedIndex) {
    // The size check keeps the reads of bytes 9 and 10 in bounds; a null wantedIndex only
    // validates.
    if (report == nullptr || size < kReportSize || report[0] != kReportId || report[2] != 1) {
        return false;
    }
    if (wantedIndex) {
        *wantedIndex = static_cast<std::uint16_t>(report[9] | (report[10] << 8));
    }
    return true;
}

int ProgressPercent(std::uint32_t index, std::uint32_t imageLength) {
    if (imageLength == 0) {
        return 0;
    }
    // Computed in 64 bits so the product cannot overflow. Index 100 of a 24564-byte image gives
    // 160000 / 24564 = 6; the cap handles a last packet that runs into filler.
    const std::uint64_t p = static_cast<std::uint64_t>(index) * 1600u / imageLength;
    return static_cast<int>(std::min<std::uint64_t>(p, 100));
}

}  // namespace fentrix
