#include "platform/hid/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using hid::ReportType;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keyboard of the boot protocol: modifiers, a reserved byte, LEDs out, six key indexes.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// Consumer control behind report id 3: one 16-bit array field of usages 0..0x3FF.
const Bytes kConsumer = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x19,
                         0x00, 0x2A, 0xFF, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x03,
                         0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0};

// Vendor page 0xFF1C usage 0x92 with 64-byte reports (id 4) each way.
const Bytes kVendor = {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04,
                       0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                       0x95, 0x3F, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};

// Mouse: buttons, padding, then X/Y/wheel as a signed range inside Push/Pop, and a usage range
// of three 16-bit values with physical limits (report id 7).
const Bytes kMouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x07, 0x09, 0x01, 0xA1, 0x00,
                      0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
                      0x95, 0x03, 0x81, 0x02, 0x75, 0x05, 0x95, 0x01, 0x81, 0x01, 0xA4,  // Push
                      0x05, 0x01, 0x19, 0x30, 0x29, 0x32, 0x16, 0x00, 0x80, 0x26, 0xFF, 0x7F,
                      0x36, 0x00, 0xFC, 0x46, 0x00, 0x04, 0x75, 0x10, 0x95, 0x03, 0x81, 0x02,
                      0xB4,  // Pop
                      0xC0, 0xC0};

// A keyboard of 120 key bits behind report id 1.
const Bytes kKeyBits = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x05,
                        0x07, 0x19, 0x00, 0x29, 0x77, 0x15, 0x00, 0x25, 0x01,
                        0x75, 0x01, 0x95, 0x78, 0x81, 0x02, 0xC0};

// Three top-level collections in one interface: keys (id 1), consumer (id 3), vendor (id 4).
Bytes ThreeCollections() {
    Bytes d;
    d.reserve(kKeyBits.size() + kConsumer.size() + kVendor.size());
    for (const Bytes* part : {&kKeyBits, &kConsumer, &kVendor}) {
        d.insert(d.end(), part->begin(), part->end());
    }
    return d;
}

hid::ReportDescriptor Parse(const Bytes& d) {
    hid::ReportDescriptor r;
    std::string error;
    EXPECT_TRUE(hid::ParseReportDescriptor(d.data(), d.size(), r, &error)) << error;
    return r;
}

// Game pad of a common shape: twelve buttons, a hat switch with a null state, four 8-bit axes,
// no report ids; the descriptor ends with a stray zero byte (a reserved main item).
const Bytes kGamepadStrayZero = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,                                      // Game Pad
    0x15, 0x00, 0x25, 0x01, 0x35, 0x00, 0x45, 0x01, 0x75, 0x01, 0x95, 0x0C,  // 12 x 1 bit
    0x05, 0x09, 0x19, 0x01, 0x29, 0x0C, 0x81, 0x02,                          // buttons 1-12
    0x95, 0x04, 0x81, 0x01,                                                  // 4 bits padding
    0x05, 0x01, 0x25, 0x07, 0x46, 0x3B, 0x01, 0x75, 0x04, 0x95, 0x01,        // 0..7 as 0..315
    0x65, 0x14, 0x09, 0x39, 0x81, 0x42,                                      // hat, degrees, null
    0x65, 0x00, 0x81, 0x01,                                                  // 4 bits padding
    0x26, 0xFF, 0x00, 0x46, 0xFF, 0x00, 0x09, 0x30, 0x09, 0x31, 0x09, 0x32,
    0x09, 0x35, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02,  // X, Y, Z, Rz
    0xC0, 0x00};

// Three-button mouse whose five unused bits are written as part of the button field: usages
// 1-3 over a report count of 8; relative X, Y and wheel behind.
const Bytes kMouseButtonRangeShort = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00,  // Mouse, Pointer
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,
    0x95, 0x08, 0x75, 0x01, 0x81, 0x02,  // buttons 1-3 over 8 bits
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81,
    0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06,  // X, Y, wheel, relative
    0xC0, 0xC0};

// Vendor collection with a long item (three data bytes) between a usage and its field.
const Bytes kVendorLongItem = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x01,
                               0xFE, 0x03, 0xF0, 0xAA, 0xBB, 0xCC, 0x15, 0x00, 0x26,
                               0xFF, 0x00, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0};

