/*
 * Implements the generic container control, which keeps an ordered vector of child controls,
 * passes its paint manager and visibility down to them, and deletes them when auto-destroy is on.
 * By default each visible child fills the inner rectangle (the item minus inset and shown scroll
 * bars), less its padding and limited by its fixed size, while floating children sit at fixed
 * offsets. Optional scroll bars get their range from ProcessScrollBar, which can lay the container
 * out again when a bar appears or disappears. The container paints children clipped to the inner
 * rectangle, draws bars on top, and hit-tests bars before children. LayOutAxis and RequiredAcross
 * split one axis among children and measure the other, with skin sizes summed in 64 bits and
 * saturated back to int.
 */
#include "platform/ui/UIContainer.h"

#include <algorithm>
#include <cwchar>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIScrollBar.h"

namespace DuiLib {

namespace {

// A container's children and scroll bars are shown or hidden with it.
void PassVisibility(const std::vector<CControlUI*>& items, CScrollBarUI* vertical,
                    CScrollBarUI* horizontal, bool visible) {
    for (CControlUI* c : items) {
        // Children take the container's resulting visibility as their inherited visibility. Their
        // own visible flag is untouched.
        c->SetInternVisible(visible);
    }
    for (CScrollBarUI* bar : {vertical, horizontal}) {
        if (bar != nullptr) {
            bar->SetInternVisible(visible);
        }
    }
}

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    // The whole subtree goes with its container; children forget the manager first so nothing
    // refers to them afterwards.
    std::vector<CControlUI*> items;
    // The list is emptied before any child is deleted, so nothing reached during the deletions
    // sees half-destroyed children.
    items.swap(m_items);
    for (CControlUI* c : items) {
        if (m_bAutoDestroy) {
            // Children are deleted directly here, bypassing the manager's delayed cleanup used by
            // DestroyChild.
            delete c;
        } else {
            // A child that outlives its container leaves the window and forgets its parent, as
            // one removed with Remove(c, true) does.
            c->SetManager(nullptr, nullptr, false);
        }
    }
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"IContainer") == 0) {
        return static_cast<IContainerUI*>(this);
    }
    if (pstrName != nullptr && std::wcscmp(pstrName, L"Container") == 0) {
        return static_cast<CContainerUI*>(this);
    }
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    // Out-of-range indices, including -1, give null rather than touching the vector.
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int cur = GetItemIndex(pControl);
    // iIndex is the position after the move. For example, moving A in [A,B,C] to 2 gives [B,C,A].
    if (cur < 0 || iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) {
        return false;
    }
    m_items.erase(m_items.begin() + cur);
    m_items.insert(m_items.begin() + iIndex, pControl);
    NeedUpdate();
    return true;
}

bool CContainerUI::Add(CControlUI* pControl) {
    return AddAt(pControl, static_cast<int>(m_items.size()));
}

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    // Null, the container itself and indices outside 0..size are rejected. An index equal to size
    // appends.
    if (pControl == nullptr || pControl == this || iIndex < 0 ||
        iIndex > static_cast<int>(m_items.size())) {
        return false;
    }
    m_items.insert(m_items.begin() + iIndex, pControl);
    if (m_pManager != nullptr) {
        // With a manager, the child is initialised under this parent. Without one, only its parent
        // is set.
        m_pManager->InitControls(pControl, this);
    } else {
        pControl->SetManager(nullptr, this, false);
    }
    // A child added to a hidden container starts hidden.
    pControl->SetInternVisible(IsVisible());
    NeedUpdate();
    return true;
}

void CContainerUI::DestroyChild(CControlUI* pControl) {
    // Delayed destruction hands the child to the manager to delete later. Otherwise it is deleted
    // at once.
    if (m_pManager != nullptr && m_bDelayedDestroy) {
        m_pManager->AddDelayedCleanup(pControl);
    } else {
        delete pControl;
    }
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    int idx = GetItemIndex(pControl);
    if (idx < 0) {
        return false;
    }
    return RemoveAt(idx, bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) {
        return false;
    }
    // The child is taken out of the list before it is destroyed or detached.
    m_items.erase(m_items.begin() + iIndex);
    NeedUpdate();
    if (!bDoNotDestroy && m_bAutoDestroy) {
        DestroyChild(c);
    } else {
        // The caller keeps the control: it leaves this window entirely.
        c->SetManager(nullptr, nullptr, false);
    }
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    items.swap(m_items);
    for (CControlUI* c : items) {
        if (m_bAutoDestroy) {
            DestroyChild(c);
        } else {
            c->SetManager(nullptr, nullptr, false);
        }
    }
    // With no content left, the scroll position goes back to the origin.
    m_szScrollPos = SIZE{};
    NeedUpdate();
}

