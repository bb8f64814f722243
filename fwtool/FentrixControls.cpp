#include "fwtool/FentrixControls.h"

#include <algorithm>
#include <cwchar>

#include "fwtool/DialogModel.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace fentrix {

using namespace DuiLib;

namespace {

bool SameName(LPCTSTR a, const wchar_t* b) {
    return a != nullptr && std::wcscmp(a, b) == 0;
}

// Clips painting to the part of rc that needs it; false when nothing does.
bool BeginPaint(HDC hDC, const RECT& rcPaint, const RECT& rc, RECT* clip) {
    if (!IntersectRect(clip, rcPaint, rc)) {
        return false;
    }
    cairo_save(hDC);
    cairo_rectangle(hDC, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
    cairo_clip(hDC);
    return true;
}

}  // namespace

// ---- MProgresCtrl ----

MProgresCtrl::MProgresCtrl() {
    SetMinValue(0);
    SetMaxValue(100);
}

LPVOID MProgresCtrl::GetInterface(LPCTSTR pstrName) {
    if (SameName(pstrName, kClassName)) {
        return this;
    }
    return CProgressUI::GetInterface(pstrName);
}

void MProgresCtrl::SetRange(int lower, int upper) {
    // Widen first so that neither setter clamps the other bound away.
    SetMinValue(std::min(lower, GetMinValue()));
    SetMaxValue(upper);
    SetMinValue(lower);
}

void MProgresCtrl::GetRange(int& lower, int& upper) const {
    lower = GetMinValue();
    upper = GetMaxValue();
}

bool MProgresCtrl::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
    RECT clip;
    if (!BeginPaint(hDC, rcPaint, m_rcItem, &clip)) {
        return true;
    }
    // The window surface is already off screen, so this draws straight into it.
    CRenderEngine::DrawColor(hDC, m_rcItem, m_crBack);
    RECT bar = ProgressBarRect(m_rcItem, GetMinValue(), GetMaxValue(), GetValue());
    // The share is taken of the full width, so a full bar would run past the frame; it stops at
    // the inner edge instead.
    bar.right = std::min<LONG>(bar.right, m_rcItem.right - 2);
    CRenderEngine::DrawColor(hDC, bar, m_crBar);
    CRenderEngine::DrawRect(hDC, m_rcItem, 1, m_crFrame);
    cairo_restore(hDC);
    return true;
}

// ---- CMyButton ----

CMyButton::CMyButton() {
    SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

LPVOID CMyButton::GetInterface(LPCTSTR pstrName) {
    if (SameName(pstrName, kClassName)) {
        return this;
    }
    return CButtonUI::GetInterface(pstrName);
}

void CMyButton::SetColors(DWORD text, DWORD fill) {
    m_crText = text;
    m_crFill = fill;
    Invalidate();
}

void CMyButton::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSEMOVE:
            // The first move after the pointer came in marks the hover; leaving clears it.
            if (!m_bHover && PtInRect(m_rcItem, event.ptMouse)) {
                m_bHover = true;
                Invalidate();
            }
            break;
        case UIEVENT_MOUSELEAVE:
            m_bHover = false;
            Invalidate();
            break;
        case UIEVENT_BUTTONDOWN:
            m_bHover = false;
            Invalidate();
            break;
        default:
            break;
    }
    CButtonUI::DoEvent(event);
}

bool CMyButton::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
    RECT clip;
    if (!BeginPaint(hDC, rcPaint, m_rcItem, &clip)) {
        return true;
    }
    DrawItem(hDC, m_rcItem, IsPressed());
    cairo_restore(hDC);
    return true;
}

void CMyButton::DrawItem(HDC hDC, const RECT& rc, bool pressed) {
    CRenderEngine::DrawColor(hDC, rc, m_crFill);

    // One-pixel edge on the outside: light above and left, shadow below and right when raised;
    // the other way round when pressed.
    const DWORD topLeft = pressed ? kEdgeShadow : kEdgeLight;
    const DWORD bottomRight = pressed ? kEdgeLight : kEdgeShadow;
    CRenderEngine::DrawColor(hDC, RECT{rc.left, rc.top, rc.right - 1, rc.top + 1}, topLeft);
    CRenderEngine::DrawColor(hDC, RECT{rc.left, rc.top, rc.left + 1, rc.bottom - 1}, topLeft);
    CRenderEngine::DrawColor(hDC, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, bottomRight);
    CRenderEngine::DrawColor(hDC, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, bottomRight);

    // The outline sits just inside the edge so that both stay visible.
    const DWORD ink = IsEnabled() ? m_crText : kDisabledText;
    CRenderEngine::DrawRect(hDC, RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, 2,
                            ink);

    RECT text = rc;
    CDuiString label = GetText();
    CRenderEngine::DrawText(hDC, m_pManager, text, label.GetData(), ink, GetFont(),
                            DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

}  // namespace fentrix
