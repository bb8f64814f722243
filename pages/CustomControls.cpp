/*
 * Defines the skin's custom controls on top of DuiLib base controls. Each has a CreateControl
 * factory and a GetInterface that answers its own class name and otherwise defers to its base.
 * CAudioRecordUI and CCircleProgressUI only paint, and CChartViewUI adds attributes and a shadow
 * image. CHandImgButtonUI runs its own press, capture and hover state in DoEvent, which
 * CHandImgSelectButtonUI reuses to pan a cropped picture by dragging. CWndUI keeps a separate
 * top-level window placed over the control.
 */
#include "pages/CustomControls.h"

#include <algorithm>

#include "platform/msg/Message.h"

namespace pages {

using namespace DuiLib;

namespace {

// Compares a control or attribute name exactly and answers false for null. NameIsNoCase ignores
// case, so the hand-image buttons accept "HandImage" as well as "handimage".
bool NameIs(LPCTSTR a, const wchar_t* b) {
    return a != nullptr && CDuiString(a) == b;
}

bool NameIsNoCase(LPCTSTR a, const wchar_t* b) {
    return a != nullptr && CDuiString(a).CompareNoCase(b) == 0;
}

}  // namespace

// ---- CAudioRecordUI ----

CAudioRecordUI::CAudioRecordUI() {
    // Starts with a rising ramp: sample i is i for the first 256 samples and 0 after them.
    for (int i = 0; i < kSampleCount; ++i) {
        m_samples[i] = i < 256 ? i : 0;
    }
}

CControlUI* CAudioRecordUI::CreateControl() {
    return new CAudioRecordUI;
}

LPVOID CAudioRecordUI::GetInterface(LPCTSTR pstrName) {
    if (NameIs(pstrName, L"AudioRecord")) {
        return this;
    }
    return CLabelUI::GetInterface(pstrName);
}

void CAudioRecordUI::PaintBkColor(HDC hDC) {
    CRenderEngine::DrawColor(hDC, m_rcItem, 0xFFFFFFFF);
    const int width = m_rcItem.right - m_rcItem.left;
    const int height = m_rcItem.bottom - m_rcItem.top;
    // Draws one bar 1 pixel wide every 2 pixels from the left edge, for as long as it fits. A
    // 100-pixel-wide control draws samples 0 to 49 at offsets 0, 2, and so on up to 98, each
    // rising from the bottom by BarHeight's result.
    for (int i = 0; i < kSampleCount && 2 * i < width; ++i) {
        const int rise = BarHeight(m_samples[i], height);
        // Samples whose bar height comes out zero or negative draw nothing.
        if (rise <= 0) {
            continue;
        }
        const LONG x = m_rcItem.left + 2 * i;
        CRenderEngine::DrawColor(hDC, RECT{x, m_rcItem.bottom - rise, x + 1, m_rcItem.bottom},
                                 0xFF000000);
    }
}

// ---- CChartViewUI ----

CControlUI* CChartViewUI::CreateControl() {
    return new CChartViewUI;
}

LPVOID CChartViewUI::GetInterface(LPCTSTR pstrName) {
    if (NameIs(pstrName, L"ChartView")) {
        return this;
    }
    return CControlUI::GetInterface(pstrName);
}

void CChartViewUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // The chart's own names are compared exactly; the base never uses them, so it only gets the
    // others (a strict skin build then reports nothing for the chart's names).
    const CDuiString value(pstrValue != nullptr ? pstrValue : L"");
    if (NameIs(pstrName, L"view")) {
        // Any other "view" value leaves the view unchanged.
        if (value == L"pie") {
            m_nView = 0;
        } else if (value == L"histpgram") {
            m_nView = 1;
        }
    } else if (NameIs(pstrName, L"shadowimage")) {
        m_sShadowImage = value;
    } else if (NameIs(pstrName, L"shadowimageheight")) {
        m_nShadowImageHeight = attr::ParseInt(value, 0);
    } else if (NameIs(pstrName, L"pillarimage")) {
        m_sPillarImage = value;
    } else if (NameIs(pstrName, L"pillarimagewidth")) {
        m_nPillarImageWidth = attr::ParseInt(value, 0);
    } else if (NameIs(pstrName, L"showhtml")) {
        // Only the exact text "true" turns these on; anything else, including "TRUE", turns them
        // off.
        m_bShowHtml = value == L"true";
    } else if (NameIs(pstrName, L"showtext")) {
        m_bShowText = value == L"true";
    } else if (NameIs(pstrName, L"font")) {
        m_iFont = attr::ParseInt(value, -1);
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

// The band exists only in view 1: a strip of m_nShadowImageHeight pixels ending where the text
// band starts. With bottom 300, height 12 and no text it runs from 288 to 300; with text it moves
// up by kTextBand.
RECT CChartViewUI::ShadowBand() const {
    if (m_nView != 1) {
        return RECT{};
    }
    const LONG band = m_bShowText ? kTextBand : 0;
    return RECT{m_rcItem.left, m_rcItem.bottom - band - m_nShadowImageHeight, m_rcItem.right,
                m_rcItem.bottom - band};
}

bool CChartViewUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    RECT meet{};
    // Nothing is drawn when the control misses the paint rectangle, and true lets painting go on.
    if (!IntersectRect(&meet, rcPaint, m_rcItem)) {
        return true;
    }
    // A false result from the base is passed on unchanged and skips the shadow.
    if (!CControlUI::DoPaint(hDC, rcPaint, pStopControl)) {
        return false;
    }
    // The shadow is drawn after the base, so it lies over the background.
    if (m_nView == 1 && !m_sShadowImage.IsEmpty()) {
        // A shadow image that cannot be drawn is not tried again on every paint.
        if (!CRenderEngine::DrawImageString(hDC, m_pManager, ShadowBand(), rcPaint,
                                            m_sShadowImage)) {
            m_sShadowImage.Empty();
        }
    }
    return true;
}

// ---- CCircleProgressUI ----

CControlUI* CCircleProgressUI::CreateControl() {
    return new CCircleProgressUI;
}

LPVOID CCircleProgressUI::GetInterface(LPCTSTR pstrName) {
    if (NameIs(pstrName, L"CircleProgress")) {
        return this;
    }
    return CProgressUI::GetInterface(pstrName);
}

// Maps the value's share of the range to 0 to 360 degrees. Value 25 in 0 to 100 gives 90, values
// outside the range clamp to 0 or 360, and an empty or reversed range gives 0.
int CCircleProgressUI::SweepDegrees(int value, int minimum, int maximum) {
    if (maximum <= minimum) {
        return 0;
    }
    // The differences are taken in double, so extreme int bounds cannot overflow before the
    // division.
    const float share = static_cast<float>(static_cast<double>(value) - minimum) /
                        static_cast<float>(static_cast<double>(maximum) - minimum);
    return static_cast<int>(std::clamp(share, 0.0f, 1.0f) * 360.0f);
}

void CCircleProgressUI::PaintBkColor(HDC hDC) {
    // A zero back colour draws no disc.
    if (m_dwBackColor != 0) {
        CRenderEngine::FillEllipse(hDC, m_rcItem, m_dwBackColor, false);
    }
}

void CCircleProgressUI::PaintForeColor(HDC hDC) {
    const int sweep = SweepDegrees(m_nValue, m_nMin, m_nMax);
    // A zero sweep draws no pie; the pie starts at the 90-degree angle passed to FillPie.
    if (sweep > 0) {
        CRenderEngine::FillPie(hDC, m_rcItem, 90, sweep, m_dwForeColor, false);
    }
    // The white disc, inset by kHoleInset on each side, covers the middle of the pie and leaves a
    // ring. A control too small for the inset shows the full pie.
    const RECT hole{m_rcItem.left + kHoleInset, m_rcItem.top + kHoleInset,
                    m_rcItem.right - kHoleInset, m_rcItem.bottom - kHoleInset};
    if (!IsRectEmpty(hole)) {
        CRenderEngine::FillEllipse(hDC, hole, 0xFFFFFFFF, false);
    }
}

// ---- CHandImgButtonUI ----

CControlUI* CHandImgButtonUI::CreateControl() {
    return new CHandImgButtonUI;
}

LPVOID CHandImgButtonUI::GetInterface(LPCTSTR pstrName) {
    if (NameIs(pstrName, L"HandImgButton")) {
        return this;
    }
    return CButtonUI::GetInterface(pstrName);
}

// Names are matched without case. "handimage" goes through SetHandImage so the button repaints.
void CHandImgButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    LPCTSTR value = pstrValue != nullptr ? pstrValue : L"";
    if (NameIsNoCase(pstrName, L"handimage")) {
        SetHandImage(value);
    } else if (NameIsNoCase(pstrName, L"deletenormalimage")) {
        m_sDeleteNormalImage = value;
    } else if (NameIsNoCase(pstrName, L"deletehotimage")) {
        m_sDeleteHotImage = value;
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void CHandImgButtonUI::SetHandImage(LPCTSTR image) {
    m_sHandImage = image != nullptr ? image : L"";
    Invalidate();
}

// Only an enabled button changes its hot state, notifies enter or leave and repaints; the event
// always reaches CButtonUI as well.
void CHandImgButtonUI::TrackEnterLeave(TEventUI& event) {
    if (IsEnabled()) {
        const bool enter = event.Type == UIEVENT_MOUSEENTER;
        if (enter) {
            m_uButtonState |= UISTATE_HOT;
        } else {
            m_uButtonState &= ~UISTATE_HOT;
        }
        if (m_pManager != nullptr) {
            m_pManager->SendNotify(this, enter ? DUI_MSGTYPE_MOUSEENTER : DUI_MSGTYPE_MOUSELEAVE, 0,
                                   0);
        }
        Invalidate();
    }
    CButtonUI::DoEvent(event);
}

void CHandImgButtonUI::PressAt(POINT pt) {
    // A press outside the button, or on a disabled button, leaves the state unchanged.
    if (IsEnabled() && PtInRect(m_rcItem, pt)) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
    }
}

// While a press is captured, the pushed look follows whether the pointer is inside, so dragging
// out and back in shows it again. False means no press is under way and nothing changed.
bool CHandImgButtonUI::PushedFollowsPointer(POINT pt) {
    if ((m_uButtonState & UISTATE_CAPTURED) == 0) {
        return false;
    }
    if (PtInRect(m_rcItem, pt)) {
        m_uButtonState |= UISTATE_PUSHED;
    } else {
        m_uButtonState &= ~UISTATE_PUSHED;
    }
    return true;
}

void CHandImgButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        // A double click counts as a press.
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            PressAt(event.ptMouse);
            return;
        case UIEVENT_BUTTONUP:
            // A release without a captured press is ignored. A click is sent only when the pointer
            // is released inside the button.
            if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
                m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                if (PtInRect(m_rcItem, event.ptMouse) && m_pManager != nullptr) {
                    m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK, 0, 0);
                }
            }
            return;
        case UIEVENT_MOUSEMOVE:
            // Repaints only while a press is captured.
            if (PushedFollowsPointer(event.ptMouse)) {
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackEnterLeave(event);
            return;
        default:
            CButtonUI::DoEvent(event);
            return;
    }
}

