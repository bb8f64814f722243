/*
 * Implements the concrete controls on top of the base control: labels and text, buttons, options
 * and check boxes, single-line edits, progress bars and sliders, and an HSB colour palette. Each
 * class answers its own interface name and passes other names to its base. Each SetAttribute takes
 * its own names and hands the rest down the chain, ending at the base table. Input arrives through
 * DoEvent, which updates a state word (hot, pushed, captured, selected), repaints and sends
 * notifications through the paint manager; the Paint* overrides then pick colours and images from
 * that state. Options coordinate through groups registered on the manager, and a selected option
 * can select a page of a tab layout found by name.
 */
#include "platform/ui/UIControls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

namespace {

// An exact comparison that treats a null name as a mismatch; used by the interface checks.
bool Is(LPCTSTR a, const wchar_t* b) {
    return a != nullptr && std::wcscmp(a, b) == 0;
}

// Keywords are found as substrings and applied in a fixed order, each one clearing the competing
// flags on its axis. "center" is skipped when "vcenter" is present, because "vcenter" contains it,
// so "center vcenter" sets only vertical centring. A later keyword wins over an earlier one: "left
// right" ends right-aligned.
UINT ParseAlign(UINT style, const CDuiString& v) {
    if (v.Find(L"left") >= 0) {
        style = (style & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
    }
    if (v.Find(L"center") >= 0 && v.Find(L"vcenter") < 0) {
        style = (style & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
    }
    if (v.Find(L"right") >= 0) {
        style = (style & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
    }
    if (v.Find(L"top") >= 0) {
        style = (style & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
    }
    if (v.Find(L"vcenter") >= 0) {
        style = (style & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
    }
    if (v.Find(L"bottom") >= 0) {
        style = (style & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
    }
    return style;
}

}  // namespace

// Entering sets the hot state only on an enabled control. Leaving repaints only when the hot state
// was set.
void TrackHover(CControlUI* pControl, UINT& uState, int iEventType) {
    if (iEventType == UIEVENT_MOUSEENTER && pControl->IsEnabled()) {
        uState |= UISTATE_HOT;
        pControl->Invalidate();
    } else if (iEventType == UIEVENT_MOUSELEAVE && (uState & UISTATE_HOT) != 0) {
        uState &= ~UISTATE_HOT;
        pControl->Invalidate();
    }
}

// ---- CLabelUI ----

CLabelUI::CLabelUI() = default;

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Label")) {
        return static_cast<CLabelUI*>(this);
    }
    return CControlUI::GetInterface(pstrName);
}

// The label's look setters below always repaint, even when the value is unchanged.
void CLabelUI::SetTextStyle(UINT uStyle) {
    m_uTextStyle = uStyle;
    Invalidate();
}
void CLabelUI::SetTextColor(DWORD c) {
    m_dwTextColor = c;
    Invalidate();
}
void CLabelUI::SetDisabledTextColor(DWORD c) {
    m_dwDisabledTextColor = c;
    Invalidate();
}
void CLabelUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}
RECT CLabelUI::GetTextPadding() const {
    // Text padding is stored logical and returned scaled to the manager's DPI.
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(m_rcTextPadding)
                                 : m_rcTextPadding;
}
void CLabelUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
}

void CLabelUI::SetText(LPCTSTR pstrText) {
    CControlUI::SetText(pstrText);
    // With auto width, the text decides the width, so new text needs a re-layout of the parent.
    if (m_bAutoCalcWidth) {
        NeedParentUpdate();
    }
}

// The width is the measured text plus the horizontal padding, and the height stays the fixed
// height. Without auto width or a manager, the base fixed size is used.
SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
    if (m_bAutoCalcWidth && m_pManager != nullptr) {
        RECT pad = GetTextPadding();
        SIZE sz = CRenderEngine::GetTextSize(m_pManager, GetText(), m_iFont, m_uTextStyle);
        // The padding comes from the skin and can be huge: the sum saturates instead of wrapping.
        const long long cx = static_cast<long long>(sz.cx) + pad.left + pad.right;
        // For example, text 80 pixels wide with padding 4 and 6 gives a width of 90.
        return SIZE{static_cast<LONG>(std::clamp<long long>(cx, INT_MIN, INT_MAX)),
                    GetFixedHeight()};
    }
    return CControlUI::EstimateSize(szAvailable);
}

// Labels handle no input of their own and pass every event to the base handling.
void CLabelUI::DoEvent(TEventUI& event) {
    CControlUI::DoEvent(event);
}

// The alignment and wrap attributes edit the current style flags in place, so the result depends
// on the order of the attributes. Word break and single line exclude each other: turning one on
// clears the other. A null value is read as empty.
void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    LPCTSTR v = pstrValue != nullptr ? pstrValue : L"";
    if (name == L"align" || name == L"valign") {
        m_uTextStyle = ParseAlign(m_uTextStyle, v);
    } else if (name == L"endellipsis") {
        m_uTextStyle = attr::ParseBool(v) ? (m_uTextStyle | DT_END_ELLIPSIS)
                                          : (m_uTextStyle & ~DT_END_ELLIPSIS);
    } else if (name == L"wordbreak" || name == L"multiline") {
        if (attr::ParseBool(v)) {
            m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
        } else {
            m_uTextStyle = (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
        }
    } else if (name == L"font") {
        SetFont(attr::ParseInt(v, -1));
    } else if (name == L"textcolor") {
        SetTextColor(attr::ParseColor(v));
    } else if (name == L"disabledtextcolor") {
        SetDisabledTextColor(attr::ParseColor(v));
    } else if (name == L"textpadding") {
        SetTextPadding(attr::ParseRect(v));
    } else if (name == L"showhtml") {
        SetShowHtml(attr::ParseBool(v));
    } else if (name == L"autocalcwidth") {
        SetAutoCalcWidth(attr::ParseBool(v));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

// Text is inset by the scaled padding, and empty text draws nothing. A zero colour means unset and
// falls back to opaque black.
void CLabelUI::PaintTextWith(HDC hDC, DWORD color) {
    CDuiString text = GetText();
    if (text.IsEmpty()) {
        return;
    }
    RECT pad = GetTextPadding();
    RECT rc = m_rcItem;
    rc.left += pad.left;
    rc.right -= pad.right;
    rc.top += pad.top;
    rc.bottom -= pad.bottom;
    if (color == 0) {
        color = 0xFF000000;
    }
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, color, m_iFont, m_uTextStyle);
}

void CLabelUI::PaintText(HDC hDC) {
    // A disabled control uses the disabled colour when one is set, and the normal colour
    // otherwise.
    DWORD color = IsEnabled()
                      ? m_dwTextColor
                      : (m_dwDisabledTextColor != 0 ? m_dwDisabledTextColor : m_dwTextColor);
    PaintTextWith(hDC, color);
}

CTextUI::CTextUI() {
    // Plain text controls wrap at word boundaries by default.
    m_uTextStyle = DT_WORDBREAK;
}

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Text")) {
        return static_cast<CTextUI*>(this);
    }
    return CLabelUI::GetInterface(pstrName);
}

