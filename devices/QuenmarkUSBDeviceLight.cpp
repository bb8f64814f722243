// The base effects, the fade and order buffers and the base frame output of CQuenmarkUSBDevice.
#include <algorithm>

#include "devices/QuenmarkUSBDevice.h"
#include "pages/DevicePictureUI.h"
#include "platform/core/Tick.h"

namespace devices {

namespace {

// Scales in int before narrowing: curve 255 and level 128 give 32640/256 = 127. The largest
// result, 255*255/256 = 254, still fits a byte.
BYTE LevelScale(BYTE curve, BYTE level) {
    return static_cast<BYTE>(curve * level / 256);
}

// The four-colour index may hold a wheel index left by another effect: it restarts at 0.
BYTE FourIndex(BYTE index) {
    return index > 3 ? 0 : index;
}

}  // namespace

// Keeps the position in [0, limit). Forward with limit 128: 127+1 = 128 wraps to 0. Backward: 0-1
// wraps the byte to 255, which is at or above the limit, so it gives 128-1 = 127.
BYTE CQuenmarkUSBDevice::StepPosition(BYTE forward, BYTE limit, BYTE position, BYTE step) {
    if (forward != 0) {
        const BYTE p = static_cast<BYTE>(position + step);
        return p < limit ? p : 0;
    }
    const BYTE p = static_cast<BYTE>(position - step);
    return p < limit ? p : static_cast<BYTE>(limit - step);
}

// Every LED gets the same colour under m_ledLock, and the LED count is returned.
int CQuenmarkUSBDevice::FillLeds(BYTE r, BYTE g, BYTE b, BYTE brightness) {
    std::lock_guard<std::mutex> lock(m_ledLock);
    for (LedColor& led : m_ledColors) {
        led = {r, g, b, brightness};
    }
    return static_cast<int>(m_ledColors.size());
}

// A fixed colour ignores wheelIndex, so effects can advance the index whether MultiColor is set or
// not.
Rgb CQuenmarkUSBDevice::StateColour(BYTE wheelIndex) const {
    if (m_lightInfo.MultiColor != 0) {
        return g_ColorWheel[wheelIndex];
    }
    return {m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue};
}

bool CQuenmarkUSBDevice::FlashToggleDue() {
    // Half period is the speed's tick entry times 200: an entry of 3 gives 600 ticks. The unsigned
    // subtraction in the next lines still works after the tick count wraps.
    const DWORD half = static_cast<DWORD>(g_LightTicks[0][SpeedIndex(m_lightInfo.Speed)]) * 200;
    const DWORD now = core::GetTickCount();
    if (now - m_lastToggle < half) {
        return false;
    }
    // The state flips and the time is recorded only when a half period has passed, so a frame that
    // comes early changes nothing.
    m_flashOn = m_flashOn ? 0 : 1;
    m_lastToggle = now;
    return true;
}

int CQuenmarkUSBDevice::LightEffectBreath() {
    // The phase runs over the 128 breath steps in the direction set by Fx, and the colour advances
    // only when the phase lands on 0.
    m_phase = StepPosition(m_lightInfo.Fx, 128, m_phase, 1);
    if (m_phase == 0) {
        // Index 192 shows entry 0 once more before the wrap: 13 colours per cycle.
        m_phase2 = static_cast<BYTE>(m_phase2 + 16 > 192 ? 0 : m_phase2 + 16);
    }
    const Rgb c = StateColour(m_phase2);
    // The & 127 keeps the curve index inside the 128 steps even when the phase was left out of
    // range by another effect.
    return FillLeds(c.r, c.g, c.b, LevelScale(g_BreathCurve[m_phase & 127], StateLevel()));
}

int CQuenmarkUSBDevice::LightEffectBreathFourColour() {
    m_phase = StepPosition(m_lightInfo.Fx, 128, m_phase, 1);
    m_phase2 = FourIndex(m_phase2);
    if (m_phase == 0) {
        m_phase2 = static_cast<BYTE>(m_phase2 + 1 > 3 ? 0 : m_phase2 + 1);
    }
    const Rgb c = g_FourColours[m_phase2];
    return FillLeds(c.r, c.g, c.b, LevelScale(g_BreathCurve[m_phase & 127], StateLevel()));
}

int CQuenmarkUSBDevice::LightEffectStatic() {
    return FillLeds(m_lightInfo.Red, m_lightInfo.Green, m_lightInfo.Blue, StateLevel());
}

int CQuenmarkUSBDevice::LightEffectSpectrum() {
    // The phase steps through all 192 wheel entries, one per frame, at a constant StateLevel
    // brightness.
    m_phase = StepPosition(m_lightInfo.Fx, 192, m_phase, 1);
    const Rgb c = g_ColorWheel[m_phase];
    return FillLeds(c.r, c.g, c.b, StateLevel());
}

int CQuenmarkUSBDevice::LightEffectFlash() {
    if (FlashToggleDue()) {
        // The colour advances at every toggle, whether on or off. Because of the >=, 176+16 = 192
        // wraps to 0, so a cycle has 12 colours, one fewer than breath.
        m_phase2 = static_cast<BYTE>(m_phase2 + 16 >= 192 ? 0 : m_phase2 + 16);
    }
    if (m_flashOn == 0) {
        return FillLeds(0, 0, 0, 0);
    }
    const Rgb c = StateColour(m_phase2);
    return FillLeds(c.r, c.g, c.b, StateLevel());
}

int CQuenmarkUSBDevice::LightEffectFlashFourColour() {
    m_phase2 = FourIndex(m_phase2);
    if (FlashToggleDue()) {
        m_phase2 = static_cast<BYTE>(m_phase2 + 1 > 3 ? 0 : m_phase2 + 1);
    }
    if (m_flashOn == 0) {
        return FillLeds(0, 0, 0, 0);
    }
    const Rgb c = g_FourColours[m_phase2];
    return FillLeds(c.r, c.g, c.b, StateLevel());
}

int CQuenmarkUSBDevice::LightEffectOff() {
    return FillLeds(0, 0, 0, 0);
}

void CQuenmarkUSBDevice::StepLedFade(BYTE led, BYTE effect) {
    if (led >= kMaxLeds) {
        return;
    }
    const BYTE v = m_fade[led];
    int down = 0;
    if (v == 0) {
        return;
    }
    // Effect 29 decays in finer steps. For v = 150, effect 29 subtracts 45 to give 105, while
    // other effects subtract 40 to give 110. For v = 40, effect 0 subtracts 15 and other effects
    // subtract 10.
    if (effect == 29) {
        down = v >= 144   ? 45
               : v >= 128 ? 40
               : v >= 112 ? 35
               : v >= 96  ? 30
               : v >= 80  ? 25
               : v >= 64  ? 20
               : v >= 32  ? 10
               : v >= 17  ? 5
                          : 1;
    } else {
        down = v >= 128 ? 40 : v >= 64 ? 30 : v >= 32 ? (effect == 0 ? 15 : 10) : v >= 17 ? 8 : 1;
    }
    // The result is clamped at 0, so v = 1 goes to 0 and is skipped from then on.
    m_fade[led] = static_cast<BYTE>(v > down ? v - down : 0);
}

void CQuenmarkUSBDevice::TriggerKeyFade() {
    // Only the first nine order slots are checked. Each nonzero slot restarts its fade at full 255
    // before the light thread is woken.
    for (int i = 0; i < 9; ++i) {
        if (m_order[i] != 0) {
            m_fade[i] = 255;
        }
    }
    WakeLightThread();
}

void CQuenmarkUSBDevice::RotateLightBuffer(bool direction) {
    RotateLedOrder(kOrderBytes, direction);
}

void CQuenmarkUSBDevice::RotateLedOrder(int length, bool direction) {
    length = std::clamp(length, 0, kOrderBytes);
    if (length < 2) {
        return;
    }
    // True rotates right, so [a,b,c] becomes [c,a,b]; false rotates left, giving [b,c,a]. The
    // length is clamped first, and fewer than 2 entries are left as they are.
    if (direction) {
        std::rotate(m_order, m_order + length - 1, m_order + length);
    } else {
        std::rotate(m_order, m_order + 1, m_order + length);
    }
}

void CQuenmarkUSBDevice::ClearLightBuffers() {
    std::fill(std::begin(m_fade), std::end(m_fade), BYTE{0});
    std::fill(std::begin(m_order), std::end(m_order), BYTE{0});
}

void CQuenmarkUSBDevice::UpdateLightFrame() {
    if (m_lightingEnabled == 0) {
        return;
    }
    // Works on a local vector, so the loop does not hold m_ledLock. LEDs and buttons are paired by
    // index up to the shorter list. Null or hidden buttons are skipped, and the LED brightness
    // becomes the alpha.
    const std::vector<LedColor> leds = LedColours();
    const std::size_t n = std::min(leds.size(), m_lightButtons.size());
    for (std::size_t i = 0; i < n; ++i) {
        pages::CDeviceKeyButtonUI* button = m_lightButtons[i];
        if (button != nullptr && button->IsVisible()) {
            const LedColor& c = leds[i];
            button->SetLightColor(pages::CDeviceKeyButtonUI::PackLedColor(c.Red, c.Green, c.Blue),
                                  c.Alpha, true);
        }
    }
}

}  // namespace devices
