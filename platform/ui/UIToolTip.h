// The hover tip of a window: a small borderless window without task-bar entry that shows a
// control's tip near the mouse pointer. A tip is a bold title over a text (key buttons set both
// at run time), or the control's plain "tooltip" text alone; line feeds break lines and long
// lines wrap. The paint manager of the described window owns one and drives it: it arms the
// hover delay on every mouse move, shows the tip when the mouse has rested, and hides it when
// the mouse leaves the control or the window, or a button, the wheel or a key is used.
#pragma once

#include <functional>

#include "platform/ui/UIWindow.h"

namespace DuiLib {

class CToolTipBodyUI;

class CToolTipWnd : public CWindowWnd {
public:
    // The delay the mouse must rest before the tip shows (the desktop's usual hover time).
    static constexpr UINT kHoverDelayMs = 400;

    // hOwner: the described window; onHover runs on the UI thread when the hover delay ran out.
    CToolTipWnd(HWND hOwner, std::function<void()> onHover);
    ~CToolTipWnd() override;

    // (Re)starts the hover delay; StopHover forgets it.
    void StartHover(UINT delayMs = kHoverDelayMs);
    void StopHover();
    bool IsHoverPending() const { return m_bHoverPending; }

    // Shows the tip with its top-left corner near the screen point (below it, or above when the
    // usable area ends below), in the owner's default font and DPI.
    void ShowTip(const CDuiString& title, const CDuiString& text, POINT ptScreen,
                 CPaintManagerUI* pOwnerManager);
    void HideTip();
    bool IsTipShown() const;
    const CDuiString& GetTitle() const { return m_sTitle; }
    const CDuiString& GetText() const { return m_sText; }
    CPaintManagerUI* GetPaintManager() { return &m_pm; }

protected:
    LPCTSTR GetWindowClassName() const override { return L"ToolTipWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    HWND m_hOwner = nullptr;
    HWND m_hTimer = nullptr;  // a bare handle that receives only the hover timer
    bool m_bHoverPending = false;
    std::function<void()> m_onHover;
    CDuiString m_sTitle;
    CDuiString m_sText;
    CPaintManagerUI m_pm;
    CToolTipBodyUI* m_pBody = nullptr;
};

}  // namespace DuiLib
