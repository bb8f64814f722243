// The device bar ("device_select_layout") and the current device: one entry per built page, shown
// while its device is usable, at most one selected. Selecting an entry shows its page in
// "device_switch" and its power indicator in "device_power_switch"; "No_device_Link" covers the
// pages while no entry is shown. The option tab headers of the device pages are switched here.
#include <algorithm>

#include "devices/DeviceBarUI.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "pages/KeySetControlUI.h"
#include "pages/LightControlUI.h"
#include "platform/core/Debug.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CDeviceOptionUI;
using devices::CQuenmarkUSBDevice;

namespace {

devices::CDeviceBarUI* DeviceBar(CPaintManagerUI& pm) {
    CControlUI* found = pm.FindControl(L"device_select_layout");
    return found != nullptr ? static_cast<devices::CDeviceBarUI*>(found->GetInterface(L"DeviceBar"))
                            : nullptr;
}

// The bar scrolls the entry into view, now and while the window changes size.
void KeepInView(CPaintManagerUI& pm, CControlUI* entry) {
    if (devices::CDeviceBarUI* bar = DeviceBar(pm)) {
        bar->ShowEntry(entry);
    }
}

// Previous and next have nothing to walk while no device is there.
void ShowBarArrows(CPaintManagerUI& pm, bool show) {
    for (const wchar_t* name : {L"device_select_prev", L"device_select_next"}) {
        if (CControlUI* arrow = pm.FindControl(name)) {
            arrow->SetVisible(show);
        }
    }
}

// The power container shows indicator n, and none for a negative n. It keeps its room while it
// shows one, battery or not: the device bar's room, and with it where its entries stand, does not
// change with the selection, so an entry never moves away from the click that selected it.
void ShowPowerIndicator(CControlUI* container, int n) {
    container->SetVisible(n >= 0);
    if (auto* tabs = static_cast<CTabLayoutUI*>(container->GetInterface(L"TabLayout"));
        n >= 0 && tabs != nullptr) {
        tabs->SelectItem(n);
    }
}

// The keyboard models whose pages have the dual-function tab.
bool HasDualFunctionTab(const CDuiString& model) {
    return model == L"keyboard_T410_T59_us" || model == L"keyboard_T410_T59_wired_us" ||
           model == L"keyboard_T410_T59_jk";
}

// The eight option tab headers in the order they are looked up.
constexpr const wchar_t* kTabHeaders[8] = {
    L"cursor_Op_tab_top", L"macro_Op_tab_top",         L"system_Op_tab_top",
    L"key_Op_tab_top",    L"deng_Op_tab_top",          L"6533_voice_Op_tab_top",
    L"magic_Op_tab_top",  L"dual_function_Op_tab_top",
};

// Group number to header (index into kTabHeaders); -1 selects none.
int HeaderOfGroup(int group) {
    switch (group) {
        case 1:
            return 4;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 0;
        case 6:
            return 5;
        case 7:
            return 6;
        case 9:
            return 7;
        default:
            return -1;
    }
}

// The devices' command channels by model row, for the update list.
class DeviceBarVersionSource : public update::UpdateVersionSource {
public:
    explicit DeviceBarVersionSource(CMainWnd* wnd) : m_wnd(wnd) {}
    CHidCommandChannel* CommandChannelAt(int position) override {
        for (CQuenmarkUSBDevice* device : m_wnd->AllDevices()) {
            const HidInterfaceRecord rec = device->GetDeviceInfo();
            if (FindDeviceModel(rec.VendorId, rec.ProductId, rec.Kind, 0) == position) {
                return &device->CommandChannel();
            }
        }
        return nullptr;
    }

private:
    CMainWnd* m_wnd;
};

}  // namespace

update::UpdateVersionSource* CMainWnd::DeviceBarVersions() {
    if (!m_barVersions) {
        m_barVersions = std::make_unique<DeviceBarVersionSource>(this);
    }
    return m_barVersions.get();
}

std::vector<CDeviceOptionUI*> CMainWnd::DeviceBarEntries() {
    std::vector<CDeviceOptionUI*> entries;
    CControlUI* found = m_pm.FindControl(L"device_select_layout");
    auto* bar =
        found != nullptr ? static_cast<CContainerUI*>(found->GetInterface(L"Container")) : nullptr;
    if (bar == nullptr) {
        return entries;
    }
    for (int i = 0; i < bar->GetCount(); ++i) {
        if (auto* e =
                static_cast<CDeviceOptionUI*>(bar->GetItemAt(i)->GetInterface(L"DeviceOption"))) {
            entries.push_back(e);
        }
    }
    return entries;
}

