/*
 * Keeps the lighting of several devices in step. On the UI thread, Start reads the current
 * device's lighting, stores it as one packed 64-bit atomic setting, and then writes the matching
 * mode and colours to every open device in the shared lists, flagging each device for sync. The
 * sync thread (Run) waits on a tick clock, and Pass adds up the ticks; when the count reaches the
 * threshold for the effect and speed, one effect step computes a colour, and SendColour writes it
 * to every LED of the flagged devices. Pass holds the lists' mutex for the whole step. When no
 * device takes part, the thread sleeps until Start sets the wake event or the stop is set.
 */
#include "mainwnd/LightSync.h"

#include <algorithm>

#include "devices/LightEngineTables.h"
#include "devices/LightTick.h"
#include "pages/LightControlUI.h"
#include "platform/core/Debug.h"
#include "platform/core/Tick.h"

namespace mainwnd {

using devices::CQuenmarkUSBDevice;

// Only the first five speeds of each row are given; the language zero-fills the rest, so a speed
// from 5 to 14 gives a threshold of 0 and a step on every pass that has ticks.
const BYTE g_LightSyncTicks[kSyncEffectCount][15] = {
    {28, 23, 18, 13, 7}, {28, 23, 18, 13, 7}, {28, 23, 18, 13, 7},
    {28, 23, 18, 13, 7}, {28, 23, 18, 13, 7},
};

namespace {

// Light modes of each kind for the effects breathing, static, blinking, spectrum, off.
constexpr int kKeyboardModes[kSyncEffectCount] = {5, 6, 23, 4, 28};
// Indexed by effect, in the same order as kKeyboardModes. Headsets share the pad modes through
// ModesOfKind.
constexpr int kMouseModes[kSyncEffectCount] = {2, 3, 4, 1, 9};
constexpr int kPadModes[kSyncEffectCount] = {2, 3, 4, 1, 8};

// Receiver kinds get no table, so they have no sync mode and no sync effect.
const int* ModesOfKind(int kind) {
    switch (kind) {
        case HidKindKeyboard:
            return kKeyboardModes;
        case HidKindMouse:
            return kMouseModes;
        case HidKindMousePad:
        case HidKindHeadset:
            return kPadModes;
        default:
            return nullptr;
    }
}

// b[0] (effect) ends up in the lowest byte and b[7] (blue) in the highest. Effect 3 with blue 0x10
// and all else 0 packs to 0x1000000000000003. Unpack reverses this exactly.
std::uint64_t Pack(const LightSyncSetting& s) {
    const BYTE b[8] = {s.effect,     s.brightness, s.speed, s.direction,
                       s.multiColor, s.red,        s.green, s.blue};
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | b[i];
    }
    return v;
}

LightSyncSetting Unpack(std::uint64_t v) {
    BYTE b[8];
    for (BYTE& x : b) {
        x = static_cast<BYTE>(v & 0xFF);
        v >>= 8;
    }
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

BYTE Level(BYTE index) {
    return devices::LevelOf(index);
}

}  // namespace

// Steps within 0..limit-1 using BYTE arithmetic. Going up past the top restarts at 0: with limit
// 128, 127+1 gives 128, which becomes 0. Going down below 0 wraps the BYTE to a large value, which
// becomes limit-delta: 0-1 gives 255, which becomes 127.
BYTE CycleStep(bool up, BYTE limit, BYTE value, BYTE delta) {
    if (up) {
        const BYTE v = static_cast<BYTE>(value + delta);
        return v < limit ? v : 0;
    }
    const BYTE v = static_cast<BYTE>(value - delta);
    return v < limit ? v : static_cast<BYTE>(limit - delta);
}

int SyncModeForEffect(int kind, int effect) {
    const int* modes = ModesOfKind(kind);
    if (modes == nullptr || effect < 0 || effect >= kSyncEffectCount) {
        return -1;
    }
    return modes[effect];
}

// Reverse lookup; for example, keyboard mode 23 gives effect 2, and Start then gives mice and pads
// mode 4.
int SyncEffectForMode(int kind, int mode) {
    const int* modes = ModesOfKind(kind);
    if (modes == nullptr) {
        return -1;
    }
    for (int e = 0; e < kSyncEffectCount; ++e) {
        if (modes[e] == mode) {
            return e;
        }
    }
    return -1;
}

// A device takes part only when its channel is open and it carries the sync flag set by Start.
bool TakesPartInSync(CQuenmarkUSBDevice* device) {
    CHidCommandChannel& ch = device->CommandChannel();
    return ch.IsOpen() != 0 && ch.m_bLightSync.load() != 0;
}

// ---- the lists ----

int SharedDeviceLists::ClassOfKind(int kind) {
    // Receiver kinds give -1, so Add ignores them.
    switch (kind) {
        case HidKindKeyboard:
            return kSyncKeyboards;
        case HidKindMouse:
            return kSyncMice;
        case HidKindMousePad:
            return kSyncPads;
        case HidKindHeadset:
            return kSyncHeadsets;
        default:
            return -1;
    }
}

// A null device or an unlisted kind is ignored; a device that is already in its list is not added
// again.
void SharedDeviceLists::Add(int kind, CQuenmarkUSBDevice* device) {
    const int cls = ClassOfKind(kind);
    if (cls < 0 || device == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto& list = lists[static_cast<std::size_t>(cls)];
    if (std::find(list.begin(), list.end(), device) == list.end()) {
        list.push_back(device);
    }
}

// Removes the device from every list, whatever kind it was added under.
void SharedDeviceLists::Remove(CQuenmarkUSBDevice* device) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& list : lists) {
        list.erase(std::remove(list.begin(), list.end(), device), list.end());
    }
}

