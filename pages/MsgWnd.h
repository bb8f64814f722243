// The program's one message box: a modal skinned window with a title, a message and a confirm
// button, optionally a cancel button. ShowMessageBox opens it over a parent window and answers 1
// when the user confirmed and 0 for every other way out (cancel, the caption's close button,
// Esc, Alt+F4, the window closed by the system). The message is shown whole however long it is:
// the box grows taller for it, and a message taller than the display scrolls within the box.
#pragma once

#include <memory>

#include "platform/ui/UIlib.h"

namespace pages {

// buttonMode of ShowMessageBox.
inline constexpr int kConfirmOnly = 0;
inline constexpr int kConfirmAndCancel = 1;

class CMsgWnd : public DuiLib::WindowImplBase {
public:
    CMsgWnd() = default;

    // An empty or null text leaves the layout's text; a control the layout lacks is skipped.
    void SetMessageTitle(LPCTSTR text);
    // textIsKey non-zero: the text is a language key shown in the current language; 0: shown as
    // it is.
    void SetMessageText(LPCTSTR text, int textIsKey);
    void SetConfirmText(LPCTSTR text);
    void SetCancelText(LPCTSTR text);
    // One of kAcceptedDpis, else 96 (with a line in the debug output); an unchanged value does
    // not touch the paint manager.
    void SetDPI(int dpi);
    int GetDPI() const { return m_dpi; }
    // kConfirmOnly hides the cancel button, kConfirmAndCancel shows both; other values leave the
    // layout's choice.
    void SetButtonMode(int mode);
    // Makes the box tall enough for its message at its present width and scale, never shorter
    // than it is; as tall as the usable part of the display at most, the message then scrolling
    // in its place. Called once text and scale are set.
    void FitMessage();

    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"MsgWnd"; }
    CDuiString GetSkinFile() override { return L"XML_MSG"; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    // System commands (Alt+F4 included) take the default handling: they close with 0.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // Expires with the object: tells whether a failed Create already deleted it.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);

private:
    friend UINT ShowMessageBox(HWND, LPCTSTR, LPCTSTR, int, int, int);
    DuiLib::CControlUI* m_closeBtn = nullptr;
    int m_dpi = 96;
};

// Rescales a small window on WM_DPICHANGED: the paint manager takes the low word of wParam, the
// window moves to the RECT that lParam points at and its root is laid out again.
void ApplyDpiChange(DuiLib::CWindowWnd& wnd, DuiLib::CPaintManagerUI& pm, WPARAM wParam,
                    LPARAM lParam);

// Shows a message box over parent and returns when it is closed: 1 confirmed, else 0.
// title: a language key, null or empty keeps the layout's title. text: a language key when
// textIsKey is non-zero, else literal. dpi: see DialogDpiFor. buttonMode: see SetButtonMode.
UINT ShowMessageBox(HWND parent, LPCTSTR title, LPCTSTR text, int dpi, int textIsKey,
                    int buttonMode);
// ShowMessageBox for a control: over the window pm paints (no parent without one), at the dialog
// DPI of pm's scale, with the language key textKey.
UINT ShowMessageOver(DuiLib::CPaintManagerUI* pm, LPCTSTR title, LPCTSTR textKey, int buttonMode);

}  // namespace pages
