// Saves that did not happen, told to the user: a file of the user's that could not be read (and
// of which no copy could be kept) is left as it is rather than replaced, and a file that could not
// be written keeps what it held; either way the change is not kept past this run. Each such file
// is named in a message of its own, once, from the time the window is first shown.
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

CDuiString CMainWnd::RefusedSaveText(const std::filesystem::path& file) {
    LPCTSTR found = CResourceManager::GetInstance()->GetText(L"save_refused_text");
    std::wstring sentence = found != nullptr ? found : L"save_refused_text";
    // The file's name takes the place of the one "%s"; the sentence is never read as a format.
    const std::size_t at = sentence.find(L"%s");
    if (at != std::wstring::npos) {
        sentence.replace(at, 2, core::FromPath(file).str());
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
        for (const std::filesystem::path& file : files) {
            if (m_exiting) {
                break;
            }
            Tell(RefusedSaveText(file).GetData(), false);
        }
    }
    m_tellingRefusedSaves = false;
}

}  // namespace mainwnd
