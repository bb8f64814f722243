// The 16-bit codes the mouse sends on its notification interfaces (report id 3, low byte first),
// decoded: 0x0401 its settings changed on the device (read them again); 0x0403 a reactive light
// trigger (the wired interface lights every LED; through the receiver it means nothing); 0x10xx
// the active profile slot became xx & 0x0F; 0x11xx the slot became xx & 0x0F and the current DPI
// stage xx >> 4 (clamped to the five stages). Anything else means nothing.
#pragma once

#include <cstdint>

namespace devices {

enum class MouseNoticeKind { None, SettingsChanged, ReactiveTrigger, Slot, SlotAndStage };

struct MouseNotice {
    MouseNoticeKind kind = MouseNoticeKind::None;
    int slot = 0;   // Slot, SlotAndStage
    int stage = 0;  // SlotAndStage
};

// receiver: the code came through the receiver's interface, where 0x0403 means nothing.
MouseNotice DecodeMouseNotice(std::uint16_t code, bool receiver);

}  // namespace devices
