#include "devices/QuenmarkKeyboardDevice.h"

#include "devices/DeviceMessages.h"
#include "devices/DeviceOptionUI.h"
#include "devices/KeyLists.h"
#include "devices/KeyboardLight.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/KeySetControlUI.h"
#include "pages/LightControlUI.h"
#include "platform/core/Debug.h"
#include "platform/msg/Message.h"

namespace devices {

using namespace DuiLib;

namespace {

constexpr WORD kCodeFactoryReset = 0x0402;

}  // namespace

CQuenmarkKeyboardDevice::CQuenmarkKeyboardDevice()
    : m_light(std::make_unique<KeyboardLight>(*this)) {
    m_type = HidKindKeyboard;
    m_profile.SetDefaultProfilePath(GetDefaultDataFile());
}

CQuenmarkKeyboardDevice::~CQuenmarkKeyboardDevice() {
    // The light thread ends first; then the readers end before the object they report to.
    StopLightThread();
    m_readers.Reset();
}

CControlUI* CQuenmarkKeyboardDevice::CreateInstance() {
    return new CQuenmarkKeyboardDevice;
}

LPVOID CQuenmarkKeyboardDevice::GetInterface(LPCTSTR pstrName) {
    if (CDuiString(pstrName) == L"QuenmarkKeyboardDevice") {
        return this;
    }
    return CQuenmarkUSBDevice::GetInterface(pstrName);
}

KeyboardBlockTraits CQuenmarkKeyboardDevice::Traits() const {
    return KeyboardBlockTraits::ForLayout(std::wstring(m_modelName.GetData()));
}

std::filesystem::path CQuenmarkKeyboardDevice::UserDataPath() const {
    return std::filesystem::path(GetUserDataDir().ToUtf8());
}

// ---- connection ----

void CQuenmarkKeyboardDevice::StoreWireMaps() {
    m_keyCodeMap.clear();
    m_ledPositionMap.clear();
    m_deviceInfo = m_wire.Info();
    const std::vector<BYTE>& keys = m_wire.KeyCodeMap();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        m_keyCodeMap[static_cast<int>(i)] = keys[i];
    }
    const std::vector<BYTE>& leds = m_wire.LedPositionMap();
    for (std::size_t i = 0; i < leds.size(); ++i) {
        m_ledPositionMap[static_cast<BYTE>(i)] = leds[i];
    }
}

int CQuenmarkKeyboardDevice::ReadDeviceLayout(int) {
    const int result = m_wire.ReadDeviceLayout(m_channel);
    StoreWireMaps();
    return result;
}

void CQuenmarkKeyboardDevice::ConnectDevice(int first) {
    // The frame output on the light thread reads the LED positions and the key count: the
    // thread ends before they are read anew and starts again once the keyboard is set up.
    StopLightThread();
    ReadDeviceLayout();
    if (first != 0) {
        const bool receiver = m_channel.m_bWireless.load() != 0;
        const HIDD_ATTRIBUTES attributes =
            receiver ? m_channel.m_receiverHid.m_attributes : m_channel.m_wiredHid.m_attributes;
        if (attributes.VendorID == kFirmwareVendorA || attributes.VendorID == kFirmwareVendorB) {
            m_firmwareVendorId = attributes.VendorID;
            if (m_notifyWindow != nullptr) {
                // The message names the product only: while it is handled, the window finds the
                // reporting keyboard (and its vendor) by this mark.
                m_reportingFirmware.store(true);
                msg::SendMessage(m_notifyWindow, WM_DEVICE_FIRMWARE_MSG, attributes.ProductID,
                                 attributes.VersionNumber);
                m_reportingFirmware.store(false);
            }
        }
    }
    ApplyProfileData();
    SelectKeyLayout();
    // After a profile switch cut short the keyboard may hold any part of another profile: it is
    // given this one whole before anything is read back into it (nothing is, while it may not
    // hold it).
    MendProfile();
    ReadKeyAssignments(0);
    int slot = 0;
    ReadDeviceConfig(&slot);
    RefreshDeviceUI();
    StartLightThread();
}

void CQuenmarkKeyboardDevice::OnReceiverLinked() {
    // The receiver's identity is read on every link-up; the keyboard has no use for it.
}

