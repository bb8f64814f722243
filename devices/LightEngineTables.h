// The read-only tables of the software lighting: the colour wheel, the four fixed colours, the
// breath and wave curves, the brightness levels and the speed tables. Filled at compile time;
// every index a caller takes from a file or a device must be clamped first (SpeedIndex,
// LevelIndex), and every byte index of the colour wheel is valid.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/Types.h"

namespace devices {

struct Rgb {
    BYTE r;
    BYTE g;
    BYTE b;
    bool operator==(const Rgb&) const = default;
};

// 256 entries: 0-191 the colour circle in six segments of 32, 192-255 repeat 0-63, so any byte
// indexes it. Entry 0 is (255, 1, 0), entry 191 (255, 0, 0).
extern const std::array<Rgb, 256> g_ColorWheel;
// The four colours of the four-colour effects, in order.
extern const std::array<Rgb, 4> g_FourColours;
// 128 breath steps: 0 up to 255 over entries 0-63, then back down.
extern const std::array<BYTE, 128> g_BreathCurve;
// 96 wave steps: 22 up to 255 over entries 0-47, then back down.
extern const std::array<BYTE, 96> g_WaveCurve;
// Brightness by the light state's level index 0-4.
inline constexpr std::array<BYTE, 5> g_BrightnessLevels = {0, 64, 128, 192, 255};

// Speed tables: 15 rows (usually chosen by the light mode) of 15 columns (the speed, 0 slowest to
// 4 fastest; columns 5-14 hold 0, so such a speed runs its step on every tick).
using SpeedTable = std::array<std::array<BYTE, 15>, 15>;
// The mouse light thread: every row 8, 6, 4, 2, 1 but row 5: 16, 12, 8, 4, 2.
extern const SpeedTable g_MouseLightTicks;
// The pad and headset light threads and rows 2-4 of the sequence stepper; row 0 times 200 ms is
// the half-period of the flash effects.
extern const SpeedTable g_LightTicks;
// The per-LED overlays: row 0 times 200 ms the overlay flash half-period, row 2 the overlay
// spectrum's tick count.
extern const SpeedTable g_OverlayTicks;

// The keyboard's own tick table: one row per keyboard light mode 0-30 (10, 8, 5, 3, 1; row 9
// ends in 2, row 30 is 1, 0, 0, 0, 0). Apart from g_LightTicks on purpose: the sequence stepper
// reads its row 1 for spectrum steps, while its other rows use g_LightTicks.
extern const std::array<std::array<BYTE, 15>, 31> g_LightTickTable;

// Speeds are clamped to the 15 columns (0-14); brightness level indexes to 0-4.
constexpr BYTE SpeedIndex(int speed) {
    return static_cast<BYTE>(speed < 0 ? 0 : speed > 14 ? 14 : speed);
}
constexpr BYTE LevelIndex(int level) {
    return static_cast<BYTE>(level < 0 ? 0 : level > 4 ? 4 : level);
}
constexpr BYTE LevelOf(int levelIndex) {
    return g_BrightnessLevels[LevelIndex(levelIndex)];
}

}  // namespace devices
