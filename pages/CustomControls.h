// The skin's small controls of our own: a level trace, a chart frame, a ring progress, a picture
// button, a pannable picture button, a record button and a host for a native window. Each keeps
// only the state listed with it, runs on the UI thread and never reports errors.
#pragma once

#include "platform/ui/UIlib.h"

namespace pages {

// A level trace: a white field with one black one-pixel bar every second pixel, bar i as tall as
// sample i of 8192 parts of the height. Samples 0-255 rise as i, the rest are 0.
class CAudioRecordUI : public DuiLib::CLabelUI {
public:
    static constexpr int kSampleCount = 500;
    static constexpr int kFullScale = 8192;

    CAudioRecordUI();
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"AudioRecord"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    int GetSample(int i) const { return i >= 0 && i < kSampleCount ? m_samples[i] : 0; }
    // How many pixels bar i rises in a field of the given height.
    static int BarHeight(int sample, int height) { return sample * height / kFullScale; }

    void PaintBkColor(DuiLib::HDC hDC) override;
    void PaintForeImage(DuiLib::HDC) override {}

private:
    int m_samples[kSampleCount];
};

// A chart frame. View 1 ("histpgram", spelt as skins write it) draws the shadow image in a band
// above the text band at the bottom; view 0 ("pie") nothing beyond the control. It never has
// items, so the item attributes are only stored.
class CChartViewUI : public DuiLib::CControlUI {
public:
    static constexpr int kTextBand = 25;

    static DuiLib::CControlUI* CreateControl();
    LPVOID GetInterface(LPCTSTR pstrName) override;
    // The chart's own names (compared exactly); the rest go to the base.
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    bool DoPaint(DuiLib::HDC hDC, const RECT& rcPaint, DuiLib::CControlUI* pStopControl) override;

    int GetView() const { return m_nView; }
    const CDuiString& GetShadowImage() const { return m_sShadowImage; }
    int GetShadowImageHeight() const { return m_nShadowImageHeight; }
    bool IsShowText() const { return m_bShowText; }
    bool IsShowHtml() const { return m_bShowHtml; }
    // The band the shadow image fills (empty in view 0).
    RECT ShadowBand() const;

private:
    int m_nView = 0;
    CDuiString m_sShadowImage;
    int m_nShadowImageHeight = 0;
    CDuiString m_sPillarImage;
    int m_nPillarImageWidth = 0;
    bool m_bShowHtml = false;
    bool m_bShowText = true;
    int m_iFont = -1;
};

// A ring progress: a disc in the background colour, a pie in the foreground colour from the
// bottom (90 degrees) sweeping the value's share of the range, and a white disc inset 10 pixels.
// Hard edges, no anti-aliasing.
class CCircleProgressUI : public DuiLib::CProgressUI {
public:
    static constexpr int kHoleInset = 10;

    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"CircleProgress"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // clamp((value - min) / (max - min), 0, 1) x 360, truncated; 0 when max <= min.
    static int SweepDegrees(int value, int minimum, int maximum);

    void PaintBkColor(DuiLib::HDC hDC) override;
    void PaintForeColor(DuiLib::HDC hDC) override;
    void PaintForeImage(DuiLib::HDC) override {}
};

// A picture button: the button's state images, then the picture. Sends "msenter" and "msleave"
// while enabled, and "click" when a press inside is released inside.
class CHandImgButtonUI : public DuiLib::CButtonUI {
public:
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"HandImgButton"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void PaintStatusImage(DuiLib::HDC hDC) override;

    void SetHandImage(LPCTSTR image);
    const CDuiString& GetHandImage() const { return m_sHandImage; }

protected:
    // Hot state, the notification and a repaint for a mouse entering or leaving.
    void TrackEnterLeave(DuiLib::TEventUI& event);
    // A press inside an enabled button pushes and captures it (and repaints).
    void PressAt(POINT pt);
    // While the button is captured it shows pushed only with the pointer over it; false, with
    // nothing changed, when it is not captured. The caller repaints.
    bool PushedFollowsPointer(POINT pt);

    CDuiString m_sHandImage;
    CDuiString m_sDeleteNormalImage;
    CDuiString m_sDeleteHotImage;
};

// A picture larger than the button, shown through a source rectangle that the user pans by
// dragging. The source rectangle always lies inside the picture and keeps its size.
class CHandImgSelectButtonUI : public CHandImgButtonUI {
public:
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"HandImgSelectButton"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    // "handimage" names the picture; the pointer ("cursor", the desktop's 14 standard names) is
    // the toolkit's, as for every control.
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void PaintStatusImage(DuiLib::HDC hDC) override;

    void SetPicture(LPCTSTR name);
    const RECT& GetSourceRect() const { return m_rcSource; }
    SIZE GetPictureSize() const { return m_szPicture; }
    const CDuiString& GetDrawString() const { return m_sDrawString; }

private:
    // Measures the picture and starts at its top left corner, one control's size of it shown.
    void ResetSource();
    void UpdateDrawString();

    CDuiString m_sPicture;
    CDuiString m_sDrawString;
    SIZE m_szPicture{};
    SIZE m_szMeasuredFor{};
    RECT m_rcSource{};
    bool m_bDragging = false;
    POINT m_ptLast{};
};

// A record button; "redioimage" is kept for skins that name it.
class CRedioMacroButtonUI : public DuiLib::CButtonUI {
public:
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"RedioMacroButton"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    const CDuiString& GetRedioImage() const { return m_sRedioImage; }

private:
    CDuiString m_sRedioImage;
};

// Keeps a native window over the control: moved to the control's rectangle (in screen
// coordinates) and shown or hidden with it. Nothing is hosted until a window is attached.
class CWndUI : public DuiLib::CControlUI {
public:
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"Wnd"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void Attach(HWND hWnd);
    HWND GetHostedWindow() const { return m_hWnd; }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;

private:
    void FollowControl();

    HWND m_hWnd = nullptr;
};

}  // namespace pages
