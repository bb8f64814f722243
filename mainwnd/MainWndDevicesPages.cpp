// Device pages: one per model row, whether a device of the model is there or not, destroyed with
// the window. A page is three controls: the power indicator in "device_power_switch", the device
// object in "device_switch" and the device-bar entry in "device_select_layout". They are added all
// three or not at all, each at the page's place in model-row order, so entry n is always bound to
// page n and indicator n; a model whose page does not build simply has no entry, and every later
// model is still found through its own device.
//
// A page takes milliseconds to build (its skin parsed, the model's profiles read and, the first
// time, written), and there are two dozen models. So the window builds none while it initialises:
// the page of a device that comes is built on its arrival, and the others one per idle turn of the
// message loop, so messages, clicks and devices never wait for more than one page.
#include <algorithm>

#include "devices/DeviceInterfaces.h"
#include "devices/DeviceOptionUI.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/MainWndDevices.h"
#include "mainwnd/Startup.h"
#include "pages/MpDevicePowerUI.h"
#include "platform/core/Debug.h"
#include "platform/msg/Message.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkUSBDevice;

namespace {

constexpr const wchar_t* kPowerIndicatorXml = L"XML\\CustomControlXML\\MpDevicePower.xml";

CContainerUI* ContainerNamed(CPaintManagerUI& pm, const wchar_t* name) {
    CControlUI* c = pm.FindControl(name);
    return c != nullptr ? static_cast<CContainerUI*>(c->GetInterface(L"Container")) : nullptr;
}

}  // namespace

bool CMainWnd::CreateModelRowPage(int r) {
    if (r < 0 || r >= g_DeviceModelTableCount) {
        return false;
    }
    if (HasModelRowPage(r)) {
        return true;
    }
    const DeviceModelRecord& model = g_DeviceModelTable[r];
    const int index = FindHidInterface(model.VendorId, model.ProductId, model.Kind, model.Mode);
    if (index < 0) {
        return false;
    }
    switch (model.Kind) {
        case HidKindKeyboard:
        case HidKindKeyboardReceiver:
            return CreateKeyboardPage(index, model.Mode) != 0;
        case HidKindMouse:
        case HidKindMouseReceiver:
            return CreateMousePage(index, model.Mode) != 0;
        case HidKindMousePad:
            return CreateMousePadPage(index, model.Mode) != 0;
        case HidKindHeadset:
            return CreateHeadsetPage(index, model.Mode) != 0;
        default:
            return false;
    }
}

void CMainWnd::CreateAllDevicePages() {
    for (int r = 0; r < g_DeviceModelTableCount; ++r) {
        if (EndRequested()) {
            // The program is asked to end while it starts: no more pages are built for it.
            core::DebugPrintf("device pages: the start is cut short\n");
            m_nextPendingPageRow = g_DeviceModelTableCount;
            return;
        }
        CreateModelRowPage(r);
    }
    m_nextPendingPageRow = g_DeviceModelTableCount;
}

void CMainWnd::CreateDevicePagesWhenIdle() {
    m_nextPendingPageRow = 0;
    msg::PostIdleTask(m_hWnd, [this] { CreateNextPendingPage(); });
}

void CMainWnd::CreateNextPendingPage() {
    if (EndRequested()) {
        core::DebugPrintf("device pages: the start is cut short\n");
        m_nextPendingPageRow = g_DeviceModelTableCount;
        return;
    }
    // Rows whose device came first have their page already; one page is built per turn.
    while (m_nextPendingPageRow < g_DeviceModelTableCount) {
        const int r = m_nextPendingPageRow++;
        if (!HasModelRowPage(r)) {
            CreateModelRowPage(r);
            break;
        }
    }
    if (DevicePagesPending()) {
        msg::PostIdleTask(m_hWnd, [this] { CreateNextPendingPage(); });
    } else {
        core::DebugPrintf("device pages: all built\n");
    }
}

bool CMainWnd::HasModelRowPage(int r) const {
    for (const auto& [device, row] : m_pageRows) {
        if (row == r) {
            return true;
        }
    }
    return false;
}

