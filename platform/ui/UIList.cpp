/*
 * Implements lists and their rows: rows are a list's children, and each row keeps its owner, its
 * index among the children, its selected flag and its hover and press state. The list's add and
 * remove methods set each row's owner and renumber the rows, and they shift the selected index to
 * match. A row's press or key turns into Select or SelectMulti on the row, which calls back into
 * the owner's SelectItem or SelectMultiItem; the owner then clears the other rows and sends
 * "itemselect". The owner's TListInfoUI gives the colours, images, font and padding that the free
 * drawing helpers use for each row state.
 */
#include "platform/ui/UIList.h"

#include <algorithm>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

// The "ListItem" interface is answered by both row kinds, so any other child, or null, gives null
// here.
IListItemUI* AsListItem(CControlUI* c) {
    return c != nullptr ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

// Indices are child positions, not counts of rows, so a non-row child still takes up a number. A
// negative from is raised to 0.
void ReindexListItems(const CContainerUI& owner, int from) {
    for (int i = std::max(0, from); i < owner.GetCount(); ++i) {
        if (IListItemUI* item = AsListItem(owner.GetItemAt(i))) {
            item->SetIndex(i);
        }
    }
}

// Clears each row's owner so that no row keeps a pointer to a container that is emptying it.
void ReleaseListItems(const CContainerUI& owner) {
    for (int i = 0; i < owner.GetCount(); ++i) {
        if (IListItemUI* item = AsListItem(owner.GetItemAt(i))) {
            item->SetOwner(nullptr);
        }
    }
}

// Example: selected 5, removed 2 gives 4; removed 7 leaves 5; removed 5 gives -1. With no
// selection (-1) and removed 0, the result stays -1.
int SelectionAfterRemoval(int selected, int removed) {
    if (removed == selected) {
        return -1;
    }
    return removed < selected ? selected - 1 : selected;
}

bool SetListInfoAttribute(TListInfoUI& info, LPCTSTR pstrName, LPCTSTR pstrValue) {
    using Info = TListInfoUI;
    // Built once on first use and shared by lists and combos; Apply returns false for a name that
    // is not in it.
    static const attr::Table<Info> table = {
        {L"itemfont", [](Info& i, LPCTSTR v) { i.nFont = attr::ParseInt(v, -1); }},
        {L"itemalign",
         [](Info& i, LPCTSTR v) {
             CDuiString a(v);
             // The old horizontal alignment bits are cleared first, so the new value replaces them
             // and does not combine with them. Any value other than "center" or "right" gives
             // left.
             i.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
             i.uTextStyle |= a == L"center" ? DT_CENTER : a == L"right" ? DT_RIGHT : DT_LEFT;
         }},
        {L"itemtextpadding", [](Info& i, LPCTSTR v) { i.rcTextPadding = attr::ParseRect(v); }},
        {L"itemtextcolor", [](Info& i, LPCTSTR v) { i.dwTextColor = attr::ParseColor(v); }},
        {L"itembkcolor", [](Info& i, LPCTSTR v) { i.dwBkColor = attr::ParseColor(v); }},
        {L"itembkimage", [](Info& i, LPCTSTR v) { i.sBkImage = v; }},
        {L"itemselectedtextcolor",
         [](Info& i, LPCTSTR v) { i.dwSelectedTextColor = attr::ParseColor(v); }},
        {L"itemselectedbkcolor",
         [](Info& i, LPCTSTR v) { i.dwSelectedBkColor = attr::ParseColor(v); }},
        {L"itemselectedimage", [](Info& i, LPCTSTR v) { i.sSelectedImage = v; }},
        {L"itemhottextcolor", [](Info& i, LPCTSTR v) { i.dwHotTextColor = attr::ParseColor(v); }},
        {L"itemhotbkcolor", [](Info& i, LPCTSTR v) { i.dwHotBkColor = attr::ParseColor(v); }},
        {L"itemhotimage", [](Info& i, LPCTSTR v) { i.sHotImage = v; }},
        {L"itemdisabledtextcolor",
         [](Info& i, LPCTSTR v) { i.dwDisabledTextColor = attr::ParseColor(v); }},
        {L"itemdisabledbkcolor",
         [](Info& i, LPCTSTR v) { i.dwDisabledBkColor = attr::ParseColor(v); }},
        {L"itemdisabledimage", [](Info& i, LPCTSTR v) { i.sDisabledImage = v; }},
        {L"itemlinecolor", [](Info& i, LPCTSTR v) { i.dwLineColor = attr::ParseColor(v); }},
        {L"itemshowhtml", [](Info& i, LPCTSTR v) { i.bShowHtml = attr::ParseBool(v); }},
    };
    // False tells the caller to try its own attributes and then its base class.
    return attr::Apply(table, info, pstrName, pstrValue);
}

namespace {

// Background of a list item from its state and the owner's list information.
void DrawListItemBk(HDC hDC, CControlUI* self, IListOwnerUI* owner, bool selected, UINT state,
                    const RECT& rc) {
    // A row without an owner has no list information, so it draws no background at all.
    if (owner == nullptr) {
        return;
    }
    TListInfoUI* info = owner->GetListInfo();
    DWORD color = info->dwBkColor;
    const CDuiString* image = &info->sBkImage;
    // The states take priority in this order: disabled, then selected, then hot, then normal. A
    // selected row that is also hot shows the selected look.
    if (!self->IsEnabled()) {
        color = info->dwDisabledBkColor;
        image = &info->sDisabledImage;
    } else if (selected) {
        color = info->dwSelectedBkColor;
        image = &info->sSelectedImage;
    } else if ((state & UISTATE_HOT) != 0) {
        color = info->dwHotBkColor;
        image = &info->sHotImage;
    }
    // A colour of 0 means no fill, and an empty image string means no image. The image is drawn
    // over the fill.
    if (color != 0) {
        CRenderEngine::DrawColor(hDC, rc, color);
    }
    if (!image->IsEmpty()) {
        CRenderEngine::DrawImageString(hDC, self->GetManager(), rc, self->GetPaintRect(), *image);
    }
    // The separator is the row's bottom pixel line, drawn last so that it stays on top of the
    // background image.
    if (info->dwLineColor != 0) {
        RECT line{rc.left, rc.bottom - 1, rc.right, rc.bottom};
        CRenderEngine::DrawColor(hDC, line, info->dwLineColor);
    }
}

void DrawListItemText(HDC hDC, CControlUI* self, IListOwnerUI* owner, bool selected, UINT state,
                      const RECT& rcItem) {
    CDuiString text = self->GetText();
    // An empty text draws nothing, not even a padded empty box.
    if (text.IsEmpty()) {
        return;
    }
    TListInfoUI defaults;
    // A row without an owner falls back to default-constructed list information, so it still draws
    // with the default colours and style.
    TListInfoUI* info = owner != nullptr ? owner->GetListInfo() : &defaults;
    DWORD color = info->dwTextColor;
    if (!self->IsEnabled()) {
        color = info->dwDisabledTextColor;
    } else if (selected) {
        color = info->dwSelectedTextColor;
    } else if ((state & UISTATE_HOT) != 0) {
        color = info->dwHotTextColor;
    }
    // Padding is kept unscaled in the list information and is scaled for DPI only when the row has
    // a manager to scale with.
    RECT pad = self->GetManager() != nullptr
                   ? self->GetManager()->GetDPIObj()->Scale(info->rcTextPadding)
                   : info->rcTextPadding;
    RECT rc{rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right,
            rcItem.bottom - pad.bottom};
    CRenderEngine::DrawText(hDC, self->GetManager(), rc, text, color, info->nFont,
                            info->uTextStyle);
}

// The shared event handling of both list item kinds.
template <typename Item>
bool HandleItemEvent(Item* self, TEventUI& event, CPaintManagerUI* pm, IListOwnerUI* owner,
                     UINT& state) {
    // Returns true when the event is consumed. On false, the caller passes the event to the base
    // control.
    switch (event.Type) {
        case UIEVENT_DBLCLICK:
            if (self->IsEnabled()) {
                // The release that follows is a click of its own.
                state |= UISTATE_CAPTURED;
                self->Activate();
                self->Invalidate();
            }
            return true;
        case UIEVENT_KEYDOWN:
            if (self->IsEnabled() && event.chKey == VK_RETURN) {
                self->Activate();
                self->Invalidate();
                return true;
            }
            // Keys other than Enter, such as the arrows, go to the owner, so the list handles
            // navigation even while a row has focus.
            if (owner != nullptr) {
                owner->DoEvent(event);
                return true;
            }
            return false;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
            if (self->IsEnabled()) {
                state |= UISTATE_CAPTURED;
                // Only a left press with Ctrl held, on a row that has an owner, toggles through
                // SelectMulti. A right press always selects the row alone.
                if (event.Type == UIEVENT_BUTTONDOWN && (GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
                    owner != nullptr) {
                    self->SelectMulti(!self->IsSelected());
                } else {
                    self->Select(true);
                }
                self->Invalidate();
            }
            return true;
        case UIEVENT_BUTTONUP:
            // "itemclick" needs an earlier press on this row, and it is sent only when the release
            // is still inside the row. Dragging off and releasing sends nothing.
            if (self->IsEnabled() && (state & UISTATE_CAPTURED) != 0) {
                state &= ~UISTATE_CAPTURED;
                if (PtInRect(self->GetPos(), event.ptMouse) && pm != nullptr) {
                    pm->SendNotify(self, DUI_MSGTYPE_ITEMCLICK);
                }
            }
            return true;
        case UIEVENT_MOUSEMOVE:
            return true;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            // Enter and leave update the hover bit in the state passed by reference, and
            // DrawListItemBk and DrawListItemText read that bit.
            TrackHover(self, state, event.Type);
            return true;
        case UIEVENT_CONTEXTMENU:
            if (self->IsContextMenuUsed() && pm != nullptr) {
                pm->SendNotify(self, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
                return true;
            }
            return false;
        case UIEVENT_SCROLLWHEEL:
            // The wheel goes to the owner so that scrolling over a row scrolls the list.
            if (owner != nullptr) {
                owner->DoEvent(event);
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

// ---- CListItemBaseUI: what every kind of list item shares ----

template <class Base>
void CListItemBaseUI<Base>::SetOwner(CControlUI* pOwner) {
    // The owner is found through its "IListOwner" interface, so a parent that does not answer to
    // it leaves the row without an owner.
    m_pOwner = pOwner != nullptr ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner"))
                                 : nullptr;
}

template <class Base>
void CListItemBaseUI<Base>::SetVisible(bool bVisible) {
    Base::SetVisible(bVisible);
    // A hidden row gives up its selection. If it was the owner's current row, the owner is set to
    // no selection without a notification.
    if (!this->IsVisible() && m_bSelected) {
        m_bSelected = false;
        if (m_pOwner != nullptr && m_pOwner->GetCurSel() == m_iIndex) {
            m_pOwner->SelectItem(-1, false, false);
        }
    }
}

template <class Base>
bool CListItemBaseUI<Base>::Select(bool bSelect, bool bTriggerEvent) {
    // Disabled rows neither select nor deselect and report false. Asking for the state the row
    // already has is a no-op that reports true.
    if (!this->IsEnabled()) {
        return false;
    }
    if (bSelect == m_bSelected) {
        return true;
    }
    // The flag is set before the owner is called. When the owner's SelectItem later asks
    // target->IsSelected(), the answer is already true, so it does not call Select again.
    m_bSelected = bSelect;
    // Only selecting informs the owner. Deselecting just clears the flag, so the owner's current
    // index is left for the owner to change.
    if (bSelect && m_pOwner != nullptr) {
        m_pOwner->SelectItem(m_iIndex, false, bTriggerEvent);
    }
    this->Invalidate();
    return true;
}

template <class Base>
bool CListItemBaseUI<Base>::SelectMulti(bool bSelect) {
    if (!this->IsEnabled()) {
        return false;
    }
    if (bSelect == m_bSelected) {
        return true;
    }
    // As in Select, the flag is changed first, so the owner's SelectMultiItem or UnSelectItem sees
    // the new state and does not call back into this row.
    m_bSelected = bSelect;
    if (m_pOwner != nullptr) {
        if (bSelect) {
            m_pOwner->SelectMultiItem(m_iIndex);
        } else {
            m_pOwner->UnSelectItem(m_iIndex);
        }
    }
    this->Invalidate();
    return true;
}

template <class Base>
bool CListItemBaseUI<Base>::Activate() {
    // "itemactivate" goes out only when the base control accepts the activation, for example when
    // it is enabled.
    if (!Base::Activate()) {
        return false;
    }
    if (this->m_pManager != nullptr) {
        this->m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
    }
    return true;
}

template <class Base>
void CListItemBaseUI<Base>::DrawOwnText(HDC hDC, const RECT& rcItem) {
    DrawListItemText(hDC, this, m_pOwner, m_bSelected, m_uButtonState, rcItem);
}

template <class Base>
void CListItemBaseUI<Base>::DrawItemBk(HDC hDC, const RECT& rcItem) {
    DrawListItemBk(hDC, this, m_pOwner, m_bSelected, m_uButtonState, rcItem);
}

template <class Base>
void CListItemBaseUI<Base>::DoEvent(TEventUI& event) {
    // A row with the mouse switched off passes mouse events to its list, or to its base when it
    // has no owner, so clicks fall through to the list.
    if (!this->IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN &&
        event.Type < UIEVENT__MOUSEEND) {
        if (m_pOwner != nullptr) {
            m_pOwner->DoEvent(event);
        } else {
            Base::DoEvent(event);
        }
        return;
    }
    if (!HandleItemEvent(this, event, this->m_pManager, m_pOwner, m_uButtonState)) {
        Base::DoEvent(event);
    }
}

template <class Base>
void CListItemBaseUI<Base>::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (CDuiString(pstrName) == L"selected") {
        // Goes through Select without a notification, so a row that is already disabled when this
        // attribute arrives stays unselected.
        Select(attr::ParseBool(pstrValue), false);
    } else {
        Base::SetAttribute(pstrName, pstrValue);
    }
}

// These explicit instantiations define the members for the two bases named in the header's extern
// declarations; any other Base would have no definitions to link against.
template class CListItemBaseUI<CControlUI>;
template class CListItemBaseUI<CHorizontalLayoutUI>;

// ---- CListElementUI ----

LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
    // "ListItem" is what AsListItem asks for, so this answer is what makes the element count as a
    // row.
    if (Is(pstrName, L"ListItem")) {
        return static_cast<IListItemUI*>(this);
    }
    if (Is(pstrName, L"ListElement")) {
        return static_cast<CListElementUI*>(this);
    }
    return CControlUI::GetInterface(pstrName);
}

void CListElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    DrawOwnText(hDC, rcItem);
}

bool CListElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
    // m_rcPaint gets the visible part of the row; nothing is drawn when the row is outside the
    // area being painted.
    if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) {
        return true;
    }
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
    PaintBorder(hDC);
    return true;
}

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListLabelElement")) {
        return static_cast<CListLabelElementUI*>(this);
    }
    return CListElementUI::GetInterface(pstrName);
}

SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = CListElementUI::EstimateSize(szAvailable);
    // A row with no height of its own gets a DPI-scaled default of 24.
    if (sz.cy == 0) {
        sz.cy = Scale(24);
    }
    return sz;
}

LPVOID CListTextElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListTextElement")) {
        return static_cast<CListTextElementUI*>(this);
    }
    return CListLabelElementUI::GetInterface(pstrName);
}

// ---- CListContainerElementUI ----

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListItem")) {
        return static_cast<IListItemUI*>(this);
    }
    if (Is(pstrName, L"ListContainerElement")) {
        return static_cast<CListContainerElementUI*>(this);
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CListContainerElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    // The row's own text shows only while it has no child controls; once children are present they
    // draw instead.
    if (GetCount() == 0) {
        DrawOwnText(hDC, rcItem);
    }
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    // Timer events are turned into "timer" notifications and never reach the row's event handling.
    if (event.Type == UIEVENT_TIMER) {
        if (m_pManager != nullptr) {
            m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
        }
        return;
    }
    CListItemBaseUI::DoEvent(event);
}

bool CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, rcPaint, m_rcItem)) {
        return true;
    }
    m_rcPaint = rcTemp;
    // Background and text come first, so the children painted by the layout appear on top of them.
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
    return CHorizontalLayoutUI::DoPaint(hDC, rcPaint, pStopControl);
}

