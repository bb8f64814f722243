#include "platform/ui/UIManager.h"

#include <cstdint>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/ui/UIToolTip.h"
#include "platform/ui/UIWindow.h"

namespace DuiLib {

namespace {

void MapMouseKeys(WPARAM wParam) {
    UpdateKeyState(static_cast<int>(VK_CONTROL), (wParam & MK_CONTROL) != 0);
    UpdateKeyState(static_cast<int>(VK_SHIFT), (wParam & MK_SHIFT) != 0);
}

TEventUI MakeEvent(int type, CControlUI* target, POINT pt, WPARAM wParam, LPARAM lParam) {
    TEventUI ev;
    ev.Type = type;
    ev.pSender = target;
    ev.ptMouse = pt;
    ev.wKeyState = static_cast<WORD>(wParam);
    ev.wParam = wParam;
    ev.lParam = lParam;
    ev.dwTimestamp = core::GetTickCount();
    return ev;
}

// Builds the event and hands it to its target.
void SendEvent(int type, CControlUI* target, POINT pt, WPARAM wParam, LPARAM lParam) {
    TEventUI ev = MakeEvent(type, target, pt, wParam, lParam);
    target->Event(ev);
}

// Offers the message to each filter in turn until one handles it. The filters go by value: a
// filter may add or remove filters while it runs.
bool RunFilters(std::vector<IMessageFilterUI*> filters, UINT uMsg, WPARAM wParam, LPARAM lParam,
                LRESULT& lRes) {
    for (IMessageFilterUI* f : filters) {
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    return false;
}

// The control under a point of the window, when it belongs to this manager.
CControlUI* OwnControlAt(const CPaintManagerUI& pm, POINT pt) {
    CControlUI* c = pm.FindControl(pt);
    return c != nullptr && c->GetManager() == &pm ? c : nullptr;
}

// A key or character event to the focused control.
void SendKeyEvent(CControlUI* focus, int type, WPARAM wParam, LPARAM lParam) {
    TEventUI ev = MakeEvent(type, focus, POINT{}, wParam, lParam);
    ev.chKey = static_cast<wchar_t>(wParam);
    focus->Event(ev);
}

}  // namespace

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    return RunFilters(m_aPreMessageFilters, uMsg, wParam, lParam, lRes);
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    if (m_hWndPaint == nullptr) {
        return false;
    }
    if (RunFilters(m_aMessageFilters, uMsg, wParam, lParam, lRes)) {
        return true;
    }
    switch (uMsg) {
        case WM_PAINT:
            return OnPaint(uMsg, wParam, lParam, lRes);
        case WM_SIZE:
            return OnSize(uMsg, wParam, lParam, lRes);
        case WM_TIMER:
            return OnTimer(uMsg, wParam, lParam, lRes);
        case WM_MOUSEMOVE:
            return OnMouseMove(uMsg, wParam, lParam, lRes);
        case WM_MOUSELEAVE:
            return OnMouseLeave(uMsg, wParam, lParam, lRes);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return OnLButtonDown(uMsg, wParam, lParam, lRes);
        case WM_LBUTTONUP:
            return OnLButtonUp(uMsg, wParam, lParam, lRes);
        case WM_ENABLE:
            return OnEnable(uMsg, wParam, lParam, lRes);
        case WM_CANCELMODE:
            return OnCancelMode(uMsg, wParam, lParam, lRes);
        case WM_RBUTTONDOWN:
            return OnRButtonDown(uMsg, wParam, lParam, lRes);
        case WM_RBUTTONUP:
            return OnRButtonUp(uMsg, wParam, lParam, lRes);
        case WM_MOUSEWHEEL:
            return OnMouseWheel(uMsg, wParam, lParam, lRes);
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
            return OnKey(uMsg, wParam, lParam, lRes);
        case WM_CHAR:
            return OnChar(uMsg, wParam, lParam, lRes);
        case WM_SHOWWINDOW:
            return OnShowWindow(uMsg, wParam, lParam, lRes);
        case WM_DPICHANGED:
            return OnDpiChanged(uMsg, wParam, lParam, lRes);
        default:
            return false;
    }
}

bool CPaintManagerUI::OnPaint(UINT, WPARAM, LPARAM, LRESULT& lRes) {
    m_bPaintPosted = false;
    PaintFromMessage();
    lRes = 0;
    return true;
}

bool CPaintManagerUI::OnSize(UINT, WPARAM wParam, LPARAM lParam, LRESULT&) {
    int cx = LOWORD(static_cast<std::uintptr_t>(lParam));
    int cy = HIWORD(static_cast<std::uintptr_t>(lParam));
    bool changed = cx != m_szClient.cx || cy != m_szClient.cy;
    SetClientSize(cx, cy);
    if (m_pFocus != nullptr) {
        SendEvent(UIEVENT_WINDOWSIZE, m_pFocus, POINT{}, wParam, lParam);
    }
    if (changed && m_pRoot != nullptr) {
        SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWSIZE);
    }
    return false;
}

