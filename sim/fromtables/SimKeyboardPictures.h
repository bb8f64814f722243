// The keys of each keyboard picture of the skin as a simulated keyboard of that model holds them:
// one row per picture of every keyboard page (the full-size page has six, every other page one),
// with the picture's keys (program key indices) in the order of the keyboard's positions and the
// LED number of each position. Written with the pages by scripts/gen-keyboard-skin.py, so a
// model's simulated keyboard and its picture cannot drift apart.
#pragma once

#include <cstdint>
#include <span>

namespace simtables {

struct SimKeyboardPicture {
    const wchar_t* pageXml;  // as g_DevicePageTable names it
    int picture;             // the page's layout picture number
    std::span<const std::uint8_t> keys;
    std::span<const std::uint8_t> leds;
};

inline constexpr int g_SimKeyboardPictureCount = 23;
extern const SimKeyboardPicture g_SimKeyboardPictures[g_SimKeyboardPictureCount];

}  // namespace simtables
