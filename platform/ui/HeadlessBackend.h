// The window backend without a display: every window is a rectangle with a cairo image surface
// (owned by its paint manager) and input comes from the test driver as window messages. A tray
// icon is a record the driver can click.
#pragma once

#include <vector>

#include "platform/ui/UIWindow.h"

namespace DuiLib {

class HeadlessHostWindow : public IHostWindow {
public:
    explicit HeadlessHostWindow(const HostWindowParams& p);
    void Show(bool activate) override;
    void Hide() override { m_visible = false; }
    bool IsVisible() const override { return m_visible; }
    void Move(int x, int y, int cx, int cy) override;
    RECT GetRect() const override { return m_rect; }
    void SetTitle(const CDuiString& title) override { m_title = title; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() const override { return m_enabled; }
    void Minimize() override { m_minimized = true; }
    void Restore() override { m_minimized = false; }
    bool IsMinimized() const override { return m_minimized; }
    void SetTopmost(bool topmost) override { m_topmost = topmost; }
    bool IsTopmost() const { return m_topmost; }
    void BringToFront() override { ++m_raised; }
    // How many times the window was brought to the front.
    int RaisedCount() const { return m_raised; }
    void Present(cairo_surface_t* surface, const std::vector<RECT>& dirty) override;
    // Nothing is seen while the backend shows nothing (the program run headless).
    bool IsShownOnScreen() const override;
    void SetCursor(UICursor cursor) override;
    int PresentCount() const { return m_presents; }
    // The rectangles the last Present showed (none: the whole surface).
    const std::vector<RECT>& LastPresented() const { return m_lastPresented; }
    // The pointer shape last set, and how many times it changed.
    UICursor GetCursor() const { return m_cursor; }
    int CursorChanges() const { return m_cursorChanges; }
    bool IsToolWindow() const { return m_tool; }
    // The size of the icon last given (0 x 0 before any), and how many were given.
    void SetIcon(cairo_surface_t* icon) override;
    SIZE IconSize() const { return m_iconSize; }
    int IconChanges() const { return m_iconChanges; }

private:
    RECT m_rect{};
    CDuiString m_title;
    bool m_visible = false;
    bool m_enabled = true;
    bool m_minimized = false;
    bool m_topmost = false;
    bool m_tool = false;
    int m_raised = 0;
    int m_presents = 0;
    std::vector<RECT> m_lastPresented;
    UICursor m_cursor = UICursor::kArrow;
    int m_cursorChanges = 0;
    SIZE m_iconSize{};
    int m_iconChanges = 0;
};

class HeadlessTray : public ITrayHost {
public:
    explicit HeadlessTray(const TrayParams& p);
    ~HeadlessTray() override;
    bool Show(const CDuiString& tooltip) override;
    void SetTooltip(const CDuiString& tooltip) override { m_tooltip = tooltip; }
    void Remove() override { m_shown = false; }
    bool IsShown() const override { return m_shown; }
    const CDuiString& Tooltip() const { return m_tooltip; }
    // The size of the picture the entry was given (0 x 0: none, the backend's own).
    SIZE IconSize() const { return m_iconSize; }
    // Posts the callback message as a click on the icon would (mouseMessage: WM_LBUTTONUP ...).
    bool Click(UINT mouseMessage) const;
    static std::vector<HeadlessTray*> ShownTrays();

private:
    TrayParams m_params;
    SIZE m_iconSize{};
    CDuiString m_tooltip;
    bool m_shown = false;
};

class HeadlessBackend : public IWindowBackend {
public:
    static HeadlessBackend* Instance();
    const char* Name() const override { return "headless"; }
    std::unique_ptr<IHostWindow> CreateHostWindow(const HostWindowParams& params) override;
    std::unique_ptr<ITrayHost> CreateTray(const TrayParams& params) override;
    msg::LoopBackend* GetLoopBackend() override { return nullptr; }
    int DisplayDpi() override { return m_dpi; }
    RECT WorkArea(POINT) override { return m_workArea; }
    RECT ScreenRect(POINT) override { return m_screen; }
    POINT CursorPos() override { return m_cursor; }

    // One display; a test changes it and then calls NotifyDisplayChange() as a display server
    // would report it.
    void SetDisplayDpi(int dpi) { m_dpi = dpi; }
    void SetWorkArea(RECT rc) { m_workArea = rc; }
    void SetScreenRect(RECT rc) { m_screen = rc; }
    void SetCursorPos(POINT pt) { m_cursor = pt; }
    // The program run without a window (KORVANE_UI=headless) has nothing to show: its windows
    // never count as shown on screen, so nothing is painted. Tests leave it off and see their
    // windows painted as a display would.
    void SetShowsNothing(bool nothing) { m_showsNothing = nothing; }
    bool ShowsNothing() const { return m_showsNothing; }

private:
    int m_dpi = 96;
    RECT m_workArea{0, 0, 1920, 1040};
    RECT m_screen{0, 0, 1920, 1080};
    POINT m_cursor{};
    bool m_showsNothing = false;
};

}  // namespace DuiLib
