// The mouse's light thread, its wave, ripple and reactive effects over its seven LED groups, the
// reactive triggers and the frame output to the second light set and the logo button.
#include <algorithm>

#include "devices/QuenmarkMouseDevice.h"
#include "pages/DevicePictureUI.h"
#include "platform/core/Debug.h"
#include "platform/core/Event.h"
#include "platform/core/Tick.h"

namespace devices {

namespace {

BYTE LevelScaled(int value, int level) {
    return static_cast<BYTE>(value * level / 256);
}

// Index steps of the wave: wrapped at the curve's or the wheel's length.
int WrapIndex(int index, int length) {
    return index >= length ? index - length : index;
}

}  // namespace

// Writes an LED below the LED count; the LED lock is held by the caller.
void CQuenmarkMouseDevice::SetLedColour(int led, Rgb c, BYTE brightness) {
    // Indices outside the LED vector, negative ones included, are dropped without effect, so a
    // group table may name LEDs this device does not have.
    if (led >= 0 && led < static_cast<int>(m_ledColors.size())) {
        m_ledColors[static_cast<std::size_t>(led)] = {c.r, c.g, c.b, brightness};
    }
}

// ---- thread ----

void CQuenmarkMouseDevice::StartLightThread() {
    // Stopping first makes a second start replace the running loop rather than add another one
    // writing the same LEDs, and the tick count starts again from zero.
    StopLightThread();
    m_cycleCounter = 0;
    m_lightThread.Start([this](core::Event& stop, LightPassGate& gate) {
        RunLightLoop(stop, gate, [this](unsigned ticks) {
            // When no light work is wanted the pass rests without drawing and without calling
            // EndLightPass.
            if (!LightWorkWanted()) {
                return LightPassResult::Rest();
            }
            // A drawn pass asks to run again after m_nextDue ticks; a pass that drew nothing
            // (channel closed or light sync set) leaves the loop idle.
            const bool drawn = LightCycle(ticks);
            EndLightPass(drawn);
            return drawn ? LightPassResult::DueIn(m_nextDue) : LightPassResult::Idle();
        });
        core::OutputDebugString(std::string_view("mouse light thread stopped\n"));
    });
}

void CQuenmarkMouseDevice::StopLightThread() {
    m_lightThread.Stop();
}

bool CQuenmarkMouseDevice::LightCycle(unsigned ticks) {
    // Nothing is drawn while the channel is closed or m_bLightSync is non-zero; the false result
    // sends the thread idle.
    if (!m_channel.IsOpen() || m_channel.m_bLightSync != 0) {
        return false;
    }
    // The state lock is held for the whole cycle, so the effects read one set of settings per
    // frame; each effect takes m_ledLock inside it, the same state-then-LED order the reactive
    // triggers use.
    std::lock_guard<std::mutex> state(m_stateLock);
    const int mode = m_settings.mode;
    // User modes step their own sequence on every tick, with no speed threshold.
    if (mode >= kMouseUserModeFirst) {
        StepLightSequence();
        m_nextDue = 1;
        return true;
    }
    // Breath and flash of four colours run at the rates of their one-colour modes.
    static constexpr int kRow[kMouseUserModeFirst] = {0, 1, 2, 3, 4, 5, 6, 2, 4, 9};
    // Ticks add up until the row's threshold, capped at 0xFFFF so a long gap cannot overflow; a
    // late pass still draws only one frame.
    m_cycleCounter =
        static_cast<int>(std::min<unsigned>(static_cast<unsigned>(m_cycleCounter) + ticks, 0xFFFF));
    const BYTE speed = SpeedIndex(m_settings.speed);
    const int threshold = g_MouseLightTicks[static_cast<std::size_t>(kRow[mode])][speed];
    // Example: threshold 10 and counter 7 give m_nextDue 3; the pass reports true without drawing,
    // so the loop returns in 3 ticks.
    if (m_cycleCounter < threshold) {
        m_nextDue = threshold - m_cycleCounter;
        return true;
    }
    // The counter restarts at zero after drawing, so ticks past the threshold are not carried
    // over.
    m_cycleCounter = 0;
    m_nextDue = threshold;
    switch (mode) {
        case 0:
            LightEffectWave();
            break;
        case 1:
            LightEffectSpectrum();
            break;
        case 2:
            LightEffectBreath();
            break;
        case 3:
            LightEffectStatic();
            break;
        case 4:
            LightEffectFlash();
            break;
        case 5:
            LightEffectRipple();
            break;
        case 6:
            LightEffectReactive();
            break;
        case 7:
            LightEffectBreathFourColour();
            break;
        case 8:
            LightEffectFlashFourColour();
            break;
        // Mode 9 and any other mode below kMouseUserModeFirst not listed above turn the lights
        // off.
        default:
            LightEffectOff();
            break;
    }
    return true;
}

// ---- effects ----

int CQuenmarkMouseDevice::LightEffectWave() {
    const BYTE level = StateLevel();
    const bool multi = m_lightInfo.MultiColor != 0;
    // The wave walks the 192 entries of the colour wheel in multi-colour mode and the 96 entries
    // of the brightness curve otherwise.
    const int length = multi ? 192 : 96;
    m_phase = StepPosition(m_lightInfo.Fx, static_cast<BYTE>(length), m_phase, 1);
    // The first group starts one entry past the phase and each next group 7 entries further on;
    // with length 96 and phase 95 the groups get 0, 7, 14 and so on.
    int index = WrapIndex(m_phase + 1, length);
    std::lock_guard<std::mutex> lock(m_ledLock);
    for (const auto& group : kLedGroupTable) {
        Rgb c{m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue};
        BYTE brightness = level;
        // Multi-colour groups take a wheel colour at the full state level; one-colour groups keep
        // the set colour and take their brightness from the curve.
        if (multi) {
            c = g_ColorWheel[static_cast<std::size_t>(index)];
        } else {
            brightness = LevelScaled(level, g_WaveCurve[static_cast<std::size_t>(index)]);
        }
        for (int led : group) {
            SetLedColour(led, c, brightness);
        }
        index = WrapIndex(index + 7, length);
    }
    // The result is the LED count, not the number of LEDs actually written.
    return static_cast<int>(m_ledColors.size());
}

int CQuenmarkMouseDevice::LightEffectRipple() {
    // The ripple phase moves one step within 192 positions, and both it and the buffer rotation
    // are done before the LED lock is taken.
    m_phase = StepPosition(m_lightInfo.Fx, 192, m_phase, 1);
    TriggerKeyFade();
    RotateLightBuffer(m_lightInfo.Fx != 0);
    const BYTE level = StateLevel();
    const BYTE mode = m_settings.mode;
    std::lock_guard<std::mutex> lock(m_ledLock);
    const int count = static_cast<int>(m_ledColors.size());
    // The wave's leading entry: while it is lit a group keeps the colour it has.
    const int leading = m_lightInfo.Fx != 0 ? 0 : kLedGroups - 1;
    for (int g = 0; g < kLedGroups; ++g) {
        StepLedFade(static_cast<BYTE>(g), mode);
        Rgb c{m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue};
        if (m_lightInfo.MultiColor != 0) {
            // m_phase2 moves 12 per group on every pass and wraps as a BYTE; values 192 to 255 are
            // folded down by 192, so 180 plus 12 gives index 0.
            m_phase2 = static_cast<BYTE>(m_phase2 + 12);
            const BYTE index = static_cast<BYTE>(m_phase2 >= 192 ? m_phase2 - 192 : m_phase2);
            // While the leading group's fade is zero each group takes the next wheel colour; once
            // it is lit, each group repaints the colour its first LED already shows.
            if (Fade(leading) == 0) {
                c = g_ColorWheel[index];
            } else {
                const int first = kLedGroupTable[g][0];
                // A group whose first LED is beyond the LED count is skipped, so its LEDs keep
                // their old values.
                if (first >= count) {
                    continue;
                }
                const LedColor& now = m_ledColors[static_cast<std::size_t>(first)];
                c = {now.Red, now.Green, now.Blue};
            }
        }
        // Each group's brightness is its own fade scaled by the state level.
        const BYTE brightness = LevelScaled(level, Fade(g));
        for (int led : kLedGroupTable[g]) {
            SetLedColour(led, c, brightness);
        }
    }
    return count;
}

int CQuenmarkMouseDevice::LightEffectReactive() {
    const BYTE level = StateLevel();
    std::lock_guard<std::mutex> lock(m_ledLock);
    // The per-LED state, fade and colour arrays are only used below kMaxLeds, the same bound
    // StartReactiveLed checks.
    const int count = std::min<int>(static_cast<int>(m_ledColors.size()), kMaxLeds);
    for (int i = 0; i < count; ++i) {
        BYTE& fade = m_fade[i];
        // A rising LED climbs by kReactiveStep to 255, then turns to fading and falls by
        // kReactiveStep to 0, then goes idle; idle LEDs keep their fade. StartReactiveLed sets the
        // fade to 255, so a freshly started rising LED turns to fading on the next pass.
        if (m_reactive[i] == kReactiveRising) {
            if (fade < 255) {
                fade = static_cast<BYTE>(std::min(255, fade + kReactiveStep));
            } else {
                m_reactive[i] = kReactiveFading;
            }
        } else if (m_reactive[i] == kReactiveFading) {
            fade = static_cast<BYTE>(fade > kReactiveStep ? fade - kReactiveStep : 0);
            if (fade == 0) {
                m_reactive[i] = kReactiveIdle;
            }
        }
        // In multi-colour mode each LED shows the wheel colour picked when it was triggered.
        const Rgb c = m_lightInfo.MultiColor != 0
                          ? g_ColorWheel[m_reactiveColour[i]]
                          : Rgb{m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue};
        SetLedColour(i, c, LevelScaled(level, fade));
    }
    return count;
}

void CQuenmarkMouseDevice::StartReactiveLed(int led, BYTE state) {
    if (led < 0 || led >= kMaxLeds) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_ledLock);
    m_reactive[led] = state;
    m_fade[led] = 255;
    // The random pick stays below 192, inside the colour wheel. Callers hold the state lock; this
    // takes the LED lock inside it.
    m_reactiveColour[led] = static_cast<BYTE>(m_random() % 192);
}

