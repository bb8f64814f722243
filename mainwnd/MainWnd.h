// The program's main window: owner of everything that lives for the whole run (the device bar
// and its pages, the tray entry, the input hook, the worker threads, the small windows it opens).
// It builds "XML_MAIN" with its own control builder (device elements, then the page folder's
// answer), routes the notifications of its skin, answers its window messages behind the power
// gate, applies the interface language, fits itself to the display at 96 or 144 DPI, and lives
// in the tray: the title bar's close button hides it; the tray menu's "exit" ends the program.
// It opens the settings window (one at a time) and starts a keyboard's firmware update program
// when that keyboard reports older firmware.
// Everything here runs on the UI thread; worker threads reach the window through messages.
#pragma once

#include <json/json.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkUSBDevice.h"
#include "link/DeviceHook.h"
#include "link/HidDevice.h"
#include "mainwnd/LightSync.h"
#include "mainwnd/LightSyncData.h"
#include "mainwnd/SkinObserver.h"
#include "platform/core/Worker.h"
#include "platform/ipc/Ipc.h"
#include "platform/ui/UIlib.h"
#include "tables/DeviceTables.h"
#include "update/SetWnd.h"
#include "update/UpdateCheck.h"
#include "update/UpdateLauncher.h"

namespace core {
struct RefusedSave;
}
namespace pages {
class CKeySetControlUI;
}
namespace devices {
struct KeyTableWrite;
}  // namespace devices
namespace macro {
class CMacroControlUI;
class CMacroControlLeftUI;
}  // namespace macro

namespace mainwnd {

// The notify pump of the virtual window "mainpage" (the title bar): it swallows the clicks,
// selections and item clicks of its controls, so the base window's caption handling never
// closes the window on "closebtn".
class CMainPage : public DuiLib::CNotifyPump {
public:
    DUI_DECLARE_MESSAGE_MAP()
    void SetPaintManager(DuiLib::CPaintManagerUI* pm) { m_pm = pm; }
    void OnClick(DuiLib::TNotifyUI&) {}
    void OnSelectChanged(DuiLib::TNotifyUI&) {}
    void OnItemClick(DuiLib::TNotifyUI&) {}

private:
    DuiLib::CPaintManagerUI* m_pm = nullptr;
};

// The window's DPI for a display's bounds: 144 when wider than 1500 and taller than 960 pixels.
int DpiForDisplay(const RECT& bounds);

// The tray menu's point and alignment given the desktop's panel: the point moves off the panel
// (the side where the usable bounds differ from the display's bounds) and the alignment tells
// the menu which way to open. Alignment codes: 6 default, 12 panel at the top, 18 at the left,
// 24 at the bottom or the right.
void GetTaskbarEdge(const RECT& display, const RECT& usable, POINT& pt, int& alignment);

// A display's bounds and the part of them windows may use (without the desktop's panels).
struct DisplayBounds {
    RECT bounds{};
    RECT usable{};
};
using DisplayBoundsProvider = std::function<DisplayBounds(POINT near)>;
// The display nearest to a point: from the window system (SDL), or on the headless backend its
// work area for both. Tests install their own displays (null goes back to the default).
DisplayBounds DisplayBoundsAt(POINT near);
void SetDisplayBoundsProvider(DisplayBoundsProvider provider);
// The program's icon, below the skin folder: the main window's and the tray entry's picture.
inline constexpr const wchar_t* kProgramIconFile = L"common/korvane.png";
// Gives the window the program's icon; false when the icon cannot be read.
bool SetProgramIcon(HWND hwnd);
// The top-left corner of a window (0, 0 without one).
POINT WindowCorner(HWND hwnd);
// The screen size handed to the devices, set when the main window initialises.
void SetScreenSize(int width, int height);
int ScreenWidth();
int ScreenHeight();

// The number of slots for worker threads.
inline constexpr int kWorkerSlots = 20;

class CMainWnd : public DuiLib::WindowImplBase, public SkinChangedReceiver {
public:
    CMainWnd();
    ~CMainWnd() override;

    DUI_DECLARE_MESSAGE_MAP()

    // ---- life cycle ----
    void InitWindow() override;
    void OnWindowInit();
    // Hides the window, sets every stop event, then joins each thread with a 1000 ms bound; a
    // thread still running is logged and detached (its state stays alive).
    void StopWorkerThreads();
    // Starts a worker in a free slot (slot 0 the device watch, 8 the light sync). False when the
    // slot is out of range or busy.
    bool StartWorker(int slot, core::Worker::Body body);
    bool IsWorkerRunning(int slot) const;

    // "DefaultData/" of the install and the user data folder.
    static std::filesystem::path GetDefaultDataDir();
    static std::filesystem::path GetUserDataDir();

    // Starts (on) or ends (off) key capture for the window with a hook mode; the device bar is
    // disabled while capture runs.
    void SetHookActive(int mode, bool on, int lowLevel, int library);
    bool IsHookActive() const { return m_hookActive; }
    void EnableDeviceSelection(bool fromHook, bool enable);
    bool GetDeviceSelectionState() const { return m_deviceSelectionEnabled; }

    // ---- messages (everything runs on the UI thread) ----
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    bool IsPowerGateOpen() const { return m_powerGateOpen; }
    bool IsLightingControlled() const { return m_lightingControl; }
    bool IsActive() const { return m_active; }
    // Walk the device lists (empty until devices are added).
    void SetLightingOnAllDevices(bool on);
    void SetActiveOnAllDevices(bool active);

    // Ends the program as the tray menu's "exit" does: an open message box closes as cancelled
    // (its loop would otherwise take the end for itself), the owned windows close, then the
    // window.
    void Exit();
    // True when the value names one of the window's device objects.
    bool IsKnownDevice(WPARAM device) const;
    // The device of the first device-bar entry ("device_select_layout") that is both shown and
    // selected, in bar order; null when there is none (the bar may hold hidden entries).
    devices::CQuenmarkUSBDevice* GetCurrentDevice();