int CQuenmarkKeyboardDevice::ReadDeviceConfig(int* slot, int) {
    if (!m_channel.IsOpen()) {
        return 1;
    }
    if (!HoldsProfile()) {
        return 0;
    }
    const KeyboardBlockTraits traits = Traits();
    DecodedConfig config;
    int lightEnabled = 1;
    const int result = ReadKeyboardConfig(m_channel, m_modeCodes, traits, m_lightInfo, m_system,
                                          config, &lightEnabled);
    if (result != 1) {
        core::OutputDebugString(std::string_view("read key mode error!"));
        return 0;
    }
    if (slot != nullptr) {
        *slot = config.slot;
    }
    m_blockCopy = config.copy;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_settings = config.settings;
        m_lightInfo = config.light;
    }
    m_system = config.system;
    m_dual = config.dual;
    m_dualFunctionMask = config.dualFunctionPicture;
    StoreConfigInProfile(m_profile, config);
    if (config.restartEffects) {
        m_light->OnConfigRestart();
    }
    if (traits.queriesLightEnabled) {
        SetDeviceLightEnabled(lightEnabled);
    }
    return 1;
}

int CQuenmarkKeyboardDevice::WriteDeviceSettings(int page, int slotByte, int, int, int) {
    // A settings write is one operation: however slowly the keyboard answers, it is waited on
    // for one command time-out in all, not one per report.
    CHidCommandChannel::Operation operation;
    return WriteKeyboardConfig(m_channel, m_profile, page, static_cast<BYTE>(slotByte), m_modeCodes,
                               Traits().speedMax);
}

void CQuenmarkKeyboardDevice::ReadDeviceSettings() {
    // The code is consumed here; the factory-reset restore itself ran when the code came.
    const WORD code = m_lastNotifyCode.exchange(0);
    if (code == kCodeFactoryReset && m_keySetPage != nullptr) {
        m_keySetPage->ShowKeySetLayout(false);
        m_keySetPage->ShowKeyInputLayout(true);
    }
    int slot = 0;
    ReadDeviceConfig(&slot);
    if (code == kCodeFactoryReset) {
        ReadCustomColours();
    }
    RefreshDeviceUI();
    if (m_notifyWindow != nullptr && GetManager() != nullptr) {
        GetManager()->NeedUpdate();
    }
}

void CQuenmarkKeyboardDevice::QueryPowerStatus() {
    DevicePowerInfo record{};
    PowerReadWork()(record);
}

// The keyboard reads its record and shows nothing of it.
std::function<bool(DevicePowerInfo&)> CQuenmarkKeyboardDevice::PowerReadWork() {
    if (!m_channel.IsOpen() || IsStatusPollPaused()) {
        return [](DevicePowerInfo&) { return false; };
    }
    CHidCommandChannel* channel = &m_channel;
    return [channel](DevicePowerInfo&) {
        if (channel->QueryLinkStatus()) {
            BYTE info[6] = {};
            channel->ReadPowerStatus(info, 6, 0);
        }
        return false;
    };
}

int CQuenmarkKeyboardDevice::IsWirelessLinked() {
    return LinkQueryWork()();
}

std::function<int()> CQuenmarkKeyboardDevice::LinkQueryWork() {
    CHidCommandChannel* channel = &m_channel;
    return [channel] {
        return channel->IsOpen() && channel->m_bWireless.load() != 0 && channel->QueryLinkStatus()
                   ? 1
                   : 0;
    };
}

// ---- notifications ----

void CQuenmarkKeyboardDevice::OpenHidDevice(const CDuiString& path, int kind) {
    m_readers.Open(path, kind,
                   [this](WORD code, bool viaReceiver) { OnNotification(code, viaReceiver); });
}

void CQuenmarkKeyboardDevice::CloseHidDevice(int kind) {
    m_readers.Close(kind);
}

bool CQuenmarkKeyboardDevice::IsNotifyOpen(int kind) const {
    return m_readers.IsOpen(kind);
}