int CMainWnd::PagePositionOfRow(int r) const {
    int position = 0;
    for (const auto& [device, row] : m_pageRows) {
        if (row < r) {
            ++position;
        }
    }
    return position;
}

void CMainWnd::ApplyWindowStates(CQuenmarkUSBDevice& device, DeviceClass cls) const {
    // As SetActiveOnAllDevices, SetLightingOnAllDevices and SetStatusPollPausedOnAllDevices reach
    // them: headsets keep their light and their flags.
    if (cls == kHeadsets) {
        return;
    }
    if (m_devicesActive >= 0 && device.IsWindowActive() != m_devicesActive) {
        device.SetWindowActive(m_devicesActive);
    }
    if (m_devicesLighting >= 0 && device.IsLightingEnabled() != m_devicesLighting) {
        device.SetLightingEnabled(m_devicesLighting);
    }
    if (cls != kMousePads && m_devicesPollPaused >= 0) {
        device.SetStatusPollPaused(m_devicesPollPaused);
    }
}

int CMainWnd::CreateKeyboardPage(int index, int mode) {
    const DeviceKindRow* row = KindRowOf(HidKindKeyboard);
    return row != nullptr ? CreateDevicePage(index, mode, *row) : 0;
}
int CMainWnd::CreateMousePage(int index, int mode) {
    const DeviceKindRow* row = KindRowOf(HidKindMouse);
    return row != nullptr ? CreateDevicePage(index, mode, *row) : 0;
}
int CMainWnd::CreateMousePadPage(int index, int mode) {
    const DeviceKindRow* row = KindRowOf(HidKindMousePad);
    return row != nullptr ? CreateDevicePage(index, mode, *row) : 0;
}
int CMainWnd::CreateHeadsetPage(int index, int mode) {
    const DeviceKindRow* row = KindRowOf(HidKindHeadset);
    return row != nullptr ? CreateDevicePage(index, mode, *row) : 0;
}

