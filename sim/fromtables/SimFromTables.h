// Simulated devices made from the interface table: every vendor/product pair of the table becomes
// a simulated device whose interfaces, collections, usage pages and usages are the table's rows,
// so a row and its simulated device cannot drift apart. Devices with a command collection answer
// the command protocol; a keyboard and its receiver share one memory.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Types.h"
#include "sim/SimBus.h"
#include "sim/SimCommandDevice.h"
#include "sim/SimDevice.h"

namespace simtables {

// The distinct (vendor id, product id) pairs of g_HidInterfaceTable, in table order.
std::vector<std::pair<WORD, WORD>> TableDeviceIds();

// The descriptor set of one table device: its rows, with the standard collections filling the
// positions no row names. Empty interfaces when the table has no row for the pair.
sim::DeviceSpec SpecFromTable(WORD vendorId, WORD productId, WORD version = 0x0100);

// One model as simulated devices: the wired device (when the model has one), its receiver (when
// it has one), and the memory both answer from (null for a device without a command collection).
struct SimModel {
    std::shared_ptr<sim::SimDevice> wired;
    std::shared_ptr<sim::SimDevice> receiver;
    std::shared_ptr<sim::SimCommandDevice> memory;
};

// The devices of g_DeviceModelTable row modelRow; empty when the row is out of range.
SimModel MakeModel(int modelRow);

// Plugs what the program shows when it runs on simulated devices without a devices file: the
// first keyboard model with its receiver, the mouse, the mouse pad and the headset. Returns the
// models plugged (kept alive by the bus as well).
std::vector<SimModel> PlugDefaultDevices(sim::SimBus& bus, std::string* error = nullptr);

}  // namespace simtables
