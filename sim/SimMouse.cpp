/*
 * Reads the mouse's recoil area back as structured gun records and steps its battery state in the
 * command memory. ReadRecoilMemory validates the header and each record in turn, and stops at the
 * first bad one with valid still false. StepBattery and SetCharging work through EditMemory on
 * power[0] (the percent) and power[1] (the state: 2 on battery, 1 charging, 0 full).
 */
#include "sim/SimMouse.h"

namespace sim {

namespace {

// Little-endian: bytes AA 55 read as 0x55AA.
std::uint16_t U16At(const std::vector<std::uint8_t>& mem, std::size_t at) {
    return static_cast<std::uint16_t>(mem[at] | (mem[at + 1] << 8));
}

}  // namespace

SimRecoilMemory ReadRecoilMemory(const SimCommandMemory& memory) {
    SimRecoilMemory r;
    const std::vector<std::uint8_t>& mem = memory.shoot;
    if (mem.size() < 24 || U16At(mem, 0) != 0x55AA) {
        return r;
    }
    r.size = U16At(mem, 2);
    r.guns = U16At(mem, 4);
    if (r.guns != 4 || r.size < 24 || r.size > mem.size()) {
        return r;
    }
    // Bytes 6..15 of the 24-byte header are reserved. The four record offsets follow at bytes
    // 16..23.
    for (std::size_t i = 6; i < 16; ++i) {
        r.reservedZero = r.reservedZero && mem[i] == 0;
    }
    for (std::size_t g = 0; g < 4; ++g) {
        const std::uint16_t at = U16At(mem, 16 + 2 * g);
        r.offsets[g] = at;
        // Each record needs its 4-byte head inside size. A record at 24 with 2 events needs size
        // at least 24 + 4 + 8 = 36.
        if (at < 24 || at + 4u > r.size) {
            return r;
        }
        const std::uint16_t count = U16At(mem, at);
        r.reservedZero = r.reservedZero && mem[at + 2] == 0 && mem[at + 3] == 0;
        if (at + 4u + 4u * count > r.size) {
            return r;
        }
        for (std::size_t e = 0; e < count; ++e) {
            const std::size_t p = at + 4 + 4 * e;
            r.events[g].push_back({U16At(mem, p), mem[p + 2], mem[p + 3]});
        }
    }
    r.valid = true;
    return r;
}

void StepBattery(SimCommandDevice& device, int steps) {
    device.EditMemory([steps](SimCommandMemory& m) {
        for (int i = 0; i < steps; ++i) {
            if (m.power[1] == 2 && m.power[0] > 0) {
                --m.power[0];
            } else if (m.power[1] == 1) {
                if (m.power[0] < 100) {
                    ++m.power[0];
                }
                if (m.power[0] >= 100) {
                    m.power[1] = 0;
                }
            }
        }
    });
}

void SetCharging(SimCommandDevice& device, bool charging) {
    device.EditMemory([charging](SimCommandMemory& m) {
        // Plugging in at 100 percent goes straight to full. Unplugging always sets the state to
        // battery.
        m.power[1] = charging ? (m.power[0] >= 100 ? 0 : 1) : 2;
    });
}

}  // namespace sim
