// The two controls Fentrix draws itself so that they match its dark dialog: the progress bar
// (a light bar on the dialog's dark face inside a white frame) and the push button (a dark face
// with a white outline and a 3-D edge that sinks while the button is held down).
#pragma once

#include "platform/ui/UIControls.h"

namespace fentrix {

// 0xAARRGGBB colours of the dialog.
inline constexpr DWORD kDialogBackColor = 0xFF0F0F0F;  // 15, 15, 15
inline constexpr DWORD kWhite = 0xFFFFFFFF;
inline constexpr DWORD kBarColor = 0xFFC0C0C0;  // 192, 192, 192
// The classic 3-D edge: a light and a shadow line.
inline constexpr DWORD kEdgeLight = 0xFFFFFFFF;
inline constexpr DWORD kEdgeShadow = 0xFFA0A0A0;
// Text and outline of a button that cannot be clicked yet (no keyboard found).
inline constexpr DWORD kDisabledText = 0xFF6E6E6E;

class MProgresCtrl : public DuiLib::CProgressUI {
public:
    static constexpr const wchar_t* kClassName = L"MProgresCtrl";

    MProgresCtrl();
    LPCTSTR GetClass() const override { return kClassName; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // The position (the control's rectangle keeps the name SetPos).
    void SetBarPos(int pos) { SetValue(pos); }
    int GetBarPos() const { return GetValue(); }

    DWORD FrameColor() const { return m_crFrame; }
    DWORD BackColor() const { return m_crBack; }
    DWORD BarColor() const { return m_crBar; }

    // The whole control is painted here: background, bar, frame.
    bool DoPaint(DuiLib::HDC hDC, const RECT& rcPaint, DuiLib::CControlUI* pStopControl) override;

private:
    DWORD m_crFrame = kWhite;
    DWORD m_crBack = kDialogBackColor;
    DWORD m_crBar = kBarColor;
};

class CMyButton : public DuiLib::CButtonUI {
public:
    static constexpr const wchar_t* kClassName = L"MyButton";

    CMyButton();
    LPCTSTR GetClass() const override { return kClassName; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // Text and face colours (0xAARRGGBB); the button repaints.
    void SetColors(DWORD text, DWORD fill);
    DWORD TextColor() const { return m_crText; }
    DWORD FillColor() const { return m_crFill; }
    bool IsHover() const { return m_bHover; }
    // True while the button is held down (drawn with the sunken edge).
    bool IsPressed() const { return (GetButtonState() & DuiLib::UISTATE_PUSHED) != 0; }

    void DoEvent(DuiLib::TEventUI& event) override;
    bool DoPaint(DuiLib::HDC hDC, const RECT& rcPaint, DuiLib::CControlUI* pStopControl) override;

    // Draws the button into rc: face, edge (sunken when pressed, raised otherwise), a 2-pixel
    // outline in the text colour inside the edge, and the text centred on one line. A disabled
    // button draws its outline and text in grey, so it does not look clickable.
    void DrawItem(DuiLib::HDC hDC, const RECT& rc, bool pressed);

private:
    bool m_bHover = false;
    DWORD m_crText = kWhite;
    DWORD m_crFill = kDialogBackColor;
};

}  // namespace fentrix
