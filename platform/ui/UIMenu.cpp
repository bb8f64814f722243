/*
 * Builds pop-up menus from menu XML and reports the chosen item to the owning window. CMenuUI and
 * CMenuElementUI are the list and item controls the XML creates. Releasing the mouse on an item
 * finds the hosting CMenuWnd and calls ChooseItem, which fills a MenuCmd, closes the menu and
 * posts the record to the owner. A process-wide list holds each menu from Init until its window
 * ends, so DestroyMenu can close them all. Init creates the window; InitWindow applies check
 * states, sizes the menu from its items and keeps it inside the work area.
 */
#include "platform/ui/UIMenu.h"

#include <algorithm>
#include <cwchar>

#include "platform/ui/UIRender.h"

namespace DuiLib {

namespace {

// Menus join the list in Init and leave it on failed creation, in OnFinalMessage and in the
// destructor; the erase-remove calls leave the list unchanged when the menu is already gone.
std::vector<CMenuWnd*>& OpenMenus() {
    static std::vector<CMenuWnd*> menus;
    return menus;
}

void CopyText(wchar_t* dst, size_t cap, const CDuiString& src) {
    // Copies at most cap-1 characters and then writes the terminator, so a 300-character name
    // fills 255 slots of szName plus the terminator.
    size_t n = std::min(cap - 1, static_cast<size_t>(src.GetLength()));
    std::wmemcpy(dst, src.GetData(), n);
    dst[n] = 0;
}

CMenuUI* FindMenuRoot(CControlUI* root) {
    if (root == nullptr) {
        return nullptr;
    }
    // Only a root that is itself a menu counts; menus nested deeper are not searched.
    if (auto* m = static_cast<CMenuUI*>(root->GetInterface(L"Menu"))) {
        return m;
    }
    return nullptr;
}

}  // namespace

LPVOID CMenuUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"Menu") == 0) {
        return static_cast<CMenuUI*>(this);
    }
    return CListUI::GetInterface(pstrName);
}

LPVOID CMenuElementUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"MenuElement") == 0) {
        return static_cast<CMenuElementUI*>(this);
    }
    return CListContainerElementUI::GetInterface(pstrName);
}

void CMenuElementUI::DoEvent(TEventUI& event) {
    // Only a release inside an enabled item chooses it; other events, including a release dragged
    // outside, get the list item behaviour.
    if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && PtInRect(m_rcItem, event.ptMouse) &&
        m_pManager != nullptr) {
        // The item finds its menu through the window its paint manager draws in; in any other
        // window it acts as an ordinary list item.
        if (auto* menu =
                dynamic_cast<CMenuWnd*>(CWindowWnd::FromHandle(m_pManager->GetPaintWindow()))) {
            menu->ChooseItem(this);
            // Returns at once, since ChooseItem has closed the menu.
            return;
        }
    }
    CListContainerElementUI::DoEvent(event);
}

void CMenuElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    CDuiString name(pstrName);
    if (name == L"checkitem") {
        SetCheckItem(attr::ParseBool(pstrValue));
    } else if (name == L"checked") {
        SetChecked(attr::ParseBool(pstrValue));
    } else {
        CListContainerElementUI::SetAttribute(pstrName, pstrValue);
    }
}

void CMenuElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    // Items that hold child controls show those children instead, so no text is drawn for them.
    if (GetCount() != 0) {
        return;
    }
    CDuiString text = GetText();
    if (m_bChecked) {
        // A checked item shows a check mark before its text.
        text = L"\u2713 " + text;
    }
    TListInfoUI defaults;
    // Without an owning list, the default list colours and font are used.
    TListInfoUI* info = m_pOwner != nullptr ? m_pOwner->GetListInfo() : &defaults;
    RECT rc{rcItem.left + Scale(8), rcItem.top, rcItem.right - Scale(4), rcItem.bottom};
    // Disabled wins over hot, so a disabled item keeps the disabled colour even under the mouse.
    DWORD color = IsEnabled() ? ((m_uButtonState & UISTATE_HOT) != 0 ? info->dwHotTextColor
                                                                     : info->dwTextColor)
                              : info->dwDisabledTextColor;
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, color, info->nFont,
                            DT_SINGLELINE | DT_VCENTER);
}

