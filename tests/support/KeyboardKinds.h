// The kinds of keyboard a reply rule has to serve, as the simulated keyboard plays them: whether
// its replies come in the order of the requests, and which opcodes it echoes in its replies (all,
// or the named ones, the rest answered with zeros where the echo stands).
#pragma once

#include <cstdint>
#include <vector>

#include "link/CommandReport.h"
#include "sim/SimCommandHid.h"

namespace keyboardkinds {

struct Kind {
    const char* name;
    bool inOrder;
    bool echoesAll;
    std::vector<std::uint8_t> echoed;  // when not all
};

inline const Kind kKinds[] = {
    {"EchoesEachReplyAfterItsOwnDelay", false, true, {}},
    {"EchoesInOrder", true, true, {}},
    {"ZerosInOrder", true, false, {}},
    {"EchoesInformationAndSettingsZerosTheRestInOrder",
     true,
     false,
     {cmd::kOpReadDeviceInfo, cmd::kOpReadConfig}},
};

// The keyboard (and the receiver it answers through) answers as a keyboard of the kind does.
inline void Become(const Kind& kind, sim::SimCommandPair& keyboard) {
    for (sim::SimCommandPort* port :
         std::vector<sim::SimCommandPort*>{keyboard.device.get(), &keyboard.Receiver()}) {
        port->SetRepliesInOrder(kind.inOrder);
    }
    if (kind.echoesAll) {
        keyboard.device->SetEchoesRequest(true);
    } else {
        keyboard.device->SetEchoedOpcodes(kind.echoed);
    }
}

}  // namespace keyboardkinds
