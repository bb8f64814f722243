// Translation of the window system's key codes into the codes the program's tables use: the
// desktop's virtual-key code and the set-1 scan code with its extended (E0) flag.
//
// The window system reports keys by their USB usage (SDL scancodes); only the enum values are
// taken from SDL here, no SDL library is needed.
#pragma once

#include "platform/core/Types.h"

namespace input {

// Virtual keys the capture layer and its users compare.
inline constexpr DWORD VK_SHIFT = 0x10;
inline constexpr DWORD VK_CONTROL = 0x11;
inline constexpr DWORD VK_MENU = 0x12;
inline constexpr DWORD VK_PAUSE = 0x13;
inline constexpr DWORD VK_CAPITAL = 0x14;
inline constexpr DWORD VK_NUMLOCK = 0x90;
inline constexpr DWORD VK_SCROLL = 0x91;
inline constexpr DWORD VK_LSHIFT = 0xA0;
inline constexpr DWORD VK_RSHIFT = 0xA1;
inline constexpr DWORD VK_LCONTROL = 0xA2;
inline constexpr DWORD VK_RCONTROL = 0xA3;
inline constexpr DWORD VK_LMENU = 0xA4;
inline constexpr DWORD VK_RMENU = 0xA5;

struct KeyCode {
    DWORD vk = 0;
    BYTE scan = 0;
    bool extended = false;
};

// The codes of one window-system key (an SDL_Scancode value). False for a key without a
// set-1 scan code (the key is then not reported to hooks).
bool TranslateScancode(int sdlScancode, KeyCode* out);

// The window-system key (an SDL_Scancode value) of a key the kernel reports by its Linux input
// code (KEY_A, ...; an X server on evdev reports it as code + 8), as the window system itself names
// that key; 0 for a key the capture does not know.
int ScancodeOfLinuxKey(int linuxCode);

}  // namespace input