// One line per capability, so that a table of them reads like the capability arrays.
std::string UsagesOf(std::uint16_t page, bool range, std::uint16_t min, std::uint16_t max) {
    char s[48];
    if (range) {
        std::snprintf(s, sizeof s, "0x%X:0x%X-0x%X", page, min, max);
    } else {
        std::snprintf(s, sizeof s, "0x%X:0x%X", page, min);
    }
    return s;
}

std::string Describe(const hid::ButtonCaps& c) {
    char s[64];
    std::snprintf(s, sizeof s, " at %u %ux%u id %u", c.BitOffset, c.BitSize, c.ReportCount,
                  c.ReportID);
    return (c.IsArray ? "array " : "button ") +
           UsagesOf(c.UsagePage, c.IsRange, c.UsageMin, c.UsageMax) + s;
}

std::string Describe(const hid::ValueCaps& c) {
    char s[128];
    std::snprintf(s, sizeof s, " at %u %ux%u id %u log %d..%d phys %d..%d", c.BitOffset, c.BitSize,
                  c.ReportCount, c.ReportID, c.LogicalMin, c.LogicalMax, c.PhysicalMin,
                  c.PhysicalMax);
    return "value " + UsagesOf(c.UsagePage, c.IsRange, c.UsageMin, c.UsageMax) + s;
}

std::vector<std::string> CapsOf(const hid::PreparsedData& pp, ReportType type) {
    std::vector<std::string> out;
    for (const auto& b : pp.buttonCaps[static_cast<int>(type)]) {
        out.push_back(Describe(b));
    }
    for (const auto& v : pp.valueCaps[static_cast<int>(type)]) {
        out.push_back(Describe(v));
    }
    return out;
}

}  // namespace

struct ShapeCase {
    const char* name;
    Bytes descriptor;
    std::uint16_t page, usage;
    std::uint16_t inLen, outLen, featLen;
    std::uint16_t inButtons, inValues, outButtons, outValues;
    bool ids;
};

TEST(ReportDescriptor, RealWorldShapesGiveTheirCapabilities) {
    const ShapeCase cases[] = {
        {"boot keyboard", kBootKeyboard, 0x01, 0x06, 9, 2, 0, 2, 0, 1, 0, false},
        {"consumer control", kConsumer, 0x0C, 0x01, 3, 0, 0, 1, 0, 0, 0, true},
        {"vendor id 4", kVendor, 0xFF1C, 0x92, 64, 64, 0, 0, 1, 0, 1, true},
        {"mouse", kMouse, 0x01, 0x02, 8, 0, 0, 1, 1, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hid::ReportDescriptor r = Parse(c.descriptor);
        ASSERT_EQ(r.collections.size(), 1u);
        hid::Caps caps = r.collections[0]->GetCaps();
        EXPECT_EQ(caps.UsagePage, c.page);
        EXPECT_EQ(caps.Usage, c.usage);
        EXPECT_EQ(caps.InputReportByteLength, c.inLen);
        EXPECT_EQ(caps.OutputReportByteLength, c.outLen);
        EXPECT_EQ(caps.FeatureReportByteLength, c.featLen);
        EXPECT_EQ(caps.NumberInputButtonCaps, c.inButtons);
        EXPECT_EQ(caps.NumberInputValueCaps, c.inValues);
        EXPECT_EQ(caps.NumberOutputButtonCaps, c.outButtons);
        EXPECT_EQ(caps.NumberOutputValueCaps, c.outValues);
        EXPECT_EQ(r.usesReportIds, c.ids);
    }
}

TEST(ReportDescriptor, ButtonAndValueCapsCarryRangesAndLayout) {
    hid::ReportDescriptor kb = Parse(kBootKeyboard);
    const auto& in = kb.collections[0]->buttonCaps[0];
    ASSERT_EQ(in.size(), 2u);
    EXPECT_TRUE(in[0].IsRange);
    EXPECT_FALSE(in[0].IsArray);
    EXPECT_EQ(in[0].UsageMin, 0xE0);
    EXPECT_EQ(in[0].UsageMax, 0xE7);
    EXPECT_EQ(in[0].BitOffset, 0u);
    EXPECT_TRUE(in[1].IsArray);
    EXPECT_EQ(in[1].UsageMin, 0x00);
    EXPECT_EQ(in[1].UsageMax, 0x65);
    EXPECT_EQ(in[1].BitOffset, 16u);  // behind the modifiers and the reserved byte
    EXPECT_EQ(in[1].ReportCount, 6);

    hid::ReportDescriptor mouse = Parse(kMouse);
    const auto& values = mouse.collections[0]->valueCaps[0];
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].IsRange);
    EXPECT_EQ(values[0].UsageMin, 0x30);
    EXPECT_EQ(values[0].UsageMax, 0x32);
    EXPECT_EQ(values[0].ReportID, 7);
    EXPECT_EQ(values[0].BitOffset, 8u);
    EXPECT_EQ(values[0].BitSize, 16);
    EXPECT_EQ(values[0].LogicalMin, -32768);
    EXPECT_EQ(values[0].LogicalMax, 32767);
    EXPECT_EQ(values[0].PhysicalMin, -1024);
    EXPECT_EQ(values[0].PhysicalMax, 1024);
}

