// The one-line edit (and its rich-edit name): typing, caret and selection, cut, copy and paste
// through the clipboard, password and number modes, a tip shown while empty.
#pragma once

#include "platform/ui/UILabel.h"

namespace DuiLib {

// A one-line edit, as desktop edits work: a click places the caret, a drag or Shift with a click,
// an arrow, Home or End selects, a double click or Ctrl+A selects all; typing, pasting and
// deleting replace the selection; Ctrl+X, Ctrl+C and Ctrl+V cut, copy and paste through the
// clipboard (a password edit gives nothing away). Typed characters, pastes and deletions send
// "textchanged"; Enter sends "return" and then leaves the edit, so the value is taken as when the
// focus moves on ("killfocus"). Setting the text from code sends nothing.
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
    // Caret and selection: the selection runs from nStartChar to nEndChar (-1: the end), the
    // caret at its end.
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    // Replaces the selection (or inserts at the caret) without a notification.
    void SetReplaceSel(LPCTSTR lpszReplace);
    int GetCaret() const { return m_iCaret; }
    // The selected part: its first character and its length (0: none).
    int GetSelStart() const;
    int GetSelLength() const;
    CDuiString GetSelText() const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    // Puts text in place of the selection (filtered by the number mode and the length limit);
    // false when nothing changed.
    bool InsertText(const std::wstring& text);
    // Removes the selection; false when there was none.
    bool DeleteSelection();
    void NotifyChanged();
    // Moves the caret; with extend the selection grows from its anchor, else it is dropped.
    void MoveCaret(int to, bool extend);
    // The character boundary nearest to a point's x.
    int CaretFromPoint(POINT pt);
    RECT TextRect() const;
    CDuiString ShownText() const;
    // Ctrl with a letter: select all, cut, copy, paste. True when the key was one of them.
    bool HandleShortcut(wchar_t key);

    UINT m_uMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    bool m_bNumberOnly = false;
    wchar_t m_cPasswordChar = L'*';
    int m_iMinValue = 0;
    int m_iMaxValue = 0;
    int m_iCaret = 0;
    int m_iAnchor = 0;  // the other end of the selection; equal to the caret when none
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
