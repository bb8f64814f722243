/*
 * Implements the light device shared by the pad-style devices. It binds the picture's buttons and
 * the profile and lighting pages, keeps the light state and the device settings block under
 * m_stateLock, exchanges the block with the device through copies, and reads power records. A
 * light thread runs LightCycle, which takes m_stateLock, steps the effect chosen by the block's
 * mode and speed, and fills m_ledColors under m_ledLock. Profile loads, UI changes and device
 * reads all go through StoreLightState or the block copy, so the thread always sees a consistent
 * pair.
 */
#include "devices/QuenmarkPadLightDevice.h"

#include <algorithm>

#include "devices/DeviceMessages.h"
#include "devices/PowerRecord.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "pages/MpDevicePowerUI.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"
#include "platform/core/Event.h"
#include "platform/msg/Message.h"

namespace devices {

using namespace DuiLib;

namespace {

// The lighting page's slider maxima: brightness levels 0-4, speeds 0-4.
constexpr int kMaxLevelIndex = 4;
constexpr int kMaxSpeedIndex = 4;

BYTE LevelScaled(int value, int level) {
    // Scales a value by a 0-255 level: 200 at level 128 gives 100.
    return static_cast<BYTE>((value * level) >> 8);
}

}  // namespace

CQuenmarkPadLightDevice::CQuenmarkPadLightDevice(int deviceType,
                                                 PadSettingsBlock::UnknownModeRule rule,
                                                 const char* notifyName, const char* lightName)
    : m_block(rule),
      m_notifications(m_notifyChannel, NotificationReader::Interface::Wired, notifyName),
      m_lightThread(lightName) {
    SetDeviceType(deviceType, 0);
    SetEnginePolicy(LightEnginePolicy{});
    // One lit trigger flag: the rotation walks it round, so the ripple and reactive effects
    // travel from the first use on.
    SetOrder(0, 1);
}

CQuenmarkPadLightDevice::~CQuenmarkPadLightDevice() {
    StopLightThread();
    CloseHidDevice();
}

bool CQuenmarkPadLightDevice::BindLightPages(LPCTSTR pictureName) {
    // If no picture is found, or the picture is not a container, nothing is bound, not even the
    // profile or lighting page, and the result is false.
    CControlUI* picture = pages::FindInSubtree(this, pictureName);
    auto* container = picture != nullptr
                          ? static_cast<IContainerUI*>(picture->GetInterface(L"IContainer"))
                          : nullptr;
    if (container == nullptr) {
        return false;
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
            // A text that does not split into a prefix and a non-negative index is skipped. Key
            // buttons are taken only from the name, while light buttons come from either text, and
            // an index beyond the bound arrays is ignored.
            if (!SplitIndexedName(texts[t], prefix, n) || n < 0) {
                continue;
            }
            if (t == 0 && prefix.CompareNoCase(L"key_") == 0 &&
                n < static_cast<int>(m_keyButtons.size())) {
                m_keyButtons[static_cast<std::size_t>(n)] = button;
            } else if (prefix.CompareNoCase(L"light_") == 0 &&
                       n < static_cast<int>(m_lightButtons.size())) {
                m_lightButtons[static_cast<std::size_t>(n)] = button;
                // Each bound light button starts out white at full brightness until the first
                // effect pass paints it.
                button->SetLightColor(0xFFFFFF, 255, true);
            }
        }
    }
    // The first picture that is bound stays the select panel on later binds.
    if (m_selectPanel == nullptr) {
        m_selectPanel = picture;
    }
    if (auto* profile = dynamic_cast<pages::CDeviceProfileUI*>(
            pages::FindInSubtree(this, L"DeviceProfileItem"))) {
        m_profilePage = profile;
        profile->SetDeviceKind(m_type);
        profile->SetProfilePaths(GetUserDataDir(), GetDefaultDataFile());
        profile->LoadProfiles();
        profile->SelectOpTab(1);
        const CDuiString id = profile->GetSelectedProfileId();
        // An empty selection leaves the current profile name unchanged.
        if (!id.IsEmpty()) {
            SetProfileName(id);
        }
    }
    // The block needs the mode codes with or without a lighting page.
    LoadConfigFiles();
    if (auto* light = dynamic_cast<pages::CLightControlUI*>(
            pages::FindInSubtree(this, L"LightControlItem"))) {
        m_lightPage = light;
        light->SetDeviceKind(m_type);
        light->SetModeList(m_defaultLightNames, m_defaultLightVisible, kMaxLevelIndex,
                           kMaxSpeedIndex);
    }
    return true;
}