// ---- CListUI ----

CListUI::CListUI() {
    // Lists get a vertical scroll bar only.
    EnableScrollBar(true, false);
}

LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"List")) {
        return static_cast<CListUI*>(this);
    }
    if (Is(pstrName, L"IListOwner")) {
        return static_cast<IListOwnerUI*>(this);
    }
    return CVerticalLayoutUI::GetInterface(pstrName);
}

bool CListUI::Add(CControlUI* pControl) {
    // Appending goes through AddAt so that setting the owner, renumbering and shifting the
    // selection happen in one place.
    return AddAt(pControl, GetCount());
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) {
        return false;
    }
    if (IListItemUI* item = AsListItem(pControl)) {
        item->SetOwner(this);
    }
    // Rows from the insertion point on move down by one, so they are renumbered from there.
    ReindexListItems(*this, iIndex);
    // Example: with row 3 selected, inserting at 2 moves the selection to 4. Inserting at 4 leaves
    // it at 3.
    if (m_iCurSel >= iIndex && m_iCurSel != -1) {
        ++m_iCurSel;
    }
    return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    int idx = GetItemIndex(pControl);
    // A control that is not a child gives -1 and nothing is removed.
    return idx >= 0 && RemoveAt(idx, bDoNotDestroy);
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) {
        return false;
    }
    // The owner is cleared while the child can still be reached through its index, before the base
    // removes it.
    if (IListItemUI* item = AsListItem(c)) {
        item->SetOwner(nullptr);
    }
    if (!CVerticalLayoutUI::RemoveAt(iIndex, bDoNotDestroy)) {
        return false;
    }
    ReindexListItems(*this, iIndex);
    m_iCurSel = SelectionAfterRemoval(m_iCurSel, iIndex);
    return true;
}

