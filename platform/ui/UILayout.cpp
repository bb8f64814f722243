/*
 * Box and tab layouts. The vertical and horizontal boxes take per-child slots from LayOutAxis,
 * each holding a control, its padding and its length along the axis. They give the scroll bar
 * logic a chance to stop the pass, then place the children one after another along the axis and
 * across it with PlaceAcross, in 64-bit arithmetic saturated back to int. The tab layout keeps
 * m_iCurSel as the index of its one shown page, or -1. Add, AddAt, Remove, RemoveAll and
 * SelectItem keep that index and the pages' visibility in step.
 */
#include "platform/ui/UIContainer.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/ui/UIManager.h"

namespace DuiLib {

namespace {

enum class CrossAlign { Start, Centre, End };

// A child's place across a box layout's axis, in 64 bits.
struct CrossSpan {
    // 64 bits because padding and scroll offsets can push the position past int. Callers saturate
    // it.
    long long pos;
    int extent;
};

// The same rule for both box layouts, across their axis (from start to end): the child's
// estimated extent, else the room its padding leaves, kept within its minimum and maximum; at
// the start after its leading padding, centred in the whole room, or at the end before its
// trailing padding; moved back by the scroll position.
CrossSpan PlaceAcross(int start, int end, int padStart, int padEnd, int estimate, int minExtent,
                      int maxExtent, CrossAlign align, int scroll) {
    // Take start 0, end 100, padding 10 and 10, no estimate, min 0 and max 50. The room is 80,
    // capped to 50. The child is then placed at 10 at the start, at (100-50)/2 = 25 centred, or at
    // 100-50-10 = 40 at the end.
    const long long avail = SaturateInt(static_cast<long long>(end) - start);
    int extent = estimate > 0 ? estimate : SaturateInt(avail - padStart - padEnd);
    // The cap is the larger of max and min, so a max below the min gives way. The extent is not
    // raised to the minimum, and a negative one becomes 0.
    extent = std::max(0, std::min(extent, std::max(maxExtent, minExtent)));
    long long pos = static_cast<long long>(start) + padStart;
    if (align == CrossAlign::Centre) {
        // Centring uses the whole room and ignores the padding.
        pos = start + (avail - extent) / 2;
    } else if (align == CrossAlign::End) {
        pos = static_cast<long long>(end) - extent - padEnd;
    }
    return CrossSpan{pos - scroll, extent};
}

}  // namespace

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"VerticalLayout") == 0) {
        return static_cast<CVerticalLayoutUI*>(this);
    }
    return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    // Positions are worked out in 64 bits from skin values that may be huge, and saturate.
    const RECT inner = GetInnerRect();
    const int availW = SaturateInt(static_cast<long long>(inner.right) - inner.left);
    const int availH = SaturateInt(static_cast<long long>(inner.bottom) - inner.top);
    int content = 0;
    const std::vector<BoxSlot> slots = LayOutAxis(inner, true, content);
    // The scroll bar logic gets the width the children need across and the content height. When it
    // returns true, no child is placed in this pass.
    if (ProcessScrollBar(RequiredAcross(slots, SIZE{availW, availH}, false), content)) {
        return;
    }
    // Each child is placed after its top padding and then moves y past its length, its bottom
    // padding and the child padding. With top 2, length 20, bottom 3 and child padding 5, from y =
    // 0 the child spans 2 to 22 and the next y is 30.
    long long y = static_cast<long long>(inner.top) - m_szScrollPos.cy;
    for (const BoxSlot& s : slots) {
        CControlUI* c = s.pControl;
        const RECT& pad = s.rcPadding;
        const int h = s.iLength;
        // Each child estimates against the whole inner size.
        const SIZE sz = c->EstimateSize(SIZE{availW, availH});
        const CrossAlign align = m_iChildAlign == DT_CENTER  ? CrossAlign::Centre
                                 : m_iChildAlign == DT_RIGHT ? CrossAlign::End
                                                             : CrossAlign::Start;
        const CrossSpan x =
            PlaceAcross(inner.left, inner.right, pad.left, pad.right, sz.cx, c->GetMinWidth(),
                        c->GetMaxWidth(), align, m_szScrollPos.cx);
        RECT r{SaturateInt(x.pos), SaturateInt(y + pad.top), SaturateInt(x.pos + x.extent),
               SaturateInt(y + pad.top + h)};
        c->SetPos(r, false);
        y += static_cast<long long>(pad.top) + h + pad.bottom + GetChildPadding();
    }
}

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"HorizontalLayout") == 0) {
        return static_cast<CHorizontalLayoutUI*>(this);
    }
    return CContainerUI::GetInterface(pstrName);
}