// ---- CButtonUI ----

CButtonUI::CButtonUI() {
    // Buttons centre a single line both ways by default.
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Button")) {
        return static_cast<CButtonUI*>(this);
    }
    return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const {
    // A button is a tab stop only while keyboard input is on, and it always asks to set the
    // cursor.
    return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | UIFLAG_SETCURSOR;
}

// The click is sent only after the base visible-and-enabled check passes; the return value tells
// whether the button acted.
bool CButtonUI::Activate() {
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
    // Disabling clears every state bit, so the button is not left drawn as hot or pushed.
    if (!IsEnabled()) {
        m_uButtonState = 0;
    }
}

void CButtonUI::DoEvent(TEventUI& event) {
    // With mouse input off, mouse events go to the parent, as if the button were not there.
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
            // Space and Enter activate only while the button is enabled and keyboard input is on;
            // other keys fall through to the base handling.
            if (IsKeyboardEnabled() && IsEnabled() &&
                (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
                Activate();
                return;
            }
            break;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // A press inside the button captures it; the capture then governs the move and release
            // handling. A press outside does nothing.
            if (PtInRect(m_rcItem, event.ptMouse) && IsEnabled()) {
                m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            // While captured, the pushed bit follows whether the pointer is inside, so dragging
            // out shows the button raised.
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
            // Release always ends the capture but clicks only when the pointer is inside. For
            // example, press, drag out and release outside: no click.
            if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
                m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                if (PtInRect(m_rcItem, event.ptMouse)) {
                    Activate();
                }
            }
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHover(this, m_uButtonState, event.Type);
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    LPCTSTR v = pstrValue != nullptr ? pstrValue : L"";
    if (name == L"normalimage") {
        SetNormalImage(v);
    } else if (name == L"hotimage") {
        SetHotImage(v);
    } else if (name == L"pushedimage") {
        SetPushedImage(v);
    } else if (name == L"focusedimage") {
        SetFocusedImage(v);
    } else if (name == L"disabledimage") {
        SetDisabledImage(v);
    } else if (name == L"hotforeimage") {
        SetHotForeImage(v);
    } else if (name == L"hotbkcolor") {
        SetHotBkColor(attr::ParseColor(v));
    } else if (name == L"pushedbkcolor") {
        SetPushedBkColor(attr::ParseColor(v));
    } else if (name == L"hottextcolor") {
        SetHotTextColor(attr::ParseColor(v));
    } else if (name == L"pushedtextcolor") {
        SetPushedTextColor(attr::ParseColor(v));
    } else if (name == L"focusedtextcolor") {
        SetFocusedTextColor(attr::ParseColor(v));
    } else {
        // Names the button does not take go to the label, and from there to the base table.
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CButtonUI::PaintBkColor(HDC hDC) {
    // The pushed colour beats the hot colour. With neither set (zero), the label's normal
    // background is painted.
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

void CButtonUI::PaintText(HDC hDC) {
    // Priority is disabled, pushed, hot, focused, then normal. Each state colour applies only when
    // it is non-zero; otherwise the next rule is tried.
    DWORD color = m_dwTextColor;
    if (!IsEnabled()) {
        color = m_dwDisabledTextColor != 0 ? m_dwDisabledTextColor : color;
    } else if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedTextColor != 0) {
        color = m_dwPushedTextColor;
    } else if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotTextColor != 0) {
        color = m_dwHotTextColor;
    } else if (IsFocused() && m_dwFocusedTextColor != 0) {
        color = m_dwFocusedTextColor;
    }
    PaintTextWith(hDC, color);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
    // Images follow the same priority as colours. The hot fore image is drawn on top of whichever
    // status image was chosen, and only while hot.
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
    if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotForeImage.IsEmpty()) {
        DrawImage(hDC, m_sHotForeImage);
    }
}

// ---- COptionUI ----

COptionUI::~COptionUI() {
    // Leaves its group so the manager's group list holds no pointer to a destroyed option.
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
    // The option leaves the old manager's group before switching, and joins the new manager's
    // group only on an initializing attach. A selected option then shows its bound tab page, so a
    // skin can start with the right page showing.
    if (m_pManager != nullptr && m_pManager != pManager && !m_sGroupName.IsEmpty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
    CButtonUI::SetManager(pManager, pParent, bInit);
    if (bInit && m_pManager != nullptr && !m_sGroupName.IsEmpty()) {
        m_pManager->AddOptionGroup(m_sGroupName, this);
    }
    if (bInit && m_bSelected && m_pManager != nullptr) {
        BindTriggerTabSel();
    }
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
    CDuiString group(pStrGroupName);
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
    // Re-applying the current state enforces the group rule in the new group: a selected option
    // deselects the others there, without sending notifications.
    Selected(m_bSelected, false);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
    // An unchanged deselect returns at once, and so does an unchanged select when there is no
    // group or no manager. An unchanged select in a group goes on, so that the other options are
    // cleared.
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
            std::vector<CControlUI*>* group = m_pManager->GetOptionGroup(m_sGroupName);
            if (group != nullptr) {
                // The loop runs over a copy of the group list, so it does not depend on the
                // manager's vector while the other options' Selected calls run.
                std::vector<CControlUI*> others = *group;
                for (CControlUI* c : others) {
                    if (c == this) {
                        continue;
                    }
                    // Group members that are not options are skipped.
                    auto* opt = static_cast<COptionUI*>(c->GetInterface(L"Option"));
                    if (opt != nullptr && opt->IsSelected()) {
                        // Others are deselected with the same trigger flag, so they also notify
                        // whenever this option does.
                        opt->Selected(false, bTriggerEvent);
                    }
                }
            }
        }
        // The notification goes out only on a real change of this option.
        if (changed && bTriggerEvent) {
            m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
        }
        // Selecting shows the bound tab page again even when the option was already selected.
        if (m_bSelected) {
            BindTriggerTabSel();
        }
    }
    Invalidate();
}

