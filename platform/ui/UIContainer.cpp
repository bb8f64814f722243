#include "platform/ui/UIContainer.h"

#include <algorithm>
#include <cwchar>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"

namespace DuiLib {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    // The whole subtree goes with its container; children forget the manager first so nothing
    // refers to them afterwards.
    std::vector<CControlUI*> items;
    items.swap(m_items);
    for (CControlUI* c : items) {
        if (m_bAutoDestroy) {
            delete c;
        } else {
            // A child that outlives its container leaves the window and forgets its parent, as
            // one removed with Remove(c, true) does.
            c->SetManager(nullptr, nullptr, false);
        }
    }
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
    if (pControl == nullptr || pControl == this || iIndex < 0 ||
        iIndex > static_cast<int>(m_items.size())) {
        return false;
    }
    m_items.insert(m_items.begin() + iIndex, pControl);
    if (m_pManager != nullptr) {
        m_pManager->InitControls(pControl, this);
    } else {
        pControl->SetManager(nullptr, this, false);
    }
    pControl->SetInternVisible(IsVisible());
    NeedUpdate();
    return true;
}

void CContainerUI::DestroyChild(CControlUI* pControl) {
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
    m_szScrollPos = SIZE{};
    NeedUpdate();
}

RECT CContainerUI::GetInset() const {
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
    m_iChildPadding = std::max(0, iPadding);
    NeedUpdate();
}

void CContainerUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) {
        return;
    }
    CControlUI::SetVisible(bVisible);
    for (CControlUI* c : m_items) {
        c->SetInternVisible(IsVisible());
    }
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    for (CControlUI* c : m_items) {
        c->SetInternVisible(IsVisible());
    }
}

void CContainerUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    for (CControlUI* c : m_items) {
        c->SetManager(pManager, this, bInit);
    }
    CControlUI::SetManager(pManager, pParent, bInit);
}

RECT CContainerUI::GetInnerRect() const {
    RECT inset = GetInset();
    RECT rc = m_rcItem;
    rc.left += inset.left;
    rc.top += inset.top;
    rc.right -= inset.right;
    rc.bottom -= inset.bottom;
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
        if (!PtInRect(m_rcItem, pt)) {
            return nullptr;
        }
        if (!m_bMouseChildEnabled) {
            return CControlUI::FindControl(Proc, pData, uFlags);
        }
    }
    if ((uFlags & UIFIND_ME_FIRST) != 0) {
        CControlUI* me = CControlUI::FindControl(Proc, pData, uFlags);
        if (me != nullptr) {
            return me;
        }
    }
    RECT inner = GetInnerRect();
    auto tryChild = [&](CControlUI* c) -> CControlUI* {
        if (hit && !c->IsFloat() && !PtInRect(inner, *static_cast<const POINT*>(pData))) {
            return nullptr;
        }
        return c->FindControl(Proc, pData, uFlags);
    };
    if ((uFlags & UIFIND_TOP_FIRST) != 0) {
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
    if ((uFlags & UIFIND_ME_FIRST) != 0) {
        return nullptr;
    }
    return CControlUI::FindControl(Proc, pData, uFlags);
}

void CContainerUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL && m_bVScroll && m_szScrollRange.cy > 0) {
        if (LOWORD(event.wParam) == SB_LINEUP) {
            LineUp();
        } else {
            LineDown();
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
    SIZE xy = c->GetFixedXY();
    int w = c->GetFixedWidth();
    int h = c->GetFixedHeight();
    RECT rc{m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, m_rcItem.left + xy.cx + w,
            m_rcItem.top + xy.cy + h};
    c->SetPos(rc, false);
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    if (m_items.empty()) {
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
        RECT pad = c->GetPadding();
        RECT r{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
               inner.bottom - pad.bottom};
        int w = c->GetFixedWidth();
        int h = c->GetFixedHeight();
        if (w > 0) {
            r.right = r.left + w;
        }
        if (h > 0) {
            r.bottom = r.top + h;
        }
        c->SetPos(r, false);
    }
}

bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, rcPaint, m_rcItem)) {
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
            return false;
        }
        if (!c->IsVisible()) {
            continue;
        }
        RECT r;
        const RECT& area = c->IsFloat() ? rcTemp : clip;
        if (!IntersectRect(&r, area, c->GetPos())) {
            continue;
        }
        cairo_save(hDC);
        cairo_rectangle(hDC, area.left, area.top, area.right - area.left, area.bottom - area.top);
        cairo_clip(hDC);
        bool go = c->Paint(hDC, area, pStopControl);
        cairo_restore(hDC);
        if (!go) {
            return false;
        }
    }
    return true;
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Horizontal scrolling and scroll-bar looks are not used by the skins: their attributes are
    // taken and ignored.
    constexpr attr::Setter<CContainerUI> ignore = [](CContainerUI&, LPCTSTR) {};
    static const attr::Table<CContainerUI> table = {
        {L"inset", [](CContainerUI& c, LPCTSTR v) { c.SetInset(attr::ParseRect(v)); }},
        {L"childpadding", [](CContainerUI& c, LPCTSTR v) { c.SetChildPadding(attr::ParseInt(v)); }},
        {L"mousechild",
         [](CContainerUI& c, LPCTSTR v) { c.SetMouseChildEnabled(attr::ParseBool(v)); }},
        {L"vscrollbar",
         [](CContainerUI& c, LPCTSTR v) { c.EnableScrollBar(attr::ParseBool(v), false); }},
        {L"autodestroy", [](CContainerUI& c, LPCTSTR v) { c.SetAutoDestroy(attr::ParseBool(v)); }},
        {L"delayeddestroy",
         [](CContainerUI& c, LPCTSTR v) { c.SetDelayedDestroy(attr::ParseBool(v)); }},
        {L"childalign",
         [](CContainerUI& c, LPCTSTR v) {
             CDuiString a(v);
             c.SetChildAlign(a == L"center" ? DT_CENTER : a == L"right" ? DT_RIGHT : DT_LEFT);
         }},
        {L"childvalign",
         [](CContainerUI& c, LPCTSTR v) {
             CDuiString a(v);
             c.SetChildVAlign(a == L"vcenter" || a == L"center" ? DT_VCENTER
                              : a == L"bottom"                  ? DT_BOTTOM
                                                                : DT_TOP);
         }},
        {L"hscrollbar", ignore},
        {L"scrollstepsize", ignore},
        {L"vscrollbarstyle", ignore},
        {L"hscrollbarstyle", ignore},
    };
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool) {
    m_bVScroll = bEnableVertical;
    if (!m_bVScroll) {
        m_szScrollPos = SIZE{};
    }
    NeedUpdate();
}

