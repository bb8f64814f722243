// The product's mouse page built into the main-window stand-in as the main window's page builder
// builds it, with the device set up from its model row.
#pragma once

#include "devices/QuenmarkMouseDevice.h"
#include "tests/devices/ProductPage.h"

namespace devtest {

// Builds the page into "device_switch" of host and sets the device up; null on failure.
inline devices::CQuenmarkMouseDevice* BuildMousePage(DeviceMainStandIn& host) {
    return BuildProductPage<devices::CQuenmarkMouseDevice>(host, 0);
}

}  // namespace devtest
