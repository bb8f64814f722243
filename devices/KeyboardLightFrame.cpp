/*
 * Decides when the keyboard light thread renders and converts between per-key LED colours and the
 * device's packed RGB frame. KeyboardLightTicker adds up ticks and returns Sequence for modes
 * outside 1-30. It returns Render once the mode's threshold is reached, else None, and TicksToNext
 * reports the ticks left. Pack and Unpack map keys to frame positions through the given map, three
 * bytes each.
 */
#include "devices/KeyboardLightFrame.h"

#include <algorithm>

#include "devices/LightEngineTables.h"

namespace devices {

// Modes 20, 26 and 27 borrow the timing rows of 19, 5 and 23.
int KeyboardTickRow(int mode) {
    switch (mode) {
        case 20:
            return 19;
        case 26:
            return 5;
        case 27:
            return 23;
        default:
            return mode;
    }
}

KeyboardLightTicker::Action KeyboardLightTicker::Pass(unsigned ticks, int mode, int speed) {
    // Bounded: a thread held up for long renders once and goes on.
    count_ = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(count_) + ticks, 0xFFFF));
    if (mode == 0 || mode > 30 || mode < 0) {
        return Action::Sequence;
    }
    // Music renders every second tick whatever the speed.
    if (mode == 29) {
        if (count_ >= 2) {
            count_ = 0;
            return Action::Render;
        }
        return Action::None;
    }
    const int threshold =
        g_LightTickTable[static_cast<std::size_t>(KeyboardTickRow(mode))][SpeedIndex(speed)];
    // With threshold 4 and one tick per call, the fourth call renders; any ticks past the
    // threshold are dropped at the reset.
    if (count_ >= threshold) {
        count_ = 0;
        return Action::Render;
    }
    return Action::None;
}

int KeyboardLightTicker::TicksToNext(int mode, int speed) const {
    if (mode == 0 || mode > 30 || mode < 0) {
        return 1;
    }
    const int threshold =
        mode == 29
            ? 2
            : g_LightTickTable[static_cast<std::size_t>(KeyboardTickRow(mode))][SpeedIndex(speed)];
    // At least 1, even when the count is already past the threshold.
    return std::max(1, threshold - count_);
}

KeyboardFrame PackKeyboardFrame(std::span<const LedColor> leds,
                                const std::map<BYTE, BYTE>& positions, bool scaled) {
    KeyboardFrame frame{};
    for (const auto& [key, position] : positions) {
        // Skipped entries leave zeros in the frame.
        if (key >= leds.size() || position >= kKeyboardFrameLeds) {
            continue;
        }
        const LedColor& c = leds[key];
        const std::size_t at = static_cast<std::size_t>(position) * 3;
        if (scaled) {
            // Scaling folds brightness into the colour: red 200 at alpha 128 gives 200*128/256 =
            // 100.
            frame[at] = static_cast<BYTE>(c.Red * c.Alpha / 256);
            frame[at + 1] = static_cast<BYTE>(c.Green * c.Alpha / 256);
            frame[at + 2] = static_cast<BYTE>(c.Blue * c.Alpha / 256);
        } else {
            frame[at] = c.Red;
            frame[at + 1] = c.Green;
            frame[at + 2] = c.Blue;
        }
    }
    return frame;
}

void UnpackKeyboardFrame(const KeyboardFrame& frame, const std::map<BYTE, BYTE>& positions,
                         std::span<LedColor> leds) {
    for (const auto& [key, position] : positions) {
        if (key >= leds.size() || position >= kKeyboardFrameLeds) {
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(position) * 3;
        // Every unpacked colour gets alpha 255.
        leds[key] = {frame[at], frame[at + 1], frame[at + 2], 255};
    }
}

}  // namespace devices
