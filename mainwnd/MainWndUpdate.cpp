// The main window's side of the settings window and of the firmware update programs: opening the
// settings window, the versions its update list is built from, the launcher's hooks, and the
// firmware reports of the keyboards.
#include "devices/QuenmarkKeyboardDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "platform/core/Debug.h"

namespace mainwnd {

using namespace DuiLib;

namespace {

// No device is attached: every device row of the update list keeps version 0, so only the
// program row is checked.
class NoAttachedDevices : public update::UpdateVersionSource {
public:
    CHidCommandChannel* CommandChannelAt(int) override { return nullptr; }
};

}  // namespace

void CMainWnd::SetUpdateVersionSource(update::UpdateVersionSource* source) {
    if (!m_noDevices) {
        m_noDevices = std::make_unique<NoAttachedDevices>();
    }
    m_versionSource = source != nullptr ? source : m_noDevices.get();
}

bool CMainWnd::ShowSettingsWindow(bool centred) {
    if (m_settings.Open() != nullptr) {
        return false;
    }
    if (m_versionSource == nullptr) {
        SetUpdateVersionSource(nullptr);
    }
    return m_settings.ShowSettingsWindow(m_hWnd, m_dpi, m_languageIndex,
                                         update::BuildUpdateItemList(m_versionSource), centred);
}

void CMainWnd::CreateUpdateLauncher() {
    update::UpdateLauncher::Hooks hooks;
    hooks.showNoDeviceLayer = [this](bool shown) {
        if (CControlUI* layer = m_pm.FindControl(L"No_device_Link")) {
            layer->SetVisible(shown);
        }
    };
    // The question (the update tip over this window) and the raise of the running update
    // program's window are the launcher's own.
    m_launcher = std::make_unique<update::UpdateLauncher>(m_hWnd, std::move(hooks));
}

void CMainWnd::OnFirmwareMessage(WPARAM wParam, LPARAM lParam) {
    const int productId = static_cast<int>(wParam & 0xFFFF);
    const int version = static_cast<int>(lParam);
    // The vendor is that of the keyboard whose report this is (it need not be the current
    // device); a report from no keyboard of the window has none.
    int vendorId = 0;
    for (devices::CQuenmarkUSBDevice* d : DevicesOf(kKeyboards)) {
        auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(d);
        if (kb != nullptr && kb->IsReportingFirmware()) {
            vendorId = kb->GetFirmwareVendorId();
            break;
        }
    }
    core::DebugPrintf(L"firmware report: product %d, vendor %04x, version %04x\n", productId,
                      static_cast<unsigned>(vendorId), static_cast<unsigned>(version));
    if (m_launcher) {
        m_launcher->OnFirmwareReport(productId, version, vendorId);
    }
}

}  // namespace mainwnd
