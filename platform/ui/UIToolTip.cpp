/*
 * Runs the hover tip. A one-shot timer on a bare message handle calls back when the mouse has
 * rested. ShowTip then creates the popup on first use, copies the owner's DPI and font into the
 * tip's own paint manager, measures the body control and places the window near the pointer inside
 * the work area. The body control paints the frame, an optional bold title and the text, and
 * Measure and PaintText use the same padding, gap and width limit. HandleMessage builds the body
 * on WM_CREATE and swallows input, so the tip never takes the mouse or the keys.
 */
#include "platform/ui/UIToolTip.h"

#include <algorithm>

#include "platform/ui/UIRender.h"

namespace DuiLib {

namespace {

// Id of the one timer on m_hTimer; the handler there ignores every other timer id.
constexpr UINT_PTR kHoverTimer = 1;
// Font index of the title in the tip's paint manager: ShowTip registers it as a bold copy of the
// owner's default font, while -1 elsewhere picks the default font itself.
constexpr int kTitleFont = 1;
// Logical pixels: the room around the words, between title and text, and the widest line.
constexpr int kPadX = 6;
constexpr int kPadY = 4;
constexpr int kGap = 2;
constexpr int kMaxWidth = 360;
// Below the pointer by about the pointer's own height.
constexpr int kBelowPointer = 20;
constexpr DWORD kBackColor = 0xFFFFFFE1;
constexpr DWORD kBorderColor = 0xFF767676;
constexpr DWORD kTextColor = 0xFF000000;
// Word breaking within a width limit lets long lines wrap; DT_NOPREFIX shows an ampersand as
// itself.
constexpr UINT kTextStyle = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX;

}  // namespace

// The whole tip: background, frame, the bold title and the text below it.
class CToolTipBodyUI : public CControlUI {
public:
    CToolTipBodyUI() {
        m_dwBackColor = kBackColor;
        m_dwBorderColor = kBorderColor;
        m_nBorderSize = 1;
    }
    LPCTSTR GetClass() const override { return L"ToolTipBodyUI"; }

    void SetContent(const CDuiString& title, const CDuiString& text) {
        m_sTitle = title;
        m_sBody = text;
        Invalidate();
    }

    // The pixel size the tip needs for its content.
    SIZE Measure() {
        // Every logical size goes through Scale, so the tip follows the DPI that ShowTip set.
        const int maxWidth = Scale(kMaxWidth);
        const SIZE title = m_sTitle.IsEmpty()
                               ? SIZE{}
                               : CRenderEngine::GetTextSize(m_pManager, m_sTitle, kTitleFont,
                                                            kTextStyle, maxWidth);
        const SIZE text = m_sBody.IsEmpty() ? SIZE{}
                                            : CRenderEngine::GetTextSize(m_pManager, m_sBody, -1,
                                                                         kTextStyle, maxWidth);
        // The gap counts only when both parts show, so an empty title or text adds no space.
        const int gap = (!m_sTitle.IsEmpty() && !m_sBody.IsEmpty()) ? Scale(kGap) : 0;
        // Example at scale 1: a title of 120x16 and a text of 200x32 give a width of 200+12+1 =
        // 213 and a height of 16+2+32+8 = 58.
        return SIZE{std::max(title.cx, text.cx) + 2 * Scale(kPadX) + 1,
                    title.cy + gap + text.cy + 2 * Scale(kPadY)};
    }

    void PaintText(HDC hDC) override {
        // Inner area after padding; its right edge reaches one pixel into the padding, so the text
        // gets at least the width Measure found.
        RECT rc{m_rcItem.left + Scale(kPadX), m_rcItem.top + Scale(kPadY),
                m_rcItem.right - Scale(kPadX) + 1, m_rcItem.bottom - Scale(kPadY)};
        if (!m_sTitle.IsEmpty()) {
            // The title is measured again at the real width to learn where the text starts.
            const SIZE title = CRenderEngine::GetTextSize(m_pManager, m_sTitle, kTitleFont,
                                                          kTextStyle, rc.right - rc.left);
            RECT rcTitle{rc.left, rc.top, rc.right, rc.top + title.cy};
            CRenderEngine::DrawText(hDC, m_pManager, rcTitle, m_sTitle, kTextColor, kTitleFont,
                                    kTextStyle);
            // The text starts below the title plus the gap, the same spacing Measure counted.
            rc.top += title.cy + Scale(kGap);
        }
        if (!m_sBody.IsEmpty()) {
            CRenderEngine::DrawText(hDC, m_pManager, rc, m_sBody, kTextColor, -1, kTextStyle);
        }
    }

private:
    CDuiString m_sTitle;
    CDuiString m_sBody;
};

CToolTipWnd::CToolTipWnd(HWND hOwner, std::function<void()> onHover)
    : m_hOwner(hOwner), m_onHover(std::move(onHover)) {
    // The timer lives on its own handle, so hovering works before the tip window exists. It fires
    // once: the handler kills it and clears the pending flag before running onHover, so onHover
    // may arm it again.
    m_hTimer = msg::CreateWindowHandle([this](HWND h, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_TIMER && w == kHoverTimer) {
            msg::KillTimer(h, kHoverTimer);
            m_bHoverPending = false;
            if (m_onHover) {
                m_onHover();
            }
        }
        return 0;
    });
}

