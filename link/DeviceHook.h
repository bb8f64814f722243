// The input hook of the main window: captures keys (and, through the hook library, the mouse
// buttons of a macro recording) and sends them to the window as the registered messages of the
// capture mode (HookMessages.h).
//
// While the low-level hook is installed with a capture mode, every key of the program's windows
// is sent to the target window and swallowed, except Caps Lock, Num Lock and Scroll Lock, which
// still reach the window so the locks keep working. With a value that is not a capture mode,
// nothing is sent and keys are not swallowed. Where the desktop allows it (X11), the hooks also
// take the keys of the whole desktop, and a recording its mouse buttons, for as long as the
// capture runs (platform/input/DesktopCapture.h): Install starts that, Uninstall and a further
// Install end it.
//
// The hook state is shared by all instances (the program holds one, in the main window). UI
// thread only.
#pragma once

#include "link/HookMessages.h"
#include "platform/core/Types.h"

class CDeviceHook {
public:
    CDeviceHook() = default;
    // Removes the hooks (Uninstall), so capture never outlives the window that holds the object.
    virtual ~CDeviceHook();
    CDeviceHook(const CDeviceHook&) = delete;
    CDeviceHook& operator=(const CDeviceHook&) = delete;

    // Starts capture for a window with a HookMode. lowLevel: install the keyboard hook;
    // library: install the hook library (mouse events of a recording). Earlier hooks are removed
    // first. Returns 1; 0 when the keyboard hook cannot be installed, in which case nothing
    // changes: the earlier hooks, window and mode stay as they were.
    int Install(int mode, HWND hwnd, int lowLevel, int library);
    // Hands the target window, now, every key and mouse button the capture has taken from the
    // desktop but not yet delivered (those the window system sent before the call), in order. A
    // recording calls it before it ends, so the last keys typed before its stop are kept.
    void DeliverPending();
    // Removes the keyboard hook and the hook library's installation for the target window.
    // Returns 1 when a keyboard hook was removed, 0 when there was none. Safe to call at any
    // time, any number of times.
    int Uninstall();
};

// The keyboard hook procedure (see input::HOOKPROC). A negative code only passes the event on.
// For an event: when the mode is a capture mode the mode's message is sent to the target window
// with wParam and lParam as received; the lock keys are then passed on and every other key is
// swallowed (result 1). An unknown mode, an unreadable record or a target window that no longer
// exists passes the key on; a vanished target also ends the capture.
LRESULT KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);
