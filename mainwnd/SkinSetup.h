// Pointing the toolkit at the product skin: the skin folder under the install folder, the
// resource index "res.xml", the shared fonts and styles, and the control factory's classes.
#pragma once

#include "platform/ui/UIlib.h"

namespace mainwnd {

// The class names the control factory answers for the product skin, in registration order.
// Classes that do not exist yet keep their place in the table and are registered by their
// folders' registration calls once they do.
inline constexpr const wchar_t* kFactoryClassNames[] = {
    L"CCircleProgressUI",
    L"CChartViewUI",
    L"CWndUI",
    L"CSelectPanelUI",
    L"CDeviceKeyButtonUI",
    L"CCloudShareListItemUI",
    L"CUpdateInfoListItemUI",
    L"CDeviceOptionUI",
    L"CMpDevicePowerUI",
    L"CComboEditContainerElementUI",
    L"CHandImgButtonUI",
    L"CHandImgSelectButtonUI",
    L"CRedioMacroButtonUI",
    L"CAudioRecordUI",
    L"CLightControlUI",
    L"CMacroControlUI",
    L"CMacroControlLeftUI",
    L"CKeySetControlUI",
    L"CDeviceProfileUI",
    L"CShootControlUI",
    L"CMagicControlUI",
    L"CVoice6533ControlUI",
    L"CQuenmarkUSBDevice",
    L"CQuenmarkMousePadDevice",
    L"CQuenmarkHS6533Device",
};

// Sets the resource path (install folder + "skin/"), loads "res.xml" and the shared skin
// resources and registers the control classes. False when the skin cannot be used (no
// "res.xml" or no main skin in it).
bool SetupSkinResources();

// The device elements of the control builder: the device classes' answer for a skin element
// (the page root of each device). Null for any other name, and for every name until the device
// classes exist.
DuiLib::CControlUI* CreateDeviceControl(LPCTSTR element);

}  // namespace mainwnd
