// The device object of the USB headset (device kind 7, 13 LEDs, no keys). It keeps the headset's
// 21-byte settings block (read at P x 31, written at page x 64), polls its power record, re-reads
// the block when the headset announces a settings change (0x0401 on its notification reader),
// runs the headset's light thread and streams the LED colours as twelve 17-byte output reports per
// frame. It keeps the headset's profile (light state, the eight system settings, the equaliser
// values and the custom equalisers' names) and carries its audio settings to the audio
// configuration library.
//
// The block is never replaced by zeros: a read on a closed channel or a failed read keeps it and
// sends no profile message; a write before any read fetches the device's own bytes first. A
// write reports the first command that failed. A mode read as a code the mode-code table does not
// hold is written back as that code.
//
// Frame reports: byte 0 0xFF, 1 the LED group (0x22 or 0x44), 2 the colour selector (0xAA-0xAC
// the red, green, blue of LEDs 0-6 in bytes 4-10; 0xAD-0xAF those of LEDs 7-12 in bytes 4-9, byte
// 10 keeping LED 6's value of the same colour), 3 and 11-16 zero. A value is (colour x
// brightness) >> 8, capped at 247.
//
// Threads: the light thread runs LightCycle; the notification reader only arms the entry's
// re-read timer; everything else runs on the UI thread.
#pragma once

#include <array>
#include <memory>

#include "devices/NotificationReader.h"
#include "devices/PadBlock.h"
#include "devices/QuenmarkUSBDevice.h"
#include "link/ProfiledataHeadset.h"
#include "platform/core/Worker.h"

namespace pages {
class CVoice6533ControlUI;
class CMagicControlUI;
}  // namespace pages

