/*
 * Builds the starting memory of each simulated device and answers 64-byte command reports against
 * it. A request has report id 0x04, a 16-bit checksum in bytes 1-2 over bytes 3-63, an opcode in
 * byte 3, a payload length in byte 4, a little-endian offset in bytes 5-6 and up to 56 payload
 * bytes from byte 8. AnswerCommand echoes that header, puts a status in byte 7 and reseals the
 * reply. Reads and writes copy within one memory area chosen by the opcode, with bounds checked by
 * ReadRange and WriteRange. Counters in SimCommandMemory record transactions, frames, and refused,
 * damaged and malformed requests.
 */
#include "sim/SimCommandProtocol.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// The payload starts at byte 8, and 56 is what remains of a 64-byte report after it.
constexpr std::size_t kPayload = 8;
constexpr std::size_t kMaxPayload = 56;

// Each of up to 170 keys takes three bytes in layout and in keys, and 170 x 3 = 510 fits the
// 512-byte tables. Keys lie in rows of 21: key 25 gets code 26, row 1, column 4. Unused LED slots
// stay 0xFF.
void FillKeyTables(SimCommandMemory& m, int keyCount) {
    m.layout.assign(512, 0);
    m.keys.assign(512, 0);
    m.ledIndex.assign(170, 0xFF);
    for (int i = 0; i < keyCount && i < 170; ++i) {
        // Layout: key code, row, column; assignments: type 0 (the key itself), value, 0.
        m.layout[i * 3] = static_cast<std::uint8_t>(i + 1);
        m.layout[i * 3 + 1] = static_cast<std::uint8_t>(i / 21);
        m.layout[i * 3 + 2] = static_cast<std::uint8_t>(i % 21);
        m.keys[i * 3] = 0;
        m.keys[i * 3 + 1] = static_cast<std::uint8_t>(i + 1);
        m.keys[i * 3 + 2] = 0;
        m.ledIndex[i] = static_cast<std::uint8_t>(i);
    }
}

void FillSettings(SimCommandMemory& m, std::size_t blockStride, std::size_t blockSize) {
    // Each of four blocks at blockStride gets (p << 5) + i in bytes 1..blockSize-1, with bytes up
    // to the next stride left 0. With stride 31, profile 2 byte 3 sits at offset 65 and holds 67.
    m.settings.assign(4096, 0);
    // Byte 0 is the current on-board profile and is part of profile 0's block: leave it 0 and
    // give the blocks recognisable contents.
    for (std::size_t p = 0; p < 4; ++p) {
        for (std::size_t i = 1; i < blockSize && p * blockStride + i < m.settings.size(); ++i) {
            m.settings[p * blockStride + i] = static_cast<std::uint8_t>((p << 5) + i);
        }
    }
}

void FillCommon(SimCommandMemory& m, int keyCount, int macroUnits) {
    m.info[0] = 0x01;
    // Counts are stored as single bytes in info 5 and 6. The light frame is keyCount x 3 bytes and
    // the macros 128 bytes per unit, so 64 units give 8192 bytes.
    m.info[5] = static_cast<std::uint8_t>(keyCount);
    m.info[6] = static_cast<std::uint8_t>(macroUnits);
    m.colours.assign(8 * 512, 0);
    m.frame.assign(static_cast<std::size_t>(keyCount) * 3, 0);
    m.lastFrame.assign(m.frame.size(), 0);
    m.macros.assign(static_cast<std::size_t>(macroUnits) * 128, 0);
    m.shoot.assign(0x10000, 0);
    m.power[0] = 80;  // battery %
    m.power[1] = 2;   // on battery
}

