// A product device page built into the main-window stand-in as the main window's page builder
// builds it, from the page of its model row, with the device set up from that row.
#pragma once

#include <gtest/gtest.h>

#include "tests/devices/DeviceFixtures.h"

namespace devtest {

// Builds the page of the model row into "device_switch" of host and sets the device up; null on
// failure or when the page's root is not a T.
template <typename T>
T* BuildProductPage(DeviceMainStandIn& host, int row) {
    ProductControls callback(&host.pm());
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

}  // namespace devtest