TEST(ReportDescriptor, SeveralTopLevelCollectionsKeepOrderAndOwnTheirReportIds) {
    hid::ReportDescriptor r = Parse(ThreeCollections());
    ASSERT_EQ(r.collections.size(), 3u);
    EXPECT_EQ(r.collections[0]->usagePage, 0x01);
    EXPECT_EQ(r.collections[1]->usagePage, 0x0C);
    EXPECT_EQ(r.collections[2]->usagePage, 0xFF1C);
    EXPECT_EQ(r.collections[2]->usage, 0x92);
    // 120 key bits = 15 bytes behind id 1.
    EXPECT_EQ(r.collections[0]->reportLength[0], 16);
    EXPECT_EQ(r.collections[1]->reportLength[0], 3);
    EXPECT_EQ(r.collections[2]->reportLength[0], 64);
    EXPECT_EQ(r.collections[2]->reportLength[1], 64);
    EXPECT_EQ(r.CollectionOfInputReport(1), 0);
    EXPECT_EQ(r.CollectionOfInputReport(3), 1);
    EXPECT_EQ(r.CollectionOfInputReport(4), 2);
    EXPECT_EQ(r.CollectionOfInputReport(9), -1);
    EXPECT_FALSE(r.collections[1]->OwnsReport(ReportType::Input, 4));
    EXPECT_TRUE(r.collections[2]->OwnsReport(ReportType::Output, 4));
}

