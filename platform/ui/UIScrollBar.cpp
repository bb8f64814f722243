/*
 * Implements the scroll bar control. PlaceParts turns the bar's rectangle, range and position into
 * rectangles for the two arrow buttons and the thumb, and it runs again after every change of
 * size, range, position or button visibility. DoEvent turns a press into a Hold mode, steps once
 * at once, then repeats through a manager timer until the button goes up. A thumb drag turns mouse
 * travel into a position. Scrolling sets the owner container's position when there is an owner,
 * and a bar without an owner moves itself. Painting uses state images per part and falls back to
 * colours and drawn arrow triangles.
 */
#include "platform/ui/UIScrollBar.h"

#include <algorithm>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

namespace {

// A held arrow or track repeats after this delay, then at the short interval.
constexpr UINT kRepeatTimer = 1;
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatIntervalMs = 50;
// These are the default bar thickness (used as fixed width and height) and line step. GetLineSize
// scales the step before use.
constexpr int kDefaultThickness = 16;
constexpr int kDefaultLineSize = 20;

// A rectangle with zero or negative width or height is empty, and RECT{} counts as empty; this is
// how hidden parts are marked.
bool IsEmpty(const RECT& rc) {
    return rc.right <= rc.left || rc.bottom <= rc.top;
}

// Each channel byte is divided by 255. For example, 0xFF606060 gives grey 96/255 at full alpha.
void SetSource(HDC hDC, DWORD argb) {
    double a = ((argb >> 24) & 0xFF) / 255.0;
    if (a == 0) {
        a = 1;  // six-digit skin colours have no alpha and are opaque
    }
    cairo_set_source_rgba(hDC, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, a);
}

}  // namespace

// The default look has a light track and three thumb shades that darken from normal to pushed. The
// buttons have no normal colour (0 draws nothing), so they fill only when hot or pushed.
CScrollBarUI::CScrollBarUI() {
    m_cxyFixed = SIZE{kDefaultThickness, kDefaultThickness};
    m_dwBackColor = 0xFFF0F0F0;
    m_parts[kThumb].color[kNormal] = 0xFFC1C1C1;
    m_parts[kThumb].color[kHot] = 0xFFA8A8A8;
    m_parts[kThumb].color[kPushed] = 0xFF787878;
    for (Part p : {kButton1, kButton2}) {
        m_parts[p].color[kHot] = 0xFFDADADA;
        m_parts[p].color[kPushed] = 0xFFB0B0B0;
    }
}

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ScrollBar")) {
        return this;
    }
    return CControlUI::GetInterface(pstrName);
}

void CScrollBarUI::SetHorizontal(bool bHorizontal) {
    // Returning early here avoids a parent relayout when nothing changed.
    if (m_bHorizontal == bHorizontal) {
        return;
    }
    m_bHorizontal = bHorizontal;
    NeedParentUpdate();
}

void CScrollBarUI::SetScrollRange(int nRange) {
    // A negative range becomes 0, and the position is pulled into the new range. For example, if
    // the range shrinks from 500 to 200 with the position at 350, the position becomes 200.
    nRange = std::max(0, nRange);
    if (m_nRange == nRange) {
        return;
    }
    m_nRange = nRange;
    m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
    PlaceParts();
    Invalidate();
}

void CScrollBarUI::SetScrollPos(int nPos) {
    // The position always stays within 0..m_nRange, which PlaceParts relies on.
    nPos = std::clamp(nPos, 0, m_nRange);
    if (m_nScrollPos == nPos) {
        return;
    }
    m_nScrollPos = nPos;
    PlaceParts();
    Invalidate();
}

int CScrollBarUI::GetLineSize() const {
    // A line size of zero or less means the default of 20, scaled.
    return Scale(m_nLineSize > 0 ? m_nLineSize : kDefaultLineSize);
}

void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The parts are placed after the base class has stored the new m_rcItem, because PlaceParts
    // reads it.
    CControlUI::SetPos(rc, bNeedInvalidate);
    PlaceParts();
}