void CQuenmarkPadLightDevice::ClearPageBinding() {
    {
        std::lock_guard<std::mutex> leds(m_ledLock);
        m_keyCount = 0;
        m_ledCount = 0;
        m_ledColors.clear();
    }
    m_lightButtons.clear();
    m_keyButtons.clear();
}

void CQuenmarkPadLightDevice::LoadConfigFiles() {
    LoadNameLists(L"orvik_macro.config");
}

void CQuenmarkPadLightDevice::RefreshDeviceUI() {
    LoadConfigFiles();
    if (m_lightPage != nullptr) {
        m_lightPage->SetLightInfo(m_lightInfo);
    }
}

// ---- light state and profile ----

void CQuenmarkPadLightDevice::StoreLightState(const LightInfo& info) {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        // The light state and the block change under one lock, so the light thread never sees one
        // without the other. The thread is woken only after the lock is released.
        m_lightInfo = info;
        m_block.SetLight(info);
    }
    WakeLightThread();
}

int CQuenmarkPadLightDevice::ApplyLightProfile() {
    CBasicProfiledata& profile = ProfileData();
    // The state is set from the profile, then the records, the light-info file at the config path
    // and the sequence. The thread is woken once all of them are in place.
    StoreLightState(profile.GetLightInfo());
    SetLightRecords(profile.GetLightList());
    profile.LoadLightInfoFile(profile.GetConfigPath());
    SetLightSequence(profile.LoadLightSequence());
    WakeLightThread();
    return 1;
}

void CQuenmarkPadLightDevice::SetLightInfo(LightInfo info) {
    StoreLightState(info);
    // The change is written into the profile in memory as well; it is not saved here.
    ProfileData().SetLightInfo(info);
}

void CQuenmarkPadLightDevice::SetDeviceIndex(int index) {
    CQuenmarkUSBDevice::SetDeviceIndex(index);
    // Whatever index the device gets, its profile data is always given device index 0.
    ProfileData().SetDeviceIndex(0);
}

void CQuenmarkPadLightDevice::UpdateProfilePaths() {
    CBasicProfiledata& profile = ProfileData();
    // All three paths come from the model name plus the profile or light-config name, so this must
    // run again after either name changes and before a load.
    profile.SetDefaultProfilePath(CBasicProfiledata::FactoryProfilePathFor(m_modelName));
    profile.SetProfilePath(CBasicProfiledata::ProfilePathFor(m_modelName, m_profileName));
    profile.SetConfigPath(CBasicProfiledata::LightConfigPathFor(m_modelName, m_lightConfigName));
}

CDuiString CQuenmarkPadLightDevice::GetProfilePath() {
    return ProfileData().GetProfilePath();
}

void CQuenmarkPadLightDevice::SaveProfile() {
    ProfileData().SaveProfile();
}

void CQuenmarkPadLightDevice::LoadDefaultProfile() {
    UpdateProfilePaths();
    CBasicProfiledata& profile = ProfileData();
    profile.LoadProfile(profile.GetDefaultProfilePath());
    // A device that may hold another profile still may: the file written next says so.
    TakeProfileHold();
    ApplyLightProfile();
    SaveProfile();
    RefreshDeviceUI();
}

// ---- settings block ----

PadSettingsBlock CQuenmarkPadLightDevice::SettingsBlock() const {
    // Returns a copy under the lock, so callers can work on it without holding m_stateLock.
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_block;
}

int CQuenmarkPadLightDevice::ReadDeviceConfig(int* profile, int) {
    // The light thread owns the LEDs again once the device's own settings are known.
    m_channel.m_bLightSync = 0;
    if (!HoldsProfile()) {
        // The block it holds may be another profile's: the light state stays the profile's.
        return 0;
    }
    // The exchange works on a copy: the light thread is not held up while the device answers.
    PadSettingsBlock block = SettingsBlock();
    // p starts as the profile recorded in the block; the read may replace it with the one the
    // device reports.
    int p = block.Profile();
    if (block.Read(m_channel, m_modeCodes, &p) != 1) {
        return 0;
    }
    {
        // The effects draw what the device now holds; the brightness stays the light state's.
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_block = block;
        // Only the mode, speed, colour mode and RGB bytes (1, 3, 5, 6-8) are copied into the light
        // state; the brightness is left as it was.
        const PadSettingsBlock::Bytes& b = m_block.Block();
        m_lightInfo.SelectItem = b[1];
        m_lightInfo.Speed = b[3];
        m_lightInfo.MultiColor = b[5];
        m_lightInfo.Red = b[6];
        m_lightInfo.Green = b[7];
        m_lightInfo.Blue = b[8];
    }
    if (profile != nullptr) {
        *profile = p;
    }
    return 1;
}

