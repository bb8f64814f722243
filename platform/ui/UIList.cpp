#include "platform/ui/UIList.h"

#include <algorithm>
#include <cwchar>

#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIWindow.h"

namespace DuiLib {

namespace {

bool Is(LPCTSTR a, const wchar_t* b) {
    return a != nullptr && std::wcscmp(a, b) == 0;
}

IListItemUI* AsItem(CControlUI* c) {
    return c != nullptr ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

bool SetListInfoAttribute(TListInfoUI& info, const CDuiString& name, LPCTSTR v) {
    if (name == L"itemfont") {
        info.nFont = attr::ParseInt(v, -1);
    } else if (name == L"itemalign") {
        CDuiString a(v);
        info.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        info.uTextStyle |= a == L"center" ? DT_CENTER : a == L"right" ? DT_RIGHT : DT_LEFT;
    } else if (name == L"itemtextpadding") {
        info.rcTextPadding = attr::ParseRect(v);
    } else if (name == L"itemtextcolor") {
        info.dwTextColor = attr::ParseColor(v);
    } else if (name == L"itembkcolor") {
        info.dwBkColor = attr::ParseColor(v);
    } else if (name == L"itembkimage") {
        info.sBkImage = v;
    } else if (name == L"itemselectedtextcolor") {
        info.dwSelectedTextColor = attr::ParseColor(v);
    } else if (name == L"itemselectedbkcolor") {
        info.dwSelectedBkColor = attr::ParseColor(v);
    } else if (name == L"itemselectedimage") {
        info.sSelectedImage = v;
    } else if (name == L"itemhottextcolor") {
        info.dwHotTextColor = attr::ParseColor(v);
    } else if (name == L"itemhotbkcolor") {
        info.dwHotBkColor = attr::ParseColor(v);
    } else if (name == L"itemhotimage") {
        info.sHotImage = v;
    } else if (name == L"itemdisabledtextcolor") {
        info.dwDisabledTextColor = attr::ParseColor(v);
    } else if (name == L"itemdisabledbkcolor") {
        info.dwDisabledBkColor = attr::ParseColor(v);
    } else if (name == L"itemdisabledimage") {
        info.sDisabledImage = v;
    } else if (name == L"itemlinecolor") {
        info.dwLineColor = attr::ParseColor(v);
    } else if (name == L"itemshowhtml") {
        info.bShowHtml = attr::ParseBool(v);
    } else {
        return false;
    }
    return true;
}

// Background of a list item from its state and the owner's list information.
void DrawListItemBk(HDC hDC, CControlUI* self, IListOwnerUI* owner, bool selected, UINT state,
                    const RECT& rc) {
    if (owner == nullptr) {
        return;
    }
    TListInfoUI* info = owner->GetListInfo();
    DWORD color = info->dwBkColor;
    const CDuiString* image = &info->sBkImage;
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
    if (color != 0) {
        CRenderEngine::DrawColor(hDC, rc, color);
    }
    if (!image->IsEmpty()) {
        CRenderEngine::DrawImageString(hDC, self->GetManager(), rc, self->GetPaintRect(), *image);
    }
    if (info->dwLineColor != 0) {
        RECT line{rc.left, rc.bottom - 1, rc.right, rc.bottom};
        CRenderEngine::DrawColor(hDC, line, info->dwLineColor);
    }
}

void DrawListItemText(HDC hDC, CControlUI* self, IListOwnerUI* owner, bool selected, UINT state,
                      const RECT& rcItem) {
    CDuiString text = self->GetText();
    if (text.IsEmpty()) {
        return;
    }
    TListInfoUI defaults;
    TListInfoUI* info = owner != nullptr ? owner->GetListInfo() : &defaults;
    DWORD color = info->dwTextColor;
    if (!self->IsEnabled()) {
        color = info->dwDisabledTextColor;
    } else if (selected) {
        color = info->dwSelectedTextColor;
    } else if ((state & UISTATE_HOT) != 0) {
        color = info->dwHotTextColor;
    }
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
            if (owner != nullptr) {
                owner->DoEvent(event);
                return true;
            }
            return false;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
            if (self->IsEnabled()) {
                state |= UISTATE_CAPTURED;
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
            TrackHover(self, state, event.Type);
            return true;
        case UIEVENT_CONTEXTMENU:
            if (self->IsContextMenuUsed() && pm != nullptr) {
                pm->SendNotify(self, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
                return true;
            }
            return false;
        case UIEVENT_SCROLLWHEEL:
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
    m_pOwner = pOwner != nullptr ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner"))
                                 : nullptr;
}

template <class Base>
void CListItemBaseUI<Base>::SetVisible(bool bVisible) {
    Base::SetVisible(bVisible);
    if (!this->IsVisible() && m_bSelected) {
        m_bSelected = false;
        if (m_pOwner != nullptr && m_pOwner->GetCurSel() == m_iIndex) {
            m_pOwner->SelectItem(-1, false, false);
        }
    }
}

template <class Base>
bool CListItemBaseUI<Base>::Select(bool bSelect, bool bTriggerEvent) {
    if (!this->IsEnabled()) {
        return false;
    }
    if (bSelect == m_bSelected) {
        return true;
    }
    m_bSelected = bSelect;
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
        Select(attr::ParseBool(pstrValue), false);
    } else {
        Base::SetAttribute(pstrName, pstrValue);
    }
}

template class CListItemBaseUI<CControlUI>;
template class CListItemBaseUI<CHorizontalLayoutUI>;

// ---- CListElementUI ----

LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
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
    if (GetCount() == 0) {
        DrawOwnText(hDC, rcItem);
    }
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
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
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
    return CHorizontalLayoutUI::DoPaint(hDC, rcPaint, pStopControl);
}

// ---- CListUI ----

CListUI::CListUI() {
    m_bVScroll = true;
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

void CListUI::Reindex(int from) {
    for (int i = std::max(0, from); i < GetCount(); ++i) {
        if (IListItemUI* item = AsItem(GetItemAt(i))) {
            item->SetIndex(i);
        }
    }
}

bool CListUI::Add(CControlUI* pControl) {
    return AddAt(pControl, GetCount());
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) {
        return false;
    }
    if (IListItemUI* item = AsItem(pControl)) {
        item->SetOwner(this);
    }
    Reindex(iIndex);
    if (m_iCurSel >= iIndex && m_iCurSel != -1) {
        ++m_iCurSel;
    }
    return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    int idx = GetItemIndex(pControl);
    return idx >= 0 && RemoveAt(idx, bDoNotDestroy);
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) {
        return false;
    }
    if (IListItemUI* item = AsItem(c)) {
        item->SetOwner(nullptr);
    }
    if (!CVerticalLayoutUI::RemoveAt(iIndex, bDoNotDestroy)) {
        return false;
    }
    Reindex(iIndex);
    if (iIndex == m_iCurSel) {
        m_iCurSel = -1;
    } else if (iIndex < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

void CListUI::RemoveAll() {
    for (int i = 0; i < GetCount(); ++i) {
        if (IListItemUI* item = AsItem(GetItemAt(i))) {
            item->SetOwner(nullptr);
        }
    }
    m_iCurSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex == m_iCurSel) {
        return true;
    }
    CControlUI* c = GetItemAt(iIndex);
    IListItemUI* target = AsItem(c);
    // A row of a list on a page that is not shown can still be selected. A row that cannot be
    // selected (disabled, not a row, out of range) leaves the current selection alone.
    if (iIndex >= 0 && (target == nullptr || !c->IsEnabled())) {
        return false;
    }
    int old = m_iCurSel;
    if (!m_bMultiSel) {
        for (int i = 0; i < GetCount(); ++i) {
            IListItemUI* item = AsItem(GetItemAt(i));
            if (item != nullptr && i != iIndex && item->IsSelected()) {
                item->Select(false, false);
            }
        }
    }
    if (iIndex < 0) {
        m_iCurSel = -1;
        return false;
    }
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
        return SelectItem(iIndex, bTakeFocus);
    }
    CControlUI* c = GetItemAt(iIndex);
    IListItemUI* item = AsItem(c);
    if (item == nullptr || !c->IsEnabled()) {
        return false;
    }
    if (!item->IsSelected()) {
        item->SelectMulti(true);
    }
    m_iCurSel = iIndex;
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex));
    }
    return true;
}

