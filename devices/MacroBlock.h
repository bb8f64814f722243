// The macro block a keyboard or mouse keeps in its macro memory, packed and unpacked without any
// I/O. Every 16-bit number is little-endian.
//
//   0   magic 0x55AA (bytes AA 55)
//   2   size of the whole block, header included
//   4   number of macros n
//   6   ten reserved bytes (written as zero, never read)
//   16  n offsets, each from the start of the block to its macro's record, macro 0 first
//   then the records: event count e, two reserved bytes (zero), e four-byte events
//
// A block read from a device is outside input: nothing of it is followed past its own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/ProfileRecords.h"

namespace devices {

inline constexpr std::uint16_t kMacroBlockMagic = 0x55AA;
inline constexpr std::size_t kMacroBlockHeaderSize = 16;
// The 16-bit size field: no block can be larger.
inline constexpr std::size_t kMacroBlockMaxSize = 0xFFFF;

using MacroEvents = std::vector<MacroEvent>;

// 16 + 6 n + 4 x (all events); never wraps.
std::uint64_t MacroBlockSize(const std::vector<MacroEvents>& macros);

// The block of the macros in order (macro i of the block is macros[i]). Empty when the block
// would pass kMacroBlockMaxSize.
std::vector<std::uint8_t> BuildMacroBlock(const std::vector<MacroEvents>& macros);

struct MacroBlockHeader {
    bool magic = false;  // bytes 0..1 are AA 55
    std::uint16_t size = 0;
    std::uint16_t count = 0;
};
// The first 16 bytes; false when fewer are given.
bool ReadMacroBlockHeader(const std::uint8_t* data, std::size_t length, MacroBlockHeader& out);

// What a read-back makes of a header read from a device whose macro memory holds capacity
// bytes: the number of bytes of the whole block to read; 0 when the device holds no usable block
// (no macros, a size of 16 or less, or larger than the memory); -1 when the magic is wrong.
int MacroBlockReadSize(const MacroBlockHeader& header, std::size_t capacity);

// The macros of a block of length bytes (the size its header gives, as read). A macro whose
// offset or events pass the block is nullopt; the result is empty (the block refused) when the
// header or the offset table does not fit.
std::vector<std::optional<MacroEvents>> ParseMacroBlock(const std::uint8_t* data,
                                                        std::size_t length);

}  // namespace devices