// An explicit non-negative index overrides the bound index, and a negative result does nothing.
// The tab layout is looked up by name through the manager on each call; a control by that name
// that is not a tab layout is ignored.
void COptionUI::BindTriggerTabSel(int iSetSelectIndex) {
    if (m_sBindTabLayoutName.IsEmpty() || m_pManager == nullptr) {
        return;
    }
    int index = iSetSelectIndex >= 0 ? iSetSelectIndex : m_iBindTabIndex;
    if (index < 0) {
        return;
    }
    auto* tab = static_cast<CTabLayoutUI*>(
        m_pManager->FindControl(m_sBindTabLayoutName) != nullptr
            ? m_pManager->FindControl(m_sBindTabLayoutName)->GetInterface(L"TabLayout")
            : nullptr);
    if (tab != nullptr) {
        tab->SelectItem(index);
    }
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) {
        return false;
    }
    // In a group, activation only selects, like a radio button; without a group, it toggles, like
    // a check box.
    if (!m_sGroupName.IsEmpty()) {
        Selected(true);
    } else {
        Selected(!m_bSelected);
    }
    return true;
}

void COptionUI::SetEnabled(bool bEnable) {
    CButtonUI::SetEnabled(bEnable);
    // The button's SetEnabled clears every state bit when disabling, so the selected bit is put
    // back here.
    if (m_bSelected) {
        m_uButtonState |= UISTATE_SELECTED;
    }
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    LPCTSTR v = pstrValue != nullptr ? pstrValue : L"";
    if (name == L"group") {
        SetGroup(v);
    } else if (name == L"selected") {
        // Selecting from the skin sends no notification.
        Selected(attr::ParseBool(v), false);
    } else if (name == L"selectedimage") {
        SetSelectedImage(v);
    } else if (name == L"selectedhotimage") {
        SetSelectedHotImage(v);
    } else if (name == L"selectedtextcolor") {
        SetSelectedTextColor(attr::ParseColor(v));
    } else if (name == L"selectedbkcolor") {
        SetSelectedBkColor(attr::ParseColor(v));
    } else if (name == L"bindtabindex") {
        BindTabIndex(attr::ParseInt(v, -1));
    } else if (name == L"bindtablayoutname") {
        BindTabLayoutName(v);
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void COptionUI::PaintBkColor(HDC hDC) {
    // When set, the selected colour wins over the pushed and hot colours.
    if (m_bSelected && m_dwSelectedBkColor != 0) {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwSelectedBkColor);
        return;
    }
    CButtonUI::PaintBkColor(hDC);
}

void COptionUI::PaintStatusImage(HDC hDC) {
    // A selected option tries the hot selected image, then the selected image, and otherwise falls
    // back to the button's usual choice.
    if (m_bSelected) {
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
    // The selected text colour, when set, replaces the button's state-based choice.
    if (m_bSelected && m_dwSelectedTextColor != 0) {
        PaintTextWith(hDC, m_dwSelectedTextColor);
        return;
    }
    CButtonUI::PaintText(hDC);
}

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"CheckBox")) {
        return static_cast<CCheckBoxUI*>(this);
    }
    return COptionUI::GetInterface(pstrName);
}

// ---- CEditUI ----

CEditUI::CEditUI() {
    // Edits default to a left-aligned single line, 4 by 3 logical text padding, and an opaque
    // white background.
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    m_rcTextPadding = RECT{4, 3, 4, 3};
    m_dwBackColor = 0xFFFFFFFF;
}

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Edit")) {
        return static_cast<CEditUI*>(this);
    }
    return CLabelUI::GetInterface(pstrName);
}

UINT CEditUI::GetControlFlags() const {
    // A disabled edit is neither a tab stop nor sets the cursor.
    return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0;
}

// Unlike the base, this always repaints and sends no change notification. Text longer than a
// positive maximum is cut; for example, max 5 with "abcdefg" keeps "abcde". The caret moves to the
// end.
void CEditUI::SetText(LPCTSTR pstrText) {
    CDuiString text(pstrText);
    if (m_uMaxChar > 0 && static_cast<UINT>(text.GetLength()) > m_uMaxChar) {
        text = text.Left(static_cast<int>(m_uMaxChar));
    }
    m_sText = text;
    m_iCaret = m_sText.GetLength();
    Invalidate();
}

void CEditUI::SetMaxChar(UINT uMax) {
    // Existing text is not cut here; only later input is limited.
    m_uMaxChar = uMax;
}
void CEditUI::SetReadOnly(bool bReadOnly) {
    m_bReadOnly = bReadOnly;
    Invalidate();
}
void CEditUI::SetPasswordMode(bool bPasswordMode) {
    m_bPasswordMode = bPasswordMode;
    Invalidate();
}

