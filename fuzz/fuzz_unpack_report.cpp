// fuzz-deps: link sim plat_hid
// Reports come from the devices: UnpackReport must decode any bytes into the items an open
// interface set up, or refuse them, without a crash or a read past the report.
// Byte 0 picks the interface (and report type), the rest is the report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/HidDevice.h"
#include "platform/core/DuiString.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"

namespace {

// Buttons in two ranges and a range of three values with physical limits, as a gamepad has.
const std::vector<std::uint8_t> kGamepad = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x02, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15,
    0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x19, 0x08, 0x29, 0x0A, 0x95, 0x03,
    0x81, 0x02, 0x95, 0x02, 0x81, 0x01, 0x85, 0x06, 0x05, 0x01, 0x19, 0x30, 0x29, 0x32, 0x15,
    0x81, 0x25, 0x7F, 0x35, 0x00, 0x46, 0xE8, 0x03, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0xC0};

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
            auto d = std::make_unique<CHidDevice>();
            if (d->Open(Utf8ToWide(p).c_str(), TRUE, TRUE, TRUE, FALSE)) {
                open.push_back(std::move(d));
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size < 2 || setup.open.empty()) {
        return 0;
    }
    CHidDevice& d = *setup.open[data[0] % setup.open.size()];
    std::vector<std::uint8_t> report(data + 1, data + size);
    if (report.size() > 0xFFFF) {
        report.resize(0xFFFF);
    }
    HidDataItem* items[3] = {d.m_pInputItems, d.m_pOutputItems, d.m_pFeatureItems};
    ULONG counts[3] = {d.m_nInputItems, d.m_nOutputItems, d.m_nFeatureItems};
    int t = (data[0] >> 4) % 3;
    CHidDevice::UnpackReport(report.data(), static_cast<USHORT>(report.size()),
                             static_cast<HIDP_REPORT_TYPE>(t), items[t], counts[t],
                             d.m_pPreparsedData);
    return 0;
}
