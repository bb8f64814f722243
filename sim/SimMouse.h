// What the simulated mouse does besides answering commands: its recoil memory read back as the
// four gun records it holds, and a battery that drains on battery and fills on the charger. The
// mouse itself is MakeSimMouse (SimCommandHid.h): the command memory behind its receiver, whose
// notifications (0x0401 settings changed, 0x0403 a reactive light trigger, 0x10xx the active slot,
// 0x11xx the slot and the DPI stage) go out with SimCommandHidDevice::Notify on the receiver.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/SimCommandDevice.h"
#include "sim/SimCommandProtocol.h"

namespace sim {

// One recoil event as the mouse keeps it: delay (16-bit), type with the press bit, code.
struct SimRecoilEvent {
    std::uint16_t delay = 0;
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    bool operator==(const SimRecoilEvent&) const = default;
};

// The recoil memory as the mouse reads it: valid when it starts with 0x55AA, holds four guns, its
// size field covers the header and every record lies inside it. The records' reserved bytes and
// the header's are reported so a test can see they are zero.
struct SimRecoilMemory {
    bool valid = false;
    std::uint16_t size = 0;
    std::uint16_t guns = 0;
    std::array<std::uint16_t, 4> offsets{};
    std::array<std::vector<SimRecoilEvent>, 4> events;
    bool reservedZero = true;
};
SimRecoilMemory ReadRecoilMemory(const SimCommandMemory& memory);

// The battery: on battery (power byte 1 = 2) each step takes one percent until 0; charging (1)
// each step adds one until 100, where the state becomes full (0); full stays. Plugging in or out
// sets the state.
void StepBattery(SimCommandDevice& device, int steps = 1);
void SetCharging(SimCommandDevice& device, bool charging);

}  // namespace sim
