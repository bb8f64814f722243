/*
 * Runs the program's message box window: it looks up its skin controls by name, takes a title, a
 * message, button labels, a scale and a button mode, grows to fit the message, and closes with 1
 * for confirm and 0 for any other way out. ShowMessageBox creates the window and applies these
 * settings in a fixed order, measuring last so the size reflects the final text and scale, then
 * runs it modally. The object owns itself and is deleted in OnFinalMessage, and ShowMessageBox
 * learns through a weak pointer to m_life whether a failed Create already deleted it.
 */
#include "pages/MsgWnd.h"

#include <algorithm>

#include "pages/PageDefs.h"

namespace pages {

using namespace DuiLib;

namespace {

// Null and empty count the same, so every setter below leaves the skin's own text in place for
// either.
bool IsEmptyText(LPCTSTR text) {
    return text == nullptr || text[0] == L'\0';
}

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CMsgWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

void CMsgWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // The object deletes itself here, which also expires m_life; nothing may use the pointer once
    // the window is gone.
    delete this;
}

void CMsgWnd::InitWindow() {
    m_closeBtn = m_pm.FindControl(L"closebtn");
}

void CMsgWnd::SetMessageTitle(LPCTSTR text) {
    if (IsEmptyText(text)) {
        return;
    }
    if (CControlUI* title = m_pm.FindControl(L"MessageTitle")) {
        title->SetText(text);
    }
}

void CMsgWnd::SetMessageText(LPCTSTR text, int textIsKey) {
    if (IsEmptyText(text)) {
        return;
    }
    if (CControlUI* message = m_pm.FindControl(L"MessageText")) {
        // A non-zero textIsKey marks the label's text as a resource key; 0 shows the text as
        // given.
        message->SetResourceText(textIsKey != 0);
        message->SetText(text);
    }
}

void CMsgWnd::SetConfirmText(LPCTSTR text) {
    if (IsEmptyText(text)) {
        return;
    }
    if (CControlUI* button = m_pm.FindControl(L"confirm_btn")) {
        button->SetText(text);
    }
}

void CMsgWnd::SetCancelText(LPCTSTR text) {
    if (IsEmptyText(text)) {
        return;
    }
    if (CControlUI* button = m_pm.FindControl(L"cancel_btn")) {
        button->SetText(text);
    }
}

void CMsgWnd::SetDPI(int dpi) {
    ApplyWindowDpi(dpi, m_dpi, m_pm, "MSG_WND DPI SET ERROR\n");
}

void CMsgWnd::SetButtonMode(int mode) {
    // Any other value returns before touching either button, so the skin's visibility stands.
    if (mode != kConfirmOnly && mode != kConfirmAndCancel) {
        return;
    }
    if (CControlUI* confirm = m_pm.FindControl(L"confirm_btn")) {
        confirm->SetVisible(true);
    }
    if (CControlUI* cancel = m_pm.FindControl(L"cancel_btn")) {
        cancel->SetVisible(mode == kConfirmAndCancel);
    }
}

namespace {

// The height in pixels the label's text takes at the width its place gives it now, padding
// included.
int TextHeight(CPaintManagerUI& pm, CLabelUI& text) {
    // The layout is brought up to date first so GetPos gives the label's present width. For
    // example, a width of 300 with padding of 10 on each side measures the text at 280; a width of
    // 0 or less answers 0, which FitMessage treats as fitting.
    pm.UpdateLayout();
    const RECT pos = text.GetPos();
    const RECT pad = text.GetTextPadding();
    const int width = pos.right - pos.left - pad.left - pad.right;
    if (width <= 0) {
        return 0;
    }
    return CRenderEngine::GetTextSize(&pm, text.GetText(), text.GetFont(), text.GetTextStyle(),
                                      width)
               .cy +
           pad.top + pad.bottom;
}

}  // namespace

void CMsgWnd::FitMessage() {
    CControlUI* control = m_pm.FindControl(L"MessageText");
    auto* text =
        control != nullptr ? static_cast<CLabelUI*>(control->GetInterface(L"Label")) : nullptr;
    RECT window{};
    if (text == nullptr || !GetWindowRect(m_hWnd, &window)) {
        return;
    }
    // Worked example: need 120 and room 80 with a window height of 200 give wanted 240; with a
    // 900-pixel work area the box becomes 240 tall and no scrolling is set up.
    const int need = TextHeight(m_pm, *text);
    const int room = text->GetPos().bottom - text->GetPos().top;
    if (need <= room) {
        return;
    }
    const int height = window.bottom - window.top;
    const RECT work = GetWindowBackend()->WorkArea(POINT{window.left, window.top});
    // Taking the larger value means a window that is already taller than the work area is never
    // shrunk.
    const int most = std::max(height, static_cast<int>(work.bottom - work.top));
    const int wanted = height + (need - room);
    // Passing -1 keeps the present width and changes only the height.
    ResizeClient(-1, std::min(wanted, most));
    CControlUI* parent = text->GetParent();
    auto* place = parent != nullptr ? static_cast<CContainerUI*>(parent->GetInterface(L"Container"))
                                    : nullptr;
    if (wanted <= most || place == nullptr) {
        return;
    }
    // Taller than the display: the message keeps its whole height and its place scrolls. The
    // scroll bar takes some of the width, so the lines are measured again beside it.
    const CDPI* dpi = m_pm.GetDPIObj();
    place->EnableScrollBar(true, false);
    // ScaleBack turns measured pixels into the unscaled units that SetFixedHeight takes. The
    // second call measures again with the scroll bar taking width, because narrower lines can wrap
    // into more rows.
    text->SetFixedHeight(dpi->ScaleBack(need) + 1);
    text->SetFixedHeight(dpi->ScaleBack(TextHeight(m_pm, *text)) + 1);
}

void CMsgWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    // The close button is matched by the pointer cached in InitWindow, the other two buttons by
    // name without regard to case; clicks on any other control are ignored.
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

LRESULT CMsgWnd::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT CMsgWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_DPICHANGED) {
        ApplyDpiChange(*this, m_pm, wParam, lParam);
    }
    bHandled = FALSE;
    return 0;
}