    // ---- controls and notifications ----
    // The routing of notification types: the handler's name and whether the window base's
    // dispatch follows.
    struct NotifyRoute {
        const wchar_t* type;
        const wchar_t* handler;
        bool toBase;
    };
    static const std::vector<NotifyRoute>& NotifyRoutes();
    // Called with the handler's name for every routed notification (the device pages listen here
    // until their handlers join).
    std::function<void(const wchar_t* handler, DuiLib::TNotifyUI& msg)> onRoute;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // "itemactivate" on a macro action row opens the action menu.
    void OnItemActivate(DuiLib::TNotifyUI& msg);
    // "setfocus" on the key edit of the key page switches the single-key capture on.
    void OnControlSetFocus(DuiLib::TNotifyUI& msg);
    // The title bar's buttons, then the device pages' buttons (ClickRoutes).
    void OnControlClick(DuiLib::TNotifyUI& msg);
    // Skin changes: "root" takes the colour or the picture.
    int Receive(SkinChangedParam param) override;

    // ---- language ----
    int GetSavedLanguageIndex();
    // Applies entry n of "Language.config". Nothing happens when n is applied already or when
    // the list has no entry n (nothing is applied or stored then). Returns true when applied.
    bool ApplyLanguage(int n);
    int GetAppliedLanguage() const { return m_languageIndex; }
    // The font face a language index gets; empty when the font table stays as it is.
    static CDuiString FaceForLanguage(int n, int previous);

    // ---- placement, tray and owned windows ----
    void AdjustWindowDpi();
    void OnDisplayChange(WPARAM wParam, LPARAM lParam);
    void OnWindowSize(DuiLib::CControlUI* sender);
    void BringToFront(int flag);
    void ShowTrayMenu();
    // Opens the main menu (the tray's "menu.xml") under the title bar's "menubtn", its right edge
    // at the button's; one at a time.
    void ShowMainMenu();
    void ShowAboutWindow();
    void CloseOwnedWindows();
    // Left button on the tray entry: hides a shown window, shows a hidden one.
    void ToggleFromTray();
    // What the close button and Escape do: the owned windows close and the window hides in the
    // tray, or minimises when there is no tray entry to bring it back from.
    void PutAway();
    int GetDpi() const { return m_dpi; }
    bool HasTrayIcon() const { return m_tray.IsVisible(); }
    DuiLib::CMenuWnd* GetTrayMenu() const { return m_trayMenu; }
    DuiLib::CMenuWnd* GetMainMenu() const { return m_mainMenu.get(); }
    HWND GetAboutWindow() const { return m_hAboutWnd; }
    // Owned windows the main window closes before it hides or exits (settings, about, colour
    // picker, music style, in this order).
    enum OwnedWindow { kSettingsWnd, kAboutWnd, kColorWnd, kMusicWnd, kOwnedCount };
    void SetOwnedWindow(OwnedWindow which, HWND hwnd) { m_owned[which] = hwnd; }

    // ---- settings window and firmware update programs ----
    // Opens the settings window modally (see update::SettingsWindowSlot): centred on the window,
    // or below the title bar's buttons when the title bar's "setbtn" asked. A request while one
    // is open does nothing; false then.
    bool ShowSettingsWindow(bool centred);
    update::CSetWnd* GetSettingsWindow() const { return m_settings.Open(); }
    // Where the update list takes the devices' versions from. Until the device bar exists no
    // device is attached and the list holds the program row only; the device bar installs
    // itself here (null goes back to that default).
    void SetUpdateVersionSource(update::UpdateVersionSource* source);
    // Starts a keyboard's update program when it reports older firmware; null before InitWindow.
    update::UpdateLauncher* GetUpdateLauncher() const { return m_launcher.get(); }

    // ---- "AudioFile.json" ----
    // The "Device" member of the user's file; when that is missing or not an object, the default
    // file's member (the default copied over the user's file; a damaged user file is kept
    // aside as ".bad" first, and one that cannot be kept is not replaced). Null when neither has
    // one; null is never written.
    void LoadAudioFile();
    const Json::Value& GetAudioDevice() const { return m_audioDevice; }
    const std::filesystem::path& GetAudioFilePath() const { return m_audioFilePath; }

    // The blocks other programs send (WM_COPYDATA): 500 audio samples (dwData 1) and six values
    // (dwData 2), each cut to its buffer; empty blocks and other kinds are ignored.
    const std::array<int, 500>& GetAudioSamples() const { return m_audioSamples; }
    const std::array<int, 6>& GetCopyValues() const { return m_copyValues; }

    // The window handle the worker threads send to; null before InitWindow.
    static HWND GetMainWindowHandle();

    // ---- devices: discovery, arrival and removal, device pages and the device bar ----
    // The device lists, one per device class, in model-row order. The light-sync thread
    // reads them: they change only under DeviceListLock(), and readers on other threads take it.
    enum DeviceClass { kKeyboards, kMice, kMousePads, kHeadsets, kDeviceClassCount };
    // What differs between the classes (MainWndDevices.h).
    struct DeviceKindRow;
    std::vector<devices::CQuenmarkUSBDevice*> DevicesOf(DeviceClass cls) const;
    // Every device of every list, keyboards first, then mice, mouse pads and headsets.
    std::vector<devices::CQuenmarkUSBDevice*> AllDevices() const;
    std::mutex& DeviceListLock() const { return m_deviceListLock; }
    // The power indicators of the built pages, in model-row order (the bar's).
    const std::vector<DuiLib::CControlUI*>& PowerIndicators() const { return m_powerIndicators; }

