// A stand-in for the main window in the device tests: a headless window whose builder callback
// makes the device objects (the device folder's answer) and the pages' and macro editor's
// elements and sub-page placeholders (their folders' answers); a device bar "device_select_layout"
// of entries built from the entry skin; the set-up order the main window's page builder follows for
// a device; the opening of a device's command interface as a device's arrival does it; and the
// notify window every device reports to, which records the device messages 0x0D00-0x0D07 and
// answers them: 0x0D03 shows or hides the entry of the row, 0x0D05 to 0x0D07 go to the hooks a test
// sets (the keyboard's notify code, preset colour and light switch).
//
// The test drives everything on its own thread (the UI thread) with the virtual clock; device
// worker threads reach it only through posted work.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/DeviceControls.h"
#include "devices/DeviceInterfaces.h"
#include "devices/DeviceMessages.h"
#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkUSBDevice.h"
#include "macro/MacroControls.h"
#include "pages/PageControls.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"
#include "tables/DeviceTables.h"

namespace devtest {

using namespace DuiLib;

struct DeviceMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const DeviceMessage&) const = default;
};

// What the page builder gives one device, from the device tables' row unless a test changes it.
struct DeviceSetup {
    int row = 0;  // model row = device-bar position = bound tab page
    CDuiString pageXml;
    int keyCount = 0;
    int ledCount = 0;
    int powerDisplayed = 0;
    CDuiString profileName = L"profile_0";
    CDuiString modelName;
    HidInterfaceRecord record;
    int deviceIndex = 0;
    CDuiString lightConfigName;
    int kind = 0;
    int subKind = 0;
    CDuiString group;
    CDuiString powerSwitch;

    // The row's values; the interface record is the model's wired command collection.
    static DeviceSetup FromTables(int row) {
        DeviceSetup s;
        s.row = row;
        const DeviceModelRecord& m = g_DeviceModelTable[row];
        const DevicePageRecord& p = g_DevicePageTable[row];
        s.pageXml = p.PageXml;
        s.keyCount = p.KeyCount;
        s.ledCount = p.LedCount;
        s.powerDisplayed = p.PowerDisplayed;
        s.modelName = m.ModelName;
        s.deviceIndex = m.DeviceIndex;
        s.lightConfigName = p.LightConfigName;
        s.kind = m.Kind;
        s.group = m.OptionGroup;
        s.powerSwitch = m.PowerSwitchName;
        for (const HidInterfaceRecord& r : g_HidInterfaceTable) {
            if (r.VendorId == m.VendorId && r.ProductId == m.ProductId && r.Kind == m.Kind &&
                r.SubCode == HidSubCodeCommand) {
                s.record = r;
                break;
            }
        }
        return s;
    }
};

// What the main window's builder makes of an element: a device object, else a page's element,
// else a macro editor's element; null for the library's own.
inline CControlUI* CreateProductControl(LPCTSTR element, CPaintManagerUI* pm) {
    if (CControlUI* c = devices::CreateDeviceControl(element)) {
        return c;
    }
    if (CControlUI* c = pages::CreatePageControl(element, pm)) {
        return c;
    }
    return macro::CreateMacroControl(element, pm);
}

// A builder callback answering as the main window's builder does.
struct ProductControls : IDialogBuilderCallback {
    explicit ProductControls(CPaintManagerUI* p) : pm(p) {}
    CControlUI* CreateControl(LPCTSTR element) override {
        return CreateProductControl(element, pm);
    }
    CPaintManagerUI* pm;
};

class DeviceMainStandIn : public WindowImplBase {
public:
    // body: the skin inside the window's root (device pages as device elements with their
    // "SelectPanel", tab layouts and sub-page placeholders); the device bar comes first.
    explicit DeviceMainStandIn(std::string body, int cx = 1000, int cy = 400)
        : m_body(std::move(body)), m_cx(cx), m_cy(cy) {}
    ~DeviceMainStandIn() override {
        if (GetHWND() != nullptr) {
            DestroyWindow();
        }
    }