void CEditUI::SetSel(long nStartChar, long nEndChar) {
    int len = m_sText.GetLength();
    // Only a whole-text selection is tracked: start 0 with an end that is negative or at or past
    // the length marks all, provided there is text. The caret goes to the end position, clamped to
    // the text. For example, with length 4, SetSel(1,9) gives caret 4 and no select-all.
    m_bSelectAll = (nStartChar == 0 && (nEndChar < 0 || nEndChar >= len) && len > 0);
    m_iCaret = nEndChar < 0 ? len : std::clamp<int>(static_cast<int>(nEndChar), 0, len);
}

void CEditUI::SetSelAll() {
    SetSel(0, -1);
}

void CEditUI::SetReplaceSel(LPCTSTR lpszReplace) {
    // Inserts at the caret, replacing all text when select-all is on, and sends no change
    // notification.
    if (InsertText(lpszReplace != nullptr ? lpszReplace : L"")) {
        Invalidate();
    }
}

// Returns true only when something was inserted. With select-all on, the old text is cleared
// first. Number-only mode drops non-digits, and a positive maximum cuts the insert to the room
// left; for example, max 10 with 8 characters present keeps "ab" of "abcd".
bool CEditUI::InsertText(const std::wstring& text) {
    std::wstring& s = m_sText.str();
    if (m_bSelectAll) {
        s.clear();
        m_iCaret = 0;
        m_bSelectAll = false;
    }
    std::wstring add;
    for (wchar_t ch : text) {
        if (m_bNumberOnly && !(ch >= L'0' && ch <= L'9')) {
            continue;
        }
        add += ch;
    }
    if (m_uMaxChar > 0) {
        size_t room = s.size() >= m_uMaxChar ? 0 : m_uMaxChar - s.size();
        if (add.size() > room) {
            add.resize(room);
        }
    }
    if (add.empty()) {
        return false;
    }
    // The caret is clamped to the text so the insert position is valid.
    m_iCaret = std::clamp<int>(m_iCaret, 0, static_cast<int>(s.size()));
    s.insert(static_cast<size_t>(m_iCaret), add);
    m_iCaret += static_cast<int>(add.size());
    return true;
}

// The key and character handlers use this to repaint and report user edits.
void CEditUI::NotifyChanged() {
    Invalidate();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    }
}