RECT CContainerUI::GetInset() const {
    // The inset is stored unscaled and scaled to the manager's DPI when read.
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(m_rcInset) : m_rcInset;
}
void CContainerUI::SetInset(RECT rc) {
    m_rcInset = rc;
    NeedUpdate();
}
int CContainerUI::GetChildPadding() const {
    return Scale(m_iChildPadding);
}
void CContainerUI::SetChildPadding(int iPadding) {
    // Negative child padding is stored as 0.
    m_iChildPadding = std::max(0, iPadding);
    NeedUpdate();
}

void CContainerUI::SetVisible(bool bVisible) {
    // An unchanged flag returns early, so children are not revisited.
    if (m_bVisible == bVisible) {
        return;
    }
    CControlUI::SetVisible(bVisible);
    PassVisibility(m_items, m_pVerticalScrollBar, m_pHorizontalScrollBar, IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    PassVisibility(m_items, m_pVerticalScrollBar, m_pHorizontalScrollBar, IsVisible());
}

void CContainerUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // Children are attached first with this container as parent, then the container, then its
    // bars.
    for (CControlUI* c : m_items) {
        c->SetManager(pManager, this, bInit);
    }
    CControlUI::SetManager(pManager, pParent, bInit);
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
        if (bar != nullptr) {
            bar->SetManager(pManager, this, bInit);
            if (pManager != nullptr) {
                // The bars' look is applied only once a manager exists, since the defaults and
                // named styles come from it.
                ApplyScrollBarLook(bar);  // the window's defaults and styles are known now
            }
        }
    }
}

RECT CContainerUI::GetInnerRect() const {
    const RECT inset = GetInset();
    // Example: an item of 0,0,100,100 with inset 5 on each side and a shown vertical bar 10 wide
    // gives 5,5,85,95.
    RECT rc{SaturateInt(static_cast<long long>(m_rcItem.left) + inset.left),
            SaturateInt(static_cast<long long>(m_rcItem.top) + inset.top),
            SaturateInt(static_cast<long long>(m_rcItem.right) - inset.right),
            SaturateInt(static_cast<long long>(m_rcItem.bottom) - inset.bottom)};
    if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsShown()) {
        rc.right =
            SaturateInt(static_cast<long long>(rc.right) - m_pVerticalScrollBar->GetFixedWidth());
    }
    if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsShown()) {
        rc.bottom = SaturateInt(static_cast<long long>(rc.bottom) -
                                m_pHorizontalScrollBar->GetFixedHeight());
    }
    // A tiny item or a huge inset collapses to an empty rectangle rather than an inverted one.
    if (rc.right < rc.left) {
        rc.right = rc.left;
    }
    if (rc.bottom < rc.top) {
        rc.bottom = rc.top;
    }
    return rc;
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) {
        return nullptr;
    }
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) {
        return nullptr;
    }
    const bool hit = (uFlags & UIFIND_HITTEST) != 0;
    if (hit) {
        const POINT& pt = *static_cast<const POINT*>(pData);
        // A hit test outside the container fails for the whole subtree.
        if (!PtInRect(m_rcItem, pt)) {
            return nullptr;
        }
        if (!m_bMouseChildEnabled) {
            // With mouse-child off, a hit test can only land on the container itself.
            return CControlUI::FindControl(Proc, pData, uFlags);
        }
    }
    if ((uFlags & UIFIND_ME_FIRST) != 0) {
        CControlUI* me = CControlUI::FindControl(Proc, pData, uFlags);
        if (me != nullptr) {
            return me;
        }
    }
    // The scroll bars lie over the edge of the content: a point on one is the bar's.
    if (hit) {
        for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
            if (bar != nullptr) {
                if (CControlUI* r = bar->FindControl(Proc, pData, uFlags)) {
                    return r;
                }
            }
        }
    }
    RECT inner = GetInnerRect();
    auto tryChild = [&](CControlUI* c) -> CControlUI* {
        // A non-floating child is only hit inside the inner rectangle, so the inset and bar strips
        // never pass points to children. A floating child may be hit anywhere in the container.
        if (hit && !c->IsFloat() && !PtInRect(inner, *static_cast<const POINT*>(pData))) {
            return nullptr;
        }
        return c->FindControl(Proc, pData, uFlags);
    };
    if ((uFlags & UIFIND_TOP_FIRST) != 0) {
        // Top-first walks from the last child, the one painted last and so on top.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            if (CControlUI* r = tryChild(*it)) {
                return r;
            }
        }
    } else {
        for (CControlUI* c : m_items) {
            if (CControlUI* r = tryChild(c)) {
                return r;
            }
        }
    }
    // With me-first, the container itself was already tried above.
    if ((uFlags & UIFIND_ME_FIRST) != 0) {
        return nullptr;
    }
    return CControlUI::FindControl(Proc, pData, uFlags);
}

