// The About window: the program's version and a link to the maker's web site, with the usual
// caption buttons. The code that opens it owns the object and runs it modally; it ends with 0.
// Window lists name it as its heading does, in the user's language. After a language switch
// (WM_LANGUAGE_CHANGED_MSG) its texts and that name follow the new language, except the version
// label, which keeps the text SetVersionText composed. It takes its owner's scale (SetDPI).
#pragma once

#include <functional>

#include "platform/ui/UIlib.h"

namespace pages {

class CAboutWnd : public DuiLib::WindowImplBase {
public:
    CAboutWnd() = default;

    // The version label becomes the text of "software_rev_text" in the current language
    // directly followed by version (no separator). Skipped when the skin lacks the label or the
    // hidden resolver "text_test".
    void SetVersionText(const CDuiString& version);
    // The window's scale, its owner's: the window takes its layout's size at that DPI (one the
    // small windows do not accept is taken as 96).
    void SetDPI(int dpi);

    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"AboutWnd"; }
    CDuiString GetSkinFile() override { return L"AboutWnd.xml"; }
    // The object belongs to the code that opened the window.
    void OnFinalMessage(HWND) override {}
    void InitWindow() override;
    // The system close (Alt+F4) closes this window with 0, like its close button; the other
    // commands take the default handling and swap the maximise and restore buttons when the
    // maximised state changed.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void ShowTitle();

    DuiLib::CControlUI* m_closeBtn = nullptr;
    DuiLib::CControlUI* m_maxBtn = nullptr;
    DuiLib::CControlUI* m_restoreBtn = nullptr;
    DuiLib::CControlUI* m_minBtn = nullptr;
    DuiLib::CControlUI* m_menuBtn = nullptr;
};

// The caption buttons' swap after a system command: a window that became maximised shows
// "restorebtn" instead of "maxbtn", one that left that state the reverse. Missing buttons are
// skipped.
void SwapMaxRestoreButtons(DuiLib::CPaintManagerUI& pm, bool zoomed);

// WM_SYSCOMMAND for a window whose closing must not end the program: a close request closes only
// the window and answers 0; any other command takes defaultHandling (the window procedure's own),
// after which the caption buttons swap (SwapMaxRestoreButtons) when the maximised state changed.
LRESULT HandleSysCommandKeepingProgram(DuiLib::CWindowWnd& wnd, DuiLib::CPaintManagerUI& pm,
                                       WPARAM wParam,
                                       const std::function<LRESULT()>& defaultHandling);

}  // namespace pages
