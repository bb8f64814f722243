/*
 * Implements button, option and check box behaviour. Mouse and keyboard events set bits in
 * m_uButtonState (pushed, captured, hot, selected), and the paint overrides read those bits to
 * choose a fill, a text colour and an image for the current state. Key presses and a release
 * inside the button both end in Activate, which sends "click"; for options it then selects or
 * toggles. While an option has a manager, it is registered in that manager's option group under
 * its group name. Selecting an option clears the other options of that group in the same page,
 * then selects the item of its bound tab layout.
 */
#include "platform/ui/UIButton.h"

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

CButtonUI::CButtonUI() {
    // Text defaults to a single line, centred both across and down.
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Button")) {
        return static_cast<CButtonUI*>(this);
    }
    return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const {
    // The button is a tab stop only while the keyboard is enabled; it always asks to set the
    // cursor.
    return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | UIFLAG_SETCURSOR;
}

bool CButtonUI::Activate() {
    // When the base refuses, no click is sent. The false result also lets overrides such as
    // COptionUI::Activate stop.
    if (!CControlUI::Activate()) {
        return false;
    }
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    }
    return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // Disabling clears every state bit, so a button disabled while pushed, captured or hot is in
    // its plain state when it is enabled again.
    if (!IsEnabled()) {
        m_uButtonState = 0;
    }
}

void CButtonUI::DoEvent(TEventUI& event) {
    // With the mouse disabled, mouse events go to the parent, so the container handles them as if
    // the button were not there; without a parent the label handles them.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent != nullptr) {
            m_pParent->DoEvent(event);
        } else {
            CLabelUI::DoEvent(event);
        }
        return;
    }
    switch (event.Type) {
        case UIEVENT_KEYDOWN:
            // Only Space or Return activates, and only when the button is both keyboard-enabled
            // and enabled; other keys fall through to the label.
            if (IsKeyboardEnabled() && IsEnabled() &&
                (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
                Activate();
                return;
            }
            break;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // A press or double click inside an enabled button sets both pushed and captured.
            // Captured records that the press began here, so later moves and the release are
            // tracked. The event is consumed either way.
            if (PtInRect(m_rcItem, event.ptMouse) && IsEnabled()) {
                m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            // While captured, pushed follows the pointer: dragging out makes the button look
            // released, and dragging back in pushes it again.
            if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
                if (PtInRect(m_rcItem, event.ptMouse)) {
                    m_uButtonState |= UISTATE_PUSHED;
                } else {
                    m_uButtonState &= ~UISTATE_PUSHED;
                }
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
                // Both bits are cleared before Activate, so click handlers see an unpushed button.
                // A click happens only on release inside: press inside, move out, release outside
                // gives no click.
                m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                if (PtInRect(m_rcItem, event.ptMouse)) {
                    Activate();
                }
            }
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            // Enter and leave go to TrackHover with the state word and are not passed on to the
            // label.
            TrackHover(this, m_uButtonState, event.Type);
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // The table is built once and shared by all buttons. Names it lacks make Apply return false
    // and pass to the label, so label attributes still apply to buttons.
    static const attr::Table<CButtonUI> table = {
        {L"normalimage", [](CButtonUI& c, LPCTSTR v) { c.SetNormalImage(v); }},
        {L"hotimage", [](CButtonUI& c, LPCTSTR v) { c.SetHotImage(v); }},
        {L"pushedimage", [](CButtonUI& c, LPCTSTR v) { c.SetPushedImage(v); }},
        {L"focusedimage", [](CButtonUI& c, LPCTSTR v) { c.SetFocusedImage(v); }},
        {L"disabledimage", [](CButtonUI& c, LPCTSTR v) { c.SetDisabledImage(v); }},
        {L"hotforeimage", [](CButtonUI& c, LPCTSTR v) { c.SetHotForeImage(v); }},
        {L"hotbkcolor", [](CButtonUI& c, LPCTSTR v) { c.SetHotBkColor(attr::ParseColor(v)); }},
        {L"pushedbkcolor",
         [](CButtonUI& c, LPCTSTR v) { c.SetPushedBkColor(attr::ParseColor(v)); }},
        {L"disabledbkcolor",
         [](CButtonUI& c, LPCTSTR v) { c.SetDisabledBkColor(attr::ParseColor(v)); }},
        {L"hottextcolor", [](CButtonUI& c, LPCTSTR v) { c.SetHotTextColor(attr::ParseColor(v)); }},
        {L"pushedtextcolor",
         [](CButtonUI& c, LPCTSTR v) { c.SetPushedTextColor(attr::ParseColor(v)); }},
        {L"focusedtextcolor",
         [](CButtonUI& c, LPCTSTR v) { c.SetFocusedTextColor(attr::ParseColor(v)); }},
    };
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CButtonUI::PaintBkColor(HDC hDC) {
    // The order is disabled, then pushed, then hot, then the label's fill. A colour of 0 counts as
    // unset; for example, a disabled button with no disabled colour but a pushed colour shows the
    // pushed fill while pushed.
    if (!IsEnabled() && m_dwDisabledBkColor != 0) {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwDisabledBkColor);
        return;
    }
    if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedBkColor != 0) {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwPushedBkColor);
        return;
    }
    if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotBkColor != 0) {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwHotBkColor);
        return;
    }
    CLabelUI::PaintBkColor(hDC);
}