int CMainWnd::BarPositionOf(const CQuenmarkUSBDevice* device) {
    if (device == nullptr) {
        return -1;
    }
    const std::vector<CDeviceOptionUI*> entries = DeviceBarEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->GetDevice() == device) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CQuenmarkUSBDevice* CMainWnd::GetCurrentDevice() {
    for (CDeviceOptionUI* entry : DeviceBarEntries()) {
        if (entry->IsShown() && entry->IsDeviceSelected()) {
            return entry->GetDevice();
        }
    }
    return nullptr;
}

bool CMainWnd::FindConnectedOptions(int* first, int* count) {
    int firstShown = -1;
    int shown = 0;
    const std::vector<CDeviceOptionUI*> entries = DeviceBarEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->IsShown()) {
            if (firstShown < 0) {
                firstShown = static_cast<int>(i);
            }
            ++shown;
        }
    }
    if (first != nullptr) {
        *first = firstShown;
    }
    if (count != nullptr) {
        *count = shown;
    }
    return shown > 0;
}

int CMainWnd::SelectDeviceOption(int position, bool show, bool select) {
    std::vector<CDeviceOptionUI*> entries = DeviceBarEntries();
    if (position >= 0 && position < static_cast<int>(entries.size())) {
        CDeviceOptionUI* entry = entries[static_cast<std::size_t>(position)];
        entry->SetVisible(show);
        if (select) {
            LPCTSTR tabName = entry->GetBindTabName();
            if (tabName == nullptr || *tabName == 0) {
                return 0;
            }
            const int tabIndex = entry->GetBindTabIndex();
            if (tabIndex < 0) {
                return tabIndex;
            }
            CControlUI* tabControl = m_pm.FindControl(tabName);
            auto* tab = tabControl != nullptr
                            ? static_cast<CTabLayoutUI*>(tabControl->GetInterface(L"TabLayout"))
                            : nullptr;
            if (tab == nullptr) {
                return 0;
            }
            tab->SelectItem(tabIndex);
            CQuenmarkUSBDevice* device = entry->GetDevice();
            if (device != nullptr && device->GetInterface(L"QuenmarkKeyboardDevice") != nullptr) {
                if (CControlUI* dual = m_pm.FindControl(L"dual_function_Op_tab_top")) {
                    dual->SetVisible(HasDualFunctionTab(device->GetModelName()));
                }
            }
            const CDuiString& powerName = entry->GetDevicePath();
            CControlUI* powerControl = powerName.IsEmpty() ? nullptr : m_pm.FindControl(powerName);
            if (powerControl == nullptr) {
                return 0;
            }
            ShowPowerIndicator(powerControl, entry->GetDeviceIndex());
        }
        entry->SelectDevice(select);
        if (select) {
            KeepInView(m_pm, entry);
        }
    }

    entries = DeviceBarEntries();
    int shown = 0;
    int synchro = 0;
    for (CDeviceOptionUI* e : entries) {
        if (e->IsShown()) {
            ++shown;
            if (e->IsSynchroSelected()) {
                ++synchro;
            }
        }
    }
    CControlUI* noDevice = m_pm.FindControl(L"No_device_Link");
    ShowBarArrows(m_pm, shown > 0 && !m_barHeld);
    if (shown == 0) {
        m_pm.DestoryCustomTipWnd();
        if (noDevice != nullptr) {
            noDevice->SetVisible(true);
        }
        for (const wchar_t* name : {L"device_power_switch", L"device_switch"}) {
            CControlUI* c = m_pm.FindControl(name);
            if (auto* tab = c != nullptr ? static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout"))
                                         : nullptr) {
                tab->SelectItem(0);
            }
        }
    } else {
        if (noDevice != nullptr) {
            noDevice->SetVisible(false);
        }
        CQuenmarkUSBDevice* current = GetCurrentDevice();
        if (current != nullptr && current->CommandChannel().m_bWireless != 0) {
            RestartReceiverNotifications(current);
        }
    }
    SetSyncModeOnAllDevices(shown >= 2);
    if (synchro <= 1) {
        for (CDeviceOptionUI* e : entries) {
            e->SelectSynchro(false);
        }
    }
    return 1;
}

