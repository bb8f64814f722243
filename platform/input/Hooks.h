// Key and mouse capture: the program's own windows, and the desktop's while a capture runs.
//
// The window backend hands every key and mouse-button event of the program's windows to the
// Feed functions below, in the window system's terms. This layer turns them into the records the
// program's tables read (virtual key, set-1 scan code with the extended flag; mouse message ids
// 0x201 to 0x20C with the screen point and the X-button word) and runs them through:
//   - the low-level keyboard hooks (SetWindowsHookEx with WH_KEYBOARD_LL): each hook sees the key
//     first and decides whether it goes on; FeedKeyEvent returns true when a hook swallowed the
//     key, and the backend must then not give it to the window;
//   - the hook library (InstallHook / UnInstallHook): while it is installed for a window with a
//     recording mode it sends every mouse button and wheel event to that window as the mode's
//     registered mouse message. Mouse events are never swallowed.
// Where the window backend's desktop allows it, the keys and the mouse buttons of the whole
// desktop are fed in as well while a capture runs (DesktopCapture.h). Everything here runs on the
// thread that feeds the events (the UI thread); records reach handlers by value (InputRecords.h).
#pragma once

#include <functional>

#include "platform/core/Types.h"
#include "platform/input/InputRecords.h"

namespace input {

// ---- Low-level keyboard hooks -----------------------------------------------------------------

struct HHOOK__;
using HHOOK = HHOOK__*;
// code: HC_ACTION for an event, negative when the hook must only pass it on; wParam: the key
// message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP); lParam: a KeyHookRecord token.
// A non-zero result swallows the key.
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

inline constexpr int WH_KEYBOARD_LL = 13;
inline constexpr int HC_ACTION = 0;

// Installs a hook at the head of the chain. Null when the hook kind is not WH_KEYBOARD_LL, the
// procedure is null, or the backend refuses hooks.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc);
// Hands the event to the next hook of the chain; 0 (the event goes on to the window) when there
// is none. Safe after the calling hook was removed during its own call.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// Removes a hook; false when it is not installed.
BOOL UnhookWindowsHookEx(HHOOK hook);

// ---- The hook library ---------------------------------------------------------------------------

// The capture modes; each names the registered message the captured events are sent with.
enum HookMode : int {
    HOOK_KEY_SINGLEKEY = 1,
    HOOK_KEY_HITKEY = 2,
    HOOK_KEY_KBMACRO = 4,
    HOOK_KEY_KBMACROPREVIOUS = 8,
    HOOK_KEY_KBMACROLATER = 16,
    HOOK_KEY_KBMACROSINGLE = 32,
    HOOK_MOU_SINGLEKEY = 256,
    HOOK_MOU_HITKEY = 512,
    HOOK_MOU_KBMACRO = 1024,
};

// True for exactly the nine values of HookMode.
bool IsHookMode(int mode);

// Installs the library for a window: with a recording mode (4, 8, 16, 32) mouse buttons and the
// wheel are sent to it as "WM_HOOK_KEY_MSMACRO_MSG", "..._MSMACROPREVIOUS_MSG",
// "..._MSMACROLATER_MSG" or "..._MSMACROSINGLE_MSG" (wParam the mouse message, lParam a
// MouseHookRecord token); other modes send nothing. An earlier installation is replaced. Returns
// 1; 0, with the earlier installation kept, when hwnd is not a window.
int InstallHook(HWND hwnd, int mode);
// Removes the installation made for hwnd; 1 when there was one, else 0. The installation also
// ends by itself when its window is destroyed.
int UnInstallHook(HWND hwnd);

// ---- What the window backend calls ------------------------------------------------------------

// A key of one of the program's windows went down (again, when repeating) or up; sdlScancode is
// an SDL_Scancode value. True when a hook swallowed it: the window must not see it, nor the text
// the key types (the backend drops the text input that follows a swallowed key press).
bool FeedKeyEvent(int sdlScancode, bool down);

enum class MouseButton { kLeft, kRight, kMiddle, kX1 /* back */, kX2 /* forward */ };
// A mouse button or the wheel, with the pointer in screen coordinates. Never swallowed: the
// result is always false, and the window handles the event as usual.
bool FeedMouseButton(MouseButton button, bool down, POINT screenPt);
bool FeedMouseWheel(int delta, POINT screenPt);

// Forgets which modifier keys are held (the backend calls it when its windows lose the focus).
void ResetKeyState();

// True while a keyboard hook is installed. Whether one key is swallowed is FeedKeyEvent's
// answer for that key; a hook may let keys through.
bool IsKeyCaptureActive();
// True while the library sends mouse events to a live window.
bool IsMouseCaptureActive();

// ---- Controls for the scripted backend --------------------------------------------------------

// While set, SetWindowsHookEx fails, as it does on a desktop that refuses hooks.
void SetHookInstallRefused(bool refused);

struct LibraryCall {
    bool install = false;  // InstallHook, else UnInstallHook
    HWND hwnd = nullptr;
    int mode = 0;  // InstallHook only
    int result = 0;
};
// Called after every InstallHook and UnInstallHook (null: none).
void SetLibraryCallObserver(std::function<void(const LibraryCall&)> observer);

}  // namespace input

using input::InstallHook;
using input::UnInstallHook;