void CContainerUI::DoEvent(TEventUI& event) {
    // LOWORD SB_LINEUP scrolls up, and any other wheel code scrolls down.
    if (event.Type == UIEVENT_SCROLLWHEEL && m_bVScroll && m_szScrollRange.cy > 0) {
        if (LOWORD(event.wParam) == SB_LINEUP) {
            LineUp();
        } else {
            LineDown();
        }
        return;
    }
    // Content that scrolls only sideways takes the wheel sideways.
    if (event.Type == UIEVENT_SCROLLWHEEL && m_bHScroll && m_szScrollRange.cx > 0 &&
        m_szScrollRange.cy == 0) {
        if (LOWORD(event.wParam) == SB_LINEUP) {
            LineLeft();
        } else {
            LineRight();
        }
        return;
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::SetFloatPos(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) {
        return;
    }
    const SIZE xy = c->GetFixedXY();
    // The fixed XY is an offset from the container's top-left. For example, item left 10 with XY
    // (5,7) and fixed size 20x30 gives 15,y+7 to 35,y+37.
    const long long left = static_cast<long long>(m_rcItem.left) + xy.cx;
    const long long top = static_cast<long long>(m_rcItem.top) + xy.cy;
    RECT rc{SaturateInt(left), SaturateInt(top), SaturateInt(left + c->GetFixedWidth()),
            SaturateInt(top + c->GetFixedHeight())};
    c->SetPos(rc, false);
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    // The children share the whole inner rectangle: nothing to scroll.
    if (ProcessScrollBar(0, 0) || m_items.empty()) {
        return;
    }
    RECT inner = GetInnerRect();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = m_items[static_cast<size_t>(i)];
        if (!c->IsVisible()) {
            continue;
        }
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        const RECT pad = c->GetPadding();
        RECT r{SaturateInt(static_cast<long long>(inner.left) + pad.left),
               SaturateInt(static_cast<long long>(inner.top) + pad.top),
               SaturateInt(static_cast<long long>(inner.right) - pad.right),
               SaturateInt(static_cast<long long>(inner.bottom) - pad.bottom)};
        const int w = c->GetFixedWidth();
        const int h = c->GetFixedHeight();
        // A positive fixed width or height overrides the stretched edge, anchored at the padded
        // top-left.
        if (w > 0) {
            r.right = SaturateInt(static_cast<long long>(r.left) + w);
        }
        if (h > 0) {
            r.bottom = SaturateInt(static_cast<long long>(r.top) + h);
        }
        c->SetPos(r, false);
    }
}

bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, rcPaint, m_rcItem)) {
        // A container outside the dirty area paints nothing but lets painting go on.
        return true;
    }
    if (!CControlUI::DoPaint(hDC, rcPaint, pStopControl)) {
        return false;
    }
    if (m_items.empty()) {
        return true;
    }
    RECT inner = GetInnerRect();
    RECT clip;
    IntersectRect(&clip, rcTemp, inner);
    for (CControlUI* c : m_items) {
        if (c == pStopControl) {
            // Reaching the stop control ends the whole paint, which is what false tells the
            // caller.
            return false;
        }
        if (!c->IsVisible()) {
            continue;
        }
        RECT r;
        // Floating children are clipped only to the container's dirty part, and the rest are also
        // clipped to the inner rectangle.
        const RECT& area = c->IsFloat() ? rcTemp : clip;
        if (!IntersectRect(&r, area, c->GetPos())) {
            continue;
        }
        // The clip is saved and restored around each child, so one child's clip never limits the
        // next.
        cairo_save(hDC);
        cairo_rectangle(hDC, area.left, area.top, area.right - area.left, area.bottom - area.top);
        cairo_clip(hDC);
        bool go = c->Paint(hDC, area, pStopControl);
        cairo_restore(hDC);
        if (!go) {
            return false;
        }
    }
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
        if (bar != nullptr && bar->IsVisible()) {
            if (bar == pStopControl) {
                return false;
            }
            // Bars are painted after the children, over the edge of the content.
            bar->Paint(hDC, rcTemp, pStopControl);
        }
    }
    return true;
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    static const attr::Table<CContainerUI> table = {
        {L"inset", [](CContainerUI& c, LPCTSTR v) { c.SetInset(attr::ParseRect(v)); }},
        {L"childpadding", [](CContainerUI& c, LPCTSTR v) { c.SetChildPadding(attr::ParseInt(v)); }},
        {L"mousechild",
         [](CContainerUI& c, LPCTSTR v) { c.SetMouseChildEnabled(attr::ParseBool(v)); }},
        {L"vscrollbar",
         [](CContainerUI& c, LPCTSTR v) { c.EnableScrollBar(attr::ParseBool(v), c.m_bHScroll); }},
        {L"hscrollbar",
         [](CContainerUI& c, LPCTSTR v) { c.EnableScrollBar(c.m_bVScroll, attr::ParseBool(v)); }},
        {L"scrollstepsize",
         [](CContainerUI& c, LPCTSTR v) { c.SetScrollStepSize(attr::ParseInt(v)); }},
        {L"vscrollbarstyle",
         [](CContainerUI& c, LPCTSTR v) {
             c.m_sVScrollBarStyle = v;
             c.ApplyScrollBarLook(c.m_pVerticalScrollBar);
         }},
        {L"hscrollbarstyle",
         [](CContainerUI& c, LPCTSTR v) {
             c.m_sHScrollBarStyle = v;
             c.ApplyScrollBarLook(c.m_pHorizontalScrollBar);
         }},
        {L"autodestroy", [](CContainerUI& c, LPCTSTR v) { c.SetAutoDestroy(attr::ParseBool(v)); }},
        {L"delayeddestroy",
         [](CContainerUI& c, LPCTSTR v) { c.SetDelayedDestroy(attr::ParseBool(v)); }},
        {L"childalign",
         [](CContainerUI& c, LPCTSTR v) {
             CDuiString a(v);
             // Unrecognised values fall back to left and top.
             c.SetChildAlign(a == L"center" ? DT_CENTER : a == L"right" ? DT_RIGHT : DT_LEFT);
         }},
        {L"childvalign",
         [](CContainerUI& c, LPCTSTR v) {
             CDuiString a(v);
             c.SetChildVAlign(a == L"vcenter" || a == L"center" ? DT_VCENTER
                              : a == L"bottom"                  ? DT_BOTTOM
                                                                : DT_TOP);
         }},
    };
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    auto update = [this](CScrollBarUI*& bar, bool enable, bool horizontal) {
        if (enable && bar == nullptr) {
            bar = new CScrollBarUI;
            bar->SetHorizontal(horizontal);
            bar->SetOwner(this);
            // A new bar starts hidden, and ProcessScrollBar shows it once there is a range.
            bar->SetShown(false);  // shown once there is something to scroll
            if (m_pManager != nullptr) {
                bar->SetManager(m_pManager, this, true);
            } else {
                bar->SetManager(nullptr, this, false);
            }
            bar->SetInternVisible(IsVisible());
            ApplyScrollBarLook(bar);
        } else if (!enable && bar != nullptr) {
            CScrollBarUI* gone = bar;
            // The member is cleared before deleting, so nothing reached during the delete sees the
            // dying bar.
            bar = nullptr;
            delete gone;  // forgets itself in the manager (hover, capture, timers)
        }
    };
    m_bVScroll = bEnableVertical;
    m_bHScroll = bEnableHorizontal;
    update(m_pVerticalScrollBar, bEnableVertical, false);
    update(m_pHorizontalScrollBar, bEnableHorizontal, true);
    // A disabled axis forgets its position and range so no stale offset remains.
    if (!m_bVScroll) {
        m_szScrollPos.cy = 0;
        m_szScrollRange.cy = 0;
    }
    if (!m_bHScroll) {
        m_szScrollPos.cx = 0;
        m_szScrollRange.cx = 0;
    }
    NeedUpdate();
}