void CEditUI::DoEvent(TEventUI& event) {
    // With mouse input off, mouse events go to the parent, as in buttons.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent != nullptr) {
            m_pParent->DoEvent(event);
        } else {
            CLabelUI::DoEvent(event);
        }
        return;
    }
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            m_bFocused = true;
            // Gaining focus puts the caret at the end; losing focus drops select-all.
            m_iCaret = m_sText.GetLength();
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            m_bSelectAll = false;
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // A click puts the caret at the end rather than at the point clicked; a double click
            // also selects all text, if there is any.
            if (IsEnabled()) {
                m_uButtonState |= UISTATE_CAPTURED;
                m_iCaret = m_sText.GetLength();
                m_bSelectAll = (event.Type == UIEVENT_DBLCLICK && !m_sText.IsEmpty());
            }
            return;
        case UIEVENT_BUTTONUP:
            m_uButtonState &= ~UISTATE_CAPTURED;
            return;
        case UIEVENT_MOUSEMOVE:
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHover(this, m_uButtonState, event.Type);
            return;
        case UIEVENT_CHAR:
            // Control characters below space, and DEL, are ignored. Each typed character is
            // inserted, and a notification follows only when the text changed.
            if (IsEnabled() && !m_bReadOnly && event.chKey >= 0x20 && event.chKey != 0x7F) {
                if (InsertText(std::wstring(1, event.chKey))) {
                    NotifyChanged();
                }
            }
            return;
        case UIEVENT_KEYDOWN: {
            if (!IsEnabled()) {
                return;
            }
            std::wstring& s = m_sText.str();
            // The caret is clamped before it is used as an index below.
            m_iCaret = std::clamp<int>(m_iCaret, 0, static_cast<int>(s.size()));
            switch (event.chKey) {
                case VK_RETURN:
                    // Enter notifies even when read-only, and it never inserts a line.
                    if (m_pManager != nullptr) {
                        m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
                    }
                    return;
                case VK_BACK:
                    if (m_bReadOnly) {
                        return;
                    }
                    // With select-all, Backspace clears everything; otherwise it removes the
                    // character before the caret, and does nothing at the start.
                    if (m_bSelectAll && !s.empty()) {
                        s.clear();
                        m_iCaret = 0;
                        m_bSelectAll = false;
                        NotifyChanged();
                    } else if (m_iCaret > 0) {
                        s.erase(static_cast<size_t>(m_iCaret - 1), 1);
                        --m_iCaret;
                        NotifyChanged();
                    }
                    return;
                case VK_DELETE:
                    if (m_bReadOnly) {
                        return;
                    }
                    // With select-all, Delete clears everything; otherwise it removes the
                    // character at the caret, and does nothing at the end.
                    if (m_bSelectAll && !s.empty()) {
                        s.clear();
                        m_iCaret = 0;
                        m_bSelectAll = false;
                        NotifyChanged();
                    } else if (m_iCaret < static_cast<int>(s.size())) {
                        s.erase(static_cast<size_t>(m_iCaret), 1);
                        NotifyChanged();
                    }
                    return;
                case VK_LEFT:
                    // Caret moves drop select-all, since no partial selection range is kept.
                    m_bSelectAll = false;
                    m_iCaret = std::max(0, m_iCaret - 1);
                    return;
                case VK_RIGHT:
                    m_bSelectAll = false;
                    m_iCaret = std::min(static_cast<int>(s.size()), m_iCaret + 1);
                    return;
                case VK_HOME:
                    m_bSelectAll = false;
                    m_iCaret = 0;
                    return;
                case VK_END:
                    m_bSelectAll = false;
                    m_iCaret = static_cast<int>(s.size());
                    return;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    // Keys not handled above, and other events, go to the label and then to the base handling.
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    LPCTSTR v = pstrValue != nullptr ? pstrValue : L"";
    if (name == L"readonly") {
        SetReadOnly(attr::ParseBool(v));
    } else if (name == L"numberonly") {
        SetNumberOnly(attr::ParseBool(v));
    } else if (name == L"password") {
        SetPasswordMode(attr::ParseBool(v));
    } else if (name == L"passwordchar") {
        // An empty value falls back to '*'; only the first character of the value is used.
        m_cPasswordChar = *v != 0 ? *v : L'*';
    } else if (name == L"maxchar") {
        // A negative maximum becomes 0, which InsertText and SetText treat as no limit.
        SetMaxChar(static_cast<UINT>(std::max(0, attr::ParseInt(v))));
    } else if (name == L"minvalue" || name == L"minnumber") {
        SetMinValue(attr::ParseInt(v));
    } else if (name == L"maxvalue" || name == L"maxnumber") {
        SetMaxValue(attr::ParseInt(v));
    } else if (name == L"tipvalue") {
        SetTipValue(v);
    } else if (name == L"tipvaluecolor") {
        m_dwTipValueColor = attr::ParseColor(v);
    } else if (name == L"nativebkcolor") {
        SetNativeEditBkColor(attr::ParseColor(v));
    } else if (name == L"normalimage") {
        // Edit state images are stored directly, without a repaint.
        m_sNormalImage = v;
    } else if (name == L"hotimage") {
        m_sHotImage = v;
    } else if (name == L"focusedimage") {
        m_sFocusedImage = v;
    } else if (name == L"disabledimage") {
        m_sDisabledImage = v;
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CEditUI::PaintStatusImage(HDC hDC) {
    const CDuiString* img = &m_sNormalImage;
    // Priority is disabled, focused, hot, then normal; focus ranks above hover here, unlike in
    // buttons.
    if (!IsEnabled() && !m_sDisabledImage.IsEmpty()) {
        img = &m_sDisabledImage;
    } else if (IsFocused() && !m_sFocusedImage.IsEmpty()) {
        img = &m_sFocusedImage;
    } else if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotImage.IsEmpty()) {
        img = &m_sHotImage;
    }
    if (!img->IsEmpty()) {
        DrawImage(hDC, *img);
    }
}

void CEditUI::PaintText(HDC hDC) {
    RECT pad = GetTextPadding();
    RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
            m_rcItem.bottom - pad.bottom};
    // When the text is empty, the tip is shown, and only while the edit is not focused.
    if (m_sText.IsEmpty()) {
        if (!m_sTipValue.IsEmpty() && !IsFocused()) {
            CRenderEngine::DrawText(hDC, m_pManager, rc, m_sTipValue, m_dwTipValueColor, m_iFont,
                                    m_uTextStyle);
        }
    } else {
        // Password mode draws one password character per real character, so the real text is not
        // drawn.
        CDuiString shown = m_bPasswordMode
                               ? CDuiString(std::wstring(static_cast<size_t>(m_sText.GetLength()),
                                                         m_cPasswordChar))
                               : m_sText;
        DWORD color = IsEnabled()
                          ? m_dwTextColor
                          : (m_dwDisabledTextColor != 0 ? m_dwDisabledTextColor : m_dwTextColor);
        CRenderEngine::DrawText(hDC, m_pManager, rc, shown, color != 0 ? color : 0xFF000000,
                                m_iFont, m_uTextStyle);
    }
    // The caret's x is the measured width of the text before it, capped one pixel inside the
    // padded right edge. For example, left 10, text before 30 wide, right 35 gives x = 34.
    if (IsFocused()) {
        // The caret: a thin line after the text before it.
        CDuiString before =
            (m_bPasswordMode
                 ? CDuiString(std::wstring(static_cast<size_t>(m_iCaret), m_cPasswordChar))
                 : m_sText.Left(m_iCaret));
        SIZE sz = CRenderEngine::GetTextSize(m_pManager, before, m_iFont, DT_SINGLELINE);
        int x = std::min<int>(rc.left + sz.cx, rc.right - 1);
        RECT caret{x, rc.top + 1, x + 1, rc.bottom - 1};
        CRenderEngine::DrawColor(hDC, caret, m_dwTextColor != 0 ? m_dwTextColor : 0xFF000000);
    }
}

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"RichEdit")) {
        return static_cast<CRichEditUI*>(this);
    }
    return CEditUI::GetInterface(pstrName);
}

// ---- CProgressUI ----

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Progress")) {
        return static_cast<CProgressUI*>(this);
    }
    return CLabelUI::GetInterface(pstrName);
}

// Raising the minimum above the maximum drags the maximum along, and the value is clamped again.
// For example, 0..100 with value 50, then SetMinValue(120), gives 120..120 with value 120.
void CProgressUI::SetMinValue(int nMin) {
    m_nMin = nMin;
    if (m_nMax < m_nMin) {
        m_nMax = m_nMin;
    }
    m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
    Invalidate();
}

void CProgressUI::SetMaxValue(int nMax) {
    // Lowering the maximum below the minimum drags the minimum along, and the value is clamped
    // again.
    m_nMax = nMax;
    if (m_nMin > m_nMax) {
        m_nMin = m_nMax;
    }
    m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
    Invalidate();
}

void CProgressUI::SetValue(int nValue) {
    // Out-of-range values are clamped first; an unchanged result does nothing.
    nValue = std::clamp(nValue, m_nMin, m_nMax);
    if (nValue == m_nValue) {
        return;
    }
    m_nValue = nValue;
    Invalidate();
}