int CMainWnd::CreateDevicePage(int index, int mode, const DeviceKindRow& row) {
    HidInterfaceRecord entry = InterfaceAt(index);
    int kind = entry.Kind;
    if (row.receiverKind != 0 && kind == row.receiverKind) {
        // A receiver builds the page of its wired partner's model.
        kind = row.wiredKind;
        if (entry.Paired == 1) {
            entry = InterfaceAt(entry.PairedRow);
        }
    }
    const int r = FindDeviceModel(entry.VendorId, entry.ProductId, kind, mode);
    if (r < 0 || HasModelRowPage(r)) {
        return 0;
    }
    const DeviceModelRecord& model = g_DeviceModelTable[r];
    const DevicePageRecord& page = g_DevicePageTable[r];
    CContainerUI* powerSwitch = ContainerNamed(m_pm, L"device_power_switch");
    CContainerUI* pageSwitch = ContainerNamed(m_pm, L"device_switch");
    CContainerUI* bar = ContainerNamed(m_pm, L"device_select_layout");
    if (powerSwitch == nullptr || pageSwitch == nullptr || bar == nullptr) {
        return 0;
    }

    // A control that does not build, or a page of another class, leaves nothing behind.
    CControlUI* indicatorControl =
        CDialogBuilder().Create(kPowerIndicatorXml, nullptr, this, &m_pm);
    CControlUI* deviceControl = CDialogBuilder().Create(page.PageXml, nullptr, this, &m_pm);
    CControlUI* entryControl = CDialogBuilder().Create(model.EntryXml, nullptr, this, &m_pm);
    auto* indicator = indicatorControl != nullptr
                          ? static_cast<pages::CMpDevicePowerUI*>(
                                indicatorControl->GetInterface(L"MpDevicePower"))
                          : nullptr;
    auto* device =
        deviceControl != nullptr && deviceControl->GetInterface(row.classInterface)
            ? static_cast<CQuenmarkUSBDevice*>(deviceControl->GetInterface(L"QuenmarkUSBDevice"))
            : nullptr;
    auto* option =
        entryControl != nullptr
            ? static_cast<devices::CDeviceOptionUI*>(entryControl->GetInterface(L"DeviceOption"))
            : nullptr;
    if (indicator == nullptr || device == nullptr || option == nullptr) {
        core::DebugPrintf(L"device page of model row %d not built\n", r);
        delete indicatorControl;
        delete deviceControl;
        delete entryControl;
        return 0;
    }

    // Entry, page and indicator go to the same place: after the pages of the rows before this one.
    const int position = PagePositionOfRow(r);
    if (position < 0 || position > bar->GetCount() || position > pageSwitch->GetCount() ||
        position > powerSwitch->GetCount()) {
        delete indicatorControl;
        delete deviceControl;
        delete entryControl;
        return 0;
    }
    powerSwitch->AddAt(indicator, position);
    indicator->SetDeviceKind(kind, mode);
    m_powerIndicators.insert(m_powerIndicators.begin() +
                                 std::min<std::ptrdiff_t>(position, static_cast<std::ptrdiff_t>(
                                                                        m_powerIndicators.size())),
                             indicator);

    device->SetPageXml(page.PageXml);
    device->SetNotifyWindow(m_hWnd);
    device->SetKeyCount(page.KeyCount);
    device->SetLedCount(page.LedCount);
    if (row.setsTableIndex) {
        device->SetTableIndex(r);
    }
    device->SetPowerDisplayed(page.PowerDisplayed);
    if (row.setLogoLed != nullptr) {
        row.setLogoLed(*device, page.LogoLed);
    }
    device->SetProfileName(L"");
    device->SetModelName(model.ModelName);
    device->SetPowerIndicator(indicator);
    device->SetDeviceInfo(entry);
    device->SetDeviceIndex(model.DeviceIndex);
    device->SetLightConfigName(page.LightConfigName);
    device->InitDeviceControls();
    // A page built after the window told its devices something starts as they are now.
    ApplyWindowStates(*device, row.cls);
    pageSwitch->AddAt(device, position);
    {
        std::lock_guard<std::mutex> lock(m_deviceListLock);
        auto& list = m_deviceLists[row.cls];
        auto at = list.begin();
        while (at != list.end() && m_pageRows.count(*at) != 0 && m_pageRows.at(*at) < r) {
            ++at;
        }
        list.insert(at, device);
    }
    m_pageRows[device] = r;

    // The pages after this one moved one place on.
    for (devices::CDeviceOptionUI* later : DeviceBarEntries()) {
        const int tab = later->GetBindTabIndex();
        if (tab >= position) {
            const CDuiString tabName =
                later->GetBindTabName() != nullptr ? later->GetBindTabName() : L"";
            later->BindTab(tabName.GetData(), tab + 1);
        }
        const int power = later->GetDeviceIndex();
        if (power >= position) {
            later->SetDevicePath(later->GetDevicePath().GetData(), power + 1);
        }
    }
    if (m_selectedOption >= position) {
        ++m_selectedOption;
    }
    bar->AddAt(option, position);
    option->ShowSynchro(false);
    option->SetGroup(model.OptionGroup);
    option->BindTab(L"device_switch", position);
    option->SetDevicePath(model.PowerSwitchName, position);
    option->SetDeviceKind(model.Kind, model.Mode);
    option->SetVisible(false);
    option->SetDeviceName(model.ModelName);
    option->SetDevice(device);
    option->SetStatusControl(device->GetSelectPanel());
    return 1;
}

void CMainWnd::DestroyKeyboardPage(int index, int mode, int) {
    if (const DeviceKindRow* row = KindRowOf(HidKindKeyboard)) {
        DestroyDevicePage(index, mode, *row);
    }
}
void CMainWnd::DestroyMousePage(int index, int mode, int) {
    if (const DeviceKindRow* row = KindRowOf(HidKindMouse)) {
        DestroyDevicePage(index, mode, *row);
    }
}
void CMainWnd::DestroyMousePadPage(int index, int mode, int) {
    if (const DeviceKindRow* row = KindRowOf(HidKindMousePad)) {
        DestroyDevicePage(index, mode, *row);
    }
}
void CMainWnd::DestroyHeadsetPage(int index, int mode, int) {
    if (const DeviceKindRow* row = KindRowOf(HidKindHeadset)) {
        DestroyDevicePage(index, mode, *row);
    }
}

