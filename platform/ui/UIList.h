// Lists, list elements and the combo box. A list's items are its children; each item knows its
// owner and index. The combo keeps its items as children too and shows them in a drop-down
// window. Lists and their items are in UIList.cpp, the combo and its window in UICombo.cpp.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

namespace DuiLib {

struct TListInfoUI {
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding{};
    DWORD dwTextColor = 0xFF000000;
    DWORD dwBkColor = 0;
    CDuiString sBkImage;
    DWORD dwSelectedTextColor = 0xFF000000;
    DWORD dwSelectedBkColor = 0xFFC1E3FF;
    CDuiString sSelectedImage;
    DWORD dwHotTextColor = 0xFF000000;
    DWORD dwHotBkColor = 0xFFE9F5FF;
    CDuiString sHotImage;
    DWORD dwDisabledTextColor = 0xFFCCCCCC;
    DWORD dwDisabledBkColor = 0;
    CDuiString sDisabledImage;
    DWORD dwLineColor = 0;
    bool bShowHtml = false;
};

// Sets one of the item attributes that lists and combos share ("itemfont", "itemtextcolor", ...);
// false, with nothing changed, when the name is not one of them.
bool SetListInfoAttribute(TListInfoUI& info, LPCTSTR pstrName, LPCTSTR pstrValue);

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
    virtual bool SelectMultiItem(int iIndex, bool bTakeFocus = false) = 0;
    virtual bool UnSelectItem(int iIndex, bool bOthers = false) = 0;
    virtual void DoEvent(TEventUI& event) = 0;
};

class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int iIndex) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(CControlUI* pOwner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool bSelect = true, bool bTriggerEvent = true) = 0;
    virtual bool SelectMulti(bool bSelect = true) = 0;
    virtual void DrawItemText(HDC hDC, const RECT& rcItem) = 0;
};

// The list item a child is, or null.
IListItemUI* AsListItem(CControlUI* c);
// What lists and combos do alike with their items: number them again from a position on, and
// let every item go of its owner.
void ReindexListItems(const CContainerUI& owner, int from);
void ReleaseListItems(const CContainerUI& owner);
// The selected index after the item at removed went: none when it was the selected one.
int SelectionAfterRemoval(int selected, int removed);

// Shared behaviour of the list items: press selects (Ctrl toggles in a multi-select list),
// release over the item sends "itemclick", double click activates ("itemactivate"), Enter
// activates, other keys go to the owner. Base is the control the item is drawn as; the item's
// state (owner, index, selection, hover) and its selection logic live here once for all kinds.
template <class Base>
class CListItemBaseUI : public Base, public IListItemUI {
public:
    UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }

    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int iIndex) override { m_iIndex = iIndex; }
    IListOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(CControlUI* pOwner) override;
    void SetVisible(bool bVisible = true) override;
    bool IsSelected() const override { return m_bSelected; }
    bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
    bool SelectMulti(bool bSelect = true) override;
    bool Activate() override;
    virtual void DrawItemBk(HDC hDC, const RECT& rcItem);
    UINT GetButtonState() const { return m_uButtonState; }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    // The item's text in the owner's colours for its state.
    void DrawOwnText(HDC hDC, const RECT& rcItem);

    int m_iIndex = -1;
    bool m_bSelected = false;
    UINT m_uButtonState = 0;
    IListOwnerUI* m_pOwner = nullptr;
};

// Defined in UIList.cpp for these two bases only.
extern template class CListItemBaseUI<CControlUI>;
extern template class CListItemBaseUI<CHorizontalLayoutUI>;

class CListElementUI : public CListItemBaseUI<CControlUI> {
public:
    LPCTSTR GetClass() const override { return L"ListElementUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
};

class CListLabelElementUI : public CListElementUI {
public:
    LPCTSTR GetClass() const override { return L"ListLabelElementUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    SIZE EstimateSize(SIZE szAvailable) override;
};

class CListTextElementUI : public CListLabelElementUI {
public:
    LPCTSTR GetClass() const override { return L"ListTextElementUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

// A list item holding controls of its own, laid out in a row; its text shows only while empty.
// Timers started on it are sent on as "timer" notifications.
class CListContainerElementUI : public CListItemBaseUI<CHorizontalLayoutUI> {
public:
    LPCTSTR GetClass() const override { return L"ListContainerElementUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
    const CContainerUI* ItemsPaintedInOrder() const override { return nullptr; }
};

// Selecting sends "itemselect" (wParam the new index, lParam the old one) unless told not to.
class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    LPCTSTR GetClass() const override { return L"ListUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    TListInfoUI* GetListInfo() override { return &m_ListInfo; }
    int GetCurSel() const override { return m_iCurSel; }
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    bool SelectMultiItem(int iIndex, bool bTakeFocus = false) override;
    bool UnSelectItem(int iIndex, bool bOthers = false) override;
    void SetMultiSelect(bool bMultiSel);
    bool IsMultiSelect() const { return m_bMultiSel; }
    void SelectAllItems();
    void UnSelectAllItems();
    int GetSelectItemCount() const;
    int GetNextSelItem(int nItem) const;
    // Selects the row and scrolls it into view (no activation).
    bool SelectItemActivate(int iIndex);
    // Scrolls so that row iIndex is fully visible.
    void EnsureVisible(int iIndex);

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;

protected:
    int m_iCurSel = -1;
    bool m_bMultiSel = false;
    int m_iEnsureVisible = -1;
    TListInfoUI m_ListInfo;
};

class CListExUI : public CListUI {
public:
    LPCTSTR GetClass() const override { return L"ListExUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    // Column set-up of the original list control; rows here are plain list items.
    void InitListCtrl() {}
};

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    LPCTSTR GetClass() const override { return L"ComboUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

    CDuiString GetText() const override;
    void SetEnabled(bool bEnable = true) override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    // Opens the drop-down list.
    bool Activate() override;
    bool IsDropped() const { return m_pWindow != nullptr; }
    void CloseDropDown();
    CComboWnd* GetDropWindow() const { return m_pWindow; }
    // The drop-down list's window; null while closed.
    HWND GetDropHwnd() const;

    TListInfoUI* GetListInfo() override { return &m_ListInfo; }
    int GetCurSel() const override { return m_iCurSel; }
    // Selects item iIndex; "itemselect" (wParam new, lParam old) when bTriggerEvent.
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    // Selects without a notification when bTriggerEvent is false (the pages show stored values
    // this way).
    bool SelectItem1(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = false);
    bool SelectMultiItem(int iIndex, bool bTakeFocus = false) override;
    bool UnSelectItem(int iIndex, bool bOthers = false) override;

    SIZE GetDropBoxSize() const { return m_szDropBox; }
    void SetDropBoxSize(SIZE szDropBox) { m_szDropBox = szDropBox; }
    RECT GetTextPadding() const;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
    const CContainerUI* ItemsPaintedInOrder() const override { return nullptr; }
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    friend class CComboWnd;

    CComboWnd* m_pWindow = nullptr;
    int m_iCurSel = -1;
    RECT m_rcTextPadding{};
    SIZE m_szDropBox{0, 150};
    UINT m_uButtonState = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sDisabledImage;
    DWORD m_dwTextColor = 0;
    int m_iFont = -1;
    TListInfoUI m_ListInfo;
};

}  // namespace DuiLib