void CListUI::RemoveAll() {
    // Owners are released before the base empties the container, while the children are still
    // reachable.
    ReleaseListItems(*this);
    m_iCurSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    // Also returns true for -1 when nothing is selected.
    if (iIndex == m_iCurSel) {
        return true;
    }
    CControlUI* c = GetItemAt(iIndex);
    IListItemUI* target = AsListItem(c);
    // A row of a list on a page that is not shown can still be selected. A row that cannot be
    // selected (disabled, not a row, out of range) leaves the current selection alone.
    if (iIndex >= 0 && (target == nullptr || !c->IsEnabled())) {
        return false;
    }
    // The old index becomes the notification's lParam.
    int old = m_iCurSel;
    if (!m_bMultiSel) {
        // In single-select mode every other selected row is cleared without events. In
        // multi-select mode the other rows keep their selection.
        for (int i = 0; i < GetCount(); ++i) {
            IListItemUI* item = AsListItem(GetItemAt(i));
            if (item != nullptr && i != iIndex && item->IsSelected()) {
                item->Select(false, false);
            }
        }
    }
    // A negative index clears the current selection and reports false, which callers can read as
    // nothing being selected now.
    if (iIndex < 0) {
        m_iCurSel = -1;
        return false;
    }
    // The index is set before target->Select. The row calls back into SelectItem with this same
    // index, and that call then returns early at the equality check.
    m_iCurSel = iIndex;
    if (!target->IsSelected()) {
        target->Select(true, false);
    }
    if (m_iCurSel != iIndex) {
        return false;  // the handler of the item's selection chose another row
    }
    EnsureVisible(iIndex);
    if (bTakeFocus) {
        c->SetFocus();
    }
    if (bTriggerEvent && m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel),
                               static_cast<LPARAM>(old));
    }
    return true;
}

