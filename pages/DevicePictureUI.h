// The device picture: a panel (skin element "SelectPanel") whose direct children are key buttons
// (skin element "DeviceKeyButton"), one per key or LED, laid over the device image by the skin.
//
// A key button draws its state images, then, while its light is on, its light image tinted with
// the LED colour at the LED level, and last, while its key-set flag is 0, the changed-key mark.
// A key that does something other than its legend says shows that function in place of the
// legend. Legend and function stay inside the key's frame: in a smaller face, on two lines, and
// last cut with an ellipsis (see KeyLegendFit.h); the tooltip the device objects give the key
// holds the whole text.
// The key being edited on the key assignment page is the chosen key: while it is chosen it is laid
// on its chosen background ("chosenbkcolor") and framed in its chosen border ("chosenbordercolor",
// "chosenbordersize") in place of its own.
// The device objects push colours and marks into the buttons; a button repaints itself only when
// what it shows changed (a new colour or level, the light switched), so a frame in which a few
// LEDs changed repaints those keys alone and a frame that changed nothing repaints nothing. The
// tinted light image is kept for the button's current colour and level.
//
// The panel lets the user drag a rectangle over the picture: at the end of each drag every key
// button whose rectangle meets it with a non-empty intersection becomes selected, every other key
// button is cleared, and the panel sends "click_select_end". A press and release without a move
// changes nothing and sends nothing. Both controls are pure views and run on the UI thread.
#pragma once

#include <array>
#include <vector>

#include "pages/KeyLegendFit.h"
#include "platform/ui/UIlib.h"

namespace pages {

class CDeviceKeyButtonUI : public DuiLib::CButtonUI {
public:
    CDeviceKeyButtonUI() = default;
    ~CDeviceKeyButtonUI() override;
    CDeviceKeyButtonUI(const CDeviceKeyButtonUI&) = delete;
    CDeviceKeyButtonUI& operator=(const CDeviceKeyButtonUI&) = delete;
    static DuiLib::CControlUI* CreateControl();

