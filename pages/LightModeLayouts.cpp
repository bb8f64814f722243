/*
 * Holds the per-mode panel tables as constexpr arrays and hands them out as spans, with the
 * caption-key pairs for the direction options. The mouse and pad/headset rows are PanelRow values
 * assembled from a few shared named rows. Keyboard rows start from Kb, which gives the
 * keyboard-only panels their usual state, and small constexpr helpers then each change one or two
 * flags. kCaptions is indexed by the DirectionCaptions value, so the enum's order and the array's
 * order must stay the same.
 */
#include "pages/LightModeLayouts.h"

namespace pages {

namespace {

// These short names keep each row readable as a line of flags in PanelRow's field order, which is
// the order of the column header above kFull.
constexpr bool Y = true;
constexpr bool N = false;

//                               7c col pal bri spd dir same
constexpr PanelRow kFull{Y, Y, Y, Y, Y, Y, N};
// Rows ending in Y offer the same-mode option; kNoColor and kNoColorOwn differ only in that flag,
// as do kNothing and kNothingSame.
constexpr PanelRow kNoColor{N, N, N, Y, Y, N, Y};
constexpr PanelRow kColorSame{Y, Y, Y, Y, Y, N, Y};
constexpr PanelRow kStatic{N, Y, Y, Y, N, N, Y};
constexpr PanelRow kNoColorOwn{N, N, N, Y, Y, N, N};
constexpr PanelRow kNothing{N, N, N, N, N, N, N};
constexpr PanelRow kNothingSame{N, N, N, N, N, N, Y};

// Indexed by mouse mode 0-9. The eleventh row, kNothing, serves every higher mode, so a new mode
// has to be inserted before it.
constexpr PanelRow kMouse[] = {
    kFull,         // 0
    kNoColor,      // 1
    kColorSame,    // 2
    kStatic,       // 3
    kColorSame,    // 4
    kFull,         // 5
    kColorSame,    // 6
    kNoColorOwn,   // 7
    kNoColorOwn,   // 8
    kNothingSame,  // 9
    kNothing,      // above 9
};

// Mouse pads and headsets share one table. Modes 0-4 match the mouse's rows, modes 5-7 show
// nothing, mode 8 offers only the same-mode option, and the tenth row serves every mode above 8.
constexpr PanelRow kPadAndHeadset[] = {
    kFull,         // 0
    kNoColor,      // 1
    kColorSame,    // 2
    kStatic,       // 3
    kColorSame,    // 4
    kNothing,      // 5
    kNothing,      // 6
    kNothing,      // 7
    kNothingSame,  // 8
    kNothing,      // above 8
};

using C = DirectionCaptions;

// A keyboard row from the panel states; the keyboard-only panels take their usual state.
constexpr KeyboardRow Kb(bool c7, bool col, bool pal, bool bri, bool spd, bool spdShown, bool dir,
                         bool same = false, C captions = C::kRightLeft) {
    // Positional initialisation in KeyboardRow's field order: customShown, zzccShown and
    // audioModeShown off, colorLayoutEnabled and colorAdjustShown on, colorTabPage 0. Reordering
    // the struct's fields would silently change every keyboard row.
    return KeyboardRow{c7,    col,   pal,  bri,  spd,   spdShown, dir,     same,
                       false, false, true, true, false, 0,        captions};
}
// Each helper takes a row by value and returns the changed copy, so helpers nest
// (WithZones(ColorPanelOff(...)) for mode 17) and still work in constant initialisers.
constexpr KeyboardRow ColorPanelOff(KeyboardRow row) {
    row.colorLayoutEnabled = false;
    row.colorAdjustShown = false;
    return row;
}
constexpr KeyboardRow AdjustHidden(KeyboardRow row) {
    row.colorAdjustShown = false;
    return row;
}
constexpr KeyboardRow ColorLayoutDisabled(KeyboardRow row) {
    row.colorLayoutEnabled = false;
    return row;
}
constexpr KeyboardRow WithZones(KeyboardRow row) {
    row.zzccShown = true;
    return row;
}
constexpr KeyboardRow WithCustom(KeyboardRow row) {
    row.customShown = true;
    return row;
}
// Only the music row goes through here, so it is the one row that switches the colour tab layout
// to page 1; every other row keeps page 0.
constexpr KeyboardRow WithAudio(KeyboardRow row) {
    row.audioModeShown = true;
    row.colorTabPage = 1;
    return row;
}

// kOff turns off and hides each panel Kb takes, but keeps Kb's defaults of an enabled colour
// layout with its adjust panel shown. Mode 28 differs from it only in offering the same-mode
// option.
constexpr KeyboardRow kOff = Kb(N, N, N, N, N, N, N);
constexpr KeyboardRow kEffect = Kb(Y, Y, Y, Y, Y, Y, N);
constexpr KeyboardRow kEffectDir = Kb(Y, Y, Y, Y, Y, Y, Y);

// Indexed by keyboard mode 0-30, with a 32nd catch-all row. Kb's eighth argument is the same-mode
// flag and the ninth selects the captions. For example, mode 3 has every panel on, no same-mode
// option and clockwise captions.
constexpr KeyboardRow kKeyboard[] = {
    kOff,                                                          // 0: user light sequence
    kEffectDir,                                                    // 1
    kEffectDir,                                                    // 2
    Kb(Y, Y, Y, Y, Y, Y, Y, N, C::kClockwise),                     // 3
    ColorPanelOff(Kb(N, N, N, Y, Y, Y, N, Y)),                     // 4: spectrum
    Kb(Y, Y, Y, Y, Y, Y, N, Y),                                    // 5: breathing
    Kb(Y, Y, Y, Y, N, N, N, Y),                                    // 6: static
    kEffect,                                                       // 7
    kEffect,                                                       // 8
    kEffect,                                                       // 9
    kEffect,                                                       // 10
    ColorPanelOff(Kb(N, N, N, Y, Y, Y, N)),                        // 11
    AdjustHidden(Kb(N, N, N, Y, Y, Y, Y, N, C::kDownUp)),          // 12
    kEffect,                                                       // 13
    kEffect,                                                       // 14
    kEffect,                                                       // 15
    kEffect,                                                       // 16
    WithZones(ColorPanelOff(Kb(N, N, N, Y, Y, N, N))),             // 17: zones
    ColorPanelOff(Kb(N, N, N, Y, Y, Y, Y, N, C::kOutsideInside)),  // 18
    WithCustom(Kb(N, Y, Y, Y, N, N, N)),                           // 19: custom colours
    kOff,                                                          // 20
    Kb(Y, Y, Y, Y, Y, Y, Y, N, C::kUpDown),                        // 21
    kEffect,                                                       // 22
    Kb(Y, Y, Y, Y, Y, Y, N, Y),                                    // 23: blinking
    Kb(Y, Y, Y, Y, Y, Y, Y, N, C::kClockwise),                     // 24
    kEffect,                                                       // 25
    ColorLayoutDisabled(Kb(N, N, N, Y, Y, Y, N)),                  // 26: breathing four colours
    Kb(N, N, N, Y, Y, Y, N),                                       // 27: blinking four colours
    Kb(N, N, N, N, N, N, N, Y),                                    // 28: off
    WithAudio(Kb(Y, Y, Y, Y, N, N, Y)),                            // 29: music
    ColorLayoutDisabled(Kb(N, N, N, Y, N, N, N)),                  // 30: outside colour
    kOff,                                                          // above 30
};

struct CaptionPair {
    const wchar_t* first;
    const wchar_t* second;
};
// Entries follow DirectionCaptions' enumerator order (kRightLeft first, kUpDown fifth); kDownUp
// and kUpDown hold the same two keys in swapped order.
constexpr CaptionPair kCaptions[] = {
    {L"light_set_right_to_left_text", L"light_set_left_to_right_text"},
    {L"light_set_clockwise_text", L"light_set_anticlockwise_text"},
    {L"light_set_down_to_up_text", L"light_set_up_to_down_text"},
    {L"light_set_outside_to_inside_text", L"light_set_inside_to_outside_text"},
    {L"light_set_up_to_down_text", L"light_set_down_to_up_text"},
};

}  // namespace

// Expects one of the five enumerators, whose value is used directly as the index into kCaptions.
const wchar_t* FirstCaptionKey(DirectionCaptions captions) {
    return kCaptions[static_cast<int>(captions)].first;
}

const wchar_t* SecondCaptionKey(DirectionCaptions captions) {
    return kCaptions[static_cast<int>(captions)].second;
}

// The span covers the whole array, so its last element is the catch-all row.
std::span<const PanelRow> MousePanelRows() {
    return kMouse;
}

std::span<const PanelRow> PadAndHeadsetPanelRows() {
    return kPadAndHeadset;
}

std::span<const KeyboardRow> KeyboardRows() {
    return kKeyboard;
}

}  // namespace pages
