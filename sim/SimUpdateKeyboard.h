// A wired keyboard with its update collection (interface 1, col05, report id 5) that behaves as
// the keyboard does during a firmware update. The other collections only record what they get.
#pragma once

#include <memory>

#include "sim/SimBus.h"
#include "sim/SimDevice.h"
#include "sim/SimUpdate.h"

namespace sim {

class SimUpdateKeyboard : public SimDevice {
public:
    static constexpr std::uint16_t kDefaultVid = 0x3738;
    static constexpr std::uint16_t kDefaultPid = 0x00D2;

    static std::shared_ptr<SimUpdateKeyboard> Create(std::uint16_t vid = kDefaultVid,
                                                     std::uint16_t pid = kDefaultPid);

    // Plugs the keyboard into the bus; the unplug fault takes it out of the same bus.
    bool PlugInto(const std::shared_ptr<SimBus>& bus, int port = -1);

    SimUpdateCollection& Update() { return update_; }

    void OnOutputReport(const WrittenReport& report) override;

private:
    explicit SimUpdateKeyboard(DeviceSpec shape);
    SimUpdateCollection update_;
    std::weak_ptr<SimBus> bus_;
};

}  // namespace sim
