// The device folder's part of start-up and of every window that builds device skins: registering
// its classes with the control factory and answering the skin elements that create device
// objects.
#pragma once

#include "platform/ui/UIlib.h"

namespace devices {

// Puts "CDeviceBarUI", "CDeviceOptionUI", "CQuenmarkUSBDevice", "CQuenmarkHS6533Device",
// "CQuenmarkKeyboardDevice" and "CQuenmarkMousePadDevice" in the control factory.
void RegisterDeviceControls();

// The device folder's answer for a skin element (names compared without regard to case):
// "DeviceBar", "DeviceOption", "QuenmarkUSBDevice", "QuenmarkHS6533Device",
// "QuenmarkKeyboardDevice" and "QuenmarkMousePadDevice" create empty controls; null for any other
// name.
DuiLib::CControlUI* CreateDeviceControl(LPCTSTR element);

}  // namespace devices
