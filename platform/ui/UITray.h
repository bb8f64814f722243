// The tray icon of a window. Clicks come back to the receiving window as the callback message
// (wParam the icon id, lParam the mouse message such as WM_LBUTTONUP or WM_RBUTTONUP).
#pragma once

#include <memory>

#include "platform/ui/UIWindow.h"

namespace DuiLib {

inline constexpr UINT WM_TRAYICON_DEFAULT = WM_USER + 1;  // 0x0401

class CTrayIcon {
public:
    CTrayIcon();
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // False when the window system has no tray; the window must then stay reachable otherwise.
    // szIconFile names the picture as skins name images (a PNG below the resource folder); without
    // one, or when it cannot be read, the entry shows the window system backend's own picture.
    bool CreateTrayIcon(HWND hRecvWnd, UINT uIconIDResource, LPCTSTR szToolTipText = nullptr,
                        UINT uMessage = WM_TRAYICON_DEFAULT, LPCTSTR szIconFile = nullptr);
    void DeleteTrayIcon();
    bool SetTooltipText(LPCTSTR szToolTipText);
    CDuiString GetTooltipText() const { return m_sTooltip; }
    bool IsVisible() const;
    UINT GetMessage() const { return m_uMessage; }
    UINT GetIconId() const { return m_uIconId; }
    HWND GetReceiver() const { return m_hRecv; }

private:
    std::unique_ptr<ITrayHost> m_host;
    HWND m_hRecv = nullptr;
    UINT m_uIconId = 0;
    UINT m_uMessage = 0;
    CDuiString m_sTooltip;
};

}  // namespace DuiLib