SIZE CMenuElementUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = CListContainerElementUI::EstimateSize(szAvailable);
    // When the base estimate has no height, 28 units scaled by the DPI are used.
    if (sz.cy == 0) {
        sz.cy = Scale(28);
    }
    return sz;
}

CMenuWnd::CMenuWnd() = default;

CMenuWnd::~CMenuWnd() {
    if (GetHWND() != nullptr) {
        // Clearing self-ownership first keeps OnFinalMessage from deleting an object whose
        // destructor is already running.
        m_bSelfOwned = false;
        DestroyWindow();
    }
    auto& open = OpenMenus();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

CMenuWnd* CMenuWnd::CreateMenu(CMenuElementUI* pOwner, STRINGorID xml, POINT point,
                               CPaintManagerUI* pMainPaintManager, MenuCheckInfo* pMenuCheckInfo,
                               DWORD dwAlignment) {
    auto* menu = new CMenuWnd;
    // Set before Init so the object deletes itself once its window is gone.
    menu->m_bSelfOwned = true;
    menu->Init(pOwner, xml, point, pMainPaintManager, pMenuCheckInfo, dwAlignment);
    return menu;
}

void CMenuWnd::Init(CMenuElementUI*, STRINGorID xml, POINT point,
                    CPaintManagerUI* pMainPaintManager, MenuCheckInfo* pMenuCheckInfo,
                    DWORD dwAlignment) {
    m_sXml = xml;
    m_ptBase = point;
    m_dwAlignment = dwAlignment;
    m_pCheckInfo = pMenuCheckInfo;
    m_hOwnerWnd = pMainPaintManager != nullptr ? pMainPaintManager->GetPaintWindow() : nullptr;
    // 0 means no owner DPI, and InitWindow then leaves the menu's DPI as it is.
    m_nOwnerDpi = pMainPaintManager != nullptr ? pMainPaintManager->GetDPIObj()->GetDPI() : 0;
    OpenMenus().push_back(this);
    // A window whose skin fails is torn down inside Create; the object must outlive that, so
    // it deletes itself only once Create is over (and only once).
    const bool selfOwned = m_bSelfOwned;
    m_bSelfOwned = false;
    // Escape closes the menu, not the window it belongs to; a press elsewhere closes it too.
    SetOwnerPopup(true);
    const bool created = Create(m_hOwnerWnd, L"DuiMenuWnd", WS_POPUP,
                                WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0) != nullptr;
    m_bSelfOwned = selfOwned;
    if (!created) {
        // A menu whose XML cannot be built closes at once; the object goes with it.
        auto& open = OpenMenus();
        open.erase(std::remove(open.begin(), open.end(), this), open.end());
        if (m_bSelfOwned) {
            // Deletion is posted rather than done here so that CreateMenu can still return the
            // pointer, which is dead once the task runs.
            msg::PostToUiThread([this] { delete this; });
        }
    }
}

void CMenuWnd::InitWindow() {
    // Drawn at the scale of the window it belongs to, as its drop-down lists and tips are.
    if (m_nOwnerDpi > 0) {
        // Set before measuring, so item heights and the minimum width below use the owner's scale.
        m_pm.SetDPI(m_nOwnerDpi);
    }
    CMenuUI* menu = FindMenuRoot(m_pm.GetRoot());
    int width = 0;
    int height = 0;
    if (menu != nullptr) {
        if (m_pCheckInfo != nullptr) {
            // Only direct children of the menu take check states from the map, matched by item
            // name.
            for (int i = 0; i < menu->GetCount(); ++i) {
                auto* item =
                    static_cast<CMenuElementUI*>(menu->GetItemAt(i)->GetInterface(L"MenuElement"));
                if (item == nullptr) {
                    continue;
                }
                auto it = m_pCheckInfo->find(item->GetName());
                if (it != m_pCheckInfo->end()) {
                    item->SetChecked(it->second);
                }
            }
        }
        RECT inset = menu->GetInset();
        width = menu->GetFixedWidth();
        // Height is the insets plus each visible item's estimated height and vertical padding;
        // insets 4 and 4 with three 28-unit items give 92.
        height = inset.top + inset.bottom;
        for (int i = 0; i < menu->GetCount(); ++i) {
            CControlUI* c = menu->GetItemAt(i);
            if (c->IsVisible()) {
                height += c->EstimateSize(SIZE{width, 0}).cy + c->GetPadding().top +
                          c->GetPadding().bottom;
            }
        }
    }
    // A size given in the skin overrides the measured one, each direction on its own.
    SIZE init = m_pm.GetInitSize();
    if (init.cx > 0) {
        width = init.cx;
    }
    if (init.cy > 0) {
        height = init.cy;
    }
    // At least 160 units wide at the current scale, and never zero high.
    width = std::max(width, m_pm.GetDPIObj()->Scale(160));
    height = std::max(height, 1);
    // Right and Bottom alignment put that edge of the menu at the point; a 200-wide menu aligned
    // right at x 500 starts at 300.
    int x = (m_dwAlignment & eMenuAlignment_Right) != 0 ? m_ptBase.x - width : m_ptBase.x;
    int y = (m_dwAlignment & eMenuAlignment_Bottom) != 0 ? m_ptBase.y - height : m_ptBase.y;
    RECT work = GetWindowBackend()->WorkArea(m_ptBase);
    // Clamped into the work area found for the point; when the menu is wider than the area, its
    // left edge goes to the area's left.
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    DuiLib::MoveWindow(m_hWnd, x, y, width, height);
    ShowWindow(true, true);
}

void CMenuWnd::ChooseItem(CMenuElementUI* pItem) {
    if (pItem == nullptr) {
        return;
    }
    MenuCmd cmd{};
    // Text longer than a buffer is cut short: 255 characters for the name, 1023 for user data and
    // for text.
    CopyText(cmd.szName, 256, pItem->GetName());
    CopyText(cmd.szUserData, 1024, pItem->GetUserData());
    CopyText(cmd.szText, 1024, pItem->GetText());
    // A check item flips before bChecked is read, so the record carries the new state, and the
    // caller's map is updated to match.
    if (pItem->GetCheckItem()) {
        pItem->SetChecked(!pItem->GetChecked());
        if (m_pCheckInfo != nullptr) {
            (*m_pCheckInfo)[pItem->GetName()] = pItem->GetChecked();
        }
    }
    cmd.bChecked = pItem->GetChecked() ? TRUE : FALSE;
    // The owner handle is copied out first because Close can end this object's life.
    HWND owner = m_hOwnerWnd;
    Close(0);
    if (owner != nullptr) {
        // The owner gets its own copy, valid while its handler runs.
        msg::PostTask(owner, [cmd, owner]() {
            MenuCmd copy = cmd;
            msg::SendMessage(owner, WM_MENUCLICK, 0, reinterpret_cast<LPARAM>(&copy));
        });
    }
}

void CMenuWnd::DestroyMenu() {
    // Iterates a copy, because each window's end removes its menu from the shared list during the
    // loop.
    std::vector<CMenuWnd*> open = OpenMenus();
    for (CMenuWnd* m : open) {
        if (m->GetHWND() != nullptr) {
            m->DestroyWindow();
        }
    }
}

std::vector<CMenuWnd*> CMenuWnd::GetOpenMenus() {
    return OpenMenus();
}

void CMenuWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    auto& open = OpenMenus();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (m_bSelfOwned) {
        // Self-owned menus end here; menus the caller owns stay for the caller to delete.
        delete this;
    }
}

LRESULT CMenuWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    // Losing focus closes the menu; bHandled stays false so the message still goes on to default
    // handling.
    if (uMsg == WM_KILLFOCUS) {
        Close(0);
    }
    bHandled = FALSE;
    return 0;
}

}  // namespace DuiLib