    // Registers the folders' classes and opens the window.
    bool Open() {
        pages::RegisterPageControls();
        macro::RegisterMacroControls();
        devices::RegisterDeviceControls();
        return Create(nullptr, L"device main stand-in", WS_POPUP, 0) != nullptr;
    }
    CPaintManagerUI& pm() { return m_pm; }
    HWND NotifyWindow() const { return GetHWND(); }

    template <typename T>
    T* Find(const wchar_t* name) {
        return dynamic_cast<T*>(m_pm.FindControl(name));
    }

    // The device-bar entry of a device set up with SetUpDevice: built from the entry skin into
    // "device_select_layout", then given the device as the page builder and the device bar do.
    devices::CDeviceOptionUI* SetUpDevice(devices::CQuenmarkUSBDevice* device,
                                          const DeviceSetup& s) {
        device->SetPageXml(s.pageXml);
        device->SetNotifyWindow(NotifyWindow());
        device->SetKeyCount(s.keyCount);
        device->SetLedCount(s.ledCount);
        device->SetTableIndex(s.row);
        device->SetPowerDisplayed(s.powerDisplayed);
        device->SetProfileName(s.profileName);
        device->SetModelName(s.modelName);
        device->SetPowerIndicator(nullptr);
        device->SetDeviceInfo(s.record);
        device->SetDeviceIndex(s.deviceIndex);
        device->SetLightConfigName(s.lightConfigName);
        device->InitDeviceControls();

        auto* bar = static_cast<CContainerUI*>(
            m_pm.FindControl(L"device_select_layout")->GetInterface(L"Container"));
        CDialogBuilder builder;
        ProductControls callback(&m_pm);
        CControlUI* built = builder.Create(L"XML\\CustomControlXML\\DeviceOption.xml", nullptr,
                                           &callback, &m_pm, nullptr);
        EXPECT_NE(built, nullptr) << builder.GetLastError().ToUtf8();
        auto* entry = dynamic_cast<devices::CDeviceOptionUI*>(built);
        if (entry == nullptr) {
            return nullptr;
        }
        bar->Add(entry);
        entry->SetDeviceKind(s.kind, s.subKind);
        entry->SetDeviceName(s.modelName);
        entry->SetGroup(s.group);
        entry->BindTab(L"device_switch", s.row);
        entry->SetDevicePath(s.powerSwitch, s.row);
        entry->SetVisible(false);
        entry->SetDevice(device);
        entry->SetStatusControl(device->GetSelectPanel());
        return entry;
    }

    // A command collection arrives: opened on the device's command channel under its I/O lock
    // (receiver: link mode 2, wired: 1); a wired arrival shows the entry (selected when no entry
    // was shown), a receiver's waits for the link; the entry's link check starts. False when the
    // open failed (the check starts anyway).
    bool OpenCommandInterface(devices::CQuenmarkUSBDevice* device, const CDuiString& path,
                              bool receiver) {
        const bool opened =
            devices::OpenCommandInterface(*device, path, receiver, device->GetDeviceInfo());
        devices::CDeviceOptionUI* entry = device->GetDeviceOption();
        if (entry != nullptr) {
            if (!receiver) {
                // Shown, and selected when it is the only one shown.
                const bool noneShown = !AnyEntryShown();
                entry->SetVisible(true);
                if (noneShown) {
                    entry->SelectDevice(true);
                }
            }
            entry->StartLinkCheck();
        }
        return opened;
    }

    // A notification collection arrives or goes: handed to the device class's own opening and
    // closing (set by the tests of each class), with the path and the interface's kind.
    std::function<void(devices::CQuenmarkUSBDevice*, const CDuiString& path, int kind)>
        openNotification;
    std::function<void(devices::CQuenmarkUSBDevice*, int kind)> closeNotification;
    void AttachNotificationInterface(devices::CQuenmarkUSBDevice* device, const CDuiString& path,
                                     int kind) {
        if (openNotification) {
            openNotification(device, path, kind);
        }
    }
    void DetachNotificationInterface(devices::CQuenmarkUSBDevice* device, int kind) {
        if (closeNotification) {
            closeNotification(device, kind);
        }
    }

