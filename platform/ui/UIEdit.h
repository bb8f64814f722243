// The one-line edit (and its rich-edit name): typing, caret, password and number modes, a tip
// shown while empty.
#pragma once

#include "platform/ui/UILabel.h"

namespace DuiLib {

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

}  // namespace DuiLib