void CQuenmarkPadLightDevice::ReadDeviceSettings() {
    int profile = 0;
    // The profile message is sent only after a successful read, with the device's profile number
    // as WPARAM.
    if (ReadDeviceConfig(&profile) == 1 && m_notifyWindow != nullptr) {
        msg::SendMessage(m_notifyWindow, WM_DEVICE_PROFILE_MSG, static_cast<WPARAM>(profile), 0);
    }
}

int CQuenmarkPadLightDevice::WriteDeviceSettings(int page, int, int, int, int) {
    CHidCommandChannel::Operation operation;
    // Only the UI thread changes the block, so the copy stays current during the exchange; a
    // write before any read keeps the bytes it fetched.
    PadSettingsBlock block = SettingsBlock();
    const int result = block.Write(m_channel, m_modeCodes, page);
    // The copy is stored back whatever the write returned, so any bytes fetched during the
    // exchange are kept.
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_block = block;
    return result;
}

void CQuenmarkPadLightDevice::QueryPowerStatus() {
    ReadPowerStatus();
}

void CQuenmarkPadLightDevice::ReadPowerStatus() {
    DevicePowerInfo record{};
    // On a failed read neither the indicator nor the window is updated.
    if (ReadPowerRecord(m_channel, record) != 1) {
        return;
    }
    ShowPowerStatus(record);
}

std::function<bool(DevicePowerInfo&)> CQuenmarkPadLightDevice::PowerReadWork() {
    CHidCommandChannel* channel = &m_channel;
    // The work captures the channel, not the device, so it stays valid only as long as this
    // device's channel exists.
    return [channel](DevicePowerInfo& record) { return ReadPowerRecord(*channel, record) == 1; };
}

void CQuenmarkPadLightDevice::ShowPowerStatus(const DevicePowerInfo& record) {
    if (m_powerIndicator != nullptr) {
        m_powerIndicator->SetPowerInfo(reinterpret_cast<const std::uint8_t*>(&record),
                                       static_cast<int>(sizeof(record)));
    }
    if (m_notifyWindow != nullptr) {
        const auto* bytes = reinterpret_cast<const BYTE*>(&record);
        // The window receives the fifth byte of the raw record as WPARAM; the indicator receives
        // the whole record.
        msg::SendMessage(m_notifyWindow, WM_DEVICE_POWER_MSG, bytes[4], 0);
    }
}

// ---- notification interface ----

bool CQuenmarkPadLightDevice::OpenHidDevice(LPCTSTR path) {
    // A second open while the interface is open is a no-op that succeeds.
    if (m_notifications.IsOpen()) {
        return true;
    }
    // The callback holds only a weak reference, so a notification that arrives after the device is
    // gone is dropped instead of reaching a destroyed object.
    std::weak_ptr<CQuenmarkUSBDevice*> life = m_life;
    return m_notifications.Open(path, [life](WORD code) {
        if (std::shared_ptr<CQuenmarkUSBDevice*> alive = life.lock()) {
            NotificationReader::HandleSettingsChanged(**alive, code);
        }
    });
}

void CQuenmarkPadLightDevice::CloseHidDevice() {
    m_notifications.Close();
}

// ---- light thread ----

void CQuenmarkPadLightDevice::StartLightThread() {
    // Any running thread is stopped first, so at most one loop draws, and each start begins with a
    // zero cycle counter.
    StopLightThread();
    m_cycleCounter = 0;
    const std::string exitLine = m_lightThread.Name() + " thread stopped\n";
    m_lightThread.Start([this, exitLine](core::Event& stop, LightPassGate& gate) {
        RunLightLoop(stop, gate, [this](unsigned ticks) {
            // When no light work is wanted the loop rests and does not draw.
            if (!LightWorkWanted()) {
                return LightPassResult::Rest();
            }
            const bool drawn = LightCycle(ticks);
            EndLightPass(drawn);
            return drawn ? LightPassResult::DueIn(m_nextDue) : LightPassResult::Idle();
        });
        core::OutputDebugString(std::string_view(exitLine));
    });
}

