// The hidraw backend's pieces that tests and tools reach directly.
#pragma once

#include <memory>
#include <string>

#include "platform/hid/Hid.h"

namespace hid {

// What sysfs says about one hidraw node ("hidraw5").
struct HidrawNodeInfo {
    std::string name;
    std::string hidDir;  // the HID device's sysfs folder (unique per plugged device)
    Attributes attributes;
    int interfaceNumber = -1;  // -1: not a USB interface
    std::shared_ptr<const ReportDescriptor> descriptor;
};

// Reads the node's identity and report descriptor under sysRoot ("/sys"). False when the node
// is gone or its descriptor does not parse.
bool ReadHidrawNodeInfo(const std::string& sysRoot, const std::string& name, HidrawNodeInfo& out);

// A hidraw backend over another sysfs tree and device folder, listing nodes from
// <sysRoot>/class/hidraw without udev and accepting plain files or FIFOs as nodes (tests).
std::shared_ptr<Backend> MakeHidrawBackendAt(const std::string& sysRoot,
                                             const std::string& devRoot);

}  // namespace hid
