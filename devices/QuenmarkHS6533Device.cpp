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
#include "platform/msg/Message.h"

namespace devices {

using namespace DuiLib;

namespace {

// The ripple's LED pairs: both members of pair j take fade j.
constexpr BYTE kRipplePairs[7][2] = {{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}};

BYTE LevelScaled(int value, int level) {
    return static_cast<BYTE>((value * level) >> 8);
}

BYTE Capped(int colour, int brightness) {
    return static_cast<BYTE>(
        std::min<int>(((colour * brightness) >> 8) & 0xFFFF, CQuenmarkHS6533Device::kColourCap));
}

}  // namespace

CQuenmarkHS6533Device::CQuenmarkHS6533Device()
    : m_notifications(m_notifyChannel, NotificationReader::Interface::Wired, "hs6533 notify") {
    SetDeviceType(kDeviceType, 0);
    SetEnginePolicy(LightEnginePolicy{});
    // One lit trigger flag: the rotation walks it round, so the ripple and reactive effects
    // travel from the first use on.
    SetOrder(0, 1);
}

CQuenmarkHS6533Device::~CQuenmarkHS6533Device() {
    StopLightThread();
    CloseHidDevice();
}

CControlUI* CQuenmarkHS6533Device::CreateInstance() {
    return new CQuenmarkHS6533Device;
}

LPVOID CQuenmarkHS6533Device::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"QuenmarkHS6533Device") {
        return this;
    }
    return CQuenmarkUSBDevice::GetInterface(pstrName);
}

// ---- page binding ----

