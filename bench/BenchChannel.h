// A command channel of the benchmarks opened on a device of the simulated bus, as a device's
// arrival opens it.
#pragma once

#include <memory>
#include <string>

#include "link/HidCommandChannel.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace benchchannel {

// Opens a collection of the plugged device (the command collection of interface 1 unless told
// otherwise) as the channel's wired interface (link mode 1) or its receiver interface (link mode
// 2); whether it opened. A channel that did not open stays closed.
inline bool Open(CHidCommandChannel& ch, sim::SimBus& bus,
                 const std::shared_ptr<sim::SimDevice>& device, bool receiver = false,
                 int interfaceNumber = 1,
                 int collection = sim::SimCommandHidDevice::kCommandCollection) {
    const std::string path = bus.PathOf(device, interfaceNumber, collection);
    const std::wstring wide(path.begin(), path.end());
    CHidDevice& hid = receiver ? ch.m_receiverHid : ch.m_wiredHid;
    if (path.empty() || !hid.Open(wide.c_str(), TRUE, TRUE, TRUE, FALSE)) {
        return false;
    }
    ch.m_bOpened = 1;
    ch.SetLinkMode(receiver ? 2 : 1);
    return true;
}

}  // namespace benchchannel