bool CListUI::UnSelectItem(int iIndex, bool bOthers) {
    if (bOthers) {
        for (int i = 0; i < GetCount(); ++i) {
            IListItemUI* item = AsItem(GetItemAt(i));
            if (item != nullptr && i != iIndex && item->IsSelected()) {
                item->SelectMulti(false);
            }
        }
        return true;
    }
    IListItemUI* item = AsItem(GetItemAt(iIndex));
    if (item == nullptr) {
        return false;
    }
    if (item->IsSelected()) {
        item->SelectMulti(false);
    }
    if (m_iCurSel == iIndex) {
        m_iCurSel = GetNextSelItem(-1);
    }
    return true;
}

void CListUI::SetMultiSelect(bool bMultiSel) {
    m_bMultiSel = bMultiSel;
    if (!bMultiSel) {
        UnSelectAllItems();
    }
}

void CListUI::SelectAllItems() {
    for (int i = 0; i < GetCount(); ++i) {
        IListItemUI* item = AsItem(GetItemAt(i));
        if (item != nullptr && m_bMultiSel) {
            item->SelectMulti(true);
        }
    }
}

void CListUI::UnSelectAllItems() {
    for (int i = 0; i < GetCount(); ++i) {
        IListItemUI* item = AsItem(GetItemAt(i));
        if (item != nullptr && item->IsSelected()) {
            item->Select(false, false);
        }
    }
    m_iCurSel = -1;
}