bool CPaintManagerUI::OnTimer(UINT, WPARAM wParam, LPARAM, LRESULT& lRes) {
    if (wParam == kPaintTimer) {
        msg::KillTimer(m_hWndPaint, kPaintTimer);
        m_bPaintTimerArmed = false;
        PaintFromMessage();
        lRes = 0;
        return true;
    }
    if (wParam < kControlTimerBase) {
        return false;
    }
    DispatchTimer(wParam);
    lRes = 0;
    return true;
}

// The hover tip describes the control under the mouse: moving onto another control (or off every
// control) hides it, and a mouse that has not yet rested starts the hover delay again.
bool CPaintManagerUI::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, LRESULT&) {
    MapMouseKeys(wParam);
    POINT pt = PointFromParam(lParam);
    const bool moved = pt.x != m_ptLastMouse.x || pt.y != m_ptLastMouse.y;
    m_ptLastMouse = pt;
    CControlUI* hover = OwnControlAt(*this, pt);
    if (hover != m_pEventHover || hover == nullptr) {
        DestoryCustomTipWnd();
    }
    if (hover != m_pEventHover && m_pEventHover != nullptr) {
        CControlUI* old = m_pEventHover;
        m_pEventHover = nullptr;
        SendEvent(UIEVENT_MOUSELEAVE, old, pt, wParam, lParam);
    }
    if (hover != m_pEventHover && hover != nullptr) {
        m_pEventHover = hover;
        SendEvent(UIEVENT_MOUSEENTER, hover, pt, wParam, lParam);
    }
    CControlUI* target = m_pEventClick != nullptr ? m_pEventClick : m_pEventHover;
    if (target != nullptr) {
        SendEvent(UIEVENT_MOUSEMOVE, target, pt, wParam, lParam);
    }
    UpdateCursor();
    if (moved && m_pEventHover != nullptr && m_pEventClick == nullptr &&
        (m_pToolTip == nullptr || !m_pToolTip->IsTipShown())) {
        StartHover();
    }
    return false;
}

void CPaintManagerUI::EndHover(CControlUI* pControl) {
    if (pControl == nullptr || pControl != m_pEventHover) {
        return;
    }
    DestoryCustomTipWnd();
    m_pEventHover = nullptr;
    SendEvent(UIEVENT_MOUSELEAVE, pControl, m_ptLastMouse, 0, 0);
}

bool CPaintManagerUI::OnMouseLeave(UINT, WPARAM wParam, LPARAM lParam, LRESULT&) {
    DestoryCustomTipWnd();
    m_ptLastMouse = POINT{-1, -1};
    if (m_pEventHover != nullptr) {
        CControlUI* old = m_pEventHover;
        m_pEventHover = nullptr;
        SendEvent(UIEVENT_MOUSELEAVE, old, POINT{}, wParam, lParam);
    }
    return false;
}

// A press (or double click) focuses the control under the mouse and captures the mouse for it.
bool CPaintManagerUI::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT&) {
    DestoryCustomTipWnd();
    MapMouseKeys(wParam);
    POINT pt = PointFromParam(lParam);
    CControlUI* c = OwnControlAt(*this, pt);
    if (c == nullptr) {
        return false;
    }
    m_pEventClick = c;
    c->SetFocus();
    if (m_pEventClick != c) {
        return false;  // the focus change removed the control
    }
    SetCapture();
    SendEvent(uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, c, pt, wParam,
              lParam);
    return false;
}

