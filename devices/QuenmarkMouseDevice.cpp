#include "devices/QuenmarkMouseDevice.h"

#include <algorithm>

#include "devices/DeviceMessages.h"
#include "devices/DeviceOptionUI.h"
#include "devices/KeyLists.h"
#include "devices/MouseNotice.h"
#include "devices/PowerRecord.h"
#include "devices/ReceiverGate.h"
#include "devices/RecoilWriter.h"
#include "pages/MpDevicePowerUI.h"
#include "platform/core/Debug.h"
#include "platform/msg/Message.h"

namespace devices {

using namespace DuiLib;

CQuenmarkMouseDevice::CQuenmarkMouseDevice()
    : m_wire(KeyWireModel::Mouse(), [this] { return IsLinked(m_channel); }) {
    m_type = kDeviceType;
    ClearLightBuffers();
    m_profile.SetDefaultProfilePath(GetDefaultDataFile());
}

CQuenmarkMouseDevice::~CQuenmarkMouseDevice() {
    StopLightThread();
    // The readers end before the object they report to.
    m_readers.Reset();
}

CControlUI* CQuenmarkMouseDevice::CreateInstance() {
    return new CQuenmarkMouseDevice;
}

LPVOID CQuenmarkMouseDevice::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"QuenmarkMouseDevice") {
        return this;
    }
    return CQuenmarkUSBDevice::GetInterface(pstrName);
}

std::filesystem::path CQuenmarkMouseDevice::UserDataPath() const {
    return std::filesystem::path(GetUserDataDir().ToUtf8());
}

MouseLightSettings CQuenmarkMouseDevice::GetMouseSettings() const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_settings;
}

// ---- connection ----

int CQuenmarkMouseDevice::ReadDeviceLayout(int) {
    if (!m_channel.IsOpen() || !IsLinked(m_channel)) {
        return 0;
    }
    DeviceInfoBlock info;
    BYTE layout[CKeyWire::kTableBytes] = {};
    int result = m_channel.BeginTransaction();
    if (result == cmd::kResultOk) {
        // Every step asks for the link first; the 0x01 begun is always ended when the mouse
        // can still be reached, so it is never left inside an open transaction.
        auto step = [this](auto&& command) {
            return IsLinked(m_channel) ? command() : kWriteNotLinked;
        };
        result = step([&] { return m_channel.ReadDeviceInfo(&info); });
        if (result == cmd::kResultOk) {
            result = step([&] {
                return m_channel.SetTableSize(info.KeyCount() * 3) != 0 ? cmd::kResultOk
                                                                        : cmd::kResultBadArgument;
            });
        }
        if (result == cmd::kResultOk) {
            result = step([&] { return m_channel.ReadLayoutTable(layout); });
        }
        if (IsLinked(m_channel)) {
            const int ended = m_channel.EndTransaction(1);
            if (result == cmd::kResultOk) {
                result = ended;
            }
        } else if (result == cmd::kResultOk) {
            result = kWriteNotLinked;
        }
    }
    if (result != cmd::kResultOk) {
        core::OutputDebugString(std::string_view("mouse layout read failed\n"));
        m_wire.ForgetLayout();
        return result;
    }
    m_wire.StoreLayout(info, layout, std::min(info.KeyCount() * 3, CKeyWire::kTableBytes));
    m_deviceInfo = info;
    m_keyCodeMap.clear();
    const std::vector<BYTE>& keys = m_wire.KeyCodeMap();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        m_keyCodeMap[static_cast<int>(i)] = keys[i];
    }
    m_dpi = MouseDpi(info);
    SetDpiControlRanges();
    return 1;
}

void CQuenmarkMouseDevice::ConnectDevice(int) {
    ReadDeviceLayout();
    ApplyProfileData();
    // The mouse's table is never read back: the profile counts as what it holds. After a write
    // that failed, in this run or in one before it (the profile says so), that is only so once
    // the written buttons are written again; after a profile switch cut short, once the whole
    // profile is.
    if (!HoldsProfile()) {
        MendProfile();
    } else if (m_keyLists.DeviceUnknown()) {
        RestoreWrittenKeys();
    }
    RefreshDeviceUI();
    StartLightThread();
}

