// The device object of the lit mouse pad (device kind 3, 15 LEDs, no keys, no macros). On the code
// it shares with the headset (QuenmarkPadLightDevice.h: the 21-byte settings block, the power
// read, the 0x0401 re-read, the light thread with ripple and reactive) it adds its page binding,
// the layout read of its connection and its wave. Its light is only painted on the device
// picture: nothing goes to the pad.
//
// The page binds "mousepad_device_key_light" (its "light_n" buttons; it becomes the picture), the
// profile bar "DeviceProfileItem" (whose selected profile becomes the device's) and the lighting
// page "LightControlItem" (the pad's mode names). A mode without a mode-code entry (no
// "default_light.json") is written as its own number; a mode above 8 as mode 0's code.
#pragma once

#include "devices/QuenmarkPadLightDevice.h"
#include "link/Profiledata.h"

namespace devices {

class CQuenmarkMousePadDevice : public CQuenmarkPadLightDevice {
public:
    static constexpr int kDeviceType = 3;
    static constexpr int kLedCount = 15;

    CQuenmarkMousePadDevice();
    ~CQuenmarkMousePadDevice() override;

    static DuiLib::CControlUI* CreateInstance();
    LPCTSTR GetClass() const override { return L"QuenmarkMousePadDevice"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // ---- the device interface ----
    // InitDevicePage.
    int InitDeviceControls() override;
    // The layout read, the profile, the pages, then the light thread (re)started.
    void ConnectDevice(int first) override;
    // Paths, the profile file, the light state from it; 1.
    int ApplyProfileData() override;

    // ---- own operations ----
    // Binds the page (see above). 0 with an empty page or no picture container.
    int InitDevicePage();
    // 0x01, 0x03 into the information block, 0x02, when the channel is open; results ignored.
    void ReadDeviceLayout();
    // The mouse's wave over every LED in order: LED i at index + 7 i of the wave curve (one
    // colour) or of the colour wheel (MultiColor).
    int LightEffectWave() override;

    CBasicProfiledata& Profile() { return m_profile; }
    const DeviceInfoBlock& DeviceInfo() const { return m_deviceInfo; }

private:
    CBasicProfiledata& ProfileData() override { return m_profile; }

    CBasicProfiledata m_profile;
};

}  // namespace devices
