// The update confirmation: a small modal window asking whether to update the keyboard's firmware
// now, with a confirm button and, by button mode, a cancel button. ShowUpdateTip answers 1 when
// the user confirmed and 0 for every other way out (cancel, the close button, Esc, the system's
// close). Without a title or text of the caller the window shows its skin's own question.
#pragma once

#include <memory>

#include "platform/ui/UIlib.h"

namespace update {

class CUpdateTipWnd : public DuiLib::WindowImplBase {
public:
    CUpdateTipWnd() = default;

    // An empty or null text leaves the skin's text.
    void SetMessageTitle(LPCTSTR text);
    void SetMessageText(LPCTSTR text, bool textIsKey);
    // 0: confirm only; 1: confirm and cancel; other values change nothing.
    void SetButtonMode(int mode);
    // The window is always drawn at 96 DPI, whatever is asked.
    void SetDPI(int dpi);
    int GetDPI() const { return m_dpi; }

    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"UpdateTipwnd"; }
    CDuiString GetSkinFile() override { return L"UpdateTipwnd.xml"; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    friend int ShowUpdateTip(HWND, LPCTSTR, LPCTSTR, int, bool, int);
    DuiLib::CControlUI* m_closeBtn = nullptr;
    int m_dpi = 96;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

// Runs the confirmation over owner; 1 confirmed, 0 otherwise (also when it cannot be shown).
int ShowUpdateTip(HWND owner, LPCTSTR title, LPCTSTR text, int dpi, bool textIsKey, int buttonMode);

}  // namespace update
