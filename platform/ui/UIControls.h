// The common controls: labels and texts, buttons, options and check boxes, edits, progress bars,
// sliders and the colour palette.
#pragma once

#include "platform/ui/UIControl.h"

namespace DuiLib {

// Hover of the controls that light up under the mouse: the mouse entering an enabled control sets
// UISTATE_HOT in uState, leaving takes it away, and each change repaints the control. Other events
// change nothing.
void TrackHover(CControlUI* pControl, UINT& uState, int iEventType);

class CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCTSTR GetClass() const override { return L"LabelUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetTextStyle(UINT uStyle);
    UINT GetTextStyle() const { return m_uTextStyle; }
    void SetTextColor(DWORD dwTextColor);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetDisabledTextColor(DWORD dwTextColor);
    DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
    void SetFont(int index);
    int GetFont() const { return m_iFont; }
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);
    bool IsShowHtml() const { return m_bShowHtml; }
    void SetShowHtml(bool bShowHtml = true) { m_bShowHtml = bShowHtml; }
    bool GetAutoCalcWidth() const { return m_bAutoCalcWidth; }
    void SetAutoCalcWidth(bool bAuto) {
        m_bAutoCalcWidth = bAuto;
        NeedParentUpdate();
    }
    void SetText(LPCTSTR pstrText) override;

    SIZE EstimateSize(SIZE szAvailable) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;

protected:
    void PaintTextWith(HDC hDC, DWORD color);

    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    int m_iFont = -1;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding{};
    bool m_bShowHtml = false;
    bool m_bAutoCalcWidth = false;
};