void CMainWnd::HoldDeviceBar() {
    m_barHeld = true;
    m_firstWatchPassDone = false;
    m_linksAwaited.clear();
    if (devices::CDeviceBarUI* bar = DeviceBar(m_pm)) {
        bar->SetHeld(true);
    }
    ShowBarArrows(m_pm, false);
}

void CMainWnd::AwaitLinkAnswer(devices::CQuenmarkUSBDevice* device) {
    if (m_barHeld && !m_firstWatchPassDone && device != nullptr &&
        std::find(m_linksAwaited.begin(), m_linksAwaited.end(), device) == m_linksAwaited.end()) {
        m_linksAwaited.push_back(device);
    }
}

void CMainWnd::OnLinkAnswered(const devices::CQuenmarkUSBDevice* device) {
    if (!m_barHeld) {
        return;
    }
    std::erase(m_linksAwaited, device);
    if (m_firstWatchPassDone && m_linksAwaited.empty()) {
        ReleaseDeviceBar();
    }
}

void CMainWnd::OnFirstWatchPass() {
    if (!m_barHeld || m_firstWatchPassDone) {
        return;
    }
    m_firstWatchPassDone = true;
    if (m_linksAwaited.empty()) {
        ReleaseDeviceBar();
        return;
    }
    // A link check that never tells its answer (its device went mid-way) holds the bar no longer.
    SetTimer(m_hWnd, TIMER_BAR_HOLD_LIMIT, kBarHoldLimitMs);
}

void CMainWnd::ReleaseDeviceBar() {
    KillTimer(m_hWnd, TIMER_BAR_HOLD_LIMIT);
    if (!m_barHeld) {
        return;
    }
    m_barHeld = false;
    m_linksAwaited.clear();
    int first = 0;
    int shown = 0;
    FindConnectedOptions(&first, &shown);
    ShowBarArrows(m_pm, shown > 0);
    if (devices::CDeviceBarUI* bar = DeviceBar(m_pm)) {
        bar->SetHeld(false);
    }
    core::DebugPrintf(L"device bar shown: %d devices\n", shown);
}

void CMainWnd::RestartReceiverNotifications(CQuenmarkUSBDevice* device) {
    auto* keyboard = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(device);
    if (keyboard == nullptr) {
        return;
    }
    // The keyboard's own receiver collection, never the path another keyboard attached last.
    const int entry = NotificationEntryOf(keyboard, true);
    if (entry < 0) {
        return;
    }
    const CDuiString path = InterfaceAt(entry).DevicePath;
    keyboard->CloseHidDevice(devices::CQuenmarkKeyboardDevice::kReceiverNotify);
    keyboard->ReopenHidDevice(path, devices::CQuenmarkKeyboardDevice::kReceiverNotify);
}

void CMainWnd::ReleaseInputCapture() {
    // Something is pending while selection is off (the hook capturing keys, unsaved key edits):
    // the capture ends and the bar is given back, so a device pulled mid-recording frees both.
    if (m_hookActive || !m_deviceSelectionEnabled) {
        SetHookActive(0, false, 0, 0);
    }
}

void CMainWnd::DeselectDeviceOption(int position) {
    const std::vector<CDeviceOptionUI*> entries = DeviceBarEntries();
    if (position < 0 || position >= static_cast<int>(entries.size())) {
        return;
    }
    CDeviceOptionUI* entry = entries[static_cast<std::size_t>(position)];
    bool handOver = false;
    int other = -1;
    if (entry->IsShown() && entry->IsDeviceSelected()) {
        CloseOwnedWindows();
        ReleaseInputCapture();
        handOver = true;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (static_cast<int>(i) != position && entries[i]->IsShown()) {
                other = static_cast<int>(i);
                break;
            }
        }
    }
    SelectDeviceOption(position, false, false);
    if (handOver && other >= 0) {
        SelectDeviceOption(other, true, true);
    }
}