int CQuenmarkMouseDevice::ReadDeviceConfig(int* slot, int) {
    m_channel.m_bLightSync = 0;
    if (!HoldsProfile()) {
        return 0;
    }
    MousePageRead read;
    const int result = ReadMousePage(m_channel, m_modeCodes, read);
    if (result != cmd::kResultOk) {
        return result;
    }
    if (slot != nullptr) {
        *slot = read.slot;
    }
    m_pageCopy = read.page;
    LightInfo light = m_lightInfo;
    light.SelectItem = read.mode;
    light.Light = read.brightness;
    light.Speed = read.speed;
    light.MultiColor = read.multiColor;
    light.Red = read.red;
    light.Green = read.green;
    light.Blue = read.blue;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_settings.slot = static_cast<BYTE>(read.slot);
        m_lightInfo = light;
        // The light thread runs what the mouse holds (a new mode from a clean start).
        TakeLightSettings();
    }
    m_profile.SetStageActive(read.stage);
    m_profile.SetLightInfo(light);
    m_profile.SaveProfile();
    return 1;
}

void CQuenmarkMouseDevice::ReadDeviceSettings() {
    int slot = 0;
    ReadDeviceConfig(&slot);
    RefreshDeviceUI();
}

int CQuenmarkMouseDevice::WriteDeviceSettings(int page, int slotByte, int b59, int w60, int w62) {
    CHidCommandChannel::Operation operation;
    MousePageSettings s;
    s.light = m_profile.GetLightInfo();
    s.stages = m_profile.GetDPIStages();
    s.stageActive = m_profile.GetStageActive();
    s.reportRate = m_profile.GetSystemStages().ReportRate;
    s.correction = m_profile.GetCorrectInfo();
    s.slotByte = static_cast<BYTE>(slotByte);
    s.arg59 = static_cast<BYTE>(b59);
    s.arg60 = static_cast<WORD>(w60);
    s.arg62 = static_cast<WORD>(w62);
    return WriteMousePage(m_channel, EncodeMousePage(s, m_modeCodes), page);
}

void CQuenmarkMouseDevice::QueryPowerStatus() {
    ReadPowerStatus();
}

void CQuenmarkMouseDevice::ReadPowerStatus() {
    if (IsStatusPollPaused()) {
        return;
    }
    DevicePowerInfo record{};
    if (ReadPowerRecord(m_channel, record) != 1) {
        return;
    }
    ShowPowerStatus(record);
}

std::function<bool(DevicePowerInfo&)> CQuenmarkMouseDevice::PowerReadWork() {
    if (IsStatusPollPaused()) {
        return [](DevicePowerInfo&) { return false; };
    }
    CHidCommandChannel* channel = &m_channel;
    return [channel](DevicePowerInfo& record) { return ReadPowerRecord(*channel, record) == 1; };
}

void CQuenmarkMouseDevice::ShowPowerStatus(const DevicePowerInfo& record) {
    if (m_powerIndicator != nullptr) {
        m_powerIndicator->SetPowerInfo(reinterpret_cast<const std::uint8_t*>(&record),
                                       static_cast<int>(sizeof(record)));
    }
    if (m_notifyWindow != nullptr) {
        msg::SendMessage(m_notifyWindow, WM_DEVICE_POWER_MSG, record.status, 0);
    }
}

int CQuenmarkMouseDevice::IsWirelessLinked() {
    return LinkQueryWork()();
}

std::function<int()> CQuenmarkMouseDevice::LinkQueryWork() {
    CHidCommandChannel* channel = &m_channel;
    return [channel] {
        return channel->IsOpen() && IsReceiverMode(*channel) && channel->QueryLinkStatus() ? 1 : 0;
    };
}

// ---- notifications ----

void CQuenmarkMouseDevice::OpenHidDevice(const CDuiString& path, int kind) {
    m_readers.Open(path, kind,
                   [this](WORD code, bool viaReceiver) { OnNotification(code, viaReceiver); });
}

void CQuenmarkMouseDevice::CloseHidDevice(int kind) {
    m_readers.Close(kind);
}

bool CQuenmarkMouseDevice::IsNotifyOpen(int kind) const {
    return m_readers.IsOpen(kind);
}

// Runs on the reader's worker thread: it arms, posts or triggers, nothing more.
void CQuenmarkMouseDevice::OnNotification(WORD code, bool viaReceiver) {
    const MouseNotice notice = DecodeMouseNotice(code, viaReceiver);
    switch (notice.kind) {
        case MouseNoticeKind::SettingsChanged:
            RequestSettingsRead(kSettingsReadDelayMs);
            return;
        case MouseNoticeKind::ReactiveTrigger:
            TriggerReactiveAll();
            return;
        case MouseNoticeKind::Slot:
        case MouseNoticeKind::SlotAndStage:
            // The page belongs to the UI thread: the refresh runs there.
            PostToUi([code](CQuenmarkUSBDevice& dev) {
                static_cast<CQuenmarkMouseDevice&>(dev).OnDeviceNotifyCode(code);
            });
            return;
        default:
            return;
    }
}