CToolTipWnd::~CToolTipWnd() {
    // The timer handle goes first, then the popup if it was ever created.
    if (m_hTimer != nullptr) {
        msg::DestroyWindowHandle(m_hTimer);
    }
    if (GetHWND() != nullptr) {
        DestroyWindow();
    }
}

void CToolTipWnd::StartHover(UINT delayMs) {
    if (m_hTimer != nullptr) {
        // The pending flag follows whether setting the timer succeeded.
        m_bHoverPending = msg::SetTimer(m_hTimer, kHoverTimer, delayMs) != 0;
    }
}

void CToolTipWnd::StopHover() {
    // The timer is killed only when one is pending; the flag is cleared either way.
    if (m_hTimer != nullptr && m_bHoverPending) {
        msg::KillTimer(m_hTimer, kHoverTimer);
    }
    m_bHoverPending = false;
}

bool CToolTipWnd::IsTipShown() const {
    // True only once the window exists and its host reports it visible.
    return GetHWND() != nullptr && GetHost() != nullptr && GetHost()->IsVisible();
}

void CToolTipWnd::ShowTip(const CDuiString& title, const CDuiString& text, POINT ptScreen,
                          CPaintManagerUI* pOwnerManager) {
    if (GetHWND() == nullptr) {
        // Created on first use: most windows never show a tip.
        if (Create(m_hOwner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, 0,
                   0, 1, 1) == nullptr) {
            // Creation failed: nothing is shown and the stored title and text stay as they were.
            return;
        }
    }
    if (pOwnerManager != nullptr) {
        // DPI and fonts are copied on every show, so the tip follows the owner's current settings;
        // without an owner manager the earlier ones stay.
        m_pm.SetDPI(pOwnerManager->GetDPIObj()->GetDPI());
        if (const TFontInfo* font = pOwnerManager->GetDefaultFontInfo()) {
            m_pm.SetDefaultFont(font->sFontName, font->iSize, false, false, false);
            m_pm.AddFont(kTitleFont, font->sFontName, font->iSize, true, false, false);
        }
    }
    m_sTitle = title;
    m_sText = text;
    m_pBody->SetContent(title, text);
    // Measured after the new content and DPI are in place, since both change the size.
    const SIZE size = m_pBody->Measure();
    const RECT work = GetWindowBackend()->WorkArea(ptScreen);
    int x = ptScreen.x;
    int y = ptScreen.y + m_pm.GetDPIObj()->Scale(kBelowPointer);
    // Example: pointer at y=1000, scale 1, a tip 58 high and a work area ending at 1040. Below
    // would end at 1078, so the tip goes above at 1000-58-4 = 938.
    if (y + size.cy > work.bottom) {
        y = ptScreen.y - size.cy - m_pm.GetDPIObj()->Scale(4);
    }
    // Kept inside the work area horizontally, and the left edge wins when the tip is wider than
    // the area; vertically only the top is clamped.
    x = std::max<int>(work.left, std::min<int>(x, work.right - size.cx));
    y = std::max<int>(work.top, y);
    DuiLib::MoveWindow(GetHWND(), x, y, size.cx, size.cy);
    m_pm.Invalidate();
    ShowWindow(true, false);
}

void CToolTipWnd::HideTip() {
    StopHover();
    if (IsTipShown()) {
        ShowWindow(false, false);
    }
}

LRESULT CToolTipWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Create sends WM_CREATE synchronously, so m_pBody exists before ShowTip uses it.
    if (uMsg == WM_CREATE) {
        m_pm.Init(GetHWND(), L"tooltip");
        m_pBody = new CToolTipBodyUI;
        m_pm.AttachDialog(m_pBody);
        return 0;
    }
    // The tip only shows: the mouse and the keyboard go to the window it describes.
    const bool input = (uMsg >= WM_KEYDOWN && uMsg <= 0x0109) ||
                       (uMsg >= WM_MOUSEMOVE && uMsg <= WM_XBUTTONUP) || uMsg == WM_MOUSELEAVE;
    if (input) {
        return 0;
    }
    // Everything else goes to the tip's paint manager first, then to the base window handling.
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) {
        return lRes;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