TEST(ReportDescriptor, MalformedDescriptorsAreRejected) {
    struct Bad {
        const char* name;
        Bytes d;
    } cases[] = {
        {"empty", {}},
        {"truncated item", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x26, 0xFF}},
        {"truncated four-byte item", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x27, 0x01, 0x02}},
        {"long item cut short", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xFE, 0x05, 0x10, 0x00, 0xC0}},
        {"long item header cut short", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0, 0xFE, 0x02}},
        {"reserved global item", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC5, 0x01, 0xC0}},
        {"end without collection", {0x05, 0x01, 0xC0}},
        {"collection not closed", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xA1, 0x00, 0xC0}},
        {"input outside a collection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
        {"report id 0", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x00, 0xC0}},
        {"ids mixed with no ids",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x02,
          0x81, 0x02, 0xC0}},
        {"field wider than 32 bits",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x40, 0x95, 0x01, 0x81, 0x02, 0xC0}},
        {"report too large",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x96, 0x00, 0x10, 0x81, 0x02, 0x81,
          0x02, 0xC0}},
        {"usage maximum below minimum",
         {0x05, 0x09, 0x09, 0x01, 0xA1, 0x01, 0x19, 0x05, 0x29, 0x01, 0xC0}},
        {"pop without push", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xB4, 0xC0}},
        {"no collection at all", {0x05, 0x01, 0x09, 0x06}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hid::ReportDescriptor r;
        std::string error;
        EXPECT_FALSE(hid::ParseReportDescriptor(c.d.data(), c.d.size(), r, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(r.collections.empty());
    }
    // Every prefix of a good descriptor either parses or is refused; none may crash.
    Bytes good = ThreeCollections();
    for (std::size_t n = 0; n <= good.size(); ++n) {
        hid::ReportDescriptor r;
        hid::ParseReportDescriptor(good.data(), n, r, nullptr);
    }
}

TEST(ReportDescriptor, DecodesUsagesOfVariableBitsAndArraysInFieldOrder) {
    hid::ReportDescriptor r = Parse(kBootKeyboard);
    const hid::PreparsedData& pp = *r.collections[0];
    EXPECT_EQ(hid::MaxUsageListLength(ReportType::Input, 0x07, pp), 14u);  // 8 bits + 6 slots
    // Byte 0 is the (absent) report id; left shift and right alt held, keys A and B.
    Bytes report = {0x00, 0x42, 0x00, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00};
    std::uint16_t list[14] = {};
    std::uint32_t n = 14;
    ASSERT_EQ(hid::GetUsages(ReportType::Input, 0x07, list, &n, pp, report.data(), report.size()),
              hid::kStatusSuccess);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(list[0], 0xE1);
    EXPECT_EQ(list[1], 0xE6);
    EXPECT_EQ(list[2], 0x04);
    EXPECT_EQ(list[3], 0x05);
    // An array index past the logical maximum is no usage at all.
    report[3] = 0x90;
    n = 14;
    hid::GetUsages(ReportType::Input, 0x07, list, &n, pp, report.data(), report.size());
    EXPECT_EQ(n, 3u);
    // A list too short reports what fits and says so.
    n = 2;
    EXPECT_EQ(hid::GetUsages(ReportType::Input, 0x07, list, &n, pp, report.data(), report.size()),
              hid::kStatusBufferTooSmall);
    EXPECT_EQ(n, 2u);
    // A report shorter than its fields is refused, not read past.
    n = 14;
    EXPECT_EQ(hid::GetUsages(ReportType::Input, 0x07, list, &n, pp, report.data(), 3),
              hid::kStatusInvalidReportLength);
}

TEST(ReportDescriptor, DecodesRawSignedAndScaledValues) {
    hid::ReportDescriptor r = Parse(kMouse);
    const hid::PreparsedData& pp = *r.collections[0];
    // id 7, buttons 1 and 3, X = 0x4000, Y = -32768 (0x8000), wheel = 0x7FFF.
    Bytes report = {0x07, 0x05, 0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F};
    std::uint32_t raw = 0;
    std::int32_t scaled = 0;
    ASSERT_EQ(hid::GetUsageValue(ReportType::Input, 0x01, 0x30, &raw, pp, report.data(), 8),
              hid::kStatusSuccess);
    EXPECT_EQ(raw, 0x4000u);
    ASSERT_EQ(
        hid::GetScaledUsageValue(ReportType::Input, 0x01, 0x30, &scaled, pp, report.data(), 8),
        hid::kStatusSuccess);
    EXPECT_EQ(scaled, 512);  // halfway up the positive half of -1024..1024
    ASSERT_EQ(hid::GetUsageValue(ReportType::Input, 0x01, 0x31, &raw, pp, report.data(), 8),
              hid::kStatusSuccess);
    EXPECT_EQ(raw, 0x8000u);  // raw bits, not sign-extended
    ASSERT_EQ(
        hid::GetScaledUsageValue(ReportType::Input, 0x01, 0x31, &scaled, pp, report.data(), 8),
        hid::kStatusSuccess);
    EXPECT_EQ(scaled, -1024);
    ASSERT_EQ(
        hid::GetScaledUsageValue(ReportType::Input, 0x01, 0x32, &scaled, pp, report.data(), 8),
        hid::kStatusSuccess);
    EXPECT_EQ(scaled, 1024);
    EXPECT_EQ(hid::GetUsageValue(ReportType::Input, 0x01, 0x33, &raw, pp, report.data(), 8),
              hid::kStatusUsageNotFound);
    // A report id this collection does not have.
    report[0] = 8;
    EXPECT_EQ(hid::GetUsageValue(ReportType::Input, 0x01, 0x30, &raw, pp, report.data(), 8),
              hid::kStatusIncompatibleReportId);
}

TEST(ReportDescriptor, UsageListLengthsCountTheSlotsOfEachPage) {
    // One report of one-bit variable fields: ten slots over buttons 1-3, keyboard usage 0xE0 (its
    // own page), button 5 and, beyond the listed usages, five repeats of button 5; two slots of a
    // sixteen-usage LED range; four slots without usages on the consumer page; padding.
    Bytes d = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x01, 0x95, 0x0A, 0x05, 0x09,
               0x19, 0x01, 0x29, 0x03, 0x0B, 0xE0, 0x00, 0x07, 0x00, 0x09, 0x05, 0x81,
               0x02, 0x95, 0x02, 0x05, 0x08, 0x19, 0x10, 0x29, 0x1F, 0x81, 0x02, 0x95,
               0x04, 0x05, 0x0C, 0x81, 0x02, 0x75, 0x04, 0x95, 0x01, 0x81, 0x01, 0xC0};
    hid::ReportDescriptor r = Parse(d);
    const hid::PreparsedData& pp = *r.collections[0];
    const struct {
        std::uint16_t page;
        std::uint32_t length;
    } cases[] = {{0x09, 9}, {0x07, 1}, {0x08, 2}, {0x0C, 4}, {0x01, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(hid::MaxUsageListLength(ReportType::Input, c.page, pp), c.length)
            << "page " << c.page;
        EXPECT_EQ(hid::MaxUsageListLength(ReportType::Output, c.page, pp), 0u);
    }
}

TEST(ReportDescriptor, ValuesAreFoundInTheFirstSlotOfTheirUsage) {
    // Six 8-bit slots over X, the range 0x40-0x42 and wheel, the last slot repeating wheel; then
    // Y in a field of its own.
    Bytes d = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
               0x75, 0x08, 0x95, 0x06, 0x09, 0x30, 0x19, 0x40, 0x29, 0x42, 0x09,
               0x38, 0x81, 0x02, 0x95, 0x01, 0x09, 0x31, 0x81, 0x02, 0xC0};
    hid::ReportDescriptor r = Parse(d);
    const hid::PreparsedData& pp = *r.collections[0];
    const Bytes report = {0x00, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        std::uint16_t usage;
        hid::Status status;
        std::uint32_t value;
    } cases[] = {
        {0x30, hid::kStatusSuccess, 10},      {0x40, hid::kStatusSuccess, 11},
        {0x41, hid::kStatusSuccess, 12},      {0x42, hid::kStatusSuccess, 13},
        {0x38, hid::kStatusSuccess, 14},      {0x31, hid::kStatusSuccess, 16},
        {0x43, hid::kStatusUsageNotFound, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t value = 0;
        EXPECT_EQ(hid::GetUsageValue(ReportType::Input, 0x01, c.usage, &value, pp, report.data(),
                                     report.size()),
                  c.status)
            << "usage " << c.usage;
        EXPECT_EQ(value, c.value) << "usage " << c.usage;
    }
    // A report too short for Y's slot is refused, not read past.
    std::uint32_t value = 0;
    EXPECT_EQ(hid::GetUsageValue(ReportType::Input, 0x01, 0x31, &value, pp, report.data(), 7),
              hid::kStatusInvalidReportLength);
}

TEST(ReportDescriptor, ScalesValuesOverTheFullThirtyTwoBitRange) {
    // One 32-bit X value whose logical and physical extents both span the whole signed range:
    // the scaling product then needs more than 64 bits.
    Bytes d = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x30, 0x17, 0x00, 0x00, 0x00,
               0x80, 0x27, 0xFF, 0xFF, 0xFF, 0x7F, 0x37, 0x00, 0x00, 0x00, 0x80, 0x47,
               0xFF, 0xFF, 0xFF, 0x7F, 0x75, 0x20, 0x95, 0x01, 0x81, 0x02, 0xC0};
    hid::ReportDescriptor r = Parse(d);
    const hid::PreparsedData& pp = *r.collections[0];
    struct Case {
        Bytes report;
        std::int32_t scaled;
    };
    const Case cases[] = {
        {{0x00, 0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
        {{0x00, 0x00, 0x00, 0x00, 0x80}, INT32_MIN},
        {{0x00, 0x00, 0x00, 0x00, 0x00}, 0},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
    };
    for (const Case& c : cases) {
        std::int32_t scaled = 12345;
        ASSERT_EQ(hid::GetScaledUsageValue(ReportType::Input, 0x01, 0x30, &scaled, pp,
                                           c.report.data(), c.report.size()),
                  hid::kStatusSuccess);
        EXPECT_EQ(scaled, c.scaled);
    }
}

TEST(ReportDescriptor, FourByteUsagesCarryTheirOwnPage) {
    // Usage 0x000C00E9 (volume up, consumer page) written as an extended usage under page 1.
    Bytes d = {0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x0B, 0xE9, 0x00, 0x0C, 0x00, 0x15, 0x00,
               0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0x75, 0x07, 0x81, 0x01, 0xC0};
    hid::ReportDescriptor r = Parse(d);
    const auto& caps = r.collections[0]->buttonCaps[0];
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(caps[0].UsagePage, 0x0C);
    EXPECT_EQ(caps[0].UsageMin, 0xE9);
}

// Descriptors of real devices decode as the platform's parser decodes them: the collection, its
// report lengths, its capability arrays in order and one report of each.
TEST(ReportDescriptor, DevicesOfCommonShapesDecodeAsThePlatformParserDoes) {
    struct Value {
        std::uint16_t page, usage;
        std::uint32_t raw;
        std::int32_t scaled;
    };
    struct Case {
        const char* name;
        Bytes descriptor;
        std::uint16_t page, usage;
        std::uint16_t inLen, outLen, featLen;
        std::vector<std::string> inputCaps, outputCaps;
        ReportType reportType;
        Bytes report;
        std::uint16_t buttonPage;
        std::vector<std::uint16_t> usagesOn;
        std::vector<Value> values;
    };
    const Case cases[] = {
        {"game pad ending in a zero byte",
         kGamepadStrayZero,
         0x01,
         0x05,
         8,
         0,
         0,
         {"button 0x9:0x1-0xC at 0 1x12 id 0", "value 0x1:0x39 at 16 4x1 id 0 log 0..7 phys 0..315",
          "value 0x1:0x30 at 24 8x1 id 0 log 0..255 phys 0..255",
          "value 0x1:0x31 at 32 8x1 id 0 log 0..255 phys 0..255",
          "value 0x1:0x32 at 40 8x1 id 0 log 0..255 phys 0..255",
          "value 0x1:0x35 at 48 8x1 id 0 log 0..255 phys 0..255"},
         {},
         ReportType::Input,
         // Buttons 1 and 12, hat at 2 (90 degrees), X 0x80, Y 0, Z 0xFF, Rz 0x7F.
         {0x00, 0x01, 0x08, 0x02, 0x80, 0x00, 0xFF, 0x7F},
         0x09,
         {1, 12},
         {{0x01, 0x39, 2, 90},
          {0x01, 0x30, 0x80, 128},
          {0x01, 0x31, 0, 0},
          {0x01, 0x32, 0xFF, 255},
          {0x01, 0x35, 0x7F, 127}}},
        {"mouse with buttons 1-3 over eight bits",
         kMouseButtonRangeShort,
         0x01,
         0x02,
         5,
         0,
         0,
         {"button 0x9:0x1-0x3 at 0 1x8 id 0",
          "value 0x1:0x30 at 8 8x1 id 0 log -127..127 phys 0..0",
          "value 0x1:0x31 at 16 8x1 id 0 log -127..127 phys 0..0",
          "value 0x1:0x38 at 24 8x1 id 0 log -127..127 phys 0..0"},
         {},
         ReportType::Input,
         // Buttons 1 and 3, X -5, Y +3, wheel -1.
         {0x00, 0x05, 0xFB, 0x03, 0xFF},
         0x09,
         {1, 3},
         {{0x01, 0x30, 0xFB, -5}, {0x01, 0x31, 0x03, 3}, {0x01, 0x38, 0xFF, -1}}},
        {"keyboard with lights",
         kBootKeyboard,
         0x01,
         0x06,
         9,
         2,
         0,
         {"button 0x7:0xE0-0xE7 at 0 1x8 id 0", "array 0x7:0x0-0x65 at 16 8x6 id 0"},
         {"button 0x8:0x1-0x5 at 0 1x5 id 0"},
         ReportType::Output,
         // Caps lock and scroll lock lit.
         {0x00, 0x06},
         0x08,
         {2, 3},
         {}},
        {"vendor collection with a long item",
         kVendorLongItem,
         0xFF00,
         0x01,
         3,
         0,
         0,
         {"value 0xFF00:0x1 at 0 8x2 id 0 log 0..255 phys 0..0"},
         {},
         ReportType::Input,
         {0x00, 0x11, 0x22},
         0xFF00,
         {},
         {{0xFF00, 0x01, 0x11, 0x11}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hid::ReportDescriptor r = Parse(c.descriptor);
        ASSERT_EQ(r.collections.size(), 1u);
        const hid::PreparsedData& pp = *r.collections[0];
        const hid::Caps caps = pp.GetCaps();
        EXPECT_EQ(caps.UsagePage, c.page);
        EXPECT_EQ(caps.Usage, c.usage);
        EXPECT_EQ(caps.InputReportByteLength, c.inLen);
        EXPECT_EQ(caps.OutputReportByteLength, c.outLen);
        EXPECT_EQ(caps.FeatureReportByteLength, c.featLen);
        EXPECT_EQ(caps.NumberInputButtonCaps + caps.NumberInputValueCaps, c.inputCaps.size());
        EXPECT_EQ(CapsOf(pp, ReportType::Input), c.inputCaps);
        EXPECT_EQ(CapsOf(pp, ReportType::Output), c.outputCaps);
        EXPECT_TRUE(CapsOf(pp, ReportType::Feature).empty());

        std::vector<std::uint16_t> on(hid::MaxUsageListLength(c.reportType, c.buttonPage, pp));
        auto n = static_cast<std::uint32_t>(on.size());
        ASSERT_EQ(hid::GetUsages(c.reportType, c.buttonPage, on.data(), &n, pp, c.report.data(),
                                 c.report.size()),
                  hid::kStatusSuccess);
        on.resize(n);
        EXPECT_EQ(on, c.usagesOn);
        for (const Value& v : c.values) {
            SCOPED_TRACE("usage " + std::to_string(v.usage));
            std::uint32_t raw = 0;
            std::int32_t scaled = 0;
            EXPECT_EQ(hid::GetUsageValue(c.reportType, v.page, v.usage, &raw, pp, c.report.data(),
                                         c.report.size()),
                      hid::kStatusSuccess);
            EXPECT_EQ(raw, v.raw);
            EXPECT_EQ(hid::GetScaledUsageValue(c.reportType, v.page, v.usage, &scaled, pp,
                                               c.report.data(), c.report.size()),
                      hid::kStatusSuccess);
            EXPECT_EQ(scaled, v.scaled);
        }
    }
}

// In a variable field the last usage (or range) also covers the fields beyond the listed
// usages: one capability for the rest of the field, whose fields repeat its last usage.
TEST(ReportDescriptor, TheLastUsageOfAFieldCoversTheFieldsBeyondTheList) {
    auto inCollection = [](const Bytes& items) {
        Bytes d = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01};
        d.insert(d.end(), items.begin(), items.end());
        d.push_back(0xC0);
        return d;
    };
    struct Case {
        const char* name;
        Bytes items;
        std::vector<std::string> caps;
        Bytes report;
        std::uint32_t maxUsages;                            // of the button page
        std::vector<std::uint16_t> usagesOn;                // of the button page
        std::vector<std::pair<std::uint16_t, int>> values;  // usage, raw value or -1: not found
    };
    const Case cases[] = {
        {"button range shorter than the count",
         {0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81,
          0x02},
         {"button 0x9:0x1-0x3 at 0 1x8 id 0"},
         {0x00, 0x41},  // bit 6 lies beyond the range: it repeats button 3
         8,
         {1, 3},
         {}},
        {"value range shorter than the count",
         {0x19, 0x30, 0x29, 0x32, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02},
         {"value 0x1:0x30-0x32 at 0 8x4 id 0 log 0..255 phys 0..0"},
         {0x00, 10, 11, 12, 13},
         0,
         {},
         {{0x30, 10}, {0x31, 11}, {0x32, 12}, {0x33, -1}}},
        {"single values fewer than the count",
         {0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02},
         {"value 0x1:0x30 at 0 8x1 id 0 log 0..255 phys 0..0",
          "value 0x1:0x31 at 8 8x3 id 0 log 0..255 phys 0..0"},
         {0x00, 10, 11, 12, 13},
         0,
         {},
         {{0x30, 10}, {0x31, 11}, {0x32, -1}}},
        {"two value ranges, the last one short",
         {0x19, 0x30, 0x29, 0x31, 0x19, 0x40, 0x29, 0x41, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
          0x95, 0x06, 0x81, 0x02},
         {"value 0x1:0x30-0x31 at 0 8x2 id 0 log 0..255 phys 0..0",
          "value 0x1:0x40-0x41 at 16 8x4 id 0 log 0..255 phys 0..0"},
         {0x00, 10, 11, 12, 13, 14, 15},
         0,
         {},
         {{0x30, 10}, {0x31, 11}, {0x40, 12}, {0x41, 13}, {0x42, -1}}},
        {"a button range, then a single button over the rest",
         {0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x09, 0x05, 0x15, 0x00, 0x25,
          0x01, 0x75, 0x01, 0x95, 0x0A, 0x81, 0x02, 0x95, 0x06, 0x81, 0x01},
         {"button 0x9:0x1-0x3 at 0 1x3 id 0", "button 0x9:0x5 at 3 1x7 id 0"},
         {0x00, 0x0D, 0x00},
         10,
         {1, 3, 5},
         {}},
        {"button range longer than the count",
         {0x05, 0x09, 0x19, 0x01, 0x29, 0x10, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81,
          0x02},
         {"button 0x9:0x1-0x8 at 0 1x8 id 0"},
         {0x00, 0x81},
         8,
         {1, 8},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hid::ReportDescriptor r = Parse(inCollection(c.items));
        ASSERT_EQ(r.collections.size(), 1u);
        const hid::PreparsedData& pp = *r.collections[0];
        EXPECT_EQ(CapsOf(pp, ReportType::Input), c.caps);
        EXPECT_EQ(hid::MaxUsageListLength(ReportType::Input, 0x09, pp), c.maxUsages);
        std::vector<std::uint16_t> on(16);
        auto n = static_cast<std::uint32_t>(on.size());
        ASSERT_EQ(hid::GetUsages(ReportType::Input, 0x09, on.data(), &n, pp, c.report.data(),
                                 c.report.size()),
                  hid::kStatusSuccess);
        on.resize(n);
        EXPECT_EQ(on, c.usagesOn);
        for (const auto& [usage, expected] : c.values) {
            std::uint32_t raw = 0;
            const hid::Status s = hid::GetUsageValue(ReportType::Input, 0x01, usage, &raw, pp,
                                                     c.report.data(), c.report.size());
            if (expected < 0) {
                EXPECT_EQ(s, hid::kStatusUsageNotFound) << "usage " << usage;
            } else {
                EXPECT_EQ(s, hid::kStatusSuccess) << "usage " << usage;
                EXPECT_EQ(raw, static_cast<std::uint32_t>(expected)) << "usage " << usage;
            }
        }
    }
}

// Long items, reserved main items and items of the reserved type define no data: wherever they
// stand the descriptor gives what it gives without them.
TEST(ReportDescriptor, ReservedAndLongItemsAreSkipped) {
    Bytes longest = {0xFE, 0xFF, 0x20};
    longest.resize(3 + 255, 0xA5);
    const struct {
        const char* name;
        Bytes item;
        bool main;  // a main item ends the local items before it
    } skipped[] = {
        {"zero byte", {0x00}, true},
        {"reserved main tag with data", {0xD1, 0x55}, true},
        {"reserved main tag 0x7", {0x72, 0x01, 0x02}, true},
        {"empty long item", {0xFE, 0x00, 0x10}, false},
        {"long item of 255 bytes", longest, false},
        {"reserved type", {0x0C}, false},
        {"reserved type with four bytes", {0xFF, 0x01, 0x02, 0x03, 0x04}, false},
    };
    // Item boundaries of the keyboard, and whether the item before each one was a main item.
    std::vector<std::pair<std::size_t, bool>> boundaries = {{0, true}};
    for (std::size_t pos = 0; pos < kBootKeyboard.size();) {
        const std::uint8_t prefix = kBootKeyboard[pos];
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        pos += 1 + size;
        boundaries.emplace_back(pos, ((prefix >> 2) & 3) == 0);
    }
    const hid::ReportDescriptor plain = Parse(kBootKeyboard);
    for (const auto& s : skipped) {
        for (const auto& [at, afterMain] : boundaries) {
            if (s.main && !afterMain) {
                continue;
            }
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(at));
            Bytes d = kBootKeyboard;
            d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), s.item.begin(), s.item.end());
            hid::ReportDescriptor r = Parse(d);
            ASSERT_EQ(r.collections.size(), 1u);
            for (int t = 0; t < hid::kReportTypeCount; ++t) {
                const auto type = static_cast<ReportType>(t);
                EXPECT_EQ(CapsOf(*r.collections[0], type), CapsOf(*plain.collections[0], type));
                EXPECT_EQ(r.collections[0]->reportLength[t], plain.collections[0]->reportLength[t]);
            }
        }
    }
    // A reserved main item between a usage and its field takes the usage with it.
    const Bytes usageTaken = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x09, 0x30, 0x00, 0x15, 0x00,
                              0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
    hid::ReportDescriptor r = Parse(usageTaken);
    EXPECT_EQ(CapsOf(*r.collections[0], ReportType::Input),
              std::vector<std::string>{"value 0x1:0x0 at 0 8x1 id 0 log 0..255 phys 0..0"});
}
