// Keeps another program's window in front on X11: put on top, or made a dialog of a window of
// ours, which the window manager then keeps above that window. The window of a process is its
// top-level window that is mapped, is not transient for another window, carries the process id
// in _NET_WM_PID and was not there before the process started (any client can write any process
// id on its window; one that was there already is not the process's). The top-level windows are
// the window manager's lists while a manager runs (_NET_SUPPORTING_WM_CHECK names a live window
// that names itself), else, or where the lists do not name the window, the root's children and
// the clients in their frames (WM_STATE). Of any list only the topmost kMaxWindowsRead windows
// are read, however long a client made it. The window is put at the top of the stacking order
// without being given the focus: through the window manager's _NET_RESTACK_WINDOW where the manager
// supports it (with source indication 2, a pager's request, which no focus-stealing rule holds
// back), else by raising it directly. A window at the top already is left alone, so a watch that
// asks every second sends nothing while nothing covers the window. A window is made a dialog of
// another by naming that one in its WM_TRANSIENT_FOR, which any client may write and window
// managers follow also for a window they show already.
//
// The raiser keeps an X connection of its own (XCB: a failed request answers with an error of
// its own, nothing process-wide changes) and makes it again after the server went away. Without
// an X display, as in a native Wayland session without DISPLAY, it does nothing. One thread at a
// time uses an object.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace shell {

enum class RaiseResult {
    kRaised,     // the request to put the window on top went out
    kOnTop,      // it was at the top already: nothing was sent
    kNoWindow,   // the process shows no such window (not yet, or no more)
    kNoDisplay,  // no X display to talk to
};

enum class AttachResult {
    kAttached,         // the window now names the owner as the window it belongs to
    kAttachedAlready,  // it named the owner by itself: nothing was sent
    kNoWindow,         // the process shows no such window (not yet, or no more)
    kNoDisplay,        // no X display to talk to
};

// The most windows taken from one list (a property or the root's children).
inline constexpr std::size_t kMaxWindowsRead = 4096;

class WindowRaiser {
public:
    // display: the X display's name; empty takes $DISPLAY (and none when that is unset).
    explicit WindowRaiser(std::string display = {});
    ~WindowRaiser();
    WindowRaiser(const WindowRaiser&) = delete;
    WindowRaiser& operator=(const WindowRaiser&) = delete;

    // Notes the windows there are now, just before the process starts: none of them is taken
    // for its window later.
    void NoteExistingWindows();
    RaiseResult RaiseProcessWindow(pid_t pid);
    // Makes the process's window a dialog of owner (an X window id). Here the process's window
    // may be transient already: a window the process made transient for another of its own
    // windows (a box it opened over its window) is not taken for it, and any other is made
    // transient for owner unless it names owner already.
    AttachResult AttachProcessWindow(pid_t pid, unsigned long owner);
    // How many windows the last RaiseProcessWindow asked the server about.
    std::size_t WindowsAskedLast() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace shell
