/*
 * Translates keys between three numberings: SDL scancodes to the virtual-key code, set-1 scan code
 * and extended flag that key records carry, and Linux kernel key codes to SDL scancodes. kRows
 * holds the first mapping, and kIndex, built at compile time, turns it into a direct array lookup.
 * kLinuxRows holds the second mapping and is searched linearly. Chaining the two takes a kernel
 * code to a key record: ScancodeOfLinuxKey gives 0 for an unlisted key, and TranslateScancode
 * rejects 0, so such a key yields no record.
 */
#include "platform/input/KeyCodes.h"

#include <SDL2/SDL_scancode.h>
#include <linux/input-event-codes.h>

#include <array>

namespace input {
namespace {

// One key. Several keys share a scan code and differ only in the extended flag: End and keypad 1
// are both 0x4F. Enter and keypad Enter are both 0x1C with vk 0x0D, so the flag alone tells those
// two apart.
struct Row {
    // The lookup key. Index keeps only the last row that names a scancode, so each value should
    // appear in one row.
    int sdl;
    DWORD vk;
    // Every value in kRows is below 0x80; a release is not encoded here but in the record's
    // LLKHF_UP flag.
    BYTE scan;
    // Becomes LLKHF_EXTENDED in the record that FeedKeyEvent builds.
    bool extended;
};

// Every key of a full-size keyboard (ANSI and ISO, with the Japanese, Korean and Brazilian
// keys), F13 to F24 and the usual media and browser keys. Scan codes are those the desktop's
// low-level keyboard hook reports, including its irregular cases: Pause is 0x45 without the
// extended flag while Num Lock is 0x45 with it, Print Screen is 0x37 extended (keypad * is 0x37
// plain), and right Shift is 0x36 with the extended flag.
constexpr Row kRows[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, 0x0D, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x09, 0x0F, false},
    {SDL_SCANCODE_SPACE, 0x20, 0x39, false},
    {SDL_SCANCODE_MINUS, 0xBD, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B, false},
    // The ISO key left of Enter sits where the ANSI backslash is and reports the same code.
    {SDL_SCANCODE_NONUSHASH, 0xDC, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29, false},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33, false},
    {SDL_SCANCODE_PERIOD, 0xBE, 0x34, false},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, 0x70, 0x3B, false},
    {SDL_SCANCODE_F2, 0x71, 0x3C, false},
    {SDL_SCANCODE_F3, 0x72, 0x3D, false},
    {SDL_SCANCODE_F4, 0x73, 0x3E, false},
    {SDL_SCANCODE_F5, 0x74, 0x3F, false},
    {SDL_SCANCODE_F6, 0x75, 0x40, false},
    {SDL_SCANCODE_F7, 0x76, 0x41, false},
    {SDL_SCANCODE_F8, 0x77, 0x42, false},
    {SDL_SCANCODE_F9, 0x78, 0x43, false},
    {SDL_SCANCODE_F10, 0x79, 0x44, false},
    {SDL_SCANCODE_F11, 0x7A, 0x57, false},
    {SDL_SCANCODE_F12, 0x7B, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_INSERT, 0x2D, 0x52, true},
    {SDL_SCANCODE_HOME, 0x24, 0x47, true},
    {SDL_SCANCODE_PAGEUP, 0x21, 0x49, true},
    {SDL_SCANCODE_DELETE, 0x2E, 0x53, true},
    {SDL_SCANCODE_END, 0x23, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, true},
    {SDL_SCANCODE_RIGHT, 0x27, 0x4D, true},
    {SDL_SCANCODE_LEFT, 0x25, 0x4B, true},
    {SDL_SCANCODE_DOWN, 0x28, 0x50, true},
    {SDL_SCANCODE_UP, 0x26, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, true},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x62, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x63, 0x51, false},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x65, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D, false},
    {SDL_SCANCODE_KP_7, 0x67, 0x47, false},
    {SDL_SCANCODE_KP_8, 0x68, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x69, 0x49, false},
    {SDL_SCANCODE_KP_0, 0x60, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56, false},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0x5D, true},
    {SDL_SCANCODE_F13, 0x7C, 0x64, false},
    {SDL_SCANCODE_F14, 0x7D, 0x65, false},
    {SDL_SCANCODE_F15, 0x7E, 0x66, false},
    {SDL_SCANCODE_F16, 0x7F, 0x67, false},
    {SDL_SCANCODE_F17, 0x80, 0x68, false},
    {SDL_SCANCODE_F18, 0x81, 0x69, false},
    {SDL_SCANCODE_F19, 0x82, 0x6A, false},
    {SDL_SCANCODE_F20, 0x83, 0x6B, false},
    {SDL_SCANCODE_F21, 0x84, 0x6C, false},
    {SDL_SCANCODE_F22, 0x85, 0x6D, false},
    {SDL_SCANCODE_F23, 0x86, 0x6E, false},
    {SDL_SCANCODE_F24, 0x87, 0x76, false},
    {SDL_SCANCODE_KP_COMMA, 0xC2, 0x7E, false},        // Brazilian keypad separator
    {SDL_SCANCODE_INTERNATIONAL1, 0xC1, 0x73, false},  // Ro / Brazilian slash
    {SDL_SCANCODE_INTERNATIONAL2, 0x15, 0x70, false},  // Katakana/Hiragana
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC, 0x7D, false},  // Yen
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C, 0x79, false},  // Henkan (convert)
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D, 0x7B, false},  // Muhenkan (no convert)
    {SDL_SCANCODE_LANG1, 0x15, 0x72, false},           // Hangul / English
    {SDL_SCANCODE_LANG2, 0x19, 0x71, false},           // Hanja
    {SDL_SCANCODE_LCTRL, VK_LCONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_LMENU, 0x38, false},
    {SDL_SCANCODE_LGUI, 0x5B, 0x5B, true},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT, 0x36, true},
    {SDL_SCANCODE_RALT, VK_RMENU, 0x38, true},
    {SDL_SCANCODE_RGUI, 0x5C, 0x5C, true},
    // Media and browser keys: extended codes that no recording table knows.
    {SDL_SCANCODE_MUTE, 0xAD, 0x20, true},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD, 0x20, true},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, 0x2E, true},
    {SDL_SCANCODE_VOLUMEUP, 0xAF, 0x30, true},
    {SDL_SCANCODE_AUDIONEXT, 0xB0, 0x19, true},
    {SDL_SCANCODE_AUDIOPREV, 0xB1, 0x10, true},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2, 0x24, true},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3, 0x22, true},
    {SDL_SCANCODE_MAIL, 0xB4, 0x6C, true},
    {SDL_SCANCODE_MEDIASELECT, 0xB5, 0x6D, true},
    {SDL_SCANCODE_COMPUTER, 0xB6, 0x6B, true},
    {SDL_SCANCODE_CALCULATOR, 0xB7, 0x21, true},
    {SDL_SCANCODE_AC_SEARCH, 0xAA, 0x65, true},
    {SDL_SCANCODE_AC_HOME, 0xAC, 0x32, true},
    {SDL_SCANCODE_AC_BACK, 0xA6, 0x6A, true},
    {SDL_SCANCODE_AC_FORWARD, 0xA7, 0x69, true},
    {SDL_SCANCODE_AC_STOP, 0xA9, 0x68, true},
    {SDL_SCANCODE_AC_REFRESH, 0xA8, 0x67, true},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xAB, 0x66, true},
    {SDL_SCANCODE_SLEEP, 0x5F, 0x5F, true},
};

