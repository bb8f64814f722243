/*
 * Gives a skinned window its default behaviour. On WM_CREATE it binds the paint manager to the
 * handle, builds the skin file into a control tree and registers the window as pre-message filter
 * and notifier; OnFinalMessage removes both. HandleMessage passes each message along a chain: its
 * On* handler, then HandleCustomMessage, then the paint manager, then CWindowWnd's default
 * procedure, stopping at the first that handles it. Most On* handlers here pass the message on, so
 * a subclass overrides only those it needs. Control notifications come back through Notify into
 * the message map, where caption-button clicks become system commands.
 */
#include "platform/ui/UIWindow.h"

#include "platform/core/Debug.h"

namespace DuiLib {

// ---- WindowImplBase ----

DUI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

void WindowImplBase::OnFinalMessage(HWND) {
    m_pm.RemovePreMessageFilter(this);
    m_pm.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    NotifyPump(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
    // With no sender the name is empty and matches no button, so the click does nothing.
    CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"closebtn") {
        Close(0);
    } else if (name == L"minbtn") {
        // Sent rather than acted on here, so the command goes through OnSysCommand, which swaps
        // the max and restore buttons.
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"maxbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == L"restorebtn") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_RETURN) {
        return FALSE;
    }
    if (wParam == VK_ESCAPE) {
        Close(0);
        return TRUE;
    }
    return FALSE;
}

// Null for every class; OnCreate passes this window to the builder as its callback, so a subclass
// overrides this to supply the skin's own control classes.
CControlUI* WindowImplBase::CreateControl(LPCTSTR) {
    return nullptr;
}

LPCTSTR WindowImplBase::QueryControlText(LPCTSTR, LPCTSTR) {
    return nullptr;
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        return ResponseDefaultKeyEvent(wParam);
    }
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Left unhandled, WM_CLOSE reaches CWindowWnd::HandleMessage, which destroys the window; an
    // override that sets bHandled TRUE keeps it open.
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Closing becomes WM_CLOSE so that OnClose and its overrides decide, not the default
    // procedure; the low four bits of the command are masked off before comparing.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        SendMessage(WM_CLOSE);
        return 0;
    }
    // Comparing the zoom state before and after the default procedure shows whether it changed;
    // the buttons are touched only while the window still has a handle.
    bool zoomed = IsZoomed();
    LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    if (m_hWnd != nullptr && zoomed != IsZoomed()) {
        CControlUI* maxBtn = m_pm.FindControl(L"maxbtn");
        CControlUI* restoreBtn = m_pm.FindControl(L"restorebtn");
        // Example: maximising a normal window had zoomed false, so maxbtn hides and restorebtn
        // shows; restoring swaps them back.
        if (maxBtn != nullptr) {
            maxBtn->SetVisible(zoomed);
        }
        if (restoreBtn != nullptr) {
            restoreBtn->SetVisible(!zoomed);
        }
    }
    return lRes;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    if (GetHost() == nullptr) {
        return HTCLIENT;
    }
    const RECT wnd = GetHost()->GetRect();
    POINT pt = PointFromParam(lParam);
    // The screen point becomes relative to the window's top-left corner before it is compared with
    // the caption band.
    pt.x -= wnd.left;
    pt.y -= wnd.top;
    // Example: client width 800 and caption {0, 0, 0, 32}: (400, 10) is in the band; (400, 40) and
    // (800, 10) are not.
    const SIZE client = m_pm.GetClientSize();
    const RECT caption = m_pm.GetCaptionRect();
    // The caption's right value is a margin from the right edge, its bottom the band's height.
    const bool inCaption = pt.x >= caption.left && pt.x < client.cx - caption.right &&
                           pt.y >= caption.top && pt.y < caption.bottom;
    if (!inCaption) {
        return HTCLIENT;
    }
    CControlUI* control = m_pm.FindControl(pt);
    // Only the control found at the point is checked, not its parents; any other control, or none,
    // lets the band drag the window.
    if (control != nullptr) {
        for (LPCTSTR takesInput :
             {L"Button", L"Edit", L"Combo", L"Slider", L"ColorPalette", L"ListItem"}) {
            if (control->GetInterface(takesInput) != nullptr) {
                return HTCLIENT;
            }
        }
    }
    return HTCAPTION;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    m_pm.Init(m_hWnd, GetManagerName());
    m_pm.AddPreMessageFilter(this);
    CDialogBuilder builder;
    // The skin type is passed only when it is not empty.
    CControlUI* root = builder.Create(
        GetSkinFile(), GetSkinType().IsEmpty() ? nullptr : GetSkinType().GetData(), this, &m_pm);
    if (root == nullptr) {
        core::OutputDebugString(L"window skin could not be built: " + builder.GetLastError().str() +
                                L"\n");
        return -1;
    }
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    SIZE init = m_pm.GetInitSize();
    // The skin's size applies only when both sides are positive, at the window's current position;
    // an init size of 400x0 keeps the size given to Create.
    if (init.cx > 0 && init.cy > 0) {
        RECT rc = GetHost()->GetRect();
        GetHost()->Move(rc.left, rc.top, init.cx, init.cy);
    }
    // Last, so a subclass finds the controls built and the window at its skin size.
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Key-downs meet the pre-message filters first, among them MessageHandler, so Esc can close
    // the window before OnKeyDown runs.
    if (uMsg == WM_KEYDOWN && m_pm.PreMessageHandler(uMsg, wParam, lParam, lRes)) {
        return lRes;
    }
    // Each On* handler sets bHandled; the default case clears it so unlisted messages go on to
    // HandleCustomMessage, the paint manager and the default procedure in turn.
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CLOSE:
            lRes = OnClose(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DESTROY:
            lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCACTIVATE:
            lRes = OnNcActivate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCHITTEST:
            lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SIZE:
            lRes = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CHAR:
            lRes = OnChar(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SYSCOMMAND:
            lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KEYDOWN:
            lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KILLFOCUS:
            lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SETFOCUS:
            lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONUP:
            lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONDOWN:
            lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEMOVE:
            lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEWHEEL:
            lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEHOVER:
            lRes = OnMouseHover(uMsg, wParam, lParam, bHandled);
            break;
        case WM_GETMINMAXINFO:
            lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
            break;
        default:
            bHandled = FALSE;
            break;
    }
    if (bHandled) {
        return lRes;
    }
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
        return lRes;
    }
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) {
        return lRes;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
