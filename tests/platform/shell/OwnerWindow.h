// The owner window of the file dialog tests: a message-only window whose timer runs what the
// test set (a test answers a modal dialog from there, inside the dialog's loop), and the check
// that an open dialog ends when its owner goes.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/msg/Message.h"
#include "platform/shell/FileDialog.h"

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

// Opens a file dialog for owner and destroys the owner from its timer once up() holds: the
// dialog ends as one whose owner went, with the path unchanged.
inline void ExpectTheDialogEndsWhenTheOwnerGoes(HWND owner, std::function<void(HWND)>& onTimer,
                                                const shell::FileFilter& filter,
                                                const std::function<bool()>& up) {
    onTimer = [up](HWND h) {
        if (up()) {
            msg::DestroyWindowHandle(h);
        }
    };
    ASSERT_NE(0u, msg::SetTimer(owner, 1, 5));
    CDuiString path = L"unchanged";
    shell::FileDialogResult result;
    EXPECT_FALSE(shell::ShowOpenFileDialog(filter, owner, path, &result));
    EXPECT_EQ(shell::FileDialogResult::kOwnerGone, result);
    EXPECT_EQ(L"unchanged", path.str());
}

}  // namespace standin