void CHandImgButtonUI::PaintStatusImage(HDC hDC) {
    CButtonUI::PaintStatusImage(hDC);
    // The hand image is drawn over the status image.
    if (!m_sHandImage.IsEmpty()) {
        DrawImage(hDC, m_sHandImage);
    }
}

// ---- CHandImgSelectButtonUI ----

CControlUI* CHandImgSelectButtonUI::CreateControl() {
    return new CHandImgSelectButtonUI;
}

LPVOID CHandImgSelectButtonUI::GetInterface(LPCTSTR pstrName) {
    if (NameIs(pstrName, L"HandImgSelectButton")) {
        return this;
    }
    return CHandImgButtonUI::GetInterface(pstrName);
}

void CHandImgSelectButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Here "handimage" names the panned picture, so the base's hand image stays unset.
    if (NameIsNoCase(pstrName, L"handimage")) {
        SetPicture(pstrValue);
    } else {
        CHandImgButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void CHandImgSelectButtonUI::SetPicture(LPCTSTR name) {
    m_sPicture = name != nullptr ? name : L"";
    // Clearing the measured size makes the next SetPos measure again, even at the same size.
    m_szMeasuredFor = SIZE{};
    ResetSource();
    Invalidate();
}

void CHandImgSelectButtonUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CHandImgButtonUI::SetPos(rc, bNeedInvalidate);
    // Skins name the picture before the button has a size or a window; it is measured once both
    // are known, and again when the button's size changes.
    if (!m_sPicture.IsEmpty() &&
        (GetWidth() != m_szMeasuredFor.cx || GetHeight() != m_szMeasuredFor.cy)) {
        ResetSource();
    }
}

