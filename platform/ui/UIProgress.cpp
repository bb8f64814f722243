/*
 * Progress bars and sliders that fill part of their rectangle in proportion to a value between a
 * minimum and a maximum. CProgressUI keeps min <= value <= max through clamping setters, and
 * ForeRect turns the value into the filled rectangle that both colour and image painting use.
 * CSliderUI places a thumb by the same proportion and maps mouse points back to values with
 * ValueFromPoint. It sends a move notification while dragging and a value-changed notification on
 * release or wheel. XML attributes go through small name tables that fall back to the base class.
 */
#include "platform/ui/UIProgress.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Progress")) {
        return static_cast<CProgressUI*>(this);
    }
    return CLabelUI::GetInterface(pstrName);
}

void CProgressUI::SetMinValue(int nMin) {
    // Raising the minimum above the maximum drags the maximum up, then the value is pulled into
    // range; min 50 with max 20 and value 10 gives max 50 and value 50.
    m_nMin = nMin;
    if (m_nMax < m_nMin) {
        m_nMax = m_nMin;
    }
    m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
    Invalidate();
}

void CProgressUI::SetMaxValue(int nMax) {
    m_nMax = nMax;
    // Lowering the maximum below the minimum drags the minimum down the same way.
    if (m_nMin > m_nMax) {
        m_nMin = m_nMax;
    }
    m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
    Invalidate();
}

void CProgressUI::SetValue(int nValue) {
    nValue = std::clamp(nValue, m_nMin, m_nMax);
    // No repaint when clamping leaves the value unchanged, as when 150 is set on a 0..100 bar
    // already at 100.
    if (nValue == m_nValue) {
        return;
    }
    m_nValue = nValue;
    Invalidate();
}

void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Built once on the first call; names not in the table go to the label's attributes.
    static const attr::Table<CProgressUI> table = {
        {L"hor", [](CProgressUI& c, LPCTSTR v) { c.SetHorizontal(attr::ParseBool(v)); }},
        {L"min", [](CProgressUI& c, LPCTSTR v) { c.SetMinValue(attr::ParseInt(v)); }},
        {L"max", [](CProgressUI& c, LPCTSTR v) { c.SetMaxValue(attr::ParseInt(v)); }},
        {L"value", [](CProgressUI& c, LPCTSTR v) { c.SetValue(attr::ParseInt(v)); }},
        {L"isstretchfore",
         [](CProgressUI& c, LPCTSTR v) { c.SetStretchForeImage(attr::ParseBool(v)); }},
    };
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