void CQuenmarkMouseDevice::TriggerReactiveLed(int led, BYTE state) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Triggers are ignored unless the reactive mode, 6, is running.
    if (m_settings.mode == 6) {
        StartReactiveLed(led, state);
    }
}

void CQuenmarkMouseDevice::TriggerReactiveAll() {
    // One look at the mode for every LED: a mode change cannot stop the triggers half-way.
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (m_settings.mode != 6) {
        return;
    }
    const int count = std::min(m_ledCount, kMaxLeds);
    for (int i = 0; i < count; ++i) {
        StartReactiveLed(i, kReactiveRising);
    }
}

BYTE CQuenmarkMouseDevice::ReactiveState(int led) const {
    // Out-of-range indices read as 0.
    return led >= 0 && led < kMaxLeds ? m_reactive[led] : 0;
}

// ---- frame output ----

void CQuenmarkMouseDevice::UpdateLightFrame() {
    // With lighting off, neither these buttons nor the base class frame are updated.
    if (m_lightingEnabled == 0) {
        return;
    }
    // The colours are held in a local vector, so the buttons are painted from one snapshot.
    const std::vector<LedColor> leds = LedColours();
    // Only LEDs that have both a colour and a second-light button are painted; null and hidden
    // buttons are skipped.
    const std::size_t n = std::min(leds.size(), m_secondLights.size());
    for (std::size_t i = 0; i < n; ++i) {
        pages::CDeviceKeyButtonUI* button = m_secondLights[i];
        if (button != nullptr && button->IsVisible()) {
            const LedColor& c = leds[i];
            button->SetLightColor(pages::CDeviceKeyButtonUI::PackLedColor(c.Red, c.Green, c.Blue),
                                  c.Alpha, true);
        }
    }
    // The logo button shows the colour of m_logoLed, and only when that index is inside the
    // snapshot.
    if (m_logoButton != nullptr && m_logoButton->IsVisible() && m_logoLed >= 0 &&
        m_logoLed < static_cast<int>(leds.size())) {
        const LedColor& c = leds[static_cast<std::size_t>(m_logoLed)];
        m_logoButton->SetLightColor(pages::CDeviceKeyButtonUI::PackLedColor(c.Red, c.Green, c.Blue),
                                    c.Alpha, true);
    }
    CQuenmarkUSBDevice::UpdateLightFrame();
}

}  // namespace devices
