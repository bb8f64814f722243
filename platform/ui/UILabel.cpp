/*
 * A text control built on the base control. It holds text style bits, colours, a font index and a
 * padding, and takes skin attributes through a static table. It paints its text into the item rect
 * less the DPI-scaled padding, passing a layout cache so shaping can be reused between paints.
 * With autocalcwidth, the estimated width follows the measured text, and each text change asks the
 * parent to lay out again. TrackHover is the shared hover rule, and CTextUI is a label that wraps
 * its text by default.
 */
#include "platform/ui/UILabel.h"

#include <algorithm>
#include <climits>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

namespace {

// Matches substrings of the value in a fixed order, so later words win. "left right" ends as
// DT_RIGHT. "center" counts only when "vcenter" is absent, since "vcenter" contains it. Each match
// clears the conflicting bits of its own axis and keeps the rest, so "right bottom" on
// DT_SINGLELINE gives DT_SINGLELINE|DT_RIGHT|DT_BOTTOM.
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

void TrackHover(CControlUI* pControl, UINT& uState, int iEventType) {
    if (iEventType == UIEVENT_MOUSEENTER && pControl->IsEnabled()) {
        uState |= UISTATE_HOT;
        pControl->Invalidate();
    } else if (iEventType == UIEVENT_MOUSELEAVE && (uState & UISTATE_HOT) != 0) {
        uState &= ~UISTATE_HOT;
        pControl->Invalidate();
    }
}

CLabelUI::CLabelUI() = default;

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Label")) {
        return static_cast<CLabelUI*>(this);
    }
    return CControlUI::GetInterface(pstrName);
}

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
// Scaled by the manager's DPI object, and unscaled while the label has no manager.
RECT CLabelUI::GetTextPadding() const {
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(m_rcTextPadding)
                                 : m_rcTextPadding;
}
void CLabelUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
}

void CLabelUI::SetText(LPCTSTR pstrText) {
    CControlUI::SetText(pstrText);
    // An automatic width depends on the text, so the parent must lay out again.
    if (m_bAutoCalcWidth) {
        NeedParentUpdate();
    }
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
    // The width is the measured text plus the left and right padding, and the height is the fixed
    // height. For example, text 40 wide with padding 4 and 4 gives 48.
    if (m_bAutoCalcWidth && m_pManager != nullptr) {
        RECT pad = GetTextPadding();
        SIZE sz = CRenderEngine::GetTextSize(m_pManager, GetText(), m_iFont, m_uTextStyle);
        // The padding comes from the skin and can be huge: the sum saturates instead of wrapping.
        const long long cx = static_cast<long long>(sz.cx) + pad.left + pad.right;
        return SIZE{static_cast<LONG>(std::clamp<long long>(cx, INT_MIN, INT_MAX)),
                    GetFixedHeight()};
    }
    return CControlUI::EstimateSize(szAvailable);
}

void CLabelUI::DoEvent(TEventUI& event) {
    CControlUI::DoEvent(event);
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // align and valign share one parser. wordbreak and multiline switch between DT_WORDBREAK and
    // DT_SINGLELINE, never setting both.
    constexpr attr::Setter<CLabelUI> setAlign = [](CLabelUI& c, LPCTSTR v) {
        c.m_uTextStyle = ParseAlign(c.m_uTextStyle, v);
    };
    constexpr attr::Setter<CLabelUI> setWordBreak = [](CLabelUI& c, LPCTSTR v) {
        if (attr::ParseBool(v)) {
            c.m_uTextStyle = (c.m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
        } else {
            c.m_uTextStyle = (c.m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
        }
    };
    static const attr::Table<CLabelUI> table = {
        {L"align", setAlign},
        {L"valign", setAlign},
        {L"endellipsis",
         [](CLabelUI& c, LPCTSTR v) {
             c.m_uTextStyle = attr::ParseBool(v) ? (c.m_uTextStyle | DT_END_ELLIPSIS)
                                                 : (c.m_uTextStyle & ~DT_END_ELLIPSIS);
         }},
        {L"wordbreak", setWordBreak},
        {L"multiline", setWordBreak},
        {L"font", [](CLabelUI& c, LPCTSTR v) { c.SetFont(attr::ParseInt(v, -1)); }},
        {L"textcolor", [](CLabelUI& c, LPCTSTR v) { c.SetTextColor(attr::ParseColor(v)); }},
        {L"disabledtextcolor",
         [](CLabelUI& c, LPCTSTR v) { c.SetDisabledTextColor(attr::ParseColor(v)); }},
        {L"textpadding", [](CLabelUI& c, LPCTSTR v) { c.SetTextPadding(attr::ParseRect(v)); }},
        {L"showhtml", [](CLabelUI& c, LPCTSTR v) { c.SetShowHtml(attr::ParseBool(v)); }},
        {L"autocalcwidth", [](CLabelUI& c, LPCTSTR v) { c.SetAutoCalcWidth(attr::ParseBool(v)); }},
    };
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

// Empty text draws nothing. A colour of 0 means unset and paints opaque black.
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
    // The layout cache lets the render engine reuse shaping while text, font, style and width stay
    // the same.
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, color, m_iFont, m_uTextStyle, &m_textLayout);
}

void CLabelUI::PaintText(HDC hDC) {
    // The disabled colour applies only when set. Otherwise a disabled label keeps its normal
    // colour.
    DWORD color = IsEnabled()
                      ? m_dwTextColor
                      : (m_dwDisabledTextColor != 0 ? m_dwDisabledTextColor : m_dwTextColor);
    PaintTextWith(hDC, color);
}

CTextUI::CTextUI() {
    // Wraps its text instead of the label's single, vertically centred line.
    m_uTextStyle = DT_WORDBREAK;
}

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Text")) {
        return static_cast<CTextUI*>(this);
    }
    return CLabelUI::GetInterface(pstrName);
}

}  // namespace DuiLib
