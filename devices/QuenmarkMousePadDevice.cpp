/*
 * Defines the lit mouse pad on top of the shared pad light device, adding its page binding, its
 * connection steps and its wave effect. Connecting runs in a fixed order: the layout is read over
 * the channel, the profile file is loaded into the light state, the profile is mended, the pages
 * are refreshed, and only then is the light thread restarted, so the thread's first pass draws the
 * loaded state. The wave fills the shared LED colour array under the LED lock; the base class's
 * light cycle calls it for mode 0.
 */
#include "devices/QuenmarkMousePadDevice.h"

#include "pages/LightControlUI.h"

namespace devices {

using namespace DuiLib;

namespace {

// index wrapped once below limit (the first index and each step of the wave).
int Wrapped(int index, int limit) {
    return index >= limit ? index - limit : index;
}

}  // namespace

CQuenmarkMousePadDevice::CQuenmarkMousePadDevice()
    : CQuenmarkPadLightDevice(kDeviceType, PadSettingsBlock::UnknownModeRule::AsModeZero,
                              "mousepad notify", "mousepad light") {
    m_profile.SetDefaultProfilePath(GetDefaultDataFile());
}

CQuenmarkMousePadDevice::~CQuenmarkMousePadDevice() {
    // Before the members go: the light thread calls this class's wave.
    StopLightThread();
    CloseHidDevice();
}

CControlUI* CQuenmarkMousePadDevice::CreateInstance() {
    return new CQuenmarkMousePadDevice;
}

LPVOID CQuenmarkMousePadDevice::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"QuenmarkMousePadDevice") {
        return this;
    }
    return CQuenmarkUSBDevice::GetInterface(pstrName);
}

// ---- page binding ----

int CQuenmarkMousePadDevice::InitDeviceControls() {
    return InitDevicePage();
}

int CQuenmarkMousePadDevice::InitDevicePage() {
    SetDeviceType(kDeviceType, GetDeviceModel());
    // With no page markup nothing is bound and the LED state is emptied, so the light thread has
    // no LEDs to fill; the result is 0.
    if (m_pageXml.IsEmpty()) {
        ClearPageBinding();
        return 0;
    }
    return BindLightPages(L"mousepad_device_key_light") ? 1 : 0;
}

// ---- connection and profile ----

void CQuenmarkMousePadDevice::ReadDeviceLayout() {
    if (!m_channel.IsOpen()) {
        return;
    }
    m_channel.BeginTransaction();
    m_channel.ReadDeviceInfo(&m_deviceInfo);
    m_channel.EndTransaction(1);
}

void CQuenmarkMousePadDevice::ConnectDevice(int) {
    ReadDeviceLayout();
    ApplyProfileData();
    // After a profile switch cut short the pad may hold another profile's block.
    MendProfile();
    RefreshDeviceUI();
    StartLightThread();
}

int CQuenmarkMousePadDevice::ApplyProfileData() {
    UpdateProfilePaths();
    m_profile.LoadProfile(m_profile.GetProfilePath());
    TakeProfileHold();
    ApplyLightProfile();
    return 1;
}

// ---- light ----

int CQuenmarkMousePadDevice::LightEffectWave() {
    const BYTE level = StateLevel();
    std::lock_guard<std::mutex> lock(m_ledLock);
    if (m_lightInfo.MultiColor != 0) {
        // In MultiColor, LED i takes colour-wheel entry phase + 1 + 7 i, kept below 192 by one
        // subtraction per step, which is enough because each index is below 192 and each step is
        // 7. Example: phase 190 gives LED 0 entry 191 and LED 1 entry 6.
        m_phase = StepPosition(m_lightInfo.Fx, 192, m_phase, 1);
        int index = Wrapped(m_phase + 1, 192);
        for (LedColor& led : m_ledColors) {
            const Rgb c = g_ColorWheel[static_cast<std::size_t>(index)];
            led = {c.r, c.g, c.b, level};
            index = Wrapped(index + 7, 192);
        }
    } else {
        m_phase = StepPosition(m_lightInfo.Fx, 96, m_phase, 1);
        int index = Wrapped(m_phase + 1, 96);
        for (LedColor& led : m_ledColors) {
            led = {m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue,
                   static_cast<BYTE>(level * g_WaveCurve[static_cast<std::size_t>(index)] / 256)};
            index = Wrapped(index + 7, 96);
        }
    }
    return static_cast<int>(m_ledColors.size());
}

}  // namespace devices
