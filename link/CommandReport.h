// The 64-byte command report exchanged with a device's command interface, the device command
// opcodes, the command result codes and the two records read through commands.
//
// Request layout (byte offsets):
//   0      report id 0x04
//   1..2   checksum, little-endian: low 16 bits of the sum of bytes 3..63 as unsigned bytes
//   3      opcode
//   4      payload bytes in this report (0..56)
//   5..6   offset, little-endian
//   7      0 in a request; the status in a reply (0xFF and 0xFE are errors)
//   8..63  payload
// A reply carries the opcode of the request it answers at byte 3 (0xAA from a receiver whose
// device is not linked) and its payload from byte 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/core/Types.h"

namespace cmd {

inline constexpr std::size_t kReportSize = 64;
inline constexpr BYTE kReportId = 0x04;
inline constexpr std::size_t kPayloadOffset = 8;
inline constexpr std::size_t kMaxPayload = kReportSize - kPayloadOffset;  // 56

inline constexpr std::size_t kIdByte = 0;
inline constexpr std::size_t kChecksumByte = 1;
inline constexpr std::size_t kOpcodeByte = 3;
inline constexpr std::size_t kLengthByte = 4;
inline constexpr std::size_t kOffsetByte = 5;
inline constexpr std::size_t kStatusByte = 7;

// Reply status values that mean failure; any other status is success.
inline constexpr BYTE kStatusError = 0xFF;
inline constexpr BYTE kStatusBusy = 0xFE;

// Reply byte 8 of a link report when the device behind the receiver is linked.
inline constexpr BYTE kLinkOnline = 0xFF;

// Opcodes.
inline constexpr BYTE kOpBeginTransaction = 0x01;
inline constexpr BYTE kOpEndTransaction = 0x02;
inline constexpr BYTE kOpReadDeviceInfo = 0x03;
inline constexpr BYTE kOpReadConfig = 0x05;
inline constexpr BYTE kOpWriteConfig = 0x06;
inline constexpr BYTE kOpReadLayoutTable = 0x07;
inline constexpr BYTE kOpReadKeyAssignments = 0x08;
inline constexpr BYTE kOpWriteKeyAssignments = 0x09;
inline constexpr BYTE kOpReadKeyColors = 0x0A;
inline constexpr BYTE kOpWriteKeyColors = 0x0B;
inline constexpr BYTE kOpLightFrame = 0x12;
inline constexpr BYTE kOpReadMacros = 0x14;
inline constexpr BYTE kOpWriteMacros = 0x15;
inline constexpr BYTE kOpWriteShootData = 0x17;
inline constexpr BYTE kOpReadPowerStatus = 0x1A;
inline constexpr BYTE kOpReadLedIndexTable = 0x1B;
inline constexpr BYTE kOpResumeLightControl = 0x1C;
inline constexpr BYTE kOpQueryLightEnabled = 0x21;
inline constexpr BYTE kOpCommandCC = 0xCC;
inline constexpr BYTE kOpLinkStatus = 0xAA;

// Command results.
inline constexpr int kResultOk = 1;
// The channel is not open (nothing sent), or no matching reply could be read.
inline constexpr int kResultNoReply = 0;
// The request was not written, or the receiver's link is down (nothing sent).
inline constexpr int kResultNotSent = -1;
// The receiver answered with the link report: the device behind it is offline.
inline constexpr int kResultOffline = -101;
// The reply's status was 0xFF or 0xFE.
inline constexpr int kResultStatusError = -102;
inline constexpr int kResultStatusBusy = -103;
// An argument the command cannot carry: a key-table page other than 0, an offset beyond 16 bits,
// a count beyond the reply or a missing buffer. Nothing is sent.
inline constexpr int kResultBadArgument = -201;

// Low 16 bits of the sum of bytes 3..63 of a 64-byte report.
inline WORD Checksum(const BYTE* report) {
    unsigned sum = 0;
    for (std::size_t i = kOpcodeByte; i < kReportSize; ++i) {
        sum += report[i];
    }
    return static_cast<WORD>(sum & 0xFFFF);
}

}  // namespace cmd

