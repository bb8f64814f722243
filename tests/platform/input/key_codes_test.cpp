#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <set>
#include <utility>

#include "platform/input/KeyCodes.h"

namespace {

struct Expect {
    int sdl;
    const char* name;
    DWORD vk;
    int scan;
    bool ext;
};

// Every key of a full-size ISO/ANSI keyboard with the Japanese, Korean and Brazilian keys, and
// the scan code and extended flag the recording tables look a key up by.
const Expect kFullKeyboard[] = {
    {SDL_SCANCODE_LCTRL, "LCtrl", 0xA2, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, "LShift", 0xA0, 0x2A, false},
    {SDL_SCANCODE_LALT, "LAlt", 0xA4, 0x38, false},
    {SDL_SCANCODE_LGUI, "LWin", 0x5B, 0x5B, true},
    {SDL_SCANCODE_RCTRL, "RCtrl", 0xA3, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, "RShift", 0xA1, 0x36, true},
    {SDL_SCANCODE_RALT, "RAlt", 0xA5, 0x38, true},
    {SDL_SCANCODE_RGUI, "RWin", 0x5C, 0x5C, true},
    {SDL_SCANCODE_A, "A", 'A', 0x1E, false},
    {SDL_SCANCODE_B, "B", 'B', 0x30, false},
    {SDL_SCANCODE_C, "C", 'C', 0x2E, false},
    {SDL_SCANCODE_D, "D", 'D', 0x20, false},
    {SDL_SCANCODE_E, "E", 'E', 0x12, false},
    {SDL_SCANCODE_F, "F", 'F', 0x21, false},
    {SDL_SCANCODE_G, "G", 'G', 0x22, false},
    {SDL_SCANCODE_H, "H", 'H', 0x23, false},
    {SDL_SCANCODE_I, "I", 'I', 0x17, false},
    {SDL_SCANCODE_J, "J", 'J', 0x24, false},
    {SDL_SCANCODE_K, "K", 'K', 0x25, false},
    {SDL_SCANCODE_L, "L", 'L', 0x26, false},
    {SDL_SCANCODE_M, "M", 'M', 0x32, false},
    {SDL_SCANCODE_N, "N", 'N', 0x31, false},
    {SDL_SCANCODE_O, "O", 'O', 0x18, false},
    {SDL_SCANCODE_P, "P", 'P', 0x19, false},
    {SDL_SCANCODE_Q, "Q", 'Q', 0x10, false},
    {SDL_SCANCODE_R, "R", 'R', 0x13, false},
    {SDL_SCANCODE_S, "S", 'S', 0x1F, false},
    {SDL_SCANCODE_T, "T", 'T', 0x14, false},
    {SDL_SCANCODE_U, "U", 'U', 0x16, false},
    {SDL_SCANCODE_V, "V", 'V', 0x2F, false},
    {SDL_SCANCODE_W, "W", 'W', 0x11, false},
    {SDL_SCANCODE_X, "X", 'X', 0x2D, false},
    {SDL_SCANCODE_Y, "Y", 'Y', 0x15, false},
    {SDL_SCANCODE_Z, "Z", 'Z', 0x2C, false},
    {SDL_SCANCODE_1, "1", '1', 0x02, false},
    {SDL_SCANCODE_2, "2", '2', 0x03, false},
    {SDL_SCANCODE_3, "3", '3', 0x04, false},
    {SDL_SCANCODE_4, "4", '4', 0x05, false},
    {SDL_SCANCODE_5, "5", '5', 0x06, false},
    {SDL_SCANCODE_6, "6", '6', 0x07, false},
    {SDL_SCANCODE_7, "7", '7', 0x08, false},
    {SDL_SCANCODE_8, "8", '8', 0x09, false},
    {SDL_SCANCODE_9, "9", '9', 0x0A, false},
    {SDL_SCANCODE_0, "0", '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, "Enter", 0x0D, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, "Esc", 0x1B, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, "BackSpace", 0x08, 0x0E, false},
    {SDL_SCANCODE_TAB, "Tab", 0x09, 0x0F, false},
    {SDL_SCANCODE_SPACE, "Space", 0x20, 0x39, false},
    {SDL_SCANCODE_MINUS, "-", 0xBD, 0x0C, false},
    {SDL_SCANCODE_EQUALS, "=", 0xBB, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, "[", 0xDB, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, "]", 0xDD, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, "\\", 0xDC, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, ";", 0xBA, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, "'", 0xDE, 0x28, false},
    {SDL_SCANCODE_GRAVE, "`", 0xC0, 0x29, false},
    {SDL_SCANCODE_COMMA, ",", 0xBC, 0x33, false},
    {SDL_SCANCODE_PERIOD, ".", 0xBE, 0x34, false},
    {SDL_SCANCODE_SLASH, "/", 0xBF, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock", 0x14, 0x3A, false},
    {SDL_SCANCODE_F1, "F1", 0x70, 0x3B, false},
    {SDL_SCANCODE_F2, "F2", 0x71, 0x3C, false},
    {SDL_SCANCODE_F3, "F3", 0x72, 0x3D, false},
    {SDL_SCANCODE_F4, "F4", 0x73, 0x3E, false},
    {SDL_SCANCODE_F5, "F5", 0x74, 0x3F, false},
    {SDL_SCANCODE_F6, "F6", 0x75, 0x40, false},
    {SDL_SCANCODE_F7, "F7", 0x76, 0x41, false},
    {SDL_SCANCODE_F8, "F8", 0x77, 0x42, false},
    {SDL_SCANCODE_F9, "F9", 0x78, 0x43, false},
    {SDL_SCANCODE_F10, "F10", 0x79, 0x44, false},
    {SDL_SCANCODE_F11, "F11", 0x7A, 0x57, false},
    {SDL_SCANCODE_F12, "F12", 0x7B, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, "PrintScreen", 0x2C, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock", 0x91, 0x46, false},
    {SDL_SCANCODE_PAUSE, "Pause", 0x13, 0x45, false},
    {SDL_SCANCODE_INSERT, "Insert", 0x2D, 0x52, true},
    {SDL_SCANCODE_HOME, "Home", 0x24, 0x47, true},
    {SDL_SCANCODE_PAGEUP, "PageUp", 0x21, 0x49, true},
    {SDL_SCANCODE_DELETE, "Delete", 0x2E, 0x53, true},
    {SDL_SCANCODE_END, "End", 0x23, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, "PageDown", 0x22, 0x51, true},
    {SDL_SCANCODE_RIGHT, "Right", 0x27, 0x4D, true},
    {SDL_SCANCODE_LEFT, "Left", 0x25, 0x4B, true},
    {SDL_SCANCODE_DOWN, "Down", 0x28, 0x50, true},
    {SDL_SCANCODE_UP, "Up", 0x26, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock", 0x90, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, "Num /", 0x6F, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, "Num *", 0x6A, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, "Num -", 0x6D, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, "Num +", 0x6B, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, "Num Enter", 0x0D, 0x1C, true},
    {SDL_SCANCODE_KP_1, "Num 1", 0x61, 0x4F, false},
    {SDL_SCANCODE_KP_2, "Num 2", 0x62, 0x50, false},
    {SDL_SCANCODE_KP_3, "Num 3", 0x63, 0x51, false},
    {SDL_SCANCODE_KP_4, "Num 4", 0x64, 0x4B, false},
    {SDL_SCANCODE_KP_5, "Num 5", 0x65, 0x4C, false},
    {SDL_SCANCODE_KP_6, "Num 6", 0x66, 0x4D, false},
    {SDL_SCANCODE_KP_7, "Num 7", 0x67, 0x47, false},
    {SDL_SCANCODE_KP_8, "Num 8", 0x68, 0x48, false},
    {SDL_SCANCODE_KP_9, "Num 9", 0x69, 0x49, false},
    {SDL_SCANCODE_KP_0, "Num 0", 0x60, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, "Decimal", 0x6E, 0x53, false},
    {SDL_SCANCODE_APPLICATION, "App", 0x5D, 0x5D, true},
    {SDL_SCANCODE_NONUSBACKSLASH, "ISO <>", 0xE2, 0x56, false},
    {SDL_SCANCODE_INTERNATIONAL1, "Ro", 0xC1, 0x73, false},
    {SDL_SCANCODE_INTERNATIONAL3, "Yen", 0xDC, 0x7D, false},
    {SDL_SCANCODE_KP_COMMA, "Keypad comma", 0xC2, 0x7E, false},
    {SDL_SCANCODE_INTERNATIONAL5, "Muhenkan", 0x1D, 0x7B, false},
    {SDL_SCANCODE_INTERNATIONAL4, "Henkan", 0x1C, 0x79, false},
    {SDL_SCANCODE_INTERNATIONAL2, "Kana", 0x15, 0x70, false},
    {SDL_SCANCODE_LANG2, "Hanja", 0x19, 0x71, false},
    {SDL_SCANCODE_LANG1, "Hangul", 0x15, 0x72, false},
};

TEST(KeyCodes, EveryKeyOfAFullSizeKeyboardHasItsVirtualKeyAndScanCode) {
    for (const Expect& e : kFullKeyboard) {
        SCOPED_TRACE(e.name);
        input::KeyCode code;
        ASSERT_TRUE(input::TranslateScancode(e.sdl, &code));
        EXPECT_EQ(code.vk, e.vk);
        EXPECT_EQ(code.scan, e.scan);
        EXPECT_EQ(code.extended, e.ext);
    }
}

TEST(KeyCodes, NoTwoKeysOfTheKeyboardShareAScanCodeAndFlag) {
    // A recorder finds a key by (scan code, extended flag): two keys with one pair would be
    // recorded as the same key.
    std::map<std::pair<int, bool>, const char*> seen;
    for (const Expect& e : kFullKeyboard) {
        input::KeyCode code;
        ASSERT_TRUE(input::TranslateScancode(e.sdl, &code));
        auto [it, fresh] = seen.emplace(std::make_pair(int{code.scan}, code.extended), e.name);
        EXPECT_TRUE(fresh) << e.name << " repeats the code of " << it->second;
    }
}

TEST(KeyCodes, TheIrregularCodesOfPauseNumLockPrintScreenAndRightShift) {
    struct Case {
        int sdl;
        int scan;
        bool ext;
    };
    const Case cases[] = {
        {SDL_SCANCODE_PAUSE, 0x45, false},       {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, true},
        {SDL_SCANCODE_RSHIFT, 0x36, true},       {SDL_SCANCODE_PRINTSCREEN, 0x37, true},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37, false}, {SDL_SCANCODE_KP_ENTER, 0x1C, true},
        {SDL_SCANCODE_RETURN, 0x1C, false},      {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
        {SDL_SCANCODE_SLASH, 0x35, false},       {SDL_SCANCODE_RCTRL, 0x1D, true},
        {SDL_SCANCODE_RALT, 0x38, true},
    };
    for (const Case& c : cases) {
        input::KeyCode code;
        ASSERT_TRUE(input::TranslateScancode(c.sdl, &code)) << c.sdl;
        EXPECT_EQ(code.scan, c.scan) << c.sdl;
        EXPECT_EQ(code.extended, c.ext) << c.sdl;
    }
}

TEST(KeyCodes, MediaKeysAreExtendedAndOutsideTheKeyboardCodes) {
    std::set<std::pair<int, bool>> keyboard;
    for (const Expect& e : kFullKeyboard) {
        keyboard.emplace(e.scan, e.ext);
    }
    for (int sdl : {SDL_SCANCODE_AUDIOPLAY, SDL_SCANCODE_VOLUMEUP, SDL_SCANCODE_VOLUMEDOWN,
                    SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIONEXT, SDL_SCANCODE_AC_HOME}) {
        input::KeyCode code;
        ASSERT_TRUE(input::TranslateScancode(sdl, &code)) << sdl;
        EXPECT_TRUE(code.extended) << sdl;
        EXPECT_EQ(keyboard.count({code.scan, code.extended}), 0u) << sdl;
    }
}

TEST(KeyCodes, UnknownAndOutOfRangeCodesTranslateToNothing) {
    input::KeyCode code;
    code.vk = 0x77;
    for (int sdl : {int{SDL_SCANCODE_UNKNOWN}, -1, 1, 3, int{SDL_SCANCODE_KP_HEXADECIMAL},
                    int{SDL_NUM_SCANCODES}, 100000}) {
        EXPECT_FALSE(input::TranslateScancode(sdl, &code)) << sdl;
    }
    EXPECT_EQ(code.vk, 0x77u);
    EXPECT_FALSE(input::TranslateScancode(SDL_SCANCODE_A, nullptr));
}

// An X server reports a key by the kernel's code of it (plus 8). The capture of the whole desktop
// takes such a key to the key the program's own windows report, and from there to the same record.
TEST(KeyCodes, TheKernelsKeyCodesComeToTheRecordsOfTheProgramsWindows) {
    struct Case {
        int kernel;
        int sdl;
    };
    const Case cases[] = {
        {KEY_A, SDL_SCANCODE_A},
        {KEY_ENTER, SDL_SCANCODE_RETURN},
        {KEY_KPENTER, SDL_SCANCODE_KP_ENTER},
        {KEY_RIGHTSHIFT, SDL_SCANCODE_RSHIFT},
        {KEY_RIGHTCTRL, SDL_SCANCODE_RCTRL},
        {KEY_RIGHTALT, SDL_SCANCODE_RALT},
        {KEY_LEFTMETA, SDL_SCANCODE_LGUI},
        {KEY_SYSRQ, SDL_SCANCODE_PRINTSCREEN},
        {KEY_PAUSE, SDL_SCANCODE_PAUSE},
        {KEY_NUMLOCK, SDL_SCANCODE_NUMLOCKCLEAR},
        {KEY_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
        {KEY_102ND, SDL_SCANCODE_NONUSBACKSLASH},
        {KEY_BACKSLASH, SDL_SCANCODE_BACKSLASH},
        {KEY_RO, SDL_SCANCODE_INTERNATIONAL1},
        {KEY_HANGEUL, SDL_SCANCODE_LANG1},
        {KEY_F24, SDL_SCANCODE_F24},
        {KEY_PLAYPAUSE, SDL_SCANCODE_AUDIOPLAY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input::ScancodeOfLinuxKey(c.kernel), c.sdl) << c.kernel;
    }
    // Every key of the keyboard is reached by exactly one of the kernel's codes (the ISO key left
    // of Enter is the kernel's backslash); the main block's codes are the set-1 scan codes.
    std::map<int, int> reached;
    for (int kernel = 0; kernel < 0x300; ++kernel) {
        const int sdl = input::ScancodeOfLinuxKey(kernel);
        if (sdl == 0) {
            continue;
        }
        ++reached[sdl];
        input::KeyCode code;
        ASSERT_TRUE(input::TranslateScancode(sdl, &code)) << kernel;
        if (kernel < KEY_RO && !code.extended) {
            EXPECT_EQ(code.scan, kernel) << kernel;
        }
    }
    for (const Expect& e : kFullKeyboard) {
        EXPECT_EQ(reached[e.sdl], 1) << e.name;
    }
    for (int kernel : {0, -8, int{KEY_MACRO}, int{KEY_FN}, 0x300, 100000}) {
        EXPECT_EQ(input::ScancodeOfLinuxKey(kernel), 0) << kernel;
    }
}

}  // namespace
