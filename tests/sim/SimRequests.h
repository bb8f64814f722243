// Requests of the command protocol as the host writes them, for the tests that talk to a
// simulated command device directly: a request with its payload at an offset, sealed with its
// checksum, and the same handed to the device.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/SimCommandDevice.h"
#include "sim/SimCommandProtocol.h"

namespace simrequests {

// The request: report id 4, the opcode, the payload's length and its offset.
inline sim::CommandBytes Request(std::uint8_t opcode, std::uint16_t offset = 0,
                                 const std::vector<std::uint8_t>& payload = {}) {
    sim::CommandBytes r{};
    r[0] = 0x04;
    r[3] = opcode;
    r[4] = static_cast<std::uint8_t>(std::min<std::size_t>(payload.size(), 56));
    r[5] = static_cast<std::uint8_t>(offset & 0xFF);
    r[6] = static_cast<std::uint8_t>(offset >> 8);
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 56), r.begin() + 8);
    sim::SealReport(r);
    return r;
}

// Writes the request to the device as the host does.
inline void Send(sim::SimCommandPort& device, std::uint8_t opcode, std::uint16_t offset = 0,
                 const std::vector<std::uint8_t>& payload = {}) {
    const sim::CommandBytes r = Request(opcode, offset, payload);
    device.OnOutputReport(r.data(), r.size());
}

}  // namespace simrequests
