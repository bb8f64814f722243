// The registered messages of the input hook and of game events, and the capture modes.
//
// Every id is registered by name when the program starts (before any window exists), so the
// same name gives the same id wherever it is registered: the hook library and other programs
// reach the main window that way.
//
// Keyboard hook messages: wParam is the key message the hook saw (WM_KEYDOWN, WM_KEYUP,
// WM_SYSKEYDOWN, WM_SYSKEYUP); lParam refers to the event's input::KeyHookRecord. Mouse hook
// messages: wParam is the mouse message (0x201 to 0x20C); lParam refers to the event's
// input::MouseHookRecord. Both records are read by value with input::GetKeyRecord and
// input::GetMouseRecord while the message is handled; an lParam that does not refer to a record
// being delivered reads as nothing, and the handler ignores the message.
//
// The ids are set while the program's static data is initialised; read them at run time, not
// from other static initialisers.
//
// Game messages come from other programs: wParam the device class (0 keyboard, 1 and 2 the
// others), lParam a light mode.
#pragma once

#include "platform/core/Types.h"
#include "platform/input/Hooks.h"
#include "platform/input/InputRecords.h"

using input::HOOK_KEY_HITKEY;
using input::HOOK_KEY_KBMACRO;
using input::HOOK_KEY_KBMACROLATER;
using input::HOOK_KEY_KBMACROPREVIOUS;
using input::HOOK_KEY_KBMACROSINGLE;
using input::HOOK_KEY_SINGLEKEY;
using input::HOOK_MOU_HITKEY;
using input::HOOK_MOU_KBMACRO;
using input::HOOK_MOU_SINGLEKEY;
using input::HookMode;

// Keyboard events of the capture modes (sent by KeyboardHookProc).
extern const UINT WM_HOOK_KEY_SINGLEKEY_MSG;
extern const UINT WM_HOOK_KEY_HITKEY_MSG;
extern const UINT WM_HOOK_KEY_KBMACRO_MSG;
extern const UINT WM_HOOK_KEY_KBMACROPREVIOUS_MSG;
extern const UINT WM_HOOK_KEY_KBMACROLATER_MSG;
extern const UINT WM_HOOK_KEY_KBMACROSINGLE_MSG;
// Mouse events of a recording (sent by the hook library).
extern const UINT WM_HOOK_KEY_MSMACRO_MSG;
extern const UINT WM_HOOK_KEY_MSMACROPREVIOUS_MSG;
extern const UINT WM_HOOK_KEY_MSMACROLATER_MSG;
extern const UINT WM_HOOK_KEY_MSMACROSINGLE_MSG;
// Keyboard events of the mouse modes, which the program never installs.
extern const UINT WM_HOOK_MOU_SINGLEKEY_MSG;
extern const UINT WM_HOOK_MOU_HITKEY_MSG;
extern const UINT WM_HOOK_MOU_KBMACRO_MSG;
// Registered for peers; nothing in the program sends them.
extern const UINT WM_HOOK_MOU_MSMACRO_MSG;
extern const UINT UWM_MOUSELBUTTONDOWN_USER_MSG;
extern const UINT UWM_MOUSELBUTTONUP_USER_MSG;
extern const UINT UWM_MOUSERBUTTONDOWN_USER_MSG;
extern const UINT UWM_MOUSERBUTTONUP_USER_MSG;
extern const UINT UWM_MOUSEMOVE_USER_MSG;
// Game events from other programs.
extern const UINT Game_Start;
extern const UINT Game_End;
extern const UINT Game_Kill;
extern const UINT Game_Death;

// The hook messages the main window admits from the hook (every message above but the game
// events). "UWM_MOUSERBUTTONDOWN_USER_MSG" is listed twice: it is registered for two entries.
inline constexpr int kHookMessageCount = 20;
extern const UINT g_HookMessageIds[kHookMessageCount];

// The message keyboard events are sent with in a capture mode; 0 for a value that is not a mode.
UINT HookMessageForMode(int mode);