int CListUI::GetSelectItemCount() const {
    int n = 0;
    for (int i = 0; i < GetCount(); ++i) {
        IListItemUI* item = AsItem(GetItemAt(i));
        if (item != nullptr && item->IsSelected()) {
            ++n;
        }
    }
    return n;
}

int CListUI::GetNextSelItem(int nItem) const {
    for (int i = nItem + 1; i < GetCount(); ++i) {
        IListItemUI* item = AsItem(GetItemAt(i));
        if (item != nullptr && item->IsSelected()) {
            return i;
        }
    }
    return -1;
}

bool CListUI::SelectItemActivate(int iIndex) {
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
    if (IsUpdateNeeded() || (m_pManager != nullptr && m_pManager->IsUpdateNeeded())) {
        // Positions are not final yet: scroll once the next layout has placed the row.
        m_iEnsureVisible = iIndex;
        NeedUpdate();
        return;
    }
    RECT inner = GetInnerRect();
    RECT rc = c->GetPos();
    int dy = 0;
    if (rc.top < inner.top) {
        dy = rc.top - inner.top;
    } else if (rc.bottom > inner.bottom) {
        dy = rc.bottom - inner.bottom;
    }
    if (dy != 0) {
        SIZE pos = GetScrollPos();
        pos.cy += dy;
        SetScrollPos(pos);
        CVerticalLayoutUI::SetPos(m_rcItem, false);
    }
}

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
    if (m_iEnsureVisible >= 0) {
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
        if (n >= 0) {
            SelectItem(n, true);
            return;
        }
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    if (name == L"multiselect") {
        SetMultiSelect(attr::ParseBool(pstrValue));
    } else if (name == L"header" || name == L"headerbkimage" || name == L"scrollselect") {
        // Column headers are not used by the skins.
    } else if (!SetListInfoAttribute(m_ListInfo, name, pstrValue != nullptr ? pstrValue : L"")) {
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
    }
}