void CHandImgSelectButtonUI::ResetSource() {
    // Measuring waits for a manager, a picture and a positive size. If the image cannot be loaded,
    // the measured size stays unset, so later SetPos calls try again.
    if (m_pManager == nullptr || m_sPicture.IsEmpty() || GetWidth() <= 0 || GetHeight() <= 0) {
        return;
    }
    const TImageInfo* image = m_pManager->GetImageEx(m_sPicture);
    if (image == nullptr) {
        return;
    }
    m_szMeasuredFor = SIZE{GetWidth(), GetHeight()};
    m_szPicture = SIZE{image->nX, image->nY};
    // The source starts at the picture's top-left corner, as large as the button but no larger
    // than the picture. A 400x300 picture in a 100x80 button gives 0,0,100,80 and a cropped draw
    // string, while a 50x50 picture is drawn whole by its bare name.
    m_rcSource = RECT{0, 0, std::min(m_szPicture.cx, m_szMeasuredFor.cx),
                      std::min(m_szPicture.cy, m_szMeasuredFor.cy)};
    if (m_szPicture.cx > m_szMeasuredFor.cx || m_szPicture.cy > m_szMeasuredFor.cy) {
        UpdateDrawString();
    } else {
        m_sDrawString = m_sPicture;
    }
}

