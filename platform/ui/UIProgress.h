// Progress bars and sliders: a value within min and max shown as a filled part of the control;
// a slider's thumb is dragged, clicked or wheeled to a value.
#pragma once

#include "platform/ui/UILabel.h"

namespace DuiLib {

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
    void PaintForeImage(HDC hDC) override;

protected:
    int ValueFromPoint(POINT pt) const;

    SIZE m_szThumb{10, 10};
    UINT m_uButtonState = 0;
    int m_nStep = 1;
    CDuiString m_sThumbImage;
    CDuiString m_sThumbHotImage;
    CDuiString m_sThumbPushedImage;
};

}  // namespace DuiLib
