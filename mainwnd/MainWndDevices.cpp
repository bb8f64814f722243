// Device arrival and removal on the UI thread: the interface the device watch reports is opened
// on (or closed from) the device object of its model, the device-bar entry follows, and a
// keyboard or mouse moves between its cable and its receiver. The cable wins: a receiver that
// comes while the cable is in use changes nothing; a cable that comes takes over at once.
#include "mainwnd/MainWndDevices.h"
#include "devices/DeviceInterfaces.h"
#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "pages/KeySetControlUI.h"
#include "platform/core/Debug.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkUSBDevice;

namespace {

template <typename T>
T* As(CQuenmarkUSBDevice& d) {
    return dynamic_cast<T*>(&d);
}

void KeyboardOpenNotify(CQuenmarkUSBDevice& d, const CDuiString& path, int kind) {
    if (auto* kb = As<devices::CQuenmarkKeyboardDevice>(d)) {
        kb->ReopenHidDevice(path, kind);
    }
}
void KeyboardCloseNotify(CQuenmarkUSBDevice& d, int kind) {
    if (auto* kb = As<devices::CQuenmarkKeyboardDevice>(d)) {
        kb->CloseHidDevice(kind);
    }
}
bool KeyboardNotifyOpen(CQuenmarkUSBDevice& d, int kind) {
    auto* kb = As<devices::CQuenmarkKeyboardDevice>(d);
    return kb != nullptr && kb->IsNotifyOpen(kind);
}

void MouseOpenNotify(CQuenmarkUSBDevice& d, const CDuiString& path, int kind) {
    if (auto* m = As<devices::CQuenmarkMouseDevice>(d)) {
        m->ReopenHidDevice(path, kind);
    }
}
void MouseCloseNotify(CQuenmarkUSBDevice& d, int kind) {
    if (auto* m = As<devices::CQuenmarkMouseDevice>(d)) {
        m->CloseHidDevice(kind);
    }
}
bool MouseNotifyOpen(CQuenmarkUSBDevice& d, int kind) {
    auto* m = As<devices::CQuenmarkMouseDevice>(d);
    return m != nullptr && m->IsNotifyOpen(kind);
}
void MouseLogoLed(CQuenmarkUSBDevice& d, int led) {
    if (auto* m = As<devices::CQuenmarkMouseDevice>(d)) {
        m->SetLogoLedIndex(led);
    }
}

// The mouse pad and the headset share one notification design (one collection, one reader).
void PadOpenNotify(CQuenmarkUSBDevice& d, const CDuiString& path, int) {
    if (auto* p = As<devices::CQuenmarkPadLightDevice>(d)) {
        p->OpenHidDevice(path.GetData());
    }
}
void PadCloseNotify(CQuenmarkUSBDevice& d, int) {
    if (auto* p = As<devices::CQuenmarkPadLightDevice>(d)) {
        p->CloseHidDevice();
    }
}
bool PadNotifyOpen(CQuenmarkUSBDevice& d, int) {
    auto* p = As<devices::CQuenmarkPadLightDevice>(d);
    return p != nullptr && p->IsNotificationOpen();
}

// Link queries a switch to the receiver makes before it reads the power anyway.
constexpr int kLinkQueries = 26;
constexpr DWORD kLinkQueryPauseMs = 50;

}  // namespace

// The device classes.
static const CMainWnd::DeviceKindRow kKindRows[] = {
    {CMainWnd::kKeyboards, HidKindKeyboard, HidKindKeyboardReceiver, L"QuenmarkKeyboardDevice",
     true, true, &KeyboardOpenNotify, &KeyboardCloseNotify, &KeyboardNotifyOpen, nullptr},
    {CMainWnd::kMice, HidKindMouse, HidKindMouseReceiver, L"QuenmarkMouseDevice", true, true,
     &MouseOpenNotify, &MouseCloseNotify, &MouseNotifyOpen, &MouseLogoLed},
    {CMainWnd::kMousePads, HidKindMousePad, 0, L"QuenmarkMousePadDevice", true, false,
     &PadOpenNotify, &PadCloseNotify, &PadNotifyOpen, nullptr},
    {CMainWnd::kHeadsets, HidKindHeadset, 0, L"QuenmarkHS6533Device", false, false, &PadOpenNotify,
     &PadCloseNotify, &PadNotifyOpen, nullptr},
};