// Returns a copy taken under the lock.
std::vector<CQuenmarkUSBDevice*> SharedDeviceLists::Of(SyncDeviceClass cls) {
    std::lock_guard<std::mutex> lock(mutex);
    return lists[static_cast<std::size_t>(cls)];
}

// ---- the UI side ----

LightSync::LightSync(std::shared_ptr<SharedDeviceLists> lists) : m_lists(std::move(lists)) {}

LightSyncSetting LightSync::Setting() const {
    return Unpack(m_setting.load());
}

void LightSync::SetSetting(const LightSyncSetting& s) {
    m_setting.store(Pack(s));
}

// Fails on a null device, or when the device's current mode maps to no sync effect. A kind without
// a mode table keeps the effect from the previous setting and takes only its colours and speed
// from the device.
bool LightSync::Start(CQuenmarkUSBDevice* current, int screenWidth, int screenHeight) {
    if (current == nullptr) {
        return false;
    }
    const int kind = current->GetDeviceType();
    const LightInfo source = current->GetLightInfo();
    LightSyncSetting s = Setting();
    if (ModesOfKind(kind) != nullptr) {
        const int effect = SyncEffectForMode(kind, source.SelectItem);
        if (effect < 0) {
            return false;
        }
        s.effect = static_cast<BYTE>(effect);
    }
    s.brightness = source.Light;
    s.speed = source.Speed;
    s.direction = source.Fx;
    s.multiColor = source.MultiColor;
    s.red = source.Red;
    s.green = source.Green;
    s.blue = source.Blue;
    SetSetting(s);

    const std::pair<int, SyncDeviceClass> classes[] = {
        {HidKindKeyboard, kSyncKeyboards},
        {HidKindMouse, kSyncMice},
        {HidKindMousePad, kSyncPads},
        {HidKindHeadset, kSyncHeadsets},
    };
    for (const auto& [classKind, cls] : classes) {
        // The mode is negative only when the kept effect is out of range; that class is then
        // skipped.
        const int mode = SyncModeForEffect(classKind, s.effect);
        if (mode < 0) {
            continue;
        }
        // The UI thread alone changes the lists: its copy stays valid while it works.
        for (CQuenmarkUSBDevice* d : m_lists->Of(cls)) {
            // Closed devices stay in the lists but are neither flagged nor written.
            if (d->CommandChannel().IsOpen() == 0) {
                continue;
            }
            // Each device keeps its own custom group, zone mode, game-event mode and extras.
            LightInfo info = d->GetLightInfo();
            info.SelectItem = static_cast<BYTE>(mode);
            info.Light = source.Light;
            info.Speed = source.Speed;
            info.Fx = source.Fx;
            info.MultiColor = source.MultiColor;
            info.Red = source.Red;
            info.Green = source.Green;
            info.Blue = source.Blue;
            // The flag is set before the writes, so a Pass running meanwhile already counts this
            // device.
            d->CommandChannel().m_bLightSync.store(1);
            if (pages::CLightControlUI* page = d->GetLightPage()) {
                page->SetLightInfo(info);
            }
            d->SetLightInfo(info);
            d->SaveProfile();
            d->ApplyLightProfile();
            d->WriteDeviceSettings(0, 0, 1, screenWidth, screenHeight);
        }
    }
    // Wakes the sync thread if it went idle because no device took part.
    m_wake.Set();
    return true;
}

