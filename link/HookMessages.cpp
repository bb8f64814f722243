/*
 * Gives each hook, mouse and game message a numeric id by registering its name through
 * msg::RegisterWindowMessage while static data is initialised. It then gathers the twenty hook ids
 * into g_HookMessageIds, which the main window admits. HookMessageForMode turns a capture mode
 * into the id its keyboard events are sent with. Code that runs before static initialisation
 * reaches these definitions would read every id as zero.
 */
#include "link/HookMessages.h"

#include "platform/msg/Message.h"

const UINT WM_HOOK_KEY_SINGLEKEY_MSG = msg::RegisterWindowMessage(L"WM_HOOK_KEY_SINGLEKEY_MSG");
const UINT WM_HOOK_KEY_HITKEY_MSG = msg::RegisterWindowMessage(L"WM_HOOK_KEY_HITKEY_MSG");
const UINT WM_HOOK_KEY_KBMACRO_MSG = msg::RegisterWindowMessage(L"WM_HOOK_KEY_KBMACRO_MSG");
const UINT WM_HOOK_KEY_KBMACROPREVIOUS_MSG =
    msg::RegisterWindowMessage(L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG");
const UINT WM_HOOK_KEY_KBMACROLATER_MSG =
    msg::RegisterWindowMessage(L"WM_HOOK_KEY_KBMACROLATER_MSG");
const UINT WM_HOOK_KEY_KBMACROSINGLE_MSG =
    msg::RegisterWindowMessage(L"WM_HOOK_KEY_KBMACROSINGLE_MSG");
// The four mouse-macro ids have no case in HookMessageForMode, so no capture mode yields them;
// they appear only in g_HookMessageIds.
const UINT WM_HOOK_KEY_MSMACRO_MSG = msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACRO_MSG");
const UINT WM_HOOK_KEY_MSMACROPREVIOUS_MSG =
    msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG");
const UINT WM_HOOK_KEY_MSMACROLATER_MSG =
    msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACROLATER_MSG");
const UINT WM_HOOK_KEY_MSMACROSINGLE_MSG =
    msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACROSINGLE_MSG");
// HookMessageForMode returns these three ids for the HOOK_MOU_ modes, beside the six keyboard
// modes.
const UINT WM_HOOK_MOU_SINGLEKEY_MSG = msg::RegisterWindowMessage(L"WM_HOOK_MOU_SINGLEKEY_MSG");
const UINT WM_HOOK_MOU_HITKEY_MSG = msg::RegisterWindowMessage(L"WM_HOOK_MOU_HITKEY_MSG");
const UINT WM_HOOK_MOU_KBMACRO_MSG = msg::RegisterWindowMessage(L"WM_HOOK_MOU_KBMACRO_MSG");
const UINT WM_HOOK_MOU_MSMACRO_MSG = msg::RegisterWindowMessage(L"WM_HOOK_MOU_MSMACRO_MSG");
const UINT UWM_MOUSELBUTTONDOWN_USER_MSG =
    msg::RegisterWindowMessage(L"UWM_MOUSELBUTTONDOWN_USER_MSG");
const UINT UWM_MOUSELBUTTONUP_USER_MSG = msg::RegisterWindowMessage(L"UWM_MOUSELBUTTONUP_USER_MSG");
const UINT UWM_MOUSERBUTTONDOWN_USER_MSG =
    msg::RegisterWindowMessage(L"UWM_MOUSERBUTTONDOWN_USER_MSG");
const UINT UWM_MOUSERBUTTONUP_USER_MSG = msg::RegisterWindowMessage(L"UWM_MOUSERBUTTONUP_USER_MSG");
const UINT UWM_MOUSEMOVE_USER_MSG = msg::RegisterWindowMessage(L"UWM_MOUSEMOVE_USER_MSG");
// The four game ids are left out of g_HookMessageIds, so the hook admission list does not cover
// them.
const UINT Game_Start = msg::RegisterWindowMessage(L"Game_Start");
const UINT Game_End = msg::RegisterWindowMessage(L"Game_End");
const UINT Game_Kill = msg::RegisterWindowMessage(L"Game_Kill");
const UINT Game_Death = msg::RegisterWindowMessage(L"Game_Death");

// Defined after the ids above, so it is initialised after them.
const UINT g_HookMessageIds[kHookMessageCount] = {
    WM_HOOK_KEY_SINGLEKEY_MSG,       WM_HOOK_KEY_HITKEY_MSG,        WM_HOOK_KEY_KBMACRO_MSG,
    WM_HOOK_KEY_MSMACRO_MSG,         WM_HOOK_KEY_KBMACROSINGLE_MSG, WM_HOOK_KEY_KBMACROPREVIOUS_MSG,
    WM_HOOK_KEY_KBMACROLATER_MSG,    WM_HOOK_MOU_SINGLEKEY_MSG,     WM_HOOK_MOU_HITKEY_MSG,
    WM_HOOK_MOU_KBMACRO_MSG,         WM_HOOK_MOU_MSMACRO_MSG,       WM_HOOK_KEY_MSMACROSINGLE_MSG,
    WM_HOOK_KEY_MSMACROPREVIOUS_MSG, WM_HOOK_KEY_MSMACROLATER_MSG,  UWM_MOUSERBUTTONDOWN_USER_MSG,
    UWM_MOUSELBUTTONUP_USER_MSG,     UWM_MOUSELBUTTONDOWN_USER_MSG, UWM_MOUSERBUTTONUP_USER_MSG,
    UWM_MOUSEMOVE_USER_MSG,          UWM_MOUSERBUTTONDOWN_USER_MSG,
};

// Each of the nine listed modes maps to its own id, for example HOOK_KEY_KBMACROLATER gives
// WM_HOOK_KEY_KBMACROLATER_MSG; the ids are read at call time, so they are the values registration
// produced.
UINT HookMessageForMode(int mode) {
    switch (mode) {
        case HOOK_KEY_SINGLEKEY:
            return WM_HOOK_KEY_SINGLEKEY_MSG;
        case HOOK_KEY_HITKEY:
            return WM_HOOK_KEY_HITKEY_MSG;
        case HOOK_KEY_KBMACRO:
            return WM_HOOK_KEY_KBMACRO_MSG;
        case HOOK_KEY_KBMACROPREVIOUS:
            return WM_HOOK_KEY_KBMACROPREVIOUS_MSG;
        case HOOK_KEY_KBMACROLATER:
            return WM_HOOK_KEY_KBMACROLATER_MSG;
        case HOOK_KEY_KBMACROSINGLE:
            return WM_HOOK_KEY_KBMACROSINGLE_MSG;
        case HOOK_MOU_SINGLEKEY:
            return WM_HOOK_MOU_SINGLEKEY_MSG;
        case HOOK_MOU_HITKEY:
            return WM_HOOK_MOU_HITKEY_MSG;
        case HOOK_MOU_KBMACRO:
            return WM_HOOK_MOU_KBMACRO_MSG;
        // Any value outside the nine cases, such as -1, gives 0, so a caller can test the result
        // before sending anything.
        default:
            return 0;
    }
}
