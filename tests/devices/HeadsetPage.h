// The product's headset and mouse pad pages built into the main-window stand-in as the main
// window's page builder builds them, with the device set up from its model row.
#pragma once

#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "tests/devices/ProductPage.h"

namespace devtest {

inline constexpr int kHeadsetRow = 3;
inline constexpr int kMousePadRow = 2;

inline devices::CQuenmarkHS6533Device* BuildHeadsetPage(DeviceMainStandIn& host) {
    return BuildProductPage<devices::CQuenmarkHS6533Device>(host, kHeadsetRow);
}

inline devices::CQuenmarkMousePadDevice* BuildMousePadPage(DeviceMainStandIn& host) {
    return BuildProductPage<devices::CQuenmarkMousePadDevice>(host, kMousePadRow);
}

}  // namespace devtest