// Turning sync on only updates the pages. Turning it off also clears each device's flag and wakes
// the device's own light thread.
void LightSync::SetSyncMode(bool flag) {
    for (SyncDeviceClass cls : {kSyncKeyboards, kSyncMice, kSyncPads, kSyncHeadsets}) {
        for (CQuenmarkUSBDevice* d : m_lists->Of(cls)) {
            if (pages::CLightControlUI* page = d->GetLightPage()) {
                page->SetSameModeFlag(flag ? 1 : 0);
            }
            if (!flag) {
                d->CommandChannel().m_bLightSync.store(0);
                d->WakeLightThread();
            }
        }
    }
}

// ---- the sync thread ----

bool LightSync::Pass(DWORD now, unsigned ticks) {
    // The lock is held through the effect step, so SendColour reads the lists without taking it.
    std::lock_guard<std::mutex> lock(m_lists->mutex);
    const auto& lists = m_lists->lists;
    bool any = false;
    for (SyncDeviceClass cls : {kSyncMice, kSyncKeyboards, kSyncPads, kSyncHeadsets}) {
        const auto& list = lists[cls];
        any = any || std::any_of(list.begin(), list.end(), TakesPartInSync);
    }
    if (!any) {
        return false;
    }
    // The counter stops at 0xFFFF, so a long run of ticks cannot overflow it.
    m_counter =
        static_cast<int>(std::min<unsigned>(static_cast<unsigned>(m_counter) + ticks, 0xFFFF));
    const LightSyncSetting s = Setting();
    // An unknown effect keeps the thread awake without stepping.
    if (s.effect >= kSyncEffectCount) {
        return true;
    }
    // Speeds above 14 are clamped to 14; effect 0 at speed 2 needs 18 ticks.
    const int threshold = g_LightSyncTicks[s.effect][std::min<int>(s.speed, 14)];
    if (m_counter < threshold) {
        return true;
    }
    m_counter = 0;
    ++m_steps;
    switch (s.effect) {
        case kSyncBreath:
            BreathStep();
            break;
        case kSyncStatic:
            StaticStep();
            break;
        case kSyncBlink:
            BlinkStep(now);
            break;
        case kSyncSpectrum:
            SpectrumStep();
            break;
        case kSyncOff:
            OffStep();
            break;
        default:
            break;
    }
    return true;
}

// Each loop waits for the clock's next tick, takes the ticks that have passed, and runs a pass. A
// pass with no taking part devices sends the thread into an untimed wait on the stop and wake
// events. After that wait the clock restarts, so the idle time never counts as ticks.
void LightSync::Run(core::Event& stop) {
    m_counter = 0;
    devices::LightTickClock clock;
    clock.Start(core::TickCount64());
    for (;;) {
        if (stop.Wait(clock.UntilNext(core::TickCount64()))) {
            break;
        }
        const unsigned ticks = clock.Take(core::TickCount64());
        if (ticks == 0 || Pass(core::GetTickCount(), ticks)) {
            continue;
        }
        // Idle: nothing to do until a sync starts (Start wakes the thread) or the stop.
        core::Event* events[] = {&stop, &m_wake};
        const int woken = core::WaitAny(events, 2, INFINITE);
        if (woken == 0) {
            break;
        }
        // A failed wait waits up to a second on the stop event before trying again.
        if (woken == core::kWaitFailed && stop.Wait(1000)) {
            break;
        }
        clock.Start(core::TickCount64());
    }
    core::DebugPrintf("同步灯光线程设定退出\n");
}