    // Discovery. The interface list has one entry per row of g_HidInterfaceTable; the watch
    // thread attaches (Present 1, the path) and frees entries, under the interface lock.
    std::vector<HidInterfaceRecord> InterfaceListSnapshot() const;
    bool AllInterfacesFound() const;
    bool IsWantedInterface(const HidInterfaceRecord& candidate) const;
    bool RegisterFoundInterface(HidInterfaceRecord& candidate, int* index);
    // One pass of the device watch: enumerate, identify and attach new interfaces (an arrival
    // sent for each), post the bring-to-front after the first pass, probe the attached ones (a
    // removal sent for each that went). Any thread; the sends give up when stop is set. A failed
    // enumeration is logged and the pass goes on to the probe; the next pass tries again.
    struct DeviceWatchState {
        bool firstPass = true;
        bool enumerationFailing = false;
        // The last pass left something to look at again soon: a failed listing, or a wanted
        // interface that could not be opened.
        bool retrySoon = false;
        CHidDevice hid;
        // The device instance each attached entry was found on (by list index): a device pulled
        // and plugged back between two looks keeps its path but not its instance.
        std::map<std::size_t, std::string> instances;
    };
    void RunDeviceWatchPass(DeviceWatchState& state, core::Event* stop);
    // The device watch in worker slot 0: a pass, then asleep until the HID layer tells of a
    // change, the stop event or the next look is due (see DeviceWatch.h), until stopped. (Tests
    // that run the passes themselves replace it.)
    virtual bool StartDeviceWatch();
    void OnDeviceInterfaceArrived(WPARAM index, LPARAM);
    void OnDeviceInterfaceRemoved(WPARAM index, LPARAM);

    // Arrival and removal (UI thread, list index of the entry).
    void OnKeyboardArrived(int index);
    void OnMouseArrived(int index);
    void OnMousePadArrived(int index);
    void OnHeadsetArrived(int index);
    void OnKeyboardRemoved(int index);
    void OnMouseRemoved(int index);
    void OnMousePadRemoved(int index);
    void OnHeadsetRemoved(int index);
    void AttachInterfaceToDevices(int index, int kind);
    void DetachInterfaceFromDevices(int index, int kind);
    // Moves a keyboard or mouse between its cable and its receiver: cableCame opens the wired
    // command collection (entry index), otherwise the receiver's; the interface that went is
    // closed. False when nothing moved.
    bool SwitchWirelessMode(int wiredIndex, bool cableCame);
    // wParam: the device's table index; lParam 1 link up, 0 link down.
    void OnDeviceLinkModeChanged(WPARAM tableIndex, LPARAM link);
    bool IsPairedInterfacePresent(int index) const;
    bool HasDeviceOption(int index);
    // The list index of a device's notification collection (receiver: of its receiver), when it
    // is present; -1 otherwise.
    int NotificationEntryOf(devices::CQuenmarkUSBDevice* device, bool receiver) const;

    // Pages: one per model row, in model-row order in the bar, "device_switch" and
    // "device_power_switch" alike (entry n bound to page n and indicator n), whatever order they
    // are built in. The builders: 1 built, 0 not (nothing left behind; a row that has its page
    // already is not built twice).
    // Initialisation builds none itself: a device that comes has its page built on arrival, and
    // the pages still missing are built one per idle turn of the message loop, in row order.
    void CreateDevicePagesWhenIdle();
    // Builds at once every page not built yet.
    void CreateAllDevicePages();
    // True while pages wait for their idle turn.
    bool DevicePagesPending() const { return m_nextPendingPageRow < g_DeviceModelTableCount; }
    int CreateKeyboardPage(int index, int mode);
    int CreateMousePage(int index, int mode);
    int CreateMousePadPage(int index, int mode);
    int CreateHeadsetPage(int index, int mode);
    void DestroyKeyboardPage(int index, int mode, int = 0);
    void DestroyMousePage(int index, int mode, int = 0);
    void DestroyMousePadPage(int index, int mode, int = 0);
    void DestroyHeadsetPage(int index, int mode, int = 0);
    // Removes every page; the devices' channels and threads end first.
    void DestroyAllDevicePages();
    void RemoveDeviceOption(int powerIndex, int position);

    // The device bar ("device_select_layout").
    std::vector<devices::CDeviceOptionUI*> DeviceBarEntries();
    // The bar position of the entry holding the device; -1 when none does.
    int BarPositionOf(const devices::CQuenmarkUSBDevice* device);
    int SelectDeviceOption(int position, bool show, bool select);
    void DeselectDeviceOption(int position);
    // During the start the bar is held (DeviceBarUI.h): it shows the devices of the device watch's
    // first pass once that pass is done and every receiver found in it has answered its link check
    // (or timed out), so its first picture is already in its final order and no entry moves under
    // the pointer. The watch holds it as it starts; it is let go at the latest kBarHoldLimitMs
    // after the first pass. Devices that come later take their places in a shown bar.
    void HoldDeviceBar();
    bool IsDeviceBarHeld() const { return m_barHeld; }
    static constexpr UINT kBarHoldLimitMs = 10000;
    void OnDeviceOptionSelected();
    void SelectNextDevice();
    void SelectPreviousDevice();
    bool FindConnectedOptions(int* first, int* count);
    void ShowOptionTabs(int group);
    void SetSyncModeOnAllDevices(bool on);
    // Pauses (1) or resumes (0) the power polling of every mouse and keyboard.
    void SetStatusPollPausedOnAllDevices(int paused);
    int GetSelectedOption() const { return m_selectedOption; }
    int GetSelectedKind() const { return m_selectedKind; }
    int GetSelectedSubKind() const { return m_selectedSubKind; }
    int GetSyncModeFlag() const { return m_syncModeFlag; }
    // What the settings window's update list reads: at model row k the command channel of the
    // device of that model (found through the device, whatever its bar position), or null.
    update::UpdateVersionSource* DeviceBarVersions();
    // Paths of the last keyboard notification collections attached (wired, receiver).
    const CDuiString& WiredNotifyPath() const { return m_wiredNotifyPath; }
    const CDuiString& ReceiverNotifyPath() const { return m_receiverNotifyPath; }

