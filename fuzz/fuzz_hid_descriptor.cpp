// fuzz-deps: plat_hid
// Report descriptors come from the devices (sysfs report_descriptor): any bytes must parse or be
// refused without a crash, and whatever parses must decode any report without reading past it.
// Layout of an input: byte 0 splits the rest into a descriptor and a report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hid/ReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        hid::ReportDescriptor r;
        hid::ParseReportDescriptor(data, size, r, nullptr);
        return 0;
    }
    std::size_t split = 1 + (static_cast<std::size_t>(data[0]) * (size - 1)) / 256;
    const std::uint8_t* desc = data + 1;
    std::size_t descSize = split - 1;
    // The report is copied so a read past its end is caught.
    std::vector<std::uint8_t> report(data + split, data + size);
    hid::ReportDescriptor r;
    if (!hid::ParseReportDescriptor(desc, descSize, r, nullptr) || report.empty()) {
        return 0;
    }
    for (const auto& pp : r.collections) {
        pp->GetCaps();
        for (int t = 0; t < hid::kReportTypeCount; ++t) {
            auto type = static_cast<hid::ReportType>(t);
            for (const auto& bc : pp->buttonCaps[t]) {
                std::uint32_t max = hid::MaxUsageListLength(type, bc.UsagePage, *pp);
                std::vector<std::uint16_t> list(max > 4096 ? 4096 : max);
                std::uint32_t n = static_cast<std::uint32_t>(list.size());
                hid::GetUsages(type, bc.UsagePage, list.data(), &n, *pp, report.data(),
                               report.size());
            }
            for (const auto& vc : pp->valueCaps[t]) {
                std::uint32_t v = 0;
                std::int32_t s = 0;
                for (std::uint32_t u = vc.UsageMin; u <= vc.UsageMax && u < vc.UsageMin + 64u;
                     ++u) {
                    hid::GetUsageValue(type, vc.UsagePage, static_cast<std::uint16_t>(u), &v, *pp,
                                       report.data(), report.size());
                    hid::GetScaledUsageValue(type, vc.UsagePage, static_cast<std::uint16_t>(u), &s,
                                             *pp, report.data(), report.size());
                }
            }
        }
    }
    return 0;
}
