/*
 * Implements a combo box whose items live in the combo as a container but are never laid out
 * inside it. Activate creates a CComboWnd popup, whose WM_CREATE moves the combo's items into a
 * vertical layout under the popup's own paint manager, and whose WM_DESTROY hands them back. The
 * combo tracks its selection index m_iCurSel through inserts and removals, and notifies on
 * selection changes. While the list is open, arrow keys arrive at the popup and are routed to the
 * combo's DoEvent, while an item click, Escape or Enter closes the popup by posting WM_CLOSE.
 * OnFinalMessage clears the combo's window pointer and deletes the popup, and the combo's
 * destructor detaches the popup first so neither side reaches a dead object.
 */
#include "platform/ui/UIList.h"

#include <algorithm>
#include <vector>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIWindow.h"

namespace DuiLib {

// ---- The combo's drop-down window ----

class CComboWnd : public CWindowWnd, public INotifyUI {
public:
    explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}

    // Opens below the combo, or above it when only there it has the room; as tall as its items
    // (up to the combo's drop-box height and the screen's usable height) and kept on the screen.
    void Open() {
        CPaintManagerUI* pm = m_pOwner->GetManager();
        HWND parent = pm != nullptr ? pm->GetPaintWindow() : nullptr;
        const RECT rc = m_pOwner->GetPos();
        // Both candidate corners are converted to screen coordinates, because the popup is a
        // top-level window.
        POINT below{rc.left, rc.bottom};
        POINT above{rc.left, rc.top};
        if (parent != nullptr) {
            ClientToScreen(parent, &below);
            ClientToScreen(parent, &above);
        }
        const SIZE box = m_pOwner->GetDropBoxSize();
        // A positive drop-box width from the skin wins, and otherwise the popup matches the
        // combo's width.
        int width = box.cx > 0 ? m_pOwner->Scale(box.cx) : rc.right - rc.left;
        // Sizes come from the skin; the item heights are summed wide so that they cannot
        // overflow.
        RECT work = GetWindowBackend()->WorkArea(below);
        // Without a known work area, a wide rectangle stands in so the clamps below still have
        // bounds.
        if (IsRectEmpty(work)) {
            work = RECT{-32768, -32768, 32767, 32767};
        }
        const int workW = work.right - work.left;
        const int workH = work.bottom - work.top;
        // Clamping the width to the work area also keeps the x clamp below valid, since work.right
        // - width can never fall below work.left.
        width = std::clamp(width, 1, workW);
        const long long total = ItemsHeight(width);
        const int maxH = box.cy > 0 ? m_pOwner->Scale(box.cy) : workH;
        // The height is the smallest of the items' total, the drop-box height and the screen
        // height. For example, items totalling 500 with a drop box of 300 on a 1000-pixel screen
        // give 300.
        const int wanted = static_cast<int>(std::min<long long>(total, std::min(maxH, workH)));
        const int roomBelow = static_cast<int>(work.bottom - below.y);
        const int roomAbove = static_cast<int>(above.y - work.top);
        int height = std::max(1, wanted);
        int y = below.y;
        // The popup flips above only when it does not fit below and there is more room above. For
        // example, with below.y=900 on a work area ending at 1000 there are 100 pixels below. With
        // above.y=870 there are 870 above, so 300 pixels open at y=570.
        if (height > roomBelow && roomAbove > roomBelow) {
            height = std::min(height, std::max(1, roomAbove));
            y = above.y - height;
        } else {
            height = std::min(height, std::max(1, roomBelow));
        }
        const int x = std::clamp<int>(below.x, work.left, work.right - width);
        SetOwnerPopup(true);
        Create(parent, L"", WS_POPUP, WS_EX_TOOLWINDOW, x, y, width, height);
        ShowWindow(true, false);
    }

    void Notify(TNotifyUI& msg) override {
        if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
            // The close is posted rather than done at once, so the popup is not destroyed while
            // its own manager is still dispatching the click.
            PostMessage(WM_CLOSE);
        }
    }

    // Called by the combo's destructor so that later messages (Restore, OnFinalMessage, key
    // handling) do not touch the combo.
    void Detach() { m_pOwner = nullptr; }
    CPaintManagerUI* GetManager() { return &m_pm; }
    // The wheel over the open list scrolls the list.
    void Scroll(TEventUI& event) {
        if (m_pLayout != nullptr) {
            m_pLayout->DoEvent(event);
        }
    }