// Direct index by scancode, built once.
constexpr int kMaxScancode = SDL_NUM_SCANCODES;

// row maps a scancode to its index in kRows, or to -1 for a scancode that no row lists. A short is
// enough, since the table has far fewer than 32767 rows.
struct Index {
    std::array<short, kMaxScancode> row{};
    // A constexpr constructor, evaluated at compile time for kIndex. The table exists before any
    // code runs and, being const, needs no lock for concurrent lookups.
    constexpr Index() {
        // Filled with -1 first. row{} alone leaves 0, which is the index of the first row (A), and
        // would map every unlisted scancode to A.
        for (auto& r : row) {
            r = -1;
        }
        // Example: SDL_SCANCODE_A's row is index 0, so row[SDL_SCANCODE_A] becomes 0. If two rows
        // named the same scancode, the later one would win without notice.
        for (int i = 0; i < static_cast<int>(sizeof(kRows) / sizeof(kRows[0])); ++i) {
            row[static_cast<std::size_t>(kRows[i].sdl)] = static_cast<short>(i);
        }
    }
};

// The only index into kRows; TranslateScancode reads it and nothing writes it after compilation.
constexpr Index kIndex;

// The kernel's key codes of the keys above, as the window system names those keys. The kernel's
// codes of the main block follow set 1, so the two tables agree key for key: the ISO key left of
// Enter is the kernel's backslash, as it is the window system's.
struct LinuxRow {
    // A kernel key code from linux/input-event-codes.h.
    int code;
    // The SDL scancode it maps to. A kRows row for that scancode is what gives the key a record;
    // without one, TranslateScancode returns false.
    int sdl;
};

