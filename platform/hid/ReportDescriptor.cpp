/*
 * Parses a HID report descriptor into one PreparsedData per top-level collection, then decodes
 * input, output and feature reports against it. ParseReportDescriptor walks the items once. It
 * keeps the current global state (with a push/pop stack) and the local usages gathered since the
 * last main item. Each non-constant Input, Output or Feature item with bits becomes a Field, plus
 * button or value capabilities, on the most recent top-level collection. Bit offsets are counted
 * per report type and report id over the whole descriptor, and after the walk every collection
 * receives that shared table, its report lengths and the report id mode. GetUsages, GetUsageValue,
 * GetScaledUsageValue and MaxUsageListLength then read reports through the Fields, using
 * UsageIndex and FindValue to map between slots and usages.
 */
#include "platform/hid/ReportDescriptor.h"

#include <algorithm>
#include <map>

namespace hid {

namespace {

// Bounds that keep a hostile descriptor from sizing anything large.
constexpr std::uint32_t kMaxFieldBits = 32;
// 4096 bytes of report data, in bits. It also bounds a single Report Size or Report Count item and
// the size times count of one field.
constexpr std::uint32_t kMaxReportBits = 4096u * 8u;
// Counted over the whole descriptor by fieldCount; only non-constant items with bits add a field.
constexpr std::size_t kMaxFields = 4096;
// Bounds one local set: each Usage item and each completed Usage Minimum/Maximum pair adds one
// entry.
constexpr std::size_t kMaxUsageRuns = 1024;
// Depth of saved Globals copies that Push items may stack.
constexpr int kMaxPushDepth = 16;
constexpr int kMaxCollectionDepth = 32;

// Reads a short item's little-endian data as a signed number of its own byte size. For example,
// raw 0xFF gives -1 with size 1, but 255 with size 2 (0x00FF). An item with no data gives 0.
std::int32_t SignedOf(std::uint32_t raw, int size) {
    switch (size) {
        case 1:
            return static_cast<std::int8_t>(raw & 0xFF);
        case 2:
            return static_cast<std::int16_t>(raw & 0xFFFF);
        case 4:
            return static_cast<std::int32_t>(raw);
        default:
            return 0;
    }
}

// A logical or physical minimum and maximum as the global items wrote them.
struct Extent {
    std::int32_t min = 0;
    std::int32_t max = 0;
    // The maximum's undecoded data and byte size are kept so EffectiveMax can reread it as
    // unsigned.
    std::uint32_t maxRaw = 0;
    int maxSize = 0;

