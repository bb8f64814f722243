// Placement of the main window (DPI refit, bring to front), its tray entry and menu, and the
// small windows it owns.
#include "devices/QuenmarkKeyboardDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "pages/AboutWnd.h"
#include "platform/core/Debug.h"

namespace mainwnd {

using namespace DuiLib;

namespace {

DisplayBoundsProvider& Provider() {
    static DisplayBoundsProvider provider;
    return provider;
}

int g_screenWidth = 0;
int g_screenHeight = 0;

}  // namespace

bool SetProgramIcon(HWND hwnd) {
    return SetWindowIcon(hwnd, kProgramIconFile);
}

DisplayBounds DisplayBoundsAt(POINT near) {
    if (Provider()) {
        return Provider()(near);
    }
    // The display's whole bounds and its usable part, as the window backend sees them.
    DisplayBounds d;
    d.bounds = GetWindowBackend()->ScreenRect(near);
    d.usable = GetWindowBackend()->WorkArea(near);
    return d;
}

void SetDisplayBoundsProvider(DisplayBoundsProvider provider) {
    Provider() = std::move(provider);
}

POINT WindowCorner(HWND hwnd) {
    RECT rc{};
    if (hwnd != nullptr && GetWindowRect(hwnd, &rc)) {
        return POINT{rc.left, rc.top};
    }
    return POINT{0, 0};
}

void SetScreenSize(int width, int height) {
    g_screenWidth = width;
    g_screenHeight = height;
    // The devices write their settings with it themselves when a connection repairs a profile.
    devices::CQuenmarkUSBDevice::SetScreenSize(width, height);
}
int ScreenWidth() {
    return g_screenWidth;
}
int ScreenHeight() {
    return g_screenHeight;
}

int DpiForDisplay(const RECT& bounds) {
    const int w = bounds.right - bounds.left;
    const int h = bounds.bottom - bounds.top;
    return (w > 1500 && h > 960) ? 144 : 96;
}

void GetTaskbarEdge(const RECT& display, const RECT& usable, POINT& pt, int& alignment) {
    if (usable.top > display.top) {  // panel along the top
        pt.y = usable.top + 1;
        alignment = 12;
    } else if (usable.left > display.left) {  // along the left
        pt.x = usable.left + 1;
        alignment = 18;
    } else if (usable.bottom < display.bottom) {  // along the bottom
        pt.y = usable.bottom - 20;
        alignment = 24;
    } else if (usable.right < display.right) {  // along the right
        pt.x = usable.right - 1;
        alignment = 24;
    }
}

void CMainWnd::AdjustWindowDpi() {
    if (m_hWnd == nullptr) {
        return;
    }
    const bool shown = IsWindowVisible(m_hWnd) && !IsIconic(m_hWnd);
    if (!shown) {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    const DisplayBounds display = DisplayBoundsAt(WindowCorner(m_hWnd));
    int dpi = DpiForDisplay(display.bounds);
    if (!pages::IsAcceptedDpi(dpi)) {
        core::DebugPrintf("MAIN_WND DPI SET ERROR\n");
        dpi = 96;
    }
    m_dpi = dpi;
    CPaintManagerUI::SetAllDPI(dpi);
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    MoveWindow(m_hWnd, rc.left, rc.top, 1000 * dpi / 96, 640 * dpi / 96);
    CenterWindow();
    DuiLib::ShowWindow(m_hWnd, shown ? SW_SHOW : SW_HIDE);
}

void CMainWnd::OnDisplayChange(WPARAM, LPARAM) {
    AdjustWindowDpi();
}

void CMainWnd::OnWindowSize(CControlUI* sender) {
    if (sender != nullptr && sender->GetName().CompareNoCase(L"root") == 0 &&
        m_displayChangeRefit) {
        m_displayChangeRefit = false;
        AdjustWindowDpi();
    }
}

void CMainWnd::BringToFront(int) {
    int first = 0;
    int connected = 0;
    FindConnectedOptions(&first, &connected);
    core::DebugPrintf(L"to the front: %d connected\n", connected);
    // The window is there to be seen: what could not be saved is told from now on.
    ListenForRefusedSaves();
    if (CControlUI* none = m_pm.FindControl(L"No_device_Link")) {
        none->SetVisible(connected == 0);
    }
    if (connected > 0) {
        // The current keyboard's cable notifications are reopened on its own collection (never
        // on the path another keyboard attached last), and only while that collection is there.
        if (auto* keyboard = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(GetCurrentDevice())) {
            const int entry = NotificationEntryOf(keyboard, false);
            if (entry >= 0) {
                const CDuiString path =
                    InterfaceListSnapshot()[static_cast<std::size_t>(entry)].DevicePath;
                keyboard->CloseHidDevice(devices::CQuenmarkKeyboardDevice::kWiredNotify);
                keyboard->ReopenHidDevice(path, devices::CQuenmarkKeyboardDevice::kWiredNotify);
            }
        }
    }
    SetStatusPollPausedOnAllDevices(0);
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    DuiLib::ShowWindow(m_hWnd, SW_SHOW);
    if (IHostWindow* host = GetHost()) {
        host->SetTopmost(true);
        host->BringToFront();
        host->SetTopmost(false);
    }
    InvalidateWindow(m_hWnd);
}

void CMainWnd::ToggleFromTray() {
    if (CControlUI* none = m_pm.FindControl(L"No_device_Link")) {
        none->SetVisible(!FindConnectedOptions(nullptr, nullptr));
    }
    if (IsWindowVisible(m_hWnd) && !IsIconic(m_hWnd)) {
        CloseOwnedWindows();
        DuiLib::ShowWindow(m_hWnd, SW_HIDE);
        SetStatusPollPausedOnAllDevices(1);
        return;
    }
    CloseOwnedWindows();
    DuiLib::ShowWindow(m_hWnd, SW_SHOW);
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    if (IHostWindow* host = GetHost()) {
        host->SetTopmost(true);
        host->BringToFront();
        host->SetTopmost(false);
    }
    InvalidateWindow(m_hWnd);
    SetStatusPollPausedOnAllDevices(0);
    if (CControlUI* root = m_pm.GetRoot()) {
        root->NeedUpdate();
    }
}

void CMainWnd::ShowTrayMenu() {
    delete m_trayMenu;
    m_trayMenu = new CMenuWnd;
    POINT pt = GetWindowBackend()->CursorPos();
    int alignment = 6;
    const DisplayBounds display = DisplayBoundsAt(pt);
    GetTaskbarEdge(display.bounds, display.usable, pt, alignment);
    // The codes name where the panel is; the menu opens away from it.
    DWORD align = eMenuAlignment_Left | eMenuAlignment_Top;
    if (alignment == 24) {
        align = eMenuAlignment_Right | eMenuAlignment_Bottom;
    }
    m_trayMenu->Init(nullptr, L"menu.xml", pt, &m_pm, nullptr, align);
}

void CMainWnd::ShowMainMenu() {
    if (m_menuBtn == nullptr) {
        return;
    }
    m_mainMenu.reset();
    const RECT pos = m_menuBtn->GetPos();
    POINT pt{pos.right, pos.bottom};
    ClientToScreen(m_hWnd, &pt);
    m_mainMenu = std::make_unique<CMenuWnd>();
    m_mainMenu->Init(nullptr, L"menu.xml", pt, &m_pm, nullptr,
                     eMenuAlignment_Right | eMenuAlignment_Top);
}

void CMainWnd::ShowAboutWindow() {
    if (m_hAboutWnd != nullptr) {
        return;
    }
    pages::CAboutWnd about;
    // The window names itself after its heading; it takes this window's scale before it is
    // centred, so it opens at its size.
    if (about.Create(m_hWnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572) ==
        nullptr) {
        return;
    }
    about.SetDPI(m_dpi);
    // The application's row, the last one of the update catalogue, carries its version text.
    about.SetVersionText(g_UpdateItemTable[g_UpdateItemTableCount - 1].VersionText);
    m_hAboutWnd = about.GetHWND();
    about.CenterWindow();
    about.ShowModal();
    m_hAboutWnd = nullptr;
}

void CMainWnd::CloseOwnedWindows() {
    if (update::CSetWnd* settings = m_settings.Open(); settings != nullptr) {
        msg::SendMessage(settings->GetHWND(), WM_CLOSE, 0, 0);
    }
    for (HWND owned : m_owned) {
        if (owned != nullptr && msg::IsWindow(owned)) {
            msg::SendMessage(owned, WM_CLOSE, 0, 0);
        }
    }
}

}  // namespace mainwnd