bool CListUI::SelectMultiItem(int iIndex, bool bTakeFocus) {
    if (!m_bMultiSel) {
        // Without multi-select this is a plain single selection.
        return SelectItem(iIndex, bTakeFocus);
    }
    CControlUI* c = GetItemAt(iIndex);
    IListItemUI* item = AsListItem(c);
    if (item == nullptr || !c->IsEnabled()) {
        return false;
    }
    // The row calls back into this method from SelectMulti, but by then its flag is already set,
    // so this check stops the loop.
    if (!item->IsSelected()) {
        item->SelectMulti(true);
    }
    m_iCurSel = iIndex;
    if (m_pManager != nullptr) {
        // Unlike SelectItem, the notification carries no old index.
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex));
    }
    return true;
}

bool CListUI::UnSelectItem(int iIndex, bool bOthers) {
    // bOthers clears every row except iIndex and leaves the current index unchanged.
    if (bOthers) {
        for (int i = 0; i < GetCount(); ++i) {
            IListItemUI* item = AsListItem(GetItemAt(i));
            if (item != nullptr && i != iIndex && item->IsSelected()) {
                item->SelectMulti(false);
            }
        }
        return true;
    }
    IListItemUI* item = AsListItem(GetItemAt(iIndex));
    if (item == nullptr) {
        return false;
    }
    if (item->IsSelected()) {
        item->SelectMulti(false);
    }
    // When the current row is deselected, the current index moves to the first row still selected,
    // or to -1 if there is none.
    if (m_iCurSel == iIndex) {
        m_iCurSel = GetNextSelItem(-1);
    }
    return true;
}