namespace devices {

class CQuenmarkHS6533Device : public CQuenmarkUSBDevice {
public:
    static constexpr int kDeviceType = 7;
    static constexpr int kLedCount = 13;
    static constexpr int kReportSize = 17;
    static constexpr int kReportsPerFrame = 12;
    static constexpr BYTE kColourCap = 247;
    // (group, selector) of the reports of one frame, in the order they go out.
    static constexpr BYTE kFrameOrder[kReportsPerFrame][2] = {
        {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD}, {0x22, 0xAB}, {0x22, 0xAE},
        {0x44, 0xAB}, {0x44, 0xAE}, {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};

    CQuenmarkHS6533Device();
    ~CQuenmarkHS6533Device() override;

    static DuiLib::CControlUI* CreateInstance();
    LPCTSTR GetClass() const override { return L"QuenmarkHS6533Device"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // ---- the device interface ----
    int InitDeviceControls() override;
    int ApplyLightProfile() override;
    void UpdateLightFrame() override;
    void ConnectDevice(int first) override;
    void ReadDeviceSettings() override;
    void QueryPowerStatus() override;
    // Writes the block at page x 64. 1 when every command succeeded; otherwise the first failed
    // command's result (0 with the channel closed).
    int WriteDeviceSettings(int page, int a = 0, int b = 0, int c = 0, int d = 0) override;
    void LoadConfigFiles() override;
    // LEDs below the LED count whose order flag is set restart their fade at 255.
    void TriggerKeyFade() override;
    // Also takes the light state into the block, so the next write sends what the page shows.
    void SetLightInfo(LightInfo info) override;

    // ---- profile ----
    // Paths, profile load, light records, system settings, equaliser values and custom names.
    int ApplyProfileData() override;
    // The pages from the stored values (each page only when bound).
    void RefreshDeviceUI() override;
    void LoadDefaultProfile() override;
    void UpdateProfilePaths() override;
    CDuiString GetProfilePath() override;
    void SaveProfile() override;

    // ---- audio (the configuration library, see QuenmarkHS6533Audio.cpp) ----
    // The library's start-up; the defaults and the state pass only once it chose its devices.
    void InitAudioSdk();
    // Each property read first; its default written only when the read fails.
    void ResetAudioDefaults();
    // The driver's state into the system settings (nothing saved).
    void ReadAudioState(int unused = 0);
    // Microphone and monitor: toggles and levels save only when the library took the value.
    void ToggleMicIn();
    void ToggleMicMonitor();
    void SetMicInLevel();
    void SetMicMonitorLevel();
    // Voice changer: saved whatever the library answers.
    void ToggleMagicVoice();
    void SetMagicVoiceSelection(int voice);
    // Equaliser.
    void SetEqualizerBand(int band);
    void SelectEqualizerPreset(int preset);
    void ApplyCustomEqualizer();
    // 1 saved, 0 the name exists (any case), -1 refused (no name and none selected, or 20 names).
    int SaveCustomEqualizer();
    void DeleteCustomEqualizer();

    static constexpr int kMaxCustomEq = CHs6533Profiledata::kMaxCustomEq;
    static const int kPresetGains[12][10];

    const HeadsetSystemSet& SystemSet() const { return m_system; }
    const std::vector<int>& EqValues() const { return m_eqValues; }
    const std::vector<CDuiString>& CustomEqNames() const { return m_customEqNames; }
    CHs6533Profiledata& Profile() { return m_profile; }
    int MicMuted() const { return m_micMute; }
    int MonitorMuted() const { return m_monitorMute; }

    // ---- own operations ----
    // Reads P and profile P's block. 1 with the block replaced and *profile set; 0 (closed
    // channel or failed read) with the block as it was.
    int ReadDeviceConfig(int* profile, int unused = 0);
    // Reads the power record; sets the indicator and sends WM_DEVICE_POWER_MSG when it succeeds.
    void ReadPowerStatus();
    // The notification interface: opened once (a second open while open does nothing); the
    // reader runs only when the open succeeded.
    bool OpenHidDevice(LPCTSTR path);
    void CloseHidDevice();
    bool IsNotificationOpen() const { return m_notifications.IsOpen(); }
    unsigned NotificationsDelivered() const { return m_notifications.Delivered(); }
    void StartLightThread();
    void StopLightThread();
    bool IsLightThreadRunning() const { return m_lightThread.IsRunning(); }

    // One cycle of the light thread after its waits: false (nothing done) with the channel closed
    // or the light sync set; otherwise the mode's effect when its speed row is due, then the
    // overlay pass.
    bool LightCycle();
    // The headset's own effects (modes 0, 7 and 6).
    int LightEffectWave();
    int LightEffectRipple();
    int LightEffectReactive();

    // The reports of one frame as they would go out (for the frame output and its tests).
    using FrameReports = std::array<std::array<BYTE, kReportSize>, kReportsPerFrame>;
    FrameReports BuildFrameReports() const;

    const PadSettingsBlock& SettingsBlock() const { return m_block; }
    PadSettingsBlock& SettingsBlock() { return m_block; }
    pages::CVoice6533ControlUI* GetVoicePage() const { return m_voicePage; }
    pages::CMagicControlUI* GetMagicPage() const { return m_magicPage; }
    BYTE RippleCounter() const { return m_rippleCounter; }
    int CycleCounter() const { return m_cycleCounter; }

private:
    // Both sequence modes (5 and above 8) and the stepper.
    static bool RunsSequence(int mode) { return mode == 5 || mode > 8; }
    // Colour of an LED of the ripple and reactive effects: the light state's, or the wheel's at
    // the next position; an LED keeps its colour while the leading fade is lit.
    Rgb FadeColour(int led);

    // Saves the system settings into the profile and the profile to its file.
    void SaveSystemSet();

    CHs6533Profiledata m_profile;
    HeadsetSystemSet m_system;
    std::vector<int> m_eqValues = std::vector<int>(10, 0);
    std::vector<CDuiString> m_customEqNames;
    int m_micMute = 0;
    int m_monitorMute = 0;
    bool m_audioStarted = false;
    pages::CVoice6533ControlUI* m_voicePage = nullptr;
    pages::CMagicControlUI* m_magicPage = nullptr;
    PadSettingsBlock m_block{PadSettingsBlock::UnknownModeRule::KeepUnknown};
    BYTE m_rippleCounter = 0;
    int m_cycleCounter = 0;
    NotificationReader m_notifications;
    core::Worker m_lightThread{"hs6533 light"};
};

}  // namespace devices
