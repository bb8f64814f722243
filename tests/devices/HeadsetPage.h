// A product device page (the headset's, the mouse pad's) built into the main-window stand-in as
// the main window's page builder builds it, with the device set up from its model row.
#pragma once

#include <gtest/gtest.h>

#include "devices/DeviceControls.h"
#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "macro/MacroControls.h"
#include "pages/PageControls.h"
#include "tests/devices/DeviceFixtures.h"

namespace devtest {

inline constexpr int kHeadsetRow = 3;
inline constexpr int kMousePadRow = 2;

// Builds the page of the model row into "device_switch" of host and sets the device up; null on
// failure or when the page's root is not a T.
template <typename T>
T* BuildProductPage(DeviceMainStandIn& host, int row) {
    struct Callback : IDialogBuilderCallback {
        CPaintManagerUI* pm = nullptr;
        CControlUI* CreateControl(LPCTSTR element) override {
            if (CControlUI* c = devices::CreateDeviceControl(element)) {
                return c;
            }
            if (CControlUI* c = pages::CreatePageControl(element, pm)) {
                return c;
            }
            return macro::CreateMacroControl(element, pm);
        }
    } callback;
    callback.pm = &host.pm();
    const DeviceSetup setup = DeviceSetup::FromTables(row);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(setup.pageXml.GetData(), nullptr, &callback, &host.pm());
    EXPECT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
    if (root == nullptr) {
        return nullptr;
    }
    auto* tabs = static_cast<CContainerUI*>(
        host.pm().FindControl(L"device_switch")->GetInterface(L"Container"));
    tabs->Add(root);
    auto* dev = dynamic_cast<T*>(root);
    if (dev == nullptr || host.SetUpDevice(dev, setup) == nullptr) {
        return nullptr;
    }
    return dev;
}

inline devices::CQuenmarkHS6533Device* BuildHeadsetPage(DeviceMainStandIn& host) {
    return BuildProductPage<devices::CQuenmarkHS6533Device>(host, kHeadsetRow);
}

inline devices::CQuenmarkMousePadDevice* BuildMousePadPage(DeviceMainStandIn& host) {
    return BuildProductPage<devices::CQuenmarkMousePadDevice>(host, kMousePadRow);
}

}  // namespace devtest