void CContainerUI::ApplyScrollBarLook(CScrollBarUI* pBar) {
    if (pBar == nullptr) {
        return;
    }
    const bool horizontal = pBar->IsHorizontal();
    if (m_pManager != nullptr) {
        const CDuiString& defaults =
            m_pManager->GetDefaultAttributeList(horizontal ? L"HScrollBar" : L"VScrollBar");
        if (!defaults.IsEmpty()) {
            // The window's defaults for the bar type go first, so a container style applied next
            // can override them.
            pBar->ApplyAttributeList(defaults);
        }
    }
    const CDuiString& style = horizontal ? m_sHScrollBarStyle : m_sVScrollBarStyle;
    if (style.IsEmpty()) {
        return;
    }
    const CDuiString named = m_pManager != nullptr ? m_pManager->GetStyle(style) : CDuiString();
    // The style is used as the name of a registered style, and otherwise as a literal attribute
    // list.
    pBar->ApplyAttributeList(named.IsEmpty() ? style : named);
}

bool CContainerUI::ProcessScrollBar(int cxRequired, int cyRequired) {
    // Skin values may be huge: the view and the ranges are worked out in 64 bits and saturate.
    const RECT inner = GetInnerRect();
    const long long viewW = static_cast<long long>(inner.right) - inner.left;
    const long long viewH = static_cast<long long>(inner.bottom) - inner.top;
    // The range is what the content exceeds the view by. For example, cyRequired 500 with a
    // 200-pixel view gives 300, and a position of 350 is then clamped to 300.
    m_szScrollRange.cx = m_bHScroll ? SaturateInt(std::max(0LL, cxRequired - viewW)) : 0;
    m_szScrollRange.cy = m_bVScroll ? SaturateInt(std::max(0LL, cyRequired - viewH)) : 0;
    m_szScrollPos.cx = std::clamp<int>(m_szScrollPos.cx, 0, m_szScrollRange.cx);
    m_szScrollPos.cy = std::clamp<int>(m_szScrollPos.cy, 0, m_szScrollRange.cy);
    bool changed = false;
    auto show = [&changed](CScrollBarUI* bar, bool visible) {
        if (bar != nullptr && bar->IsShown() != visible) {
            bar->SetShown(visible);
            changed = true;
        }
    };
    show(m_pVerticalScrollBar, m_szScrollRange.cy > 0);
    show(m_pHorizontalScrollBar, m_szScrollRange.cx > 0);
    // A bar that came or went changes the room of the children: lay them out again for it. The
    // passes are bounded, so two bars that each make the other needed cannot loop.
    if (changed && m_nScrollRelayout < 2) {
        ++m_nScrollRelayout;
        SetPos(m_rcItem, false);
        --m_nScrollRelayout;
        // True tells the caller that the nested pass has already done its layout.
        return true;
    }
    const RECT now = GetInnerRect();
    if (m_pVerticalScrollBar != nullptr) {
        m_pVerticalScrollBar->SetScrollRange(m_szScrollRange.cy);
        m_pVerticalScrollBar->SetScrollPos(m_szScrollPos.cy);
        if (m_pVerticalScrollBar->IsShown()) {
            // A bar is placed in the strip that GetInnerRect took away, just right of or below the
            // inner rectangle.
            m_pVerticalScrollBar->SetPos(RECT{now.right, now.top,
                                              SaturateInt(static_cast<long long>(now.right) +
                                                          m_pVerticalScrollBar->GetFixedWidth()),
                                              now.bottom},
                                         false);
        }
    }
    if (m_pHorizontalScrollBar != nullptr) {
        m_pHorizontalScrollBar->SetScrollRange(m_szScrollRange.cx);
        m_pHorizontalScrollBar->SetScrollPos(m_szScrollPos.cx);
        if (m_pHorizontalScrollBar->IsShown()) {
            m_pHorizontalScrollBar->SetPos(
                RECT{now.left, now.bottom, now.right,
                     SaturateInt(static_cast<long long>(now.bottom) +
                                 m_pHorizontalScrollBar->GetFixedHeight())},
                false);
        }
    }
    return false;
}