void ApplyDpiChange(CWindowWnd& wnd, CPaintManagerUI& pm, WPARAM wParam, LPARAM lParam) {
    // In WM_DPICHANGED the low word of wParam carries the new DPI, and lParam points at the
    // suggested window rectangle.
    pm.SetDPI(static_cast<int>(wParam & 0xFFFF));
    pm.ResetDPIAssets();
    if (lParam != 0) {
        const RECT* rc = reinterpret_cast<const RECT*>(lParam);
        MoveWindow(wnd.GetHWND(), rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    }
    if (CControlUI* root = pm.GetRoot()) {
        root->NeedUpdate();
    }
}

UINT ShowMessageBox(HWND parent, LPCTSTR title, LPCTSTR text, int dpi, int textIsKey,
                    int buttonMode) {
    auto* box = new CMsgWnd;
    // The weak pointer is taken before Create, so it can still report afterwards whether the
    // object survived.
    std::weak_ptr<int> life = box->m_life;
    if (box->Create(parent, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW) == nullptr) {
        // A window that was made and refused its skin has deleted the object on its way out;
        // one that never came to be has not.
        if (!life.expired()) {
            delete box;
        }
        return 0;
    }
    // The texts are set before SetDPI and SetButtonMode so that FitMessage measures the final
    // content at the final scale; CenterWindow comes last so it centres the final size.
    box->SetMessageTitle(title);
    box->SetMessageText(text, textIsKey);
    box->SetConfirmText(L"ok_text_1");
    box->SetCancelText(L"cancel_text_1");
    box->SetDPI(dpi);
    box->SetButtonMode(buttonMode);
    box->FitMessage();
    box->CenterWindow();
    // The box deletes itself when its window goes; it is not touched after this.
    return box->ShowModal();
}

UINT ShowMessageOver(CPaintManagerUI* pm, LPCTSTR title, LPCTSTR textKey, int buttonMode) {
    // The text is always treated as a language key here, since textIsKey is passed as 1.
    return ShowMessageBox(pm != nullptr ? pm->GetPaintWindow() : nullptr, title, textKey,
                          DialogDpiFor(pm), 1, buttonMode);
}

}  // namespace pages
