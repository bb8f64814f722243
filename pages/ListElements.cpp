/*
 * Implements two list rows whose hover look both comes from TrackHot, which keeps UISTATE_HOT in
 * the row's button state. The cloud-share row otherwise defers to the standard list element and
 * draws a one-pixel frame in DrawItemBk. The combo-edit row swaps its children for the built
 * layout in DoInit and handles selection, activation, timers and menus itself, passing anything it
 * does not consume to the owning list through PassOn.
 */
#include "pages/ListElements.h"

namespace pages {

using namespace DuiLib;

namespace {

// The hot look follows the mouse: an enabled item lights up when the mouse enters and goes dark
// when it leaves, with a repaint when the look changes.
void TrackHot(CControlUI& item, UINT& state, bool enter) {
    // A disabled item never turns hot on enter, but leaving always clears the flag, so an item
    // disabled while hot still loses the look.
    if (enter) {
        if (item.IsEnabled()) {
            state |= UISTATE_HOT;
            item.Invalidate();
        }
    } else if ((state & UISTATE_HOT) != 0) {
        state &= ~UISTATE_HOT;
        item.Invalidate();
    }
}

}  // namespace

// ---- CCloudShareListItemUI ----

bool CCloudShareListItemUI::Activate() {
    // When the base Activate refuses, the method stops here and sends no notification.
    if (!CControlUI::Activate()) {
        return false;
    }
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
    }
    return true;
}

void CCloudShareListItemUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            // Enter and leave are handled here and not passed to CListContainerElementUI::DoEvent,
            // so the hot bit follows TrackHot's rule that only an enabled row turns hot.
            TrackHot(*this, m_uButtonState, event.Type == UIEVENT_MOUSEENTER);
            return;
        case UIEVENT_CONTEXTMENU:
            // When no context menu is in use, the event is dropped rather than handed to the base.
            if (IsContextMenuUsed() && m_pManager != nullptr) {
                m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
            }
            return;
        default:
            CListContainerElementUI::DoEvent(event);
    }
}

void CCloudShareListItemUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
    CListContainerElementUI::DrawItemBk(hDC, rcItem);
    // Selected rows, rows not under the mouse and rows with no owner keep only the base
    // background.
    if (m_bSelected || (m_uButtonState & UISTATE_HOT) == 0 || m_pOwner == nullptr) {
        return;
    }
    const TListInfoUI* info = m_pOwner->GetListInfo();
    // The hot image only decides whether the frame is drawn; this code does not draw the image
    // itself.
    if (info != nullptr && !info->sHotImage.IsEmpty()) {
        CRenderEngine::DrawRect(hDC, m_rcItem, 1, info->dwLineColor, 0);
    }
}

// ---- CComboEditContainerElementUI ----

CComboEditContainerElementUI::~CComboEditContainerElementUI() {
    RemoveAll();
}

LPVOID CComboEditContainerElementUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"ComboEditContainerElement") {
        return this;
    }
    return CListContainerElementUI::GetInterface(pstrName);
}

void CComboEditContainerElementUI::DoInit() {
    CDialogBuilder builder;
    // The layout is built with this row's paint manager and no callback or parent. RemoveAll then
    // drops whatever children the row already held, so afterwards it holds only the built root, or
    // nothing if the build returned null.
    CControlUI* root = builder.Create(kLayoutFile, nullptr, nullptr, m_pManager, nullptr);
    RemoveAll();
    if (root != nullptr) {
        Add(root);
    }
}

// Events this row does not consume go to the owning list; without an owner, the plain control
// handler takes them.
void CComboEditContainerElementUI::PassOn(TEventUI& event) {
    if (m_pOwner != nullptr) {
        m_pOwner->DoEvent(event);
    } else {
        CControlUI::DoEvent(event);
    }
}

void CComboEditContainerElementUI::DoEvent(TEventUI& event) {
    // A row that takes no mouse input forwards every mouse event, presses included, before the
    // switch is reached; without an owner the container handler gets them, not PassOn's plain
    // control handler.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pOwner != nullptr) {
            m_pOwner->DoEvent(event);
        } else {
            CContainerUI::DoEvent(event);
        }
        return;
    }
    switch (event.Type) {
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                Activate();
                Invalidate();
            }
            return;
        case UIEVENT_KEYDOWN:
            if (IsEnabled() && event.chKey == VK_RETURN) {
                Activate();
                Invalidate();
                if (m_pManager != nullptr) {
                    m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
                }
                return;
            }
            break;
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                // The high bit of GetKeyState is set while Ctrl is held down: Ctrl+press toggles
                // this row within a multi-selection, and a plain press selects it.
                if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) {
                    SelectMulti(!IsSelected());
                } else {
                    Select(true);
                }
            }
            return;
        case UIEVENT_BUTTONUP:
            if (IsEnabled() && m_pManager != nullptr) {
                m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
            }
            return;
        // Mouse moves are swallowed, so they reach neither the list nor the base.
        case UIEVENT_MOUSEMOVE:
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHot(*this, m_uButtonState, event.Type == UIEVENT_MOUSEENTER);
            return;
        case UIEVENT_TIMER:
            if (m_pManager != nullptr) {
                m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
            }
            return;
        case UIEVENT_CONTEXTMENU:
            if (IsContextMenuUsed()) {
                if (m_pManager != nullptr) {
                    m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
                }
                return;
            }
            break;
        default:
            break;
    }
    // Reached by keys other than Return, by Return on a disabled row, by context menus not in use,
    // and by every event type the switch does not name.
    PassOn(event);
}

void CComboEditContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    const CDuiString name(pstrName);
    // The comparison is case-sensitive, so a different spelling of these names still goes through.
    // The call goes straight to CContainerUI::SetAttribute, bypassing CListContainerElementUI's
    // handling.
    if (name == L"normalimage" || name == L"hotimage" || name == L"selectedimage") {
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace pages
