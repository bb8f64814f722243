// Which lighting-page panels each light mode uses, per device kind, as data: the keyboard table
// (modes 0-30), the mouse table (0-9) and the table of mouse pads and headsets (0-8). A mode
// beyond a table uses its last row. The lighting page applies a row; nothing else reads them.
#pragma once

#include <cstdint>
#include <span>

namespace pages {

// The captions of the two direction options: the first goes to "deng_right_to_left_text", the
// second to "deng_left_to_right_text".
enum class DirectionCaptions : std::uint8_t {
    kRightLeft,      // right to left / left to right
    kClockwise,      // clockwise / anticlockwise
    kDownUp,         // bottom to top / top to bottom
    kOutsideInside,  // outside to inside / inside to outside
    kUpDown,         // top to bottom / bottom to top
};
const wchar_t* FirstCaptionKey(DirectionCaptions captions);
const wchar_t* SecondCaptionKey(DirectionCaptions captions);

// One row of the mouse, mouse-pad and headset tables: enabled state of the seven-colour option,
// the colour panel, the palette panel, the brightness, speed and direction panels, and whether the
// row offers the same-mode option.
struct PanelRow {
    bool sevenColor;
    bool color;
    bool palette;
    bool brightness;
    bool speed;
    bool direction;
    bool same;
};

// One row of the keyboard table. The direction panel's enabled and visible state go together.
struct KeyboardRow {
    bool sevenColor;
    bool color;
    bool palette;
    bool brightness;
    bool speedEnabled;
    bool speedShown;
    bool direction;
    bool same;
    bool customShown;         // "lightcustom_layout"
    bool zzccShown;           // "light_combo_ZZCCmodeSelectLayout"
    bool colorLayoutEnabled;  // "light_color_layout"
    bool colorAdjustShown;    // "light_color_adjust_layout"
    bool audioModeShown;      // "light_combo_AudiomodeSelectLayout"
    int colorTabPage;         // "light_color_tablayout"
    DirectionCaptions captions;
};

// The rows of the kinds, indexed by mode; the last row serves every mode beyond.
std::span<const PanelRow> MousePanelRows();
std::span<const PanelRow> PadAndHeadsetPanelRows();
std::span<const KeyboardRow> KeyboardRows();

}  // namespace pages