    // The command collection went: channel closed, both interfaces closed under the I/O lock.
    void CloseCommandInterface(devices::CQuenmarkUSBDevice* device) {
        devices::CloseCommandInterfaces(*device);
    }

    bool AnyEntryShown() {
        for (devices::CDeviceOptionUI* e : Entries()) {
            if (e->IsShown()) {
                return true;
            }
        }
        return false;
    }
    std::vector<devices::CDeviceOptionUI*> Entries() {
        std::vector<devices::CDeviceOptionUI*> out;
        auto* bar = static_cast<CContainerUI*>(
            m_pm.FindControl(L"device_select_layout")->GetInterface(L"Container"));
        for (int i = 0; i < bar->GetCount(); ++i) {
            if (auto* e = dynamic_cast<devices::CDeviceOptionUI*>(bar->GetItemAt(i))) {
                out.push_back(e);
            }
        }
        return out;
    }
    devices::CDeviceOptionUI* EntryOfRow(int row) {
        for (devices::CDeviceOptionUI* e : Entries()) {
            if (e->GetBindTabIndex() == row) {
                return e;
            }
        }
        return nullptr;
    }

    // Messages 0x0D00-0x0D07 received, in order.
    std::vector<DeviceMessage> messages;
    std::vector<DeviceMessage> MessagesOf(UINT message) const {
        std::vector<DeviceMessage> out;
        for (const DeviceMessage& m : messages) {
            if (m.message == message) {
                out.push_back(m);
            }
        }
        return out;
    }
    std::function<void(devices::CQuenmarkUSBDevice*, WORD code)> onNotifyCode;
    std::function<void(int preset)> onPresetColour;
    std::function<void(devices::CQuenmarkUSBDevice*, bool on)> onLightEnabled;

    CDuiString GetSkinFile() override {
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window size=\"" + std::to_string(m_cx) +
            "," + std::to_string(m_cy) +
            "\"><VerticalLayout name=\"root\" bkcolor=\"#FF101216\">"
            "<HorizontalLayout name=\"device_select_layout\" height=\"84\" childpadding=\"4\"/>" +
            m_body + "</VerticalLayout></Window>";
        return CDuiString::FromUtf8(xml);
    }
    LPCTSTR GetWindowClassName() const override { return L"DeviceMainStandIn"; }
    CControlUI* CreateControl(LPCTSTR element) override {
        return CreateProductControl(element, &m_pm);
    }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (uMsg < devices::WM_DEVICE_PROFILE_MSG || uMsg > devices::WM_DEVICE_LIGHT_ENABLED_MSG) {
            return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        }
        bHandled = TRUE;
        messages.push_back({uMsg, wParam, lParam});
        auto* device = reinterpret_cast<devices::CQuenmarkUSBDevice*>(wParam);
        switch (uMsg) {
            case devices::WM_DEVICE_LINK_MODE_MSG:
                if (devices::CDeviceOptionUI* e = EntryOfRow(static_cast<int>(wParam))) {
                    if (lParam == 0 && e->IsShown()) {
                        e->SetVisible(false);
                    } else if (lParam == 1 && !e->IsShown()) {
                        e->SetVisible(true);
                    }
                }
                break;
            case devices::WM_DEVICE_NOTIFY_MSG:
                if (device != nullptr && onNotifyCode) {
                    onNotifyCode(device, static_cast<WORD>(lParam));
                }
                break;
            case devices::WM_DEVICE_PRESET_COLOR_MSG:
                if (onPresetColour) {
                    onPresetColour(static_cast<int>(lParam));
                }
                break;
            case devices::WM_DEVICE_LIGHT_ENABLED_MSG:
                if (device != nullptr && onLightEnabled) {
                    onLightEnabled(device, lParam == 0x0801);
                }
                break;
            default:
                break;
        }
        return 0;
    }

private:
    std::string m_body;
    int m_cx;
    int m_cy;
};

}  // namespace devtest