    void SetMin(std::uint32_t raw, int size) { min = SignedOf(raw, size); }
    void SetMax(std::uint32_t raw, int size) {
        max = SignedOf(raw, size);
        maxRaw = raw;
        maxSize = size;
    }
    // A maximum written without sign bit room ("Logical Maximum (255)" in one byte) is meant as
    // an unsigned number when the minimum is not negative.
    std::int32_t EffectiveMax() const {
        // Example: Logical Minimum 0 and a one-byte maximum 0xFF give max -1 and maxSize 1, so 255
        // is returned. A four-byte maximum has no wider reading and stays as written.
        if (min >= 0 && max < 0 && maxSize < 4) {
            return static_cast<std::int32_t>(maxRaw);
        }
        return max;
    }
};

// The global item state copied into each field as it is made. A Push saves a whole copy and a Pop
// restores it, report id included; reportId 0 means no Report ID item applies.
struct Globals {
    std::uint16_t usagePage = 0;
    Extent logical;
    Extent physical;
    std::uint32_t unitExp = 0;
    std::uint32_t unit = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// One Usage item (min equal to max) or one Usage Minimum..Maximum range; page is only used when
// hasPage is set.
struct LocalUsage {
    bool hasPage;  // a four-byte usage carries its own page
    std::uint16_t page;
    std::uint16_t min;
    std::uint16_t max;
};

// Stores the reason when the caller asked for it and returns false, so every parse failure reads
// as one return statement.
bool Fail(std::string* error, const char* why) {
    if (error) {
        *error = why;
    }
    return false;
}

// Result bit i is bit bitOffset + 8 + i of the report, with bits in each byte counted from the
// least significant. Example: bitOffset 3, size 4 reads bits 3..6 of report[1]. Parsed fields are
// at most 32 bits wide, so every shift stays within the 64-bit accumulator.
std::uint32_t ExtractBits(const std::uint8_t* report, std::uint32_t bitOffset, std::uint32_t size) {
    // bitOffset counts from byte 1; the caller checked the length.
    std::uint64_t v = 0;
    std::uint32_t absBit = bitOffset + 8;
    for (std::uint32_t i = 0; i < size; ++i) {
        std::uint32_t b = absBit + i;
        if (report[b / 8] & (1u << (b % 8))) {
            v |= (std::uint64_t{1} << i);
        }
    }
    return static_cast<std::uint32_t>(v);
}

// The leading 1 is the report id byte, which is counted even without report ids. Example:
// bitOffset 4, bitSize 8, slot 0 ends at bit 12, which needs (12 + 7) / 8 = 2 data bytes, so a
// length of at least 3.
bool FieldFits(const Field& f, std::uint32_t slot, std::size_t reportLength) {
    std::uint64_t endBit = std::uint64_t{f.bitOffset} + std::uint64_t{f.bitSize} * (slot + 1);
    return 1 + (endBit + 7) / 8 <= reportLength;
}

// Treats the low size bits as two's complement. Example: raw 0xF with size 4 has the sign bit 0x8
// set and becomes -1. A size of 0 or at least 32 reinterprets raw unchanged.
std::int32_t SignExtend(std::uint32_t raw, std::uint32_t size) {
    if (size == 0 || size >= 32) {
        return static_cast<std::int32_t>(raw);
    }
    std::uint32_t sign = 1u << (size - 1);
    if (raw & sign) {
        return static_cast<std::int32_t>(raw | ~((1u << size) - 1));
    }
    return static_cast<std::int32_t>(raw);
}

// Without report ids every field has id 0, so byte 0 is not consulted.
std::uint8_t ReportIdOf(const PreparsedData& pp, const std::uint8_t* report) {
    return pp.usesReportIds ? report[0] : 0;
}

// Field::UsageAt by a search over the runs' first flat indexes instead of a walk through the
// runs, for decoding every slot of a field.
class UsageIndex {
public:
    // starts_[k] is the flat index of run k's first usage, and total_ is the number of listed
    // usages. Example: runs 1..3 and 10..10 give starts {0, 3} and total 4. The 64-bit sums do not
    // wrap across many full 16-bit runs.
    explicit UsageIndex(const Field& f) : field_(f) {
        starts_.reserve(f.usages.size());
        for (const auto& r : f.usages) {
            starts_.push_back(total_);
            total_ += static_cast<std::uint64_t>(r.max - r.min) + 1;
        }
    }

