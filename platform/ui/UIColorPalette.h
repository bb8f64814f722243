// The colour palette: a hue/saturation field over a brightness bar, picked with the mouse.
#pragma once

#include "platform/ui/UIControl.h"

namespace DuiLib {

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
