/*
 * Drives the headset's lights and moves its profile into the page state. LoadProfileState fills
 * the system settings, equaliser curve and custom names from the profile, and RefreshDeviceUI
 * copies them onto whichever pages InitDeviceControls bound. On the light side, LightEffectWave
 * writes m_ledColors under m_ledLock, BuildFrameReports reads them under the same lock into twelve
 * reports, and OutputLightFrame sends those under m_frameLock. ConnectDevice clears the sent flag,
 * loads the profile, pushes the equaliser and reads the driver's audio state before it starts the
 * light thread.
 */
#include "devices/QuenmarkHS6533Device.h"

#include <algorithm>

#include "devices/DeviceMessages.h"
#include "devices/PowerRecord.h"
#include "link/JsonFileUtil.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "pages/MagicControlUI.h"
#include "pages/MpDevicePowerUI.h"
#include "pages/PageDefs.h"
#include "pages/Voice6533ControlUI.h"
#include "platform/core/Debug.h"
#include "platform/core/Event.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"

namespace devices {

using namespace DuiLib;

namespace {

// Scales by level/256, e.g. value 255 at level 128 gives 32640 >> 8 = 127.
BYTE LevelScaled(int value, int level) {
    return static_cast<BYTE>((value * level) >> 8);
}

// Scales by brightness/256, then clamps to kColourCap: 255 at 255 gives 254, clamped to 247; 200
// at 128 gives 100, which passes unchanged.
BYTE Capped(int colour, int brightness) {
    return static_cast<BYTE>(
        std::min<int>(((colour * brightness) >> 8) & 0xFFFF, CQuenmarkHS6533Device::kColourCap));
}

}  // namespace

CQuenmarkHS6533Device::CQuenmarkHS6533Device()
    : CQuenmarkPadLightDevice(kDeviceType, PadSettingsBlock::UnknownModeRule::KeepUnknown,
                              "hs6533 notify", "hs6533 light") {
    LightEnginePolicy policy;
    // Only this field is set; the rest keep LightEnginePolicy's defaults.
    policy.colourStepOnWrap = true;
    SetEnginePolicy(policy);
}

CQuenmarkHS6533Device::~CQuenmarkHS6533Device() {
    // Before the members go: the light thread calls this class's wave.
    StopLightThread();
    CloseHidDevice();
}

CControlUI* CQuenmarkHS6533Device::CreateInstance() {
    return new CQuenmarkHS6533Device;
}

LPVOID CQuenmarkHS6533Device::GetInterface(LPCTSTR pstrName) {
    // The null check comes before building a CDuiString; any other name goes to
    // CQuenmarkUSBDevice.
    if (pstrName != nullptr && CDuiString(pstrName) == L"QuenmarkHS6533Device") {
        return this;
    }
    return CQuenmarkUSBDevice::GetInterface(pstrName);
}

// ---- page binding ----

int CQuenmarkHS6533Device::InitDeviceControls() {
    SetDeviceType(kDeviceType, GetDeviceModel());
    // With no model name the pages are unbound and 0 is returned, so the audio library is never
    // started.
    if (m_modelName.IsEmpty()) {
        ClearPageBinding();
        return 0;
    }
    if (!BindLightPages(L"hs6533_device_key_light")) {
        return 0;
    }
    // Both pages are optional: a missing one stays null, and RefreshDeviceUI skips it.
    m_magicPage =
        dynamic_cast<pages::CMagicControlUI*>(pages::FindInSubtree(this, L"MagicControlItem"));
    if (m_magicPage != nullptr) {
        m_magicPage->SetDeviceKind(kDeviceType);
    }
    m_voicePage = dynamic_cast<pages::CVoice6533ControlUI*>(
        pages::FindInSubtree(this, L"Voice6533ControlItem"));
    if (m_voicePage != nullptr) {
        m_voicePage->SetDeviceKind(kDeviceType);
    }
    InitAudioSdk();
    return 1;
}

// ---- profile ----

void CQuenmarkHS6533Device::SaveSystemSet() {
    m_profile.SetSystemSetStages(m_system);
    SaveProfile();
}

void CQuenmarkHS6533Device::LoadProfileState() {
    UpdateProfilePaths();
    m_profile.LoadProfile(m_profile.GetProfilePath());
    TakeProfileHold();
    ApplyLightProfile();
    m_system = m_profile.GetSystemSetStages();
    // The custom type takes the custom list at the selected index; any other type takes that
    // preset's list.
    m_eqValues = m_system.EqType == CHs6533Profiledata::kCustomEqType
                     ? m_profile.GetCustomEqValues(m_system.CustomEqSeletIndex)
                     : m_profile.GetEqValues(m_system.EqType);
    // Pads a short list with zeros or cuts a long one to ten, so the fixed ten-band loop in
    // RefreshDeviceUI stays within the vector.
    m_eqValues.resize(10, 0);
    m_customEqNames = m_profile.GetCustomEqNames();
}

int CQuenmarkHS6533Device::ApplyProfileData() {
    LoadProfileState();
    // The profile chosen takes effect whole, as the same choices made on the page would.
    SendProfileEqualizer();
    SendProfileVoiceAndMicrophone();
    return 1;
}

void CQuenmarkHS6533Device::RefreshDeviceUI() {
    CQuenmarkPadLightDevice::RefreshDeviceUI();
    if (m_magicPage != nullptr) {
        m_magicPage->SetMagicEnabled(m_system.MagicEnable != 0);
        m_magicPage->SelectMagicOption(static_cast<unsigned>(m_system.MagicType));
    }
    if (m_voicePage == nullptr) {
        return;
    }
    m_voicePage->SetMicInSelected(m_system.MicInSelect != 0);
    m_voicePage->SetMicInValue(m_system.MicInValue);
    m_voicePage->SetMicMonitorSelected(m_system.MicMoniterSelect != 0);
    m_voicePage->SetMicMonitorValue(m_system.MicMoniterValue);
    m_voicePage->SelectEqPreset(static_cast<unsigned>(m_system.EqType));
    // The list is rebuilt from scratch, so a deleted custom equaliser leaves the page.
    m_voicePage->RemoveAllCustomEqNames();
    for (const CDuiString& name : m_customEqNames) {
        m_voicePage->AddCustomEqName(name);
    }
    m_voicePage->SelectCustomEq(m_system.CustomEqSeletIndex);
    m_voicePage->EnableCustomEqOptions(m_system.EqType == CHs6533Profiledata::kCustomEqType);
    for (int b = 0; b < 10; ++b) {
        m_voicePage->SetEqBandValue(b, m_eqValues[static_cast<std::size_t>(b)]);
    }
}

void CQuenmarkHS6533Device::ConnectDevice(int) {
    {
        // The first OutputLightFrame after a connection then sends, whatever m_lastFrame holds.
        std::lock_guard<std::mutex> frameLock(m_frameLock);
        m_frameSent = false;
    }
    // The equaliser is the profile's; the microphone, the monitor and the voice changer are the
    // driver's as it holds them when the headset comes (the state pass below shows them).
    LoadProfileState();
    SendProfileEqualizer();
    // After a profile switch cut short the headset may hold another profile's block.
    MendProfile();
    ReadAudioState();
    RefreshDeviceUI();
    StartLightThread();
}

int CQuenmarkHS6533Device::LightEffectWave() {
    const BYTE level = StateLevel();
    std::lock_guard<std::mutex> lock(m_ledLock);
    if (m_lightInfo.MultiColor != 0) {
        // Wheel mode: the phase moves one entry on the 192-entry wheel, and each LED sits 16
        // entries after the one before, wrapping. For example, phase 180 gives k 181, then 197 -
        // 192 = 5.
        m_phase = StepPosition(m_lightInfo.Fx, 192, m_phase, 1);
        int k = m_phase + 1;
        for (LedColor& led : m_ledColors) {
            const Rgb c = g_ColorWheel[static_cast<BYTE>(k)];
            led = {c.r, c.g, c.b, level};
            k += 16;
            if (k >= 192) {
                k -= 192;
            }
        }
    } else {
        // Single-colour mode: the phase steps by 3 within 96, and each LED is 10 entries further
        // on. The breath curve is read at 16 + k, so only entries 16 to 111 are used; for example,
        // k 90 becomes 100 - 96 = 4.
        m_phase = StepPosition(m_lightInfo.Fx, 96, m_phase, 3);
        int k = m_phase % 96;
        for (LedColor& led : m_ledColors) {
            led = {m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue,
                   LevelScaled(level, g_BreathCurve[static_cast<std::size_t>(16 + k)])};
            k += 10;
            if (k >= 96) {
                k -= 96;
            }
        }
    }
    return static_cast<int>(m_ledColors.size());
}

// ---- frame output ----

CQuenmarkHS6533Device::FrameReports CQuenmarkHS6533Device::BuildFrameReports() const {
    // Values by colour (0 red, 1 green, 2 blue) and LED.
    std::array<std::array<BYTE, kLedCount>, 3> values{};
    {
        std::lock_guard<std::mutex> lock(m_ledLock);
        // Colours beyond kLedCount are ignored; missing ones leave zeros in values.
        const std::size_t n = std::min<std::size_t>(m_ledColors.size(), kLedCount);
        for (std::size_t i = 0; i < n; ++i) {
            const LedColor& c = m_ledColors[i];
            values[0][i] = Capped(c.Red, c.Alpha);
            values[1][i] = Capped(c.Green, c.Alpha);
            values[2][i] = Capped(c.Blue, c.Alpha);
        }
    }
    FrameReports out{};
    std::array<BYTE, kReportSize> buffer{};
    // The buffer is reused for every report, so a byte not rewritten keeps the previous report's
    // value. Byte 10 of each 0xAD-0xAF report therefore holds LED 6, because kFrameOrder puts the
    // matching 0xAA-0xAC report just before it.
    buffer[0] = 0xFF;
    buffer[1] = 0x22;
    for (int r = 0; r < kReportsPerFrame; ++r) {
        const BYTE group = kFrameOrder[r][0];
        const BYTE selector = kFrameOrder[r][1];
        const bool high = selector >= 0xAD;
        // For example, 0xAE is high with colour 1 (green), and 0xAB is low with colour 1.
        const int colour = high ? selector - 0xAD : selector - 0xAA;
        buffer[1] = group;
        buffer[2] = selector;
        if (high) {
            // Bytes 4-9 carry LEDs 7-12; byte 10 keeps LED 6 from the report before.
            for (int i = 0; i < 6; ++i) {
                buffer[4 + i] = values[static_cast<std::size_t>(colour)][7 + i];
            }
        } else {
            for (int i = 0; i < 7; ++i) {
                buffer[4 + i] = values[static_cast<std::size_t>(colour)][i];
            }
        }
        // The report is copied out as filled, so later edits to the buffer do not reach it.
        out[static_cast<std::size_t>(r)] = buffer;
    }
    return out;
}

void CQuenmarkHS6533Device::UpdateLightFrame() {
    // With lighting off, neither the picture nor the headset is updated.
    if (m_lightingEnabled == 0) {
        return;
    }
    CQuenmarkUSBDevice::UpdateLightFrame();
    OutputLightFrame();
}

void CQuenmarkHS6533Device::OutputLightFrame() {
    if (!StreamsLightFrames()) {
        return;
    }
    // One output at a time, from the UI thread or the light thread, each seeing the last one's
    // frame.
    std::lock_guard<std::mutex> frameLock(m_frameLock);
    const FrameReports reports = BuildFrameReports();
    // The headset keeps what it was sent: a frame goes out when it differs from the last one
    // that arrived whole, and again as a keep-alive.
    const DWORD now = core::GetTickCount();
    // DWORD subtraction gives the elapsed ticks even across a counter wrap.
    if (m_frameSent && reports == m_lastFrame && now - m_frameSentAt < kFrameKeepAliveMs) {
        return;
    }
    m_frameSentAt = now;
    // Both channel locks are held across all twelve reports, so other holders of these locks
    // cannot interleave with a frame.
    CSingleLock stream(&m_channel.m_streamLock);
    CSingleLock io(&m_channel.m_ioLock);
    bool whole = true;
    for (const auto& report : reports) {
        // A report that fails is sent again with the next frame.
        whole = m_channel.m_wiredHid.SetOutputReport(report.data(), kReportSize) != 0 && whole;
    }
    // A partial frame leaves m_frameSent false, which forces a resend next time even when the
    // colours are unchanged.
    m_frameSent = whole;
    m_lastFrame = reports;
}

bool CQuenmarkHS6533Device::StreamsLightFrames() const {
    return m_lightingEnabled != 0 && m_channel.IsOpen() != 0;
}

}  // namespace devices