void CMainWnd::DestroyDevicePage(int index, int, const DeviceKindRow& row) {
    if (index < 0 || index >= g_HidInterfaceTableCount) {
        return;
    }
    // The table's row: the list may be gone or never filled when the window is torn down.
    CQuenmarkUSBDevice* device = ServingDevice(row, g_HidInterfaceTable[index]);
    if (device == nullptr) {
        return;
    }
    devices::CDeviceOptionUI* option = device->GetDeviceOption();
    const int powerIndex = option != nullptr ? option->GetDeviceIndex() : -1;
    const int position = option != nullptr ? option->GetBindTabIndex() : -1;
    devices::CloseCommandInterfaces(*device);
    // A profile choice waiting for this device goes with it.
    if (m_switchPending == device) {
        KillTimer(m_hWnd, TIMER_APPLY_PROFILE);
        m_switchPending = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_deviceListLock);
        auto& list = m_deviceLists[row.cls];
        list.erase(std::remove(list.begin(), list.end(), device), list.end());
    }
    CControlUI* indicator = reinterpret_cast<CControlUI*>(device->GetPowerIndicator());
    m_powerIndicators.erase(
        std::remove(m_powerIndicators.begin(), m_powerIndicators.end(), indicator),
        m_powerIndicators.end());
    RemoveDeviceOption(powerIndex, position);
}

void CMainWnd::RemoveDeviceOption(int powerIndex, int position) {
    CContainerUI* powerSwitch = ContainerNamed(m_pm, L"device_power_switch");
    CContainerUI* pageSwitch = ContainerNamed(m_pm, L"device_switch");
    const std::vector<devices::CDeviceOptionUI*> entries = DeviceBarEntries();
    const int entryCount = static_cast<int>(entries.size());
    const int powerCount = powerSwitch != nullptr ? powerSwitch->GetCount() : 0;
    // Any negative index names nothing, not only -1: it must never index the lists.
    const bool hasEntry = position >= 0 && position < entryCount;
    const bool hasIndicator = powerIndex >= 0 && powerIndex < powerCount;
    if (hasEntry) {
        DeselectDeviceOption(position);
        for (devices::CDeviceOptionUI* e : entries) {
            const int p = e->GetDeviceIndex();
            if (p != -1 && p > powerIndex && p < powerCount) {
                e->SetDevicePath(e->GetDevicePath().GetData(), p - 1);
            }
            const int t = e->GetBindTabIndex();
            if (t != -1 && t > position && t < entryCount) {
                const CDuiString tabName =
                    e->GetBindTabName() != nullptr ? e->GetBindTabName() : L"";
                e->BindTab(tabName.GetData(), t - 1);
            }
        }
    }
    if (hasIndicator) {
        powerSwitch->RemoveAt(powerIndex);
    }
    if (hasEntry) {
        m_pageRows.erase(entries[static_cast<std::size_t>(position)]->GetDevice());
        if (pageSwitch != nullptr && position < pageSwitch->GetCount()) {
            // The device goes with its page: its channels close and its threads end here.
            pageSwitch->RemoveAt(position);
        }
        if (CContainerUI* bar = ContainerNamed(m_pm, L"device_select_layout")) {
            bar->Remove(entries[static_cast<std::size_t>(position)]);
        }
    }
}

void CMainWnd::DestroyAllDevicePages() {
    // Every page goes, the first rows' too, so every device's threads end while the window
    // still stands; pages still waiting for their turn are not built any more.
    m_nextPendingPageRow = g_DeviceModelTableCount;
    for (int r = 0; r < g_DeviceModelTableCount; ++r) {
        const DeviceModelRecord& model = g_DeviceModelTable[r];
        const int index = FindHidInterface(model.VendorId, model.ProductId, model.Kind, model.Mode);
        if (index < 0) {
            continue;
        }
        if (const DeviceKindRow* row = KindRowOf(model.Kind)) {
            DestroyDevicePage(index, model.Mode, *row);
        }
    }
}

}  // namespace mainwnd