void CHandImgSelectButtonUI::UpdateDrawString() {
    // The draw string carries the current source rectangle, so it has to be rebuilt after every
    // pan.
    m_sDrawString.Format(L"file='%s' source='%d,%d,%d,%d'", m_sPicture, m_rcSource.left,
                         m_rcSource.top, m_rcSource.right, m_rcSource.bottom);
}

namespace {

// Moves [lo, hi) by the pointer's step within [0, limit): the picture follows the pointer, so a
// move towards smaller coordinates shows more of the far side. It stops at either edge.
void Pan(LONG& lo, LONG& hi, LONG limit, LONG now, LONG last) {
    // For example, with picture width 400 and source [100,200), a pointer moving from x 50 to 30
    // has room 200 and shift 20, giving [120,220). Moving right by 150 from there shifts by only
    // 120, to [0,100). An unchanged position takes the else branch with a zero shift.
    if (now < last) {
        const LONG room = std::max<LONG>(0, limit - hi);
        const LONG shift = std::min<LONG>(last - now, room);
        lo += shift;
        hi += shift;
    } else {
        const LONG shift = std::min<LONG>(now - last, std::max<LONG>(0, lo));
        lo -= shift;
        hi -= shift;
    }
}

}  // namespace

void CHandImgSelectButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // A press starts a drag from this point, in addition to the base's pushed and captured
            // state.
            m_bDragging = true;
            m_ptLast = event.ptMouse;
            PressAt(event.ptMouse);
            return;
        case UIEVENT_BUTTONUP:
            // A release here never sends a click; it only ends the press and the drag.
            if ((m_uButtonState & (UISTATE_PUSHED | UISTATE_CAPTURED)) != 0) {
                m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
            }
            m_bDragging = false;
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_bDragging) {
                // Each axis pans on its own. m_ptLast then moves on, so each move pans only by its
                // own step.
                Pan(m_rcSource.left, m_rcSource.right, m_szPicture.cx, event.ptMouse.x, m_ptLast.x);
                Pan(m_rcSource.top, m_rcSource.bottom, m_szPicture.cy, event.ptMouse.y, m_ptLast.y);
                m_ptLast = event.ptMouse;
                if (!m_sPicture.IsEmpty()) {
                    UpdateDrawString();
                }
            }
            // The pushed look still follows the pointer, and the control repaints on every move.
            PushedFollowsPointer(event.ptMouse);
            Invalidate();
            return;
        default:
            CHandImgButtonUI::DoEvent(event);
            return;
    }
}

void CHandImgSelectButtonUI::PaintStatusImage(HDC hDC) {
    // CButtonUI's status image is drawn directly, which skips CHandImgButtonUI's hand image, and
    // the cropped picture goes over it.
    CButtonUI::PaintStatusImage(hDC);
    if (!m_sDrawString.IsEmpty()) {
        DrawImage(hDC, m_sDrawString);
    }
}

// ---- CRedioMacroButtonUI ----

CControlUI* CRedioMacroButtonUI::CreateControl() {
    return new CRedioMacroButtonUI;
}

LPVOID CRedioMacroButtonUI::GetInterface(LPCTSTR pstrName) {
    if (NameIs(pstrName, L"RedioMacroButton")) {
        return this;
    }
    return CButtonUI::GetInterface(pstrName);
}

void CRedioMacroButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (NameIsNoCase(pstrName, L"redioimage")) {
        m_sRedioImage = pstrValue != nullptr ? pstrValue : L"";
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

// ---- CWndUI ----

CControlUI* CWndUI::CreateControl() {
    return new CWndUI;
}

LPVOID CWndUI::GetInterface(LPCTSTR pstrName) {
    if (NameIs(pstrName, L"Wnd")) {
        return this;
    }
    return CControlUI::GetInterface(pstrName);
}

// The window is placed right away, and again whenever the control moves or its visibility changes.
void CWndUI::Attach(HWND hWnd) {
    m_hWnd = hWnd;
    FollowControl();
}

void CWndUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    FollowControl();
}

void CWndUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    FollowControl();
}

void CWndUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    FollowControl();
}

void CWndUI::FollowControl() {
    // Nothing happens without a window, for a handle msg::IsWindow rejects, or before the control
    // has a manager.
    if (m_hWnd == nullptr || !msg::IsWindow(m_hWnd) || m_pManager == nullptr) {
        return;
    }
    // Every window here is a top-level window: the control's place is turned into screen
    // coordinates of the paint window.
    POINT topLeft{m_rcItem.left, m_rcItem.top};
    ClientToScreen(m_pManager->GetPaintWindow(), &topLeft);
    MoveWindow(m_hWnd, topLeft.x, topLeft.y, GetWidth(), GetHeight());
    // SW_SHOWNOACTIVATE shows the window without taking the focus; a control that is not visible
    // hides it.
    ShowWindow(m_hWnd, IsVisible() ? SW_SHOWNOACTIVATE : SW_HIDE);
}

}  // namespace pages
