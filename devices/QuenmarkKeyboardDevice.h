// The device object of every keyboard model, wired or behind its receiver. It connects to the
// keyboard (layout, key table with the macros it names, configuration block), mirrors the active
// slot's block into its state and the profile file and writes the profile back as slot 0, reacts
// to the keyboard's notification codes on its two notification interfaces, and binds and refreshes
// the keyboard's pages (layout pictures, system page, key labels).
//
// Threads: the notification readers hand codes over on their worker threads; everything they ask
// for that touches the pages, the profile or the command channel runs on the UI thread (posted
// work, the entry's settings timer, window messages). The last notification code is this
// keyboard's own: another keyboard's notifications never reach it. The light thread
// (KeyboardLight.h) reads the settings, light state and audio-light record, which are stored
// under the base's state lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "devices/KeyLists.h"
#include "devices/KeyWire.h"
#include "devices/KeyboardConfig.h"
#include "devices/NotifyReaderPair.h"
#include "devices/QuenmarkUSBDevice.h"
#include "link/ProfiledataKeyboard.h"

namespace pages {
class CKeySetControlUI;
}
namespace macro {
class CMacroControlUI;
class CMacroControlLeftUI;
}  // namespace macro

namespace devices {

class KeyboardLight;

class CQuenmarkKeyboardDevice : public CQuenmarkUSBDevice {
public:
    // Interface kinds of the notification collections.
    static constexpr int kWiredNotify = 1;
    static constexpr int kReceiverNotify = 9;
    // Vendors whose keyboards announce their firmware on a first connect.
    static constexpr WORD kFirmwareVendorA = 0x3299;
    static constexpr WORD kFirmwareVendorB = 0x3738;
    static constexpr DWORD kFactoryResetDelayMs = 1800;

    CQuenmarkKeyboardDevice();
    ~CQuenmarkKeyboardDevice() override;