    // ---- light sync, lighting and audio-light actions, messages with other programs ----
    // The device lists with their lock, as the light-sync thread shares them.
    SharedDeviceLists& DeviceListsShared() { return *m_sharedDeviceLists; }
    LightSync& GetLightSync() { return *m_lightSync; }
    // The same-mode button ("deng_same_mode").
    void SyncLightingToAllDevices();
    // The lighting-control button: toggles the flag, tells the other programs, shows the text
    // and switches every mouse, pad and keyboard.
    void ToggleLightingControl();
    // Tells every program of the user listening in the runtime folder whether the lighting is
    // taken (1) or given up (0).
    void BroadcastLightControlTaken(int taken);
    // The lighting page of the current device (each does nothing without one).
    void OnLightModeSelected();
    void OnLightCustomModeSelected();
    void OnLightZZCCModeSelected();
    void OnLightSpeedChanged();
    void OnLightBrightnessChanged();
    void OnLightDirectionChanged(int unused);
    void OnLightMultiColorChanged();
    void OnLightColorEditR();
    void OnLightColorEditG();
    void OnLightColorEditB();
    void OnLightPaletteColorChanged();
    void OnLightPresetColor(int n);
    void FillKeyboardCustomColours(int bright);
    // The audio section of the lighting page.
    void ClearAudioBackgroundColor();
    void OnAudioColorOption(int n);
    void OnAudioColorEdit(int channel);
    void OnAudioPaletteColorChanged();
    void OnAudioColorLayerChanged();
    void OnAudioLightModeChanged();
    // Routes a notification of these actions by its sender's name; true when it was one.
    bool RouteLightingNotify(DuiLib::TNotifyUI& msg);
    // The music-light style ("AudioFile.json"; the style lives in the kept "Device" value).
    AudioStyleInfo ReadAudioLightInfo();
    void SetAudioLightInfo(const AudioStyleInfo& style);
    bool SaveAudioLightFile();
    static bool WriteAudioFileDevice(const Json::Value& device, const std::filesystem::path& path);
    void SetAudioFilePath(const std::filesystem::path& path);
    // Replaces the user's file by the default one; without a usable default nothing changes.
    bool LoadAudioLightFile();
    void ShowMusicWindow();
    // A block of samples arrived (GetAudioSamples).
    void OnAudioSpectrum();
    const AudioSpectrum& GetAudioSpectrum() const { return m_spectrum; }
    // Messages with other programs.
    void ReplyToWorkTool();
    void SendAudioLightData(AudioStyleInfo style);
    void SendAudioPeerCommand(int command, int value);
    void NotifyAudioRecordPeer();
    void ForwardCopyDataBlock();
    void OnGameEvent(int wParam, int lParam);
    void RestoreLightAfterGameEvent();
    // A message from another program of the user (from the program's socket, on the UI thread)
    // handed to the window: only the messages other programs may send are taken; a block goes
    // in as WM_COPYDATA.
    static void DeliverPeerMessage(HWND hwnd, const ipc::Message& m);
    // The names DeliverPeerMessage takes, for the socket to drop every other name before it
    // queues; a request to come to the front coalesces.
    static ipc::Server::Names PeerMessageNames();
    // The socket names of the production tool and of the audio companion.
    static constexpr const char* kWorkToolName = "WorkTool";
    static constexpr const char* kAudioPeerName = "VANTREL Keyboards RQAudioRecord";
    // The time a peer gets to take one message.
    static constexpr DWORD kPeerTimeoutMs = 1500;

    // ---- profile actions (MainWndProfiles.cpp) ----
    // The buttons of the current device's profile bar. Those that ask, ask first and then act on
    // the device current after the answer; without a current device nothing happens.
    void AddProfile();
    void CopyProfile();
    void DeleteProfile();
    // The name edit's text, at most kMaxProfileNameLength characters, becomes the selected
    // profile's name; every refusal is told and the edit shows the kept name again.
    void RenameProfile();
    // The selected profile to a file the user names, with the macros' ids of its keys.
    void ExportProfile();
    // A profile file the user picks becomes a new profile named after the file (its name
    // without folder and extension, refused when longer than kMaxProfileNameLength); a file
    // without a profile's name and id is ignored.
    void ImportProfile();
    // After confirmation the factory profile goes to the device: keys and settings.
    void LoadDefaultProfileToDevice();
    // After confirmation the selected profile is rewritten from the factory profile and sent to
    // the device with the macros, keys and (keyboards) custom colours; the music-light style
    // goes back to the installation's.
    void RestoreDeviceDefaults();
    void ToggleProfileFlag();
    // Closes the "..." row of profile actions: the current device's (false when not open), or
    // every page's, so a page shown again or in another language has its tabs where they were.
    // Each of the row's actions (add, copy, delete, import, export, reset) closes the current
    // device's row first, whatever the action then comes to.
    bool CloseProfileRow();
    void CloseProfileRows();
    // A profile chosen in the current device's "device_profile_combo" is applied once the
    // choices have rested kApplyProfileDelayMs: each choice arms TIMER_APPLY_PROFILE anew. The
    // switch is that device's whatever page shows when it runs; a choice still waiting for
    // another device is applied at once first.
    void ScheduleSelectedProfile();
    // The timer's work: the chosen profile is stored as the selection and written to the device,
    // every part as the new profile has it. The parts it did not take (custom colours, settings,
    // macros, with how many actions too many when they do not fit, keys or buttons) are named in
    // one message that names the device, as soon as every write is done: before the window
    // handles anything else, so that what the device does meanwhile (found gone, given the
    // profile through its receiver, back in reach) never decides whether it is said. A list
    // that cannot name the profile leaves the device, the list and the row on the profile they
    // were on.
    void ApplySelectedProfile();
    // "profile_apply_failed_text" naming the device and the parts (their texts), in that order;
    // when the macros were too large for the device, the sentence that says it keeps its keys
    // (a mouse: its buttons, with buttons) until they are shortened.
    static CDuiString NotTakenText(const CDuiString& deviceName,
                                   const std::vector<CDuiString>& parts, bool macrosTooLarge,
                                   bool buttons);
    // The text of a language key (the key itself when the language has none).
    static CDuiString LanguageText(LPCTSTR key);
    // The language text of key with each "%s" in turn replaced by the next value (never read as
    // a format).
    static CDuiString FillText(LPCTSTR key, const std::vector<std::wstring>& values);
    // The name the device bar shows for the device.
    static CDuiString DeviceNameOf(devices::CQuenmarkUSBDevice* device);
    static constexpr DWORD kApplyProfileDelayMs = 400;
    static constexpr int kMaxProfileNameLength = 16;

