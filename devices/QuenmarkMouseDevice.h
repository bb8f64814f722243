// The device object of the mouse, wired or behind its 2.4 GHz receiver. It connects to the mouse
// (device information, layout table and the key positions built from it), keeps the profile's
// key list, DPI stages and pointer settings, reads the active slot's settings page into its
// light state and the profile, writes the profile as one 66-byte page, writes the key table, the
// macros and the recoil guns, polls the power record for the battery indicator, reacts to the
// mouse's notification codes and runs the mouse's light thread and effects.
//
// In receiver mode every exchange is preceded by the link query (ReceiverGate.h): nothing is sent
// to a mouse that is not linked, and a write whose link goes after its 0x01 still gets a
// best-effort 0x02. Writes report the first command that failed; a read that fails (or a closed
// channel) changes and saves nothing.
//
// Its page: the key and light buttons of the "SelectPanel" pages of "mouse_device_seting_layout"
// ("key_N", "light_N", the second light set "light_0_N" that the frame output paints, and the
// button whose tooltip is "logo"), the profile bar, lighting, key-set, macro and recoil pages,
// the five DPI stage rows, the report rate options and the pointer, scroll and double-click
// controls, and the key list "device_setkeyinfo_list".
//
// Threads: the notification readers and the light thread run on workers; a notification only
// arms the entry's settings timer, posts work to the UI thread (slot and stage changes refresh
// the page there) or triggers the reactive light. Everything else runs on the UI thread. The
// light state, the copy of it the light thread reads and the effect buffers are guarded by the
// base's m_stateLock: a light cycle and a reactive trigger hold it throughout, the UI thread
// only while it stores a value. A light thread that does not stop within its bound is left
// behind without touching the device again (LightThread.h).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "devices/KeyLists.h"
#include "devices/KeyWire.h"
#include "devices/LightThread.h"
#include "devices/MouseDpi.h"
#include "devices/MousePage.h"
#include "devices/NotifyReaderPair.h"
#include "devices/QuenmarkUSBDevice.h"
#include "link/ProfiledataMouse.h"

namespace pages {
class CKeySetControlUI;
class CShootControlUI;
}  // namespace pages
namespace macro {
class CMacroControlUI;
}

namespace devices {

// The mouse's own copy of its light settings, which its light thread reads.
struct MouseLightSettings {
    BYTE slot = 0;
    BYTE mode = 0;
    BYTE brightness = 0;
    BYTE speed = 0;
    BYTE direction = 0;
    BYTE multiColor = 0;
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
};

class CQuenmarkMouseDevice : public CQuenmarkUSBDevice {
public:
    static constexpr int kDeviceType = 2;
    // Interface kinds of the notification collections.
    static constexpr int kWiredNotify = 2;
    static constexpr int kReceiverNotify = 6;
    static constexpr DWORD kSettingsReadDelayMs = 50;
    static constexpr int kLedGroups = 7;
    // The mouse's LED groups, outer to inner (-1 none).
    static constexpr int kLedGroupTable[kLedGroups][3] = {
        {0, -1, 13}, {1, -1, 12}, {2, -1, 11}, {3, -1, 10}, {4, -1, 9}, {5, -1, 8}, {6, 14, 7}};
    // Reactive state of an LED.
    static constexpr BYTE kReactiveIdle = 0;
    static constexpr BYTE kReactiveRising = 1;
    static constexpr BYTE kReactiveFading = 2;
    static constexpr BYTE kReactiveStep = 15;

    CQuenmarkMouseDevice();
    ~CQuenmarkMouseDevice() override;

