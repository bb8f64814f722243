// Key and mouse code tables shared by the macro recorder, the macro action rows, the key
// assignment page, the main window's single-key capture and the keyboard device object.
//
// Keys and mouse events are named everywhere by their row index into these constant tables.
// Row i of KeyScanTable, KeyCodeTable and KeyNameTable is the same key; only rows 0 to 112 have a
// scan code (the others, media, system, macro and function keys, cannot be recorded).
// There is exactly one instance of each table (KeyTables.cpp); readers index it directly.
#pragma once

#include "platform/core/Types.h"

// The "Type" of a macro event. On the device the type byte holds it in bits 0 to 6, with bit 7
// set for a press ("Action" "down").
enum MacroEventType : int {
    MacroEventMouseButton = 1,  // "Button": 1 left, 2 right, 4 middle, 8 back, 16 forward
    MacroEventMouseOther2 = 2,  // never produced by the editor; may come back from a device
    MacroEventMouseOther3 = 3,  // or an import and is shown as a mouse row without a name
    MacroEventMoveX = 4,        // "Button": distance; "down" left, "up" right
    MacroEventMoveY = 5,        // "Button": distance; "down" up, "up" down
    MacroEventModifier = 9,     // "Button": modifier bit (1 LCtrl ... 128 RWin)
    MacroEventKey = 10,         // "Button": usage of the HID Keyboard/Keypad page
};

// Bit 7 of a type byte: a press or, for a move, left and up. The low seven bits are the type.
inline constexpr BYTE MacroEventPressBit = 0x80;
inline constexpr BYTE MacroEventTypeMask = 0x7F;

// Smallest delay in milliseconds that a saved event and the fixed delay may have.
inline constexpr int g_MinMacroDelay = 10;

// Kinds of a KeyCodeTable row.
enum KeyCodeKind : BYTE {
    KeyKindKeyboard = 0x20,  // value 1 modifier bit (0 for other keys), value 2 HID usage
    KeyKindConsumer = 0x30,  // 16-bit usage of the HID Consumer page, low byte first
    KeyKindSystem = 0x40,    // value 1: 1 power, 2 sleep, 4 wake up
    KeyKindFunction = 0xA0,  // value 1: 0x01 FN, 0x1B GM
    KeyKindMacro = 0xD0,     // value 1 0xA2, value 2 the macro key number
};

// A key as the low-level keyboard hook reports it: set-1 scan code and extended flag.
struct KeyScanRecord {
    BYTE ScanCode;
    BYTE Extended;  // 0 or 1
};

// A key's codes by kind (see KeyCodeKind).
struct KeyCodeRecord {
    BYTE Kind;
    BYTE Value1;
    BYTE Value2;
};

// A mouse event: window message (or the move axis 4/5), button bit and type byte.
struct MouseCodeRecord {
    WORD Message;
    BYTE ButtonBit;
    BYTE TypeByte;
};

inline constexpr int KeyScanTableCount = 113;
inline constexpr int KeyCodeTableCount = 142;
inline constexpr int KeyNameTableCount = KeyCodeTableCount;
inline constexpr int MouseCodeTableCount = 15;
inline constexpr int MouseActionNameTableCount = 16;
inline constexpr int MouseButtonNameTableCount = 5;

// Rows 0 to 7 are the modifiers (left Ctrl, Shift, Alt, Win, then the right ones), recorded as
// MacroEventModifier; the keys from row 8 on are recorded as MacroEventKey.
inline constexpr int KeyModifierRowCount = 8;

extern const KeyScanRecord KeyScanTable[KeyScanTableCount];
extern const KeyCodeRecord KeyCodeTable[KeyCodeTableCount];
// Language keys of the key names; a label that names a key holds this key as its text.
extern const wchar_t* const KeyNameTable[KeyNameTableCount];

extern const MouseCodeRecord MouseCodeTable[MouseCodeTableCount];
// Entry i names MouseCodeTable row i; the 16th entry is "mouse_text".
extern const wchar_t* const MouseActionNameTable[MouseActionNameTableCount];
// The five buttons: left, middle, right, forward, back.
extern const wchar_t* const MouseButtonNameTable[MouseButtonNameTableCount];

// The first KeyScanTable row whose scan code and extended flag both equal the arguments, or -1.
// extended is the flag itself (bit 0 of the hook's flags, not the whole flags word); any
// non-zero value counts as set.
int FindKeyScanRow(int scanCode, int extended);
