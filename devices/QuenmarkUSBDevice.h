// The base of every device object: a layout control in the device's page that owns the device's
// command channel and notification channel, its light state and LED colours, the effect state of
// the software lighting, and borrowed pointers to its page controls. It declares the device
// interface: 48 virtual operations with neutral defaults that the main window, the device-bar
// entry and the pages call on any device without knowing its class.
//
// Threads: everything runs on the UI thread except the light thread of a device class, which
// runs the effect steps, the sequence stepper and the overlay pass. The light state (m_lightInfo,
// m_audioLight, the class's own copy of its light settings) and the effect state are guarded by
// m_stateLock: a light pass holds it throughout, so it sees one consistent state, and the UI
// thread takes it only to store a value, never while it talks to the device or to the UI. The
// LED colours are shared between that thread and the frame timer under m_ledLock (the frame
// output copies them); they are resized only under the overlay lock and then m_ledLock, the order
// the overlay pass takes them. The sequence and overlay locks guard the light sequence and the
// per-LED records against ApplyLightProfile; neither is held while the other is taken. Locks are
// taken in the order m_stateLock, then the sequence or overlay lock, then m_ledLock. The frame
// output (OutputLightFrame), which runs on the light thread while nobody sees the picture, takes
// its class's frame lock with none of those held, then m_ledLock briefly, then the channel's
// stream and I/O locks; the UI thread never stops a light thread while it holds any of them.
// Stepper and overlay state belong to the device object, so two devices of one class never
// advance each other's effects.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/LightEngine.h"
#include "devices/ProfileHold.h"
#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/ProfileRecords.h"
#include "platform/core/CriticalSection.h"
#include "platform/ui/UIlib.h"
#include "tables/DeviceTables.h"

namespace pages {
class CLightControlUI;
class CDeviceProfileUI;
class CMpDevicePowerUI;
class CDeviceKeyButtonUI;
}  // namespace pages

namespace devices {

class CDeviceOptionUI;

class CQuenmarkUSBDevice : public DuiLib::CHorizontalLayoutUI, public DuiLib::INotifyUI {
public:
    static constexpr int kMaxLeds = kEngineLeds;  // per-LED state covers this many LEDs
    static constexpr int kOrderBytes = 23;

    CQuenmarkUSBDevice();
    ~CQuenmarkUSBDevice() override;