LPVOID CListExUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListEx")) {
        return static_cast<CListExUI*>(this);
    }
    return CListUI::GetInterface(pstrName);
}

// ---- The combo's drop-down window ----

class CComboWnd : public CWindowWnd, public INotifyUI {
public:
    explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}

    void Open() {
        CPaintManagerUI* pm = m_pOwner->GetManager();
        HWND parent = pm != nullptr ? pm->GetPaintWindow() : nullptr;
        RECT rc = m_pOwner->GetPos();
        POINT pt{rc.left, rc.bottom};
        if (parent != nullptr) {
            ClientToScreen(parent, &pt);
        }
        SIZE box = m_pOwner->GetDropBoxSize();
        int width = box.cx > 0 ? m_pOwner->Scale(box.cx) : rc.right - rc.left;
        // Sizes come from the skin; the item heights are summed wide so that they cannot
        // overflow, and the box is never larger than the screen's work area.
        const RECT work = GetWindowBackend()->WorkArea(pt);
        const int maxW = IsRectEmpty(work) ? 32767 : static_cast<int>(work.right - work.left);
        const int maxScreenH = IsRectEmpty(work) ? 32767 : static_cast<int>(work.bottom - work.top);
        width = std::min(width, maxW);
        long long total = 0;
        for (int i = 0; i < m_pOwner->GetCount(); ++i) {
            CControlUI* c = m_pOwner->GetItemAt(i);
            if (c->IsVisible()) {
                SIZE sz = c->EstimateSize(SIZE{width, 0});
                total += sz.cy > 0 ? sz.cy : m_pOwner->Scale(24);
            }
        }
        int height = static_cast<int>(std::min<long long>(total, maxScreenH));
        int maxH = box.cy > 0 ? m_pOwner->Scale(box.cy) : height;
        height = std::max(1, std::min(height, maxH));
        Create(parent, L"", WS_POPUP, WS_EX_TOOLWINDOW, pt.x, pt.y, std::max(1, width), height);
        ShowWindow(true, false);
    }

    void Notify(TNotifyUI& msg) override {
        if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
            PostMessage(WM_CLOSE);
        }
    }

    void Detach() { m_pOwner = nullptr; }
    CPaintManagerUI* GetManager() { return &m_pm; }

protected:
    LPCTSTR GetWindowClassName() const override { return L"ComboWnd"; }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            m_pm.Init(m_hWnd);
            m_pLayout = new CVerticalLayoutUI;
            m_pLayout->SetAutoDestroy(false);
            m_pLayout->EnableScrollBar();
            m_pLayout->SetBkColor(0xFFFFFFFF);
            m_pm.AttachDialog(m_pLayout);
            for (int i = 0; i < m_pOwner->GetCount(); ++i) {
                m_pLayout->Add(m_pOwner->GetItemAt(i));
            }
            m_pm.AddNotifier(this);
            RECT rc{};
            DuiLib::GetClientRect(m_hWnd, &rc);
            m_pm.SetClientSize(rc.right - rc.left, rc.bottom - rc.top);
            return 0;
        }
        if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
            PostMessage(WM_CLOSE);
            return 0;
        }
        if (uMsg == WM_DESTROY) {
            Restore();
        }
        LRESULT lRes = 0;
        if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) {
            return lRes;
        }
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

    void OnFinalMessage(HWND) override {
        if (m_pOwner != nullptr) {
            m_pOwner->m_pWindow = nullptr;
            m_pOwner->Invalidate();
        }
        delete this;
    }

private:
    // Hands the items back to the combo before this window's manager goes away.
    void Restore() {
        if (m_pLayout == nullptr) {
            return;
        }
        std::vector<CControlUI*> items;
        for (int i = 0; i < m_pLayout->GetCount(); ++i) {
            items.push_back(m_pLayout->GetItemAt(i));
        }
        m_pLayout->RemoveAll();
        for (CControlUI* c : items) {
            if (m_pOwner != nullptr) {
                c->SetManager(m_pOwner->GetManager(), m_pOwner, false);
            } else {
                c->SetManager(nullptr, nullptr, false);
            }
        }
        m_pLayout = nullptr;
    }

    CComboUI* m_pOwner;
    CPaintManagerUI m_pm;
    CVerticalLayoutUI* m_pLayout = nullptr;
};

