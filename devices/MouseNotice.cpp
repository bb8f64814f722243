/*
 * Turns one notification code into a kind and the slot and stage it carries; any other code keeps
 * kind None with slot and stage 0.
 */
#include "devices/MouseNotice.h"

#include <algorithm>

#include "devices/MousePage.h"

namespace devices {

MouseNotice DecodeMouseNotice(std::uint16_t code, bool receiver) {
    MouseNotice n;
    const int hi = code >> 8;
    const int lo = code & 0xFF;
    if (code == 0x0401) {
        n.kind = MouseNoticeKind::SettingsChanged;
    } else if (code == 0x0403 && !receiver) {
        n.kind = MouseNoticeKind::ReactiveTrigger;
    } else if (hi == 0x10) {
        n.kind = MouseNoticeKind::Slot;
        n.slot = lo & 0x0F;
    } else if (hi == 0x11) {
        n.kind = MouseNoticeKind::SlotAndStage;
        n.slot = lo & 0x0F;
        // Example: 0x1173 gives slot 3 and stage 7, clamped to 4.
        n.stage = std::min(lo >> 4, kMouseStages - 1);
    }
    return n;
}

}  // namespace devices