int CContainerUI::RequiredAcross(const std::vector<BoxSlot>& slots, SIZE szAvailable,
                                 bool bHeights) {
    // Without scrolling on that axis the required size is 0, so no range can appear.
    if (!(bHeights ? m_bVScroll : m_bHScroll)) {
        return 0;
    }
    int most = 0;
    for (const BoxSlot& s : slots) {
        const SIZE sz = s.pControl->EstimateSize(szAvailable);
        const int len = bHeights ? sz.cy : sz.cx;
        // Children that report no length on the axis do not count, and the result is the largest
        // length plus padding.
        if (len > 0) {
            const RECT& pad = s.rcPadding;
            const long long padding = bHeights ? static_cast<long long>(pad.top) + pad.bottom
                                               : static_cast<long long>(pad.left) + pad.right;
            most = std::max(most, SaturateInt(len + padding));
        }
    }
    return most;
}

void CContainerUI::SetScrollPos(SIZE szPos) {
    // Positions are clamped to 0..range, so a negative range still pins the position at 0.
    const int x = std::clamp<int>(szPos.cx, 0, std::max<int>(0, m_szScrollRange.cx));
    const int y = std::clamp<int>(szPos.cy, 0, std::max<int>(0, m_szScrollRange.cy));
    if (x == m_szScrollPos.cx && y == m_szScrollPos.cy) {
        return;
    }
    m_szScrollPos = SIZE{x, y};
    if (m_pVerticalScrollBar != nullptr) {
        m_pVerticalScrollBar->SetScrollPos(y);
    }
    if (m_pHorizontalScrollBar != nullptr) {
        m_pHorizontalScrollBar->SetScrollPos(x);
    }
    // Only the layout is invalidated, and the new position takes effect at the next layout pass.
    NeedUpdate();
}

int CContainerUI::GetScrollLineSize() const {
    // One line is the skin's step size, or 20, scaled to DPI.
    return Scale(m_nScrollStepSize > 0 ? m_nScrollStepSize : 20);
}

// The scroll range and the view can both reach the end of int: steps are taken in 64 bits.
static int Step(int pos, long long delta) {
    return SaturateInt(static_cast<long long>(pos) + delta);
}

void CContainerUI::LineUp() {
    SetScrollPos(SIZE{m_szScrollPos.cx, Step(m_szScrollPos.cy, -GetScrollLineSize())});
}
void CContainerUI::LineDown() {
    SetScrollPos(SIZE{m_szScrollPos.cx, Step(m_szScrollPos.cy, GetScrollLineSize())});
}
void CContainerUI::PageUp() {
    const RECT inner = GetInnerRect();
    // One page is the inner height. Clamping to the range happens in SetScrollPos.
    SetScrollPos(SIZE{m_szScrollPos.cx,
                      Step(m_szScrollPos.cy, -(static_cast<long long>(inner.bottom) - inner.top))});
}
void CContainerUI::PageDown() {
    const RECT inner = GetInnerRect();
    SetScrollPos(SIZE{m_szScrollPos.cx,
                      Step(m_szScrollPos.cy, static_cast<long long>(inner.bottom) - inner.top)});
}
void CContainerUI::HomeUp() {
    SetScrollPos(SIZE{m_szScrollPos.cx, 0});
}
void CContainerUI::EndDown() {
    // The end is the full range, the furthest position SetScrollPos allows.
    SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollRange.cy});
}
void CContainerUI::LineLeft() {
    SetScrollPos(SIZE{Step(m_szScrollPos.cx, -GetScrollLineSize()), m_szScrollPos.cy});
}
void CContainerUI::LineRight() {
    SetScrollPos(SIZE{Step(m_szScrollPos.cx, GetScrollLineSize()), m_szScrollPos.cy});
}
void CContainerUI::PageLeft() {
    const RECT inner = GetInnerRect();
    SetScrollPos(SIZE{Step(m_szScrollPos.cx, -(static_cast<long long>(inner.right) - inner.left)),
                      m_szScrollPos.cy});
}
void CContainerUI::PageRight() {
    const RECT inner = GetInnerRect();
    SetScrollPos(SIZE{Step(m_szScrollPos.cx, static_cast<long long>(inner.right) - inner.left),
                      m_szScrollPos.cy});
}
void CContainerUI::HomeLeft() {
    SetScrollPos(SIZE{0, m_szScrollPos.cy});
}
void CContainerUI::EndRight() {
    SetScrollPos(SIZE{m_szScrollRange.cx, m_szScrollPos.cy});
}

