// The device side of the 64-byte command protocol (report id 4): the memories a keyboard, mouse or
// mouse pad keeps, and how it answers one request. AnswerCommand is a plain function of the memory
// and the request, so the protocol can be checked without threads or a bus; SimCommandDevice
// (SimCommandDevice.h) puts it behind a command collection with faults on demand.
//
// A request: byte 0 report id 4, bytes 1..2 checksum of bytes 3..63 (little-endian, low 16 bits),
// byte 3 opcode, byte 4 payload length (0..56), bytes 5..6 offset (little-endian), bytes 8.. the
// payload. The reply echoes opcode, length and offset, carries the status at byte 7 (0 success,
// 0xFF refused, 0xFE damaged request) and, for reads, the data from byte 8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

using CommandBytes = std::array<std::uint8_t, 64>;

inline constexpr std::uint8_t kSimStatusOk = 0x00;
inline constexpr std::uint8_t kSimStatusRefused = 0xFF;
inline constexpr std::uint8_t kSimStatusDamaged = 0xFE;

// The default codes (type, value 1, value 2) of the mouse's eleven buttons, by button index:
// left, right, middle, forward, back, resolution up, down and cycle, the GM key, the resolution
// shift key and the fire key.
inline constexpr std::uint8_t kSimMouseDefaultCodes[11][3] = {
    {0x10, 0x01, 0x00}, {0x10, 0x02, 0x00}, {0x10, 0x04, 0x00}, {0x10, 0x10, 0x00},
    {0x10, 0x08, 0x00}, {0x13, 0x01, 0x00}, {0x13, 0x02, 0x00}, {0x13, 0x03, 0x00},
    {0xA0, 0x1B, 0x00}, {0x16, 0x90, 0x01}, {0x14, 0x78, 0x02}};

// The shape of a simulated mouse. buttons lists the button indexes (rows of
// kSimMouseDefaultCodes) in the order of the device's positions: position k of the layout table
// holds the default code of buttons[k]; a variant leaves some out.
struct SimMouseShape {
    std::uint16_t sensor = 0x3325;
    std::uint8_t dpiStep = 50;
    std::uint16_t maxIndex = 520;
    std::uint16_t minDpi = 50;
    std::vector<int> buttons{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

// Everything the command set can read or write, kept so tests can inspect what the host wrote.
struct SimCommandMemory {
    std::array<std::uint8_t, 34> info{};   // 0x03
    std::vector<std::uint8_t> settings;    // 0x05 / 0x06; byte 0 is the current profile
    std::vector<std::uint8_t> layout;      // 0x07, three bytes per key
    std::vector<std::uint8_t> keys;        // 0x08 / 0x09, three bytes per key
    std::vector<std::uint8_t> ledIndex;    // 0x1B, one byte per key
    std::vector<std::uint8_t> colours;     // 0x0A / 0x0B, pages of 512 bytes
    std::vector<std::uint8_t> frame;       // 0x12, the light frame being received
    std::vector<std::uint8_t> lastFrame;   // the last light frame received whole
    std::vector<std::uint8_t> macros;      // 0x14 / 0x15
    std::vector<std::uint8_t> shoot;       // 0x17
    std::array<std::uint8_t, 56> power{};  // 0x1A
    std::uint8_t lightEnabled = 1;         // 0x21 answer
    std::uint8_t linkAnswer = 0xFF;        // 0xAA answer of a wired device

    // Counters of what the host did.
    int transactionsBegun = 0;
    int transactionsEnded = 0;
    int openTransactions = 0;  // begun and not yet ended (never below 0)
    int framesCompleted = 0;   // light frames whose last byte arrived
    int frameReports = 0;
    int lightResumes = 0;  // 0x1C
    int commandCC = 0;     // 0xCC
    int refused = 0;       // requests answered with status 0xFF
    int damaged = 0;       // requests answered with status 0xFE (bad checksum)
    int malformed = 0;     // reports that were not a request at all (no reply)

    // Presets. keyCount is the number of keys and LEDs the information block announces.
    static SimCommandMemory Keyboard(int keyCount = 126);
    // The mouse (SimMouseShape below): its settings pages of 71 bytes at P << 7, its layout table
    // holding the default codes of its buttons, its sensor in the information block.
    static SimCommandMemory Mouse();
    static SimCommandMemory Mouse(const SimMouseShape& shape);
    // The mouse pad: settings blocks of 21 bytes at a stride of 31 whose bytes 4 and 9-20 are
    // the pad's own (kPadOwnedByte4, kPadOwnedBytes9To20 + i for byte 9 + i, each XOR the
    // block's profile number); a phone lies on its charging surface (power byte 5 = 1).
    static SimCommandMemory MousePad();
    // The headset: 13 LEDs, no keys; its settings blocks (21 bytes at a stride of 31) hold
    // device-owned values in bytes 4 and 9-20 (kHeadsetOwnedByte4, kHeadsetOwnedBytes9To20 + i
    // for byte 9 + i, each XOR the block's profile number); battery 100 %, powered.
    static SimCommandMemory Headset();
};

inline constexpr std::uint8_t kPadOwnedByte4 = 0x3C;
inline constexpr std::uint8_t kPadOwnedBytes9To20 = 0x90;
inline constexpr std::uint8_t kHeadsetOwnedByte4 = 0x5A;
inline constexpr std::uint8_t kHeadsetOwnedBytes9To20 = 0xC0;

// Answers one request received on the command collection. Returns the replies to send (normally
// one; none for a report that is not a request).
std::vector<CommandBytes> AnswerCommand(SimCommandMemory& memory, const std::uint8_t* request,
                                        std::size_t size);

// Helpers shared by the device side and tests.
std::uint16_t SimChecksum(const std::uint8_t* report);  // bytes 3..63
void SealReport(CommandBytes& report);
// A reply to opcode with the given status (length, offset and payload zero).
CommandBytes MakeReply(std::uint8_t opcode, std::uint8_t status);
// The receiver's link report: opcode 0xAA, byte 8 0xFF when linked and 0 otherwise.
CommandBytes MakeLinkReport(bool linked);

}  // namespace sim
