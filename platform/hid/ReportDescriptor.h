// HID report descriptors: parsing into top-level collections with their reports, button and value
// capabilities, and decoding of usages and values out of a received report.
//
// Report buffers follow one convention throughout the HID layer: byte 0 is the report id, or 0
// for a collection that uses no report ids, and the report's fields start at byte 1. Report byte
// lengths count that first byte, so a collection whose longest input report carries 63 data
// bytes behind report id 4 has an input report length of 64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hid {

enum class ReportType : int { Input = 0, Output = 1, Feature = 2 };
inline constexpr int kReportTypeCount = 3;

// Result of a decoding call. Success is 0; every other value is a failure.
enum Status : std::uint32_t {
    kStatusSuccess = 0,
    kStatusInvalidReportType = 1,
    kStatusInvalidReportLength = 2,
    kStatusUsageNotFound = 3,
    kStatusBufferTooSmall = 4,
    kStatusIncompatibleReportId = 5,
    kStatusValueOutOfRange = 6,
    kStatusBadLogPhyValues = 7,
    kStatusInvalidPreparsedData = 8,
};

// Vendor id, product id and version number (bcdDevice) of the device an interface belongs to.
struct Attributes {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t VersionNumber = 0;
};

// Summary of one top-level collection.
struct Caps {
    std::uint16_t Usage = 0;
    std::uint16_t UsagePage = 0;
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    std::uint16_t FeatureReportByteLength = 0;
    std::uint16_t NumberInputButtonCaps = 0;
    std::uint16_t NumberInputValueCaps = 0;
    std::uint16_t NumberOutputButtonCaps = 0;
    std::uint16_t NumberOutputValueCaps = 0;
    std::uint16_t NumberFeatureButtonCaps = 0;
    std::uint16_t NumberFeatureValueCaps = 0;
};

// Capabilities follow the usages of each main item: one per usage or usage range, in order. In a
// variable main item the last one also covers the fields beyond the listed usages (they repeat
// its last usage), so a range of three buttons over eight one-bit fields is one capability with
// a report count of 8, and a single usage over several fields is one capability (a usage value
// array for values).
//
// One button capability: a set of on/off usages (variable one-bit fields, or an array whose
// fields hold the indexes of the usages that are on).
struct ButtonCaps {
    std::uint16_t UsagePage = 0;
    std::uint8_t ReportID = 0;
    bool IsRange = false;
    bool IsArray = false;
    std::uint16_t UsageMin = 0;  // the usage itself when not a range
    std::uint16_t UsageMax = 0;
    std::uint32_t BitOffset = 0;  // first field, counted from byte 1 of the report
    std::uint16_t BitSize = 0;
    std::uint16_t ReportCount = 0;
};

// One value capability: one usage, or a range of usages with one field each.
struct ValueCaps {
    std::uint16_t UsagePage = 0;
    std::uint8_t ReportID = 0;
    bool IsRange = false;
    std::uint16_t UsageMin = 0;  // the usage itself when not a range
    std::uint16_t UsageMax = 0;
    std::uint32_t BitOffset = 0;
    std::uint16_t BitSize = 0;
    std::uint16_t ReportCount = 0;
    std::int32_t LogicalMin = 0;
    std::int32_t LogicalMax = 0;
    std::int32_t PhysicalMin = 0;
    std::int32_t PhysicalMax = 0;
    std::uint32_t Units = 0;
    std::uint32_t UnitsExp = 0;
};

// One data field of a main item (internal to decoding, but visible for tests and tools).
struct UsageRun {
    std::uint16_t page = 0;
    std::uint16_t min = 0;
    std::uint16_t max = 0;  // == min for a single usage
};

struct Field {
    ReportType type = ReportType::Input;
    std::uint8_t reportId = 0;
    bool isArray = false;
    bool isButton = false;
    std::uint32_t bitOffset = 0;  // counted from byte 1 of the report
    std::uint16_t bitSize = 0;
    std::uint16_t count = 0;
    std::int32_t logicalMin = 0;
    std::int32_t logicalMax = 0;
    std::int32_t physicalMin = 0;
    std::int32_t physicalMax = 0;
    // Variable fields: slot i has the usage at flat index min(i, last); arrays: a field value v
    // names the usage at flat index v - logicalMin.
    std::vector<UsageRun> usages;
    std::uint32_t UsageCount() const;
    bool UsageAt(std::uint32_t index, std::uint16_t* page, std::uint16_t* usage) const;
};

// Everything known about one top-level collection (the "preparsed data" of an open interface).
struct PreparsedData {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    bool usesReportIds = false;
    // Report ids of each type that belong to this collection (empty without report ids).
    std::vector<std::uint8_t> reportIds[kReportTypeCount];
    std::uint16_t reportLength[kReportTypeCount] = {0, 0, 0};
    std::vector<ButtonCaps> buttonCaps[kReportTypeCount];
    std::vector<ValueCaps> valueCaps[kReportTypeCount];
    std::vector<Field> fields;
    // Bits of each report by type and report id (the report's data behind its first byte).
    std::vector<std::uint32_t> reportBits[kReportTypeCount];
    // Byte length (with the leading id byte) of each report of a type, by report id.
    std::uint16_t ReportLengthOf(ReportType type, std::uint8_t reportId) const;
    bool OwnsReport(ReportType type, std::uint8_t reportId) const;
    Caps GetCaps() const;
};

struct ReportDescriptor {
    std::vector<std::shared_ptr<const PreparsedData>> collections;  // in descriptor order
    bool usesReportIds = false;
    // Index of the top-level collection owning an input report id; -1 when none does.
    int CollectionOfInputReport(std::uint8_t reportId) const;
};

// Parses a report descriptor. Malformed descriptors (truncated items, unbalanced collections,
// data items outside a collection, report id 0, unknown global items, fields too large, reports
// mixing with and without report ids) give false and a reason in *error. Long items, reserved
// main items (a stray zero byte, say) and items of the reserved type define no data and are
// skipped.
bool ParseReportDescriptor(const std::uint8_t* data, std::size_t size, ReportDescriptor& out,
                           std::string* error = nullptr);

// Decoding of one report (report id, or 0, first). The report must belong to the collection.
// The usages that are on in the button fields of usagePage, in field order; *length is the list
// size on entry and the number of usages on return (kStatusBufferTooSmall when they do not fit).
Status GetUsages(ReportType type, std::uint16_t usagePage, std::uint16_t* usageList,
                 std::uint32_t* length, const PreparsedData& pp, const std::uint8_t* report,
                 std::size_t reportLength);
Status GetUsageValue(ReportType type, std::uint16_t usagePage, std::uint16_t usage,
                     std::uint32_t* value, const PreparsedData& pp, const std::uint8_t* report,
                     std::size_t reportLength);
Status GetScaledUsageValue(ReportType type, std::uint16_t usagePage, std::uint16_t usage,
                           std::int32_t* value, const PreparsedData& pp, const std::uint8_t* report,
                           std::size_t reportLength);
// Largest number of usages of a page the button fields of a report type can report at once.
std::uint32_t MaxUsageListLength(ReportType type, std::uint16_t usagePage, const PreparsedData& pp);

}  // namespace hid
