// The device object of the USB headset (device kind 7, 13 LEDs, no keys). On the code it shares
// with the mouse pad (QuenmarkPadLightDevice.h: the 21-byte settings block, the power poll, the
// 0x0401 re-read, the light thread with ripple and reactive) it adds its own wave, its page
// binding, and the frame output: the LED colours as twelve 17-byte output reports per frame. It
// keeps the headset's profile (light state, the eight system settings, the equaliser values and
// the custom equalisers' names) and carries its audio settings to the audio configuration
// library: a profile applied gives the library all of them, while on a connection the library's
// microphone, monitor and voice changer stand and the page shows them. A mode read as a code the
// mode-code table does not hold is written back as that code.
//
// Frame reports: byte 0 0xFF, 1 the LED group (0x22 or 0x44), 2 the colour selector (0xAA-0xAC
// the red, green, blue of LEDs 0-6 in bytes 4-10; 0xAD-0xAF those of LEDs 7-12 in bytes 4-9, byte
// 10 keeping LED 6's value of the same colour), 3 and 11-16 zero. A value is (colour x
// brightness) >> 8, capped at 247.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "devices/QuenmarkPadLightDevice.h"
#include "link/ProfiledataHeadset.h"

namespace pages {
class CVoice6533ControlUI;
class CMagicControlUI;
}  // namespace pages

namespace devices {

class CQuenmarkHS6533Device : public CQuenmarkPadLightDevice {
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
    // Paints the picture, then the frame output.
    void UpdateLightFrame() override;
    // Sends the frame to the headset when it changed, the last one failed, or the keep-alive is
    // due (with the lighting on and the channel open).
    void OutputLightFrame() override;
    bool StreamsLightFrames() const override;
    void ConnectDevice(int first) override;

    // ---- profile ----
    // The profile loaded (LoadProfileState), then all its audio settings go to the library, so
    // what is heard is what the page shows after every switch (list, delete, defaults).
    int ApplyProfileData() override;
    // The pages from the stored values (each page only when bound).
    void RefreshDeviceUI() override;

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
    // The equaliser the profile holds (the curve the page shows) to the library, as a choice on
    // the page sends it: a flat curve leaves no filter, a profile without one switches it off.
    void SendProfileEqualizer();
    // The microphone, the monitor and the voice changer the profile holds to the library, as
    // their page choices send them. A setting the library refuses, or a voice the profile does
    // not name, is read back from it: the page then shows what the library holds.
    void SendProfileVoiceAndMicrophone();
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

    // The headset's own wave (mode 0): step 3 on the curve with 10 entries between LEDs, or
    // step 1 on the wheel with 16 between LEDs.
    int LightEffectWave() override;

    // The reports of one frame as they would go out (for the frame output and its tests).
    using FrameReports = std::array<std::array<BYTE, kReportSize>, kReportsPerFrame>;
    FrameReports BuildFrameReports() const;

    pages::CVoice6533ControlUI* GetVoicePage() const { return m_voicePage; }
    pages::CMagicControlUI* GetMagicPage() const { return m_magicPage; }

private:
    CBasicProfiledata& ProfileData() override { return m_profile; }

    // Saves the system settings into the profile and the profile to its file.
    void SaveSystemSet();
    // Paths, profile load, light records, system settings, equaliser values and custom names;
    // nothing goes to the library.
    void LoadProfileState();

    CHs6533Profiledata m_profile;
    HeadsetSystemSet m_system;
    std::vector<int> m_eqValues = std::vector<int>(10, 0);
    std::vector<CDuiString> m_customEqNames;
    int m_micMute = 0;
    int m_monitorMute = 0;
    bool m_audioStarted = false;
    pages::CVoice6533ControlUI* m_voicePage = nullptr;
    pages::CMagicControlUI* m_magicPage = nullptr;
    // The frame output's state: the last frame sent, whether it arrived whole, and when.
    std::mutex m_frameLock;
    FrameReports m_lastFrame{};
    bool m_frameSent = false;
    DWORD m_frameSentAt = 0;
};

}  // namespace devices