// The arrows are squares at the ends; the thumb shares out the track between them in the
// proportion of the view to the whole content, and never gets shorter than the bar is thick.
void CScrollBarUI::PlaceParts() {
    const RECT& rc = m_rcItem;
    const int length = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
    const int thickness = m_bHorizontal ? rc.bottom - rc.top : rc.right - rc.left;
    // Each button is a square as wide as the bar. On a bar shorter than two thicknesses, each
    // shrinks to half the length so both still fit.
    int b1 = m_bShowButton1 ? std::min(thickness, length / 2) : 0;
    int b2 = m_bShowButton2 ? std::min(thickness, length / 2) : 0;
    auto span = [&](int from, int to) {
        return m_bHorizontal ? RECT{rc.left + from, rc.top, rc.left + to, rc.bottom}
                             : RECT{rc.left, rc.top + from, rc.right, rc.top + to};
    };
    m_rcButton1 = b1 > 0 ? span(0, b1) : RECT{};
    m_rcButton2 = b2 > 0 ? span(length - b2, length) : RECT{};
    const int track = length - b1 - b2;
    // With no track left or nothing to scroll, there is no thumb; this also guards the division by
    // m_nRange below.
    if (track <= 0 || m_nRange <= 0) {
        m_rcThumb = RECT{};
        return;
    }
    const int view = length;
    // The visible length is taken as the whole bar length. Example: a bar 200 long and 16 thick
    // has 16-pixel buttons, so the track is 168. With range 600, the thumb is 168*200/800 = 42,
    // and 64-bit arithmetic keeps the product from overflowing.
    int thumb = static_cast<int>(static_cast<long long>(track) * view / (view + m_nRange));
    // The thumb is at least as long as the bar is thick, unless the track itself is shorter, and
    // never longer than the track.
    thumb = std::clamp(thumb, std::min(thickness, track), track);
    const int travel = track - thumb;
    const int offset =
        static_cast<int>((static_cast<long long>(travel) * m_nScrollPos + m_nRange / 2) / m_nRange);
    m_rcThumb = span(b1 + offset, b1 + offset + thumb);
}

void CScrollBarUI::ScrollTo(int nPos) {
    nPos = std::clamp(nPos, 0, m_nRange);
    // Without an owner, the bar sets its own position and redraws through SetScrollPos.
    if (m_pOwner == nullptr) {
        SetScrollPos(nPos);
        return;
    }
    // Only this bar's axis of the owner's two-axis position is replaced; the other axis is kept.
    SIZE pos = m_pOwner->GetScrollPos();
    (m_bHorizontal ? pos.cx : pos.cy) = nPos;
    m_pOwner->SetScrollPos(pos);
}

