// The owner window of the file dialog tests: a message-only window whose timer runs what the
// test set (a test answers a modal dialog from there, inside the dialog's loop).
#pragma once

#include <functional>

#include "platform/msg/Message.h"

namespace standin {

// A window whose every WM_TIMER runs onTimer while it is set; onTimer must outlive the window.
inline HWND MakeTimerOwner(const std::function<void(HWND)>& onTimer) {
    return msg::CreateWindowHandle([&onTimer](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_TIMER && onTimer) {
            onTimer(h);
        }
        return 0;
    });
}

// Destroys the window when it is still there.
inline void DestroyOwner(HWND owner) {
    if (msg::IsWindow(owner)) {
        msg::DestroyWindowHandle(owner);
    }
}

}  // namespace standin