void CMainWnd::OnDeviceOptionSelected() {
    const std::vector<CDeviceOptionUI*> entries = DeviceBarEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CDeviceOptionUI* entry = entries[i];
        if (!entry->IsDeviceSelected()) {
            continue;
        }
        if (static_cast<int>(i) != m_selectedOption) {
            // Another device's page is shown: what the last write came to and the row of profile
            // actions belong to the page that was.
            ClearKeyWriteResults();
            CloseProfileRows();
        }
        m_selectedOption = static_cast<int>(i);
        m_selectedKind = entry->GetDeviceKind();
        m_selectedSubKind = entry->GetDeviceSubKind();
        KeepInView(m_pm, entry);
        // The tab headers follow the page now shown: the keyboard reset reads them.
        if (CQuenmarkUSBDevice* device = entry->GetDevice()) {
            ShowOptionTabs(device->GetFunctionMode());
        }
        const CDuiString& powerName = entry->GetDevicePath();
        CControlUI* power = powerName.IsEmpty() ? nullptr : m_pm.FindControl(powerName);
        if (power == nullptr) {
            return;
        }
        ShowPowerIndicator(power, entry->GetDeviceIndex());
        return;
    }
}

void CMainWnd::SelectNextDevice() {
    const std::vector<CDeviceOptionUI*> entries = DeviceBarEntries();
    int selected = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->IsDeviceSelected()) {
            selected = static_cast<int>(i);
            break;
        }
    }
    if (selected < 0) {
        return;
    }
    for (std::size_t i = static_cast<std::size_t>(selected) + 1; i < entries.size(); ++i) {
        if (entries[i]->IsShown()) {
            SelectDeviceOption(static_cast<int>(i), true, true);
            return;
        }
    }
}

void CMainWnd::SelectPreviousDevice() {
    const std::vector<CDeviceOptionUI*> entries = DeviceBarEntries();
    int selected = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->IsDeviceSelected()) {
            selected = static_cast<int>(i);
            break;
        }
    }
    for (int i = selected - 1; i >= 0; --i) {
        if (entries[static_cast<std::size_t>(i)]->IsShown()) {
            SelectDeviceOption(i, true, true);
            return;
        }
    }
}

void CMainWnd::ShowOptionTabs(int group) {
    for (std::size_t i = 0; i < m_tabHeaders.size(); ++i) {
        if (m_tabHeaders[i] == nullptr) {
            CControlUI* c = m_pm.FindControl(kTabHeaders[i]);
            m_tabHeaders[i] =
                c != nullptr ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
            if (m_tabHeaders[i] == nullptr) {
                return;
            }
        }
    }
    const int selected = HeaderOfGroup(group);
    for (std::size_t i = 0; i < m_tabHeaders.size(); ++i) {
        m_tabHeaders[i]->Selected(static_cast<int>(i) == selected, false);
    }
}

void CMainWnd::SetSyncModeOnAllDevices(bool on) {
    m_syncModeFlag = on ? 1 : 0;
    // Every lighting page offers the same-mode button or not; without it no device takes part.
    m_lightSync->SetSyncMode(on);
}

void CMainWnd::SetStatusPollPausedOnAllDevices(int paused) {
    m_devicesPollPaused = paused;
    for (DeviceClass cls : {kMice, kKeyboards}) {
        for (CQuenmarkUSBDevice* device : DevicesOf(cls)) {
            device->SetStatusPollPaused(paused);
        }
    }
}

void CMainWnd::EnableDeviceSelection(bool updateBar, bool enable) {
    if (updateBar) {
        if (CControlUI* bar = m_pm.FindControl(L"device_select_layout")) {
            bar->SetEnabled(enable);
            // A disabled container still lets the pointer reach its children: the entries must
            // not switch the device while a capture runs or key edits are pending.
            if (auto* box = dynamic_cast<CContainerUI*>(bar)) {
                box->SetMouseChildEnabled(enable);
            }
        }
        // The macro controls follow the bar (off while a recording captures the input).
        EnableMacroControls(enable);
    }
    if (CQuenmarkUSBDevice* device = GetCurrentDevice()) {
        const int type = device->GetDeviceType();
        if (type == HidKindKeyboard || type == HidKindMouse) {
            // The key page's save and cancel buttons work while the bar is off (edits pending).
            if (auto* keys = dynamic_cast<pages::CKeySetControlUI*>(
                    m_pm.FindPageControl(device, L"KeySetControlItem"))) {
                keys->SetButtonsEnabled(!enable);
            }
        }
    }
    m_deviceSelectionEnabled = enable;
}

}  // namespace mainwnd
