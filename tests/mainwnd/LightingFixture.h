// The main window (headless, product skin, virtual clock, temporary XDG folders) with device
// pages of the product skin in "device_switch", their entries in "device_select_layout" and the
// devices in the window's lists, as the device bar puts them there; command channels opened to
// simulated devices.
#pragma once

#include <memory>
#include <string>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkUSBDevice.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/mainwnd/DeviceBarFixture.h"

namespace mainwndtest {

// Builds elements as the main window's builder does.
struct WndBuilderCallback : IDialogBuilderCallback {
    CMainWnd* wnd = nullptr;
    CControlUI* CreateControl(LPCTSTR element) override { return wnd->CreateControl(element); }
};

// The set-up the page builder gives a device of the row, its device-bar entry (hidden), and its
// place in the window's lists.
inline void SetUpWndDevice(CMainWnd& wnd, devices::CQuenmarkUSBDevice* device, int row,
                           int ledCount = -1) {
    CPaintManagerUI* pm = UiDriver::Manager(wnd.GetHWND());
    const DeviceModelRecord& m = g_DeviceModelTable[row];
    const DevicePageRecord& p = g_DevicePageTable[row];
    device->SetPageXml(p.PageXml);
    device->SetNotifyWindow(wnd.GetHWND());
    device->SetKeyCount(p.KeyCount);
    device->SetLedCount(ledCount >= 0 ? ledCount : p.LedCount);
    device->SetTableIndex(row);
    device->SetPowerDisplayed(0);
    device->SetProfileName(L"profile_0");
    device->SetModelName(m.ModelName);
    device->SetPowerIndicator(nullptr);
    for (const HidInterfaceRecord& r : g_HidInterfaceTable) {
        if (r.VendorId == m.VendorId && r.ProductId == m.ProductId && r.Kind == m.Kind &&
            r.SubCode == HidSubCodeCommand) {
            device->SetDeviceInfo(r);
            break;
        }
    }
    device->SetDeviceType(m.Kind, 0);
    device->SetDeviceIndex(m.DeviceIndex);
    device->SetLightConfigName(p.LightConfigName);
    device->InitDeviceControls();
    device->UpdateProfilePaths();
    device->ApplyProfileData();

    WndBuilderCallback callback;
    callback.wnd = &wnd;
    CDialogBuilder builder;
    CControlUI* built =
        builder.Create(L"XML\\CustomControlXML\\DeviceOption.xml", nullptr, &callback, pm, nullptr);
    auto* entry = dynamic_cast<devices::CDeviceOptionUI*>(built);
    ASSERT_NE(entry, nullptr) << builder.GetLastError().ToUtf8();
    static_cast<CContainerUI*>(pm->FindControl(L"device_select_layout")->GetInterface(L"Container"))
        ->Add(entry);
    entry->SetDeviceKind(m.Kind, 0);
    entry->SetDeviceName(m.ModelName);
    entry->SetGroup(m.OptionGroup);
    entry->SetVisible(false);
    entry->SetDevice(device);
    wnd.DeviceListsShared().Add(m.Kind, device);
}

inline CContainerUI* DeviceTabs(CMainWnd& wnd) {
    return static_cast<CContainerUI*>(UiDriver::Manager(wnd.GetHWND())
                                          ->FindControl(L"device_switch")
                                          ->GetInterface(L"Container"));
}

// Builds the product page of a model row into "device_switch" and sets the device up.
template <typename T>
T* AddWndProductPage(CMainWnd& wnd, int row) {
    WndBuilderCallback callback;
    callback.wnd = &wnd;
    CDialogBuilder builder;
    const CDuiString xml = g_DevicePageTable[row].PageXml;
    CControlUI* root =
        builder.Create(xml.GetData(), nullptr, &callback, UiDriver::Manager(wnd.GetHWND()));
    EXPECT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
    auto* dev = dynamic_cast<T*>(root);
    if (dev == nullptr) {
        delete root;
        return nullptr;
    }
    DeviceTabs(wnd)->Add(dev);
    SetUpWndDevice(wnd, dev, row);
    return dev;
}

// Shows the device's entry and makes it the only selected one: the current device.
inline void MakeWndCurrent(CMainWnd& wnd, devices::CQuenmarkUSBDevice* device) {
    auto* bar = static_cast<CContainerUI*>(UiDriver::Manager(wnd.GetHWND())
                                               ->FindControl(L"device_select_layout")
                                               ->GetInterface(L"Container"));
    for (int i = 0; i < bar->GetCount(); ++i) {
        if (auto* e = dynamic_cast<devices::CDeviceOptionUI*>(bar->GetItemAt(i))) {
            e->SelectDevice(false);
        }
    }
    devices::CDeviceOptionUI* entry = device->GetDeviceOption();
    ASSERT_NE(entry, nullptr);
    entry->SetVisible(true);
    entry->SelectDevice(true);
    ASSERT_EQ(wnd.GetCurrentDevice(), device);
}

// Opens the device's command channel to a simulated collection.
inline bool OpenDeviceChannel(devices::CQuenmarkUSBDevice* device, const std::string& path,
                              bool receiver) {
    CHidCommandChannel& ch = device->CommandChannel();
    CSingleLock lock(&ch.m_ioLock);
    CHidDevice& hid = receiver ? ch.m_receiverHid : ch.m_wiredHid;
    const std::wstring wide = CDuiString::FromUtf8(path).str();
    if (hid.Open(wide.c_str(), TRUE, TRUE, TRUE, FALSE) == FALSE) {
        return false;
    }
    ch.m_bOpened = 1;
    ch.SetLinkMode(receiver ? 2 : 1);
    return true;
}

inline void CloseDeviceChannel(devices::CQuenmarkUSBDevice* d) {
    CHidCommandChannel& ch = d->CommandChannel();
    ch.m_bOpened = 0;
    CSingleLock lock(&ch.m_ioLock);
    ch.m_wiredHid.Close();
    ch.m_receiverHid.Close();
}

// The window of the device-bar tests (no watch thread: the tests run its passes), whose own
// device objects connect to the simulated devices the tests plug in.
class LightingWndTest : public DeviceBarTest {
protected:
    void SetUp() override {
        DeviceBarTest::SetUp();
        OpenWindow();
    }
    void TearDown() override {
        for (devices::CQuenmarkUSBDevice* d : opened_) {
            CloseDeviceChannel(d);
        }
        DeviceBarTest::TearDown();
    }
    template <typename T>
    T* AddProductPage(int row) {
        return AddWndProductPage<T>(*wnd_, row);
    }
    // A device object without a page (the test's own class), added to "device_switch".
    template <typename T>
    T* AddBareDevice(int row, int ledCount) {
        auto* dev = new T;
        DeviceTabs(*wnd_)->Add(dev);
        SetUpWndDevice(*wnd_, dev, row, ledCount);
        return dev;
    }
    bool OpenChannel(devices::CQuenmarkUSBDevice* device, const std::string& path, bool receiver) {
        if (!OpenDeviceChannel(device, path, receiver)) {
            return false;
        }
        opened_.push_back(device);
        return true;
    }
    void MakeCurrent(devices::CQuenmarkUSBDevice* device) { MakeWndCurrent(*wnd_, device); }
    // The window's own device of a class whose command channel is open; null when none is.
    devices::CQuenmarkUSBDevice* Connected(CMainWnd::DeviceClass cls) {
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(cls)) {
            if (d->CommandChannel().IsOpen() != 0) {
                return d;
            }
        }
        return nullptr;
    }

    std::vector<devices::CQuenmarkUSBDevice*> opened_;
};

}  // namespace mainwndtest