    // ---- shooting, headset and small actions (MainWndActions.cpp) ----
    // The recoil page of the current mouse (nothing on another kind).
    void SelectBullet(int next);
    void OnBulletOptionSelected(int i);
    void SelectShootGun(int i);
    void SaveShootBullet();
    void ToggleShootX();
    void ToggleShootY();
    void ResetShootGun();
    void SaveShootData();
    void ExportShootData();
    void ImportShootData();
    // The audio pages of the current headset (nothing on another kind).
    void OnHeadsetMagicVoiceToggle();
    void OnHeadsetMagicVoiceSelect(int n);
    void OnHeadsetMicInToggle();
    void OnHeadsetMicInLevelChanged();
    void OnHeadsetMicMonitorToggle();
    void OnHeadsetMicMonitorLevelChanged();
    void OnHeadsetEqPresetSelected();
    void DeleteHeadsetEqPreset();
    void OnHeadsetEqBandChanged(int n);
    void OnHeadsetEqOptionSelected(int n);
    // Saves the custom equaliser; a name in use already is told.
    void SaveHeadsetEq();
    void OnMouseSettingOptionSelected(int n);
    // The colour of the current mouse's resolution stage i, chosen in the colour picker (one
    // picker at a time; stages outside the page's rows are ignored).
    void ShowColorPicker(int i);
    // "windowdeviceset_" n: ControlPanelThreadProc on a short-lived thread; with no settings
    // program to open, "message_text_no_settings_program" tells the user so instead.
    void StartControlPanel(int n);
    void OnPointerPrecisionCheck(int) {}
    // Every control keeps the text of its skin and language files.
    LPCTSTR QueryControlText(LPCTSTR, LPCTSTR) override { return nullptr; }
    // Short-lived threads of the window (control panel, mouse settings): started detached from
    // the UI thread's work; the window waits for them (bounded) when it ends.
    void StartShortThread(std::function<void()> body);
    void WaitForShortThreads();
    // ---- routing of the device pages' notifications (MainWndRouting*.cpp) ----
    // The device kind a row acts on: with Keyboard or Mouse the row does nothing unless the
    // current device is of that kind (its controls exist only on that device's page); Any rows
    // call members that decide for themselves.
    enum class RouteDevice { Any, Keyboard, Mouse };
    struct RouteArgs {
        DuiLib::TNotifyUI& msg;
        devices::CQuenmarkUSBDevice* device;  // the current device, or null
        int n;                                // the number of an indexed name
    };
    // One row of a routing table: a control name, or with prefix set the part of an indexed name
    // up to its last underscore (SplitIndexedName); compared without regard to case unless
    // exactCase is set. member names what the row calls, for the route trace.
    struct Route {
        const wchar_t* name;
        bool prefix;
        bool exactCase;
        RouteDevice device;
        const wchar_t* member;
        void (*action)(CMainWnd& wnd, const RouteArgs& args);
    };
    // The tables, in their order of tests: indexed names first, then exact names; the first
    // matching row ends the search. Rows of one table may be added anywhere, one per line.
    static const std::vector<Route>& ClickRoutes();
    static const std::vector<Route>& SelectRoutes();
    static const std::vector<Route>& ValueRoutes();
    static const std::vector<Route>& MoveValueRoutes();
    static const std::vector<Route>& KillFocusRoutes();
    static const std::vector<Route>& ItemSelectRoutes();
    // Runs the first row matching the sender's name; true when one matched (also when its device
    // kind did not fit, so it did nothing).
    bool RunRoutes(const std::vector<Route>& routes, DuiLib::TNotifyUI& msg);
    // Called with a row's member whenever a row acts (tests follow the routing here).
    std::function<void(const wchar_t* member)> onAction;
    void OnSelectChanged(DuiLib::TNotifyUI& msg);
    void OnValueChanged(DuiLib::TNotifyUI& msg);
    void OnMoveValueChanged(DuiLib::TNotifyUI& msg);
    void OnControlKillFocus(DuiLib::TNotifyUI& msg);
    void OnItemSelect(DuiLib::TNotifyUI& msg);
    void OnClickSelectEnd(DuiLib::TNotifyUI& msg);
    LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Shows function page n of the current device (1 lighting, 2 keys, 3 macros, 4 system,
    // 5 pointer, 6 voice, 7 voice effects, 8 surround, 9 dual functions) and selects its header.
    void OnOptionTabSelected(int n);
    // A control of the current device's page (never one of another device's page); null without
    // a current device or such a control.
    DuiLib::CControlUI* FindOnCurrentPage(const wchar_t* name);
    // Save and write: the current device's profile is saved and its configuration block written.
    static void SaveAndWriteSettings(devices::CQuenmarkUSBDevice* device);
    // The macro delays an edit may hold.
    static constexpr int kMaxMacroDelay = 65535;
    // The resolution edits' range.
    static constexpr int kMinOrvikDpi = 200;
    static constexpr int kMaxOrvikDpi = 6500;
    // The macro action menu, kept between activations (null until the first).
    DuiLib::CMenuWnd* GetMacroActionMenu() const { return m_macroMenu.get(); }

    // ---- key assignment (MainWndKeys.cpp) ----
    void OnKeyButtonClick(int key);
    // Stores the page's assignment as a pending edit of the selected key; the page says it is
    // kept for Save to device.
    void SaveKeySettings();
    // Every pending key edit goes: the key list and the labels show the keys last written to the
    // device, and the page the selected key as written. After a write that failed in part or
    // whole the device is made to hold those keys again (a keyboard's table may be read back
    // instead); when that fails too the user is told and Cancel stays offered.
    void CancelKeyAssignment();
    // The page shows the selected key's default; a keyboard writes it at once, alone: the other
    // keys as last written, their edits still pending.
    void RestoreKeyAssignment();
    // Save to device: every pending edit, with the macros the keys use.
    void WriteKeySettingsToDevice();
    // The pending key edits of a keyboard or mouse dropped as a cancel drops them (the page may
    // be hidden); nothing is written and the device-selection flag is left to the caller. True
    // when there were any.
    static bool DropKeyEdits(devices::CQuenmarkUSBDevice* device);
    // The key page's "Save to device": a page still waiting for a choice of its function says
    // which and nothing is written (the edits stay pending); otherwise WriteKeySettingsToDevice.
    void WriteKeyPageToDevice();
    void OnKeyComboCheck(int index);
    void OnKeySetComboSelected();
    void UpdateKeySetPageState();
    void OnHookSingleKey(WPARAM wParam, LPARAM lParam);
    // The key page of a keyboard or mouse; null for other devices.
    static pages::CKeySetControlUI* KeyPageOf(devices::CQuenmarkUSBDevice* device);
    // The page shows the device's selected key as its shown key list holds it.
    static void ShowStoredKey(devices::CQuenmarkUSBDevice* device, pages::CKeySetControlUI* page);
    // Writes keys, with the macros they use, to the keyboard or mouse and saves its profile (the
    // keys last written); the page shows the outcome and the device-selection flag follows what
    // is still pending or unknown. Macros that do not fit are told; for Save to device
    // (saveToDevice) the write is tried once more with the selected key at its default. True
    // when the device took these keys whole.
    bool WriteKeysToDevice(devices::CQuenmarkUSBDevice* device,
                           const std::vector<KeyAssignmentEntry>& keys, bool saveToDevice);
    // "Saved to the device" (or its failure) goes from every key page: it speaks of the page as
    // it was shown, so another tab, device or language takes it away.
    void ClearKeyWriteResults();
    // Something waits to be written to the keyboard or mouse: key edits, keys it may not hold
    // (a write that failed), or a macro its keys name that was edited since it was given it and
    // whose write the user did not decline with Cancel (KeyLists.h). False for other devices.
    static bool WaitsForDevice(devices::CQuenmarkUSBDevice* device);
    // The key page's Apply, Cancel and Save to device are offered while something waits for the
    // device (WaitsForDevice) or the page's function still waits for a choice, and only then:
    // called wherever that may have changed.
    void FollowPendingKeyEdits(devices::CQuenmarkUSBDevice* device);
    // The text of a language key with its first "%d" replaced by the number; the rest is taken
    // as it stands (never used as a format).
    static CDuiString TextWithNumber(LPCTSTR key, int number);

    // ---- macros (MainWndMacros.cpp, MainWndMacroRecording.cpp) ----
    void AddMacro();
    void RenameMacro();
    void DeleteMacroEverywhere();
    void ExportMacros();
    void ImportMacros();
    void CancelMacroEdit();
    void DeleteMacroAction();
    void DeleteAllMacroActions();
    void MoveMacroActionUp();
    void MoveMacroActionDown();
    void MoveMacroActionToTop();
    void MoveMacroActionToBottom();
    void InsertMacroLeftDown();
    void InsertMacroLeftUp();
    void InsertMacroMiddleDown();
    void InsertMacroMiddleUp();
    void InsertMacroRightDown();
    void InsertMacroRightUp();
    void InsertMacroForwardDown();
    void InsertMacroForwardUp();
    void InsertMacroBackDown();
    void InsertMacroBackUp();
    void MacroInsertMoveX(int left);
    void MacroInsertMoveY(int up);
    void ShowSelectedMacro();
    void OnStartMacroRecording();
    void StartMacroRecording(int delayMode, int hookMode);
    void StopMacroRecording();
    void SaveSelectedMacro(int);
    void EnableMacroControls(bool enable);
    void ShowMacroActionMenu(DuiLib::TNotifyUI& msg);
    void OnHookKbMacro(WPARAM wParam, LPARAM lParam);
    void OnHookKbMacroLater(WPARAM wParam, LPARAM lParam);
    void OnHookKbMacroPrevious(WPARAM wParam, LPARAM lParam);
    void OnHookKbMacroSingle(WPARAM wParam, LPARAM lParam);
    void OnHookMsMacro(WPARAM wParam, LPARAM lParam);
    void OnHookMsMacroLater(WPARAM wParam, LPARAM lParam);
    void OnHookMsMacroPrevious(WPARAM wParam, LPARAM lParam);
    void OnHookMsMacroSingle(WPARAM wParam, LPARAM lParam);
    // The macro editor of a keyboard or mouse, and a keyboard's side list; null otherwise.
    static macro::CMacroControlUI* MacroPageOf(devices::CQuenmarkUSBDevice* device);
    static macro::CMacroControlLeftUI* MacroLeftOf(devices::CQuenmarkUSBDevice* device);

    // ---- key-light selection (MainWndKeyLights.cpp) ----
    void OnKeyLightSelectionEnd(DuiLib::CControlUI* panel);
    void OnMouseKeyLightSelectionEnd(DuiLib::CControlUI* panel);

protected:
    LPCTSTR GetWindowClassName() const override { return L"MainWnd"; }
    CDuiString GetSkinFile() override { return L"XML_MAIN"; }
    UINT GetClassStyle() const override { return DuiLib::CS_DBLCLKS; }
    void OnFinalMessage(HWND hWnd) override;
    // Escape closes the innermost thing open: the typing in an edit (which keeps its text), then
    // the "..." row (CloseProfileRow); with nothing open it puts the window away (PutAway).
    // Enter does nothing.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
    void DispatchPrivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    void OnMenuCommand(const CDuiString& name);
    void CreateUpdateLauncher();
    void OnFirmwareMessage(WPARAM wParam, LPARAM lParam);
    // A keyboard's notices (0x0D05 to 0x0D07): the code it acts on, the preset colour it
    // previews and its light switched on or off.
    void OnKeyboardNotice(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // A connection could not give the device (wParam) its profile: the user is told, naming the
    // device and the profile, while it still lacks it. Its macros too large for the device by
    // lParam actions (0: not why), the user is told that, and that the device keeps its keys
    // until they are shortened: no connection gives it the profile before.
    void OnProfileNotHeld(WPARAM wParam, LPARAM lParam);
    void ReceiveCopyData(const COPYDATASTRUCT* block);
    void OnLanguageMessage(int n, bool keep);
    int m_keptLanguage = -1;
    void ApplyLanguageFonts(const CDuiString& face);

    int m_languageIndex = -1;
    std::array<std::unique_ptr<core::Worker>, kWorkerSlots> m_workers;
    bool m_lightingControl = true;
    DuiLib::CControlUI* m_closeBtn = nullptr;
    DuiLib::CControlUI* m_maxBtn = nullptr;
    DuiLib::CControlUI* m_restoreBtn = nullptr;
    DuiLib::CControlUI* m_minBtn = nullptr;
    DuiLib::CControlUI* m_skinBtn = nullptr;
    DuiLib::CControlUI* m_gameModeBtn = nullptr;
    DuiLib::CControlUI* m_cloudBtn = nullptr;
    DuiLib::CControlUI* m_smartEyesBtn = nullptr;
    DuiLib::CControlUI* m_setBtn = nullptr;
    DuiLib::CControlUI* m_menuBtn = nullptr;
    DuiLib::CMenuWnd* m_trayMenu = nullptr;
    std::unique_ptr<DuiLib::CMenuWnd> m_mainMenu;
    DuiLib::CTrayIcon m_tray;
    bool m_deviceSelectionEnabled = false;
    // The device whose profile choice waits for TIMER_APPLY_PROFILE.
    devices::CQuenmarkUSBDevice* m_switchPending = nullptr;
    CMainPage m_mainPage;
    CDeviceHook m_hook;
    bool m_hookActive = false;
    std::vector<HidInterfaceRecord> m_interfaceList;
    std::array<HWND, kOwnedCount> m_owned{};
    HWND& m_hAboutWnd = m_owned[kAboutWnd];
    Json::Value m_audioDevice;
    std::filesystem::path m_audioFilePath;
    int m_dpi = 96;
    bool m_displayChangeRefit = false;
    bool m_windowActive = false;
    bool m_active = false;
    bool m_powerGateOpen = true;
    bool m_windowInitDone = false;
    update::SettingsWindowSlot m_settings;
    std::unique_ptr<update::UpdateVersionSource> m_noDevices;
    update::UpdateVersionSource* m_versionSource = nullptr;
    std::unique_ptr<update::UpdateLauncher> m_launcher;
    std::array<int, 500> m_audioSamples{};
    std::array<int, 6> m_copyValues{};

    // ---- devices: discovery, arrival and removal, device pages and the device bar ----
    static const DeviceKindRow* KindRowOf(int kind);
    void OnPairedArrived(int index, const DeviceKindRow& row);
    void OnPairedRemoved(int index, const DeviceKindRow& row);
    void OnSingleArrived(int index, const DeviceKindRow& row);
    void OnSingleRemoved(int index, const DeviceKindRow& row);
    int CreateDevicePage(int index, int mode, const DeviceKindRow& row);
    // Builds model row r's page unless it has one; false when the row gets none.
    bool CreateModelRowPage(int r);
    void CreateNextPendingPage();
    bool HasModelRowPage(int r) const;
    // The place of a new page of model row r: after the built pages of the rows before it.
    int PagePositionOfRow(int r) const;
    // Tells a page built late what the window told every device before it came.
    void ApplyWindowStates(devices::CQuenmarkUSBDevice& device, DeviceClass cls) const;
    void DestroyDevicePage(int index, int mode, const DeviceKindRow& row);
    HidInterfaceRecord KeyRecordOf(int index) const;
    devices::CQuenmarkUSBDevice* ServingDevice(const DeviceKindRow& row,
                                               const HidInterfaceRecord& key) const;
    void RestartReceiverNotifications(devices::CQuenmarkUSBDevice* device);
    // The bar held during the start: a receiver's device whose link answer it waits for, an
    // answer (or the device gone), the first pass done, and the bar let go.
    void AwaitLinkAnswer(devices::CQuenmarkUSBDevice* device);
    void OnLinkAnswered(const devices::CQuenmarkUSBDevice* device);
    void OnFirstWatchPass();
    void ReleaseDeviceBar();
    bool m_barHeld = false;
    bool m_firstWatchPassDone = false;
    std::vector<const devices::CQuenmarkUSBDevice*> m_linksAwaited;
    void ReleaseInputCapture();
    HidInterfaceRecord InterfaceAt(int index) const;
    mutable std::mutex m_interfaceLock;
    // The lists and their lock live in an object the light-sync thread shares, so the thread
    // never outlives them.
    static_assert(static_cast<int>(kDeviceClassCount) == static_cast<int>(kSyncClassCount));
    std::shared_ptr<SharedDeviceLists> m_sharedDeviceLists = std::make_shared<SharedDeviceLists>();
    std::mutex& m_deviceListLock = m_sharedDeviceLists->mutex;
    std::array<std::vector<devices::CQuenmarkUSBDevice*>, kDeviceClassCount>& m_deviceLists =
        m_sharedDeviceLists->lists;
    std::vector<DuiLib::CControlUI*> m_powerIndicators;
    CDuiString m_wiredNotifyPath;
    CDuiString m_receiverNotifyPath;
    int m_selectedOption = -1;
    int m_selectedKind = 0;
    int m_selectedSubKind = 0;
    int m_syncModeFlag = 0;
    std::array<DuiLib::COptionUI*, 8> m_tabHeaders{};
    // The model row of every built page's device.
    std::map<const devices::CQuenmarkUSBDevice*, int> m_pageRows;
    // The first row that may still wait for its idle turn (g_DeviceModelTableCount: none).
    int m_nextPendingPageRow = g_DeviceModelTableCount;
    // What the window last told every device: active, lighting on, power polls paused (-1:
    // nothing yet, the devices keep their own start).
    int m_devicesActive = -1;
    int m_devicesLighting = -1;
    int m_devicesPollPaused = -1;
    // ---- light sync, lighting and audio-light actions, messages with other programs ----
    // The light commit on a device: record stored and shown, profile saved and reloaded, the
    // configuration written.
    void CommitLight(devices::CQuenmarkUSBDevice* device, const LightInfo& info);
    void OnLightColorEdit(int channel);
    void ApplyLightColour(devices::CQuenmarkUSBDevice* device, BYTE r, BYTE g, BYTE b,
                          bool clearSync);
    void CommitAudioLight(devices::CQuenmarkUSBDevice* device, const AudioLightSettings& a);
    // The first keyboard whose command channel is open: the one that shows the music light.
    devices::CQuenmarkUSBDevice* FirstOpenKeyboard() const;
    std::shared_ptr<LightSync> m_lightSync = std::make_shared<LightSync>(m_sharedDeviceLists);
    AudioStyleInfo m_audioStyle;
    AudioSpectrum m_spectrum;
    // The device a game event changed and the mode it had; the restore puts that device back.
    devices::CQuenmarkUSBDevice* m_gameEventDevice = nullptr;
    int m_gameEventMode = -1;
    // The audio companion hears the end once, however often the workers are stopped.
    bool m_audioPeerNotified = false;
    // Messages to other programs go out from a thread of their own: a peer that does not accept
    // never holds the window.
    ipc::PeerSender m_peerSender;
    std::unique_ptr<update::UpdateVersionSource> m_barVersions;
    // ---- profile, shooting, headset and small actions ----
    // A message box over the window at its DPI; 1 when confirmed.
    UINT ShowMessage(LPCTSTR title, LPCTSTR textKey, int buttonMode);
    // The keyboard's or mouse's shown keys (a profile just loaded: nothing is pending) with the
    // macros they use to the device, telling a macro failure or an overflow (nothing is then
    // written); returns what became of the write.
    devices::KeyTableWrite WriteKeysTelling(devices::CQuenmarkUSBDevice* device);
    // Tells a key list write's macro failure or overflow, as Save to device tells it.
    void TellMacroWrite(const devices::KeyTableWrite& w);
    // Shows text, which says the device lacks its profile, unless the device is gone from the
    // window's devices or holds its profile by now.
    void TellProfileNotHeld(devices::CQuenmarkUSBDevice* device, const CDuiString& text);
    // The device's configuration written as every action writes it (page 0, the screen size);
    // the write's result (1 when the device took it).
    static int WriteSettings(devices::CQuenmarkUSBDevice* device);
    std::vector<std::unique_ptr<core::Worker>> m_shortThreads;
    // ---- routing, keys and macros ----
    // Asks a confirm-and-cancel question (a language key) over the window; true on confirm.
    bool Ask(LPCTSTR key);
    // Shows a message (a language key, or literal text) with a confirm button.
    void Tell(LPCTSTR text, bool isKey = true);
    // ---- saves that did not happen ----
    // From the time the window first comes to the front: each file whose save did not happen is
    // named to the user in a message of its own, once (see core/SaveRefusals.h).
    void ListenForRefusedSaves();
    void TellRefusedSaves();
    // The message naming the file: "save_refused_text", or "save_refused_kept_text" where the
    // change stays in use until the program closes.
    static CDuiString RefusedSaveText(const core::RefusedSave& refused);
    bool m_tellingRefusedSaves = false;
    bool m_listeningForRefusedSaves = false;
    // Set once Exit began: nothing more is told.
    bool m_exiting = false;
    // The edit of the macro delay or fixed delay: the number it holds, corrected into range
    // with "message_text_34" when it was out of it.
    void CheckMacroDelayEdit(DuiLib::CControlUI* edit);
    bool MacroMenuItem(const CDuiString& name);
    std::unique_ptr<DuiLib::CMenuWnd> m_macroMenu;
    // Set while a key write that did not fit retries once with the selected key's default.
    bool m_keyWriteRetrying = false;
};

// ---- the short threads' work ----
// The mouse settings' bytes, shared between the UI thread and the two threads below.
BYTE PointerSpeedByte();
void SetPointerSpeedByte(BYTE v);
bool PointerSpeedBusy();
bool OptionBusy();
// Clamps the pointer-speed byte to 1 ... 20, busy while it runs. Exit code 0.
DWORD PointerSpeedThreadProc();
DWORD OptionBusyThreadProc();
// Opens the desktop's keyboard (n 0) or mouse (n 1) settings with the first installed settings
// program of ControlPanelPrograms (the current desktop's first); any other n, or none installed,
// only leaves a line in the debug output. Exit code 0.
DWORD ControlPanelThreadProc(int n);
// A desktop's settings program: its argument vector for the keyboard and the mouse pages and the
// desktop names ($XDG_CURRENT_DESKTOP) it belongs to.
struct ControlPanelProgram {
    const char* desktop;
    std::vector<std::string> keyboard;
    std::vector<std::string> mouse;
};
const std::vector<ControlPanelProgram>& ControlPanelPrograms();
// The argument vector ControlPanelThreadProc starts for n (empty: nothing to start), looking the
// programs up in PATH with the given desktop names first.
std::vector<std::string> ChooseControlPanel(int n, const std::string& currentDesktop);

}  // namespace mainwnd
