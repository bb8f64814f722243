// The main window's table of device classes: what differs between keyboards, mice, mouse pads and
// headsets when their pages are built and their interfaces come and go. One row per class; the
// arrival, removal and page code is written once over it.
#pragma once

#include "devices/QuenmarkUSBDevice.h"
#include "mainwnd/MainWnd.h"

namespace mainwnd {

struct CMainWnd::DeviceKindRow {
    DeviceClass cls;
    WORD wiredKind;
    WORD receiverKind;              // 0: the class has one link only
    const wchar_t* classInterface;  // the device control's interface name for its class
    bool setsTableIndex;            // the headset's device keeps its initial table index
    bool takesLinkMode;             // the command channel is told wired or receiver
    // The class's notification collections (null: the class has none to open).
    void (*openNotify)(devices::CQuenmarkUSBDevice& device, const CDuiString& path, int kind);
    void (*closeNotify)(devices::CQuenmarkUSBDevice& device, int kind);
    bool (*notifyOpen)(devices::CQuenmarkUSBDevice& device, int kind);
    // Mice: the LED shown on the logo button.
    void (*setLogoLed)(devices::CQuenmarkUSBDevice& device, int led);
};

}  // namespace mainwnd