    static DuiLib::CControlUI* CreateInstance();
    LPCTSTR GetClass() const override { return L"QuenmarkUSBDevice"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    // A page that leaves its window (taken out, or on its way to deletion) stops listening to
    // that window's notifications.
    void SetManager(DuiLib::CPaintManagerUI* pManager, DuiLib::CControlUI* pParent,
                    bool bInit = true) override;

    // ---- plain members ----
    int GetDeviceType() const { return m_type; }
    void SetDeviceType(int type, int model);
    int GetDeviceModel() const { return m_model; }
    void SetDeviceModel(int model);
    // Keeps a copy of the interface row; type := its kind, model := its sub-code.
    void SetDeviceInfo(const HidInterfaceRecord& record);
    HidInterfaceRecord GetDeviceInfo() const { return m_interface; }
    int GetTableIndex() const { return m_tableIndex; }
    void SetTableIndex(int index) { m_tableIndex = index; }
    CDeviceOptionUI* GetDeviceOption() const { return m_deviceOption; }
    void SetDeviceOption(CDeviceOptionUI* option) { m_deviceOption = option; }
    pages::CMpDevicePowerUI* GetPowerIndicator() const { return m_powerIndicator; }
    // Stores it; a non-null indicator shows or hides its power layout by the power flag.
    void SetPowerIndicator(pages::CMpDevicePowerUI* indicator);
    int IsPowerDisplayed() const { return m_powerDisplayed; }
    void SetPowerDisplayed(int flag);
    int IsStatusPollPaused() const { return m_statusPollPaused; }
    // Stored only while the power is displayed.
    void SetStatusPollPaused(int flag);
    int GetKeyCount() const { return m_keyCount; }
    // When n differs: stores it and resizes the key-button table (new entries null).
    void SetKeyCount(int n);
    int GetLedCount() const { return m_ledCount; }
    // When n differs: resizes the light buttons, LED colours and per-LED records to n; then,
    // always, zeroes every LED colour and record. Set-up only: not while a light thread runs.
    void SetLedCount(int n);
    const CDuiString& GetModelName() const { return m_modelName; }
    void SetModelName(const CDuiString& name) { m_modelName = name; }
    const CDuiString& GetProfileName() const { return m_profileName; }
    void SetProfileName(const CDuiString& name) { m_profileName = name; }
    const CDuiString& GetLightConfigName() const { return m_lightConfigName; }
    void SetLightConfigName(const CDuiString& name) { m_lightConfigName = name; }
    const CDuiString& GetPageXml() const { return m_pageXml; }
    void SetPageXml(const CDuiString& xml) { m_pageXml = xml; }
    DuiLib::CControlUI* GetSelectPanel() const { return m_selectPanel; }
    HWND GetNotifyWindow() const { return m_notifyWindow; }
    void SetNotifyWindow(HWND hwnd) { m_notifyWindow = hwnd; }
    int IsLightingEnabled() const { return m_lightingEnabled; }
    // Switching it on for a keyboard (type 1) also gives the light control back to the program.
    void SetLightingEnabled(int flag);
    int IsWindowActive() const { return m_windowActive; }
    // An activated window starts the picture's frames again at once.
    void SetWindowActive(int flag);
    LightInfo GetLightInfo() const {
        std::lock_guard<std::mutex> lock(m_stateLock);
        return m_lightInfo;
    }
    // The "Guid" of every "MacroInfo" entry of "macro.config" in the user data folder, in order;
    // empty when the file or the array is missing or of another shape.
    std::vector<CDuiString> GetMacroGuids() const;
    // The user data folder (product folder, then the model's, each created when missing; a
    // failure goes to the debug output), the default data folder and the factory profile.
    CDuiString GetUserDataDir() const;
    static CDuiString GetDefaultDataDir();
    CDuiString GetDefaultDataFile() const;
    // Reads the name lists (Algorithms of LoadConfigFiles): the macro names from macroFile in the
    // user data folder, the default and area light names and mode codes from
    // "default_light.json", the user light names from the light configuration file. A missing
    // file, or one of another shape, keeps the lists it would fill.
    void LoadNameLists(LPCTSTR macroFile);
    const std::vector<CDuiString>& GetMacroNames() const { return m_macroNames; }
    const std::vector<CDuiString>& GetDefaultLightNames() const { return m_defaultLightNames; }
    const std::vector<int>& GetDefaultLightVisible() const { return m_defaultLightVisible; }
    const std::vector<int>& GetModeCodes() const { return m_modeCodes; }
    const std::vector<CDuiString>& GetAreaLightNames() const { return m_areaLightNames; }
    const std::vector<CDuiString>& GetUserLightNames() const { return m_userLightNames; }
    pages::CDeviceKeyButtonUI* GetKeyButton(int n) const;
    pages::CDeviceKeyButtonUI* GetLightButton(int n) const;
    pages::CLightControlUI* GetLightPage() const { return m_lightPage; }
    pages::CDeviceProfileUI* GetProfilePage() const { return m_profilePage; }
    CHidCommandChannel& CommandChannel() { return m_channel; }
    CHidCommandChannel& NotifyChannel() { return m_notifyChannel; }

    // The light state and sequence the effects read (the profile's; set by ApplyLightProfile in
    // the device classes and by tests). Speeds and levels are clamped when they are used.
    void SetLightSequence(std::vector<LightSequenceStep> steps);
    void SetLightRecords(std::vector<LightInfo> records);
    // One frame of the stepper and the overlay pass (the light threads call them).
    int StepLightSequence();
    void ApplyKeyOverlays();
    // Whether the last overlay pass drew overlays that change from pass to pass.
    bool OverlaysAnimate() const { return m_engine.OverlaysAnimate(); }
    // Resets the breath, flash and spectrum overlays (under the overlay lock).
    void ResetKeyOverlays();
    // A snapshot of the LED colours, taken under their lock.
    std::vector<LedColor> LedColours() const;

    // The position step of the effects: forward position + step, 0 when not below the limit;
    // backward position - step, limit - step when not below the limit (byte arithmetic).
    static BYTE StepPosition(BYTE forward, BYTE limit, BYTE position, BYTE step);
    // Rotates the first length entries (at most 23) of the order buffer by one.
    void RotateLedOrder(int length, bool direction);

    // ---- whether the device holds its profile (ProfileHold.h) ----
    // The screen size a device's settings are written with where no window passes its own (a
    // connection's repair); the main window sets it at its start. Until then a common one.
    static void SetScreenSize(int width, int height);
    static int ScreenWidth();
    static int ScreenHeight();
    // Before a switch to the profile of that id sends anything, and before the selection names
    // it: the profile's file says the device's state is unknown. False when the file could not
    // be marked.
    bool MarkProfileUnknown(const CDuiString& profileId);
    // The selection names another profile, which the device is about to be sent: what it holds
    // is unknown from now on (whichever profile it is given next is marked as it is loaded).
    void ProfileSwitchBegins() { m_hold.Mark(); }
    // A switch (or a repair) wrote the profile's parts: whole, the device holds the profile and
    // the mark goes; otherwise it stays.
    void ProfileWritten(bool whole);
    // Whether the device is known to hold its profile. While it is not, nothing the device holds
    // is read into the profile.
    bool HoldsProfile() const { return !m_hold.Unknown(); }
    // A device that may not hold its profile is written the whole profile, as a switch writes it;
    // true when the device holds its profile afterwards. A connection calls it before it reads
    // anything back. When the device still does not hold it, the notify window is told
    // (WM_DEVICE_PROFILE_NOT_HELD_MSG) the first time since the device last held a profile or a
    // switch began: a device that refuses every connection is not told of again and again. The
    // message carries by how many actions the profile's macros are too large for the device, when
    // that is why: no connection gives it the profile until they are shortened.
    bool MendProfile();

    // Arms the entry's settings re-read (timer 1002) after delayMs. Any thread: the request is
    // posted to the UI thread and dropped when the device or its entry is gone by then.
    void RequestSettingsRead(DWORD delayMs);
    // Posts work to the UI thread; dropped when the device is gone by then.
    void PostToUi(std::function<void(CQuenmarkUSBDevice&)> work);

    // ---- the device interface ----
    virtual int InitDeviceControls();
    virtual int ApplyLightProfile();
    virtual int LightEffectBreath();
    virtual int LightEffectBreathFourColour();
    virtual int LightEffectStatic();
    virtual int LightEffectSpectrum();
    virtual int LightEffectFlash();
    virtual int LightEffectFlashFourColour();
    virtual int LightEffectOff();
    // The frame: paints the picture's lights and, for a device that takes its frames from the
    // program, sends it (OutputLightFrame). UI thread.
    virtual void UpdateLightFrame();
    // The frame output alone: sends the LED colours to a device that takes its frames from the
    // program, only when they changed, again as a keep-alive after kFrameKeepAliveMs and again
    // after a failed send; nothing for any other device. Safe from the light thread or the UI
    // thread: its last-frame state is under its own lock, taken before the channel's.
    virtual void OutputLightFrame() {}
    // True while the frame output sends the frames to the device (not only paints them), so the
    // frames run whether or not the picture can be seen.
    virtual bool StreamsLightFrames() const { return false; }
    // A streamed frame goes out when it changed, and the last one again after this long, so a
    // device that falls back to its own light without frames keeps showing the stream.
    static constexpr DWORD kFrameKeepAliveMs = 1000;
    // Whether the device's picture can be seen, as its device-bar entry's frame timer last found
    // on the UI thread; true until an entry says otherwise. Becoming seen wakes the light thread.
    void SetPreviewShown(bool shown);
    bool PreviewShown() const { return m_previewShown.load(); }
    // The light thread has work while its frames reach the device or its picture can be seen;
    // otherwise it rests until woken (a hardware effect needs nothing of the host).
    bool LightWorkWanted() const { return m_previewShown.load() || StreamsLightFrames(); }
    // Where the frames of a device whose light thread draws them go; the device-bar entry's frame
    // timer sets it on the UI thread. Timer: the entry's timer alone runs the frames (no light
    // thread, or the channel closed). UiThread: the picture is seen; after each pass that drew
    // a frame the entry's frame runs on the UI thread at once (one request at a time), painting
    // and sending in step, so frames follow the effect's pace instead of a fast timer.
    // LightThread: nobody sees the picture; each pass ends with the frame output on the light
    // thread itself (a device that takes no frames rests instead), and the UI thread is not
    // woken for frames.
    enum class FrameRoute { Timer, UiThread, LightThread };
    void SetFrameRoute(FrameRoute route) { m_frameRoute = route; }
    FrameRoute GetFrameRoute() const { return m_frameRoute.load(); }
    // Colours set from outside the light thread (light sync, custom colours) ask for a frame: on
    // the UI-thread route the entry's frame is posted, on the light-thread route the thread is
    // woken and its next pass sends the frame. Any thread may call it.
    void RequestFrame();
    // How a light pass ends (light thread; drawn: the pass drew a new frame): on the light-thread
    // route with the frame output, which sends what changed and the keep-alive (also after a
    // pass that drew nothing, so colours set from outside and the keep-alive still go out); on
    // the UI-thread route a drawn frame is asked of the UI thread.
    void EndLightPass(bool drawn);
    virtual bool DrawsOwnFrames() const { return false; }
    virtual void SetLedColor(unsigned index, LedColor colour);
    virtual LedColor GetLedColor(unsigned index);
    virtual void ConnectDevice(int first);
    virtual void OnReceiverLinked();
    virtual void ReadDeviceSettings();
    virtual void OnTimer1003();
    virtual void OnTimer1004();
    virtual void QueryPowerStatus();
    virtual int IsWirelessLinked();
    // The device-bar entry's periodic questions, for a thread other than the UI thread. Each work
    // touches only the command channel (and values taken when it was made), which outlives the
    // device's own parts, so the entry can stop it from the device's destructor. Empty: the
    // question needs no exchange, and the entry asks it on the UI thread as a whole.
    // The link query: what IsWirelessLinked answers.
    virtual std::function<int()> LinkQueryWork();
    // The power poll's exchange: true with the record filled when there is one to show, which
    // ShowPowerStatus (UI thread) then does as QueryPowerStatus would.
    virtual std::function<bool(DevicePowerInfo&)> PowerReadWork();
    virtual void ShowPowerStatus(const DevicePowerInfo& record);
    virtual int WriteCustomLightColours();
    virtual int ApplyProfileData();
    virtual void RefreshDeviceUI();
    virtual void ValidateMacroKeys();
    virtual void LoadDefaultProfile();
    virtual std::vector<int> GetUsedMacros();
    virtual int WriteKeyAssignments(int page, std::vector<KeyAssignmentEntry> keys);
    virtual int WriteCurrentKeyAssignments(int page);
    virtual int WriteMacros(std::vector<int> macros);
    virtual int WriteDeviceSettings(int page, int a, int b, int c, int d);
    virtual void LoadConfigFiles();
    virtual void SetLightEffectMap(std::map<int, int> map);
    virtual void StepLedFade(BYTE led, BYTE effect);
    virtual void TriggerKeyFade();
    virtual void RotateLightBuffer(bool direction);
    virtual void ClearLightBuffers();
    // Selects the function pages of n and the matching tab of the page's profile bar.
    virtual void SetFunctionMode(int n);
    virtual int GetFunctionMode();
    virtual void UpdateProfilePaths();
    virtual CDuiString GetProfilePath();
    virtual void SaveProfile();
    virtual void SetDeviceIndex(int index);
    virtual int GetDeviceIndex();
    virtual void SetLightInfo(LightInfo info);
    virtual void SetAudioLightInfo(AudioLightSettings info);
    virtual AudioLightSettings GetAudioLightInfo(int refreshColour);
    // The key chosen for editing on the key assignment page (-1: none). Its picture button is
    // framed as chosen while that page shows.
    virtual void SetSelectedItem(int item);
    // No key is chosen any more: the frame goes and the key page asks for a key again.
    virtual void ClearSelectedItem();
    virtual void SetAudioLevels(const int* levels, int count);
    virtual void SetExternalColour(const int* values, int count);
    // Ends the sleep of the class's light thread, when it has one, so a new setting, key or
    // light-sync change shows at the next light tick. Any thread may call it.
    virtual void WakeLightThread() {}

    // Effect state, readable by tests and the light threads of the classes.
    BYTE Phase() const { return m_phase; }
    BYTE ColourStep() const { return m_phase2; }
    BYTE FlashOn() const { return m_flashOn; }
    BYTE Fade(int led) const { return led >= 0 && led < kMaxLeds ? m_fade[led] : 0; }
    void SetFade(int led, BYTE v) {
        if (led >= 0 && led < kMaxLeds)
            m_fade[led] = v;
    }
    BYTE Order(int i) const { return i >= 0 && i < kOrderBytes ? m_order[i] : 0; }
    void SetOrder(int i, BYTE v) {
        if (i >= 0 && i < kOrderBytes)
            m_order[i] = v;
    }
    int SelectedItem() const { return m_selectedItem; }

protected:
    // The profile data of the profile applied to the device; null for a device without one.
    virtual CBasicProfiledata* CurrentProfile() { return nullptr; }
    // Writes every part of the profile that a profile switch writes to the device (the base: the
    // settings); true when the device took them all. *macrosTooLarge becomes the number of macro
    // actions that did not fit the device's memory (then no macro and no key was sent), else 0.
    virtual bool WriteWholeProfile(int* macrosTooLarge);
    // The profile document was loaded (ApplyProfileData, LoadDefaultProfile): the device's state
    // is unknown when the document says so, and the document says so when it was.
    void TakeProfileHold();

    // Every LED gets the colour at the brightness (under the LED lock); returns the LED count.
    int FillLeds(BYTE r, BYTE g, BYTE b, BYTE brightness);
    // The colour of the light state, or the wheel's at index when MultiColor is set.
    Rgb StateColour(BYTE wheelIndex) const;
    BYTE StateLevel() const { return LevelOf(m_lightInfo.Light); }
    // True when the flash half-period of the light state's speed has passed since the last
    // toggle; flips the on flag and takes the time.
    bool FlashToggleDue();
    // The speed tables of the class's stepper and overlays (the base's by default).
    void SetEnginePolicy(const LightEnginePolicy& policy) { m_engine.SetPolicy(policy); }

    // Frames the chosen key's picture button while the key assignment page shows, and only it.
    void MarkChosenKey();

    // Members in declaration order.
    CHidCommandChannel m_channel;
    CHidCommandChannel m_notifyChannel;
    DeviceInfoBlock m_deviceInfo;
    pages::CLightControlUI* m_lightPage = nullptr;
    pages::CDeviceProfileUI* m_profilePage = nullptr;
    BYTE m_brightnessLevels[5] = {0, 64, 128, 192, 255};
    DuiLib::CControlUI* m_selectPanel = nullptr;
    CDeviceOptionUI* m_deviceOption = nullptr;
    pages::CMpDevicePowerUI* m_powerIndicator = nullptr;
    DuiLib::CControlUI* m_functionTabs = nullptr;
    DuiLib::CControlUI* m_keyFunctionTabs = nullptr;
    CDuiString m_pageXml;
    HWND m_notifyWindow = nullptr;
    CDuiString m_profileName;
    CDuiString m_lightConfigName;
    CDuiString m_modelName;
    int m_type = 0;
    int m_model = 0;
    int m_keyCount = 0;
    int m_ledCount = 0;
    int m_tableIndex = -1;
    int m_selectedItem = -1;
    int m_functionMode = 1;
    std::vector<pages::CDeviceKeyButtonUI*> m_keyButtons;
    pages::CDeviceKeyButtonUI* m_chosenButton = nullptr;  // the button framed as chosen
    std::vector<pages::CDeviceKeyButtonUI*> m_lightButtons;
    std::map<int, int> m_keyCodeMap;
    std::map<BYTE, BYTE> m_ledPositionMap;
    std::map<int, int> m_lightEffectMap;
    std::vector<LedColor> m_ledColors;
    LightInfo m_lightInfo{};
    CCriticalSection m_sequenceLock;
    CCriticalSection m_overlayLock;
    std::vector<LightSequenceStep> m_lightSequence;
    std::vector<LightInfo> m_lightRecords;
    int m_sequenceIndex = 0;
    int m_sequenceCount = 0;
    std::atomic<int> m_lightingEnabled{1};  // read by the frame output on the light thread
    int m_windowActive = 1;
    std::atomic<bool> m_previewShown{true};
    std::atomic<FrameRoute> m_frameRoute{FrameRoute::Timer};
    std::atomic<bool> m_frameRequested{false};
    BYTE m_phase = 0;       // effect position
    BYTE m_phase2 = 0;      // colour step
    BYTE m_frameCount = 0;  // spare
    BYTE m_flashOn = 0;
    DWORD m_lastToggle = 0;
    BYTE m_fade[kMaxLeds] = {};
    BYTE m_colourOffset[kMaxLeds] = {};
    BYTE m_order[kOrderBytes] = {};
    int m_musicLevels[25] = {};
    int m_peakFlags[25] = {};
    int m_externalColour[6] = {};
    std::vector<CDuiString> m_areaLightNames;
    std::vector<CDuiString> m_defaultLightNames;
    std::vector<int> m_defaultLightVisible;
    std::vector<CDuiString> m_userLightNames;
    std::vector<CDuiString> m_macroNames;
    std::vector<int> m_modeCodes;
    int m_powerDisplayed = 0;
    int m_statusPollPaused = 0;
    HidInterfaceRecord m_interface;
    int m_deviceIndex = 0;
    AudioLightSettings m_audioLight{};
    // Guards the light state and the effect state between the UI thread and a light pass.
    mutable std::mutex m_stateLock;
    // Guards m_ledColors between the light thread and the frame timer.
    mutable std::mutex m_ledLock;
    // The stepper's and overlays' state of this device.
    LightEngine m_engine;
    // Whether the device holds its profile.
    ProfileHold m_hold;
    // Posted work holds a weak reference: it runs only while the device lives.
    std::shared_ptr<CQuenmarkUSBDevice*> m_life;

    friend class LightEngine;
};

}  // namespace devices