// Runs on the reader's worker thread: it only stores the code, posts and arms.
void CQuenmarkKeyboardDevice::OnNotification(WORD code, bool viaReceiver) {
    if (code == 0) {
        return;
    }
    m_lastNotifyCode.store(code);
    const KeyboardNotify notify = DecodeKeyboardNotify(code, viaReceiver);
    switch (notify.notice) {
        case KeyboardNotice::SettingsChanged:
            NotificationReader::HandleSettingsChanged(*this, code);
            return;
        case KeyboardNotice::FactoryReset:
            PostToUi([](CQuenmarkUSBDevice& dev) {
                static_cast<CQuenmarkKeyboardDevice&>(dev).RunFactoryReset();
            });
            return;
        case KeyboardNotice::LightEnabled:
            if (m_notifyWindow != nullptr) {
                msg::PostMessage(m_notifyWindow, WM_DEVICE_LIGHT_ENABLED_MSG,
                                 reinterpret_cast<WPARAM>(static_cast<CQuenmarkUSBDevice*>(this)),
                                 code);
            }
            return;
        case KeyboardNotice::PresetColour:
            if (m_notifyWindow != nullptr) {
                msg::PostMessage(m_notifyWindow, WM_DEVICE_PRESET_COLOR_MSG,
                                 reinterpret_cast<WPARAM>(static_cast<CQuenmarkUSBDevice*>(this)),
                                 notify.value);
            }
            return;
        default:
            break;
    }
    if (code <= kCodeFactoryReset || code == 0x0404) {
        return;
    }
    if (viaReceiver) {
        PostToUi([code](CQuenmarkUSBDevice& dev) {
            static_cast<CQuenmarkKeyboardDevice&>(dev).OnDeviceNotifyCode(code);
        });
    } else if (m_notifyWindow != nullptr) {
        msg::PostMessage(m_notifyWindow, WM_DEVICE_NOTIFY_MSG,
                         reinterpret_cast<WPARAM>(static_cast<CQuenmarkUSBDevice*>(this)), code);
    }
}

// The keyboard restored its factory settings: the selected profile follows once, on the UI
// thread, and the block is read again when the keyboard has settled.
void CQuenmarkKeyboardDevice::RunFactoryReset() {
    if (m_profilePage != nullptr) {
        m_profilePage->RestoreDefaultProfile();
    }
    ApplyProfileData();
    RequestSettingsRead(kFactoryResetDelayMs);
}

void CQuenmarkKeyboardDevice::OnDeviceNotifyCode(WORD code) {
    if (!m_channel.IsOpen()) {
        return;
    }
    const KeyboardNotify notify = DecodeKeyboardNotify(code, true);
    if (notify.notice == KeyboardNotice::SlotSwitch) {
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            m_settings.slot = static_cast<BYTE>(notify.value);
        }
        RefreshDeviceUI();
        // The keyboard now runs the new slot's block: it is read as after a settings change, so
        // the pages show that slot's light and options rather than the previous slot's.
        RequestSettingsRead(NotificationReader::kKeyboardSettingsDelayMs);
    } else if (notify.notice == KeyboardNotice::KeyEvent) {
        OnDeviceKeyEvent(notify.value, notify.kind);
    }
}

// ---- profile ----

void CQuenmarkKeyboardDevice::UpdateProfilePaths() {
    // The model is named after construction: the factory profile follows the name.
    if (!m_modelName.IsEmpty()) {
        m_profile.SetDefaultProfilePath(GetDefaultDataFile());
    }
    m_profile.SetProfilePath(CBasicProfiledata::ProfilePathFor(m_modelName, m_profileName));
    m_profile.SetConfigPath(CBasicProfiledata::LightConfigPathFor(m_modelName, m_lightConfigName));
}

CDuiString CQuenmarkKeyboardDevice::GetProfilePath() {
    return m_profile.GetProfilePath();
}

void CQuenmarkKeyboardDevice::SaveProfile() {
    m_profile.SaveProfile();
}

void CQuenmarkKeyboardDevice::SetDeviceIndex(int index) {
    CQuenmarkUSBDevice::SetDeviceIndex(index);
    // A keyboard always uses entry 0 of its profile files.
    m_profile.SetDeviceIndex(0);
}

