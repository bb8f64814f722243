// The music-light style ("AudioFile.json" and its window), the audio section of the lighting page
// and the sound bands handed to the keyboard.
#include "link/JsonFileUtil.h"
#include "mainwnd/MainWnd.h"
#include "pages/LightControlUI.h"
#include "pages/MusicWnd.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/SaveRefusals.h"

namespace mainwnd {

using devices::CQuenmarkUSBDevice;
using pages::CLightControlUI;

// ---- the style ----

AudioStyleInfo CMainWnd::ReadAudioLightInfo() {
    // The style is worked out again from the JSON device on each call. The cache is refreshed and
    // a copy is returned.
    m_audioStyle = AudioStyleFromDevice(m_audioDevice);
    return m_audioStyle;
}

void CMainWnd::SetAudioLightInfo(const AudioStyleInfo& style) {
    // The cached style and the JSON device are updated together, so a later save writes what the
    // cache holds.
    m_audioStyle = style;
    PutAudioStyle(m_audioDevice, style);
}

bool CMainWnd::SaveAudioLightFile() {
    // Returns false when no file path has been set.
    return WriteAudioFileDevice(m_audioDevice, m_audioFilePath);
}

bool CMainWnd::WriteAudioFileDevice(const Json::Value& device, const std::filesystem::path& path) {
    if (path.empty()) {
        return false;
    }
    CJsonFileUtil::ReadState state{};
    CJsonFileUtil::FileStamp read;
    // Reads the existing file and its stamp, and the write below is given that stamp's origin.
    Json::Value root = CJsonFileUtil::ReadJsonFileAt(path, state, nullptr, &read);
    // An unparsable or unreadable file is kept aside first. If that fails, nothing is written and
    // the call returns false.
    if (state == CJsonFileUtil::ReadState::Unparsable ||
        state == CJsonFileUtil::ReadState::Unreadable) {
        // What cannot be read is kept aside, never written over without a copy.
        if (!core::KeepAsideForSave(path)) {
            return false;
        }
    }
    // A missing or non-object root becomes an empty object. Only "Device" is replaced, so the
    // file's other members stay.
    if (!root.isObject()) {
        root = Json::Value(Json::objectValue);
    }
    root["Device"] = device;
    return CJsonFileUtil::WriteJsonFileAt(path, root, nullptr, read.Origin());
}

void CMainWnd::SetAudioFilePath(const std::filesystem::path& path) {
    // An empty path is ignored, and the previous path stays.
    if (!path.empty()) {
        m_audioFilePath = path;
    }
}

bool CMainWnd::LoadAudioLightFile() {
    CJsonFileUtil::ReadState state{};
    const Json::Value root =
        CJsonFileUtil::ReadJsonFileAt(GetDefaultDataDir() / "AudioFile.json", state);
    // The default needs an object root with an object "Device". Without one, the call fails and
    // changes nothing.
    if (!root.isObject() || !root["Device"].isObject()) {
        // No default to copy: the user's file and style stay as they are.
        core::DebugPrintf("AudioFile.json: no default to reset to\n");
        return false;
    }
    // The whole default file is written over the user's file when a path is set. If the write
    // fails, the style in memory stays unchanged; with no path, only memory is reset.
    if (!m_audioFilePath.empty() && !CJsonFileUtil::WriteJsonFileAt(m_audioFilePath, root)) {
        return false;
    }
    m_audioDevice = root["Device"];
    ReadAudioLightInfo();
    return true;
}

void CMainWnd::ShowMusicWindow() {
    // Only one music window at a time: a filled slot means it is already open.
    if (m_owned[kMusicWnd] != nullptr) {
        return;
    }
    pages::MusicWnd wnd;
    if (wnd.Create(m_hWnd, L"  ", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, DuiLib::WS_EX_TOOLWINDOW,
                   0, 0, 369, 276) == nullptr) {
        return;
    }
    wnd.SetDPI(m_dpi);
    wnd.SetAudioStyleInfo(ReadAudioLightInfo());
    // The handle is held in m_owned while the modal window runs, so ApplyLanguage's language
    // message reaches it. The slot is emptied when the window closes.
    m_owned[kMusicWnd] = wnd.GetHWND();
    wnd.CenterWindow();
    const UINT result = wnd.ShowModal();
    m_owned[kMusicWnd] = nullptr;
    // Only result 1 takes the edits. They are sent, stored in the cache and the device, and then
    // saved as a kept change.
    if (result == 1) {
        const AudioStyleInfo edited = wnd.GetAudioStyleInfo();
        SendAudioLightData(edited);
        SetAudioLightInfo(edited);
        // The style is in use from here to the program's end, stored or not.
        const core::KeptChange kept;
        SaveAudioLightFile();
    }
}

// ---- the sound bands ----

void CMainWnd::OnAudioSpectrum() {
    // Levels go to the keyboard only when Add reports true.
    if (!m_spectrum.Add(m_audioSamples)) {
        return;
    }
    // The first keyboard that is connected shows the music light.
    if (CQuenmarkUSBDevice* kb = FirstOpenKeyboard()) {
        const std::array<int, AudioSpectrum::kSamples> levels = m_spectrum.Levels();
        // Passes all kSamples levels together with their count.
        kb->SetAudioLevels(levels.data(), static_cast<int>(levels.size()));
    }
}

// ---- the audio section of the lighting page ----

void CMainWnd::CommitAudioLight(CQuenmarkUSBDevice* d, const AudioLightSettings& a) {
    // Sets, saves and applies the settings but, unlike CommitLight, writes no device settings.
    d->SetAudioLightInfo(a);
    d->SaveProfile();
    d->ApplyLightProfile();
}

void CMainWnd::ClearAudioBackgroundColor() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    if (d == nullptr) {
        return;
    }
    AudioLightSettings a = d->GetAudioLightInfo(1);
    // Zeroes only the background channels.
    a.BkColorR = a.BkColorG = a.BkColorB = 0;
    CommitAudioLight(d, a);
}