DWORD CButtonUI::StateTextColor() const {
    if (!IsEnabled()) {
        // A disabled button without its own colour uses the normal text colour, never the pushed
        // or hot one.
        return m_dwDisabledTextColor != 0 ? m_dwDisabledTextColor : m_dwTextColor;
    }
    if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedTextColor != 0) {
        return m_dwPushedTextColor;
    }
    if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotTextColor != 0) {
        return m_dwHotTextColor;
    }
    if (IsFocused() && m_dwFocusedTextColor != 0) {
        return m_dwFocusedTextColor;
    }
    return m_dwTextColor;
}

void CButtonUI::PaintText(HDC hDC) {
    PaintTextWith(hDC, StateTextColor());
}

void CButtonUI::PaintStatusImage(HDC hDC) {
    // The image order is disabled, pushed, hot, focused, then the normal image, each used only
    // when it is set.
    const CDuiString* img = &m_sNormalImage;
    if (!IsEnabled() && !m_sDisabledImage.IsEmpty()) {
        img = &m_sDisabledImage;
    } else if ((m_uButtonState & UISTATE_PUSHED) != 0 && !m_sPushedImage.IsEmpty()) {
        img = &m_sPushedImage;
    } else if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotImage.IsEmpty()) {
        img = &m_sHotImage;
    } else if (IsFocused() && !m_sFocusedImage.IsEmpty()) {
        img = &m_sFocusedImage;
    }
    if (!img->IsEmpty()) {
        DrawImage(hDC, *img);
    }
    // The hot fore image is drawn over whichever image was chosen, whenever the hot bit is set.
    if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotForeImage.IsEmpty()) {
        DrawImage(hDC, m_sHotForeImage);
    }
}

// ---- COptionUI ----

COptionUI::~COptionUI() {
    // Leaving the group keeps the manager's group list from holding the destroyed option.
    if (!m_sGroupName.IsEmpty() && m_pManager != nullptr) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
}

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Option")) {
        return static_cast<COptionUI*>(this);
    }
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // The option leaves the old manager's group before the base replaces m_pManager, and joins the
    // new one afterwards. When bInit is false, both registration and tab binding are skipped.
    if (m_pManager != nullptr && m_pManager != pManager && !m_sGroupName.IsEmpty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
    CButtonUI::SetManager(pManager, pParent, bInit);
    if (bInit && m_pManager != nullptr && !m_sGroupName.IsEmpty()) {
        m_pManager->AddOptionGroup(m_sGroupName, this);
    }
    // A selection made by attribute before the option had a manager could not reach the tab
    // layout; it is applied here.
    if (bInit && m_bSelected && m_pManager != nullptr) {
        BindTriggerTabSel();
    }
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
    CDuiString group(pStrGroupName);
    // An unchanged name does nothing. Otherwise the registration moves, and Selected(m_bSelected,
    // false) reapplies the selection so that a selected option joining a group clears the others
    // there, without notifying.
    if (group == m_sGroupName) {
        return;
    }
    if (!m_sGroupName.IsEmpty() && m_pManager != nullptr) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
    m_sGroupName = group;
    if (!m_sGroupName.IsEmpty() && m_pManager != nullptr) {
        m_pManager->AddOptionGroup(m_sGroupName, this);
    }
    Selected(m_bSelected, false);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
    // Selecting an already selected option still goes on, so the group is cleared again and the
    // bound tab reselected; changed decides whether to notify.
    if (m_bSelected == bSelected) {
        // A selected option still makes sure no other option of its group is selected.
        if (!bSelected || m_sGroupName.IsEmpty() || m_pManager == nullptr) {
            return;
        }
    }
    bool changed = m_bSelected != bSelected;
    m_bSelected = bSelected;
    if (m_bSelected) {
        m_uButtonState |= UISTATE_SELECTED;
    } else {
        m_uButtonState &= ~UISTATE_SELECTED;
    }
    if (m_pManager != nullptr) {
        if (m_bSelected && !m_sGroupName.IsEmpty()) {
            // Only the group's options of this option's page: another copy of the page keeps
            // its own selection.
            for (CControlUI* c : m_pManager->GetOptionGroup(m_sGroupName, GetOwnerPage())) {
                if (c == this) {
                    continue;
                }
                auto* opt = static_cast<COptionUI*>(c->GetInterface(L"Option"));
                if (opt != nullptr && opt->IsSelected()) {
                    opt->Selected(false, bTriggerEvent);
                }
            }
        }
        if (changed && bTriggerEvent) {
            m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
        }
        if (m_bSelected) {
            BindTriggerTabSel();
        }
    }
    Invalidate();
}