protected:
    LPCTSTR GetWindowClassName() const override { return L"ComboWnd"; }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            // The owner is still attached at creation, because only the combo's destructor
            // detaches it and it destroys the window right after.
            m_pm.Init(m_hWnd);
            // The items keep the sizes they have in the combo's window.
            if (CPaintManagerUI* owner = m_pOwner->GetManager()) {
                m_pm.SetDPI(owner->GetDPIObj()->GetDPI());
            }
            m_pLayout = new CVerticalLayoutUI;
            // With auto-destroy off, the layout never deletes the combo's items. Removing them
            // only detaches them, which Restore relies on.
            m_pLayout->SetAutoDestroy(false);
            m_pLayout->EnableScrollBar();
            // Behind the items the list's own colour, never a white band.
            const DWORD back = m_pOwner->GetListInfo()->dwBkColor;
            m_pLayout->SetBkColor(back != 0 ? back : 0xFFFFFFFF);
            m_pm.AttachDialog(m_pLayout);
            for (int i = 0; i < m_pOwner->GetCount(); ++i) {
                // Adding an item to the layout moves it under the popup's manager, with the layout
                // as its parent, until Restore returns it.
                m_pLayout->Add(m_pOwner->GetItemAt(i));
            }
            m_pm.AddNotifier(this);
            RECT rc{};
            DuiLib::GetClientRect(m_hWnd, &rc);
            // The manager is told the client size so the layout fills the popup from the first
            // paint.
            m_pm.SetClientSize(rc.right - rc.left, rc.bottom - rc.top);
            return 0;
        }
        if (uMsg == WM_KEYDOWN) {
            // The keys the combo's window receives while the list is open come here.
            if (wParam == VK_ESCAPE || wParam == VK_RETURN) {
                PostMessage(WM_CLOSE);
                return 0;
            }
            // Up and Down go through the combo's own key handling so that selection rules and
            // notifications stay in one place. The list is then scrolled to the new selection.
            if (m_pOwner != nullptr && (wParam == VK_UP || wParam == VK_DOWN)) {
                TEventUI event;
                event.Type = UIEVENT_KEYDOWN;
                event.chKey = static_cast<wchar_t>(wParam);
                event.wParam = wParam;
                event.lParam = lParam;
                m_pOwner->DoEvent(event);
                ShowSelected();
                return 0;
            }
        }
        if (uMsg == WM_SHOWWINDOW && wParam != 0) {
            ShowSelected();
        }
        if (uMsg == WM_DESTROY) {
            // The items are returned before the manager sees WM_DESTROY, while the layout still
            // holds them.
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
            // Clearing the combo's pointer lets the next Activate open a fresh popup. The window
            // owns itself and is deleted here.
            m_pOwner->m_pWindow = nullptr;
            m_pOwner->Invalidate();
        }
        delete this;
    }