void CMainWnd::OnAudioColorOption(int n) {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    AudioLightSettings a = d->GetAudioLightInfo(1);
    const Rgb8 c = FromArgb(page->GetAudioColorOption(n));
    // A non-zero ColorTypeFlags sends the option to the foreground and turns seven-colour off.
    // Otherwise it sets the background and leaves seven-colour as it is.
    if (a.ColorTypeFlags != 0) {
        a.FgColorR = c.r;
        a.FgColorG = c.g;
        a.FgColorB = c.b;
        a.SevenColorFlags = 0;
    } else {
        a.BkColorR = c.r;
        a.BkColorG = c.g;
        a.BkColorB = c.b;
    }
    CommitAudioLight(d, a);
}

void CMainWnd::OnAudioColorEdit(int channel) {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    // The range check guards the three-entry arrays below.
    if (page == nullptr || channel < 0 || channel > 2) {
        return;
    }
    AudioLightSettings a = d->GetAudioLightInfo(0);
    // Unlike the lighting edits, no correction flag is asked for, so the edit text is not
    // rewritten.
    const BYTE v = ParseColourEdit(page->GetLightAudioColor(channel), nullptr);
    if (a.ColorTypeFlags != 0) {
        BYTE* fg[3] = {&a.FgColorR, &a.FgColorG, &a.FgColorB};
        *fg[channel] = v;
        a.SevenColorFlags = 0;
    } else {
        BYTE* bk[3] = {&a.BkColorR, &a.BkColorG, &a.BkColorB};
        *bk[channel] = v;
    }
    CommitAudioLight(d, a);
}

void CMainWnd::OnAudioPaletteColorChanged() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    AudioLightSettings a = d->GetAudioLightInfo(1);
    // The copy taken before the change lets seven-colour be cleared only when a foreground channel
    // really changed. Picking the current foreground again, or any background, leaves it as it is.
    const AudioLightSettings given = a;
    const Rgb8 c = FromArgb(page->GetAudioPaletteColor());
    if (a.ColorTypeFlags != 0) {
        a.FgColorR = c.r;
        a.FgColorG = c.g;
        a.FgColorB = c.b;
    } else {
        a.BkColorR = c.r;
        a.BkColorG = c.g;
        a.BkColorB = c.b;
    }
    if (a.FgColorR != given.FgColorR || a.FgColorG != given.FgColorG ||
        a.FgColorB != given.FgColorB) {
        a.SevenColorFlags = 0;
    }
    CommitAudioLight(d, a);
}

void CMainWnd::OnAudioColorLayerChanged() {
    if (CQuenmarkUSBDevice* d = GetCurrentDevice()) {
        // Commits the device's current settings again, read with argument 0.
        CommitAudioLight(d, d->GetAudioLightInfo(0));
    }
}

void CMainWnd::OnAudioLightModeChanged() {
    if (CQuenmarkUSBDevice* d = GetCurrentDevice()) {
        // Same as above, read with argument 1.
        CommitAudioLight(d, d->GetAudioLightInfo(1));
    }
}

}  // namespace mainwnd