void COptionUI::BindTriggerTabSel(int iSetSelectIndex) {
    if (m_sBindTabLayoutName.IsEmpty() || m_pManager == nullptr) {
        return;
    }
    // An explicit index of 0 or more overrides the bound one: BindTriggerTabSel(2) selects item 2
    // even when bindtabindex is 0. With -1 and no bound index, nothing happens.
    int index = iSetSelectIndex >= 0 ? iSetSelectIndex : m_iBindTabIndex;
    if (index < 0) {
        return;
    }
    // The tab layout of that name in this option's page, else in the pages around it.
    CControlUI* found = m_pManager->FindPageControl(this, m_sBindTabLayoutName);
    auto* tab =
        found != nullptr ? static_cast<CTabLayoutUI*>(found->GetInterface(L"TabLayout")) : nullptr;
    if (tab != nullptr) {
        tab->SelectItem(index);
    }
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) {
        return false;
    }
    // An option in a group stays selected when clicked again, like a radio button; a lone option
    // toggles. Both paths send "selectchanged".
    if (!m_sGroupName.IsEmpty()) {
        Selected(true);
    } else {
        Selected(!m_bSelected);
    }
    return true;
}

void COptionUI::SetEnabled(bool bEnable) {
    CButtonUI::SetEnabled(bEnable);
    // Restores the selected bit that CButtonUI::SetEnabled clears on disabling.
    if (m_bSelected) {
        m_uButtonState |= UISTATE_SELECTED;
    }
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // The "selected" attribute sets the state without notifying. Unknown names pass to CButtonUI,
    // then to the label.
    static const attr::Table<COptionUI> table = {
        {L"group", [](COptionUI& c, LPCTSTR v) { c.SetGroup(v); }},
        {L"selected", [](COptionUI& c, LPCTSTR v) { c.Selected(attr::ParseBool(v), false); }},
        {L"selectedimage", [](COptionUI& c, LPCTSTR v) { c.SetSelectedImage(v); }},
        {L"selectedhotimage", [](COptionUI& c, LPCTSTR v) { c.SetSelectedHotImage(v); }},
        {L"selectedtextcolor",
         [](COptionUI& c, LPCTSTR v) { c.SetSelectedTextColor(attr::ParseColor(v)); }},
        {L"selectedbkcolor",
         [](COptionUI& c, LPCTSTR v) { c.SetSelectedBkColor(attr::ParseColor(v)); }},
        {L"bindtabindex", [](COptionUI& c, LPCTSTR v) { c.BindTabIndex(attr::ParseInt(v, -1)); }},
        {L"bindtablayoutname", [](COptionUI& c, LPCTSTR v) { c.BindTabLayoutName(v); }},
    };
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void COptionUI::PaintBkColor(HDC hDC) {
    // The selected fill overrides every button state, disabled included.
    if (m_bSelected && m_dwSelectedBkColor != 0) {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwSelectedBkColor);
        return;
    }
    CButtonUI::PaintBkColor(hDC);
}

void COptionUI::PaintStatusImage(HDC hDC) {
    if (m_bSelected) {
        // A selected option that has a selected image returns before the button's images, so the
        // hot fore image is not drawn over it.
        if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sSelectedHotImage.IsEmpty()) {
            DrawImage(hDC, m_sSelectedHotImage);
            return;
        }
        if (!m_sSelectedImage.IsEmpty()) {
            DrawImage(hDC, m_sSelectedImage);
            return;
        }
    }
    CButtonUI::PaintStatusImage(hDC);
}

void COptionUI::PaintText(HDC hDC) {
    // The selected text colour also wins over the disabled colour.
    if (m_bSelected && m_dwSelectedTextColor != 0) {
        PaintTextWith(hDC, m_dwSelectedTextColor);
        return;
    }
    CButtonUI::PaintText(hDC);
}

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
    // A check box also answers "Option", so the group and selection code treats it as an option.
    if (Is(pstrName, L"CheckBox")) {
        return static_cast<CCheckBoxUI*>(this);
    }
    return COptionUI::GetInterface(pstrName);
}

}  // namespace DuiLib
