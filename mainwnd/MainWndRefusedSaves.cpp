// Saves that did not happen, told to the user: a file of the user's that could not be read (and
// of which no copy could be kept) is left as it is rather than replaced, and a file that could not
// be written keeps what it held. Where the program keeps the user's change in use anyway, the
// message says it lasts until the program closes; elsewhere it says no more than that the file was
// left as it is. Each such file is named in a message of its own, once, from the time the window
// is first shown.
#include <string>

#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"
#include "platform/msg/Message.h"

namespace mainwnd {

using namespace DuiLib;

void CMainWnd::ListenForRefusedSaves() {
    if (m_listeningForRefusedSaves) {
        return;
    }
    m_listeningForRefusedSaves = true;
    const HWND wnd = m_hWnd;
    // Called on the thread whose save was refused: the window is told by a message, never
    // called, so a save on a device thread never waits for a message box.
    core::SetSaveRefusalListener([wnd] { msg::PostMessage(wnd, WM_SAVE_REFUSED_MSG, 0, 0); });
}

CDuiString CMainWnd::RefusedSaveText(const core::RefusedSave& refused) {
    const wchar_t* key = refused.changeKept ? L"save_refused_kept_text" : L"save_refused_text";
    LPCTSTR found = CResourceManager::GetInstance()->GetText(key);
    std::wstring sentence = found != nullptr ? found : key;
    // The file's name takes the place of the one "%s"; the sentence is never read as a format.
    const std::size_t at = sentence.find(L"%s");
    if (at != std::wstring::npos) {
        sentence.replace(at, 2, core::FromPath(refused.file).str());
    }
    return CDuiString(sentence);
}

void CMainWnd::TellRefusedSaves() {
    // A refusal noted while a message is open comes to the loop that shows it; once the program
    // ends nothing more is told.
    if (m_tellingRefusedSaves || m_exiting) {
        return;
    }
    m_tellingRefusedSaves = true;
    for (auto files = core::TakeUntoldSaveRefusals(); !files.empty() && !m_exiting;
         files = core::TakeUntoldSaveRefusals()) {
        for (const core::RefusedSave& refused : files) {
            if (m_exiting) {
                break;
            }
            Tell(RefusedSaveText(refused).GetData(), false);
        }
    }
    m_tellingRefusedSaves = false;
}

}  // namespace mainwnd
