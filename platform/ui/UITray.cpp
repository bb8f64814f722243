/*
 * Keeps at most one tray entry per object through a host from the window backend. CreateTrayIcon
 * replaces any earlier entry, and the tooltip text is remembered whether or not an entry exists.
 */
#include "platform/ui/UITray.h"

#include "platform/ui/UIRender.h"

namespace DuiLib {

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() {
    DeleteTrayIcon();
}

bool CTrayIcon::CreateTrayIcon(HWND hRecvWnd, UINT uIconIDResource, LPCTSTR szToolTipText,
                               UINT uMessage, LPCTSTR szIconFile) {
    DeleteTrayIcon();
    m_hRecv = hRecvWnd;
    m_uIconId = uIconIDResource;
    m_uMessage = uMessage;
    m_sTooltip = szToolTipText;
    TrayParams p{hRecvWnd, uIconIDResource, uMessage};
    if (szIconFile != nullptr && *szIconFile != 0) {
        // The picture is needed only while the backend creates the entry, and it is released right
        // after.
        p.icon = CRenderEngine::LoadSkinImage(szIconFile);
    }
    m_host = GetWindowBackend()->CreateTray(p);
    if (p.icon != nullptr) {
        cairo_surface_destroy(p.icon);
    }
    if (!m_host) {
        return false;
    }
    // An entry that cannot be shown counts as a failure and is dropped, so IsVisible and
    // DeleteTrayIcon then see no host.
    if (!m_host->Show(m_sTooltip)) {
        m_host.reset();
        return false;
    }
    return true;
}

void CTrayIcon::DeleteTrayIcon() {
    if (m_host) {
        m_host->Remove();
        m_host.reset();
    }
}

bool CTrayIcon::SetTooltipText(LPCTSTR szToolTipText) {
    // The text is remembered even without an entry; false only says that nothing shows it yet.
    m_sTooltip = szToolTipText;
    if (!m_host) {
        return false;
    }
    m_host->SetTooltip(m_sTooltip);
    return true;
}

bool CTrayIcon::IsVisible() const {
    return m_host && m_host->IsShown();
}

}  // namespace DuiLib