void CQuenmarkMouseDevice::OnDeviceNotifyCode(WORD code) {
    if (!m_channel.IsOpen()) {
        return;
    }
    const MouseNotice notice = DecodeMouseNotice(code, true);
    if (notice.kind != MouseNoticeKind::Slot && notice.kind != MouseNoticeKind::SlotAndStage) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_settings.slot = static_cast<BYTE>(notice.slot);
    }
    if (notice.kind == MouseNoticeKind::SlotAndStage) {
        m_pageCopy[12] = static_cast<BYTE>(notice.stage);
        // The page shows the stage the mouse switched to; it is the profile's only while the
        // mouse holds the profile.
        if (HoldsProfile()) {
            m_profile.SetStageActive(notice.stage);
        }
    }
    RefreshDeviceUI();
}

// ---- profile ----

void CQuenmarkMouseDevice::UpdateProfilePaths() {
    // The model is named after construction: the factory profile follows the name.
    if (!m_modelName.IsEmpty()) {
        m_profile.SetDefaultProfilePath(GetDefaultDataFile());
    }
    m_profile.SetProfilePath(CBasicProfiledata::ProfilePathFor(m_modelName, m_profileName));
    m_profile.SetConfigPath(CBasicProfiledata::LightConfigPathFor(m_modelName, m_lightConfigName));
}

CDuiString CQuenmarkMouseDevice::GetProfilePath() {
    return m_profile.GetProfilePath();
}

void CQuenmarkMouseDevice::SaveProfile() {
    m_profile.SaveProfile();
}

void CQuenmarkMouseDevice::SetDeviceIndex(int index) {
    CQuenmarkUSBDevice::SetDeviceIndex(index);
    // A mouse always uses entry 0 of its profile files.
    m_profile.SetDeviceIndex(0);
}

void CQuenmarkMouseDevice::SetLightInfo(LightInfo info) {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_lightInfo = info;
        // The light thread shows what the page chose, before and after it is written.
        TakeLightSettings();
    }
    m_profile.SetLightInfo(info);
    WakeLightThread();
}

void CQuenmarkMouseDevice::TakeLightSettings() {
    MouseLightSettings s = m_settings;
    const BYTE before = s.mode;
    s.mode = m_lightInfo.SelectItem;
    s.brightness = m_lightInfo.Light;
    s.speed = m_lightInfo.Speed;
    s.multiColor = m_lightInfo.MultiColor;
    s.red = m_lightInfo.Red;
    s.green = m_lightInfo.Green;
    s.blue = m_lightInfo.Blue;
    if (s.mode != before) {
        // A new mode starts from dark buffers, with the ripple's wave at its start.
        ClearLightBuffers();
        SetOrder(0, 1);
    }
    m_settings = s;
}

int CQuenmarkMouseDevice::ApplyLightProfile() {
    const LightInfo light = m_profile.GetLightInfo();
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_lightInfo = light;
        TakeLightSettings();
    }
    SetLightRecords(m_profile.GetLightList());
    // The mouse runs no overlay pass of its own: the records are painted once, here.
    ResetKeyOverlays();
    ApplyKeyOverlays();
    m_profile.LoadLightInfoFile(m_profile.GetConfigPath());
    SetLightSequence(m_profile.LoadLightSequence());
    WakeLightThread();
    return 1;
}

int CQuenmarkMouseDevice::ApplyProfileData() {
    UpdateProfilePaths();
    m_profile.LoadProfile(m_profile.GetProfilePath());
    TakeProfileHold();
    m_keyLists.Load(m_profile.GetKeyAssignments(), m_profile, UserDataPath());
    ApplyLightProfile();
    m_stages = m_profile.GetDPIStages();
    m_system = m_profile.GetSystemStages();
    return 1;
}

void CQuenmarkMouseDevice::LoadDefaultProfile() {
    UpdateProfilePaths();
    m_profile.LoadProfile(m_profile.GetDefaultProfilePath());
    // A mouse that may hold another profile still may: the file written next says so.
    TakeProfileHold();
    m_keyLists.Load(m_profile.GetKeyAssignments(), m_profile, UserDataPath());
    ApplyLightProfile();
    m_stages = m_profile.GetDPIStages();
    m_system = m_profile.GetSystemStages();
    SaveProfile();
    RefreshDeviceUI();
}