void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    LPCTSTR v = pstrValue != nullptr ? pstrValue : L"";
    if (name == L"hor") {
        SetHorizontal(attr::ParseBool(v));
    } else if (name == L"min") {
        SetMinValue(attr::ParseInt(v));
    } else if (name == L"max") {
        SetMaxValue(attr::ParseInt(v));
    } else if (name == L"value") {
        SetValue(attr::ParseInt(v));
    } else if (name == L"isstretchfore") {
        SetStretchForeImage(attr::ParseBool(v));
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

// Computes the filled part of the bar: horizontal bars fill from the left and vertical bars from
// the bottom, using a 64-bit product. For example, 200 pixels wide, range 0..100, value 25 gives
// right = left + 50. An empty range fills the whole bar.
RECT CProgressUI::ForeRect() const {
    RECT rc = m_rcItem;
    int range = m_nMax - m_nMin;
    if (range <= 0) {
        return rc;
    }
    if (m_bHorizontal) {
        rc.right = rc.left + static_cast<LONG>(static_cast<long long>(m_nValue - m_nMin) *
                                               (rc.right - rc.left) / range);
    } else {
        rc.top = rc.bottom - static_cast<LONG>(static_cast<long long>(m_nValue - m_nMin) *
                                               (rc.bottom - rc.top) / range);
    }
    return rc;
}

void CProgressUI::PaintForeColor(HDC hDC) {
    if (m_dwForeColor != 0) {
        CRenderEngine::DrawColor(hDC, ForeRect(), m_dwForeColor);
    }
}

// The fore image is clipped to the filled part. When not stretched, it is laid out over the whole
// bar, so filling reveals the image rather than squeezing it.
void CProgressUI::PaintForeImage(HDC hDC) {
    if (m_sForeImage.IsEmpty()) {
        return;
    }
    RECT fore = ForeRect();
    RECT clip;
    if (!IntersectRect(&clip, fore, m_rcPaint)) {
        return;
    }
    CRenderEngine::DrawImageString(hDC, m_pManager, m_bStretchForeImage ? fore : m_rcItem, clip,
                                   m_sForeImage);
}

// ---- CSliderUI ----

LPVOID CSliderUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Slider")) {
        return static_cast<CSliderUI*>(this);
    }
    return CProgressUI::GetInterface(pstrName);
}

UINT CSliderUI::GetControlFlags() const {
    // A disabled slider does not set the cursor.
    return IsEnabled() ? UIFLAG_SETCURSOR : 0;
}

void CSliderUI::SetEnabled(bool bEnable) {
    CProgressUI::SetEnabled(bEnable);
    // Disabling clears the captured and hot state.
    if (!IsEnabled()) {
        m_uButtonState = 0;
    }
}

SIZE CSliderUI::GetThumbSize() const {
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(m_szThumb) : m_szThumb;
}

// The thumb travels over the bar length minus the thumb size. The range is at least 1, so an empty
// range puts the thumb at the start. For example, range 0..100, bar 210 wide, thumb 10, value 50
// puts the thumb 100 pixels from the left edge. Vertical thumbs rise from the bottom and are
// centred across the bar.
RECT CSliderUI::GetThumbRect() const {
    SIZE th = GetThumbSize();
    int range = std::max(1, m_nMax - m_nMin);
    if (m_bHorizontal) {
        int span = std::max(0, static_cast<int>(m_rcItem.right - m_rcItem.left - th.cx));
        int left = m_rcItem.left +
                   static_cast<int>(static_cast<long long>(m_nValue - m_nMin) * span / range);
        int top = (m_rcItem.bottom + m_rcItem.top - th.cy) / 2;
        return RECT{left, top, left + th.cx, top + th.cy};
    }
    int span = std::max(0, static_cast<int>(m_rcItem.bottom - m_rcItem.top - th.cy));
    int top = m_rcItem.bottom - th.cy -
              static_cast<int>(static_cast<long long>(m_nValue - m_nMin) * span / range);
    int left = (m_rcItem.right + m_rcItem.left - th.cx) / 2;
    return RECT{left, top, left + th.cx, top + th.cy};
}

// Inverse of the thumb position. Points within half a thumb of the start give the minimum, points
// near the end give the maximum, and points in between round to the nearest value; vertical
// sliders count from the bottom. For example, left 0, width 210, thumb 10, range 0..100: x = 105
// gives offset 100 and (100*100+100)/200 = 50.
int CSliderUI::ValueFromPoint(POINT pt) const {
    SIZE th = GetThumbSize();
    int range = m_nMax - m_nMin;
    if (m_bHorizontal) {
        int span = m_rcItem.right - m_rcItem.left - th.cx;
        if (span <= 0 || pt.x <= m_rcItem.left + th.cx / 2) {
            return pt.x <= m_rcItem.left + th.cx / 2 ? m_nMin : m_nMax;
        }
        if (pt.x >= m_rcItem.right - th.cx / 2) {
            return m_nMax;
        }
        long long off = pt.x - m_rcItem.left - th.cx / 2;
        return m_nMin + static_cast<int>((off * range + span / 2) / span);
    }
    int span = m_rcItem.bottom - m_rcItem.top - th.cy;
    if (span <= 0 || pt.y >= m_rcItem.bottom - th.cy / 2) {
        return pt.y >= m_rcItem.bottom - th.cy / 2 ? m_nMin : m_nMax;
    }
    if (pt.y <= m_rcItem.top + th.cy / 2) {
        return m_nMax;
    }
    long long off = m_rcItem.bottom - th.cy / 2 - pt.y;
    return m_nMin + static_cast<int>((off * range + span / 2) / span);
}

