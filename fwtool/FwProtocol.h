// The keyboard's update protocol: 33-byte reports with report id 5 on the update collection. The
// keyboard paces the transfer: after a start packet it asks for packet after packet by index; each
// data packet carries 16 image bytes and a CRC-16, and an end packet closes the transfer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace fentrix {

inline constexpr std::size_t kReportSize = 33;
inline constexpr std::uint8_t kReportId = 0x05;
inline constexpr std::size_t kHeaderSize = 9;
inline constexpr std::size_t kMaxPayload = kReportSize - kHeaderSize;  // 24
inline constexpr std::size_t kDataBytesPerPacket = 16;
inline constexpr std::size_t kDataPayloadSize = 20;  // index, 16 data bytes, CRC
inline constexpr std::size_t kStartPayloadSize = 2;
inline constexpr std::size_t kEndPayloadSize = 6;

using Report = std::array<std::uint8_t, kReportSize>;

// CRC-16/MODBUS (reflected polynomial 0xA001, initial 0xFFFF, no final xor); the check value for
// "123456789" is 0x4B37.
std::uint16_t ComputeCrc16(const std::uint8_t* data, std::size_t size);
// The CRC of a data packet: over its first 18 payload bytes (index and data).
std::uint16_t ComputePacketCrc(const std::uint8_t* packet18);

// The one output report buffer of a transfer. Framing a payload overwrites the header and the
// payload only; the bytes after the payload keep what the previous report held (zero at first).
// The keyboard reads the packet lengths from the header, so the tail is never interpreted.
class UpdateOutputReport {
public:
    // Frames n payload bytes (n <= kMaxPayload; longer payloads are cut to the report).
    void BuildOutputReport(const std::uint8_t* payload, std::size_t n);
    const Report& Bytes() const { return bytes_; }

private:
    Report bytes_{};
};

std::array<std::uint8_t, kStartPayloadSize> StartPayload();
// The data packet for image offset `offset` (a multiple of 16): index (offset / 16) little-endian,
// the 16 bytes image[offset .. offset + 15], the CRC little-endian. `image` must hold at least
// offset + 16 bytes.
std::array<std::uint8_t, kDataPayloadSize> DataPayload(const std::uint8_t* image,
                                                       std::uint32_t offset);
// The end packet: 02 FF, the index of the last data packet and its bitwise complement.
std::array<std::uint8_t, kEndPayloadSize> EndPayload(std::uint16_t lastIndex);

// A packet request from the keyboard: a full report with id 5 and byte 2 = 1; the wanted index is
// in bytes 9-10 (little-endian). Returns false for anything else (other reports are ignored).
bool ParsePacketRequest(const std::uint8_t* report, std::size_t size, std::uint16_t* wantedIndex);

// Progress in percent of the image sent before the packet with this index (index * 1600 / length).
int ProgressPercent(std::uint32_t index, std::uint32_t imageLength);

}  // namespace fentrix