private:
    // The height the visible items take in the list, as its vertical layout places them.
    long long ItemsHeight(int width) const {
        CPaintManagerUI* pm = m_pOwner->GetManager();
        // Scaling uses the combo's manager, because the popup copies that DPI in WM_CREATE.
        auto scale = [pm](int v) { return pm != nullptr ? pm->GetDPIObj()->Scale(v) : v; };
        long long total = 0;
        for (int i = 0; i < m_pOwner->GetCount(); ++i) {
            CControlUI* c = m_pOwner->GetItemAt(i);
            if (!c->IsVisible()) {
                continue;
            }
            const SIZE sz = c->EstimateSize(SIZE{width, 0});
            const RECT pad = c->GetPadding();
            // An item that reports no height counts as 24 scaled pixels. For example, three such
            // items without padding at unscaled DPI total 72.
            total += (sz.cy > 0 ? sz.cy : scale(24)) + pad.top + pad.bottom;
        }
        return total;
    }

    // Scrolls the list so that the selected item shows.
    void ShowSelected() {
        if (m_pLayout == nullptr || m_pOwner == nullptr) {
            return;
        }
        // Laying out first makes the item positions and inner rectangle current before they are
        // compared.
        m_pm.UpdateLayout();
        CControlUI* sel = m_pOwner->GetItemAt(m_pOwner->GetCurSel());
        if (sel == nullptr || !sel->IsVisible()) {
            return;
        }
        const RECT inner = m_pLayout->GetInnerRect();
        const RECT item = sel->GetPos();
        SIZE pos = m_pLayout->GetScrollPos();
        // The list scrolls by exactly the amount the item sticks out. For example, with inner
        // 0..200 and an item at 250..274, pos.cy grows by 74.
        if (item.top < inner.top) {
            pos.cy -= inner.top - item.top;
        } else if (item.bottom > inner.bottom) {
            pos.cy += item.bottom - inner.bottom;
        } else {
            return;
        }
        m_pLayout->SetScrollPos(pos);
    }

    // Hands the items back to the combo before this window's manager goes away.
    void Restore() {
        if (m_pLayout == nullptr) {
            return;
        }
        // The items are copied first, because RemoveAll empties the layout's list.
        std::vector<CControlUI*> items;
        for (int i = 0; i < m_pLayout->GetCount(); ++i) {
            items.push_back(m_pLayout->GetItemAt(i));
        }
        // With auto-destroy off, each item is only detached here, and the loop below reattaches
        // it.
        m_pLayout->RemoveAll();
        for (CControlUI* c : items) {
            if (m_pOwner != nullptr) {
                // Items go back under the combo's manager with the combo as parent. If the combo
                // has already detached, they stay unattached.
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
    // The default text inset is 4 pixels on the left and right, and it is DPI-scaled in
    // GetTextPadding.
    m_rcTextPadding = RECT{4, 0, 4, 0};
}

CComboUI::~CComboUI() {
    if (m_pWindow != nullptr) {
        CComboWnd* w = m_pWindow;
        // The pointer is cleared before destruction so OnFinalMessage, which checks the owner,
        // leaves this dying combo alone.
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

// Shows the selected item's text and falls back to the combo's own text when nothing is selected.
CDuiString CComboUI::GetText() const {
    CControlUI* c = GetItemAt(m_iCurSel);
    return c != nullptr ? c->GetText() : CContainerUI::GetText();
}

void CComboUI::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    if (!IsEnabled()) {
        // A disabled combo drops its hot, pushed and captured flags so it does not paint in those
        // states.
        m_uButtonState = 0;
    }
}

// Routed through AddAt so every add gets the owner and selection bookkeeping.
bool CComboUI::Add(CControlUI* pControl) {
    return AddAt(pControl, GetCount());
}

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) {
        return false;
    }
    // An inserted item that is already selected becomes the current selection.
    if (IListItemUI* item = AsListItem(pControl)) {
        item->SetOwner(this);
        if (item->IsSelected()) {
            m_iCurSel = iIndex;
        }
    }
    ReindexListItems(*this, iIndex);
    // A selection at or after the insertion point shifts down by one. For example, with
    // m_iCurSel=2, inserting at 1 makes it 3. If the selected item was itself inserted at iIndex,
    // the index stays.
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
    // Any open drop-down is closed first, so its items are handed back before the list changes.
    CloseDropDown();
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) {
        return false;
    }
    if (IListItemUI* item = AsListItem(c)) {
        // The owner is cleared so a removed item that is kept no longer refers to this combo.
        item->SetOwner(nullptr);
    }
    if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy)) {
        return false;
    }
    ReindexListItems(*this, iIndex);
    m_iCurSel = SelectionAfterRemoval(m_iCurSel, iIndex);
    Invalidate();
    return true;
}