void CContainerUI::SetScrollPos(SIZE szPos) {
    int y = std::clamp<int>(szPos.cy, 0, std::max<int>(0, m_szScrollRange.cy));
    if (y == m_szScrollPos.cy) {
        return;
    }
    m_szScrollPos.cy = y;
    NeedUpdate();
}

void CContainerUI::LineUp() {
    SetScrollPos(SIZE{0, m_szScrollPos.cy - Scale(20)});
}
void CContainerUI::LineDown() {
    SetScrollPos(SIZE{0, m_szScrollPos.cy + Scale(20)});
}
void CContainerUI::PageUp() {
    SetScrollPos(SIZE{0, m_szScrollPos.cy - (GetInnerRect().bottom - GetInnerRect().top)});
}
void CContainerUI::PageDown() {
    SetScrollPos(SIZE{0, m_szScrollPos.cy + (GetInnerRect().bottom - GetInnerRect().top)});
}
void CContainerUI::HomeUp() {
    SetScrollPos(SIZE{0, 0});
}
void CContainerUI::EndDown() {
    SetScrollPos(SIZE{0, m_szScrollRange.cy});
}

int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
    int n = GetCount();
    if (n == 0) {
        return -1;
    }
    iIndex = std::clamp(iIndex, 0, n - 1);
    for (int i = iIndex; bForward ? i < n : i >= 0; i += bForward ? 1 : -1) {
        CControlUI* c = m_items[static_cast<size_t>(i)];
        if (c->IsVisible() && c->IsEnabled()) {
            return i;
        }
    }
    return -1;
}

std::vector<CContainerUI::BoxSlot> CContainerUI::LayOutAxis(const RECT& rcInner, bool bVertical,
                                                            int& iContent) {
    const SIZE avail{rcInner.right - rcInner.left, rcInner.bottom - rcInner.top};
    auto along = [bVertical](SIZE sz) { return bVertical ? sz.cy : sz.cx; };
    auto minOf = [bVertical](const CControlUI* c) {
        return bVertical ? c->GetMinHeight() : c->GetMinWidth();
    };
    auto maxOf = [bVertical](const CControlUI* c) {
        return bVertical ? c->GetMaxHeight() : c->GetMaxWidth();
    };
    std::vector<BoxSlot> slots;
    int fixedTotal = 0;
    int adjustable = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = m_items[static_cast<size_t>(i)];
        if (!c->IsVisible()) {
            continue;
        }
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        RECT pad = c->GetPadding();
        int len = along(c->EstimateSize(avail));
        if (len > 0) {
            len = std::clamp(len, minOf(c), std::max(minOf(c), maxOf(c)));
            fixedTotal += len;
        } else {
            ++adjustable;
        }
        fixedTotal += bVertical ? pad.top + pad.bottom : pad.left + pad.right;
        slots.push_back(BoxSlot{c, pad, len});
    }
    if (!slots.empty()) {
        fixedTotal += (static_cast<int>(slots.size()) - 1) * GetChildPadding();
    }
    const int remaining = std::max(0, along(avail) - fixedTotal);
    const int expand = adjustable > 0 ? remaining / adjustable : 0;
    const int lastExtra = adjustable > 0 ? remaining - expand * adjustable : 0;
    iContent = fixedTotal + (adjustable > 0 ? remaining : 0);
    int adjustSeen = 0;
    for (BoxSlot& s : slots) {
        if (s.iLength > 0) {
            continue;
        }
        ++adjustSeen;
        int len = expand + (adjustSeen == adjustable ? lastExtra : 0);
        len = std::max(len, minOf(s.pControl));
        if (maxOf(s.pControl) > 0) {
            len = std::min(len, maxOf(s.pControl));
        }
        s.iLength = len;
    }
    return slots;
}

}  // namespace DuiLib