// One 64-byte command report. A request is built once per operation and reframed for each chunk:
// the payload area is not cleared between chunks, so a short last chunk carries the tail of the
// previous one behind it (the length byte says how much counts; the checksum covers it all).
struct CommandReport {
    BYTE bytes[cmd::kReportSize] = {};

    // A zeroed request with the report id and opcode set.
    static CommandReport Request(BYTE opcode) {
        CommandReport r;
        r.bytes[cmd::kIdByte] = cmd::kReportId;
        r.bytes[cmd::kOpcodeByte] = opcode;
        r.bytes[cmd::kStatusByte] = 0;
        return r;
    }

    BYTE Opcode() const { return bytes[cmd::kOpcodeByte]; }
    BYTE Length() const { return bytes[cmd::kLengthByte]; }
    WORD Offset() const {
        return static_cast<WORD>(bytes[cmd::kOffsetByte] | (bytes[cmd::kOffsetByte + 1] << 8));
    }
    BYTE Status() const { return bytes[cmd::kStatusByte]; }
    WORD StoredChecksum() const {
        return static_cast<WORD>(bytes[cmd::kChecksumByte] | (bytes[cmd::kChecksumByte + 1] << 8));
    }
    BYTE* Payload() { return bytes + cmd::kPayloadOffset; }
    const BYTE* Payload() const { return bytes + cmd::kPayloadOffset; }

    // Sets length and offset, copies the payload (when given) and seals the checksum.
    void Frame(BYTE length, WORD offset, const BYTE* payload = nullptr) {
        bytes[cmd::kLengthByte] = length;
        bytes[cmd::kOffsetByte] = static_cast<BYTE>(offset & 0xFF);
        bytes[cmd::kOffsetByte + 1] = static_cast<BYTE>(offset >> 8);
        if (payload && length) {
            std::memcpy(Payload(), payload, length);
        }
        Seal();
    }

    // Stores the checksum of bytes 3..63 at bytes 1 (low) and 2 (high).
    void Seal() {
        const WORD sum = cmd::Checksum(bytes);
        bytes[cmd::kChecksumByte] = static_cast<BYTE>(sum & 0xFF);
        bytes[cmd::kChecksumByte + 1] = static_cast<BYTE>(sum >> 8);
    }
};
static_assert(sizeof(CommandReport) == cmd::kReportSize);

// The 34-byte device information block (opcode 0x03).
struct DeviceInfoBlock {
    static constexpr std::size_t kSize = 34;
    BYTE bytes[kSize] = {};

    // Number of keys and LEDs: the key tables hold three bytes per key.
    BYTE KeyCount() const { return bytes[5]; }
    // Macro memory in units of 128 bytes.
    BYTE MacroUnits() const { return bytes[6]; }
    std::size_t MacroBytes() const { return static_cast<std::size_t>(bytes[6]) * 128; }
    // Mouse sensor data.
    WORD SensorId() const { return Word(9); }
    BYTE DpiStep() const { return bytes[11]; }
    WORD DpiSteps() const { return Word(12); }
    WORD MinDpi() const { return Word(14); }

private:
    WORD Word(std::size_t at) const { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); }
};
static_assert(sizeof(DeviceInfoBlock) == DeviceInfoBlock::kSize);

// The 6-byte power record (opcode 0x1A at offset 0).
struct DevicePowerInfo {
    BYTE battery = 0;      // percent
    BYTE chargeState = 0;  // 0 powered, 1 charging, 2 on battery
    BYTE reserved = 0;
    BYTE wireless = 0;   // overwritten by the objects that show the record
    BYTE status = 0;     // forwarded as wParam of the power message
    BYTE phoneType = 0;  // mouse pad: 1 iPhone, 2 Samsung, 3 other, else none
};
static_assert(sizeof(DevicePowerInfo) == 6);