void CScrollBarUI::Step(Hold hold) {
    const int inner =
        m_bHorizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
    // The bar's own line size and length serve as line and page. With an owner, the owner's line
    // size and inner rectangle height or width are used instead.
    int line = GetLineSize();
    int page = inner;
    if (m_pOwner != nullptr) {
        const RECT view = m_pOwner->GetInnerRect();
        page = m_bHorizontal ? view.right - view.left : view.bottom - view.top;
        line = m_pOwner->GetScrollLineSize();
    }
    // Hold::kNone and Hold::kThumb do not step, because a thumb moves only by dragging.
    switch (hold) {
        case Hold::kButton1:
            ScrollTo(m_nScrollPos - line);
            break;
        case Hold::kButton2:
            ScrollTo(m_nScrollPos + line);
            break;
        case Hold::kTrackBefore:
            ScrollTo(m_nScrollPos - page);
            break;
        case Hold::kTrackAfter:
            ScrollTo(m_nScrollPos + page);
            break;
        default:
            break;
    }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    const POINT pt = event.ptMouse;
    // The last mouse point is kept for the timer, which stops a held track once the thumb is under
    // the mouse.
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK ||
        event.Type == UIEVENT_MOUSEMOVE) {
        m_ptLastMouse = pt;
    }
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            // A disabled bar ignores presses entirely and keeps no hold.
            if (!IsEnabled()) {
                return;
            }
            m_hold = Hold::kNone;
            if (PtInRect(m_rcButton1, pt)) {
                m_hold = Hold::kButton1;
                m_uButton1State |= UISTATE_PUSHED | UISTATE_CAPTURED;
            } else if (PtInRect(m_rcButton2, pt)) {
                m_hold = Hold::kButton2;
                m_uButton2State |= UISTATE_PUSHED | UISTATE_CAPTURED;
            } else if (PtInRect(m_rcThumb, pt)) {
                m_hold = Hold::kThumb;
                m_uThumbState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                m_ptDragStart = pt;
                m_nDragStartPos = m_nScrollPos;
            } else if (!IsEmpty(m_rcThumb)) {
                const bool before = m_bHorizontal ? pt.x < m_rcThumb.left : pt.y < m_rcThumb.top;
                m_hold = before ? Hold::kTrackBefore : Hold::kTrackAfter;
            }
            // The first step happens at once, and the timer then waits the longer delay before
            // repeating.
            if (m_hold != Hold::kNone && m_hold != Hold::kThumb) {
                Step(m_hold);
                if (m_pManager != nullptr) {
                    m_pManager->SetTimer(this, kRepeatTimer, kRepeatDelayMs);
                }
            }
            Invalidate();
            return;
        }
        case UIEVENT_BUTTONUP:
            // Releasing clears every part's pushed and captured state, wherever the press began.
            m_hold = Hold::kNone;
            m_uButton1State &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            m_uButton2State &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            m_uThumbState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            if (m_pManager != nullptr) {
                m_pManager->KillTimer(this, kRepeatTimer);
            }
            Invalidate();
            return;
        case UIEVENT_MOUSEMOVE: {
            // The drag uses the current button and thumb lengths to find how far the thumb can
            // travel. The position is the start position plus moved*range/travel; for example,
            // with travel 126 and range 600, a 21-pixel drag adds 100.
            if (m_hold == Hold::kThumb) {
                const int track = m_bHorizontal ? (m_rcItem.right - m_rcItem.left) -
                                                      (m_rcButton1.right - m_rcButton1.left) -
                                                      (m_rcButton2.right - m_rcButton2.left)
                                                : (m_rcItem.bottom - m_rcItem.top) -
                                                      (m_rcButton1.bottom - m_rcButton1.top) -
                                                      (m_rcButton2.bottom - m_rcButton2.top);
                const int thumb = m_bHorizontal ? m_rcThumb.right - m_rcThumb.left
                                                : m_rcThumb.bottom - m_rcThumb.top;
                const int travel = track - thumb;
                // When the thumb fills the track there is no travel, and dragging does nothing.
                if (travel > 0) {
                    const int moved =
                        m_bHorizontal ? pt.x - m_ptDragStart.x : pt.y - m_ptDragStart.y;
                    ScrollTo(m_nDragStartPos +
                             static_cast<int>(static_cast<long long>(moved) * m_nRange / travel));
                }
                return;
            }
            // The part under the mouse lights up.
            auto light = [&](UINT& state, const RECT& rc) {
                // Each part redraws only when its hot flag actually changes, so plain mouse moves
                // cause no repaint.
                const bool over = PtInRect(rc, pt) && IsEnabled();
                const UINT was = state;
                state = over ? (state | UISTATE_HOT) : (state & ~UISTATE_HOT);
                if (state != was) {
                    Invalidate();
                }
            };
            light(m_uButton1State, m_rcButton1);
            light(m_uButton2State, m_rcButton2);
            light(m_uThumbState, m_rcThumb);
            return;
        }
        case UIEVENT_MOUSEENTER:
            // The bar's hot state feeds the state chosen for the background image.
            m_uBarState |= UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            m_uBarState &= ~UISTATE_HOT;
            m_uButton1State &= ~UISTATE_HOT;
            m_uButton2State &= ~UISTATE_HOT;
            m_uThumbState &= ~UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_TIMER:
            // Timers with other ids are left alone.
            if (event.wParam != kRepeatTimer) {
                return;
            }
            // A tick that arrives after the release, or during a drag, stops the timer.
            if (m_hold == Hold::kNone || m_hold == Hold::kThumb) {
                if (m_pManager != nullptr) {
                    m_pManager->KillTimer(this, kRepeatTimer);
                }
                return;
            }
            // A held track stops once the thumb has reached the mouse.
            if ((m_hold == Hold::kTrackBefore || m_hold == Hold::kTrackAfter) &&
                PtInRect(m_rcThumb, m_ptLastMouse)) {
                return;
            }
            Step(m_hold);
            if (m_pManager != nullptr) {
                // After the first repeat, the timer is set again at the short interval, so holding
                // speeds up after the initial delay.
                m_pManager->SetTimer(this, kRepeatTimer, kRepeatIntervalMs);
            }
            return;
        case UIEVENT_SCROLLWHEEL:
            // A wheel over an owned bar goes to the owner. A bar on its own moves one line:
            // SB_LINEUP scrolls back, and any other value scrolls forward.
            if (m_pOwner != nullptr) {
                m_pOwner->DoEvent(event);
            } else {
                ScrollTo(m_nScrollPos +
                         (LOWORD(event.wParam) == SB_LINEUP ? -GetLineSize() : GetLineSize()));
            }
            return;
        default:
            CControlUI::DoEvent(event);
            return;
    }
}

// Disabled wins over pushed, and pushed wins over hot.
CScrollBarUI::PartState CScrollBarUI::StateOf(UINT uState) const {
    if (!IsEnabled()) {
        return kDisabled;
    }
    if ((uState & UISTATE_PUSHED) != 0) {
        return kPushed;
    }
    return (uState & UISTATE_HOT) != 0 ? kHot : kNormal;
}