    LPCTSTR GetClass() const override { return L"DeviceKeyButton"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // "lightimage", "keysetimage" and "keyunsetimage" (names without regard to case) set the
    // images; "functionfont" and "functiontextcolor" the look of a function shown in place of the
    // legend; "gmnametextcolor" is accepted and has no effect; the rest is the button's.
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    // Store the image string and repaint the button.
    void SetLightImage(LPCTSTR image);
    void SetKeySetImage(LPCTSTR image);
    // Kept for skins that name it; never drawn.
    void SetKeyUnsetImage(LPCTSTR image);
    const CDuiString& GetLightImage() const { return m_sLightImage; }
    const CDuiString& GetKeySetImage() const { return m_sKeySetImage; }
    const CDuiString& GetKeyUnsetImage() const { return m_sKeyUnsetImage; }

    // An LED colour as the device objects pack it: red + blue x 256 + green x 65536.
    static constexpr DWORD PackLedColor(BYTE red, BYTE green, BYTE blue) {
        return static_cast<DWORD>(red) | static_cast<DWORD>(blue) << 8 |
               static_cast<DWORD>(green) << 16;
    }
    // The same colour as the renderer takes it (0xRRGGBB).
    static constexpr DWORD RendererColor(DWORD packed) {
        return (packed & 0xFF) << 16 | ((packed >> 16) & 0xFF) << 8 | ((packed >> 8) & 0xFF);
    }

    // The overlay: the LED colour (packed as above), level 0-255 and whether it is drawn.
    // Repaints the button when that changes what it shows (true then); the same values again,
    // or a new colour while the light is off, repaint nothing.
    bool SetLightColor(DWORD color, int level, bool on);
    DWORD GetLightColor() const { return m_dwLightColor; }
    int GetLightLevel() const { return m_nLightLevel; }
    bool IsLightOn() const { return m_bLightOn; }

    // The key's background colour (chosen, pushed, hot or its own) fills its rectangle: where
    // that colour is opaque, nothing behind the key shows.
    bool PaintsOpaquely(const RECT& rc) const override;

    // 0 draws the changed-key mark. Repaints only when the value changes.
    void SetKeySetHidden(int hidden);
    int GetKeySetHidden() const { return m_nKeySetHidden; }

    // The text shown in place of the legend (as it is, not a language key); empty shows the
    // legend again. Repaints only when the text changes.
    void SetFunctionText(const CDuiString& text);
    const CDuiString& GetFunctionText() const { return m_sFunctionText; }
    // How the text shown (function or legend) was fitted into the key when it was last drawn.
    const KeyLegendFit& GetShownFit() const { return m_legendMemo.fit; }

    // The key being edited. Repaints only when the value changes.
    void SetChosen(bool chosen);
    bool IsChosen() const { return m_bChosen; }
    DWORD GetChosenBorderColor() const { return m_dwChosenBorderColor; }

    // The rubber band's selection. Stores only.
    void SetSelected(int selected);
    bool IsSelected() const { return m_nSelected != 0; }

    // A double click inside the enabled button sends "dbclick" and leaves the button pushed, so
    // the release sends the ordinary "click"; other double clicks are dropped.
    void DoEvent(DuiLib::TEventUI& event) override;
    void PaintStatusImage(DuiLib::HDC hDC) override;
    void PaintText(DuiLib::HDC hDC) override;
    void PaintBkColor(DuiLib::HDC hDC) override;
    void PaintBorder(DuiLib::HDC hDC) override;
    bool DoPaint(DuiLib::HDC hDC, const RECT& rcPaint, DuiLib::CControlUI* pStopControl) override;

protected:
    void PaintLightImage(DuiLib::HDC hDC);
    void PaintKeySetMark(DuiLib::HDC hDC);

    CDuiString m_sLightImage;
    CDuiString m_sKeySetImage;
    CDuiString m_sKeyUnsetImage;
    DWORD m_dwLightColor = 255;
    int m_nLightLevel = 200;
    bool m_bLightOn = false;
    int m_nKeySetHidden = 1;
    int m_nSelected = 0;
    CDuiString m_sFunctionText;
    int m_iFunctionFont = -1;         // -1: the button's own font
    DWORD m_dwFunctionTextColor = 0;  // 0: the button's text colour
    bool m_bChosen = false;
    DWORD m_dwChosenBkColor = 0;      // 0: the button's own background
    DWORD m_dwChosenBorderColor = 0;  // 0: no chosen frame
    int m_nChosenBorderSize = 2;

private:
    // The key's text box, inside its frame and text padding.
    RECT LegendBox() const;
    // How the text shown (legend or function) of that font is fitted into the key; kept while
    // the text, the fonts and the key's size stay.
    const KeyLegendFit& LegendFit(const CDuiString& text, int font);
    struct LegendMemo {
        CDuiString text;
        SIZE size{-1, -1};
        DuiLib::CTextLayoutCache::Font font;
        DuiLib::CTextLayoutCache::Font fitFont;
        RECT box{};
        KeyLegendFit fit;
    };
    LegendMemo m_legendMemo;

    // What the kept tinted image was made from.
    struct TintKey {
        const void* image = nullptr;
        const void* pixels = nullptr;
        int width = 0;
        int height = 0;
        int dpi = 0;
        DWORD colour = 0;
        int level = 0;
        bool operator==(const TintKey&) const = default;
    };
    cairo_surface_t* m_tint = nullptr;
    TintKey m_tintKey;
    // The light image at the key's size, not tinted.
    cairo_surface_t* m_lightBase = nullptr;
    TintKey m_baseKey;

    // Makes m_lightBase the light image at the key's size, untinted; false when there is no
    // light image to draw. fade is the image's own opacity.
    bool MakeLightBase(BYTE& fade);
    // Also makes m_tint that image in the light's colour and level.
    bool MakeTint(BYTE& fade);
    // Repaints the key for its light alone: the look it keeps stays valid.
    void InvalidateLight();

    // Everything but the light that the key's look is drawn from, beside what its setters
    // report through the paint serial: the font table, the language's texts, the DPI and the
    // state may change without the key being told.
    struct Look {
        unsigned serial = 0;
        std::array<DWORD, 15> colours{};
        std::array<int, 17> numbers{};
        CDuiString text;
        bool operator==(const Look&) const = default;
    };
    Look LookNow() const;
    // Paints the key from its layers; false when it must be painted part by part.
    bool PaintLayers(DuiLib::HDC hDC);
    bool MakeLayers(int width, int height, BYTE fade);
    // The parts of the key being painted that the paint's clip lets through, when they can be
    // written straight into the surface painted on (at dx, dy from the key's coordinates).
    bool WritableParts(DuiLib::HDC hDC, std::vector<RECT>& parts, int& dx, int& dy) const;
    void DropLayers();
    cairo_surface_t* m_lit = nullptr;    // the key in a black light at full level
    cairo_surface_t* m_light = nullptr;  // what the light adds, per unit of colour and level
    // What the layers were made from.
    Look m_look;
    DuiLib::CTextLayoutCache::Font m_lookFont;
    DuiLib::CTextLayoutCache::Font m_lookFunctionFont;
    TintKey m_layersBase;
    BYTE m_layersFade = 0;
};

class CSelectPanelUI : public DuiLib::CVerticalLayoutUI {
public:
    static DuiLib::CControlUI* CreateControl();

    LPCTSTR GetClass() const override { return L"SelectPanel"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // Every event goes to the layout first; then the rubber band follows the left button.
    void DoEvent(DuiLib::TEventUI& event) override;

    // The rectangle of the last drag (start and current point normalised).
    const RECT& GetSelectionRect() const { return m_rcSelect; }
    bool IsDragging() const { return m_bDragging; }

private:
    void FinishSelection();

    int m_nPressed = 0;
    bool m_bDragging = false;
    POINT m_ptStart{};
    POINT m_ptCurrent{};
    RECT m_rcSelect{};
};

}  // namespace pages
