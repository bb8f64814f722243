// The keyboard light thread's pacing and the keyboard's light frames.
//
// KeyboardLightTicker decides, for one pass of the light thread, whether the current mode's
// renderer runs, the user light sequence steps, or nothing: it counts the light ticks (15.625 ms,
// LightTick.h) that began since the last render, and a mode renders when that count reaches the
// threshold of its row of the keyboard tick table at the speed (speeds 5-14 have threshold 0 and
// render every pass; a larger speed from the keyboard counts as 14). So speed 0 renders every
// 156.25 ms and speed 4 every tick. The music mode renders every 2nd tick at any speed; mode 0
// and modes above 30 step the sequence in every pass (one a tick).
//
// The frame functions pack LED colours into the keyboard's colour layout: 3 bytes (R, G, B) per
// device LED position, in a 512-byte page; a key whose position is 170 or above (255: no LED) is
// skipped, so nothing is written past the page. What goes to the keyboard is the first
// min(LED count, 170) x 3 bytes. FrameBackoff skips the frames of the next 200 ms after a failed
// send instead of stalling the caller.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>

#include "link/ProfileRecords.h"
#include "platform/core/Types.h"

namespace devices {

class KeyboardLightTicker {
public:
    enum class Action { None, Render, Sequence };

    void Start() { count_ = 0; }
    // One pass with the light ticks that began since the last pass.
    Action Pass(unsigned ticks, int mode, int speed);
    int Count() const { return count_; }
    // Light ticks until the next pass that renders or steps (at least 1).
    int TicksToNext(int mode, int speed) const;

private:
    int count_ = 0;
};

// The row of the keyboard tick table a built-in mode (1-30) uses.
int KeyboardTickRow(int mode);

inline constexpr int kKeyboardFramePage = 512;
inline constexpr int kKeyboardFrameLeds = kKeyboardFramePage / 3;  // 170
using KeyboardFrame = std::array<BYTE, kKeyboardFramePage>;

// Bytes sent for a keyboard announcing ledCount LEDs (information byte 5).
constexpr int KeyboardFrameBytes(int ledCount) {
    return (ledCount < 0 ? 0 : ledCount > kKeyboardFrameLeds ? kKeyboardFrameLeds : ledCount) * 3;
}

// The frame of leds (key position i at device position positions[i]); scaled: each channel
// times the LED's brightness >> 8, else the colour as it is. Keys without a position are skipped.
KeyboardFrame PackKeyboardFrame(std::span<const LedColor> leds,
                                const std::map<BYTE, BYTE>& positions, bool scaled);
// The LED colours of a frame read from the keyboard: every key with a position takes the
// position's R, G, B and brightness 255; keys without one keep theirs.
void UnpackKeyboardFrame(const KeyboardFrame& frame, const std::map<BYTE, BYTE>& positions,
                         std::span<LedColor> leds);

class FrameBackoff {
public:
    static constexpr DWORD kPauseMs = 200;
    // False while the pause after a failure runs.
    bool Ready(DWORD now) const { return !paused_ || now - failedAt_ >= kPauseMs; }
    // Records a send's result (1 is success).
    void Result(int result, DWORD now) {
        paused_ = result != 1;
        failedAt_ = now;
    }

private:
    bool paused_ = false;
    DWORD failedAt_ = 0;
};

}  // namespace devices
