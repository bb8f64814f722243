// bench-deps: plat_hid
// An open sizes one usage list per button capability from the report descriptor the device sent.
// A hostile descriptor of a few kilobytes (200 report ids with 32768-slot variable fields, then a
// field of a thousand single usages) must not stall the opening thread: one pass over all its
// capabilities has to stay within 40 ms (a device arrival shown without a wait a user sees), and
// so does the decoding of one report into the values or the button items of such a descriptor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/ReportDescriptor.h"

namespace {

// Parses the descriptor into r; false, with the state marked skipped, when it does not parse.
bool Parse(const std::vector<std::uint8_t>& bytes, hid::ReportDescriptor& r,
           benchmark::State& state) {
    std::string error;
    if (!hid::ParseReportDescriptor(bytes.data(), bytes.size(), r, &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

std::vector<std::uint8_t> HostileDescriptor() {
    std::vector<std::uint8_t> d = {0x05, 0x09, 0x09, 0x00, 0xA1, 0x01, 0x15, 0x00,
                                   0x25, 0x01, 0x75, 0x01, 0x96, 0x00, 0x80};
    for (int id = 1; id <= 200; ++id) {
        d.insert(d.end(), {0x85, static_cast<std::uint8_t>(id), 0x09, 0x01, 0x81, 0x02});
    }
    d.insert(d.end(), {0x85, 0xFF, 0x95, 0x01});
    for (int u = 0; u < 1000; ++u) {
        d.insert(d.end(), {0x09, static_cast<std::uint8_t>(u % 200 + 1)});
    }
    d.insert(d.end(), {0x96, 0x00, 0x04, 0x81, 0x02, 0xC0});
    return d;
}

void BM_UsageListLengthsOfAHostileDescriptor(benchmark::State& state) {
    hid::ReportDescriptor r;
    if (!Parse(HostileDescriptor(), r, state)) {
        return;
    }
    const hid::PreparsedData& pp = *r.collections[0];
    for (auto _ : state) {
        std::uint64_t total = 0;
        for (const hid::ButtonCaps& bc : pp.buttonCaps[0]) {
            total += hid::MaxUsageListLength(hid::ReportType::Input, bc.UsagePage, pp);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["caps"] = static_cast<double>(pp.buttonCaps[0].size());
}
BENCHMARK(BM_UsageListLengthsOfAHostileDescriptor)->Unit(benchmark::kMillisecond);

// One report: 16000 two-bit values over 500 usages of the desktop page, then 250 values of
// another page. Finding each of the latter passes the first field.
std::vector<std::uint8_t> HostileValueDescriptor() {
    std::vector<std::uint8_t> d = {0x05, 0x01, 0x09, 0x00, 0xA1, 0x01, 0x15, 0x00,
                                   0x25, 0x03, 0x75, 0x02, 0x96, 0x80, 0x3E};
    for (int u = 0; u < 500; ++u) {
        d.insert(d.end(), {0x09, static_cast<std::uint8_t>(u % 250 + 1)});
    }
    d.insert(d.end(), {0x81, 0x02, 0x05, 0x02, 0x96, 0xFA, 0x00});
    for (int u = 1; u <= 250; ++u) {
        d.insert(d.end(), {0x09, static_cast<std::uint8_t>(u)});
    }
    d.insert(d.end(), {0x81, 0x02, 0xC0});
    return d;
}

// The device object decodes every notification report into all value items of its interface.
void BM_ValuesOfAHostileDescriptor(benchmark::State& state) {
    hid::ReportDescriptor r;
    if (!Parse(HostileValueDescriptor(), r, state)) {
        return;
    }
    const hid::PreparsedData& pp = *r.collections[0];
    const std::vector<std::uint8_t> report(pp.reportLength[0], 0x5A);
    for (auto _ : state) {
        std::uint64_t total = 0;
        for (std::uint16_t u = 1; u <= 250; ++u) {
            std::uint32_t value = 0;
            hid::GetUsageValue(hid::ReportType::Input, 0x02, u, &value, pp, report.data(),
                               report.size());
            total += value;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ValuesOfAHostileDescriptor)->Unit(benchmark::kMillisecond);

// A 1000-slot array over 1000 single usages: 1000 button items, each with a list of 1000.
std::vector<std::uint8_t> HostileArrayDescriptor() {
    std::vector<std::uint8_t> d = {0x05, 0x09, 0x09, 0x00, 0xA1, 0x01, 0x15, 0x00,
                                   0x26, 0xE7, 0x03, 0x75, 0x10, 0x96, 0xE8, 0x03};
    for (int u = 0; u < 1000; ++u) {
        d.insert(d.end(), {0x09, static_cast<std::uint8_t>(u % 250 + 1)});
    }
    d.insert(d.end(), {0x81, 0x00, 0xC0});
    return d;
}

// The device object decodes every notification report into all button items of its interface.
void BM_ButtonsOfAHostileDescriptor(benchmark::State& state) {
    hid::ReportDescriptor r;
    if (!Parse(HostileArrayDescriptor(), r, state)) {
        return;
    }
    const hid::PreparsedData& pp = *r.collections[0];
    std::vector<std::uint8_t> report(pp.reportLength[0], 0);
    for (std::size_t k = 1; k + 1 < report.size(); k += 2) {
        const auto v = static_cast<std::uint16_t>(999 - (k / 2) % 1000);
        report[k] = static_cast<std::uint8_t>(v & 0xFF);
        report[k + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::vector<std::uint16_t> list(hid::MaxUsageListLength(hid::ReportType::Input, 0x09, pp));
    for (auto _ : state) {
        for (std::size_t item = 0; item < pp.buttonCaps[0].size(); ++item) {
            auto n = static_cast<std::uint32_t>(list.size());
            hid::GetUsages(hid::ReportType::Input, 0x09, list.data(), &n, pp, report.data(),
                           report.size());
            benchmark::DoNotOptimize(list.data());
        }
    }
    state.counters["items"] = static_cast<double>(pp.buttonCaps[0].size());
}
BENCHMARK(BM_ButtonsOfAHostileDescriptor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