int CQuenmarkHS6533Device::InitDeviceControls() {
    SetDeviceType(kDeviceType, GetDeviceModel());
    if (m_modelName.IsEmpty()) {
        {
            std::lock_guard<std::mutex> leds(m_ledLock);
            m_keyCount = 0;
            m_ledCount = 0;
            m_ledColors.clear();
        }
        m_lightButtons.clear();
        m_keyButtons.clear();
        return 0;
    }
    CControlUI* picture = pages::FindInSubtree(this, L"hs6533_device_key_light");
    auto* container = picture != nullptr
                          ? static_cast<IContainerUI*>(picture->GetInterface(L"IContainer"))
                          : nullptr;
    if (container == nullptr) {
        return 0;
    }
    for (int i = 0; i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        if (child == nullptr || CDuiString(child->GetClass()) != L"DeviceKeyButton") {
            continue;
        }
        auto* button = static_cast<pages::CDeviceKeyButtonUI*>(child);
        // The name makes it key n or LED n; its user data can make it LED m as well.
        const CDuiString texts[2] = {child->GetName(), child->GetUserData()};
        for (int t = 0; t < 2; ++t) {
            CDuiString prefix;
            int n = 0;
            if (!SplitIndexedName(texts[t], prefix, n) || n < 0) {
                continue;
            }
            if (t == 0 && prefix.CompareNoCase(L"key_") == 0 &&
                n < static_cast<int>(m_keyButtons.size())) {
                m_keyButtons[static_cast<std::size_t>(n)] = button;
            } else if (prefix.CompareNoCase(L"light_") == 0 &&
                       n < static_cast<int>(m_lightButtons.size())) {
                m_lightButtons[static_cast<std::size_t>(n)] = button;
                button->SetLightColor(0xFFFFFF, 255, true);
            }
        }
    }
    if (m_selectPanel == nullptr) {
        m_selectPanel = picture;
    }
    if (auto* profile = dynamic_cast<pages::CDeviceProfileUI*>(
            pages::FindInSubtree(this, L"DeviceProfileItem"))) {
        m_profilePage = profile;
        profile->SetDeviceKind(kDeviceType);
    }
    // The block needs the mode codes with or without a lighting page.
    LoadConfigFiles();
    if (auto* light = dynamic_cast<pages::CLightControlUI*>(
            pages::FindInSubtree(this, L"LightControlItem"))) {
        m_lightPage = light;
        light->SetDeviceKind(kDeviceType);
        light->SetModeList(m_defaultLightNames, m_defaultLightVisible, 4, 4);
    }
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

void CQuenmarkHS6533Device::LoadConfigFiles() {
    LoadNameLists(L"orvik_macro.config");
}

// ---- light state and settings block ----

int CQuenmarkHS6533Device::ApplyLightProfile() {
    m_lightInfo = m_profile.GetLightInfo();
    m_block.SetLight(m_lightInfo);
    SetLightRecords(m_profile.GetLightList());
    m_profile.LoadLightInfoFile(m_profile.GetConfigPath());
    SetLightSequence(m_profile.LoadLightSequence());
    return 1;
}

// ---- profile ----

void CQuenmarkHS6533Device::UpdateProfilePaths() {
    m_profile.SetDeviceIndex(m_deviceIndex);
    m_profile.SetDefaultProfilePath(CBasicProfiledata::FactoryProfilePathFor(m_modelName));
    m_profile.SetProfilePath(CBasicProfiledata::ProfilePathFor(m_modelName, m_profileName));
    m_profile.SetConfigPath(CBasicProfiledata::LightConfigPathFor(m_modelName, m_lightConfigName));
}

CDuiString CQuenmarkHS6533Device::GetProfilePath() {
    return m_profile.GetProfilePath();
}

void CQuenmarkHS6533Device::SaveProfile() {
    m_profile.SaveProfile();
}

void CQuenmarkHS6533Device::SaveSystemSet() {
    m_profile.SetSystemSetStages(m_system);
    SaveProfile();
}

int CQuenmarkHS6533Device::ApplyProfileData() {
    UpdateProfilePaths();
    m_profile.LoadProfile(m_profile.GetProfilePath());
    ApplyLightProfile();
    m_system = m_profile.GetSystemSetStages();
    m_eqValues = m_system.EqType == CHs6533Profiledata::kCustomEqType
                     ? m_profile.GetCustomEqValues(m_system.CustomEqSeletIndex)
                     : m_profile.GetEqValues(m_system.EqType);
    m_eqValues.resize(10, 0);
    m_customEqNames = m_profile.GetCustomEqNames();
    return 1;
}

void CQuenmarkHS6533Device::LoadDefaultProfile() {
    UpdateProfilePaths();
    m_profile.LoadProfile(m_profile.GetDefaultProfilePath());
    ApplyLightProfile();
    SaveProfile();
    RefreshDeviceUI();
}

void CQuenmarkHS6533Device::RefreshDeviceUI() {
    if (m_lightPage != nullptr) {
        m_lightPage->SetLightInfo(m_lightInfo);
    }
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

void CQuenmarkHS6533Device::SetLightInfo(LightInfo info) {
    CQuenmarkUSBDevice::SetLightInfo(info);
    // Into the profile as well: the light commit saves it and reloads the light state from it.
    m_profile.SetLightInfo(info);
    m_block.SetLight(info);
}

int CQuenmarkHS6533Device::ReadDeviceConfig(int* profile, int) {
    // The light thread owns the LEDs again once the device's own settings are known.
    m_channel.m_bLightSync = 0;
    int p = m_block.Profile();
    if (m_block.Read(m_channel, m_modeCodes, &p) != 1) {
        return 0;
    }
    // The effects draw what the headset now holds; the brightness stays the light state's.
    const PadSettingsBlock::Bytes& b = m_block.Block();
    m_lightInfo.SelectItem = b[1];
    m_lightInfo.Speed = b[3];
    m_lightInfo.MultiColor = b[5];
    m_lightInfo.Red = b[6];
    m_lightInfo.Green = b[7];
    m_lightInfo.Blue = b[8];
    if (profile != nullptr) {
        *profile = p;
    }
    return 1;
}

void CQuenmarkHS6533Device::ReadDeviceSettings() {
    int profile = 0;
    if (ReadDeviceConfig(&profile) == 1 && m_notifyWindow != nullptr) {
        msg::SendMessage(m_notifyWindow, WM_DEVICE_PROFILE_MSG, static_cast<WPARAM>(profile), 0);
    }
}

int CQuenmarkHS6533Device::WriteDeviceSettings(int page, int, int, int, int) {
    return m_block.Write(m_channel, m_modeCodes, page);
}

void CQuenmarkHS6533Device::QueryPowerStatus() {
    ReadPowerStatus();
}

void CQuenmarkHS6533Device::ReadPowerStatus() {
    DevicePowerInfo record{};
    if (ReadPowerRecord(m_channel, record) != 1) {
        return;
    }
    if (m_powerIndicator != nullptr) {
        m_powerIndicator->SetPowerInfo(reinterpret_cast<const std::uint8_t*>(&record),
                                       static_cast<int>(sizeof(record)));
    }
    if (m_notifyWindow != nullptr) {
        const auto* bytes = reinterpret_cast<const BYTE*>(&record);
        msg::SendMessage(m_notifyWindow, WM_DEVICE_POWER_MSG, bytes[4], 0);
    }
}

void CQuenmarkHS6533Device::ConnectDevice(int) {
    ApplyProfileData();
    ReadAudioState();
    RefreshDeviceUI();
    StartLightThread();
}

// ---- notification interface ----

bool CQuenmarkHS6533Device::OpenHidDevice(LPCTSTR path) {
    if (m_notifications.IsOpen()) {
        return true;
    }
    std::weak_ptr<CQuenmarkUSBDevice*> life = m_life;
    return m_notifications.Open(path, [life](WORD code) {
        if (std::shared_ptr<CQuenmarkUSBDevice*> alive = life.lock()) {
            NotificationReader::HandleSettingsChanged(**alive, code);
        }
    });
}

void CQuenmarkHS6533Device::CloseHidDevice() {
    m_notifications.Close();
}

// ---- light thread ----

void CQuenmarkHS6533Device::StartLightThread() {
    StopLightThread();
    m_cycleCounter = 0;
    m_lightThread.Start([this](core::Event& stop) {
        for (;;) {
            if (stop.Wait(1)) {
                core::OutputDebugString(std::string_view("hs6533 light thread stopped\n"));
                return;
            }
            if (!m_channel.IsOpen()) {
                if (core::SleepOrStop(&stop, 100)) {
                    return;
                }
                continue;
            }
            if (m_channel.m_bLightSync != 0) {
                continue;
            }
            if (core::SleepOrStop(&stop, 1)) {
                return;
            }
            LightCycle();
        }
    });
}

void CQuenmarkHS6533Device::StopLightThread() {
    m_lightThread.Stop(1000);
}

bool CQuenmarkHS6533Device::LightCycle() {
    if (!m_channel.IsOpen() || m_channel.m_bLightSync != 0) {
        return false;
    }
    ++m_cycleCounter;
    const int mode = m_block.Mode();
    const BYTE speed = SpeedIndex(m_block.Speed());
    if (RunsSequence(mode)) {
        StepLightSequence();
    } else if (m_cycleCounter >= g_LightTicks[static_cast<std::size_t>(mode)][speed]) {
        m_cycleCounter = 0;
        switch (mode) {
            case 0:
                LightEffectWave();
                break;
            case 1:
                LightEffectSpectrum();
                break;
            case 2:
                LightEffectBreath();
                break;
            case 3:
                LightEffectStatic();
                break;
            case 4:
                LightEffectFlash();
                break;
            case 6:
                LightEffectReactive();
                break;
            case 7:
                LightEffectRipple();
                break;
            default:
                LightEffectOff();
                break;
        }
    }
    ApplyKeyOverlays();
    return true;
}

int CQuenmarkHS6533Device::LightEffectWave() {
    const BYTE level = StateLevel();
    std::lock_guard<std::mutex> lock(m_ledLock);
    if (m_lightInfo.MultiColor != 0) {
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

Rgb CQuenmarkHS6533Device::FadeColour(int led) {
    if (m_lightInfo.MultiColor == 0) {
        return {m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue};
    }
    m_phase = static_cast<BYTE>(m_phase + 12);
    const BYTE c = static_cast<BYTE>(m_phase >= 192 ? m_phase - 192 : m_phase);
    const int leading = m_lightInfo.Fx != 0 ? 0 : m_ledCount - 1;
    if (Fade(leading) != 0 && led >= 0 && led < static_cast<int>(m_ledColors.size())) {
        const LedColor& now = m_ledColors[static_cast<std::size_t>(led)];
        return {now.Red, now.Green, now.Blue};
    }
    return g_ColorWheel[c];
}

int CQuenmarkHS6533Device::LightEffectRipple() {
    m_phase = StepPosition(m_lightInfo.Fx, 192, m_phase, 1);
    if (m_rippleCounter >= 2) {
        m_rippleCounter = 0;
        TriggerKeyFade();
        RotateLedOrder(8, m_lightInfo.Fx == 0);
    }
    ++m_rippleCounter;
    const BYTE level = StateLevel();
    const BYTE mode = m_block.Mode();
    std::lock_guard<std::mutex> lock(m_ledLock);
    const int count = static_cast<int>(m_ledColors.size());
    for (int j = 0; j < 7; ++j) {
        StepLedFade(static_cast<BYTE>(j), mode);
        // A pair member the headset does not have is left out; its partner is drawn alone.
        const int first = kRipplePairs[j][0] < count ? kRipplePairs[j][0] : kRipplePairs[j][1];
        const Rgb c = FadeColour(first);
        const BYTE brightness = LevelScaled(level, Fade(j));
        for (BYTE member : kRipplePairs[j]) {
            if (member < count) {
                m_ledColors[member] = {c.r, c.g, c.b, brightness};
            }
        }
    }
    return count;
}

int CQuenmarkHS6533Device::LightEffectReactive() {
    m_phase = StepPosition(m_lightInfo.Fx, 192, m_phase, 1);
    if (m_rippleCounter >= 2) {
        m_rippleCounter = 0;
        TriggerKeyFade();
        RotateLedOrder(kOrderBytes, m_lightInfo.Fx != 0);
    }
    ++m_rippleCounter;
    const BYTE level = StateLevel();
    const BYTE mode = m_block.Mode();
    std::lock_guard<std::mutex> lock(m_ledLock);
    const int count = static_cast<int>(m_ledColors.size());
    for (int i = 0; i < count; ++i) {
        StepLedFade(static_cast<BYTE>(i), mode);
        const Rgb c = FadeColour(i);
        m_ledColors[static_cast<std::size_t>(i)] = {c.r, c.g, c.b, LevelScaled(level, Fade(i))};
    }
    return count;
}

void CQuenmarkHS6533Device::TriggerKeyFade() {
    const int n = std::min({m_ledCount, kMaxLeds, kOrderBytes});
    for (int i = 0; i < n; ++i) {
        if (m_order[i] != 0) {
            m_fade[i] = 255;
        }
    }
}

// ---- frame output ----

CQuenmarkHS6533Device::FrameReports CQuenmarkHS6533Device::BuildFrameReports() const {
    // Values by colour (0 red, 1 green, 2 blue) and LED.
    std::array<std::array<BYTE, kLedCount>, 3> values{};
    {
        std::lock_guard<std::mutex> lock(m_ledLock);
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
    buffer[0] = 0xFF;
    buffer[1] = 0x22;
    for (int r = 0; r < kReportsPerFrame; ++r) {
        const BYTE group = kFrameOrder[r][0];
        const BYTE selector = kFrameOrder[r][1];
        const bool high = selector >= 0xAD;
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
        out[static_cast<std::size_t>(r)] = buffer;
    }
    return out;
}

void CQuenmarkHS6533Device::UpdateLightFrame() {
    if (m_lightingEnabled == 0) {
        return;
    }
    CQuenmarkUSBDevice::UpdateLightFrame();
    const FrameReports reports = BuildFrameReports();
    CSingleLock stream(&m_channel.m_streamLock);
    CSingleLock io(&m_channel.m_ioLock);
    for (const auto& report : reports) {
        // A report that fails is sent again with the next frame.
        m_channel.m_wiredHid.SetOutputReport(report.data(), kReportSize);
    }
}

}  // namespace devices