// Some SDL scancodes in kRows have no kernel row here, among them SDL_SCANCODE_NONUSHASH and
// SDL_SCANCODE_AUDIOMUTE; they are reached only from an SDL scancode directly.
constexpr LinuxRow kLinuxRows[] = {
    {KEY_ESC, SDL_SCANCODE_ESCAPE},
    {KEY_1, SDL_SCANCODE_1},
    {KEY_2, SDL_SCANCODE_2},
    {KEY_3, SDL_SCANCODE_3},
    {KEY_4, SDL_SCANCODE_4},
    {KEY_5, SDL_SCANCODE_5},
    {KEY_6, SDL_SCANCODE_6},
    {KEY_7, SDL_SCANCODE_7},
    {KEY_8, SDL_SCANCODE_8},
    {KEY_9, SDL_SCANCODE_9},
    {KEY_0, SDL_SCANCODE_0},
    {KEY_MINUS, SDL_SCANCODE_MINUS},
    {KEY_EQUAL, SDL_SCANCODE_EQUALS},
    {KEY_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    {KEY_TAB, SDL_SCANCODE_TAB},
    {KEY_Q, SDL_SCANCODE_Q},
    {KEY_W, SDL_SCANCODE_W},
    {KEY_E, SDL_SCANCODE_E},
    {KEY_R, SDL_SCANCODE_R},
    {KEY_T, SDL_SCANCODE_T},
    {KEY_Y, SDL_SCANCODE_Y},
    {KEY_U, SDL_SCANCODE_U},
    {KEY_I, SDL_SCANCODE_I},
    {KEY_O, SDL_SCANCODE_O},
    {KEY_P, SDL_SCANCODE_P},
    {KEY_LEFTBRACE, SDL_SCANCODE_LEFTBRACKET},
    {KEY_RIGHTBRACE, SDL_SCANCODE_RIGHTBRACKET},
    {KEY_ENTER, SDL_SCANCODE_RETURN},
    {KEY_LEFTCTRL, SDL_SCANCODE_LCTRL},
    {KEY_A, SDL_SCANCODE_A},
    {KEY_S, SDL_SCANCODE_S},
    {KEY_D, SDL_SCANCODE_D},
    {KEY_F, SDL_SCANCODE_F},
    {KEY_G, SDL_SCANCODE_G},
    {KEY_H, SDL_SCANCODE_H},
    {KEY_J, SDL_SCANCODE_J},
    {KEY_K, SDL_SCANCODE_K},
    {KEY_L, SDL_SCANCODE_L},
    {KEY_SEMICOLON, SDL_SCANCODE_SEMICOLON},
    {KEY_APOSTROPHE, SDL_SCANCODE_APOSTROPHE},
    {KEY_GRAVE, SDL_SCANCODE_GRAVE},
    {KEY_LEFTSHIFT, SDL_SCANCODE_LSHIFT},
    {KEY_BACKSLASH, SDL_SCANCODE_BACKSLASH},
    {KEY_Z, SDL_SCANCODE_Z},
    {KEY_X, SDL_SCANCODE_X},
    {KEY_C, SDL_SCANCODE_C},
    {KEY_V, SDL_SCANCODE_V},
    {KEY_B, SDL_SCANCODE_B},
    {KEY_N, SDL_SCANCODE_N},
    {KEY_M, SDL_SCANCODE_M},
    {KEY_COMMA, SDL_SCANCODE_COMMA},
    {KEY_DOT, SDL_SCANCODE_PERIOD},
    {KEY_SLASH, SDL_SCANCODE_SLASH},
    {KEY_RIGHTSHIFT, SDL_SCANCODE_RSHIFT},
    {KEY_KPASTERISK, SDL_SCANCODE_KP_MULTIPLY},
    {KEY_LEFTALT, SDL_SCANCODE_LALT},
    {KEY_SPACE, SDL_SCANCODE_SPACE},
    {KEY_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
    {KEY_F1, SDL_SCANCODE_F1},
    {KEY_F2, SDL_SCANCODE_F2},
    {KEY_F3, SDL_SCANCODE_F3},
    {KEY_F4, SDL_SCANCODE_F4},
    {KEY_F5, SDL_SCANCODE_F5},
    {KEY_F6, SDL_SCANCODE_F6},
    {KEY_F7, SDL_SCANCODE_F7},
    {KEY_F8, SDL_SCANCODE_F8},
    {KEY_F9, SDL_SCANCODE_F9},
    {KEY_F10, SDL_SCANCODE_F10},
    {KEY_NUMLOCK, SDL_SCANCODE_NUMLOCKCLEAR},
    {KEY_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
    {KEY_KP7, SDL_SCANCODE_KP_7},
    {KEY_KP8, SDL_SCANCODE_KP_8},
    {KEY_KP9, SDL_SCANCODE_KP_9},
    {KEY_KPMINUS, SDL_SCANCODE_KP_MINUS},
    {KEY_KP4, SDL_SCANCODE_KP_4},
    {KEY_KP5, SDL_SCANCODE_KP_5},
    {KEY_KP6, SDL_SCANCODE_KP_6},
    {KEY_KPPLUS, SDL_SCANCODE_KP_PLUS},
    {KEY_KP1, SDL_SCANCODE_KP_1},
    {KEY_KP2, SDL_SCANCODE_KP_2},
    {KEY_KP3, SDL_SCANCODE_KP_3},
    {KEY_KP0, SDL_SCANCODE_KP_0},
    {KEY_KPDOT, SDL_SCANCODE_KP_PERIOD},
    {KEY_102ND, SDL_SCANCODE_NONUSBACKSLASH},
    {KEY_F11, SDL_SCANCODE_F11},
    {KEY_F12, SDL_SCANCODE_F12},
    {KEY_RO, SDL_SCANCODE_INTERNATIONAL1},
    {KEY_HENKAN, SDL_SCANCODE_INTERNATIONAL4},
    {KEY_KATAKANAHIRAGANA, SDL_SCANCODE_INTERNATIONAL2},
    {KEY_MUHENKAN, SDL_SCANCODE_INTERNATIONAL5},
    {KEY_KPENTER, SDL_SCANCODE_KP_ENTER},
    {KEY_RIGHTCTRL, SDL_SCANCODE_RCTRL},
    {KEY_KPSLASH, SDL_SCANCODE_KP_DIVIDE},
    {KEY_SYSRQ, SDL_SCANCODE_PRINTSCREEN},
    {KEY_RIGHTALT, SDL_SCANCODE_RALT},
    {KEY_HOME, SDL_SCANCODE_HOME},
    {KEY_UP, SDL_SCANCODE_UP},
    {KEY_PAGEUP, SDL_SCANCODE_PAGEUP},
    {KEY_LEFT, SDL_SCANCODE_LEFT},
    {KEY_RIGHT, SDL_SCANCODE_RIGHT},
    {KEY_END, SDL_SCANCODE_END},
    {KEY_DOWN, SDL_SCANCODE_DOWN},
    {KEY_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {KEY_INSERT, SDL_SCANCODE_INSERT},
    {KEY_DELETE, SDL_SCANCODE_DELETE},
    {KEY_MUTE, SDL_SCANCODE_MUTE},
    {KEY_VOLUMEDOWN, SDL_SCANCODE_VOLUMEDOWN},
    {KEY_VOLUMEUP, SDL_SCANCODE_VOLUMEUP},
    {KEY_PAUSE, SDL_SCANCODE_PAUSE},
    {KEY_KPCOMMA, SDL_SCANCODE_KP_COMMA},
    {KEY_HANGEUL, SDL_SCANCODE_LANG1},
    {KEY_HANJA, SDL_SCANCODE_LANG2},
    {KEY_YEN, SDL_SCANCODE_INTERNATIONAL3},
    {KEY_LEFTMETA, SDL_SCANCODE_LGUI},
    {KEY_RIGHTMETA, SDL_SCANCODE_RGUI},
    {KEY_COMPOSE, SDL_SCANCODE_APPLICATION},
    {KEY_STOP, SDL_SCANCODE_AC_STOP},
    {KEY_CALC, SDL_SCANCODE_CALCULATOR},
    {KEY_SLEEP, SDL_SCANCODE_SLEEP},
    {KEY_MAIL, SDL_SCANCODE_MAIL},
    {KEY_BOOKMARKS, SDL_SCANCODE_AC_BOOKMARKS},
    {KEY_COMPUTER, SDL_SCANCODE_COMPUTER},
    {KEY_BACK, SDL_SCANCODE_AC_BACK},
    {KEY_FORWARD, SDL_SCANCODE_AC_FORWARD},
    {KEY_NEXTSONG, SDL_SCANCODE_AUDIONEXT},
    {KEY_PLAYPAUSE, SDL_SCANCODE_AUDIOPLAY},
    {KEY_PREVIOUSSONG, SDL_SCANCODE_AUDIOPREV},
    {KEY_STOPCD, SDL_SCANCODE_AUDIOSTOP},
    {KEY_HOMEPAGE, SDL_SCANCODE_AC_HOME},
    {KEY_REFRESH, SDL_SCANCODE_AC_REFRESH},
    {KEY_F13, SDL_SCANCODE_F13},
    {KEY_F14, SDL_SCANCODE_F14},
    {KEY_F15, SDL_SCANCODE_F15},
    {KEY_F16, SDL_SCANCODE_F16},
    {KEY_F17, SDL_SCANCODE_F17},
    {KEY_F18, SDL_SCANCODE_F18},
    {KEY_F19, SDL_SCANCODE_F19},
    {KEY_F20, SDL_SCANCODE_F20},
    {KEY_F21, SDL_SCANCODE_F21},
    {KEY_F22, SDL_SCANCODE_F22},
    {KEY_F23, SDL_SCANCODE_F23},
    {KEY_F24, SDL_SCANCODE_F24},
    {KEY_SEARCH, SDL_SCANCODE_AC_SEARCH},
    {KEY_MEDIA, SDL_SCANCODE_MEDIASELECT},
};

}  // namespace

// Linear search over the whole table; the first row whose code matches wins. Example: KEY_A gives
// SDL_SCANCODE_A, which TranslateScancode turns into vk 'A', scan 0x1E, not extended.
int ScancodeOfLinuxKey(int linuxCode) {
    for (const LinuxRow& r : kLinuxRows) {
        if (r.code == linuxCode) {
            return r.sdl;
        }
    }
    // 0 is SDL_SCANCODE_UNKNOWN, and TranslateScancode rejects it. A caller can therefore pass the
    // result straight on, without its own check.
    return 0;
}

// On false, *out is left untouched.
bool TranslateScancode(int sdlScancode, KeyCode* out) {
    // The range check keeps the index inside kIndex.row. Zero, negative values and anything at or
    // above SDL_NUM_SCANCODES are refused before indexing, as is a null out.
    if (sdlScancode <= 0 || sdlScancode >= kMaxScancode || !out) {
        return false;
    }
    const short i = kIndex.row[static_cast<std::size_t>(sdlScancode)];
    // -1 marks a scancode with no row. FeedKeyEvent then returns false, and the window gets the
    // key with no hook involved.
    if (i < 0) {
        return false;
    }
    // Example: SDL_SCANCODE_RCTRL yields VK_RCONTROL, scan 0x1D, extended true. Left Ctrl has the
    // same scan 0x1D with extended false, so a hook reading only the scan code must also check the
    // flag to tell them apart.
    out->vk = kRows[i].vk;
    out->scan = kRows[i].scan;
    out->extended = kRows[i].extended;
    return true;
}

}  // namespace input