// ---- CComboUI ----

CComboUI::CComboUI() {
    m_rcTextPadding = RECT{4, 0, 4, 0};
}

CComboUI::~CComboUI() {
    if (m_pWindow != nullptr) {
        CComboWnd* w = m_pWindow;
        m_pWindow = nullptr;
        w->Detach();
        w->DestroyWindow();
    }
}

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Combo")) {
        return static_cast<CComboUI*>(this);
    }
    if (Is(pstrName, L"IListOwner")) {
        return static_cast<IListOwnerUI*>(this);
    }
    return CContainerUI::GetInterface(pstrName);
}

CDuiString CComboUI::GetText() const {
    CControlUI* c = GetItemAt(m_iCurSel);
    return c != nullptr ? c->GetText() : CContainerUI::GetText();
}

void CComboUI::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    if (!IsEnabled()) {
        m_uButtonState = 0;
    }
}

void CComboUI::Reindex(int from) {
    for (int i = std::max(0, from); i < GetCount(); ++i) {
        if (IListItemUI* item = AsItem(GetItemAt(i))) {
            item->SetIndex(i);
        }
    }
}

bool CComboUI::Add(CControlUI* pControl) {
    return AddAt(pControl, GetCount());
}

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) {
        return false;
    }
    if (IListItemUI* item = AsItem(pControl)) {
        item->SetOwner(this);
        if (item->IsSelected()) {
            m_iCurSel = iIndex;
        }
    }
    Reindex(iIndex);
    if (m_iCurSel > iIndex || (m_iCurSel == iIndex && GetItemAt(iIndex) != pControl)) {
        ++m_iCurSel;
    }
    return true;
}

bool CComboUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    int idx = GetItemIndex(pControl);
    return idx >= 0 && RemoveAt(idx, bDoNotDestroy);
}

bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CloseDropDown();
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) {
        return false;
    }
    if (IListItemUI* item = AsItem(c)) {
        item->SetOwner(nullptr);
    }
    if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy)) {
        return false;
    }
    Reindex(iIndex);
    if (iIndex == m_iCurSel) {
        m_iCurSel = -1;
    } else if (iIndex < m_iCurSel) {
        --m_iCurSel;
    }
    Invalidate();
    return true;
}

void CComboUI::RemoveAll() {
    CloseDropDown();
    for (int i = 0; i < GetCount(); ++i) {
        if (IListItemUI* item = AsItem(GetItemAt(i))) {
            item->SetOwner(nullptr);
        }
    }
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
    Invalidate();
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) {
        return false;
    }
    if (m_pWindow != nullptr) {
        return true;
    }
    m_pWindow = new CComboWnd(this);
    m_pWindow->Open();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
    }
    Invalidate();
    return true;
}

HWND CComboUI::GetDropHwnd() const {
    return m_pWindow != nullptr ? m_pWindow->GetHWND() : nullptr;
}

void CComboUI::CloseDropDown() {
    if (m_pWindow != nullptr) {
        m_pWindow->DestroyWindow();
    }
}

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex == m_iCurSel) {
        return true;
    }
    CControlUI* c = GetItemAt(iIndex);
    IListItemUI* item = AsItem(c);
    // An item that cannot be selected leaves the current one; -1 clears the selection.
    if (iIndex >= 0 && (item == nullptr || !c->IsEnabled())) {
        return false;
    }
    int old = m_iCurSel;
    if (IListItemUI* prev = AsItem(GetItemAt(old))) {
        prev->Select(false, false);
    }
    if (iIndex < 0) {
        m_iCurSel = -1;
        Invalidate();
        return false;
    }
    m_iCurSel = iIndex;
    item->Select(true, false);
    if (bTakeFocus) {
        SetFocus();
    }
    Invalidate();
    if (bTriggerEvent && m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel),
                               static_cast<LPARAM>(old));
    }
    return true;
}