int CQuenmarkKeyboardDevice::ApplyLightProfile() {
    m_profile.LoadProfile(m_profile.GetProfilePath());
    const LightInfo light = m_profile.GetLightInfo();
    const AudioLightSettings audio = m_profile.GetAudioLightInfo();
    int previousMode = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        previousMode = m_settings.mode;
        m_lightInfo = light;
        m_audioLight = audio;
        m_settings.brightness = light.Light;
        m_settings.speed = light.Speed;
        m_settings.multiColor = light.MultiColor;
        m_settings.red = light.Red;
        m_settings.green = light.Green;
        m_settings.blue = light.Blue;
        m_settings.mode = light.SelectItem;
        m_settings.customGroup = light.CustomGroup;
    }
    m_light->OnLightProfileApplied(previousMode);
    SetLightRecords(m_profile.GetLightList());
    m_profile.LoadLightInfoFile(m_profile.GetConfigPath());
    SetLightSequence(m_profile.LoadLightSequence());
    WakeLightThread();
    return 1;
}

int CQuenmarkKeyboardDevice::ApplyProfileData() {
    UpdateProfilePaths();
    m_profile.LoadProfile(m_profile.GetProfilePath());
    TakeProfileHold();
    m_keyLists.Load(m_profile.GetKeyAssignments(), m_profile, UserDataPath());
    ApplyLightProfile();
    m_system = m_profile.GetSystemStages();
    TakeDualFunction();
    return 1;
}

void CQuenmarkKeyboardDevice::TakeDualFunction() {
    m_dual = m_profile.GetDualFunction();
    m_dualFunctionMask =
        static_cast<BYTE>((m_dual.Key1ToF1 & 15) + ((m_dual.KeyYToPrint & 15) << 1) +
                          ((m_dual.KeyWToLeft & 15) << 2) + ((m_dual.AltRToLeft & 15) << 3));
}

void CQuenmarkKeyboardDevice::LoadDefaultProfile() {
    m_profile.LoadProfile(GetDefaultDataFile());
    // A keyboard that may hold another profile still may: the file written next says so.
    TakeProfileHold();
    // The keys first: a keyboard whose keys are unknown stays so, and the file written next says
    // it too.
    m_keyLists.Load(m_profile.GetKeyAssignments(), m_profile, UserDataPath());
    // The defaults become the current profile file before anything else is taken from the
    // profile: the light state is read from that file, so taking it first would bring back the
    // user's.
    SaveProfile();
    ApplyLightProfile();
    m_system = m_profile.GetSystemStages();
    // The dual-function options come back with the defaults too, or the page would show the old
    // ones while the profile (and the next settings write) holds the defaults'.
    TakeDualFunction();
    RefreshDeviceUI();
}

void CQuenmarkKeyboardDevice::SetLightInfo(LightInfo info) {
    CQuenmarkUSBDevice::SetLightInfo(info);
    m_profile.SetLightInfo(info);
    WakeLightThread();
}

void CQuenmarkKeyboardDevice::SetAudioLightInfo(AudioLightSettings info) {
    CQuenmarkUSBDevice::SetAudioLightInfo(info);
    m_profile.SetAudioLightInfo(m_audioLight);
}

void CQuenmarkKeyboardDevice::SetSystemStages(const KeyboardSystemSettings& s) {
    m_system = s;
    m_profile.SetSystemStages(s);
}

void CQuenmarkKeyboardDevice::SetDualFunctionFlags(const DualFunctionSettings& d) {
    m_dual = d;
    m_profile.SetDualFunction(d);
}

void CQuenmarkKeyboardDevice::LoadConfigFiles() {
    LoadNameLists(L"macro.config");
}

// ---- keys and macros ----

void CQuenmarkKeyboardDevice::SetSelectedKeyAssignment(KeyAssignmentEntry entry) {
    m_keyLists.EditKey(SelectedItem(), entry);
}

bool CQuenmarkKeyboardDevice::RevertKeyEdits() {
    if (!m_keyLists.Drop()) {
        return false;
    }
    RefreshKeyLabels();
    return true;
}

int CQuenmarkKeyboardDevice::LayoutForKeyWrite() {
    if (m_wire.HasLayout()) {
        return cmd::kResultOk;
    }
    // The light thread reads the maps the layout read builds: it waits meanwhile.
    const bool lighting = IsLightThreadRunning();
    if (lighting) {
        StopLightThread();
    }
    const int result = ReadDeviceLayout();
    if (lighting) {
        StartLightThread();
    }
    return result;
}