    // Gives the same answers as Field::UsageAt. upper_bound finds the first start above index, so
    // the run before it holds index; with starts {0, 3}, index 3 gives k = 1 and usage 10.
    // starts_[0] is 0, so k is never negative.
    bool At(std::uint32_t index, std::uint16_t* page, std::uint16_t* usage) const {
        if (field_.usages.empty()) {
            return false;
        }
        if (index < total_) {
            const auto k = static_cast<std::size_t>(
                std::upper_bound(starts_.begin(), starts_.end(), std::uint64_t{index}) -
                starts_.begin() - 1);
            const UsageRun& r = field_.usages[k];
            *page = r.page;
            *usage = static_cast<std::uint16_t>(r.min + (index - starts_[k]));
            return true;
        }
        // An array slot value past the listed usages has no usage, while a variable field's extra
        // slots repeat the last usage.
        if (field_.isArray) {
            return false;
        }
        *page = field_.usages.back().page;
        *usage = field_.usages.back().max;
        return true;
    }

private:
    // A reference, so a UsageIndex must not outlive the Field it was built from; GetUsages builds
    // one per field inside its loop.
    const Field& field_;
    std::vector<std::uint64_t> starts_;
    std::uint64_t total_ = 0;
};

}  // namespace

// Each run adds max - min + 1 listed usages.
std::uint32_t Field::UsageCount() const {
    std::uint32_t n = 0;
    for (const auto& r : usages) {
        n += static_cast<std::uint32_t>(r.max - r.min) + 1;
    }
    return n;
}

// Walks the runs, subtracting each run's length from the index. Example with runs 1..3 and 10..10:
// index 2 gives 3, index 3 gives 10, and index 5 gives 10 for a variable field but false for an
// array.
bool Field::UsageAt(std::uint32_t index, std::uint16_t* page, std::uint16_t* usage) const {
    if (usages.empty()) {
        return false;
    }
    std::uint32_t i = index;
    for (const auto& r : usages) {
        std::uint32_t n = static_cast<std::uint32_t>(r.max - r.min) + 1;
        if (i < n) {
            *page = r.page;
            *usage = static_cast<std::uint16_t>(r.min + i);
            return true;
        }
        i -= n;
    }
    if (isArray) {
        return false;
    }
    // Variable fields beyond the listed usages repeat the last one.
    *page = usages.back().page;
    *usage = usages.back().max;
    return true;
}

// Bytes of one report, including the id byte, from the bits counted for that id over the whole
// descriptor. Example: 12 bits give 1 + 2 = 3. Returns 0 for an id this collection does not own.
std::uint16_t PreparsedData::ReportLengthOf(ReportType type, std::uint8_t reportId) const {
    const auto& bits = reportBits[static_cast<int>(type)];
    if (reportId >= bits.size() || !OwnsReport(type, reportId)) {
        return 0;
    }
    return static_cast<std::uint16_t>(1 + (bits[reportId] + 7) / 8);
}

// Without report ids the parser clears reportIds, so ownership then means id 0 and a nonzero
// length for the type.
bool PreparsedData::OwnsReport(ReportType type, std::uint8_t reportId) const {
    int t = static_cast<int>(type);
    if (!usesReportIds) {
        return reportId == 0 && reportLength[t] > 0;
    }
    const auto& ids = reportIds[t];
    return std::find(ids.begin(), ids.end(), reportId) != ids.end();
}

// Index 0, 1 and 2 of each per-type array are input, output and feature. Capability counts are
// narrowed to 16 bits.
Caps PreparsedData::GetCaps() const {
    Caps c;
    c.Usage = usage;
    c.UsagePage = usagePage;
    c.InputReportByteLength = reportLength[0];
    c.OutputReportByteLength = reportLength[1];
    c.FeatureReportByteLength = reportLength[2];
    c.NumberInputButtonCaps = static_cast<std::uint16_t>(buttonCaps[0].size());
    c.NumberInputValueCaps = static_cast<std::uint16_t>(valueCaps[0].size());
    c.NumberOutputButtonCaps = static_cast<std::uint16_t>(buttonCaps[1].size());
    c.NumberOutputValueCaps = static_cast<std::uint16_t>(valueCaps[1].size());
    c.NumberFeatureButtonCaps = static_cast<std::uint16_t>(buttonCaps[2].size());
    c.NumberFeatureValueCaps = static_cast<std::uint16_t>(valueCaps[2].size());
    return c;
}

// Returns the first collection, in descriptor order, that owns the input report id, or -1 when
// none does.
int ReportDescriptor::CollectionOfInputReport(std::uint8_t reportId) const {
    for (std::size_t i = 0; i < collections.size(); ++i) {
        if (collections[i]->OwnsReport(ReportType::Input, reportId)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// out is reset first, and collections are added to it only after the whole walk succeeds, so on
// failure it holds no collections.
bool ParseReportDescriptor(const std::uint8_t* data, std::size_t size, ReportDescriptor& out,
                           std::string* error) {
    out = ReportDescriptor{};
    if (data == nullptr || size == 0) {
        return Fail(error, "empty descriptor");
    }

    Globals g;
    std::vector<Globals> stack;
    // Usages gathered since the last main item, and a Usage Minimum waiting for its Maximum.
    std::vector<LocalUsage> locals;
    bool haveUsageMin = false;
    LocalUsage pendingMin{false, 0, 0, 0};
    int depth = 0;
    // Together these reject a descriptor whose data items use report id 0 alongside Report ID
    // items, in either order.
    bool sawReportId = false;
    bool sawDataWithoutId = false;
    // One entry per collection opened at depth zero; data in nested collections goes to the
    // enclosing one.
    std::vector<std::shared_ptr<PreparsedData>> tlcs;
    // Bits per (type, report id), counted over the whole descriptor.
    std::vector<std::uint32_t> bits[kReportTypeCount];
    // 256 entries, so any 8-bit report id indexes directly.
    for (auto& b : bits) {
        b.assign(256, 0);
    }
    std::size_t fieldCount = 0;

    // Every main item ends the local set; a Usage Minimum still waiting for its Maximum is dropped
    // too.
    auto clearLocals = [&] {
        locals.clear();
        haveUsageMin = false;
    };

    std::size_t pos = 0;
    while (pos < size) {
        std::uint8_t prefix = data[pos];
        if (prefix == 0xFE) {
            // A long item: its data size and tag follow the prefix. No long item tag is
            // defined, so none carries anything decoding needs; step over it whole.
            if (size - pos < 3 || size - pos - 3 < data[pos + 1]) {
                return Fail(error, "truncated item");
            }
            // Example: a long item with data size 5 takes 3 + 5 = 8 bytes. The check above is
            // written as subtractions so pos plus a length never wraps.
            pos += 3 + static_cast<std::size_t>(data[pos + 1]);
            continue;
        }
        // A short item prefix holds the data size code in bits 0-1 (code 3 means 4 bytes), the
        // type in bits 2-3 and the tag in bits 4-7. Example: 0x75 is a one-byte global item with
        // tag 7, Report Size.
        int dataSize = prefix & 0x03;
        if (dataSize == 3) {
            dataSize = 4;
        }
        int type = (prefix >> 2) & 0x03;
        int tag = prefix >> 4;
        if (pos + 1 + static_cast<std::size_t>(dataSize) > size) {
            return Fail(error, "truncated item");
        }
        // Item data is little-endian; bytes 0x34 0x12 give 0x1234.
        std::uint32_t raw = 0;
        for (int i = 0; i < dataSize; ++i) {
            raw |= static_cast<std::uint32_t>(data[pos + 1 + i]) << (8 * i);
        }
        pos += 1 + static_cast<std::size_t>(dataSize);

        if (type == 0) {  // main
            switch (tag) {
                case 0x8:    // Input
                case 0x9:    // Output
                case 0xB: {  // Feature
                    // A data item needs an open collection to attach its field and report id to.
                    if (depth == 0 || tlcs.empty()) {
                        return Fail(error, "data item outside a collection");
                    }
                    ReportType rt = tag == 0x8   ? ReportType::Input
                                    : tag == 0x9 ? ReportType::Output
                                                 : ReportType::Feature;
                    int t = static_cast<int>(rt);
                    // Report Size and Report Count are each at most kMaxReportBits, so this
                    // product fits 32 bits before the check below bounds it.
                    std::uint32_t fieldBits = g.reportSize * g.reportCount;
                    if (g.reportCount > 0 && g.reportSize > kMaxReportBits / g.reportCount) {
                        return Fail(error, "field too large");
                    }
                    if (bits[t][g.reportId] + fieldBits > kMaxReportBits) {
                        return Fail(error, "report too large");
                    }
                    // Data items before any Report ID item use id 0.
                    if (g.reportId == 0) {
                        sawDataWithoutId = true;
                    }
                    if (sawReportId && sawDataWithoutId) {
                        return Fail(error, "reports with and without report ids");
                    }
                    PreparsedData& pp = *tlcs.back();
                    // Bit 0 of main item data marks Constant and bit 1 marks Variable; a clear bit
                    // 1 means an array.
                    bool constant = (raw & 0x01) != 0;
                    bool variable = (raw & 0x02) != 0;
                    // Offsets continue per type and id across collections, so a second collection
                    // reusing an id places its fields after the first one's.
                    std::uint32_t offset = bits[t][g.reportId];
                    bits[t][g.reportId] += fieldBits;
                    // The id is recorded even for constant padding, so a report made only of
                    // padding is still owned and has a length.
                    auto& ids = pp.reportIds[t];
                    if (std::find(ids.begin(), ids.end(), g.reportId) == ids.end()) {
                        ids.push_back(g.reportId);
                    }
                    // Constant and zero-bit items only advance the offset.
                    if (!constant && fieldBits > 0) {
                        if (g.reportSize > kMaxFieldBits) {
                            return Fail(error, "data field wider than 32 bits");
                        }
                        if (++fieldCount > kMaxFields) {
                            return Fail(error, "too many fields");
                        }
                        Field f;
                        f.type = rt;
                        f.reportId = g.reportId;
                        f.isArray = !variable;
                        // Arrays and one-bit variable fields are buttons; wider variable fields
                        // are values.
                        f.isButton = f.isArray || g.reportSize == 1;
                        f.bitOffset = offset;
                        f.bitSize = static_cast<std::uint16_t>(g.reportSize);
                        f.count = static_cast<std::uint16_t>(g.reportCount);
                        f.logicalMin = g.logical.min;
                        f.logicalMax = g.logical.EffectiveMax();
                        f.physicalMin = g.physical.min;
                        f.physicalMax = g.physical.EffectiveMax();
                        // A four-byte usage keeps its own page; shorter ones take the current
                        // Usage Page.
                        for (const auto& l : locals) {
                            f.usages.push_back(
                                UsageRun{l.hasPage ? l.page : g.usagePage, l.min, l.max});
                        }
                        // A variable field with no usages gets usage 0 on the current page so each
                        // slot still maps to a usage; arrays stay empty.
                        if (f.usages.empty() && !f.isArray) {
                            f.usages.push_back(UsageRun{g.usagePage, 0, 0});
                        }
                        // Capabilities: one per usage run, in order.
                        std::uint32_t remaining = f.count;
                        std::uint32_t slot = 0;
                        for (std::size_t r = 0; r < f.usages.size(); ++r) {
                            const UsageRun& run = f.usages[r];
                            std::uint32_t n = static_cast<std::uint32_t>(run.max - run.min) + 1;
                            bool last = r + 1 == f.usages.size();
                            // An array field gets one button capability per run, each spanning the
                            // whole field's offset and count.
                            if (f.isArray) {
                                ButtonCaps bc;
                                bc.UsagePage = run.page;
                                bc.ReportID = g.reportId;
                                bc.IsRange = run.max != run.min;
                                bc.IsArray = true;
                                bc.UsageMin = run.min;
                                bc.UsageMax = run.max;
                                bc.BitOffset = f.bitOffset;
                                bc.BitSize = f.bitSize;
                                bc.ReportCount = f.count;
                                pp.buttonCaps[t].push_back(bc);
                                continue;
                            }
                            // Runs listed after all slots are covered get no capability.
                            if (remaining == 0) {
                                break;
                            }
                            // The last usage (or range) also covers the fields beyond the
                            // listed usages, which repeat its last usage: one capability for
                            // the rest of the field, as the platform's parser keeps it.
                            bool single = run.max == run.min;
                            // Example: count 5, a single Usage X and then the range 1..3. X gets k
                            // = 1 at slot 0, and the last run gets k = 4, so UsageMax stays 3 with
                            // ReportCount 4. With count 2 and runs 1..5 then Usage 9, the range is
                            // cut to 1..2 and Usage 9 gets nothing.
                            std::uint32_t k = last     ? remaining
                                              : single ? 1
                                                       : std::min(n, remaining);
                            auto addCaps = [&](std::uint16_t umin, std::uint16_t umax, bool range,
                                               std::uint32_t count) {
                                // Each capability starts at the bit of its first slot. Variable
                                // buttons are one bit wide, hence BitSize 1.
                                std::uint32_t off = f.bitOffset + slot * f.bitSize;
                                if (f.isButton) {
                                    ButtonCaps bc;
                                    bc.UsagePage = run.page;
                                    bc.ReportID = g.reportId;
                                    bc.IsRange = range;
                                    bc.UsageMin = umin;
                                    bc.UsageMax = umax;
                                    bc.BitOffset = off;
                                    bc.BitSize = 1;
                                    bc.ReportCount = static_cast<std::uint16_t>(count);
                                    pp.buttonCaps[t].push_back(bc);
                                } else {
                                    ValueCaps vc;
                                    vc.UsagePage = run.page;
                                    vc.ReportID = g.reportId;
                                    vc.IsRange = range;
                                    vc.UsageMin = umin;
                                    vc.UsageMax = umax;
                                    vc.BitOffset = off;
                                    vc.BitSize = f.bitSize;
                                    vc.ReportCount = static_cast<std::uint16_t>(count);
                                    vc.LogicalMin = f.logicalMin;
                                    vc.LogicalMax = f.logicalMax;
                                    vc.PhysicalMin = f.physicalMin;
                                    vc.PhysicalMax = f.physicalMax;
                                    vc.Units = g.unit;
                                    vc.UnitsExp = g.unitExp;
                                    pp.valueCaps[t].push_back(vc);
                                }
                                // Advancing here makes the next run's capability start after this
                                // one.
                                slot += count;
                                remaining -= count;
                            };
                            if (single) {
                                addCaps(run.min, run.min, false, k);
                            } else {
                                // A range longer than the fields left is cut to them.
                                addCaps(
                                    run.min,
                                    k >= n ? run.max : static_cast<std::uint16_t>(run.min + k - 1),
                                    true, k);
                            }
                        }
                        pp.fields.push_back(std::move(f));
                    }
                    clearLocals();
                    break;
                }
                case 0xA: {  // Collection
                    if (depth >= kMaxCollectionDepth) {
                        return Fail(error, "collections nested too deeply");
                    }
                    // The new top-level collection takes its usage from the first local usage. Its
                    // page comes from that usage when it was four bytes, else from the current
                    // Usage Page.
                    if (depth == 0) {
                        auto pp = std::make_shared<PreparsedData>();
                        pp->usagePage = g.usagePage;
                        if (!locals.empty()) {
                            pp->usagePage =
                                locals.front().hasPage ? locals.front().page : g.usagePage;
                            pp->usage = locals.front().min;
                        }
                        // Caps the number of top-level collections at 255.
                        if (tlcs.size() >= 255) {
                            return Fail(error, "too many collections");
                        }
                        tlcs.push_back(std::move(pp));
                    }
                    ++depth;
                    clearLocals();
                    break;
                }
                case 0xC:  // End Collection
                    if (depth == 0) {
                        return Fail(error, "end of a collection that was not opened");
                    }
                    --depth;
                    clearLocals();
                    break;
                default:
                    // A reserved main item (some devices end their descriptor with a stray zero
                    // byte) defines no data: skip it. Like every main item it ends the local
                    // items before it.
                    clearLocals();
                    break;
            }
        } else if (type == 1) {  // global
            switch (tag) {
                case 0x0:
                    // Only the low 16 bits of a Usage Page item are kept.
                    g.usagePage = static_cast<std::uint16_t>(raw);
                    break;
                case 0x1:
                    g.logical.SetMin(raw, dataSize);
                    break;
                case 0x2:
                    g.logical.SetMax(raw, dataSize);
                    break;
                case 0x3:
                    g.physical.SetMin(raw, dataSize);
                    break;
                case 0x4:
                    g.physical.SetMax(raw, dataSize);
                    break;
                case 0x5:
                    // Unit and unit exponent are kept as raw item data and copied into value
                    // capabilities.
                    g.unitExp = raw;
                    break;
                case 0x6:
                    g.unit = raw;
                    break;
                case 0x7:
                    if (raw > kMaxReportBits) {
                        return Fail(error, "report size too large");
                    }
                    g.reportSize = raw;
                    break;
                case 0x8:
                    // Report id 0 is reserved and an id must fit 8 bits.
                    if (raw == 0 || raw > 255) {
                        return Fail(error, "invalid report id");
                    }
                    g.reportId = static_cast<std::uint8_t>(raw);
                    sawReportId = true;
                    // Checked here as well as at data items, so the mix fails in whichever order
                    // it appears.
                    if (sawDataWithoutId) {
                        return Fail(error, "reports with and without report ids");
                    }
                    break;
                case 0x9:
                    if (raw > kMaxReportBits) {
                        return Fail(error, "report count too large");
                    }
                    g.reportCount = raw;
                    break;
                case 0xA:
                    if (static_cast<int>(stack.size()) >= kMaxPushDepth) {
                        return Fail(error, "push stack too deep");
                    }
                    // Saves the whole global state, including the report id.
                    stack.push_back(g);
                    break;
                case 0xB:
                    if (stack.empty()) {
                        return Fail(error, "pop without push");
                    }
                    g = stack.back();
                    stack.pop_back();
                    break;
                default:
                    // Global tags 0xC to 0xF end the parse.
                    return Fail(error, "unknown global item");
            }
        } else if (type == 2) {  // local
            // A four-byte local item carries its usage page in the high 16 bits.
            bool hasPage = dataSize == 4;
            std::uint16_t page = static_cast<std::uint16_t>(raw >> 16);
            std::uint16_t value = static_cast<std::uint16_t>(raw & 0xFFFF);
            switch (tag) {
                case 0x0:  // Usage
                    if (locals.size() >= kMaxUsageRuns) {
                        return Fail(error, "too many usages");
                    }
                    locals.push_back(LocalUsage{hasPage, page, value, value});
                    break;
                case 0x1:  // Usage Minimum
                    // A second Usage Minimum before its Maximum replaces the first.
                    pendingMin = LocalUsage{hasPage, page, value, value};
                    haveUsageMin = true;
                    break;
                case 0x2:  // Usage Maximum
                    if (!haveUsageMin) {
                        return Fail(error, "usage maximum without minimum");
                    }
                    if (value < pendingMin.min) {
                        return Fail(error, "usage maximum below minimum");
                    }
                    if (locals.size() >= kMaxUsageRuns) {
                        return Fail(error, "too many usages");
                    }
                    // The range keeps the Minimum's page and four-byte flag; the Maximum's own
                    // page is not used. Example: Minimum 1 and Maximum 3 give the run 1..3.
                    pendingMin.max = value;
                    locals.push_back(pendingMin);
                    haveUsageMin = false;
                    break;
                default:
                    // Designators, strings and delimiters carry nothing decoding needs.
                    break;
            }
        }
        // Items of the reserved type carry nothing decoding needs either: skipped.
    }
    if (depth != 0) {
        return Fail(error, "collection not closed");
    }
    if (tlcs.empty()) {
        return Fail(error, "no collection");
    }

    out.usesReportIds = sawReportId;
    for (auto& pp : tlcs) {
        pp->usesReportIds = sawReportId;
        for (int t = 0; t < kReportTypeCount; ++t) {
            // Every collection gets the whole table, so ReportLengthOf can answer for any id it
            // owns.
            pp->reportBits[t] = bits[t];
            // The longest owned report in bytes, id byte included. Example: ids 1 (20 bits) and 2
            // (8 bits) give max(1 + 3, 1 + 1) = 4.
            std::uint16_t longest = 0;
            for (std::uint8_t id : pp->reportIds[t]) {
                longest = std::max<std::uint16_t>(
                    longest, static_cast<std::uint16_t>(1 + (bits[t][id] + 7) / 8));
            }
            pp->reportLength[t] = longest;
            // Without report ids the list holds only 0 and is emptied; OwnsReport then relies on
            // reportLength.
            if (!sawReportId) {
                pp->reportIds[t].clear();
            }
        }
        out.collections.push_back(pp);
    }
    return true;
}

// Lists the usages on one page whose buttons are on in the report. On entry *length is the list's
// capacity; on return it is the count written. With a null usageList nothing is written and any
// found usage yields kStatusBufferTooSmall.
Status GetUsages(ReportType type, std::uint16_t usagePage, std::uint16_t* usageList,
                 std::uint32_t* length, const PreparsedData& pp, const std::uint8_t* report,
                 std::size_t reportLength) {
    if (length == nullptr || report == nullptr || reportLength == 0) {
        return kStatusInvalidReportLength;
    }
    std::uint32_t capacity = *length;
    *length = 0;
    std::uint8_t id = ReportIdOf(pp, report);
    // The report's id byte must belong to this collection for the requested type.
    if (!pp.OwnsReport(type, id)) {
        return kStatusIncompatibleReportId;
    }
    bool overflow = false;
    auto add = [&](std::uint16_t usage) {
        if (*length < capacity && usageList != nullptr) {
            usageList[(*length)++] = usage;
        } else {
            overflow = true;
        }
    };
    for (const Field& f : pp.fields) {
        if (f.type != type || f.reportId != id || !f.isButton) {
            continue;
        }
        const UsageIndex usages(f);
        for (std::uint32_t i = 0; i < f.count; ++i) {
            // A report too short for any slot fails the whole call, even after some usages were
            // already written.
            if (!FieldFits(f, i, reportLength)) {
                return kStatusInvalidReportLength;
            }
            std::uint32_t raw = ExtractBits(report, f.bitOffset + i * f.bitSize, f.bitSize);
            std::uint16_t page = 0, usage = 0;
            // Each array slot holds a value; subtracting logicalMin gives the flat usage index.
            // Example: logicalMin 1 and runs 4..7 turn value 3 into index 2, which is usage 6.
            // Value 0 gives index -1 and is skipped. Values are sign-extended only when logicalMin
            // is negative.
            if (f.isArray) {
                std::int64_t v = f.logicalMin < 0 ? SignExtend(raw, f.bitSize) : std::int64_t{raw};
                std::int64_t index = v - f.logicalMin;
                if (index < 0 || v > f.logicalMax ||
                    !usages.At(static_cast<std::uint32_t>(index), &page, &usage)) {
                    continue;
                }
                // Usage 0 from an array slot counts as no usage.
                if (page == usagePage && usage != 0) {
                    add(usage);
                }
            } else if (raw != 0 && usages.At(i, &page, &usage) && page == usagePage) {
                add(usage);
            }
        }
    }
    // The whole report is walked before overflow is reported.
    return overflow ? kStatusBufferTooSmall : kStatusSuccess;
}

namespace {

// Finds the first value field of the report's type and id whose slots carry the usage. It returns
// that field and the raw bits of the slot.
Status FindValue(ReportType type, std::uint16_t usagePage, std::uint16_t usage,
                 const PreparsedData& pp, const std::uint8_t* report, std::size_t reportLength,
                 const Field** field, std::uint32_t* raw) {
    if (report == nullptr || reportLength == 0) {
        return kStatusInvalidReportLength;
    }
    std::uint8_t id = ReportIdOf(pp, report);
    if (!pp.OwnsReport(type, id)) {
        return kStatusIncompatibleReportId;
    }
    for (const Field& f : pp.fields) {
        if (f.type != type || f.reportId != id || f.isButton) {
            continue;
        }
        // The first slot with the usage: slot i has the usage at flat index min(i, last), so it
        // is the usage's first flat index when that is a slot of the field (the slots beyond the
        // listed usages repeat the last one, whose own flat index then comes first). Found per
        // run, not per slot, so that a descriptor's field sizes do not multiply the work.
        std::uint64_t start = 0;
        // A slot equal to f.count means not found in this field.
        std::uint64_t slot = f.count;
        for (const auto& r : f.usages) {
            if (start >= f.count) {
                break;
            }
            // Example: count 4 with runs 10..11 and 20. Usage 11 gives slot 1, and usage 20 gives
            // slot 2, the first of the slots that repeat it. The first matching run wins.
            if (r.page == usagePage && usage >= r.min && usage <= r.max) {
                slot = start + (usage - r.min);
                break;
            }
            start += static_cast<std::uint64_t>(r.max - r.min) + 1;
        }
        // When no slot of this field carries the usage, later fields are still searched.
        if (slot < f.count) {
            const auto i = static_cast<std::uint32_t>(slot);
            if (!FieldFits(f, i, reportLength)) {
                return kStatusInvalidReportLength;
            }
            *field = &f;
            *raw = ExtractBits(report, f.bitOffset + i * f.bitSize, f.bitSize);
            return kStatusSuccess;
        }
    }
    return kStatusUsageNotFound;
}

}  // namespace

// Returns the slot's bits unsigned, with no sign extension or scaling. value is written only on
// success.
Status GetUsageValue(ReportType type, std::uint16_t usagePage, std::uint16_t usage,
                     std::uint32_t* value, const PreparsedData& pp, const std::uint8_t* report,
                     std::size_t reportLength) {
    const Field* f = nullptr;
    std::uint32_t raw = 0;
    Status s = FindValue(type, usagePage, usage, pp, report, reportLength, &f, &raw);
    if (s == kStatusSuccess && value != nullptr) {
        *value = raw;
    }
    return s;
}

// Maps the logical value linearly onto the physical range.
Status GetScaledUsageValue(ReportType type, std::uint16_t usagePage, std::uint16_t usage,
                           std::int32_t* value, const PreparsedData& pp, const std::uint8_t* report,
                           std::size_t reportLength) {
    const Field* f = nullptr;
    std::uint32_t raw = 0;
    Status s = FindValue(type, usagePage, usage, pp, report, reportLength, &f, &raw);
    if (s != kStatusSuccess) {
        return s;
    }
    std::int64_t lmin = f->logicalMin, lmax = f->logicalMax;
    std::int64_t pmin = f->physicalMin, pmax = f->physicalMax;
    // A physical range of 0..0 means none was given, so the logical range is used.
    if (pmin == 0 && pmax == 0) {
        pmin = lmin;
        pmax = lmax;
    }
    // Empty or inverted ranges are rejected, which also keeps the division below away from zero.
    if (lmin >= lmax || pmin >= pmax) {
        return kStatusBadLogPhyValues;
    }
    // Example: logical 0..255, physical 0..100 and raw 128 give 0 + 128 * 100 / 255 = 50, since
    // the division truncates.
    std::int64_t v = lmin < 0 ? SignExtend(raw, f->bitSize) : std::int64_t{raw};
    if (v < lmin || v > lmax) {
        return kStatusValueOutOfRange;
    }
    // Both spans can reach 2^32 - 1, so their product needs more than 64 bits.
    const __int128 scaled = pmin + static_cast<__int128>(v - lmin) * (pmax - pmin) / (lmax - lmin);
    // The result is narrowed to 32 bits.
    if (value != nullptr) {
        *value = static_cast<std::int32_t>(scaled);
    }
    return kStatusSuccess;
}

// An upper bound on GetUsages' list length for this type and page. It takes fields of every report
// id, since report ids are not filtered here.
std::uint32_t MaxUsageListLength(ReportType type, std::uint16_t usagePage,
                                 const PreparsedData& pp) {
    std::uint32_t n = 0;
    for (const Field& f : pp.fields) {
        if (f.type != type || !f.isButton) {
            continue;
        }
        // An array slot reports at most one usage, so the field adds its count once if any run is
        // on the page.
        if (f.isArray) {
            for (const auto& r : f.usages) {
                if (r.page == usagePage) {
                    n += f.count;
                    break;
                }
            }
        } else if (!f.usages.empty()) {
            // Slot i has the usage at flat index min(i, last): each run covers its own slots
            // and the slots beyond the listed usages repeat the last one. Counted per run, not
            // per slot, so that a descriptor's field sizes do not multiply the work.
            std::uint64_t start = 0;
            // Each run adds the slots it covers, cut at the field's count. Example: count 2 and a
            // run 1..5 add 2.
            for (const auto& r : f.usages) {
                if (start >= f.count) {
                    break;
                }
                const std::uint64_t runLength = static_cast<std::uint64_t>(r.max - r.min) + 1;
                if (r.page == usagePage) {
                    n += static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(runLength, f.count - start));
                }
                start += runLength;
            }
            // Slots beyond the listed usages repeat the last run's usage. Example: count 6 and one
            // run 1..3 on the page give 3 + 3 = 6.
            if (start < f.count && f.usages.back().page == usagePage) {
                n += static_cast<std::uint32_t>(f.count - start);
            }
        }
    }
    return n;
}

}  // namespace hid