void CQuenmarkPadLightDevice::StopLightThread() {
    m_lightThread.Stop();
}

bool CQuenmarkPadLightDevice::LightCycle(unsigned ticks) {
    // With the channel closed, or while light sync is set, nothing is drawn and the pass reports
    // false, which makes the loop idle.
    if (!m_channel.IsOpen() || m_channel.m_bLightSync != 0) {
        return false;
    }
    std::lock_guard<std::mutex> state(m_stateLock);
    // Ticks add up and saturate at 0xFFFF, so a long gap cannot wrap the counter: 65530 plus 10
    // stays at 65535.
    m_cycleCounter =
        static_cast<int>(std::min<unsigned>(static_cast<unsigned>(m_cycleCounter) + ticks, 0xFFFF));
    const int mode = m_block.Mode();
    const BYTE speed = SpeedIndex(m_block.Speed());
    // A sequence steps on every pass and ignores the tick table.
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
    // Overlays are applied on every pass, whether or not an effect stepped. With a table entry of
    // 10 and a counter of 3, the next pass is due in 7 ticks.
    ApplyKeyOverlays();
    // The next cycle worth waking for: every one for the sequence and animated overlays, else
    // the one where the speed row is reached.
    m_nextDue = RunsSequence(mode) || OverlaysAnimate()
                    ? 1
                    : static_cast<int>(g_LightTicks[static_cast<std::size_t>(mode)][speed]) -
                          m_cycleCounter;
    return true;
}

Rgb CQuenmarkPadLightDevice::FadeColour(int led) {
    // In single-colour mode every LED gets the light state's RGB, and the phase does not move.
    if (m_lightInfo.MultiColor == 0) {
        return {m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue};
    }
    m_phase = static_cast<BYTE>(m_phase + 12);
    // The phase moves 12 per call and wraps as a byte, then is brought below 192 once: a phase of
    // 250 becomes 6, and a phase of 200 maps to wheel entry 8.
    const BYTE c = static_cast<BYTE>(m_phase >= 192 ? m_phase - 192 : m_phase);
    const int count = static_cast<int>(m_ledColors.size());
    // The leading LED is the first one when Fx is set, otherwise the last. While it is still
    // fading, each LED keeps its current colour. With no LEDs, leading is -1 and the wheel colour
    // is used.
    const int leading = m_lightInfo.Fx != 0 ? 0 : count - 1;
    if (leading >= 0 && Fade(leading) != 0 && led >= 0 && led < count) {
        const LedColor& now = m_ledColors[static_cast<std::size_t>(led)];
        return {now.Red, now.Green, now.Blue};
    }
    return g_ColorWheel[c];
}

int CQuenmarkPadLightDevice::LightEffectRipple() {
    m_phase = StepPosition(m_lightInfo.Fx, 192, m_phase, 1);
    // The counter runs 1, 2, then resets, so the fade trigger and order rotation happen on every
    // second frame.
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
        // A pair member the device does not have is left out; its partner is drawn alone.
        const int first = kLedPairs[j][0] < count ? kLedPairs[j][0] : kLedPairs[j][1];
        const Rgb c = FadeColour(first);
        // Both members of a pair share the pair's fade, scaled by the state level.
        const BYTE brightness = LevelScaled(level, Fade(j));
        for (BYTE member : kLedPairs[j]) {
            if (member < count) {
                m_ledColors[member] = {c.r, c.g, c.b, brightness};
            }
        }
    }
    return count;
}

int CQuenmarkPadLightDevice::LightEffectReactive() {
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
    // Unlike ripple, reactive fades and colours each LED on its own.
    for (int i = 0; i < count; ++i) {
        StepLedFade(static_cast<BYTE>(i), mode);
        const Rgb c = FadeColour(i);
        m_ledColors[static_cast<std::size_t>(i)] = {c.r, c.g, c.b, LevelScaled(level, Fade(i))};
    }
    return count;
}

void CQuenmarkPadLightDevice::TriggerKeyFade() {
    // Only flags inside the LED count, the LED limit and the order bytes are checked; each set
    // flag restarts its LED's fade at 255.
    const int n = std::min({m_ledCount, kMaxLeds, kOrderBytes});
    for (int i = 0; i < n; ++i) {
        if (m_order[i] != 0) {
            m_fade[i] = 255;
        }
    }
    WakeLightThread();
}

}  // namespace devices