class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override { return L"TextUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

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
    UINT m_uButtonState = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sHotForeImage;
    CDuiString m_sPushedImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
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
    // Selecting clears the other options of the group; each option whose state changes sends
    // "selectchanged" when bTriggerEvent (the ones cleared first, then this one). A selected
    // option with a bound tab layout selects its page.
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

// A one-line edit. Typed characters and deletions send "textchanged"; Enter sends "return";
// setting the text from code sends nothing.
class CEditUI : public CLabelUI {
public:
    CEditUI();
    LPCTSTR GetClass() const override { return L"EditUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    void SetText(LPCTSTR pstrText) override;
    void SetMaxChar(UINT uMax);
    UINT GetMaxChar() const { return m_uMaxChar; }
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const { return m_bPasswordMode; }
    void SetNumberOnly(bool bNumberOnly) { m_bNumberOnly = bNumberOnly; }
    bool IsNumberOnly() const { return m_bNumberOnly; }
    // Limits kept for callers that read them back; typed text is not clamped.
    void SetMinValue(int iMin) { m_iMinValue = iMin; }
    int GetMinValue() const { return m_iMinValue; }
    void SetMaxValue(int iMax) { m_iMaxValue = iMax; }
    int GetMaxValue() const { return m_iMaxValue; }
    void SetTipValue(LPCTSTR pStrTipValue) {
        m_sTipValue = pStrTipValue;
        Invalidate();
    }
    CDuiString GetTipValue() const { return m_sTipValue; }
    void SetNativeEditBkColor(DWORD dwBkColor) { m_dwEditbkColor = dwBkColor; }
    // Caret and selection (the selection is only a caret position here).
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    void SetReplaceSel(LPCTSTR lpszReplace);
    int GetCaret() const { return m_iCaret; }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    bool InsertText(const std::wstring& text);
    void NotifyChanged();

    UINT m_uMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    bool m_bNumberOnly = false;
    wchar_t m_cPasswordChar = L'*';
    int m_iMinValue = 0;
    int m_iMaxValue = 0;
    int m_iCaret = 0;
    bool m_bSelectAll = false;
    CDuiString m_sTipValue;
    DWORD m_dwTipValueColor = 0xFFBAC0C5;
    DWORD m_dwEditbkColor = 0;
    UINT m_uButtonState = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

class CRichEditUI : public CEditUI {
public:
    LPCTSTR GetClass() const override { return L"RichEditUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

class CProgressUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override { return L"ProgressUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool bHorizontal = true) {
        m_bHorizontal = bHorizontal;
        Invalidate();
    }
    int GetMinValue() const { return m_nMin; }
    void SetMinValue(int nMin);
    int GetMaxValue() const { return m_nMax; }
    void SetMaxValue(int nMax);
    int GetValue() const { return m_nValue; }
    // The value is kept within min and max.
    virtual void SetValue(int nValue);
    bool IsStretchForeImage() const { return m_bStretchForeImage; }
    void SetStretchForeImage(bool b = true) { m_bStretchForeImage = b; }

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintForeColor(HDC hDC) override;
    void PaintForeImage(HDC hDC) override;

protected:
    RECT ForeRect() const;

    bool m_bHorizontal = true;
    bool m_bStretchForeImage = true;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
};

// Dragging sends "movevaluechanged" for every change; the release (and a wheel step) sends
// "valuechanged".
class CSliderUI : public CProgressUI {
public:
    LPCTSTR GetClass() const override { return L"SliderUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    void SetEnabled(bool bEnable = true) override;
    int GetChangeStep() const { return m_nStep; }
    void SetChangeStep(int step) { m_nStep = step > 0 ? step : 1; }
    SIZE GetThumbSize() const;
    void SetThumbSize(SIZE szXY) { m_szThumb = szXY; }
    RECT GetThumbRect() const;
    void SetThumbImage(LPCTSTR s) {
        m_sThumbImage = s;
        Invalidate();
    }
    void SetThumbHotImage(LPCTSTR s) {
        m_sThumbHotImage = s;
        Invalidate();
    }
    void SetThumbPushedImage(LPCTSTR s) {
        m_sThumbPushedImage = s;
        Invalidate();
    }
    UINT GetButtonState() const { return m_uButtonState; }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    int ValueFromPoint(POINT pt) const;

    SIZE m_szThumb{10, 10};
    UINT m_uButtonState = 0;
    int m_nStep = 1;
    CDuiString m_sThumbImage;
    CDuiString m_sThumbHotImage;
    CDuiString m_sThumbPushedImage;
};

// A hue/saturation field over a brightness bar. Picking sends "colorchanged".
class CColorPaletteUI : public CControlUI {
public:
    CColorPaletteUI();
    ~CColorPaletteUI() override;
    LPCTSTR GetClass() const override { return L"ColorPaletteUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // ARGB, alpha always 0xFF.
    DWORD GetSelectColor() const;
    void SetSelectColor(DWORD dwColor);
    void SetPalletHeight(int nHeight) {
        m_nPalletHeight = nHeight;
        NeedUpdate();
    }
    int GetPalletHeight() const { return m_nPalletHeight; }
    void SetBarHeight(int nHeight) {
        m_nBarHeight = nHeight;
        NeedUpdate();
    }
    int GetBarHeight() const { return m_nBarHeight; }
    void SetThumbImage(LPCTSTR s) { m_strThumbImage = s; }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkImage(HDC hDC) override;

    // Hue 0..359, saturation and brightness 0..200 (the palette's resolution).
    int GetHue() const { return m_nCurH; }
    int GetSaturation() const { return m_nCurS; }
    int GetBrightness() const { return m_nCurB; }

protected:
    void PickPallet(POINT pt);
    void PickBar(POINT pt);
    RECT PalletRect() const;
    RECT BarRect() const;

    int m_nPalletHeight = 200;
    int m_nBarHeight = 10;
    int m_nCurH = 180;
    int m_nCurS = 200;
    int m_nCurB = 100;
    int m_nCapture = 0;  // 1 pallet, 2 bar
    CDuiString m_strThumbImage;
    cairo_surface_t* m_cache = nullptr;
    int m_cacheB = -1;
};

}  // namespace DuiLib