void CQuenmarkMouseDevice::SetDpiStages(std::vector<DpiStage> stages) {
    m_stages = std::move(stages);
    m_profile.SetDPIStages(m_stages);
}

void CQuenmarkMouseDevice::SetSystemStages(const MouseSystemSettings& s) {
    m_system = s;
    m_profile.SetSystemStages(s);
}

void CQuenmarkMouseDevice::LoadConfigFiles() {
    LoadNameLists(L"macro.config");
}

// ---- keys, macros, recoil ----

void CQuenmarkMouseDevice::SetSelectedKeyAssignment(KeyAssignmentEntry entry) {
    m_keyLists.EditKey(SelectedItem(), entry);
}

bool CQuenmarkMouseDevice::RevertKeyEdits() {
    if (!m_keyLists.Drop()) {
        return false;
    }
    RefreshKeyLabels();
    return true;
}

int CQuenmarkMouseDevice::LayoutForKeyWrite() {
    if (m_wire.HasLayout()) {
        return cmd::kResultOk;
    }
    return ReadDeviceLayout();
}

KeyTableWrite CQuenmarkMouseDevice::WriteKeyList(int page,
                                                 const std::vector<KeyAssignmentEntry>& keys) {
    // The layout read, the macros and the keys are one action.
    CHidCommandChannel::Operation operation;
    if (const int layout = LayoutForKeyWrite(); layout != cmd::kResultOk) {
        return DeviceKeyLists::NothingSent(m_wire, keys, UserDataPath(), layout);
    }
    return m_keyLists.Write(m_wire, m_channel, page, keys, UserDataPath(), m_profile);
}

bool CQuenmarkMouseDevice::WriteWholeProfile(int* macrosTooLarge) {
    // Each part is tried, as a switch tries it, whatever became of the one before.
    const bool settings =
        WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight()) == cmd::kResultOk;
    const std::vector<KeyAssignmentEntry> keys = m_keyLists.Written();
    const KeyTableWrite w = WriteKeyList(0, keys);
    *macrosTooLarge = w.MacrosTooLarge() ? w.macros : 0;
    return w.Whole() && settings;
}

bool CQuenmarkMouseDevice::RestoreWrittenKeys() {
    const std::vector<KeyAssignmentEntry> written = m_keyLists.Written();
    return WriteKeyList(0, written).Whole();
}

void CQuenmarkMouseDevice::SetConfigKeyMap(std::vector<KeyAssignmentEntry> keys) {
    StoreConfigKeyList(m_configKeys, std::move(keys), m_profile);
}

void CQuenmarkMouseDevice::ValidateMacroKeys() {
    // The macro names are the macros that exist; a key naming one past them names none. A
    // repair, not an edit: the written buttons (and the profile document) name no missing macro
    // either.
    LoadConfigFiles();
    const int macros = static_cast<int>(GetMacroNames().size());
    bool changed = false;
    m_keyLists.Repair(
        [macros](std::vector<KeyAssignmentEntry>& keys) {
            return CKeyWire::ValidateMacroKeys(keys, macros);
        },
        m_profile, &changed);
    if (changed) {
        RefreshKeyLabels();
    }
}

std::vector<int> CQuenmarkMouseDevice::GetUsedMacros() {
    return m_wire.UsedMacros(m_keyLists.Shown(), UserDataPath());
}

int CQuenmarkMouseDevice::WriteKeyAssignments(int page, std::vector<KeyAssignmentEntry> keys) {
    CHidCommandChannel::Operation operation;
    if (const int layout = LayoutForKeyWrite(); layout != cmd::kResultOk) {
        return layout;
    }
    return m_wire.WriteKeyAssignments(m_channel, page, keys, UserDataPath());
}

int CQuenmarkMouseDevice::WriteCurrentKeyAssignments(int page) {
    CHidCommandChannel::Operation operation;
    if (const int layout = LayoutForKeyWrite(); layout != cmd::kResultOk) {
        return layout;
    }
    const std::vector<KeyAssignmentEntry> keys = m_keyLists.Shown();
    return m_keyLists.WriteTable(m_wire, m_channel, page, keys, UserDataPath(), m_profile);
}

int CQuenmarkMouseDevice::WriteMacros(std::vector<int> macros) {
    return m_wire.WriteMacros(m_channel, macros, UserDataPath());
}

int CQuenmarkMouseDevice::WriteShootData() {
    DeviceInfoBlock info = m_deviceInfo;
    const int result = WriteRecoilData(m_channel, UserDataPath(), &info);
    m_deviceInfo = info;
    return result;
}

}  // namespace devices