void CListUI::SetMultiSelect(bool bMultiSel) {
    m_bMultiSel = bMultiSel;
    if (!bMultiSel) {
        // Leaving multi-select clears all selections; this runs even when the list was already
        // single-select.
        UnSelectAllItems();
    }
}

void CListUI::SelectAllItems() {
    for (int i = 0; i < GetCount(); ++i) {
        IListItemUI* item = AsListItem(GetItemAt(i));
        if (item != nullptr && m_bMultiSel) {
            // Each newly selected row calls back into SelectMultiItem, so each one sends
            // "itemselect" and the current index ends at the last row selected. Disabled rows stay
            // unselected.
            item->SelectMulti(true);
        }
    }
}

void CListUI::UnSelectAllItems() {
    for (int i = 0; i < GetCount(); ++i) {
        IListItemUI* item = AsListItem(GetItemAt(i));
        if (item != nullptr && item->IsSelected()) {
            // Deselecting a row does not call its owner, which is why the current index is reset
            // here once the loop is done.
            item->Select(false, false);
        }
    }
    m_iCurSel = -1;
}

int CListUI::GetSelectItemCount() const {
    int n = 0;
    for (int i = 0; i < GetCount(); ++i) {
        IListItemUI* item = AsListItem(GetItemAt(i));
        if (item != nullptr && item->IsSelected()) {
            ++n;
        }
    }
    return n;
}

int CListUI::GetNextSelItem(int nItem) const {
    // Starting from -1 scans from the first child, which gives the first selected row.
    for (int i = nItem + 1; i < GetCount(); ++i) {
        IListItemUI* item = AsListItem(GetItemAt(i));
        if (item != nullptr && item->IsSelected()) {
            return i;
        }
    }
    return -1;
}

