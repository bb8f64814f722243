#include "update/UpdateTipWnd.h"

#include "pages/MsgWnd.h"

namespace update {

using namespace DuiLib;

namespace {

bool IsEmptyText(LPCTSTR text) {
    return text == nullptr || text[0] == L'\0';
}

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CUpdateTipWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

void CUpdateTipWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

void CUpdateTipWnd::InitWindow() {
    m_closeBtn = m_pm.FindControl(L"closebtn");
}

void CUpdateTipWnd::SetMessageTitle(LPCTSTR text) {
    if (IsEmptyText(text)) {
        return;
    }
    if (CControlUI* title = m_pm.FindControl(L"MessageTitle")) {
        title->SetText(text);
    }
}

void CUpdateTipWnd::SetMessageText(LPCTSTR text, bool textIsKey) {
    if (IsEmptyText(text)) {
        return;
    }
    if (CControlUI* message = m_pm.FindControl(L"MessageText")) {
        message->SetResourceText(textIsKey);
        message->SetText(text);
    }
}

void CUpdateTipWnd::SetButtonMode(int mode) {
    if (mode != 0 && mode != 1) {
        return;
    }
    if (CControlUI* confirm = m_pm.FindControl(L"confirm_btn")) {
        confirm->SetVisible(true);
    }
    if (CControlUI* cancel = m_pm.FindControl(L"cancel_btn")) {
        cancel->SetVisible(mode == 1);
    }
}

void CUpdateTipWnd::SetDPI(int) {
    m_dpi = 96;
    if (m_pm.GetDPIObj()->GetDPI() != 96) {
        m_pm.SetDPI(96);
    }
}

void CUpdateTipWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    if (msg.pSender == m_closeBtn) {
        Close(0);
        return;
    }
    const CDuiString name = msg.pSender->GetName();
    if (name.CompareNoCase(L"confirm_btn") == 0) {
        Close(1);
    } else if (name.CompareNoCase(L"cancel_btn") == 0) {
        Close(0);
    }
}

LRESULT CUpdateTipWnd::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT CUpdateTipWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                           BOOL& bHandled) {
    if (uMsg == WM_DPICHANGED) {
        pages::ApplyDpiChange(*this, m_pm, wParam, lParam);
    }
    bHandled = FALSE;
    return 0;
}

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
