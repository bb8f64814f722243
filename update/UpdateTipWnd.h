// The update confirmation: a small modal window asking whether to update the keyboard's firmware
// now, with a confirm button and, by button mode, a cancel button. It is the message box with a
// skin of its own, always drawn at 96 DPI. ShowUpdateTip answers 1 when the user confirmed and 0
// for every other way out (cancel, the close button, Esc, the system's close). Without a title or
// text of the caller the window shows its skin's own question.
#pragma once

#include "pages/MsgWnd.h"

namespace update {

class CUpdateTipWnd : public pages::CMsgWnd {
public:
    CUpdateTipWnd() = default;

    // An empty or null text leaves the skin's text.
    void SetMessageText(LPCTSTR text, bool textIsKey) {
        CMsgWnd::SetMessageText(text, textIsKey ? 1 : 0);
    }
    // The window is always drawn at 96 DPI, whatever is asked.
    void SetDPI(int) { CMsgWnd::SetDPI(96); }

protected:
    LPCTSTR GetWindowClassName() const override { return L"UpdateTipwnd"; }
    CDuiString GetSkinFile() override { return L"UpdateTipwnd.xml"; }

private:
    friend int ShowUpdateTip(HWND, LPCTSTR, LPCTSTR, int, bool, int);
};

// Runs the confirmation over owner; 1 confirmed, 0 otherwise (also when it cannot be shown).
int ShowUpdateTip(HWND owner, LPCTSTR title, LPCTSTR text, int dpi, bool textIsKey, int buttonMode);

}  // namespace update