KeyTableWrite CQuenmarkKeyboardDevice::WriteKeyList(int page,
                                                    const std::vector<KeyAssignmentEntry>& keys) {
    // The layout read, the macros and the keys are one action.
    CHidCommandChannel::Operation operation;
    if (const int layout = LayoutForKeyWrite(); layout != cmd::kResultOk) {
        return DeviceKeyLists::NothingSent(m_wire, keys, UserDataPath(), layout);
    }
    return m_keyLists.Write(m_wire, m_channel, page, keys, UserDataPath(), m_profile);
}

bool CQuenmarkKeyboardDevice::RestoreWrittenKeys() {
    const std::vector<KeyAssignmentEntry> written = m_keyLists.Written();
    if (WriteKeyList(0, written).Whole()) {
        return true;
    }
    // What the keyboard holds can still be read: it becomes the written keys, in the file too.
    if (ReadKeyAssignments(0) != 1) {
        return false;
    }
    SaveProfile();
    RefreshKeyLabels();
    return true;
}

void CQuenmarkKeyboardDevice::SetAuxKeyMap(std::vector<KeyAssignmentEntry> keys) {
    StoreConfigKeyList(m_auxKeys, std::move(keys), m_profile);
}

int CQuenmarkKeyboardDevice::ReadKeyAssignments(int page) {
    if (!HoldsProfile()) {
        return 0;
    }
    std::vector<KeyAssignmentEntry> keys = m_keyLists.Written();
    const int result = m_wire.ReadKeyAssignments(m_channel, page, keys, UserDataPath());
    if (result != 1) {
        return result;
    }
    // The read may have renumbered macro keys and added macros: the profile saved next must hold
    // the list as read, and the pages must list the macros it names.
    m_keyLists.LoadRead(std::move(keys), m_profile, UserDataPath());
    ReloadMacroLists();
    return 1;
}

void CQuenmarkKeyboardDevice::ValidateMacroKeys() {
    // The macro names are the macros that exist; a key naming one past them names none. A
    // repair, not an edit: the written keys (and the profile document) name no missing macro
    // either.
    LoadConfigFiles();
    const int macros = static_cast<int>(GetMacroNames().size());
    bool changed = false;
    m_keyLists.Repair(
        [macros](std::vector<KeyAssignmentEntry>& keys) {
            return CKeyWire::ValidateMacroKeys(keys, macros);
        },
        m_profile, &changed);
    LoadConfigFiles();
    if (changed) {
        RefreshKeyLabels();
    }
}

std::vector<int> CQuenmarkKeyboardDevice::GetUsedMacros() {
    return m_wire.UsedMacros(m_keyLists.Shown(), UserDataPath());
}

int CQuenmarkKeyboardDevice::WriteKeyAssignments(int page, std::vector<KeyAssignmentEntry> keys) {
    CHidCommandChannel::Operation operation;
    if (const int layout = LayoutForKeyWrite(); layout != cmd::kResultOk) {
        return layout;
    }
    return m_wire.WriteKeyAssignments(m_channel, page, keys, UserDataPath());
}

int CQuenmarkKeyboardDevice::WriteCurrentKeyAssignments(int page) {
    CHidCommandChannel::Operation operation;
    if (const int layout = LayoutForKeyWrite(); layout != cmd::kResultOk) {
        return layout;
    }
    const std::vector<KeyAssignmentEntry> keys = m_keyLists.Shown();
    return m_keyLists.WriteTable(m_wire, m_channel, page, keys, UserDataPath(), m_profile);
}

bool CQuenmarkKeyboardDevice::WriteWholeProfile(int* macrosTooLarge) {
    // Each part is tried, as a switch tries it, whatever became of the one before.
    const bool colours = WriteCustomLightColours() == cmd::kResultOk;
    const bool settings =
        WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight()) == cmd::kResultOk;
    const std::vector<KeyAssignmentEntry> keys = m_keyLists.Written();
    const KeyTableWrite w = WriteKeyList(0, keys);
    *macrosTooLarge = w.MacrosTooLarge() ? w.macros : 0;
    return colours && settings && w.Whole();
}

int CQuenmarkKeyboardDevice::WriteMacros(std::vector<int> macros) {
    return m_wire.WriteMacros(m_channel, macros, UserDataPath());
}

}  // namespace devices