    static DuiLib::CControlUI* CreateInstance();
    LPCTSTR GetClass() const override { return L"QuenmarkMouseDevice"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // ---- the device interface ----
    int InitDeviceControls() override;
    int ApplyLightProfile() override;
    void UpdateLightFrame() override;
    void ConnectDevice(int first) override;
    void ReadDeviceSettings() override;
    void QueryPowerStatus() override;
    int IsWirelessLinked() override;
    std::function<int()> LinkQueryWork() override;
    std::function<bool(DevicePowerInfo&)> PowerReadWork() override;
    void ShowPowerStatus(const DevicePowerInfo& record) override;
    int ApplyProfileData() override;
    void RefreshDeviceUI() override;
    void ValidateMacroKeys() override;
    void LoadDefaultProfile() override;
    std::vector<int> GetUsedMacros() override;
    int WriteKeyAssignments(int page, std::vector<KeyAssignmentEntry> keys) override;
    int WriteCurrentKeyAssignments(int page) override;
    int WriteMacros(std::vector<int> macros) override;
    // Writes the profile as page `page` with slotByte in byte 0 and the three arguments (callers
    // pass 1, the screen width and height). 1 when written; 0 on a closed channel or a lost
    // link; otherwise the first failed command's result.
    int WriteDeviceSettings(int page, int slotByte, int b59, int w60, int w62) override;
    void LoadConfigFiles() override;
    void SetFunctionMode(int n) override;
    void UpdateProfilePaths() override;
    CDuiString GetProfilePath() override;
    void SaveProfile() override;
    void SetDeviceIndex(int index) override;
    void SetLightInfo(LightInfo info) override;
    // A key index past the key list (a profile without assignments) leaves no key chosen.
    void SetSelectedItem(int item) override;
    void ClearSelectedItem() override;

    // ---- connection and configuration ----
    // Device information and layout table (0x01 0x03 0x07 0x02, the link asked before each), the
    // key positions and the DPI controls' ranges. 1 when read; 0 on a closed channel or a lost
    // link; otherwise the failed command's result (the layout is then forgotten).
    int ReadDeviceLayout(int = 0);
    // Before a key write: the layout, read again when the connection could not read it (the keys'
    // places on the device are not known without it). A command result.
    int LayoutForKeyWrite();
    // Reads the active slot's page into the light state and the profile (saved). 1 when read;
    // 0 or the failed read's result with nothing changed (closed channel, lost link, failure,
    // or the mouse may hold another profile: nothing is read).
    int ReadDeviceConfig(int* slot, int = 0);
    // Reads the power record; shows it and sends WM_DEVICE_POWER_MSG with byte 4 when it
    // succeeds. Nothing while the status poll is paused.
    void ReadPowerStatus();
    // Slot (0x10xx) and slot-and-stage (0x11xx) codes; nothing while the channel is closed. The
    // stage the mouse reports reaches the profile only while the mouse holds it.
    void OnDeviceNotifyCode(WORD code);
    // Notification interface kind 2 (wired) or 6 (receiver); other kinds do nothing. Opening
    // stops the interface's reader first, so one reader runs per interface.
    void OpenHidDevice(const CDuiString& path, int kind);
    void ReopenHidDevice(const CDuiString& path, int kind) { OpenHidDevice(path, kind); }
    void CloseHidDevice(int kind);
    bool IsNotifyOpen(int kind) const;
    // Codes the notification readers handed on so far.
    unsigned NotificationsDelivered() const { return m_readers.Delivered(); }
    // The recoil guns of the shooting page to the mouse (RecoilWriter.h); the result may be
    // ignored.
    int WriteShootData();

    // ---- state ----
    // Key lists (KeyLists.h): the buttons shown, with the user's pending edits, and the buttons
    // last written to the mouse (or loaded from the profile, which is taken as what the mouse
    // holds: the mouse's table is never read back), which alone the profile document holds.
    const std::vector<KeyAssignmentEntry>& GetKeyMap() const { return m_keyLists.Shown(); }
    // The shown list becomes keys: a pending edit until a write carries it.
    void SetKeyMap(std::vector<KeyAssignmentEntry> keys) { m_keyLists.Edit(std::move(keys)); }
    // The selected key (SelectedItem) takes entry whole, as a pending edit; nothing when it is
    // past the key list.
    void SetSelectedKeyAssignment(KeyAssignmentEntry entry);
    const std::vector<KeyAssignmentEntry>& GetWrittenKeyMap() const { return m_keyLists.Written(); }
    // The written buttons with the selected one's edit: a write of that button alone.
    std::vector<KeyAssignmentEntry> WrittenKeyMapWithSelected() const {
        return m_keyLists.WrittenWith(SelectedItem());
    }
    bool HasPendingKeyEdits() const { return m_keyLists.Pending(); }
    // A key table or macro write failed after it may have sent something: what the mouse holds
    // is unknown until a whole write (the next connection makes one, also after a new start:
    // the profile file keeps the mark).
    bool KeysUnknown() const { return m_keyLists.DeviceUnknown(); }
    // A macro the shown keys name was edited since the mouse was given it: a write of the keys
    // would change the mouse's macro memory (KeyLists.h).
    bool MacrosWaiting() const { return m_keyLists.MacrosWaiting(UserDataPath()); }
    // The mouse keeps the macros it holds: those edits wait no more (a later one does).
    void DeclineMacroWrite() { m_keyLists.DeclineMacros(UserDataPath()); }
    // A repair of both lists (a macro deleted): true when it changed the written buttons, which
    // the profile document then holds; *shownChanged whether it changed the shown ones.
    bool RepairKeyMaps(const std::function<bool(std::vector<KeyAssignmentEntry>&)>& repair,
                       bool* shownChanged = nullptr) {
        return m_keyLists.Repair(repair, m_profile, shownChanged);
    }
    // Drops the pending key edits: the written buttons are shown again, on the labels too. False
    // when there were none.
    bool RevertKeyEdits();
    // The macros keys use and keys as the key table, written (KeyLists.h): when both reached the
    // mouse, keys are the written list.
    KeyTableWrite WriteKeyList(int page, const std::vector<KeyAssignmentEntry>& keys);
    // Writes the written buttons (and their macros) back after a write that failed; false when
    // the mouse did not take them either.
    bool RestoreWrittenKeys();
    // The key list of the profile loaded into the config document (another profile file).
    const std::vector<KeyAssignmentEntry>& GetConfigKeyMap() const { return m_configKeys; }
    pages::CKeySetControlUI* GetKeySetPage() const { return m_keySetPage; }
    macro::CMacroControlUI* GetMacroPage() const { return m_macroPage; }
    void SetConfigKeyMap(std::vector<KeyAssignmentEntry> keys);
    std::vector<DpiStage> GetDpiStages() const { return m_stages; }
    void SetDpiStages(std::vector<DpiStage> stages);
    MouseSystemSettings GetSystemStages() const { return m_system; }
    void SetSystemStages(const MouseSystemSettings& s);
    MouseLightSettings GetMouseSettings() const;
    const MousePageCopy& GetPageCopy() const { return m_pageCopy; }
    int GetLogoLedIndex() const { return m_logoLed; }
    void SetLogoLedIndex(int led) { m_logoLed = led; }
    const MouseDpi& Dpi() const { return m_dpi; }
    CMouseProfiledata& Profile() { return m_profile; }
    CKeyWire& Wire() { return m_wire; }
    // The recoil page found below the page (null without one).
    pages::CShootControlUI* GetShootPage() const { return m_shootPage; }

    // ---- page: DPI stages and settings ----
    void UpdateStageLayout(int n, int on);
    void UpdateStageSelection(int n);
    void UpdateStageSliders(int n, int index);
    // The index of the DPI typed into "DPI_edit_n" (empty counts as 0); 0 without the edit.
    int GetStageDpiIndex(int n);
    int GetStageSliderValue(int n);
    int IsStageEnabled(int n);
    void SetStageColor(int n, DWORD argb);
    DWORD GetStageColor(int n);
    // n outside 0..4 becomes 0.
    void SetPollingRateOption(int n);
    int GetPollingRateOption();
    void SetScrollControls(int byPage, int speed);
    // The pointer, wheel and double-click controls show the profile's settings.
    void ShowPointerSettings();
    int IsPointerPrecisionOn();
    int GetPointerSpeed();
    int GetScrollSpeed();
    int IsScrollByPage();
    int GetDoubleClickSpeed();
    int GetDoubleClickMax();
    // Page n of "mouse_device_seting_layout" (n past the pages becomes 0) and its page button.
    void SelectSettingPage(int n);
    // The logo button's tooltip: the lighting caption and the current light mode's name.
    void UpdateLightSetButtons();
    // Every key's tooltip and list row from the key list.
    void RefreshKeyLabels();
    // The text an assignment shows ("" when it shows nothing).
    CDuiString KeyAssignmentText(const KeyAssignment& a);
    // One key's tooltip and its row of list, the page's "device_setkeyinfo_list" (the tooltip
    // only when list is null).
    void BuildKeyInfoList(int keyIndex, const CDuiString& text, DuiLib::CListUI* list);
    // A language key resolved through the page's "text_test" label (the key itself without one).
    CDuiString ResolveText(LPCTSTR key);
    pages::CDeviceKeyButtonUI* GetLogoButton() const { return m_logoButton; }
    pages::CDeviceKeyButtonUI* GetSecondLightButton(int n) const;
    int SecondLightButtonCount() const { return static_cast<int>(m_secondLights.size()); }

    // ---- light ----
    void StartLightThread();
    void StopLightThread();
    void WakeLightThread() override { m_lightThread.Wake(); }
    bool IsLightThreadRunning() const { return m_lightThread.IsRunning(); }
    bool DrawsOwnFrames() const override { return m_lightThread.IsRunning(); }
    // One pass of the light thread, which runs one a light tick (15.625 ms), under the state
    // lock: false (nothing done) with the channel closed or the light sync set; otherwise the
    // ticks that began since the last pass count towards the mode's speed row and the mode's
    // step runs when it is due (every pass for the user's sequences, modes 10 and up).
    bool LightCycle(unsigned ticks = 1);
    int LightEffectWave();
    int LightEffectRipple();
    int LightEffectReactive();
    // Every LED starts its reactive flash (mode 6 only). Any thread; not under the state lock.
    void TriggerReactiveAll();
    void TriggerReactiveLed(int led, BYTE state);
    void StartReactiveLed(int led, BYTE state);
    BYTE ReactiveState(int led) const;

protected:
    CBasicProfiledata* CurrentProfile() override { return &m_profile; }
    // The settings, the macros and the buttons, as a profile switch writes them.
    bool WriteWholeProfile(int* macrosTooLarge) override;

private:
    // The light state into the copy the light thread reads; a new mode clears the buffers. The
    // caller holds m_stateLock.
    void TakeLightSettings();
    void OnNotification(WORD code, bool viaReceiver);
    DuiLib::CControlUI* Find(LPCTSTR name);
    DuiLib::CControlUI* FindIndexed(const wchar_t* prefix, int n);
    void BindPictureButton(pages::CDeviceKeyButtonUI* button, DuiLib::CControlUI* panel);
    void SetDpiControlRanges();
    void SetLedColour(int led, Rgb c, BYTE brightness);
    std::filesystem::path UserDataPath() const;

    CMouseProfiledata m_profile;
    CKeyWire m_wire;
    MouseDpi m_dpi;
    DeviceKeyLists m_keyLists;
    std::vector<KeyAssignmentEntry> m_configKeys;
    std::vector<DpiStage> m_stages;
    MouseSystemSettings m_system;
    MouseLightSettings m_settings;
    MousePageCopy m_pageCopy{};
    int m_logoLed = -1;
    pages::CKeySetControlUI* m_keySetPage = nullptr;
    macro::CMacroControlUI* m_macroPage = nullptr;
    pages::CShootControlUI* m_shootPage = nullptr;
    pages::CDeviceKeyButtonUI* m_logoButton = nullptr;
    std::vector<pages::CDeviceKeyButtonUI*> m_secondLights;
    std::vector<bool> m_keyShown;  // by key index: the skin shows its button
    DuiLib::CControlUI* m_secondLightPanel = nullptr;
    // The picture the Lighting page showed when the user left it, shown again on return.
    int m_lightingPicture = 0;
    // The "text_test" label while a refresh of every key label runs (found once for all keys),
    // null otherwise.
    DuiLib::CControlUI* m_labelProbe = nullptr;
    NotifyReaderPair m_readers{m_notifyChannel, kWiredNotify, kReceiverNotify, "ms-notify",
                               "ms-receiver-notify"};
    // Light thread state.
    BYTE m_reactive[kMaxLeds] = {};
    BYTE m_reactiveColour[kMaxLeds] = {};
    std::minstd_rand m_random{0x4D53};
    int m_cycleCounter = 0;
    int m_nextDue = 1;  // light ticks until the next cycle that draws (light thread only)
    LightThread m_lightThread{"mouse light"};
};

}  // namespace devices
