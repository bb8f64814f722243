#include "update/UpdateTipWnd.h"

namespace update {

using namespace DuiLib;

int ShowUpdateTip(HWND owner, LPCTSTR title, LPCTSTR text, int dpi, bool textIsKey,
                  int buttonMode) {
    auto* tip = new CUpdateTipWnd;
    std::weak_ptr<int> life = tip->m_life;
    if (tip->Create(owner, L"UpdateTipwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW) ==
        nullptr) {
        if (!life.expired()) {
            delete tip;
        }
        return 0;
    }
    tip->SetMessageTitle(title);
    tip->SetMessageText(text, textIsKey);
    tip->SetDPI(dpi);
    tip->SetButtonMode(buttonMode);
    tip->CenterWindow();
    // The window deletes itself when it goes; it is not touched after this.
    return static_cast<int>(tip->ShowModal());
}

}  // namespace update