std::uint16_t ReadU16(const std::uint8_t* p) {
    // Little-endian: bytes {0x34, 0x12} give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Read or write length bytes of a memory at an offset; false when the range does not fit.
bool ReadRange(const std::vector<std::uint8_t>& mem, std::size_t offset, std::size_t length,
               std::uint8_t* out) {
    // The test never forms offset + length, so it cannot overflow; a zero length at offset == size
    // succeeds and copies nothing.
    if (offset > mem.size() || length > mem.size() - offset) {
        return false;
    }
    std::copy_n(mem.begin() + static_cast<std::ptrdiff_t>(offset), length, out);
    return true;
}

bool WriteRange(std::vector<std::uint8_t>& mem, std::size_t offset, std::size_t length,
                const std::uint8_t* in) {
    if (offset > mem.size() || length > mem.size() - offset) {
        return false;
    }
    std::copy_n(in, length, mem.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

}  // namespace

SimCommandMemory SimCommandMemory::Keyboard(int keyCount) {
    SimCommandMemory m;
    // The clamp runs before FillCommon, so info byte 5 and the frame size agree with the key
    // tables. Keyboard profile blocks are 31 bytes at a stride of 31.
    keyCount = std::clamp(keyCount, 0, 170);
    FillCommon(m, keyCount, 64);
    FillKeyTables(m, keyCount);
    FillSettings(m, 31, 31);
    return m;
}

SimCommandMemory SimCommandMemory::Mouse() {
    return Mouse(SimMouseShape{});
}

SimCommandMemory SimCommandMemory::Mouse(const SimMouseShape& shape) {
    SimCommandMemory m;
    int positions = 0;
    // Only buttons 0..10 count, so the frame and info byte 5 match the slots filled below.
    for (int b : shape.buttons) {
        positions += b >= 0 && b < 11 ? 1 : 0;
    }
    FillCommon(m, positions, 16);
    FillKeyTables(m, 0);
    int k = 0;
    // Each valid button takes the next slot k, with the same three bytes from
    // kSimMouseDefaultCodes in layout and keys. Buttons {3, 20, 5} fill slots 0 and 1 from entries
    // 3 and 5.
    for (int b : shape.buttons) {
        if (b < 0 || b >= 11) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            m.layout[k * 3 + i] = kSimMouseDefaultCodes[b][i];
            m.keys[k * 3 + i] = kSimMouseDefaultCodes[b][i];
        }
        m.ledIndex[k] = static_cast<std::uint8_t>(k);
        ++k;
    }
    // Mouse profile blocks are 71 bytes at a stride of 128. The sensor, max index and min DPI are
    // then stored low byte first in info 9-10, 12-13 and 14-15.
    FillSettings(m, 128, 71);
    m.info[9] = static_cast<std::uint8_t>(shape.sensor & 0xFF);
    m.info[10] = static_cast<std::uint8_t>(shape.sensor >> 8);
    m.info[11] = shape.dpiStep;
    m.info[12] = static_cast<std::uint8_t>(shape.maxIndex & 0xFF);
    m.info[13] = static_cast<std::uint8_t>(shape.maxIndex >> 8);
    m.info[14] = static_cast<std::uint8_t>(shape.minDpi & 0xFF);
    m.info[15] = static_cast<std::uint8_t>(shape.minDpi >> 8);
    return m;
}

namespace {

// Blocks of 21 bytes at a stride of 31 whose bytes 4 and 9-20 belong to the device.
void FillOwnedBlocks(SimCommandMemory& m, std::uint8_t byte4, std::uint8_t bytes9To20) {
    // Overwrites byte 4 and bytes 9-20 of each block with values XORed with the profile number, so
    // the four profiles differ; profile 1 byte 9 holds bytes9To20 ^ 1.
    FillSettings(m, 31, 21);
    for (std::size_t p = 0; p < 4; ++p) {
        const std::size_t base = p * 31;
        m.settings[base + 4] = static_cast<std::uint8_t>(byte4 ^ p);
        for (std::size_t i = 0; i < 12; ++i) {
            m.settings[base + 9 + i] = static_cast<std::uint8_t>((bytes9To20 + i) ^ p);
        }
    }
}

}  // namespace

SimCommandMemory SimCommandMemory::MousePad() {
    SimCommandMemory m;
    // No keys and no macro units, so the frame and macro areas are empty.
    FillCommon(m, 0, 0);
    FillKeyTables(m, 0);
    FillOwnedBlocks(m, kPadOwnedByte4, kPadOwnedBytes9To20);
    m.power[5] = 1;  // a phone lies on the charging surface
    return m;
}

SimCommandMemory SimCommandMemory::Headset() {
    SimCommandMemory m;
    // The headset's frame is 13 x 3 bytes and info byte 5 holds 13, though its key tables stay
    // empty.
    FillCommon(m, 13, 0);
    FillKeyTables(m, 0);
    FillOwnedBlocks(m, kHeadsetOwnedByte4, kHeadsetOwnedBytes9To20);
    m.power[0] = 100;  // battery %
    m.power[1] = 0;    // powered
    return m;
}

std::uint16_t SimChecksum(const std::uint8_t* report) {
    // Sums bytes 3-63, leaving out the checksum bytes 1-2 so that sealing does not change the sum.
    // The caller must pass at least 64 bytes; only the low 16 bits are kept.
    unsigned sum = 0;
    for (std::size_t i = 3; i < 64; ++i) {
        sum += report[i];
    }
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

void SealReport(CommandBytes& report) {
    // Must come after every other byte of the report is set.
    const std::uint16_t sum = SimChecksum(report.data());
    report[1] = static_cast<std::uint8_t>(sum & 0xFF);
    report[2] = static_cast<std::uint8_t>(sum >> 8);
}

CommandBytes MakeReply(std::uint8_t opcode, std::uint8_t status) {
    CommandBytes r{};
    r[0] = 0x04;
    r[3] = opcode;
    r[7] = status;
    SealReport(r);
    return r;
}

CommandBytes MakeLinkReport(bool linked) {
    // The link state goes in byte 8, the first payload byte: 0xFF when linked, 0x00 when not.
    CommandBytes r{};
    r[0] = 0x04;
    r[3] = 0xAA;
    r[8] = linked ? 0xFF : 0x00;
    SealReport(r);
    return r;
}

std::vector<CommandBytes> AnswerCommand(SimCommandMemory& m, const std::uint8_t* request,
                                        std::size_t size) {
    // Null, short or wrongly numbered requests get no reply at all, only a malformed count.
    if (!request || size < 64 || request[0] != 0x04) {
        ++m.malformed;
        return {};
    }
    CommandBytes reply{};
    reply[0] = 0x04;
    const std::uint8_t opcode = request[3];
    const std::uint8_t length = request[4];
    const std::uint16_t offset = ReadU16(request + 5);
    reply[3] = opcode;
    reply[4] = length;
    // The offset is echoed as its raw two bytes.
    reply[5] = request[5];
    reply[6] = request[6];

    // Every answer passes through finish: a refused reply always carries 56 zero payload bytes,
    // and refused and damaged answers are counted before sealing.
    auto finish = [&](std::uint8_t status) {
        reply[7] = status;
        if (status == kSimStatusRefused) {
            ++m.refused;
            std::memset(reply.data() + kPayload, 0, kMaxPayload);
        } else if (status == kSimStatusDamaged) {
            ++m.damaged;
        }
        SealReport(reply);
        return std::vector<CommandBytes>{reply};
    };

    // The checksum is checked before the length, so a report wrong in both counts as damaged.
    if (ReadU16(request + 1) != SimChecksum(request)) {
        return finish(kSimStatusDamaged);
    }
    // A length above 56 is refused because that payload could not fit in the reply.
    if (length > kMaxPayload) {
        return finish(kSimStatusRefused);
    }
    const std::uint8_t* in = request + kPayload;
    std::uint8_t* out = reply.data() + kPayload;

    switch (opcode) {
        case 0x01:
            ++m.transactionsBegun;
            ++m.openTransactions;
            return finish(kSimStatusOk);
        case 0x02:
            ++m.transactionsEnded;
            // Never falls below 0, so an end without a begin is still counted as ended.
            m.openTransactions = std::max(0, m.openTransactions - 1);
            return finish(kSimStatusOk);
        case 0x03: {
            // The fixed-size info array is copied into a vector only so ReadRange can be used.
            std::vector<std::uint8_t> info(m.info.begin(), m.info.end());
            return finish(ReadRange(info, offset, length, out) ? kSimStatusOk : kSimStatusRefused);
        }
        case 0x05:
            return finish(ReadRange(m.settings, offset, length, out) ? kSimStatusOk
                                                                     : kSimStatusRefused);
        case 0x06:
            return finish(WriteRange(m.settings, offset, length, in) ? kSimStatusOk
                                                                     : kSimStatusRefused);
        case 0x07:
            return finish(ReadRange(m.layout, offset, length, out) ? kSimStatusOk
                                                                   : kSimStatusRefused);
        case 0x08:
            return finish(ReadRange(m.keys, offset, length, out) ? kSimStatusOk
                                                                 : kSimStatusRefused);
        case 0x09:
            return finish(WriteRange(m.keys, offset, length, in) ? kSimStatusOk
                                                                 : kSimStatusRefused);
        case 0x0A:
            return finish(ReadRange(m.colours, offset, length, out) ? kSimStatusOk
                                                                    : kSimStatusRefused);
        case 0x0B:
            return finish(WriteRange(m.colours, offset, length, in) ? kSimStatusOk
                                                                    : kSimStatusRefused);
        case 0x12: {
            if (!WriteRange(m.frame, offset, length, in)) {
                return finish(kSimStatusRefused);
            }
            ++m.frameReports;
            // Every accepted write counts as a frame report, but a frame completes only when a
            // non-empty write ends exactly at its end. For 126 keys (378 bytes), 56 bytes at
            // offset 322 complete it and copy it to lastFrame.
            if (length > 0 && offset + length == m.frame.size()) {
                m.lastFrame = m.frame;
                ++m.framesCompleted;
            }
            return finish(kSimStatusOk);
        }
        case 0x14:
            return finish(ReadRange(m.macros, offset, length, out) ? kSimStatusOk
                                                                   : kSimStatusRefused);
        case 0x15:
            return finish(WriteRange(m.macros, offset, length, in) ? kSimStatusOk
                                                                   : kSimStatusRefused);
        case 0x17:
            return finish(WriteRange(m.shoot, offset, length, in) ? kSimStatusOk
                                                                  : kSimStatusRefused);
        case 0x1A: {
            std::vector<std::uint8_t> power(m.power.begin(), m.power.end());
            return finish(ReadRange(power, offset, length, out) ? kSimStatusOk : kSimStatusRefused);
        }
        case 0x1B:
            return finish(ReadRange(m.ledIndex, offset, length, out) ? kSimStatusOk
                                                                     : kSimStatusRefused);
        case 0x1C:
            ++m.lightResumes;
            return finish(kSimStatusOk);
        case 0x21:
            // These single-byte answers ignore offset and length.
            out[0] = m.lightEnabled;
            return finish(kSimStatusOk);
        case 0xAA:
            out[0] = m.linkAnswer;
            return finish(kSimStatusOk);
        case 0xCC:
            ++m.commandCC;
            return finish(kSimStatusOk);
        // Any opcode without a case here is refused.
        default:
            return finish(kSimStatusRefused);
    }
}

}  // namespace sim