void CComboUI::RemoveAll() {
    // As with RemoveAt, the popup must give the items back before they are released and removed.
    CloseDropDown();
    ReleaseListItems(*this);
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
    Invalidate();
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) {
        return false;
    }
    // A second activation while open returns success without opening another window.
    if (m_pWindow != nullptr) {
        return true;
    }
    m_pWindow = new CComboWnd(this);
    m_pWindow->Open();
    if (m_pManager != nullptr) {
        // "dropdown" is sent after the popup is opened.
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
    // Re-selecting the current index succeeds and sends no notification.
    if (iIndex == m_iCurSel) {
        return true;
    }
    CControlUI* c = GetItemAt(iIndex);
    IListItemUI* item = AsListItem(c);
    // An item that cannot be selected leaves the current one; -1 clears the selection.
    if (iIndex >= 0 && (item == nullptr || !c->IsEnabled())) {
        return false;
    }
    int old = m_iCurSel;
    if (IListItemUI* prev = AsListItem(GetItemAt(old))) {
        prev->Select(false, false);
    }
    // Any negative index clears the selection, returns false and sends no notification.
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
        // wParam carries the new index and lParam the old one. For example, moving from 2 to 5
        // sends wParam 5 and lParam 2.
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

// Clearing is done only when iIndex is the current selection, and the result is always true.
bool CComboUI::UnSelectItem(int iIndex, bool) {
    if (iIndex == m_iCurSel) {
        return SelectItem(-1, false, false) || true;
    }
    return true;
}

RECT CComboUI::GetTextPadding() const {
    // The stored padding is in unscaled units and scaled to the manager's DPI when read.
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(m_rcTextPadding)
                                 : m_rcTextPadding;
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The items are laid out by the drop-down window, not inside the combo.
    CControlUI::SetPos(rc, bNeedInvalidate);
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_HITTEST) != 0) {
        // Hit tests stop at the combo, so clicks on it never reach the items inside. Searches that
        // are not hit tests, such as by name, still walk the items.
        return CControlUI::FindControl(Proc, pData, uFlags);
    }
    return CContainerUI::FindControl(Proc, pData, uFlags);
}

void CComboUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                // The press marks the combo pushed and captured, then opens the list. The release
                // clears both flags.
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
                // FindSelectable clamps its start. With m_iCurSel=0, Up searches from -1, which is
                // clamped to 0, finds item 0 and re-selects it without a notification. With
                // m_iCurSel=-1, Down starts at 0.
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
            // Hover is tracked in m_uButtonState, which PaintStatusImage reads.
            TrackHover(this, m_uButtonState, event.Type);
            return;
        case UIEVENT_MOUSEMOVE:
            // Moves are swallowed so the base control does nothing extra while hovering or
            // dragging.
            return;
        case UIEVENT_SCROLLWHEEL:
            // The items of an open list hand the wheel to their owner, the combo: the list
            // scrolls, not the page behind the combo.
            if (m_pWindow != nullptr) {
                m_pWindow->Scroll(event);
                return;
            }
            break;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    static const attr::Table<CComboUI> table = {
        {L"textpadding", [](CComboUI& c, LPCTSTR v) { c.m_rcTextPadding = attr::ParseRect(v); }},
        {L"normalimage", [](CComboUI& c, LPCTSTR v) { c.m_sNormalImage = v; }},
        {L"hotimage", [](CComboUI& c, LPCTSTR v) { c.m_sHotImage = v; }},
        {L"pushedimage", [](CComboUI& c, LPCTSTR v) { c.m_sPushedImage = v; }},
        {L"disabledimage", [](CComboUI& c, LPCTSTR v) { c.m_sDisabledImage = v; }},
        {L"dropboxsize", [](CComboUI& c, LPCTSTR v) { c.SetDropBoxSize(attr::ParseSize(v)); }},
        {L"textcolor", [](CComboUI& c, LPCTSTR v) { c.m_dwTextColor = attr::ParseColor(v); }},
        {L"font", [](CComboUI& c, LPCTSTR v) { c.m_iFont = attr::ParseInt(v, -1); }},
    };
    // A name is tried in the combo's table, then as a list-info attribute, then as a container
    // attribute.
    if (!attr::Apply(table, *this, pstrName, pstrValue) &&
        !SetListInfoAttribute(m_ListInfo, pstrName, pstrValue)) {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

bool CComboUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    // Only the combo itself is painted, never its items, which are drawn by the popup when it is
    // open.
    return CControlUI::DoPaint(hDC, rcPaint, pStopControl);
}

void CComboUI::PaintStatusImage(HDC hDC) {
    const CDuiString* img = &m_sNormalImage;
    // Precedence is disabled, then pushed, then hot, then normal. A state whose image is empty
    // falls back to the next one.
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
    // A zero text colour or negative font falls back to the list info's values.
    DWORD color = m_dwTextColor != 0 ? m_dwTextColor : m_ListInfo.dwTextColor;
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, color,
                            m_iFont >= 0 ? m_iFont : m_ListInfo.nFont,
                            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

}  // namespace DuiLib