// The breath step cycles 0..127, upward or downward by direction. In multicolour mode the wheel
// moves 16 whenever the step is 0 or 1, which happens twice per cycle. The brightness level is
// scaled by the curve: a level of 200 with a curve value of 128 gives 100.
void LightSync::BreathStep() {
    const LightSyncSetting s = Setting();
    m_state.breathStep = CycleStep(s.direction != 0, 128, m_state.breathStep, 1);
    devices::Rgb c{s.red, s.green, s.blue};
    if (s.multiColor != 0) {
        if (m_state.breathStep <= 1) {
            m_state.breathWheel = CycleStep(true, 192, static_cast<BYTE>(m_state.breathWheel), 16);
        }
        c = devices::g_ColorWheel[static_cast<std::size_t>(m_state.breathWheel)];
    }
    const BYTE level = Level(s.brightness);
    const BYTE brightness =
        static_cast<BYTE>((level * devices::g_BreathCurve[m_state.breathStep & 0x7F]) >> 8);
    SendColour(c.r, c.g, c.b, brightness);
}

void LightSync::StaticStep() {
    const LightSyncSetting s = Setting();
    SendColour(s.red, s.green, s.blue, Level(s.brightness));
}

void LightSync::BlinkStep(DWORD now) {
    const LightSyncSetting s = Setting();
    // Row 0's tick value times 200 ms: speed 0 toggles every 5600 ms. The unsigned difference
    // stays correct when the tick count wraps.
    const DWORD interval =
        static_cast<DWORD>(g_LightSyncTicks[0][std::min<int>(s.speed, 14)]) * 200;
    if (static_cast<DWORD>(now - m_state.lastBlinkToggle) >= interval) {
        m_state.blinkOn = m_state.blinkOn != 0 ? 0 : 1;
        m_state.lastBlinkToggle = now;
        // The wheel moves 14 per toggle: 0, 14, …, 182, and then 196 becomes 0.
        const int next = m_state.blinkWheel + 14;
        m_state.blinkWheel = static_cast<BYTE>(next >= 192 ? 0 : next);
    }
    if (m_state.blinkOn != 0) {
        const devices::Rgb c = s.multiColor != 0 ? devices::g_ColorWheel[m_state.blinkWheel]
                                                 : devices::Rgb{s.red, s.green, s.blue};
        SendColour(c.r, c.g, c.b, Level(s.brightness));
    } else {
        SendColour(0, 0, 0, 0);
    }
}

void LightSync::SpectrumStep() {
    const LightSyncSetting s = Setting();
    // Moves one wheel place per step through 0..191.
    m_state.spectrumWheel = CycleStep(true, 192, static_cast<BYTE>(m_state.spectrumWheel), 1);
    const devices::Rgb c = devices::g_ColorWheel[static_cast<std::size_t>(m_state.spectrumWheel)];
    SendColour(c.r, c.g, c.b, Level(s.brightness));
}

void LightSync::OffStep() {
    SendColour(0, 0, 0, 0);
}

// Called from Pass with the lists' mutex already held. Devices are picked by the flag alone, every
// LED of each device gets the same colour, and mice come first and keyboards last.
void LightSync::SendColour(BYTE r, BYTE g, BYTE b, BYTE brightness) {
    const auto& lists = m_lists->lists;
    for (SyncDeviceClass cls : {kSyncMice, kSyncPads, kSyncHeadsets, kSyncKeyboards}) {
        for (CQuenmarkUSBDevice* d : lists[cls]) {
            if (d->CommandChannel().m_bLightSync.load() == 0) {
                continue;
            }
            const int n = d->GetLedCount();
            for (int i = 0; i < n; ++i) {
                d->SetLedColor(static_cast<unsigned>(i), LedColor{r, g, b, brightness});
            }
            // The frame with the new colour goes out now (to the picture, or to a device that
            // takes its frames from the program).
            d->RequestFrame();
        }
    }
}

}  // namespace mainwnd
