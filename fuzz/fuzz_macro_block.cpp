// fuzz-deps: devices
// A keyboard's macro memory is read back at every connection, and its bytes are whatever the
// keyboard holds: the read-back must take from a block only what lies inside it, whatever its
// header, offsets and counts say.
//
// Layout of an input:
//   byte 0   the macro memory's size in 128-byte units (information byte 6)
//   then     the memory's contents (cut to, or padded with zeros to, that size)
// The block is read as the read-back reads it: the header, then the size the header gives from a
// buffer of exactly that size, and every macro found is checked against the bytes at its offset.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/MacroBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t capacity = static_cast<std::size_t>(data[0]) * 128;
    std::vector<std::uint8_t> memory(capacity, 0);
    if (capacity && size > 1) {
        std::memcpy(memory.data(), data + 1, std::min(capacity, size - 1));
    }

    devices::MacroBlockHeader header;
    if (!devices::ReadMacroBlockHeader(memory.data(), memory.size(), header)) {
        return 0;
    }
    const int length = devices::MacroBlockReadSize(header, capacity);
    if (length <= 0) {
        return 0;
    }
    // Exactly the block: a read past it is a read past this allocation.
    std::vector<std::uint8_t> block(memory.begin(), memory.begin() + length);
    const auto macros = devices::ParseMacroBlock(block.data(), block.size());
    if (!macros.empty() && macros.size() != header.count) {
        std::abort();
    }
    for (std::size_t i = 0; i < macros.size(); ++i) {
        if (!macros[i]) {
            continue;
        }
        const std::size_t offset = block[16 + 2 * i] | (block[17 + 2 * i] << 8);
        const std::size_t events = block[offset] | (block[offset + 1] << 8);
        if (macros[i]->size() != events || offset + 4 + 4 * events > block.size() ||
            (events && std::memcmp(macros[i]->data(), block.data() + offset + 4, 4 * events))) {
            std::abort();
        }
    }
    return 0;
}
