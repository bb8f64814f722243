// One interface of a plugged simulated device as the HID layer sees it (internal to the bus).
#pragma once

#include <memory>

#include "platform/hid/Hid.h"

namespace sim {

class SimDevice;

class SimNode : public hid::Node {
public:
    // The device is held weakly, so a node does not keep its device alive. marked decides what
    // IsSimulated returns.
    SimNode(std::string nodeName, hid::Attributes attributes, int interfaceNumber,
            std::shared_ptr<const hid::ReportDescriptor> descriptor,
            std::weak_ptr<SimDevice> device, bool marked = true);

    hid::IoStatus WriteOutput(const std::uint8_t* report, std::size_t length, DWORD timeoutMs,
                              core::Event* abort) override;
    hid::IoStatus SetOutputReport(const std::uint8_t* report, std::size_t length) override;
    hid::IoStatus SetFeature(const std::uint8_t* report, std::size_t length) override;
    hid::IoStatus GetFeature(std::uint8_t* report, std::size_t length) override;
    bool IsSimulated() const override { return marked_; }

private:
    // The shared path that WriteOutput, SetOutputReport and SetFeature send through, with a
    // channel number for each.
    hid::IoStatus Send(const std::uint8_t* report, std::size_t length, int channel, DWORD timeoutMs,
                       core::Event* abort);
    std::weak_ptr<SimDevice> device_;
    bool marked_;
};

}  // namespace sim
