// bench-deps: plat_hid
// An open sizes one usage list per button capability from the report descriptor the device sent.
// A hostile descriptor of a few kilobytes (200 report ids with 32768-slot variable fields, then a
// field of a thousand single usages) must not stall the opening thread: one pass over all its
// capabilities has to stay within one period of the device-watch thread (40 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/ReportDescriptor.h"

namespace {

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
    const std::vector<std::uint8_t> bytes = HostileDescriptor();
    hid::ReportDescriptor r;
    std::string error;
    if (!hid::ParseReportDescriptor(bytes.data(), bytes.size(), r, &error)) {
        state.SkipWithError(error.c_str());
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

}  // namespace

BENCHMARK_MAIN();