void CSliderUI::DoEvent(TEventUI& event) {
    // With mouse input off, mouse events go to the parent, as in buttons.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent != nullptr) {
            m_pParent->DoEvent(event);
        } else {
            CProgressUI::DoEvent(event);
        }
        return;
    }
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // A press anywhere on the bar captures, but the value does not jump until the pointer
            // moves or is released.
            if (IsEnabled() && PtInRect(m_rcItem, event.ptMouse)) {
                m_uButtonState |= UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            // Dragging sends the move-value-changed notification only when the value changes.
            if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
                int v = ValueFromPoint(event.ptMouse);
                if (v != m_nValue) {
                    SetValue(v);
                    if (m_pManager != nullptr) {
                        m_pManager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
                    }
                }
            }
            return;
        case UIEVENT_BUTTONUP:
            // Release sets the value from the point and always sends value-changed, even when the
            // value is unchanged.
            if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
                m_uButtonState &= ~UISTATE_CAPTURED;
                SetValue(ValueFromPoint(event.ptMouse));
                Invalidate();
                if (m_pManager != nullptr) {
                    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
                }
            }
            return;
        case UIEVENT_SCROLLWHEEL:
            // A line-up code steps up and any other code steps down, with SetValue clamping the
            // result. The wheel is consumed here, even when disabled, so it does not reach the
            // parent.
            if (IsEnabled()) {
                int v = LOWORD(event.wParam) == SB_LINEUP ? m_nValue + m_nStep : m_nValue - m_nStep;
                SetValue(v);
                if (m_pManager != nullptr) {
                    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
                }
            }
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHover(this, m_uButtonState, event.Type);
            return;
        default:
            break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    LPCTSTR v = pstrValue != nullptr ? pstrValue : L"";
    if (name == L"thumbimage") {
        SetThumbImage(v);
    } else if (name == L"thumbhotimage") {
        SetThumbHotImage(v);
    } else if (name == L"thumbpushedimage") {
        SetThumbPushedImage(v);
    } else if (name == L"thumbsize") {
        SetThumbSize(attr::ParseSize(v));
    } else if (name == L"step") {
        SetChangeStep(attr::ParseInt(v, 1));
    } else {
        CProgressUI::SetAttribute(pstrName, pstrValue);
    }
}

void CSliderUI::PaintStatusImage(HDC hDC) {
    // The thumb image is the pushed one while captured, then the hot one, then the normal one,
    // drawn at the thumb rectangle and clipped to the paint rectangle.
    RECT thumb = GetThumbRect();
    const CDuiString* img = &m_sThumbImage;
    if ((m_uButtonState & UISTATE_CAPTURED) != 0 && !m_sThumbPushedImage.IsEmpty()) {
        img = &m_sThumbPushedImage;
    } else if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sThumbHotImage.IsEmpty()) {
        img = &m_sThumbHotImage;
    }
    if (!img->IsEmpty()) {
        CRenderEngine::DrawImageString(hDC, m_pManager, thumb, m_rcPaint, *img);
    }
}

// ---- CColorPaletteUI ----

namespace {

DWORD HsbToArgb(int h, int s, int b) {
    // h 0..359, s and b 0..200.
    double hh = h / 60.0;
    double ss = s / 200.0;
    double vv = b / 200.0;
    int i = static_cast<int>(std::floor(hh)) % 6;
    double f = hh - std::floor(hh);
    double p = vv * (1 - ss);
    double q = vv * (1 - ss * f);
    double t = vv * (1 - ss * (1 - f));
    double r = 0;
    double g = 0;
    double bl = 0;
    switch (i) {
        case 0:
            r = vv;
            g = t;
            bl = p;
            break;
        case 1:
            r = q;
            g = vv;
            bl = p;
            break;
        case 2:
            r = p;
            g = vv;
            bl = t;
            break;
        case 3:
            r = p;
            g = q;
            bl = vv;
            break;
        case 4:
            r = t;
            g = p;
            bl = vv;
            break;
        default:
            r = vv;
            g = p;
            bl = q;
            break;
    }
    auto c = [](double x) {
        return static_cast<DWORD>(std::lround(std::clamp(x, 0.0, 1.0) * 255));
    };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(bl);
}

}  // namespace

CColorPaletteUI::CColorPaletteUI() = default;

CColorPaletteUI::~CColorPaletteUI() {
    // Frees the cached palette surface.
    if (m_cache != nullptr) {
        cairo_surface_destroy(m_cache);
    }
}

LPVOID CColorPaletteUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ColorPalette")) {
        return static_cast<CColorPaletteUI*>(this);
    }
    return CControlUI::GetInterface(pstrName);
}

DWORD CColorPaletteUI::GetSelectColor() const {
    // Derived from the stored HSB values, so rounding can make it differ slightly from a colour
    // given to SetSelectColor.
    return HsbToArgb(m_nCurH, m_nCurS, m_nCurB);
}

// Alpha is ignored, and the results use h 0..359 and s, b 0..200; grey has no hue and gets h 0.
// For example, 0xFF8080 gives h 0, s 100, b 200.
void CColorPaletteUI::SetSelectColor(DWORD dwColor) {
    double r = ((dwColor >> 16) & 0xFF) / 255.0;
    double g = ((dwColor >> 8) & 0xFF) / 255.0;
    double b = (dwColor & 0xFF) / 255.0;
    double mx = std::max({r, g, b});
    double mn = std::min({r, g, b});
    double d = mx - mn;
    double h = 0;
    if (d > 0) {
        if (mx == r) {
            h = 60 * std::fmod((g - b) / d, 6.0);
        } else if (mx == g) {
            h = 60 * ((b - r) / d + 2);
        } else {
            h = 60 * ((r - g) / d + 4);
        }
    }
    if (h < 0) {
        h += 360;
    }
    // The % 360 maps a hue that rounds to 360 back to 0.
    m_nCurH = static_cast<int>(std::lround(h)) % 360;
    m_nCurS = mx > 0 ? static_cast<int>(std::lround(d / mx * 200)) : 0;
    m_nCurB = static_cast<int>(std::lround(mx * 200));
    Invalidate();
}

