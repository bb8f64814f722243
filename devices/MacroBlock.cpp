/*
 * Packs a list of macros into the block layout and unpacks one again, checking bounds against the
 * length actually read. BuildMacroBlock writes the header, the offset table and the records in one
 * pass. A read-back first uses ReadMacroBlockHeader and MacroBlockReadSize to decide how many
 * bytes to fetch, then passes those bytes to ParseMacroBlock.
 */
#include "devices/MacroBlock.h"

#include <cstring>

namespace devices {

namespace {

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void PutU16(std::uint8_t* p, std::size_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

std::uint64_t MacroBlockSize(const std::vector<MacroEvents>& macros) {
    // Each macro costs a 2-byte offset and a 4-byte record head, hence 6 per macro: two macros of
    // 3 and 0 events give 16 + 12 + 12 = 40 bytes.
    std::uint64_t size = kMacroBlockHeaderSize + 6 * static_cast<std::uint64_t>(macros.size());
    for (const MacroEvents& m : macros) {
        size += 4 * static_cast<std::uint64_t>(m.size());
    }
    return size;
}

std::vector<std::uint8_t> BuildMacroBlock(const std::vector<MacroEvents>& macros) {
    const std::uint64_t size = MacroBlockSize(macros);
    if (size > kMacroBlockMaxSize) {
        return {};
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size), 0);
    PutU16(block.data(), kMacroBlockMagic);
    PutU16(block.data() + 2, block.size());
    PutU16(block.data() + 4, macros.size());
    // Records start right after the offset table, so with 3 macros the first one is at 16 + 6 =
    // 22, and each later record sits 4 + 4 e bytes further on. The size check above keeps every
    // offset within the 16-bit field.
    std::size_t record = kMacroBlockHeaderSize + 2 * macros.size();
    for (std::size_t i = 0; i < macros.size(); ++i) {
        PutU16(block.data() + kMacroBlockHeaderSize + 2 * i, record);
        PutU16(block.data() + record, macros[i].size());
        if (!macros[i].empty()) {
            std::memcpy(block.data() + record + 4, macros[i].data(), 4 * macros[i].size());
        }
        record += 4 + 4 * macros[i].size();
    }
    return block;
}

bool ReadMacroBlockHeader(const std::uint8_t* data, std::size_t length, MacroBlockHeader& out) {
    if (!data || length < kMacroBlockHeaderSize) {
        return false;
    }
    out.magic = U16(data) == kMacroBlockMagic;
    out.size = U16(data + 2);
    out.count = U16(data + 4);
    return true;
}

int MacroBlockReadSize(const MacroBlockHeader& header, std::size_t capacity) {
    if (!header.magic) {
        return -1;
    }
    // A block no larger than its header cannot hold an offset table, so it counts as holding
    // nothing rather than as a bad magic.
    if (header.count == 0 || header.size <= kMacroBlockHeaderSize || header.size > capacity) {
        return 0;
    }
    return header.size;
}

std::vector<std::optional<MacroEvents>> ParseMacroBlock(const std::uint8_t* data,
                                                        std::size_t length) {
    MacroBlockHeader header;
    if (!ReadMacroBlockHeader(data, length, header) || !header.magic) {
        return {};
    }
    const std::size_t n = header.count;
    if (kMacroBlockHeaderSize + 2 * n > length) {
        return {};
    }
    std::vector<std::optional<MacroEvents>> macros(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t offset = U16(data + kMacroBlockHeaderSize + 2 * i);
        // At least 4 bytes must remain at the offset for the event count and the reserved bytes.
        // Testing offset > length first keeps the subtraction from wrapping.
        if (offset > length || length - offset < 4) {
            continue;
        }
        const std::size_t events = U16(data + offset);
        // Dividing the remaining bytes, instead of multiplying events by 4, cannot overflow. For
        // example, 10 bytes after the record head hold 2 events, so a count of 3 is refused and
        // that macro stays nullopt.
        if ((length - offset - 4) / 4 < events) {
            continue;
        }
        MacroEvents list(events);
        if (events) {
            std::memcpy(list.data(), data + offset + 4, 4 * events);
        }
        macros[i] = std::move(list);
    }
    return macros;
}

}  // namespace devices