// The same as the vertical layout with the axes swapped: widths come from the slots, and vertical
// alignment and height limits apply across.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    // Positions are worked out in 64 bits from skin values that may be huge, and saturate.
    const RECT inner = GetInnerRect();
    const int availW = SaturateInt(static_cast<long long>(inner.right) - inner.left);
    const int availH = SaturateInt(static_cast<long long>(inner.bottom) - inner.top);
    int content = 0;
    const std::vector<BoxSlot> slots = LayOutAxis(inner, false, content);
    if (ProcessScrollBar(content, RequiredAcross(slots, SIZE{availW, availH}, true))) {
        return;
    }
    long long x = static_cast<long long>(inner.left) - m_szScrollPos.cx;
    for (const BoxSlot& s : slots) {
        CControlUI* c = s.pControl;
        const RECT& pad = s.rcPadding;
        const int w = s.iLength;
        const SIZE sz = c->EstimateSize(SIZE{availW, availH});
        const CrossAlign align = m_iChildVAlign == DT_VCENTER  ? CrossAlign::Centre
                                 : m_iChildVAlign == DT_BOTTOM ? CrossAlign::End
                                                               : CrossAlign::Start;
        const CrossSpan y =
            PlaceAcross(inner.top, inner.bottom, pad.top, pad.bottom, sz.cy, c->GetMinHeight(),
                        c->GetMaxHeight(), align, m_szScrollPos.cy);
        RECT r{SaturateInt(x + pad.left), SaturateInt(y.pos), SaturateInt(x + pad.left + w),
               SaturateInt(y.pos + y.extent)};
        c->SetPos(r, false);
        x += static_cast<long long>(pad.left) + w + pad.right + GetChildPadding();
    }
}

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"TabLayout") == 0) {
        return static_cast<CTabLayoutUI*>(this);
    }
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) {
    // Appends through AddAt, so the selection rules apply.
    return AddAt(pControl, GetCount());
}

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) {
        return false;
    }
    // The first visible page added while nothing is selected becomes current.
    if (m_iCurSel == -1 && pControl->IsVisible()) {
        m_iCurSel = GetItemIndex(pControl);
    } else {
        // A page put before the shown one (or in its place) moves it one on; it stays shown and
        // the new page is hidden.
        if (m_iCurSel != -1 && iIndex <= m_iCurSel) {
            ++m_iCurSel;
        }
        if (GetItemAt(m_iCurSel) != pControl) {
            // Any other page added stays hidden. Inserting at index 0 while page 1 is current
            // makes page 2 current, and that is the same page.
            pControl->SetVisible(false);
        }
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    int idx = GetItemIndex(pControl);
    if (idx < 0) {
        return false;
    }
    // Remembered before removal, because the index no longer names that page afterwards.
    bool wasCurrent = (idx == m_iCurSel);
    if (!CContainerUI::RemoveAt(idx, bDoNotDestroy)) {
        return false;
    }
    if (GetCount() == 0) {
        m_iCurSel = -1;
    } else if (wasCurrent) {
        // Cleared first so SelectItem does not return early on an equal index. The page that moved
        // into the slot, or the new last page, becomes current without a notification. With pages
        // 0 to 3 and page 3 current, removing it selects 2.
        m_iCurSel = -1;
        SelectItem(std::min(idx, GetCount() - 1), false);
    } else if (idx < m_iCurSel) {
        // A page removed before the current one shifts the current index down by one.
        --m_iCurSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    // Cleared before the container removes the pages.
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int iIndex, bool bTriggerEvent) {
    // An out-of-range index fails, and the current index succeeds without a notification.
    if (iIndex < 0 || iIndex >= GetCount()) {
        return false;
    }
    if (iIndex == m_iCurSel) {
        return true;
    }
    int old = m_iCurSel;
    m_iCurSel = iIndex;
    // Only the chosen page stays visible. tabselect carries the new index and the old one, which
    // may be -1.
    for (int i = 0; i < GetCount(); ++i) {
        m_items[static_cast<size_t>(i)]->SetVisible(i == iIndex);
    }
    NeedParentUpdate();
    if (m_pManager != nullptr && bTriggerEvent) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(m_iCurSel),
                               static_cast<LPARAM>(old));
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl, bool bTriggerEvent) {
    int idx = GetItemIndex(pControl);
    // A control not in the layout fails without changing the selection.
    return idx >= 0 && SelectItem(idx, bTriggerEvent);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CContainerUI::SetPos(rc, bNeedInvalidate);
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (CDuiString(pstrName) == L"selectedid") {
        // Selects without a notification. A value outside the page range is ignored by SelectItem.
        SelectItem(attr::ParseInt(pstrValue), false);
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

}  // namespace DuiLib