bool CComboUI::SelectItem1(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    return SelectItem(iIndex, bTakeFocus, bTriggerEvent);
}

bool CComboUI::SelectMultiItem(int iIndex, bool bTakeFocus) {
    return SelectItem(iIndex, bTakeFocus);
}

bool CComboUI::UnSelectItem(int iIndex, bool) {
    if (iIndex == m_iCurSel) {
        return SelectItem(-1, false, false) || true;
    }
    return true;
}

RECT CComboUI::GetTextPadding() const {
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(m_rcTextPadding)
                                 : m_rcTextPadding;
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The items are laid out by the drop-down window, not inside the combo.
    CControlUI::SetPos(rc, bNeedInvalidate);
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_HITTEST) != 0) {
        return CControlUI::FindControl(Proc, pData, uFlags);
    }
    return CContainerUI::FindControl(Proc, pData, uFlags);
}

void CComboUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Activate();
            }
            return;
        case UIEVENT_BUTTONUP:
            m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
            return;
        case UIEVENT_KEYDOWN:
            if (!IsEnabled()) {
                return;
            }
            if (event.chKey == VK_UP) {
                int n = FindSelectable(m_iCurSel - 1, false);
                if (n >= 0) {
                    SelectItem(n);
                }
                return;
            }
            if (event.chKey == VK_DOWN) {
                int n = FindSelectable(m_iCurSel + 1, true);
                if (n >= 0) {
                    SelectItem(n);
                }
                return;
            }
            break;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHover(this, m_uButtonState, event.Type);
            return;
        case UIEVENT_MOUSEMOVE:
            return;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    LPCTSTR v = pstrValue != nullptr ? pstrValue : L"";
    if (name == L"textpadding") {
        m_rcTextPadding = attr::ParseRect(v);
    } else if (name == L"normalimage") {
        m_sNormalImage = v;
    } else if (name == L"hotimage") {
        m_sHotImage = v;
    } else if (name == L"pushedimage") {
        m_sPushedImage = v;
    } else if (name == L"disabledimage") {
        m_sDisabledImage = v;
    } else if (name == L"dropboxsize") {
        SetDropBoxSize(attr::ParseSize(v));
    } else if (name == L"textcolor") {
        m_dwTextColor = attr::ParseColor(v);
    } else if (name == L"font") {
        m_iFont = attr::ParseInt(v, -1);
    } else if (!SetListInfoAttribute(m_ListInfo, name, v)) {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

bool CComboUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    return CControlUI::DoPaint(hDC, rcPaint, pStopControl);
}

void CComboUI::PaintStatusImage(HDC hDC) {
    const CDuiString* img = &m_sNormalImage;
    if (!IsEnabled() && !m_sDisabledImage.IsEmpty()) {
        img = &m_sDisabledImage;
    } else if ((m_uButtonState & UISTATE_PUSHED) != 0 && !m_sPushedImage.IsEmpty()) {
        img = &m_sPushedImage;
    } else if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotImage.IsEmpty()) {
        img = &m_sHotImage;
    }
    if (!img->IsEmpty()) {
        DrawImage(hDC, *img);
    }
}

void CComboUI::PaintText(HDC hDC) {
    CDuiString text = GetText();
    if (text.IsEmpty()) {
        return;
    }
    RECT pad = GetTextPadding();
    RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
            m_rcItem.bottom - pad.bottom};
    DWORD color = m_dwTextColor != 0 ? m_dwTextColor : m_ListInfo.dwTextColor;
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, color,
                            m_iFont >= 0 ? m_iFont : m_ListInfo.nFont,
                            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

}  // namespace DuiLib
