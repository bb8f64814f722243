// Descriptor sets of the simulated devices: the keyboards and their receivers, the mouse behind
// its receiver, the mouse pad, the headset, and a builder from plain interface rows so the
// program can make devices out of its own interface table.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/SimDevice.h"

namespace sim {

// Report ids and lengths (with the id byte) the standard collections use.
inline constexpr std::uint8_t kCommandReportId = 4;
inline constexpr std::uint16_t kCommandReportLength = 64;
inline constexpr std::uint16_t kCommandUsagePage = 0xFF1C;
inline constexpr std::uint16_t kCommandUsage = 0x92;
inline constexpr std::uint8_t kNotifyReportId = 3;
inline constexpr std::uint16_t kNotifyReportLength = 3;  // id + one 16-bit consumer usage
inline constexpr std::uint8_t kUpdateReportId = 5;
inline constexpr std::uint16_t kUpdateReportLength = 33;
inline constexpr std::uint16_t kUpdateUsagePage = 0xFF1D;
inline constexpr std::uint16_t kUpdateUsage = 0x01;
inline constexpr std::uint8_t kHeadsetLightReportId = 0xFF;
inline constexpr std::uint16_t kHeadsetLightReportLength = 17;

// The collections of the standard interface 1 in order: col01 keyboard keys (report id 1),
// col02 system control (id 2), col03 notifications (consumer page, id 3), col04 commands
// (0xFF1C/0x92, id 4, 64 bytes each way) and, with the update collection, col05 (id 5, 33 bytes
// each way).
std::vector<CollectionSpec> StandardInterface1(bool withUpdateCollection);
CollectionSpec CommandCollection();
CollectionSpec NotifyCollection();
CollectionSpec UpdateCollection();

// Wired keyboard: interface 0 a boot keyboard, interface 1 the standard collections with the
// update collection. Default ids 0x3738:186 (0x00BA).
DeviceSpec KeyboardSpec(std::uint16_t vid = 0x3738, std::uint16_t pid = 186,
                        std::uint16_t version = 0x0100);
// A keyboard's 2.4 GHz receiver: the same shape; its product id is the keyboard's plus one.
DeviceSpec ReceiverSpec(std::uint16_t vid = 0x3738, std::uint16_t pid = 187,
                        std::uint16_t version = 0x0100);
// The mouse's receiver 0x320F:0x221D: interface 0 a mouse, interface 1 the standard collections.
DeviceSpec MouseReceiverSpec(std::uint16_t vid = 0x320F, std::uint16_t pid = 0x221D,
                             std::uint16_t version = 0x0100);
// The mouse pad 0x320F:0x1004: interface 1 with the standard collections.
DeviceSpec MousePadSpec(std::uint16_t vid = 0x320F, std::uint16_t pid = 0x1004,
                        std::uint16_t version = 0x0100);
// The headset 0x0C76:0x1630: interface 3 with one consumer-page collection (usage 1) carrying
// the command reports (id 4, 64 bytes), the light output report (id 0xFF, 17 bytes) and the
// notification report (id 3).
DeviceSpec HeadsetSpec(std::uint16_t vid = 0x0C76, std::uint16_t pid = 0x1630,
                       std::uint16_t version = 0x0100);

// One row of an interface table: a collection at a position of an interface.
struct InterfaceRow {
    std::uint16_t interfaceNumber = 0;
    std::uint16_t collection = 0;  // 1-based position; 0: the interface has this one collection
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// A device with the given rows: command-style collections (vendor pages) get report id 4 with 64
// bytes, consumer-page collections the notification report, and positions no row names are
// filled with the standard collections of that position so the numbering holds.
DeviceSpec SpecFromRows(std::uint16_t vid, std::uint16_t pid, std::uint16_t version,
                        const std::vector<InterfaceRow>& rows);

}  // namespace sim
