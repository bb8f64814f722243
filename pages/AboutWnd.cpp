/*
 * The About box shows its title and the version line in the current language, opens the web site
 * from a link button, and closes without ending the program. InitWindow looks up the caption
 * buttons that OnClick compares senders against. OnSysCommand passes system commands to
 * HandleSysCommandKeepingProgram, which turns a close into Close(0) and keeps the maximise and
 * restore buttons in step with the zoom state. A language-change message reloads the title and
 * marks the window for layout and repaint.
 */
#include "pages/AboutWnd.h"

#include "pages/DesktopRequests.h"
#include "pages/PageDefs.h"

namespace pages {

using namespace DuiLib;

namespace {

// The language key of the window's heading ("about_title" in its skin).
constexpr const wchar_t* kTitleKey = L"about_title_text";

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CAboutWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

void CAboutWnd::InitWindow() {
    // A control the skin lacks stays null; OnClick cannot match it, because it returns early for a
    // null sender.
    m_closeBtn = m_pm.FindControl(L"closebtn");
    m_maxBtn = m_pm.FindControl(L"maxbtn");
    m_restoreBtn = m_pm.FindControl(L"restorebtn");
    m_minBtn = m_pm.FindControl(L"minbtn");
    m_menuBtn = m_pm.FindControl(L"menubtn");
    // A small box that is read and closed: the window manager offers neither minimise nor
    // maximise for it.
    OfferMinimizeMaximize(false, false);
    ShowTitle();
}

void CAboutWnd::ShowTitle() {
    SetTitle(CResourceManager::GetInstance()->GetText(kTitleKey));
}

void CAboutWnd::SetDPI(int dpi) {
    // The paint manager starts at the display's own DPI, which need not be the owner's.
    int current = m_pm.GetDPIObj()->GetDPI();
    ApplyWindowDpi(dpi, current, m_pm, "ABOUT_WND DPI SET ERROR\n");
}

void CAboutWnd::SetVersionText(const CDuiString& version) {
    CControlUI* label = m_pm.FindControl(L"software_ver_label");
    // The resolver turns the language key into text: with resource text on, the text it returns is
    // the translation. The label then gets resource text off, so the resolved prefix followed by
    // the version string is shown as is.
    CControlUI* resolver = m_pm.FindControl(L"text_test");
    if (label == nullptr || resolver == nullptr) {
        return;
    }
    resolver->SetResourceText(true);
    resolver->SetText(L"software_rev_text");
    label->SetResourceText(false);
    label->SetText(resolver->GetText() + version);
}

void CAboutWnd::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) {
        return;
    }
    if (sender == m_closeBtn) {
        Close(0);
        return;
    }
    if (sender == m_minBtn) {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
    }
    if (sender == m_maxBtn) {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        return;
    }
    if (sender == m_restoreBtn) {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        return;
    }
    // The menu button has no action here; returning keeps its click away from the link check.
    if (sender == m_menuBtn) {
        return;
    }
    if (sender->GetName().CompareNoCase(L"WebLink_btn") == 0) {
        OpenWebPage(&m_pm, kWebSiteUrl);
    }
}

LRESULT CAboutWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // Closing the About window must not end the program.
    return HandleSysCommandKeepingProgram(
        *this, m_pm, wParam, [&] { return CWindowWnd::HandleMessage(uMsg, wParam, lParam); });
}

LRESULT CAboutWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    // Without these steps the texts would keep the old language until something else caused a
    // repaint.
    if (uMsg == WM_LANGUAGE_CHANGED_MSG) {
        ShowTitle();
        InvalidateWindow(GetHWND());
        if (CControlUI* root = m_pm.GetRoot()) {
            root->NeedUpdate();
        }
        m_pm.NeedUpdate();
        m_pm.Invalidate();
    }
    bHandled = FALSE;
    return 0;
}

void SwapMaxRestoreButtons(CPaintManagerUI& pm, bool zoomed) {
    if (CControlUI* maxBtn = pm.FindControl(L"maxbtn")) {
        maxBtn->SetVisible(!zoomed);
    }
    if (CControlUI* restoreBtn = pm.FindControl(L"restorebtn")) {
        restoreBtn->SetVisible(zoomed);
    }
}

LRESULT HandleSysCommandKeepingProgram(CWindowWnd& wnd, CPaintManagerUI& pm, WPARAM wParam,
                                       const std::function<LRESULT()>& defaultHandling) {
    // The low four bits of wParam are used by the system, so they are masked off before the
    // compare; a close goes to Close(0) and skips the default handling.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        wnd.Close(0);
        return 0;
    }
    // The zoom state is compared before and after the default handling, so the buttons swap only
    // on a real change; the HWND check covers a command that destroyed the window.
    const bool zoomed = wnd.IsZoomed();
    const LRESULT result = defaultHandling();
    if (wnd.GetHWND() != nullptr && zoomed != wnd.IsZoomed()) {
        SwapMaxRestoreButtons(pm, wnd.IsZoomed());
    }
    return result;
}

}  // namespace pages
