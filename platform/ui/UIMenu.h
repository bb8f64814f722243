// Pop-up menus built from menu XML: <Menu> holding <MenuElement name="..." text="..."/> items.
// The chosen item reaches the owner window as WM_MENUCLICK (0x0479) with a MenuCmd record in
// lParam; the record belongs to the sender and is valid while the handler runs.
#pragma once

#include <map>

#include "platform/ui/UIList.h"
#include "platform/ui/UIWindow.h"

namespace DuiLib {

enum MenuAlignment {
    eMenuAlignment_Left = 1 << 1,
    eMenuAlignment_Top = 1 << 2,
    eMenuAlignment_Right = 1 << 3,
    eMenuAlignment_Bottom = 1 << 4,
};

struct MenuCmd {
    wchar_t szName[256];
    wchar_t szUserData[1024];
    wchar_t szText[1024];
    BOOL bChecked;
};

using MenuCheckInfo = std::map<CDuiString, bool>;

class CMenuUI : public CListUI {
public:
    LPCTSTR GetClass() const override { return L"MenuUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

class CMenuElementUI : public CListContainerElementUI {
public:
    LPCTSTR GetClass() const override { return L"MenuElementUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool GetChecked() const { return m_bChecked; }
    void SetChecked(bool bCheck) {
        m_bChecked = bCheck;
        Invalidate();
    }
    bool GetCheckItem() const { return m_bCheckItem; }
    void SetCheckItem(bool bCheckItem) { m_bCheckItem = bCheckItem; }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
    SIZE EstimateSize(SIZE szAvailable) override;

private:
    bool m_bChecked = false;
    bool m_bCheckItem = false;
};

// A menu made with CreateMenu belongs to itself and is deleted when it closes. A menu made with
// new and Init belongs to the caller, who deletes it once (deleting an open menu closes it).
class CMenuWnd : public WindowImplBase {
public:
    CMenuWnd();
    ~CMenuWnd() override;
    // Creates and shows a menu at a screen point. The menu deletes itself when it closes.
    static CMenuWnd* CreateMenu(CMenuElementUI* pOwner, STRINGorID xml, POINT point,
                                CPaintManagerUI* pMainPaintManager,
                                MenuCheckInfo* pMenuCheckInfo = nullptr,
                                DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);
    void Init(CMenuElementUI* pOwner, STRINGorID xml, POINT point,
              CPaintManagerUI* pMainPaintManager, MenuCheckInfo* pMenuCheckInfo = nullptr,
              DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);
    // Closes every open menu.
    static void DestroyMenu();
    // The menus open now (for tests and for closing them on outside clicks).
    static std::vector<CMenuWnd*> GetOpenMenus();
    CPaintManagerUI* GetMenuPaintManager() { return &m_pm; }
    // Chooses an item: the record goes to the owner window and the menu closes.
    void ChooseItem(CMenuElementUI* pItem);

protected:
    LPCTSTR GetWindowClassName() const override { return L"DuiMenuWnd"; }
    CDuiString GetSkinFile() override { return m_sXml; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    bool m_bSelfOwned = false;
    CDuiString m_sXml;
    POINT m_ptBase{};
    DWORD m_dwAlignment = 0;
    HWND m_hOwnerWnd = nullptr;
    // The DPI of the window the menu belongs to, which the menu takes (0: none given).
    int m_nOwnerDpi = 0;
    MenuCheckInfo* m_pCheckInfo = nullptr;
};

}  // namespace DuiLib