bool CListUI::SelectItemActivate(int iIndex) {
    // A refused selection returns false without scrolling.
    if (!SelectItem(iIndex, true)) {
        return false;
    }
    EnsureVisible(iIndex);
    return true;
}

void CListUI::EnsureVisible(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) {
        return;
    }
    // While a layout is pending, row positions are not final, so the index is stored and SetPos
    // scrolls to it after the next layout.
    if (IsUpdateNeeded() || (m_pManager != nullptr && m_pManager->IsUpdateNeeded())) {
        // Positions are not final yet: scroll once the next layout has placed the row.
        m_iEnsureVisible = iIndex;
        NeedUpdate();
        return;
    }
    // Positions may reach the ends of int (huge skin values): the distance is taken in 64 bits.
    const RECT inner = GetInnerRect();
    const RECT rc = c->GetPos();
    long long dy = 0;
    // The top is checked first, so a row taller than the view is aligned by its top. Example:
    // inner rect 100 to 300 and a row at 280 to 330 give dy 30, which scrolls down 30.
    if (rc.top < inner.top) {
        dy = static_cast<long long>(rc.top) - inner.top;
    } else if (rc.bottom > inner.bottom) {
        dy = static_cast<long long>(rc.bottom) - inner.bottom;
    }
    if (dy != 0) {
        SIZE pos = GetScrollPos();
        // The 64-bit sum is brought back to int range by SaturateInt before it is stored.
        pos.cy = SaturateInt(pos.cy + dy);
        SetScrollPos(pos);
        // Lays the children out again at the list's current rect so their positions follow the new
        // scroll offset; this call does not invalidate.
        CVerticalLayoutUI::SetPos(m_rcItem, false);
    }
}

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
    if (m_iEnsureVisible >= 0) {
        // The pending index is cleared before the call, so EnsureVisible can store it again if a
        // layout is still pending.
        int idx = m_iEnsureVisible;
        m_iEnsureVisible = -1;
        EnsureVisible(idx);
    }
}

void CListUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_KEYDOWN && IsEnabled()) {
        int n = -1;
        switch (event.chKey) {
            case VK_UP:
                // Up searches backwards from the row above the current one, and Down searches
                // forwards from the row below it. With no selection, Down starts at 0.
                n = FindSelectable(m_iCurSel - 1, false);
                break;
            case VK_DOWN:
                n = FindSelectable(m_iCurSel + 1, true);
                break;
            case VK_HOME:
                n = FindSelectable(0, true);
                break;
            case VK_END:
                n = FindSelectable(GetCount() - 1, false);
                break;
            default:
                break;
        }
        // When no row is found, the key goes to the base layout.
        if (n >= 0) {
            SelectItem(n, true);
            return;
        }
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Column headers are not used by the skins: their attributes are taken and ignored.
    constexpr attr::Setter<CListUI> ignore = [](CListUI&, LPCTSTR) {};
    static const attr::Table<CListUI> table = {
        {L"multiselect", [](CListUI& c, LPCTSTR v) { c.SetMultiSelect(attr::ParseBool(v)); }},
        {L"header", ignore},
        {L"headerbkimage", ignore},
        {L"scrollselect", ignore},
    };
    // The list's own names come first, then the shared item attributes, and only names matched by
    // neither reach the base layout.
    if (!attr::Apply(table, *this, pstrName, pstrValue) &&
        !SetListInfoAttribute(m_ListInfo, pstrName, pstrValue)) {
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
    }
}

LPVOID CListExUI::GetInterface(LPCTSTR pstrName) {
    // Anything other than "ListEx" is answered by the list, so a ListEx also works as a List and
    // as a list owner.
    if (Is(pstrName, L"ListEx")) {
        return static_cast<CListExUI*>(this);
    }
    return CListUI::GetInterface(pstrName);
}

}  // namespace DuiLib