RECT CColorPaletteUI::PalletRect() const {
    RECT rc = m_rcItem;
    // The palette is the top strip of the control, capped at the control's bottom.
    rc.bottom = std::min<LONG>(rc.bottom, rc.top + Scale(m_nPalletHeight));
    return rc;
}

RECT CColorPaletteUI::BarRect() const {
    RECT rc = m_rcItem;
    // The brightness bar is the band right under the palette, each edge capped at the control's
    // bottom.
    rc.top = std::min<LONG>(rc.bottom, m_rcItem.top + Scale(m_nPalletHeight));
    rc.bottom = std::min<LONG>(m_rcItem.bottom, rc.top + Scale(m_nBarHeight));
    return rc;
}

// x maps to hue 0..359 from left to right, and y maps to saturation 200..0 from top to bottom;
// points outside are clamped. For example, a palette 360 wide gives w = 359, so x = 179 gives hue
// 179. Only hue and saturation change, and a notification is sent only on a change.
void CColorPaletteUI::PickPallet(POINT pt) {
    RECT rc = PalletRect();
    int w = std::max<int>(1, rc.right - rc.left - 1);
    int h = std::max<int>(1, rc.bottom - rc.top - 1);
    int x = std::clamp<int>(pt.x - rc.left, 0, w);
    int y = std::clamp<int>(pt.y - rc.top, 0, h);
    int hue = x * 359 / w;
    int sat = 200 - y * 200 / h;
    if (hue == m_nCurH && sat == m_nCurS) {
        return;
    }
    m_nCurH = hue;
    m_nCurS = sat;
    Invalidate();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED);
    }
}

// x maps to brightness 0..200 from left to right, with points outside clamped; a notification is
// sent only on a change.
void CColorPaletteUI::PickBar(POINT pt) {
    RECT rc = BarRect();
    int w = std::max<int>(1, rc.right - rc.left - 1);
    int x = std::clamp<int>(pt.x - rc.left, 0, w);
    int bright = x * 200 / w;
    if (bright == m_nCurB) {
        return;
    }
    m_nCurB = bright;
    Invalidate();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED);
    }
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        // m_nCapture records which part the press started on (1 palette, 2 bar), so a drag keeps
        // editing that part even when the pointer leaves it.
        case UIEVENT_BUTTONDOWN:
            if (!IsEnabled()) {
                return;
            }
            if (PtInRect(PalletRect(), event.ptMouse)) {
                m_nCapture = 1;
                PickPallet(event.ptMouse);
            } else if (PtInRect(BarRect(), event.ptMouse)) {
                m_nCapture = 2;
                PickBar(event.ptMouse);
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_nCapture == 1) {
                PickPallet(event.ptMouse);
            } else if (m_nCapture == 2) {
                PickBar(event.ptMouse);
            }
            return;
        case UIEVENT_BUTTONUP:
            // Release ends the drag without a notification.
            m_nCapture = 0;
            return;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CColorPaletteUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    LPCTSTR v = pstrValue != nullptr ? pstrValue : L"";
    if (name == L"palletheight") {
        SetPalletHeight(attr::ParseInt(v));
    } else if (name == L"barheight") {
        SetBarHeight(attr::ParseInt(v));
    } else if (name == L"thumbimage") {
        SetThumbImage(v);
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

// The palette bitmap is cached and rebuilt only when its size or the brightness changes, so hue
// and saturation picks reuse it. Each pixel uses the same mapping as PickPallet.
void CColorPaletteUI::PaintBkImage(HDC hDC) {
    RECT pr = PalletRect();
    int w = pr.right - pr.left;
    int h = pr.bottom - pr.top;
    if (w > 0 && h > 0) {
        if (m_cache == nullptr || m_cacheB != m_nCurB ||
            cairo_image_surface_get_width(m_cache) != w ||
            cairo_image_surface_get_height(m_cache) != h) {
            if (m_cache != nullptr) {
                cairo_surface_destroy(m_cache);
            }
            m_cache = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            if (cairo_surface_status(m_cache) != CAIRO_STATUS_SUCCESS) {
                // Larger than cairo can hold (or out of memory): the field stays unpainted.
                cairo_surface_destroy(m_cache);
                m_cache = nullptr;
            } else {
                // Cairo requires a flush before writing pixels directly and mark_dirty afterwards.
                cairo_surface_flush(m_cache);
                unsigned char* data = cairo_image_surface_get_data(m_cache);
                const auto stride =
                    static_cast<std::size_t>(cairo_image_surface_get_stride(m_cache));
                for (int y = 0; y < h; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(
                        data + static_cast<std::size_t>(y) * stride);
                    // Saturation falls from 200 at the top row to 0 at the bottom row.
                    int sat = 200 - y * 200 / std::max(1, h - 1);
                    for (int x = 0; x < w; ++x) {
                        // The colours are opaque, so the premultiplied ARGB32 format takes them
                        // unchanged.
                        row[x] = HsbToArgb(x * 359 / std::max(1, w - 1), sat, m_nCurB);
                    }
                }
                cairo_surface_mark_dirty(m_cache);
                m_cacheB = m_nCurB;
            }
        }
        if (m_cache != nullptr) {
            cairo_set_source_surface(hDC, m_cache, pr.left, pr.top);
            cairo_rectangle(hDC, pr.left, pr.top, w, h);
            cairo_fill(hDC);
        }
    }
    RECT br = BarRect();
    if (br.right > br.left && br.bottom > br.top) {
        // The bar is a gradient between black and the current hue and saturation at full
        // brightness.
        CRenderEngine::DrawGradient(hDC, br, 0xFF000000, HsbToArgb(m_nCurH, m_nCurS, 200), false);
    }
}

}  // namespace DuiLib
