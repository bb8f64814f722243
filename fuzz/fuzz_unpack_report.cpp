// fuzz-deps: link sim plat_hid
// Reports come from the devices, and so do the descriptors that say how to read them:
// UnpackReport must decode any bytes into the items an open interface set up from any descriptor
// that parses, or refuse them, without a crash or a read past the report.
//
// Layout of an input:
//   byte 0   bit 7 clear: one of the program's own simulated interfaces (byte 0 modulo their
//            number). Bit 7 set: the input carries the descriptor: its length in bytes 1 and 2
//            (big-endian, cut to what follows), then the descriptor, plugged in as a device of
//            its own with each of its top-level collections opened.
//   then     reports, each a type byte (modulo 3), a length byte (0: all that follows) and the
//            report; every report is unpacked into every opened collection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/HidDevice.h"
#include "platform/core/DuiString.h"
#include "platform/hid/ReportDescriptor.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"

namespace {

// Buttons in two ranges and a range of three values with physical limits, as a gamepad has.
const std::vector<std::uint8_t> kGamepad = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x02, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15,
    0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x19, 0x08, 0x29, 0x0A, 0x95, 0x03,
    0x81, 0x02, 0x95, 0x02, 0x81, 0x01, 0x85, 0x06, 0x05, 0x01, 0x19, 0x30, 0x29, 0x32, 0x15,
    0x81, 0x25, 0x7F, 0x35, 0x00, 0x46, 0xE8, 0x03, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0xC0};

// Collections opened per carried descriptor: enough for every real interface, few enough that a
// descriptor of hundreds of collections does not make one input take long.
constexpr std::size_t kMaxOpenCollections = 16;
constexpr int kMaxReports = 32;

std::unique_ptr<CHidDevice> OpenPath(const std::string& path) {
    auto d = std::make_unique<CHidDevice>();
    if (path.empty() || !d->Open(Utf8ToWide(path).c_str(), TRUE, TRUE, TRUE, FALSE)) {
        return nullptr;
    }
    return d;
}

struct Setup {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    std::vector<std::unique_ptr<CHidDevice>> open;

    Setup() {
        hid::SetBackend(bus);
        auto kb = std::make_shared<sim::SimDevice>(sim::KeyboardSpec());
        auto hs = std::make_shared<sim::SimDevice>(sim::HeadsetSpec());
        sim::DeviceSpec g;
        g.vendorId = 1;
        g.productId = 2;
        g.interfaces.push_back(sim::InterfaceSpec{0, kGamepad, {}});
        auto pad = std::make_shared<sim::SimDevice>(g);
        bus->Plug(kb);
        bus->Plug(hs);
        bus->Plug(pad);
        const std::string paths[] = {bus->PathOf(kb, 0, 0), bus->PathOf(kb, 1, 1),
                                     bus->PathOf(kb, 1, 3), bus->PathOf(kb, 1, 4),
                                     bus->PathOf(hs, 3, 0), bus->PathOf(pad, 0, 0)};
        for (const auto& p : paths) {
            if (auto d = OpenPath(p)) {
                open.push_back(std::move(d));
            }
        }
    }
};

void UnpackAll(const std::vector<CHidDevice*>& devices, const std::uint8_t* data,
               std::size_t size) {
    for (int n = 0; n < kMaxReports && size >= 2; ++n) {
        const int t = data[0] % hid::kReportTypeCount;
        std::size_t length = data[1] == 0 ? size - 2 : std::min<std::size_t>(data[1], size - 2);
        const std::uint8_t* start = data + 2;
        data += 2 + length;
        size -= 2 + length;
        if (length == 0) {
            continue;
        }
        // Copied so that a read past the report's end is caught.
        std::vector<std::uint8_t> report(start, start + std::min<std::size_t>(length, 0xFFFF));
        for (CHidDevice* d : devices) {
            HidDataItem* items[3] = {d->m_pInputItems, d->m_pOutputItems, d->m_pFeatureItems};
            ULONG counts[3] = {d->m_nInputItems, d->m_nOutputItems, d->m_nFeatureItems};
            CHidDevice::UnpackReport(report.data(), static_cast<USHORT>(report.size()),
                                     static_cast<HIDP_REPORT_TYPE>(t), items[t], counts[t],
                                     d->m_pPreparsedData);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size < 1 || setup.open.empty()) {
        return 0;
    }
    if ((data[0] & 0x80) == 0) {
        UnpackAll({setup.open[data[0] % setup.open.size()].get()}, data + 1, size - 1);
        return 0;
    }
    if (size < 3) {
        return 0;
    }
    const std::size_t length =
        std::min<std::size_t>((std::size_t{data[1]} << 8) | data[2], size - 3);
    std::vector<std::uint8_t> descriptor(data + 3, data + 3 + length);
    hid::ReportDescriptor parsed;
    if (!hid::ParseReportDescriptor(descriptor.data(), descriptor.size(), parsed)) {
        return 0;
    }
    sim::DeviceSpec shape;
    shape.vendorId = 0x1234;
    shape.productId = 0x5678;
    shape.interfaces.push_back(sim::InterfaceSpec{0, std::move(descriptor), {}});
    auto device = std::make_shared<sim::SimDevice>(shape);
    if (!setup.bus->Plug(device)) {
        return 0;
    }
    std::vector<std::unique_ptr<CHidDevice>> open;
    std::vector<CHidDevice*> devices;
    const std::size_t collections = parsed.collections.size();
    for (std::size_t c = 0; c < collections && c < kMaxOpenCollections; ++c) {
        const int number = collections == 1 ? 0 : static_cast<int>(c + 1);
        if (auto d = OpenPath(setup.bus->PathOf(device, 0, number))) {
            devices.push_back(d.get());
            open.push_back(std::move(d));
        }
    }
    UnpackAll(devices, data + 3 + length, size - 3 - length);
    open.clear();
    setup.bus->Unplug(device);
    return 0;
}