void CScrollBarUI::PaintBkImage(HDC hDC) {
    CControlUI::PaintBkImage(hDC);
    // The track is drawn pushed while any part of the bar is held.
    const PartState state = StateOf(m_uBarState | (m_hold != Hold::kNone ? UISTATE_PUSHED : 0));
    const PartLook& bk = m_parts[kBk];
    // A state with no image of its own falls back to the normal image.
    const CDuiString& image = !bk.image[state].IsEmpty() ? bk.image[state] : bk.image[kNormal];
    if (!image.IsEmpty()) {
        DrawImage(hDC, image);
    }
}

void CScrollBarUI::PaintPart(HDC hDC, const RECT& rc, const PartLook& look, UINT uState,
                             int arrow) {
    if (IsEmpty(rc)) {
        return;
    }
    const PartState state = StateOf(uState);
    const CDuiString& image =
        !look.image[state].IsEmpty() ? look.image[state] : look.image[kNormal];
    // A drawn image replaces the colour and the arrow. If the image string fails to draw, the
    // colour path below runs instead.
    if (!image.IsEmpty() && CRenderEngine::DrawImageString(hDC, m_pManager, rc, m_rcPaint, image)) {
        return;
    }
    // There are only three colours, so a disabled part uses the normal one; a colour of 0 draws no
    // fill.
    const DWORD color = look.color[state == kDisabled ? kNormal : state];
    if (color != 0) {
        CRenderEngine::DrawColor(hDC, rc, color);
    }
    if (arrow < 0) {
        return;
    }
    // A small triangle pointing away from the middle of the bar: 0 up, 1 down, 2 left, 3 right.
    const double cx = (rc.left + rc.right) / 2.0;
    const double cy = (rc.top + rc.bottom) / 2.0;
    // The triangle's size follows the smaller side of the part. A 16x16 button gives h = 4, so the
    // triangle is 8 wide and 4 tall.
    const double h = std::min(rc.right - rc.left, rc.bottom - rc.top) / 4.0;
    // On a disabled bar the arrows are drawn in a fixed grey instead of the arrow colour.
    SetSource(hDC, IsEnabled() ? m_dwArrowColor : 0xFFB0B0B0);
    switch (arrow) {
        case 0:
            cairo_move_to(hDC, cx - h, cy + h / 2);
            cairo_line_to(hDC, cx + h, cy + h / 2);
            cairo_line_to(hDC, cx, cy - h / 2);
            break;
        case 1:
            cairo_move_to(hDC, cx - h, cy - h / 2);
            cairo_line_to(hDC, cx + h, cy - h / 2);
            cairo_line_to(hDC, cx, cy + h / 2);
            break;
        case 2:
            cairo_move_to(hDC, cx + h / 2, cy - h);
            cairo_line_to(hDC, cx + h / 2, cy + h);
            cairo_line_to(hDC, cx - h / 2, cy);
            break;
        default:
            cairo_move_to(hDC, cx - h / 2, cy - h);
            cairo_line_to(hDC, cx - h / 2, cy + h);
            cairo_line_to(hDC, cx + h / 2, cy);
            break;
    }
    cairo_close_path(hDC);
    cairo_fill(hDC);
}

void CScrollBarUI::PaintStatusImage(HDC hDC) {
    // Arrow codes follow the orientation: up and down on a vertical bar, left and right on a
    // horizontal one.
    PaintPart(hDC, m_rcButton1, m_parts[kButton1], m_uButton1State, m_bHorizontal ? 2 : 0);
    PaintPart(hDC, m_rcButton2, m_parts[kButton2], m_uButton2State, m_bHorizontal ? 3 : 1);
    if (IsEmpty(m_rcThumb)) {
        return;
    }
    // The thumb sits a little inside the track so the track shows around it.
    RECT thumb = m_rcThumb;
    // The inset is at least one pixel, even at scales where 2 scales to less.
    const int inset = std::max(1, Scale(2));
    if (m_bHorizontal) {
        thumb.top += inset;
        thumb.bottom -= inset;
    } else {
        thumb.left += inset;
        thumb.right -= inset;
    }
    // Only a colour-filled thumb is inset; a thumb image gets the full thumb rectangle.
    const bool thumbImage = !m_parts[kThumb].image[kNormal].IsEmpty();
    PaintPart(hDC, thumbImage ? m_rcThumb : thumb, m_parts[kThumb], m_uThumbState, -1);
    const PartState state = StateOf(m_uThumbState);
    const PartLook& rail = m_parts[kRail];
    // The grip is drawn over the full thumb rectangle and follows the thumb's state, with the
    // normal image as fallback.
    const CDuiString& grip = !rail.image[state].IsEmpty() ? rail.image[state] : rail.image[kNormal];
    if (!grip.IsEmpty()) {
        CRenderEngine::DrawImageString(hDC, m_pManager, m_rcThumb, m_rcPaint, grip);
    }
}