int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
    int n = GetCount();
    if (n == 0) {
        return -1;
    }
    // The start is clamped into range. For example, with 5 items, 7 searching backwards starts at
    // 4, and -1 searching forwards starts at 0.
    iIndex = std::clamp(iIndex, 0, n - 1);
    for (int i = iIndex; bForward ? i < n : i >= 0; i += bForward ? 1 : -1) {
        CControlUI* c = m_items[static_cast<size_t>(i)];
        // Hidden or disabled items are skipped. -1 means none remains in that direction.
        if (c->IsVisible() && c->IsEnabled()) {
            return i;
        }
    }
    return -1;
}

std::vector<CContainerUI::BoxSlot> CContainerUI::LayOutAxis(const RECT& rcInner, bool bVertical,
                                                            int& iContent) {
    // Lengths, paddings and the child padding come from the skin and may be huge: they are
    // summed in 64 bits, and what goes back into an int saturates.
    const SIZE avail{SaturateInt(static_cast<long long>(rcInner.right) - rcInner.left),
                     SaturateInt(static_cast<long long>(rcInner.bottom) - rcInner.top)};
    auto along = [bVertical](SIZE sz) { return bVertical ? sz.cy : sz.cx; };
    auto minOf = [bVertical](const CControlUI* c) {
        return bVertical ? c->GetMinHeight() : c->GetMinWidth();
    };
    auto maxOf = [bVertical](const CControlUI* c) {
        return bVertical ? c->GetMaxHeight() : c->GetMaxWidth();
    };
    std::vector<BoxSlot> slots;
    long long fixedTotal = 0;
    int adjustable = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = m_items[static_cast<size_t>(i)];
        if (!c->IsVisible()) {
            continue;
        }
        // Floating children are placed at once and take no share of the axis.
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        RECT pad = c->GetPadding();
        int len = along(c->EstimateSize(avail));
        if (len > 0) {
            // An estimated length is kept within the child's min and max and counts as fixed. A
            // zero estimate marks the child as stretchable.
            len = std::clamp(len, minOf(c), std::max(minOf(c), maxOf(c)));
            fixedTotal += len;
        } else {
            ++adjustable;
        }
        fixedTotal += bVertical ? static_cast<long long>(pad.top) + pad.bottom
                                : static_cast<long long>(pad.left) + pad.right;
        slots.push_back(BoxSlot{c, pad, len});
    }
    if (!slots.empty()) {
        // Child padding is added between slots only, once fewer than the number of slots.
        fixedTotal += (static_cast<long long>(slots.size()) - 1) * GetChildPadding();
    }
    const int remaining = SaturateInt(std::max<long long>(0, along(avail) - fixedTotal));
    // The leftover space is split evenly, and the remainder goes to the last stretchable slot. For
    // example, 300 available, one 100-pixel child and padding 10 between three slots leave 180 for
    // two stretchable slots, 90 each. With 181, the last one gets 91.
    const int expand = adjustable > 0 ? remaining / adjustable : 0;
    const int lastExtra = adjustable > 0 ? remaining - expand * adjustable : 0;
    // When stretchable slots exist, the content fills the whole axis. Otherwise it is just the
    // fixed total.
    iContent = SaturateInt(fixedTotal + (adjustable > 0 ? remaining : 0));
    int adjustSeen = 0;
    for (BoxSlot& s : slots) {
        if (s.iLength > 0) {
            continue;
        }
        ++adjustSeen;
        int len = expand + (adjustSeen == adjustable ? lastExtra : 0);
        // Stretched lengths respect the child's minimum, and the maximum only when it is positive.
        len = std::max(len, minOf(s.pControl));
        if (maxOf(s.pControl) > 0) {
            len = std::min(len, maxOf(s.pControl));
        }
        s.iLength = len;
    }
    return slots;
}

}  // namespace DuiLib