// The release goes to the control that was pressed, wherever the mouse is now.
bool CPaintManagerUI::OnLButtonUp(UINT, WPARAM wParam, LPARAM lParam, LRESULT&) {
    MapMouseKeys(wParam);
    POINT pt = PointFromParam(lParam);
    CControlUI* c = m_pEventClick;
    m_pEventClick = nullptr;
    ReleaseCapture();
    if (c == nullptr) {
        return false;
    }
    SendEvent(UIEVENT_BUTTONUP, c, pt, wParam, lParam);
    UpdateCursor();
    return false;
}

// A window disabled while a control is pressed (a box opened by other work between the press and
// the release) drops the release with every other input, and the control would keep its pressed
// look and the mouse until it was clicked again. The press ends once the window is disabled, in
// the loop of whatever disabled it (not inside the call that did, which may be opening a box).
bool CPaintManagerUI::OnEnable(UINT, WPARAM wParam, LPARAM, LRESULT&) {
    if (wParam == 0 && m_pEventClick != nullptr) {
        msg::PostMessage(m_hWndPaint, WM_CANCELMODE, 0, 0);
    }
    return false;
}

// The press ends as a release away from every control: nothing is clicked; a slider keeps the
// value it was dragged to and says so, as at the end of any drag.
bool CPaintManagerUI::OnCancelMode(UINT, WPARAM, LPARAM, LRESULT&) {
    CControlUI* c = m_pEventClick;
    if (c == nullptr || IsWindowEnabled(m_hWndPaint)) {
        return false;  // released meanwhile, or enabled again with the button still held
    }
    m_pEventClick = nullptr;
    ReleaseCapture();
    constexpr LONG kNowhere = -0x4000;
    SendEvent(UIEVENT_BUTTONUP, c, POINT{kNowhere, kNowhere}, kPressCancelled, 0);
    UpdateCursor();
    return true;
}

bool CPaintManagerUI::OnRButtonDown(UINT, WPARAM wParam, LPARAM lParam, LRESULT&) {
    DestoryCustomTipWnd();
    MapMouseKeys(wParam);
    POINT pt = PointFromParam(lParam);
    CControlUI* c = OwnControlAt(*this, pt);
    if (c == nullptr) {
        return false;
    }
    c->SetFocus();
    if (c->GetManager() != this) {
        return false;
    }
    SendEvent(UIEVENT_RBUTTONDOWN, c, pt, wParam, lParam);
    return false;
}

// The release, then a context-menu event to whatever is under the mouse after it.
bool CPaintManagerUI::OnRButtonUp(UINT, WPARAM wParam, LPARAM lParam, LRESULT&) {
    MapMouseKeys(wParam);
    POINT pt = PointFromParam(lParam);
    CControlUI* c = OwnControlAt(*this, pt);
    if (c == nullptr) {
        return false;
    }
    SendEvent(UIEVENT_RBUTTONUP, c, pt, wParam, lParam);
    c = OwnControlAt(*this, pt);
    if (c == nullptr) {
        return false;
    }
    TEventUI menu = MakeEvent(UIEVENT_CONTEXTMENU, c, pt, wParam, lParam);
    menu.wParam = 0;
    c->Event(menu);
    return false;
}

// The wheel message carries a screen position; the event goes to the control under it.
bool CPaintManagerUI::OnMouseWheel(UINT, WPARAM wParam, LPARAM lParam, LRESULT&) {
    DestoryCustomTipWnd();
    POINT pt = PointFromParam(lParam);
    if (CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint)) {
        (void)wnd;
        ScreenToClient(m_hWndPaint, &pt);
    }
    CControlUI* c = OwnControlAt(*this, pt);
    if (c == nullptr) {
        return false;
    }
    auto delta = static_cast<short>(HIWORD(wParam));
    TEventUI ev = MakeEvent(UIEVENT_SCROLLWHEEL, c, pt, wParam, lParam);
    ev.wParam = MAKELONG(delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    ev.lParam = lParam;
    c->Event(ev);
    return false;
}

