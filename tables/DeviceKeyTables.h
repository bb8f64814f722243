// The factory key assignments of the keyboard's and the mouse's keys, by key index: the program's
// own numbering of the keys (the key buttons of the device picture, the key lists of the profiles).
// A device reports where each key sits by holding the same three bytes in its layout table, so
// these rows are also how the program finds a key's position on the device.
#pragma once

#include "tables/KeyTables.h"

inline constexpr int KeyboardDefaultKeyCount = 170;
// Only key indices below this reach the keyboard's key table.
inline constexpr int KeyboardWireKeyCount = 126;
inline constexpr int MouseDefaultKeyCount = 11;

// (type, value 1, value 2) of every keyboard key index. Rows 18, 19, 20, 104 and 126 to 169 are
// placeholders (20 00 00) that no key of the picture uses.
extern const KeyCodeRecord KeyboardDefaultKeyTable[KeyboardDefaultKeyCount];
// Left, right, middle, forward and back button, resolution up, down and cycle, GM key, resolution
// shift and fire key.
extern const KeyCodeRecord MouseDefaultKeyTable[MouseDefaultKeyCount];

// True for a placeholder row (20 00 00).
inline bool IsPlaceholderKeyRow(const KeyCodeRecord& row) {
    return row.Kind == 0x20 && row.Value1 == 0 && row.Value2 == 0;
}
