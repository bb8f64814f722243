/*
 * Lets skins create the device controls in two ways: by class name through the shared control
 * factory, or by element name through CreateDeviceControl. Each name maps to one class, and the
 * element names are the class names without the leading "C". Both paths hand the caller a new
 * control that has no parent.
 */
#include "devices/DeviceControls.h"

#include "devices/DeviceBarUI.h"
#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "devices/QuenmarkUSBDevice.h"

namespace devices {

using namespace DuiLib;

// Each call pairs a class name with a creation function. A later registration under the same name
// is up to the factory's own rules.
void RegisterDeviceControls() {
    CControlFactory* factory = CControlFactory::GetInstance();
    factory->RegistControl(L"CDeviceBarUI", &CDeviceBarUI::CreateControl);
    factory->RegistControl(L"CDeviceOptionUI", &CDeviceOptionUI::CreateControl);
    factory->RegistControl(L"CQuenmarkUSBDevice", &CQuenmarkUSBDevice::CreateInstance);
    factory->RegistControl(L"CQuenmarkHS6533Device", &CQuenmarkHS6533Device::CreateInstance);
    factory->RegistControl(L"CQuenmarkKeyboardDevice", &CQuenmarkKeyboardDevice::CreateInstance);
    factory->RegistControl(L"CQuenmarkMouseDevice", &CQuenmarkMouseDevice::CreateInstance);
    factory->RegistControl(L"CQuenmarkMousePadDevice", &CQuenmarkMousePadDevice::CreateInstance);
}

// A null element returns null before any comparison is made. Names are compared without regard to
// case, so "devicebar" also creates a bar. Any name not listed returns null.
CControlUI* CreateDeviceControl(LPCTSTR element) {
    if (element == nullptr) {
        return nullptr;
    }
    if (CDuiString::CompareNoCase(element, L"DeviceBar") == 0) {
        return new CDeviceBarUI;
    }
    if (CDuiString::CompareNoCase(element, L"DeviceOption") == 0) {
        return new CDeviceOptionUI;
    }
    if (CDuiString::CompareNoCase(element, L"QuenmarkUSBDevice") == 0) {
        return new CQuenmarkUSBDevice;
    }
    if (CDuiString::CompareNoCase(element, L"QuenmarkHS6533Device") == 0) {
        return new CQuenmarkHS6533Device;
    }
    if (CDuiString::CompareNoCase(element, L"QuenmarkKeyboardDevice") == 0) {
        return new CQuenmarkKeyboardDevice;
    }
    if (CDuiString::CompareNoCase(element, L"QuenmarkMouseDevice") == 0) {
        return new CQuenmarkMouseDevice;
    }
    if (CDuiString::CompareNoCase(element, L"QuenmarkMousePadDevice") == 0) {
        return new CQuenmarkMousePadDevice;
    }
    return nullptr;
}

}  // namespace devices