RECT CProgressUI::ForeRect() const {
    RECT rc = m_rcItem;
    int range = m_nMax - m_nMin;
    // A zero range leaves the whole rectangle filled.
    if (range <= 0) {
        return rc;
    }
    if (m_bHorizontal) {
        // Multiplied in 64 bits before dividing so large ranges on wide controls do not overflow;
        // value 25 of 0..100 on a 200-wide bar fills 50.
        rc.right = rc.left + static_cast<LONG>(static_cast<long long>(m_nValue - m_nMin) *
                                               (rc.right - rc.left) / range);
    } else {
        // Vertical bars fill upward from the bottom.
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

void CProgressUI::PaintForeImage(HDC hDC) {
    if (m_sForeImage.IsEmpty()) {
        return;
    }
    RECT fore = ForeRect();
    RECT clip;
    // Nothing is drawn when the filled part lies outside the area being repainted.
    if (!IntersectRect(&clip, fore, m_rcPaint)) {
        return;
    }
    // When stretching, the image fits the filled part; otherwise it is laid over the whole control
    // and clipped, so the fill uncovers it bit by bit.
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
    return IsEnabled() ? UIFLAG_SETCURSOR : 0;
}

void CSliderUI::SetEnabled(bool bEnable) {
    CProgressUI::SetEnabled(bEnable);
    if (!IsEnabled()) {
        // Disabling drops hover and capture so a drag cannot continue.
        m_uButtonState = 0;
    }
}

SIZE CSliderUI::GetThumbSize() const {
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(m_szThumb) : m_szThumb;
}

RECT CSliderUI::GetThumbRect() const {
    SIZE th = GetThumbSize();
    // A zero range is taken as one, so the thumb sits at the start.
    int range = std::max(1, m_nMax - m_nMin);
    if (m_bHorizontal) {
        // The thumb travels the track length minus its own size; a 200-wide track with a 20-wide
        // thumb at 50 of 0..100 puts it 90 from the left.
        int span = std::max(0, static_cast<int>(m_rcItem.right - m_rcItem.left - th.cx));
        int left = m_rcItem.left +
                   static_cast<int>(static_cast<long long>(m_nValue - m_nMin) * span / range);
        // Centred across the track.
        int top = (m_rcItem.bottom + m_rcItem.top - th.cy) / 2;
        return RECT{left, top, left + th.cx, top + th.cy};
    }
    int span = std::max(0, static_cast<int>(m_rcItem.bottom - m_rcItem.top - th.cy));
    // Vertical sliders put the minimum at the bottom.
    int top = m_rcItem.bottom - th.cy -
              static_cast<int>(static_cast<long long>(m_nValue - m_nMin) * span / range);
    int left = (m_rcItem.right + m_rcItem.left - th.cx) / 2;
    return RECT{left, top, left + th.cx, top + th.cy};
}

int CSliderUI::ValueFromPoint(POINT pt) const {
    SIZE th = GetThumbSize();
    int range = m_nMax - m_nMin;
    if (m_bHorizontal) {
        int span = m_rcItem.right - m_rcItem.left - th.cx;
        // Points before half a thumb from the start give the minimum; when the track is no longer
        // than the thumb, every other point gives the maximum.
        if (span <= 0 || pt.x <= m_rcItem.left + th.cx / 2) {
            return pt.x <= m_rcItem.left + th.cx / 2 ? m_nMin : m_nMax;
        }
        if (pt.x >= m_rcItem.right - th.cx / 2) {
            return m_nMax;
        }
        // The offset runs from the thumb centre at the minimum and rounds to the nearest value;
        // with span 180, a point 100 past the left gives offset 90 and value 50 of 0..100.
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
    // Measured upward from the bottom, mirroring the horizontal case.
    long long off = m_rcItem.bottom - th.cy / 2 - pt.y;
    return m_nMin + static_cast<int>((off * range + span / 2) / span);
}

void CSliderUI::DoEvent(TEventUI& event) {
    // With mouse input off, mouse events go to the parent and the slider ignores them.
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
            if (IsEnabled() && PtInRect(m_rcItem, event.ptMouse)) {
                // A press only captures; the value changes on move or release.
                m_uButtonState |= UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
                int v = ValueFromPoint(event.ptMouse);
                if (v != m_nValue) {
                    // The move notification is sent only when dragging changes the value.
                    SetValue(v);
                    if (m_pManager != nullptr) {
                        m_pManager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
                    }
                }
            }
            return;
        case UIEVENT_BUTTONUP:
            if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
                m_uButtonState &= ~UISTATE_CAPTURED;
                // A cancelled press releases the capture without taking the release point, yet
                // value-changed is still sent.
                if ((event.wParam & kPressCancelled) == 0) {
                    SetValue(ValueFromPoint(event.ptMouse));
                }
                Invalidate();
                if (m_pManager != nullptr) {
                    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
                }
            }
            return;
        case UIEVENT_SCROLLWHEEL:
            if (IsEnabled()) {
                // Wheel up adds the step and down subtracts it; SetValue clamps, and value-changed
                // is sent even when the value stays the same.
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
    static const attr::Table<CSliderUI> table = {
        {L"thumbimage", [](CSliderUI& c, LPCTSTR v) { c.SetThumbImage(v); }},
        {L"thumbhotimage", [](CSliderUI& c, LPCTSTR v) { c.SetThumbHotImage(v); }},
        {L"thumbpushedimage", [](CSliderUI& c, LPCTSTR v) { c.SetThumbPushedImage(v); }},
        {L"thumbsize", [](CSliderUI& c, LPCTSTR v) { c.SetThumbSize(attr::ParseSize(v)); }},
        {L"step", [](CSliderUI& c, LPCTSTR v) { c.SetChangeStep(attr::ParseInt(v, 1)); }},
    };
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CProgressUI::SetAttribute(pstrName, pstrValue);
    }
}

// The thumb lies over the filled part of the track, so it is drawn after it.
void CSliderUI::PaintStatusImage(HDC) {}

void CSliderUI::PaintForeImage(HDC hDC) {
    // The fill is drawn first, then the thumb over it.
    CProgressUI::PaintForeImage(hDC);
    RECT thumb = GetThumbRect();
    const CDuiString* img = &m_sThumbImage;
    // The pushed image shows while dragging and the hot one while hovered, each falling back to
    // the plain thumb image when unset.
    if ((m_uButtonState & UISTATE_CAPTURED) != 0 && !m_sThumbPushedImage.IsEmpty()) {
        img = &m_sThumbPushedImage;
    } else if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sThumbHotImage.IsEmpty()) {
        img = &m_sThumbHotImage;
    }
    if (!img->IsEmpty()) {
        CRenderEngine::DrawImageString(hDC, m_pManager, thumb, m_rcPaint, *img);
    }
}

}  // namespace DuiLib
