// The headset's audio settings through the audio configuration library: the start-up, the
// defaults pass, the state pass, the microphone and monitor, the voice changer and the equaliser
// with its presets and the user's custom equalisers.
#include <algorithm>
#include <string>

#include "devices/QuenmarkHS6533Device.h"
#include "pages/MagicControlUI.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "pages/Voice6533ControlUI.h"
#include "platform/audio/ConfLib.h"

namespace devices {

using namespace DuiLib;
using audio::AudioDevice;
using audio::ConfLib;

namespace {

// The channel argument given to the microphone volume controls; the monitor controls use channel
// 0.
constexpr int kAllChannels = -1;

// Band 0 names "EQ_Slider1" and band 9 names "EQ_Slider10".
std::wstring BandProperty(int band) {
    return L"EQ_Slider" + std::to_wstring(band + 1);
}

// The text read is thrown away; only whether the library returned 0 counts.
bool Read(AudioDevice device, const wchar_t* name, std::optional<int> channel = std::nullopt) {
    std::string text;
    return ConfLib::Shared().ReadText(device, name, text, channel) == 0;
}

}  // namespace

// Ten band gains per row; preset n uses row n - 1.
const int CQuenmarkHS6533Device::kPresetGains[12][10] = {
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},   {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
    {10, 4, 0, -3, -4, -3, -2, -1, 0, 0}, {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},  {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
    {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},  {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
    {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},  {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
};

// ---- start-up, defaults and state ----

void CQuenmarkHS6533Device::InitAudioSdk() {
    if (m_audioStarted) {
        return;
    }
    // The flag is set before StartUp, so a start-up that fails is not tried again.
    m_audioStarted = true;
    ConfLib& lib = ConfLib::Shared();
    // Library notices are shown in a confirm-only message box over the page's window, or with no
    // owner when there is no paint manager.
    lib.SetNoticeHandler([this](const std::wstring& text) {
        CPaintManagerUI* pm = GetManager();
        pages::ShowMessageBox(pm != nullptr ? pm->GetPaintWindow() : nullptr, nullptr, text.c_str(),
                              pages::DialogDpiFor(pm), 0, pages::kConfirmOnly);
    });
    // The defaults pass and the state pass run only after devices were chosen. Defaults come
    // first, so the state reads find values.
    if (lib.StartUp() != audio::StartResult::DevicesChosen) {
        return;
    }
    ResetAudioDefaults();
    ReadAudioState();
}

void CQuenmarkHS6533Device::ResetAudioDefaults() {
    ConfLib& lib = ConfLib::Shared();
    {
        SurroundEffectParam param{4, -1, 0};
        // When the surround effect cannot be read, it is set from a fresh copy, not from the one
        // the failed read was handed.
        if (lib.ReadSurround(AudioDevice::Output, L"VirtualSurroundEffectControl", param) != 0) {
            SurroundEffectParam fresh{4, -1, 0};
            lib.SetSurround(AudioDevice::Output, L"VirtualSurroundEffectControl", 0, fresh);
        }
    }
    // Each property the library cannot read is set to 0; a readable value is left as it is.
    auto intDefault = [&lib](AudioDevice device, const wchar_t* name) {
        if (!Read(device, name)) {
            lib.SetInt(device, name, 0);
        }
    };
    auto floatDefault = [&lib](const wchar_t* name, int channel) {
        if (!Read(AudioDevice::Input, name, channel)) {
            lib.SetFloat(AudioDevice::Input, name, 0.0f, channel);
        }
    };
    intDefault(AudioDevice::Input, L"Enable_ENC_LFX");
    floatDefault(L"VolumeControl", kAllChannels);
    intDefault(AudioDevice::Output, L"Enable_EQ_GFX");
    for (int b = 0; b < 10; ++b) {
        intDefault(AudioDevice::Output, BandProperty(b).c_str());
    }
    intDefault(AudioDevice::Output, L"Enable_RFX_GFX");
    intDefault(AudioDevice::Output, L"RFX_ENVIRONMENT");
    intDefault(AudioDevice::Output, L"RFX_ROOMSIZE");
    intDefault(AudioDevice::Input, L"MuteControl");
    floatDefault(L"VolumeScalarControl", kAllChannels);
    floatDefault(L"AAVolumeControl", 0);
    intDefault(AudioDevice::Input, L"AAMuteControl");
    floatDefault(L"AAVolumeScalarControl", 0);
    intDefault(AudioDevice::Input, L"Enable_MAGICVOICE");
    intDefault(AudioDevice::Input, L"MagicVoice_Selection");
}

// The int parameter is unused. The plain Read calls probe properties and discard their values;
// only mute, level and voice results reach m_system.
void CQuenmarkHS6533Device::ReadAudioState(int) {
    ConfLib& lib = ConfLib::Shared();
    const AudioDevice in = AudioDevice::Input;
    Read(in, L"GetMaxVol");
    Read(in, L"GetMinVol");
    Read(in, L"GetVolStep");
    Read(in, L"VolumeControl", kAllChannels);
    int value = 0;
    if (lib.ReadInt(in, L"MuteControl", value) == 0) {
        m_micMute = value;
        // Select is the inverse of mute: mute 1 stores MicInSelect 0.
        m_system.MicInSelect = value == 0 ? 1 : 0;
    }
    if (lib.ReadLevel(in, L"VolumeScalarControl", value, kAllChannels) == 0) {
        m_system.MicInValue = value;
    }
    // The monitor controls and the ten band reads are taken only when the monitor's maximum volume
    // can be read.
    if (Read(in, L"GetAAMaxVol")) {
        Read(in, L"GetAAMinVol");
        Read(in, L"GetAAVolStep");
        Read(in, L"AAVolumeControl", 0);
        if (lib.ReadInt(in, L"AAMuteControl", value) == 0) {
            m_monitorMute = value;
            m_system.MicMoniterSelect = value == 0 ? 1 : 0;
        }
        if (lib.ReadLevel(in, L"AAVolumeScalarControl", value, 0) == 0) {
            m_system.MicMoniterValue = value;
        }
        for (int b = 0; b < 10; ++b) {
            Read(AudioDevice::Output, BandProperty(b).c_str());
        }
    }
    // Without the voice changer the driver's switch is not taken.
    if (lib.ReadInt(in, L"Enable_MAGICVOICE", value) == 0 && lib.VoiceChangerAvailable()) {
        m_system.MagicEnable = value;
    }
    // The library counts voices 0-3 and the program 1-4, so selection 2 becomes MagicType 3.
    // Values outside that range are ignored.
    if (lib.ReadInt(in, L"MagicVoice_Selection", value) == 0 && value >= 0 && value <= 3) {
        m_system.MagicType = value + 1;
    }
}

// ---- microphone and voice changer ----

void CQuenmarkHS6533Device::ToggleMicIn() {
    // The mute state and the page flip even when the library refuses; the setting is stored and
    // saved only when SetInt returns 0.
    m_micMute = m_micMute == 0 ? 1 : 0;
    if (m_voicePage != nullptr) {
        m_voicePage->SetMicInSelected(m_micMute == 0);
    }
    if (ConfLib::Shared().SetInt(AudioDevice::Input, L"MuteControl", m_micMute) == 0) {
        m_system.MicInSelect = m_micMute == 0 ? 1 : 0;
        SaveSystemSet();
    }
}

void CQuenmarkHS6533Device::ToggleMicMonitor() {
    m_monitorMute = m_monitorMute == 0 ? 1 : 0;
    if (m_voicePage != nullptr) {
        m_voicePage->SetMicMonitorSelected(m_monitorMute == 0);
    }
    if (ConfLib::Shared().SetInt(AudioDevice::Input, L"AAMuteControl", m_monitorMute) == 0) {
        m_system.MicMoniterSelect = m_monitorMute == 0 ? 1 : 0;
        SaveSystemSet();
    }
}

void CQuenmarkHS6533Device::SetMicInLevel() {
    if (m_voicePage == nullptr) {
        return;
    }
    // The level comes from the page's slider. It is stored and saved only when the library accepts
    // it; the read of VolumeControl afterwards has its result dropped.
    const int v = m_voicePage->GetMicInValue();
    ConfLib& lib = ConfLib::Shared();
    if (lib.SetLevel(AudioDevice::Input, L"VolumeScalarControl", v, kAllChannels) == 0) {
        Read(AudioDevice::Input, L"VolumeControl", kAllChannels);
        m_system.MicInValue = v;
        SaveSystemSet();
    }
}

void CQuenmarkHS6533Device::SetMicMonitorLevel() {
    if (m_voicePage == nullptr) {
        return;
    }
    // The level is set on channel 0 and then AAVolumeControl is read on channel 1. Only a
    // successful set stores and saves it.
    const int v = m_voicePage->GetMicMonitorValue();
    ConfLib& lib = ConfLib::Shared();
    if (lib.SetLevel(AudioDevice::Input, L"AAVolumeScalarControl", v, 0) == 0) {
        Read(AudioDevice::Input, L"AAVolumeControl", 1);
        m_system.MicMoniterValue = v;
        SaveSystemSet();
    }
}

void CQuenmarkHS6533Device::ToggleMagicVoice() {
    if (m_magicPage == nullptr) {
        return;
    }
    // The state is taken from the page's switch. The library calls' results are not checked, so
    // MagicEnable is stored and saved either way.
    const bool on = m_magicPage->IsMagicEnabled();
    m_magicPage->EnableMagicOptions(on);
    ConfLib& lib = ConfLib::Shared();
    lib.SetInt(AudioDevice::Input, L"Enable_MAGICVOICE", on ? 1 : 0);
    if (on) {
        // Turning the voice changer on also switches Enable_MICECHO off.
        lib.SetInt(AudioDevice::Input, L"Enable_MICECHO", 0);
    }
    m_system.MagicEnable = on ? 1 : 0;
    SaveSystemSet();
}

void CQuenmarkHS6533Device::SetMagicVoiceSelection(int voice) {
    if (voice <= 0 || voice > 4) {
        return;
    }
    // Voice 3 goes to the library as selection 2.
    ConfLib::Shared().SetInt(AudioDevice::Input, L"MagicVoice_Selection", voice - 1);
    m_system.MagicType = voice;
    if (m_magicPage != nullptr) {
        m_magicPage->SelectMagicOption(static_cast<unsigned>(voice));
    }
    SaveSystemSet();
}

// ---- equaliser ----

void CQuenmarkHS6533Device::SetEqualizerBand(int band) {
    if (band < 0 || band > 9 || m_voicePage == nullptr) {
        return;
    }
    // Moving a band makes the equaliser custom and clears the custom selection (-1) on the page.
    if (m_system.EqType != CHs6533Profiledata::kCustomEqType) {
        m_system.EqType = CHs6533Profiledata::kCustomEqType;
        m_voicePage->SelectEqPreset(CHs6533Profiledata::kCustomEqType);
        m_voicePage->SelectCustomEq(-1);
        m_voicePage->EnableCustomEqOptions(true);
    }
    // A moved band is tried out only: a custom curve is kept with the save button.
    ConfLib::Shared().SetInt(AudioDevice::Output, BandProperty(band).c_str(),
                             m_voicePage->GetEqBandValue(band));
}

void CQuenmarkHS6533Device::SelectEqualizerPreset(int preset) {
    if (preset <= 0 || preset > CHs6533Profiledata::kCustomEqType) {
        return;
    }
    // Custom applies the selected custom curve and saves the whole profile; the preset path below
    // saves only the system settings.
    if (preset == CHs6533Profiledata::kCustomEqType) {
        m_system.EqType = preset;
        if (m_voicePage != nullptr) {
            m_voicePage->SelectEqPreset(static_cast<unsigned>(preset));
            m_voicePage->EnableCustomEqOptions(true);
        }
        ApplyCustomEqualizer();
        SaveProfile();
        return;
    }
    ConfLib& lib = ConfLib::Shared();
    lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 1);
    for (int b = 0; b < 10; ++b) {
        // Preset 1 takes row 0. Each gain goes to the page, to m_eqValues and to the library, in
        // that order.
        const int gain = kPresetGains[preset - 1][b];
        if (m_voicePage != nullptr) {
            m_voicePage->SetEqBandValue(b, gain);
        }
        m_eqValues[static_cast<std::size_t>(b)] = gain;
        lib.SetInt(AudioDevice::Output, BandProperty(b).c_str(), gain);
    }
    m_system.EqType = preset;
    if (m_voicePage != nullptr) {
        m_voicePage->SelectEqPreset(static_cast<unsigned>(preset));
        m_voicePage->EnableCustomEqOptions(false);
    }
    // The gains are also stored in the profile under the preset's number.
    m_profile.SetEqValue(preset, m_eqValues);
    SaveSystemSet();
}

void CQuenmarkHS6533Device::ApplyCustomEqualizer() {
    if (m_voicePage == nullptr) {
        return;
    }
    const int s = m_voicePage->GetSelectedCustomEq();
    if (s < 0) {
        return;
    }
    // The stored curve is padded or cut to ten bands, with zeros for any missing band. The page is
    // filled before anything goes to the library.
    m_eqValues = m_profile.GetCustomEqValues(s);
    m_eqValues.resize(10, 0);
    ConfLib& lib = ConfLib::Shared();
    lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 1);
    for (int b = 0; b < 10; ++b) {
        m_voicePage->SetEqBandValue(b, m_eqValues[static_cast<std::size_t>(b)]);
    }
    for (int b = 0; b < 10; ++b) {
        lib.SetInt(AudioDevice::Output, BandProperty(b).c_str(),
                   m_eqValues[static_cast<std::size_t>(b)]);
    }
    m_system.CustomEqSeletIndex = s;
    SaveSystemSet();
}

void CQuenmarkHS6533Device::SendProfileEqualizer() {
    ConfLib& lib = ConfLib::Shared();
    // EqType 0 turns the equaliser off, but the ten bands are still sent from m_eqValues.
    lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", m_system.EqType != 0 ? 1 : 0);
    for (int b = 0; b < 10; ++b) {
        lib.SetInt(AudioDevice::Output, BandProperty(b).c_str(),
                   m_eqValues[static_cast<std::size_t>(b)]);
    }
}

void CQuenmarkHS6533Device::SendProfileVoiceAndMicrophone() {
    ConfLib& lib = ConfLib::Shared();
    const AudioDevice in = AudioDevice::Input;
    // Scratch value shared by the lambdas below for reading back what the library holds.
    int held = 0;
    // A switch (mute) the library refused: the page shows the one it holds.
    const auto sendMute = [&](const wchar_t* name, int& select, int& mute) {
        // Select 1 means not muted, so the library gets 0. If the set fails and a read gives 1,
        // mute becomes 1 and select 0.
        const int want = select != 0 ? 0 : 1;
        if (lib.SetInt(in, name, want) == 0) {
            mute = want;
        } else if (lib.ReadInt(in, name, held) == 0) {
            mute = held;
            select = held == 0 ? 1 : 0;
        } else {
            // Nothing known of the library: the toggle starts from what the page shows.
            mute = want;
        }
    };
    const auto sendLevel = [&](const wchar_t* name, int channel, int& level) {
        // When the library refuses a level, the level it reads back replaces the setting; if that
        // read also fails, the setting stays.
        if (lib.SetLevel(in, name, level, channel) != 0 &&
            lib.ReadLevel(in, name, held, channel) == 0) {
            level = held;
        }
    };
    sendMute(L"MuteControl", m_system.MicInSelect, m_micMute);
    sendLevel(L"VolumeScalarControl", kAllChannels, m_system.MicInValue);
    sendMute(L"AAMuteControl", m_system.MicMoniterSelect, m_monitorMute);
    sendLevel(L"AAVolumeScalarControl", 0, m_system.MicMoniterValue);
    // The voice goes before the voice changer is switched, so the old voice is not heard.
    const bool voiceNamed = m_system.MagicType >= 1 && m_system.MagicType <= 4;
    // A voice outside 1-4, or one the library refuses, is replaced by the library's own selection
    // when that reads as 0-3.
    if (!voiceNamed || lib.SetInt(in, L"MagicVoice_Selection", m_system.MagicType - 1) != 0) {
        if (lib.ReadInt(in, L"MagicVoice_Selection", held) == 0 && held >= 0 && held <= 3) {
            m_system.MagicType = held + 1;
        }
    }
    const bool on = m_system.MagicEnable != 0;
    if (lib.SetInt(in, L"Enable_MAGICVOICE", on ? 1 : 0) == 0) {
        if (on) {
            lib.SetInt(in, L"Enable_MICECHO", 0);
        }
    } else if (lib.ReadInt(in, L"Enable_MAGICVOICE", held) == 0 && lib.VoiceChangerAvailable()) {
        // As the state pass: without the voice changer the driver's switch is not taken.
        m_system.MagicEnable = held;
    }
}

// Returns -1 with no page, no selection for an empty name or a full list; 0 for a name already
// used (case-insensitive); 1 once saved.
int CQuenmarkHS6533Device::SaveCustomEqualizer() {
    if (m_voicePage == nullptr) {
        return -1;
    }
    const CDuiString text = m_voicePage->GetCustomEqNameEditText();
    auto bands = [this] {
        for (int b = 0; b < 10; ++b) {
            m_eqValues[static_cast<std::size_t>(b)] = m_voicePage->GetEqBandValue(b);
        }
    };
    // An empty name saves the page's bands over the selected custom curve.
    if (text.IsEmpty()) {
        const int s = m_voicePage->GetSelectedCustomEq();
        if (s < 0) {
            return -1;
        }
        bands();
        m_system.CustomEqSeletIndex = s;
        m_profile.SetSystemSetStages(m_system);
        m_profile.SetCustomEqValue(s, m_eqValues);
        SaveProfile();
        return 1;
    }
    const int count = m_voicePage->GetCustomEqNameCount();
    if (count >= kMaxCustomEq) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (m_voicePage->GetCustomEqName(i).CompareNoCase(text) == 0) {
            return 0;
        }
    }
    m_voicePage->AddCustomEqName(text);
    m_customEqNames.push_back(text);
    bands();
    // The new curve's index is the last place in m_customEqNames; it matches the page only while
    // both lists hold the same names.
    m_system.CustomEqSeletIndex = static_cast<int>(m_customEqNames.size()) - 1;
    m_voicePage->SelectCustomEq(m_system.CustomEqSeletIndex);
    m_profile.SetSystemSetStages(m_system);
    m_profile.SetCustomEqValue(m_system.CustomEqSeletIndex, m_eqValues);
    m_profile.SetCustomEqName(m_customEqNames);
    SaveProfile();
    return 1;
}

void CQuenmarkHS6533Device::DeleteCustomEqualizer() {
    if (m_voicePage == nullptr) {
        return;
    }
    const int s = m_voicePage->GetSelectedCustomEq();
    if (s < 0) {
        return;
    }
    // Every later entry's band values move up with its name.
    const int count = static_cast<int>(m_customEqNames.size());
    // Deleting entry 0 of three moves curve 1 to 0 and curve 2 to 1; the last place is then
    // zeroed.
    for (int i = s; i + 1 < count; ++i) {
        m_profile.SetCustomEqValue(i, m_profile.GetCustomEqValues(i + 1));
    }
    if (count > 0) {
        m_profile.SetCustomEqValue(count - 1, std::vector<int>(10, 0));
    }
    m_voicePage->RemoveCustomEqNameAt(s);
    // The names are rebuilt from the page after the removal, so both lists stay in step.
    m_customEqNames.clear();
    for (int i = 0; i < m_voicePage->GetCustomEqNameCount(); ++i) {
        m_customEqNames.push_back(m_voicePage->GetCustomEqName(i));
    }
    if (!m_customEqNames.empty()) {
        m_system.CustomEqSeletIndex = 0;
        m_voicePage->SelectCustomEq(0);
        m_profile.SetSystemSetStages(m_system);
        m_eqValues = m_profile.GetCustomEqValues(0);
    } else {
        // With no custom curves left, the page falls back to preset 1 and that preset's stored
        // values.
        m_voicePage->SelectEqPreset(1);
        m_system.EqType = 1;
        m_profile.SetSystemSetStages(m_system);
        m_eqValues = m_profile.GetEqValues(1);
    }
    // The values are padded or cut to ten bands before the page shows them.
    m_eqValues.resize(10, 0);
    for (int b = 0; b < 10; ++b) {
        m_voicePage->SetEqBandValue(b, m_eqValues[static_cast<std::size_t>(b)]);
    }
    if (m_customEqNames.empty()) {
        // Nothing left to choose, save over or delete.
        m_voicePage->EnableCustomEqOptions(false);
    }
    m_profile.SetCustomEqName(m_customEqNames);
    SaveProfile();
}

}  // namespace devices