// Key state is tracked for every key message; the event goes to the focused control.
bool CPaintManagerUI::OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT&) {
    if (wParam < 256) {
        UpdateKeyState(static_cast<int>(wParam), uMsg != WM_KEYUP);
        // Either Ctrl (Shift) key also counts as the key of both sides.
        constexpr WPARAM kLeftShift = 0xA0, kRightShift = 0xA1, kLeftCtrl = 0xA2, kRightCtrl = 0xA3;
        if (wParam == kLeftCtrl || wParam == kRightCtrl) {
            UpdateKeyState(static_cast<int>(VK_CONTROL), uMsg != WM_KEYUP);
        } else if (wParam == kLeftShift || wParam == kRightShift) {
            UpdateKeyState(static_cast<int>(VK_SHIFT), uMsg != WM_KEYUP);
        }
    }
    if (uMsg != WM_KEYUP) {
        DestoryCustomTipWnd();
    }
    if (m_pFocus == nullptr) {
        return false;
    }
    int type = uMsg == WM_KEYUP        ? UIEVENT_KEYUP
               : uMsg == WM_SYSKEYDOWN ? UIEVENT_SYSKEY
                                       : UIEVENT_KEYDOWN;
    SendKeyEvent(m_pFocus, type, wParam, lParam);
    return false;
}

bool CPaintManagerUI::OnChar(UINT, WPARAM wParam, LPARAM lParam, LRESULT&) {
    if (m_pFocus == nullptr) {
        return false;
    }
    SendKeyEvent(m_pFocus, UIEVENT_CHAR, wParam, lParam);
    return false;
}

// A window that goes out of sight takes its tip with it.
bool CPaintManagerUI::OnShowWindow(UINT, WPARAM wParam, LPARAM, LRESULT&) {
    if (wParam == 0) {
        DestoryCustomTipWnd();
    } else {
        // What was invalidated while the window was hidden is painted now.
        PostPaint();
    }
    return false;
}

// What a window that does not handle the message itself does: take the display's DPI and move
// to the suggested rectangle.
bool CPaintManagerUI::OnDpiChanged(UINT, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    DestoryCustomTipWnd();
    SetDPI(LOWORD(wParam));
    ResetDPIAssets();
    if (const auto* rc = reinterpret_cast<const RECT*>(lParam)) {
        MoveWindow(m_hWndPaint, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    }
    lRes = 0;
    return true;
}

void CPaintManagerUI::ToolTipDeleter::operator()(CToolTipWnd* p) const {
    delete p;
}

void CPaintManagerUI::DestoryCustomTipWnd() {
    if (m_pToolTip != nullptr) {
        m_pToolTip->HideTip();
    }
}

void CPaintManagerUI::StartHover() {
    if (m_pToolTip == nullptr) {
        m_pToolTip.reset(new CToolTipWnd(m_hWndPaint, [this] { ShowHoverTip(); }));
    }
    m_pToolTip->StartHover();
}

// The mouse rested on a control: it hears of it, and its tip shows when it has one. The tip's
// words are read now, so a text the program set while the mouse was on the way is the one shown.
void CPaintManagerUI::ShowHoverTip() {
    CControlUI* c = m_pEventHover;
    if (c == nullptr || m_pEventClick != nullptr || !IsWindowVisible(m_hWndPaint) ||
        !IsWindowEnabled(m_hWndPaint)) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    TEventUI ev = MakeEvent(UIEVENT_MOUSEHOVER, c, m_ptLastMouse, 0,
                            MakePointParam(m_ptLastMouse.x, m_ptLastMouse.y));
    c->Event(ev);
    if (alive.expired() || m_pEventHover != c || m_pToolTip == nullptr) {
        return;
    }
    CDuiString title = c->GetUserToolTitle();
    CDuiString text = c->GetUserToolText();
    if (title.IsEmpty() && text.IsEmpty()) {
        text = c->GetToolTip();
    }
    if (title.IsEmpty() && text.IsEmpty()) {
        return;
    }
    POINT screen = m_ptLastMouse;
    ClientToScreen(m_hWndPaint, &screen);
    m_pToolTip->ShowTip(title, text, screen, this);
}

// The pointer takes the shape of the control that holds the mouse, else of the one under it.
void CPaintManagerUI::UpdateCursor() {
    CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint);
    if (wnd == nullptr || wnd->GetHost() == nullptr) {
        return;
    }
    CControlUI* c = m_pEventClick != nullptr ? m_pEventClick : m_pEventHover;
    wnd->GetHost()->SetCursor(c != nullptr ? c->GetCursor() : UICursor::kArrow);
}

}  // namespace DuiLib