template <int P, int S>
void CScrollBarUI::SetPartImage(CScrollBarUI& c, LPCTSTR value) {
    // The part and state are template arguments, so each table entry below is its own
    // instantiation.
    c.m_parts[P].image[S] = value;
    c.Invalidate();
}

template <int P, int S>
void CScrollBarUI::SetPartColor(CScrollBarUI& c, LPCTSTR value) {
    // Whatever attr::ParseColor returns is stored; a result of 0 makes PaintPart skip the fill.
    const DWORD color = attr::ParseColor(value);
    c.m_parts[P].color[S] = color;
    // One colour serves both arrow buttons.
    if (P == kButton1) {
        c.m_parts[kButton2].color[S] = color;
    }
    c.Invalidate();
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    using S = CScrollBarUI;
    // Part images by their usual names, <part><state>image; part colours as <part><state>color
    // with the state left out for normal ("buttoncolor" colours both arrows, the track is
    // "bkcolor").
    static const attr::Table<S> table = {
        {L"button1normalimage", &S::SetPartImage<kButton1, kNormal>},
        {L"button1hotimage", &S::SetPartImage<kButton1, kHot>},
        {L"button1pushedimage", &S::SetPartImage<kButton1, kPushed>},
        {L"button1disabledimage", &S::SetPartImage<kButton1, kDisabled>},
        {L"button2normalimage", &S::SetPartImage<kButton2, kNormal>},
        {L"button2hotimage", &S::SetPartImage<kButton2, kHot>},
        {L"button2pushedimage", &S::SetPartImage<kButton2, kPushed>},
        {L"button2disabledimage", &S::SetPartImage<kButton2, kDisabled>},
        {L"thumbnormalimage", &S::SetPartImage<kThumb, kNormal>},
        {L"thumbhotimage", &S::SetPartImage<kThumb, kHot>},
        {L"thumbpushedimage", &S::SetPartImage<kThumb, kPushed>},
        {L"thumbdisabledimage", &S::SetPartImage<kThumb, kDisabled>},
        {L"railnormalimage", &S::SetPartImage<kRail, kNormal>},
        {L"railhotimage", &S::SetPartImage<kRail, kHot>},
        {L"railpushedimage", &S::SetPartImage<kRail, kPushed>},
        {L"raildisabledimage", &S::SetPartImage<kRail, kDisabled>},
        {L"bknormalimage", &S::SetPartImage<kBk, kNormal>},
        {L"bkhotimage", &S::SetPartImage<kBk, kHot>},
        {L"bkpushedimage", &S::SetPartImage<kBk, kPushed>},
        {L"bkdisabledimage", &S::SetPartImage<kBk, kDisabled>},
        {L"thumbcolor", &S::SetPartColor<kThumb, kNormal>},
        {L"thumbhotcolor", &S::SetPartColor<kThumb, kHot>},
        {L"thumbpushedcolor", &S::SetPartColor<kThumb, kPushed>},
        {L"buttoncolor", &S::SetPartColor<kButton1, kNormal>},
        {L"buttonhotcolor", &S::SetPartColor<kButton1, kHot>},
        {L"buttonpushedcolor", &S::SetPartColor<kButton1, kPushed>},
        {L"arrowcolor",
         [](S& c, LPCTSTR v) {
             c.m_dwArrowColor = attr::ParseColor(v);
             c.Invalidate();
         }},
        {L"hor", [](S& c, LPCTSTR v) { c.SetHorizontal(attr::ParseBool(v)); }},
        {L"linesize", [](S& c, LPCTSTR v) { c.SetLineSize(attr::ParseInt(v)); }},
        {L"range", [](S& c, LPCTSTR v) { c.SetScrollRange(attr::ParseInt(v)); }},
        {L"value", [](S& c, LPCTSTR v) { c.SetScrollPos(attr::ParseInt(v)); }},
        {L"showbutton1",
         [](S& c, LPCTSTR v) {
             c.m_bShowButton1 = attr::ParseBool(v);
             // A button shown or hidden changes the track, so the parts are placed again before
             // the redraw.
             c.PlaceParts();
             c.Invalidate();
         }},
        {L"showbutton2",
         [](S& c, LPCTSTR v) {
             c.m_bShowButton2 = attr::ParseBool(v);
             c.PlaceParts();
             c.Invalidate();
         }},
    };
    // Names missing from the table, bkcolor among them, go to CControlUI.
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

}  // namespace DuiLib
