// Light sync: the same-mode button copies the current device's light setting to every connected
// device, and for the five effects every device kind can show (breathing, static, blinking,
// spectrum, off) one thread computes the colour of each moment and writes it into every LED of
// every device taking part, so keyboards, mice, pads and headsets light up in step. A device
// takes part while the light-sync flag of its command channel is set; its own light thread then
// computes nothing and its frame timer sends the colours written here.
//
// Threads: the device lists are changed on the UI thread under the lists' lock, which the sync
// thread holds for the whole of each pass, so it never sees a list in the middle of a change or a
// device that is gone (a device leaves its list under the lock before it is destroyed). The setting
// is one atomic word written by the UI thread; the flags are the channels' atomics; the LED colours
// are the devices' (under their LED lock). The step state belongs to the sync thread (tests drive
// Pass on their own thread).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/QuenmarkUSBDevice.h"
#include "platform/core/Event.h"
#include "platform/core/Types.h"

namespace mainwnd {

// The effect codes of the sync.
enum LightSyncEffect : BYTE {
    kSyncBreath = 0,
    kSyncStatic = 1,
    kSyncBlink = 2,
    kSyncSpectrum = 3,
    kSyncOff = 4,
};
inline constexpr int kSyncEffectCount = 5;

// The sync's setting, copied from the current device's light state.
struct LightSyncSetting {
    BYTE effect = 0;
    BYTE brightness = 0;  // index into the brightness levels
    BYTE speed = 0;       // index 0-4, slowest to fastest
    BYTE direction = 0;
    BYTE multiColor = 0;
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    bool operator==(const LightSyncSetting&) const = default;
};

// The effects' running state.
struct LightSyncStepState {
    BYTE breathStep = 0;    // 0-127
    int breathWheel = 0;    // 0-191
    int spectrumWheel = 0;  // 0-191
    BYTE blinkOn = 0;
    BYTE blinkWheel = 0;  // 0-191
    DWORD lastBlinkToggle = 0;
};

// Light ticks (15.625 ms, devices/LightTick.h) before a step, by effect (rows) and speed index
// (columns 0-4; the rest 0).
extern const BYTE g_LightSyncTicks[kSyncEffectCount][15];

// The position step of the sync: up, (value + delta) mod 256, 0 when not below limit; down,
// (value - delta) mod 256, limit - delta when not below limit.
BYTE CycleStep(bool up, BYTE limit, BYTE value, BYTE delta);

// A device kind's light mode for a sync effect, and back; -1 when the kind has no such mode or
// the mode is not a sync effect. Kinds: 1 keyboard, 2 mouse, 3 pad, 7 headset.
int SyncModeForEffect(int kind, int effect);
int SyncEffectForMode(int kind, int mode);

// The main window's four device lists (keyboards, mice, mouse pads, headsets, in that order)
// and the lock that guards their changes. The window and the sync thread share the object.
enum SyncDeviceClass { kSyncKeyboards, kSyncMice, kSyncPads, kSyncHeadsets, kSyncClassCount };
struct SharedDeviceLists {
    std::mutex mutex;
    std::array<std::vector<devices::CQuenmarkUSBDevice*>, kSyncClassCount> lists;

    // The list of a device kind (keyboard 1, mouse 2, pad 3, headset 7); -1 for others.
    static int ClassOfKind(int kind);
    // Adds (once) or removes a device under the lock.
    void Add(int kind, devices::CQuenmarkUSBDevice* device);
    void Remove(devices::CQuenmarkUSBDevice* device);
    // A copy of one list, taken under the lock.
    std::vector<devices::CQuenmarkUSBDevice*> Of(SyncDeviceClass cls);
};

class LightSync {
public:
    explicit LightSync(std::shared_ptr<SharedDeviceLists> lists);

    // ---- UI thread ----
    // The same-mode button with the current device: picks the effect from its kind and mode,
    // keeps the setting, and gives every device with an open command channel the class's mode
    // for the effect (only mode, brightness, speed, direction, multicolour and colour are
    // copied onto the device's own light state), its flag, its page's view and the light commit.
    // False when nothing was done (no device, or a mode that is not one of the five effects).
    bool Start(devices::CQuenmarkUSBDevice* current, int screenWidth, int screenHeight);
    // Hands the same-mode flag to every lighting page; false also ends every device's part.
    void SetSyncMode(bool flag);
    LightSyncSetting Setting() const;
    void SetSetting(const LightSyncSetting& s);

    // ---- sync thread (or a test on its own thread, with the virtual clock) ----
    // One pass of the loop at the tick count now, with the light ticks that began since the last
    // pass: false when no device takes part (the thread then idles); else the ticks count
    // towards the threshold and the effect's step runs when the count reaches it.
    bool Pass(DWORD now, unsigned ticks = 1);
    // The loop: a pass with every light tick while devices take part; while none does it sleeps
    // until Start wakes it or stop is set. Ends when stop is set (the stop event is never reset
    // here: a stop asked before the start still counts).
    void Run(core::Event& stop);
    // The steps; each ends by writing its colour.
    void BreathStep();
    void StaticStep();
    void BlinkStep(DWORD now);
    void SpectrumStep();
    void OffStep();
    // Every LED of every device taking part gets the colour (lists: mice, pads, headsets,
    // keyboards), whether its channel is open or not. Call with the lists' lock held.
    void SendColour(BYTE r, BYTE g, BYTE b, BYTE brightness);
    const LightSyncStepState& StepState() const { return m_state; }
    void ResetStepState() { m_state = {}; }
    int Counter() const { return m_counter; }
    // The number of steps run so far.
    int Steps() const { return m_steps; }

private:
    std::shared_ptr<SharedDeviceLists> m_lists;
    std::atomic<std::uint64_t> m_setting{0};
    LightSyncStepState m_state;
    int m_counter = 0;
    int m_steps = 0;
    // Set by Start: the idle thread looks again.
    core::Event m_wake{false};
};

// True when the device takes part in the sync (its channel open and its flag set).
bool TakesPartInSync(devices::CQuenmarkUSBDevice* device);

}  // namespace mainwnd