    static DuiLib::CControlUI* CreateInstance();
    LPCTSTR GetClass() const override { return L"QuenmarkKeyboardDevice"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // ---- the device interface ----
    int InitDeviceControls() override;
    int ApplyLightProfile() override;
    void ConnectDevice(int first) override;
    void OnReceiverLinked() override;
    void ReadDeviceSettings() override;
    void QueryPowerStatus() override;
    int IsWirelessLinked() override;
    std::function<int()> LinkQueryWork() override;
    std::function<bool(DevicePowerInfo&)> PowerReadWork() override;
    int ApplyProfileData() override;
    void RefreshDeviceUI() override;
    void ValidateMacroKeys() override;
    void LoadDefaultProfile() override;
    std::vector<int> GetUsedMacros() override;
    int WriteKeyAssignments(int page, std::vector<KeyAssignmentEntry> keys) override;
    int WriteCurrentKeyAssignments(int page) override;
    int WriteMacros(std::vector<int> macros) override;
    // Writes the profile's block to slot page with slotByte in byte 0. 1 when written, 0 on a
    // closed channel, otherwise the first failed command's result.
    int WriteDeviceSettings(int page, int slotByte, int, int, int) override;
    void LoadConfigFiles() override;
    void SetFunctionMode(int n) override;
    void UpdateProfilePaths() override;
    CDuiString GetProfilePath() override;
    void SaveProfile() override;
    void SetDeviceIndex(int index) override;
    // The base, then the profile's light state (written to the keyboard by WriteDeviceSettings).
    void SetLightInfo(LightInfo info) override;
    void SetAudioLightInfo(AudioLightSettings info) override;
    // Ignores a key index past the key list.
    void SetSelectedItem(int item) override;
    void ClearSelectedItem() override;

    // ---- connection and configuration ----
    // The layout read (0x01 0x03 0x07 0x1B 0x02) and the maps; the argument is not used.
    int ReadDeviceLayout(int = 0);
    // Before a key write: the layout, read again when the connection could not read it (the keys'
    // places on the device are not known without it). A command result.
    int LayoutForKeyWrite();
    // Reads the active slot's block into the state and the profile. 1 when read or the channel
    // is closed (then nothing changes and nothing is saved), 0 when the read failed or the
    // keyboard may hold another profile (nothing is read).
    int ReadDeviceConfig(int* slot, int = 0);
    // Reads the key table (and the macros its macro keys name) as the written keys (pending edits
    // go, and what the keyboard holds is known again), stores them in the profile document and
    // reloads the macro lists of the pages, which the read may have added to. 1 when read; 0 on a
    // closed channel, before a layout read or while the keyboard may hold another profile (nothing
    // is read); otherwise the failed read's result, with the key list and the pages as they were.
    int ReadKeyAssignments(int page);
    // A code for the keyboard to act on: a slot switch (the pages refresh, and the new slot's
    // block is read 50 ms later as after a settings change) or a key event for the light
    // effects. Nothing while the command channel is closed.
    void OnDeviceNotifyCode(WORD code);
    // Opens notification interface kind 1 (wired) or 9 (receiver) at path, stopping its reader
    // first; other kinds do nothing. ReopenHidDevice is the same call.
    void OpenHidDevice(const CDuiString& path, int kind);
    void ReopenHidDevice(const CDuiString& path, int kind) { OpenHidDevice(path, kind); }
    void CloseHidDevice(int kind);
    bool IsNotifyOpen(int kind) const;
    // Codes the notification readers handed on so far.
    unsigned NotificationsDelivered() const { return m_readers.Delivered(); }
    WORD LastNotifyCode() const { return m_lastNotifyCode.load(); }
    WORD GetFirmwareVendorId() const { return m_firmwareVendorId; }
    // True while this keyboard's firmware report (WM_DEVICE_FIRMWARE_MSG) is being handled.
    bool IsReportingFirmware() const { return m_reportingFirmware.load(); }

    // ---- state ----
    // Key lists (KeyLists.h): the keys shown, with the user's pending edits, and the keys last
    // written to the keyboard (read from it or loaded from the profile), which alone the profile
    // document holds.
    const std::vector<KeyAssignmentEntry>& GetKeyMap() const { return m_keyLists.Shown(); }
    // The shown list becomes keys: a pending edit until a write carries it.
    void SetKeyMap(std::vector<KeyAssignmentEntry> keys) { m_keyLists.Edit(std::move(keys)); }
    // The selected key (SelectedItem) takes entry whole, as a pending edit; nothing when it is
    // past the key list.
    void SetSelectedKeyAssignment(KeyAssignmentEntry entry);
    const std::vector<KeyAssignmentEntry>& GetWrittenKeyMap() const { return m_keyLists.Written(); }
    // The written keys with the selected key's edit: a write of that key alone.
    std::vector<KeyAssignmentEntry> WrittenKeyMapWithSelected() const {
        return m_keyLists.WrittenWith(SelectedItem());
    }
    bool HasPendingKeyEdits() const { return m_keyLists.Pending(); }
    // A key table or macro write failed after it may have sent something: what the keyboard
    // holds is unknown until a whole write or a read of its table (the profile file keeps the
    // mark until then).
    bool KeysUnknown() const { return m_keyLists.DeviceUnknown(); }
    // A macro the shown keys name was edited since the keyboard was given it: a write of the keys
    // would change the keyboard's macro memory (KeyLists.h).
    bool MacrosWaiting() const { return m_keyLists.MacrosWaiting(UserDataPath()); }
    // The keyboard keeps the macros it holds: those edits wait no more (a later one does).
    void DeclineMacroWrite() { m_keyLists.DeclineMacros(UserDataPath()); }
    // A repair of both lists (a macro deleted): true when it changed the written keys, which the
    // profile document then holds; *shownChanged whether it changed the shown ones.
    bool RepairKeyMaps(const std::function<bool(std::vector<KeyAssignmentEntry>&)>& repair,
                       bool* shownChanged = nullptr) {
        return m_keyLists.Repair(repair, m_profile, shownChanged);
    }
    // Drops the pending key edits: the written keys are shown again, on the key labels too.
    // False when there were none.
    bool RevertKeyEdits();
    // The macros keys use and keys as the key table, written (KeyLists.h): when both reached the
    // keyboard, keys are the written list.
    KeyTableWrite WriteKeyList(int page, const std::vector<KeyAssignmentEntry>& keys);
    // Makes the keyboard hold the written keys again after a write that failed: they are written
    // back, or else the keyboard's table is read back as the written keys (saved in the profile
    // file, shown on the labels). False when neither worked.
    bool RestoreWrittenKeys();
    // The key list of the profile loaded into the config document (another profile file).
    const std::vector<KeyAssignmentEntry>& GetAuxKeyMap() const { return m_auxKeys; }
    pages::CKeySetControlUI* GetKeySetPage() const { return m_keySetPage; }
    void SetAuxKeyMap(std::vector<KeyAssignmentEntry> keys);
    KeyboardSystemSettings GetSystemStages() const { return m_system; }
    DualFunctionSettings GetDualFunctionFlags() const { return m_dual; }
    void SetSystemStages(const KeyboardSystemSettings& s);
    void SetDualFunctionFlags(const DualFunctionSettings& d);
    const KeyboardSettings& GetKeyboardSettings() const { return m_settings; }
    const ConfigBlock& GetBlockCopy() const { return m_blockCopy; }
    BYTE GetDualFunctionMask() const { return m_dualFunctionMask; }
    // Bit 0-3 of the dual-function picture number (Key1ToF1, KeyYToPrint, KeyWToLeft,
    // AltRToLeft), as the main window sets it from the options; other bits are ignored.
    void SetDualFunctionMaskBit(int bit, bool on) {
        if (bit >= 0 && bit < 4) {
            m_dualFunctionMask = static_cast<BYTE>(on ? m_dualFunctionMask | (1u << bit)
                                                      : m_dualFunctionMask & ~(1u << bit));
        }
    }
    int GetLayoutVariant() const { return m_layoutVariant; }
    void SetLayoutVariant(int v) { m_layoutVariant = v; }
    int GetDeviceLightEnabled() const { return m_lightEnabled; }
    void SetDeviceLightEnabled(int enabled) { m_lightEnabled = enabled; }
    CKeyboardProfiledata& Profile() { return m_profile; }
    CKeyWire& Wire() { return m_wire; }
    KeyboardBlockTraits Traits() const;

    // ---- pages ----
    // The main window's current language index, one value for every keyboard (set at start-up
    // and after each language change).
    static void SetLanguageIndex(int index) { s_languageIndex.store(index); }
    static int GetLanguageIndex() { return s_languageIndex.load(); }
    // Shows layout page n of "keyboard_device_key_layout" and binds its buttons; the picture
    // keeps the light it showed until the next frame paints it.
    void ShowKeyLayout(int n);
    // The layout page by product id and the layout-variant flag.
    void SelectKeyLayout();
    int GetShownKeyLayout() const { return m_shownLayout; }
    void ShowDualFunctionPicture(BYTE n);
    void SetWinLockFlagOption(bool on) { SetOption(L"winlockflag_option", on); }
    void SetWFlagOption(bool on) { SetOption(L"wflag_option", on); }
    void SetKey6FlagOption(bool on) { SetOption(L"6flag_option", on); }
    void SetDualFunctionOption(int n, bool on);
    // n outside 0..3 becomes 0.
    void SetRepeatDelayCheck(int n);
    void ShowRepeatDelayTime(int n);
    // The repeat rate on its slider ("repeat_rate_slider"): the page shows the profile's, as it
    // shows its other system settings, or the value the next move starts from is another
    // profile's.
    void SetRepeatRate(int n);
    void ClearRepeatInput();
    void ShowRepeatInputText();
    void SetPollingRateOption(int n);
    // The preset colour n (below 10) previewed on the lighting page while a custom colour mode
    // (19, 20) is active; the light state and the profile stay.
    void PreviewPresetColor(BYTE n);
    void SetKeySetMode(BYTE mode);
    // The repeat rate on the system page ("repeat_rate_slider"), 0 without one.
    int GetRepeatRate();
    int IsKey6FlagSelected() { return IsOptionSelected(L"6flag_option"); }
    int IsWFlagSelected() { return IsOptionSelected(L"wflag_option"); }
    int IsWinLockFlagSelected() { return IsOptionSelected(L"winlockflag_option"); }
    int IsDualFunctionSelected(int n);
    // A language key resolved through the page's "text_test" label (the key itself without one).
    CDuiString ResolveText(LPCTSTR key);
    // The label of key button index: the assignment's text.
    void ShowKeyAssignmentText(const CDuiString& text, int keyIndex);
    // The macro editor and its side panel found below the page (null without them); both read
    // the device's user data folder.
    macro::CMacroControlUI* GetMacroPage() const { return m_macroPage; }
    macro::CMacroControlLeftUI* GetMacroLeftPage() const { return m_macroLeftPage; }
    // Labels of the extra function keys (brightness, task view, ...); other assignments nothing.
    void ShowKeyTestText(const KeyAssignment& a, int keyIndex);
    // Every key button's label from the key list.
    void RefreshKeyLabels();
    // The text a key assignment shows on its button.
    CDuiString KeyAssignmentText(const KeyAssignment& a);

    // ---- lighting (KeyboardLight.cpp) ----
    // The light thread of the light slot: stopped at the start of every connect and started at
    // its end, stopped first on destruction.
    void StartLightThread();
    void StopLightThread();
    void WakeLightThread() override;
    bool IsLightThreadRunning() const;
    bool DrawsOwnFrames() const override { return IsLightThreadRunning(); }
    KeyboardLight& Light() { return *m_light; }
    // Paints the picture's light buttons; in modes 29 and 30 on the wired link sends the frame
    // (OutputLightFrame).
    void UpdateLightFrame() override;
    void OutputLightFrame() override;
    bool StreamsLightFrames() const override;
    int WriteCustomLightColours() override;
    // Music levels (clamped to 0-2000, at most 25 used) and the external colour (at most 6).
    void SetAudioLevels(const int* levels, int count) override;
    void SetExternalColour(const int* values, int count) override;
    // Key notification 0x05xx (kind 1, down) or 0x06xx (kind 2, up) for the keyboard's LED number.
    void OnDeviceKeyEvent(int deviceKeyIndex, int kind);
    // Per-key custom colours (KeyboardLight.h says what each does).
    int ReadCustomColours();
    int WriteCustomColours();
    void FillCustomColours(bool on);
    void ReloadCustomColours();
    void ToggleKeyCustomColour(int led);
    void SetCustomColourPage(int page);

protected:
    CBasicProfiledata* CurrentProfile() override { return &m_profile; }
    // The custom colours, the settings, the macros and the keys, as a profile switch writes them.
    bool WriteWholeProfile(int* macrosTooLarge) override;

private:
    friend class KeyboardLight;

    void OnNotification(WORD code, bool viaReceiver);
    void RunFactoryReset();
    // The macro editor, its side panel and the key page's macro list from the user's macros.
    void ReloadMacroLists();
    void StoreWireMaps();
    // The profile's dual-function words and the picture number they give.
    void TakeDualFunction();
    DuiLib::CControlUI* Find(LPCTSTR name);
    void SetOption(LPCTSTR name, bool on);
    int IsOptionSelected(LPCTSTR name);
    void BindPictureButtons(DuiLib::CContainerUI* page);
    std::filesystem::path UserDataPath() const;

    CKeyboardProfiledata m_profile;
    CKeyWire m_wire{KeyWireModel::Keyboard()};
    DeviceKeyLists m_keyLists;
    std::vector<KeyAssignmentEntry> m_auxKeys;
    KeyboardSystemSettings m_system;
    DualFunctionSettings m_dual;
    KeyboardSettings m_settings;
    ConfigBlock m_blockCopy{};
    BYTE m_dualFunctionMask = 0;
    int m_layoutVariant = 1;
    int m_lightEnabled = 1;
    int m_shownLayout = -1;
    WORD m_firmwareVendorId = 0;
    std::atomic<bool> m_reportingFirmware{false};
    std::atomic<WORD> m_lastNotifyCode{0};
    pages::CKeySetControlUI* m_keySetPage = nullptr;
    macro::CMacroControlUI* m_macroPage = nullptr;
    macro::CMacroControlLeftUI* m_macroLeftPage = nullptr;
    // The "text_test" label while a refresh of every key label runs (found once for all keys),
    // null otherwise.
    DuiLib::CControlUI* m_labelProbe = nullptr;
    NotifyReaderPair m_readers{m_notifyChannel, kWiredNotify, kReceiverNotify, "kb-notify",
                               "kb-receiver-notify"};
    // Lighting: the light thread, the renderers and the custom colours.
    std::unique_ptr<KeyboardLight> m_light;
    static inline std::atomic<int> s_languageIndex{0};
};

}  // namespace devices
