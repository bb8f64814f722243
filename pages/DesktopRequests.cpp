/*
 * Asks the desktop for a file or a web page, and tells the user in a message box when the desktop
 * cannot do it. AskForFile opens the save or open chooser over pm's window and copies out the
 * path. OpenWebPage passes the address to the opener and reports a failure at once, or later from
 * the opener's exit code through a message posted to the UI thread.
 */
#include "pages/DesktopRequests.h"

#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"
#include "platform/msg/Message.h"
#include "platform/shell/Process.h"

namespace pages {

using namespace DuiLib;

namespace {

// xdg-open's answers for "nothing could open it": no program for the address, or the one it
// tried failed.
constexpr int kNoOpenerFound = 3;
constexpr int kOpeningFailed = 4;

}  // namespace

void ConnectFileDialogsToWindows() {
    shell::SetOwnerWindowCalls({&IsWindowEnabled, &EnableWindow, &PortalParentWindow});
}

bool AskForFile(CPaintManagerUI* pm, FileAsk ask, const shell::FileFilter& filter,
                CDuiString& path) {
    const HWND owner = pm != nullptr ? pm->GetPaintWindow() : nullptr;
    shell::FileDialogResult result = shell::FileDialogResult::kFailed;
    CDuiString chosen;
    const bool ok = ask == FileAsk::kSave
                        ? shell::ShowSaveFileDialog(filter, owner, chosen, CDuiString(), &result)
                        : shell::ShowOpenFileDialog(filter, owner, chosen, &result);
    // This is checked before ok, so a missing chooser gets its message; a cancel or any other
    // failure returns false silently.
    if (result == shell::FileDialogResult::kUnavailable) {
        ShowMessageOver(pm, nullptr, L"message_text_no_chooser", kConfirmOnly);
        return false;
    }
    if (!ok || chosen.IsEmpty()) {
        return false;
    }
    path = chosen;
    return true;
}

bool OpenWebPage(CPaintManagerUI* pm, const std::string& url) {
    const HWND owner = pm != nullptr ? pm->GetPaintWindow() : nullptr;
    const int dpi = DialogDpiFor(pm);
    auto tell = [owner, dpi] {
        ShowMessageBox(owner != nullptr && msg::IsWindow(owner) ? owner : nullptr, nullptr,
                       L"message_text_no_web_opener", dpi, 1, kConfirmOnly);
    };
    // Only exit codes 3 and 4 raise the message; success or any other code does nothing.
    const bool started = shell::OpenUrl(url, [tell](int code) {
        if (code == kNoOpenerFound || code == kOpeningFailed) {
            core::DebugPrintf(L"open url: xdg-open answered %d\n", code);
            msg::PostToUiThread(tell);
        }
    });
    // The opener never started, so the user is told at once, on the calling thread.
    if (!started) {
        tell();
    }
    return started;
}

}  // namespace pages
