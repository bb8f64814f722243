// Keeps another program's window in front on X11. The window of a process is its top-level
// window that is mapped, is not transient for another window and carries the process id in
// _NET_WM_PID. It is put at the top of the stacking order without being given the focus: through
// the window manager's _NET_RESTACK_WINDOW where the manager supports it (with source indication
// 2, a pager's request, which no focus-stealing rule holds back), else by raising it directly. A
// window at the top already is left alone, so a watch that asks every second sends nothing while
// nothing covers the window.
//
// The raiser keeps an X connection of its own (XCB: a failed request answers with an error of
// its own, nothing process-wide changes) and makes it again after the server went away. Without
// an X display, as in a native Wayland session without DISPLAY, it does nothing. One thread at a
// time uses an object.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace shell {

enum class RaiseResult {
    kRaised,     // the request to put the window on top went out
    kOnTop,      // it was at the top already: nothing was sent
    kNoWindow,   // the process shows no such window (not yet, or no more)
    kNoDisplay,  // no X display to talk to
};

class WindowRaiser {
public:
    // display: the X display's name; empty takes $DISPLAY (and none when that is unset).
    explicit WindowRaiser(std::string display = {});
    ~WindowRaiser();
    WindowRaiser(const WindowRaiser&) = delete;
    WindowRaiser& operator=(const WindowRaiser&) = delete;

    RaiseResult RaiseProcessWindow(pid_t pid);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace shell
