// Labels and texts: a line (or wrapped lines) of text in a font and colour, aligned within the
// control, optionally sized to its text. TrackHover is the hover rule of the controls below.
#pragma once

#include "platform/ui/UIControl.h"
#include "platform/ui/UIRender.h"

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
    // How many times the label's text was shaped (it is kept between paints).
    int GetTextShapeCount() const { return m_textLayout.ShapeCount(); }

protected:
    void PaintTextWith(HDC hDC, DWORD color);

    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    int m_iFont = -1;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding{};
    bool m_bShowHtml = false;
    bool m_bAutoCalcWidth = false;
    // The shaped text, kept while text, font, style and width stay.
    CTextLayoutCache m_textLayout;
};

class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override { return L"TextUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

}  // namespace DuiLib
