// Buttons, options and check boxes: a label that clicks, with images and colours per state; an
// option is selected alone or within its group and may switch a bound tab layout.
#pragma once

#include "platform/ui/UILabel.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    LPCTSTR GetClass() const override { return L"ButtonUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    // Sends "click" when the control may act.
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;

    UINT GetButtonState() const { return m_uButtonState; }
    void SetButtonState(UINT uState) { m_uButtonState = uState; }
    const CDuiString& GetNormalImage() const { return m_sNormalImage; }
    void SetNormalImage(LPCTSTR s) {
        m_sNormalImage = s;
        Invalidate();
    }
    const CDuiString& GetHotImage() const { return m_sHotImage; }
    void SetHotImage(LPCTSTR s) {
        m_sHotImage = s;
        Invalidate();
    }
    const CDuiString& GetPushedImage() const { return m_sPushedImage; }
    void SetPushedImage(LPCTSTR s) {
        m_sPushedImage = s;
        Invalidate();
    }
    const CDuiString& GetFocusedImage() const { return m_sFocusedImage; }
    void SetFocusedImage(LPCTSTR s) {
        m_sFocusedImage = s;
        Invalidate();
    }
    const CDuiString& GetDisabledImage() const { return m_sDisabledImage; }
    void SetDisabledImage(LPCTSTR s) {
        m_sDisabledImage = s;
        Invalidate();
    }
    const CDuiString& GetHotForeImage() const { return m_sHotForeImage; }
    void SetHotForeImage(LPCTSTR s) {
        m_sHotForeImage = s;
        Invalidate();
    }
    void SetHotBkColor(DWORD c) {
        m_dwHotBkColor = c;
        Invalidate();
    }
    DWORD GetHotBkColor() const { return m_dwHotBkColor; }
    void SetPushedBkColor(DWORD c) {
        m_dwPushedBkColor = c;
        Invalidate();
    }
    DWORD GetPushedBkColor() const { return m_dwPushedBkColor; }
    // The fill of a disabled button, in place of every other; 0: the normal fill.
    void SetDisabledBkColor(DWORD c) {
        m_dwDisabledBkColor = c;
        Invalidate();
    }
    DWORD GetDisabledBkColor() const { return m_dwDisabledBkColor; }
    void SetHotTextColor(DWORD c) {
        m_dwHotTextColor = c;
        Invalidate();
    }
    DWORD GetHotTextColor() const { return m_dwHotTextColor; }
    void SetPushedTextColor(DWORD c) {
        m_dwPushedTextColor = c;
        Invalidate();
    }
    void SetFocusedTextColor(DWORD c) {
        m_dwFocusedTextColor = c;
        Invalidate();
    }

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkColor(HDC hDC) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    // The text's colour for the button's state: disabled, pushed, hot or focused where that
    // colour is set, else the normal one.
    DWORD StateTextColor() const;

    UINT m_uButtonState = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sHotForeImage;
    CDuiString m_sPushedImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwDisabledBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
};

class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;
    LPCTSTR GetClass() const override { return L"OptionUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    // Sends "click", then selects (in a group) or toggles (alone).
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;

    LPCTSTR GetGroup() const { return m_sGroupName.GetData(); }
    void SetGroup(LPCTSTR pStrGroupName = nullptr);
    bool IsSelected() const { return m_bSelected; }
    // Selecting clears the other options of the group in this option's page (see
    // CControlUI::IsPageRoot); each option whose state changes sends "selectchanged" when
    // bTriggerEvent (the ones cleared first, then this one). A selected option with a bound tab
    // layout selects its item; the layout is found by name in the option's page, else in the
    // pages around it (CPaintManagerUI::FindPageControl).
    virtual void Selected(bool bSelected, bool bTriggerEvent = true);

    void BindTabIndex(int iIndex) { m_iBindTabIndex = iIndex; }
    void BindTabLayoutName(LPCTSTR pTabLayoutName) { m_sBindTabLayoutName = pTabLayoutName; }
    void BindTriggerTabSel(int iSetSelectIndex = -1);
    int GetBindTabLayoutIndex() const { return m_iBindTabIndex; }
    LPCTSTR GetBindTabLayoutName() const { return m_sBindTabLayoutName.GetData(); }

    void SetSelectedImage(LPCTSTR s) {
        m_sSelectedImage = s;
        Invalidate();
    }
    const CDuiString& GetSelectedImage() const { return m_sSelectedImage; }
    void SetSelectedHotImage(LPCTSTR s) {
        m_sSelectedHotImage = s;
        Invalidate();
    }
    void SetSelectedTextColor(DWORD c) {
        m_dwSelectedTextColor = c;
        Invalidate();
    }
    DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
    void SetSelectedBkColor(DWORD c) {
        m_dwSelectedBkColor = c;
        Invalidate();
    }
    DWORD GetSelectBkColor() const { return m_dwSelectedBkColor; }

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkColor(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    bool m_bSelected = false;
    CDuiString m_sGroupName;
    int m_iBindTabIndex = -1;
    CDuiString m_sBindTabLayoutName;
    CDuiString m_sSelectedImage;
    CDuiString m_sSelectedHotImage;
    DWORD m_dwSelectedTextColor = 0;
    DWORD m_dwSelectedBkColor = 0;
};

class CCheckBoxUI : public COptionUI {
public:
    LPCTSTR GetClass() const override { return L"CheckBoxUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetCheck(bool bCheck, bool bTriggerEvent = true) { Selected(bCheck, bTriggerEvent); }
    bool GetCheck() const { return IsSelected(); }
};

}  // namespace DuiLib
