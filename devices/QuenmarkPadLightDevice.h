// What the mouse pad and the headset share: the 21-byte settings block (read at P x 31, written
// at page x 64), the power read, the notification rule (0x0401 re-reads the block half a second
// later), the profile paths and saving, the light state taken into the block, and the light thread
// with its ripple and reactive effects. Each class adds its own wave, its page binding and its
// frame output.
//
// The block is never replaced by zeros: a read on a closed channel or a failed read keeps it and
// sends no profile message; a write before any read fetches the device's own bytes first. A
// write reports the first command that failed.
//
// Threads: the light thread runs LightCycle, and the frame output while nobody sees the picture
// (CQuenmarkUSBDevice::EndLightPass); the notification reader only arms the entry's
// re-read timer; everything else runs on the UI thread. The block and the light state are read by
// the light thread and changed by the UI thread: both sides take the light-state lock, the light
// thread for a whole cycle, the UI thread only to store a value (never while it talks to the
// device), so a cycle always sees one consistent state. A light thread that does not stop within
// its bound is left behind without touching the device again (LightThread.h).
#pragma once

#include <mutex>

#include "devices/LightThread.h"
#include "devices/NotificationReader.h"
#include "devices/PadBlock.h"
#include "devices/QuenmarkUSBDevice.h"
#include "link/Profiledata.h"

namespace devices {

class CQuenmarkPadLightDevice : public CQuenmarkUSBDevice {
public:
    // The ripple's LED pairs: both members of pair j take fade j.
    static constexpr BYTE kLedPairs[7][2] = {{1, 14}, {2, 13}, {3, 12}, {4, 11},
                                             {5, 10}, {6, 9},  {7, 8}};

    ~CQuenmarkPadLightDevice() override;

    // ---- the device interface ----
    // Light state, block, per-LED records (overlays restarted), light configuration and sequence
    // from the profile.
    int ApplyLightProfile() override;
    void ReadDeviceSettings() override;
    void QueryPowerStatus() override;
    std::function<bool(DevicePowerInfo&)> PowerReadWork() override;
    void ShowPowerStatus(const DevicePowerInfo& record) override;
    // Writes the block at page x 64. 1 when every command succeeded; otherwise the first failed
    // command's result (0 with the channel closed).
    int WriteDeviceSettings(int page, int a = 0, int b = 0, int c = 0, int d = 0) override;
    // The name lists, then the light state on the lighting page.
    void RefreshDeviceUI() override;
    // Macro names from "orvik_macro.config", light names and mode codes, user light names.
    void LoadConfigFiles() override;
    // LEDs below the LED count whose order flag is set restart their fade at 255.
    void TriggerKeyFade() override;
    // Also takes the light state into the block, so the next write sends what the page shows, and
    // into the profile.
    void SetLightInfo(LightInfo info) override;
    // The profile's own "Device" entry is always the first.
    void SetDeviceIndex(int index) override;
    void LoadDefaultProfile() override;
    void UpdateProfilePaths() override;
    CDuiString GetProfilePath() override;
    void SaveProfile() override;

    // ---- own operations ----
    // Reads P and profile P's block. 1 with the block replaced and *profile set; 0 (closed
    // channel, failed read, or the device may hold another profile: nothing read) with the
    // block as it was.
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
    void WakeLightThread() override { m_lightThread.Wake(); }
    bool IsLightThreadRunning() const { return m_lightThread.IsRunning(); }
    bool DrawsOwnFrames() const override { return m_lightThread.IsRunning(); }

    // One cycle of the light thread, which runs one a light tick (15.625 ms): false (nothing
    // done) with the channel closed or the light sync set; otherwise the ticks that began since
    // the last cycle count towards the mode's speed row, the mode's effect runs when its row is
    // due (5 and above 8: the user sequence on every cycle), then the overlay pass.
    bool LightCycle(unsigned ticks = 1);
    // The class's wave (mode 0), and the shared ripple (mode 7) and reactive (mode 6).
    virtual int LightEffectWave() = 0;
    int LightEffectRipple();
    int LightEffectReactive();

    // A copy of the block as the program holds it (taken under the light-state lock).
    PadSettingsBlock SettingsBlock() const;
    BYTE RippleCounter() const { return m_rippleCounter; }
    int CycleCounter() const { return m_cycleCounter; }
    // The sequence stepper's working copy of its current entry.
    const LightSequenceStep& SequenceWorkingStep() const { return m_engine.WorkingStep(); }

protected:
    CQuenmarkPadLightDevice(int deviceType, PadSettingsBlock::UnknownModeRule rule,
                            const char* notifyName, const char* lightName);

    // The class's profile data (owned by the class).
    virtual CBasicProfiledata& ProfileData() = 0;
    CBasicProfiledata* CurrentProfile() override { return &ProfileData(); }

    // The page binding both classes share, below the device: the DeviceKeyButton children of the
    // picture container (name "key_n", name or user data "light_n"; numbers past a table are
    // skipped; each light button starts white), which becomes the picture unless one is set; the
    // profile bar "DeviceProfileItem" (the device's kind, folders and profiles; its selected
    // profile becomes the device's); the name lists and mode codes; the lighting page
    // "LightControlItem" (kind and mode names). False, with nothing bound, without a picture
    // container of that name.
    bool BindLightPages(LPCTSTR pictureName);
    // A device without a page: no keys, no LEDs, no buttons.
    void ClearPageBinding();

    // Stores the light state and takes it into the block, under the light-state lock.
    void StoreLightState(const LightInfo& info);

    PadSettingsBlock m_block;
    BYTE m_rippleCounter = 0;  // the frame toggle of the ripple and reactive effects
    int m_cycleCounter = 0;
    int m_nextDue = 1;  // light ticks until the next cycle that draws (light thread only)
    NotificationReader m_notifications;
    // Its passes reach the device through the thread's gate (LightThread.h). The base's
    // m_stateLock guards m_block with the light state.
    LightThread m_lightThread;

private:
    static bool RunsSequence(int mode) { return mode == 5 || mode > 8; }
    // Colour of an LED of the ripple and reactive effects: the light state's, or the wheel's at
    // the next position; an LED keeps its colour while the leading fade is lit.
    Rgb FadeColour(int led);
};

}  // namespace devices
