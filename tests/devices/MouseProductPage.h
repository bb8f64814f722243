// The product's mouse page built into the main-window stand-in as the main window's page builder
// builds it, with the device set up from its model row.
#pragma once

#include <gtest/gtest.h>

#include "devices/DeviceControls.h"
#include "devices/QuenmarkMouseDevice.h"
#include "macro/MacroControls.h"
#include "pages/PageControls.h"
#include "tests/devices/DeviceFixtures.h"

namespace devtest {

// Builds the page into "device_switch" of host and sets the device up; null on failure.
inline devices::CQuenmarkMouseDevice* BuildMousePage(DeviceMainStandIn& host) {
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
    const DeviceSetup setup = DeviceSetup::FromTables(0);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(setup.pageXml.GetData(), nullptr, &callback, &host.pm());
    EXPECT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
    if (root == nullptr) {
        return nullptr;
    }
    auto* tabs = static_cast<CContainerUI*>(
        host.pm().FindControl(L"device_switch")->GetInterface(L"Container"));
    tabs->Add(root);
    auto* dev = dynamic_cast<devices::CQuenmarkMouseDevice*>(root);
    if (dev == nullptr || host.SetUpDevice(dev, setup) == nullptr) {
        return nullptr;
    }
    return dev;
}

}  // namespace devtest