const CMainWnd::DeviceKindRow* CMainWnd::KindRowOf(int kind) {
    for (const DeviceKindRow& row : kKindRows) {
        if (kind != 0 && (row.wiredKind == kind || row.receiverKind == kind)) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<CQuenmarkUSBDevice*> CMainWnd::DevicesOf(DeviceClass cls) const {
    std::lock_guard<std::mutex> lock(m_deviceListLock);
    if (cls < 0 || cls >= kDeviceClassCount) {
        return {};
    }
    return m_deviceLists[cls];
}

std::vector<CQuenmarkUSBDevice*> CMainWnd::AllDevices() const {
    std::lock_guard<std::mutex> lock(m_deviceListLock);
    std::vector<CQuenmarkUSBDevice*> all;
    for (const auto& list : m_deviceLists) {
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

bool CMainWnd::IsKnownDevice(WPARAM device) const {
    for (CQuenmarkUSBDevice* d : AllDevices()) {
        if (reinterpret_cast<WPARAM>(d) == device) {
            return true;
        }
    }
    return false;
}

// ---- records ----

bool CMainWnd::IsPairedInterfacePresent(int index) const {
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    const int n = static_cast<int>(m_interfaceList.size());
    if (index < 0 || index >= n) {
        return false;
    }
    const HidInterfaceRecord& a = m_interfaceList[static_cast<std::size_t>(index)];
    if (a.Paired != 1 || a.PairedRow >= n) {
        return false;
    }
    const HidInterfaceRecord& b = m_interfaceList[a.PairedRow];
    return b.PairedRow == index && b.Present != 0 && !b.DevicePath.IsEmpty();
}

HidInterfaceRecord CMainWnd::KeyRecordOf(int index) const {
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    const int n = static_cast<int>(m_interfaceList.size());
    if (index < 0 || index >= n) {
        return HidInterfaceRecord{};
    }
    int at = index;
    HidInterfaceRecord key = m_interfaceList[static_cast<std::size_t>(at)];
    if (key.SubCode == HidSubCodeNotification) {
        // A notification collection stands for its device's command collection.
        for (int i = 0; i < n; ++i) {
            const HidInterfaceRecord& e = m_interfaceList[static_cast<std::size_t>(i)];
            if (e.VendorId == key.VendorId && e.ProductId == key.ProductId && e.Kind == key.Kind &&
                e.SubCode == HidSubCodeCommand) {
                at = i;
                key = e;
                break;
            }
        }
    }
    if ((key.Kind == HidKindKeyboardReceiver || key.Kind == HidKindMouseReceiver) &&
        key.Paired == 1 && key.PairedRow < n && m_interfaceList[key.PairedRow].PairedRow == at) {
        key = m_interfaceList[key.PairedRow];
    }
    return key;
}

bool CMainWnd::HasDeviceOption(int index) {
    if (index < 0 || index >= static_cast<int>(InterfaceListSnapshot().size())) {
        return false;
    }
    const HidInterfaceRecord key = KeyRecordOf(index);
    for (devices::CDeviceOptionUI* entry : DeviceBarEntries()) {
        if (entry->GetDevice() != nullptr && entry->GetDevice()->GetDeviceInfo() == key) {
            return true;
        }
    }
    return false;
}

CQuenmarkUSBDevice* CMainWnd::ServingDevice(const DeviceKindRow& row,
                                            const HidInterfaceRecord& key) const {
    for (CQuenmarkUSBDevice* d : DevicesOf(row.cls)) {
        if (d->GetDeviceInfo() == key) {
            return d;
        }
    }
    return nullptr;
}

int CMainWnd::NotificationEntryOf(CQuenmarkUSBDevice* device, bool receiver) const {
    if (device == nullptr) {
        return -1;
    }
    const HidInterfaceRecord rec = device->GetDeviceInfo();
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    const int n = static_cast<int>(m_interfaceList.size());
    int command = -1;
    for (int i = 0; i < n; ++i) {
        if (m_interfaceList[static_cast<std::size_t>(i)] == rec) {
            command = i;
            break;
        }
    }
    if (command < 0) {
        return -1;
    }
    HidInterfaceRecord owner = m_interfaceList[static_cast<std::size_t>(command)];
    if (receiver) {
        if (owner.Paired != 1 || owner.PairedRow >= n) {
            return -1;
        }
        owner = m_interfaceList[owner.PairedRow];
    }
    for (int i = 0; i < n; ++i) {
        const HidInterfaceRecord& e = m_interfaceList[static_cast<std::size_t>(i)];
        if (e.VendorId == owner.VendorId && e.ProductId == owner.ProductId &&
            e.Kind == owner.Kind && e.SubCode == HidSubCodeNotification) {
            return e.Present != 0 && !e.DevicePath.IsEmpty() ? i : -1;
        }
    }
    return -1;
}

// ---- handlers by class ----

void CMainWnd::OnKeyboardArrived(int index) {
    OnPairedArrived(index, *KindRowOf(HidKindKeyboard));
}
void CMainWnd::OnKeyboardRemoved(int index) {
    core::DebugPrintf("键盘设备丢失\n");
    OnPairedRemoved(index, *KindRowOf(HidKindKeyboard));
}
void CMainWnd::OnMouseArrived(int index) {
    if (const DeviceKindRow* row = KindRowOf(HidKindMouse)) {
        OnPairedArrived(index, *row);
    }
}
void CMainWnd::OnMouseRemoved(int index) {
    core::DebugPrintf("鼠标设备丢失\n");
    if (const DeviceKindRow* row = KindRowOf(HidKindMouse)) {
        OnPairedRemoved(index, *row);
    }
}
void CMainWnd::OnMousePadArrived(int index) {
    if (const DeviceKindRow* row = KindRowOf(HidKindMousePad)) {
        OnSingleArrived(index, *row);
    }
}
void CMainWnd::OnMousePadRemoved(int index) {
    if (const DeviceKindRow* row = KindRowOf(HidKindMousePad)) {
        OnSingleRemoved(index, *row);
    }
}
void CMainWnd::OnHeadsetArrived(int index) {
    OnSingleArrived(index, *KindRowOf(HidKindHeadset));
}
void CMainWnd::OnHeadsetRemoved(int index) {
    OnSingleRemoved(index, *KindRowOf(HidKindHeadset));
}

void CMainWnd::OnPairedArrived(int index, const DeviceKindRow& row) {
    const HidInterfaceRecord e = InterfaceAt(index);
    if (e.SubCode == HidSubCodeNotification) {
        AttachInterfaceToDevices(index, e.Kind);
        return;
    }
    const bool receiver = e.Kind == row.receiverKind;
    if (IsPairedInterfacePresent(index)) {
        // The cable wins: it takes the command channel from the receiver; a receiver that comes
        // while the cable is in use waits.
        if (!receiver) {
            SwitchWirelessMode(index, true);
        }
        return;
    }
    const HidInterfaceRecord key = KeyRecordOf(index);
    CQuenmarkUSBDevice* device = ServingDevice(row, key);
    if (device == nullptr || device->CommandChannel().m_bOpened != 0) {
        return;
    }
    devices::OpenCommandInterface(*device, e.DevicePath, receiver, key, row.takesLinkMode);
    int first = 0, shown = 0;
    FindConnectedOptions(&first, &shown);
    const int position = BarPositionOf(device);
    if (position < 0) {
        return;
    }
    // A receiver's entry waits for its link check to find the device linked.
    if (!receiver) {
        SelectDeviceOption(position, true, shown == 0);
    } else {
        AwaitLinkAnswer(device);
    }
    if (devices::CDeviceOptionUI* entry = device->GetDeviceOption()) {
        entry->StartLinkCheck();
    }
}

void CMainWnd::OnPairedRemoved(int index, const DeviceKindRow& row) {
    const HidInterfaceRecord e = InterfaceAt(index);
    if (e.SubCode == HidSubCodeNotification) {
        DetachInterfaceFromDevices(index, e.Kind);
        return;
    }
    const bool receiver = e.Kind == row.receiverKind;
    const HidInterfaceRecord key = KeyRecordOf(index);
    CQuenmarkUSBDevice* device = ServingDevice(row, key);
    if (IsPairedInterfacePresent(index)) {
        if (!receiver) {
            SwitchWirelessMode(index, false);
        } else if (device != nullptr) {
            if (device->CommandChannel().m_bWireless != 0) {
                // The channel was still on the receiver (the cable's open had failed): the cable
                // that is there takes it now.
                SwitchWirelessMode(e.PairedRow, true);
            } else {
                // The cable keeps the channel; the receiver's interface that went is closed.
                devices::CloseCommandInterface(*device, true);
            }
        }
        return;
    }
    if (device == nullptr) {
        return;
    }
    devices::CloseCommandInterfaces(*device);
    // Key edits that never reached the device go with it: its profile file keeps what the device
    // holds, which is what its next connection finds.
    DropKeyEdits(device);
    DeselectDeviceOption(BarPositionOf(device));
    // Nothing is offered for a device that is gone (whatever the hand-over to another device
    // did); its next connection takes its profile, or reads what it holds, so nothing waits then
    // either.
    if (pages::CKeySetControlUI* page = KeyPageOf(device)) {
        page->SetButtonsEnabled(false);
    }
    OnLinkAnswered(device);  // a device gone answers no link check
}

void CMainWnd::OnSingleArrived(int index, const DeviceKindRow& row) {
    const HidInterfaceRecord e = InterfaceAt(index);
    if (e.SubCode == HidSubCodeNotification) {
        AttachInterfaceToDevices(index, e.Kind);
        return;
    }
    CQuenmarkUSBDevice* device = ServingDevice(row, e);
    if (device == nullptr || device->CommandChannel().m_bOpened != 0) {
        return;
    }
    devices::OpenCommandInterface(*device, e.DevicePath, false, e, row.takesLinkMode);
    int first = 0, shown = 0;
    FindConnectedOptions(&first, &shown);
    const int position = BarPositionOf(device);
    if (position < 0) {
        return;
    }
    SelectDeviceOption(position, true, shown == 0);
    if (devices::CDeviceOptionUI* entry = device->GetDeviceOption()) {
        entry->StartLinkCheck();
    }
}

void CMainWnd::OnSingleRemoved(int index, const DeviceKindRow& row) {
    const HidInterfaceRecord e = InterfaceAt(index);
    if (e.SubCode == HidSubCodeNotification) {
        DetachInterfaceFromDevices(index, e.Kind);
        return;
    }
    CQuenmarkUSBDevice* device = ServingDevice(row, e);
    if (device == nullptr) {
        return;
    }
    devices::CloseCommandInterfaces(*device);
    DeselectDeviceOption(BarPositionOf(device));
}

// ---- notification collections ----

void CMainWnd::AttachInterfaceToDevices(int index, int kind) {
    const DeviceKindRow* row = KindRowOf(kind);
    if (row == nullptr || row->openNotify == nullptr) {
        return;
    }
    const HidInterfaceRecord e = InterfaceAt(index);
    const HidInterfaceRecord key = KeyRecordOf(index);
    for (CQuenmarkUSBDevice* d : DevicesOf(row->cls)) {
        const HidInterfaceRecord rec = d->GetDeviceInfo();
        if (rec.VendorId != key.VendorId || rec.ProductId != key.ProductId ||
            rec.Kind != key.Kind || row->notifyOpen(*d, kind)) {
            continue;
        }
        row->openNotify(*d, e.DevicePath, kind);
        if (kind == HidKindKeyboard) {
            m_wiredNotifyPath = e.DevicePath;
        } else if (kind == HidKindKeyboardReceiver) {
            m_receiverNotifyPath = e.DevicePath;
        }
    }
}

void CMainWnd::DetachInterfaceFromDevices(int index, int kind) {
    const DeviceKindRow* row = KindRowOf(kind);
    if (row == nullptr || row->closeNotify == nullptr) {
        return;
    }
    // The receiver's collections are closed as the cable's are: a receiver plugged in again is
    // then attached afresh.
    const HidInterfaceRecord key = KeyRecordOf(index);
    for (CQuenmarkUSBDevice* d : DevicesOf(row->cls)) {
        const HidInterfaceRecord rec = d->GetDeviceInfo();
        if (rec.VendorId != key.VendorId || rec.ProductId != key.ProductId ||
            rec.Kind != key.Kind || !row->notifyOpen(*d, kind)) {
            continue;
        }
        row->closeNotify(*d, kind);
    }
}

// ---- the link switch ----

bool CMainWnd::SwitchWirelessMode(int wiredIndex, bool cableCame) {
    const HidInterfaceRecord wired = InterfaceAt(wiredIndex);
    if (wired.Paired != 1) {
        return false;
    }
    const HidInterfaceRecord partner = InterfaceAt(wired.PairedRow);
    CQuenmarkUSBDevice* device = nullptr;
    for (devices::CDeviceOptionUI* entry : DeviceBarEntries()) {
        CQuenmarkUSBDevice* d = entry->GetDevice();
        if (d != nullptr && (d->GetDeviceInfo() == wired || d->GetDeviceInfo() == partner)) {
            device = d;
            break;
        }
    }
    if (device == nullptr) {
        return false;
    }
    // The target follows the event: the cable that came, or the receiver when the cable went
    // (and the cable's interface is closed with it).
    const bool toReceiver = !cableCame;
    const CDuiString& path = toReceiver ? partner.DevicePath : wired.DevicePath;
    if (!devices::SwitchCommandInterface(*device, path, toReceiver, toReceiver)) {
        return false;
    }
    CHidCommandChannel& ch = device->CommandChannel();
    devices::CDeviceOptionUI* entry = device->GetDeviceOption();
    if (toReceiver) {
        // The link questions and the power read go to the entry's thread: a receiver that takes
        // its time to find the device does not hold the window meanwhile.
        if (device->IsPowerDisplayed() != 0 &&
            (entry == nullptr || !entry->AskPowerAfterLink(kLinkQueries, kLinkQueryPauseMs))) {
            for (int i = 0; i < kLinkQueries && !ch.QueryLinkStatus(); ++i) {
                core::Sleep(kLinkQueryPauseMs);
                if (i + 1 < kLinkQueries) {
                    core::DebugPrintf("获取2.4G模式失败\n");
                }
            }
            core::DebugPrintf("获取2\n");
            device->QueryPowerStatus();
        }
        if (entry != nullptr) {
            entry->StartReceiverCheck(devices::CDeviceOptionUI::kReceiverFirstWatchMs);
        }
    } else {
        if (entry != nullptr) {
            entry->StartLinkCheck();
            msg::SendMessage(m_hWnd, WM_DEVICE_LINK_MODE_MSG,
                             static_cast<WPARAM>(device->GetTableIndex()), 1);
        }
        if (device->IsPowerDisplayed() != 0) {
            device->QueryPowerStatus();
        }
    }
    return true;
}

void CMainWnd::OnDeviceLinkModeChanged(WPARAM tableIndex, LPARAM link) {
    // The entry is found through its device: a page that failed to build shifts nothing.
    int position = -1;
    const std::vector<devices::CDeviceOptionUI*> entries = DeviceBarEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CQuenmarkUSBDevice* d = entries[i]->GetDevice();
        if (d != nullptr && static_cast<WPARAM>(d->GetTableIndex()) == tableIndex) {
            position = static_cast<int>(i);
            break;
        }
    }
    if (link == 0) {
        DeselectDeviceOption(position);
        core::DebugPrintf("2.4gcesvdfherhue 1\n");
    } else if (link == 1) {
        int first = 0, shown = 0;
        FindConnectedOptions(&first, &shown);
        if (position >= 0 && !entries[static_cast<std::size_t>(position)]->IsShown()) {
            SelectDeviceOption(position, true, shown == 0);
        }
    }
    if (position >= 0) {
        OnLinkAnswered(entries[static_cast<std::size_t>(position)]->GetDevice());
    }
}

}  // namespace mainwnd
