// bench-deps: link sim plat_hid
// The device-watch thread lists every HID interface on each device change (every 250 ms while a
// device needs another try), and probes the attached ones: one pass over 30 interfaces has to stay
// well under 400 us.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/HidDevice.h"
#include "platform/hid/Hidraw.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"

namespace fs = std::filesystem;

namespace {

// Five keyboards: 5 x (1 + 5 collections) = 30 interfaces.
std::shared_ptr<sim::SimBus> ThirtyInterfaces() {
    auto bus = sim::SimBus::Create();
    for (int i = 0; i < 5; ++i) {
        bus->Plug(std::make_shared<sim::SimDevice>(
            sim::KeyboardSpec(0x3738, static_cast<std::uint16_t>(186 + 2 * i))));
    }
    return bus;
}

void BM_SimEnumeratePass(benchmark::State& state) {
    auto bus = ThirtyInterfaces();
    hid::SetBackend(bus);
    CHidDevice watch;
    for (auto _ : state) {
        watch.EnumDevices();
        while (LPCWSTR p = watch.GetNextDevicePath()) {
            benchmark::DoNotOptimize(p);
        }
        watch.FreeDevicePaths();
    }
    state.counters["interfaces"] = 30;
    hid::SetBackend(nullptr);
}
BENCHMARK(BM_SimEnumeratePass)->Unit(benchmark::kMicrosecond);

void BM_SimProbe30(benchmark::State& state) {
    auto bus = ThirtyInterfaces();
    std::vector<hid::InterfaceInfo> list;
    bus->Enumerate(list);
    for (auto _ : state) {
        for (const auto& i : list) {
            benchmark::DoNotOptimize(bus->Probe(i.path));
        }
    }
}
BENCHMARK(BM_SimProbe30)->Unit(benchmark::kMicrosecond);

// The hidraw backend over a sysfs tree of six USB interfaces with five collections each, in a
// temporary folder: the cost of the sysfs walk, the cache and the path building.
struct FakeSysfs {
    fs::path root;
    FakeSysfs() {
        char tmpl[] = "/tmp/korvane-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        auto write = [](const fs::path& p, const std::string& s) {
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << s;
        };
        auto desc = sim::BuildReportDescriptor(sim::StandardInterface1(true));
        fs::create_directories(root / "dev");
        for (int n = 0; n < 6; ++n) {
            fs::path usb = root / "sys/devices/usb1" / ("1-" + std::to_string(n));
            write(usb / "idVendor", "3738\n");
            write(usb / "idProduct", "00ba\n");
            write(usb / "bcdDevice", "0100\n");
            fs::path iface = usb / ("1-" + std::to_string(n) + ":1.1");
            write(iface / "bInterfaceNumber", "01\n");
            fs::path hidDir = iface / ("0003:3738:00BA.000" + std::to_string(n));
            write(hidDir / "uevent", "HID_ID=0003:00003738:000000BA\n");
            write(hidDir / "report_descriptor", std::string(desc.begin(), desc.end()));
            std::string name = "hidraw" + std::to_string(n);
            fs::create_directories(root / "sys/class/hidraw" / name);
            fs::create_directory_symlink(hidDir, root / "sys/class/hidraw" / name / "device");
            std::ofstream(root / "dev" / name);
        }
    }
    ~FakeSysfs() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_HidrawSysfsPass(benchmark::State& state) {
    FakeSysfs tree;
    auto backend =
        hid::MakeHidrawBackendAt((tree.root / "sys").string(), (tree.root / "dev").string());
    std::vector<hid::InterfaceInfo> list;
    for (auto _ : state) {
        backend->Enumerate(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["interfaces"] = static_cast<double>(list.size());
}
BENCHMARK(BM_HidrawSysfsPass)->Unit(benchmark::kMicrosecond);

// The same tree with a new backend each pass: nothing cached, every descriptor read and parsed
// (the first pass after start or after all devices were plugged in).
void BM_HidrawSysfsColdPass(benchmark::State& state) {
    FakeSysfs tree;
    std::vector<hid::InterfaceInfo> list;
    for (auto _ : state) {
        auto backend =
            hid::MakeHidrawBackendAt((tree.root / "sys").string(), (tree.root / "dev").string());
        backend->Enumerate(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["interfaces"] = static_cast<double>(list.size());
}
BENCHMARK(BM_HidrawSysfsColdPass)->Unit(benchmark::kMicrosecond);

// The real system through udev (however many nodes this machine has, often none).
void BM_HidrawSystemPass(benchmark::State& state) {
    auto backend = hid::MakeHidrawBackend();
    std::vector<hid::InterfaceInfo> list;
    for (auto _ : state) {
        backend->Enumerate(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["interfaces"] = static_cast<double>(list.size());
}
BENCHMARK(BM_HidrawSystemPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
