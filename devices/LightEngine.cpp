/*
 * Runs the device's stored light sequence one pass at a time and paints per-LED overlay effects
 * onto its LED colours. Step copies the current sequence step under the sequence lock, counts
 * passes in counter_ and, when the count reaches the policy's tick entry for the step's effect and
 * speed, moves phase_ and fills every LED; it also advances the sequence index once the step's
 * time has run. Each overlay function walks the per-LED records and overwrites only the LEDs whose
 * record selects its effect. ApplyOverlays runs them all under the overlay and LED locks, and
 * ResetOverlays restarts their per-LED phases and reloads their timing from the records.
 */
#include "devices/LightEngine.h"

#include <algorithm>
#include <mutex>

#include "devices/QuenmarkUSBDevice.h"
#include "platform/core/Tick.h"

namespace devices {

namespace {

// Scales a level by a 0-255 curve value: curve 128 and level 200 give 100; 255 and 255 give 254.
BYTE LevelScale(BYTE curve, BYTE level) {
    return static_cast<BYTE>(curve * level / 256);
}

// Step fields of a sequence step.
BYTE EffectOf(const LightSequenceStep& s) {
    return s.light.SelectItem;
}
BYTE LevelOfStep(const LightSequenceStep& s) {
    return LevelOf(s.light.Light);
}
BYTE SpeedOf(const LightSequenceStep& s) {
    return SpeedIndex(s.light.Speed);
}

// Wraps a colour-wheel index to 0 after the colour circle's last entry.
BYTE WheelNext(int index) {
    // Only values above 191 wrap, and to 0 rather than the remainder: 191 + 1 and 185 + 14 both
    // give 0.
    return static_cast<BYTE>(index > 191 ? 0 : index);
}

}  // namespace

// When the policy asks for it, Reserved8 steps through 0-3 each time phase_ is 0; 3 goes back to
// 0.
void LightEngine::ColourStepOnWrap(LightSequenceStep& step) const {
    if (policy_.colourStepOnWrap && phase_ == 0) {
        step.light.Reserved8 =
            static_cast<BYTE>(step.light.Reserved8 >= 3 ? 0 : step.light.Reserved8 + 1);
    }
}

int LightEngine::Step(CQuenmarkUSBDevice& dev) {
    LightSequenceStep step;
    bool empty = false;
    {
        CSingleLock lock(&dev.m_sequenceLock);
        // The index returns to 0 when out of range, and the read is also capped at the vector's
        // last entry, as m_sequenceCount and the vector size are kept apart. Drawing runs on the
        // copy, without the sequence lock.
        if (dev.m_sequenceIndex >= dev.m_sequenceCount || dev.m_sequenceIndex < 0) {
            dev.m_sequenceIndex = 0;
        }
        empty = dev.m_lightSequence.empty() || dev.m_sequenceCount <= 0;
        if (!empty) {
            step = dev.m_lightSequence[static_cast<std::size_t>(std::min<int>(
                dev.m_sequenceIndex, static_cast<int>(dev.m_lightSequence.size()) - 1))];
        }
    }
    if (empty) {
        return dev.LightEffectOff();
    }

    // An effect renders when counter_ reaches the policy's entry for its speed (row 2 breath, 3
    // static, 4 flash and wave, a separate table for spectrum), then counter_ restarts: with
    // ticks[2][speed] 3 a breath draws every third pass, its phase running 0-127.
    ++counter_;
    const BYTE speed = SpeedOf(step);
    const SpeedTable& ticks = *policy_.stepTicks;
    switch (EffectOf(step)) {
        case kSeqBreath:
            if (counter_ >= ticks[2][speed]) {
                phase_ = static_cast<BYTE>(phase_ + 1 > 127 ? 0 : phase_ + 1);
                counter_ = 0;
                ColourStepOnWrap(step);
                RenderSequenceBreath(dev, step, phase_);
            }
            break;
        case kSeqStatic:
            if (counter_ >= ticks[3][speed]) {
                if (policy_.staticMovesPhase) {
                    phase_ = static_cast<BYTE>(phase_ + 1 > 8 ? 0 : phase_ + 1);
                }
                counter_ = 0;
                ColourStepOnWrap(step);
                RenderSequenceStatic(dev, step);
            }
            break;
        case kSeqFlash:
            // Flash moves phase_ and draws on every pass; the on and off timing lives in
            // RenderSequenceFlash.
            phase_ = static_cast<BYTE>(phase_ + 1 > 127 ? 0 : phase_ + 1);
            if (counter_ >= ticks[4][speed]) {
                counter_ = 0;
            }
            ColourStepOnWrap(step);
            RenderSequenceFlash(dev, step, phase_);
            break;
        case kSeqWave:
            if (counter_ >= ticks[4][speed]) {
                phase_ = WheelNext(phase_ + 1);
                counter_ = 0;
                RenderSequenceWave(dev, step, phase_);
            }
            break;
        case kSeqSpectrum:
            if (counter_ >= (*policy_.spectrumTicks)[speed]) {
                phase_ = WheelNext(phase_ + 1);
                counter_ = 0;
                RenderSequenceSpectrum(dev, step, phase_);
            }
            break;
        default:
            break;  // nothing is drawn
    }
    // Effects that never reset counter_ have it restart at 255.
    if (counter_ == 255) {
        counter_ = 0;
    }
    working_ = step;

    const DWORD now = core::GetTickCount();
    if (!stepStarted_) {
        stepStarted_ = true;
        stepStart_ = now;
    }
    const DWORD duration = step.time > 0 ? static_cast<DWORD>(step.time) : 0;
    // The step lasts step.time ms from its first pass or the last advance; a time of 0 or less
    // moves on once the tick count changes. The unsigned difference holds across a tick-count
    // wrap, and the index wraps to 0 after m_sequenceCount steps.
    if (now - stepStart_ > duration) {
        CSingleLock lock(&dev.m_sequenceLock);
        dev.m_sequenceIndex =
            dev.m_sequenceIndex + 1 >= dev.m_sequenceCount ? 0 : dev.m_sequenceIndex + 1;
        stepStart_ = now;
    }
    return dev.m_ledCount;
}

void LightEngine::RenderSequenceStatic(CQuenmarkUSBDevice& dev, const LightSequenceStep& step) {
    dev.FillLeds(step.light.Red, step.light.Green, step.light.Blue, LevelOfStep(step));
}

void LightEngine::RenderSequenceSpectrum(CQuenmarkUSBDevice& dev, const LightSequenceStep& step,
                                         BYTE phase) {
    const Rgb c = g_ColorWheel[phase];
    dev.FillLeds(c.r, c.g, c.b, LevelOfStep(step));
}

void LightEngine::RenderSequenceWave(CQuenmarkUSBDevice& dev, const LightSequenceStep& step,
                                     BYTE phase) {
    int index;
    // Fx 0 walks the index up with phase; otherwise it runs down: phase 100 gives 92, phase 191
    // gives 1, and phase 0 gives 192, held at 191.
    if (step.light.Fx == 0) {
        index = phase + 1 > 191 ? 0 : phase + 1;
    } else {
        index = (256 - phase - 64) % 256;
        if (index < 0) {
            index += 256;
        }
        if (index > 191) {
            index = 191;
        }
    }
    const BYTE level = LevelOfStep(step);
    std::lock_guard<std::mutex> lock(dev.m_ledLock);
    for (LedColor& led : dev.m_ledColors) {
        // Single colour keeps the step's colour with brightness from the wave curve, each LED 12
        // entries on modulo 96 (90 becomes 6); multi-colour gives each LED the wheel colour 12
        // entries after the previous one.
        if (step.light.MultiColor == 0) {
            index = (index + 12) % 96;
            led = {step.light.Red, step.light.Green, step.light.Blue,
                   LevelScale(g_WaveCurve[static_cast<std::size_t>(index)], level)};
        } else {
            const Rgb c = g_ColorWheel[static_cast<std::size_t>(index)];
            led = {c.r, c.g, c.b, level};
            index = (index + 12) % 192;
        }
    }
}

void LightEngine::RenderSequenceBreath(CQuenmarkUSBDevice& dev, const LightSequenceStep& step,
                                       BYTE phase) {
    // A colourful breath moves on 16 wheel entries with every breath, as the base breath does.
    if (phase == 0 && step.light.MultiColor != 0) {
        breathWheel_ = static_cast<BYTE>(breathWheel_ + 16 > 192 ? 0 : breathWheel_ + 16);
    }
    Rgb c{step.light.Red, step.light.Green, step.light.Blue};
    if (step.light.MultiColor != 0) {
        c = g_ColorWheel[breathWheel_];
    }
    // Phases past the curve's end use its last entry.
    const BYTE curve = g_BreathCurve[std::min<std::size_t>(phase, g_BreathCurve.size() - 1)];
    dev.FillLeds(c.r, c.g, c.b, LevelScale(curve, LevelOfStep(step)));
}

void LightEngine::RenderSequenceFlash(CQuenmarkUSBDevice& dev, const LightSequenceStep& step,
                                      BYTE phase) {
    // Half-period in 200 ms units from the flash table at the device's light speed: an entry of 2
    // gives 400 ms on, 400 ms off. Each toggle picks the wheel colour 14 entries after phase.
    const DWORD half =
        static_cast<DWORD>((*policy_.flashTicks)[0][SpeedIndex(dev.m_lightInfo.Speed)]) * 200;
    const DWORD now = core::GetTickCount();
    if (now - flashToggle_ >= half) {
        flashOn_ = flashOn_ ? 0 : 1;
        flashToggle_ = now;
        flashWheel_ = WheelNext(phase + 14);
    }
    if (flashOn_ == 0) {
        dev.FillLeds(0, 0, 0, 0);
        return;
    }
    Rgb c{step.light.Red, step.light.Green, step.light.Blue};
    if (step.light.MultiColor != 0) {
        c = g_ColorWheel[flashWheel_];
    }
    dev.FillLeds(c.r, c.g, c.b, LevelOfStep(step));
}

// ---- per-LED overlays ----

namespace {

// Records beyond the LED table or the per-LED state are not painted.
std::size_t OverlayCount(const std::vector<LightInfo>& records, const std::vector<LedColor>& leds) {
    return std::min({records.size(), leds.size(), static_cast<std::size_t>(kEngineLeds)});
}

}  // namespace

void LightEngine::OverlayBreath(CQuenmarkUSBDevice& dev, bool reset) {
    if (reset) {
        breathPhase_.fill(0);
        breathWheel2_.fill(0);
    }
    const std::size_t n = OverlayCount(dev.m_lightRecords, dev.m_ledColors);
    for (std::size_t i = 0; i < n; ++i) {
        const LightInfo& r = dev.m_lightRecords[i];
        if (r.Present == 0 || r.SelectItem != kOverlayBreath) {
            continue;
        }
        // Each pass adds 4 plus the speed index; past 127 the phase restarts and the colour moves
        // on: phase 120 at speed 5 gives 129, so 0.
        int p = breathPhase_[i] + 4 + SpeedIndex(r.Speed);
        if (p > 127) {
            p = 0;
            // The colour index runs round the wheel: 0 again after its last entry.
            breathWheel2_[i] = WheelNext(breathWheel2_[i] + 1);
        }
        breathPhase_[i] = static_cast<BYTE>(p);
        Rgb c{r.Red, r.Green, r.Blue};
        if (r.MultiColor != 0) {
            c = g_ColorWheel[breathWheel2_[i]];
        }
        dev.m_ledColors[i] = {c.r, c.g, c.b,
                              LevelScale(g_BreathCurve[breathPhase_[i]], LevelOf(r.Light))};
    }
}

void LightEngine::OverlayStatic(CQuenmarkUSBDevice& dev) {
    const std::size_t n = OverlayCount(dev.m_lightRecords, dev.m_ledColors);
    for (std::size_t i = 0; i < n; ++i) {
        const LightInfo& r = dev.m_lightRecords[i];
        if (r.Present != 0 && r.SelectItem == kOverlayStatic) {
            dev.m_ledColors[i] = {r.Red, r.Green, r.Blue, LevelOf(r.Light)};
        }
    }
}

void LightEngine::OverlayFlash(CQuenmarkUSBDevice& dev, bool reset) {
    const std::size_t n = OverlayCount(dev.m_lightRecords, dev.m_ledColors);
    const std::size_t all =
        std::min(dev.m_lightRecords.size(), static_cast<std::size_t>(kEngineLeds));
    if (reset) {
        // flashHalf_ is set only here, so a record's new speed takes effect after ResetOverlays.
        for (std::size_t i = 0; i < all; ++i) {
            flashOn2_[i] = 0;
            flashWheel2_[i] = 0;
            flashToggle2_[i] = 0;
            flashHalf_[i] =
                static_cast<DWORD>(
                    (*policy_.overlayTicks)[0][SpeedIndex(dev.m_lightRecords[i].Speed)]) *
                200;
        }
    }
    const DWORD now = core::GetTickCount();
    // Timers run for every record up to kEngineLeds, drawn or not, so an LED switched to flash
    // joins a running rhythm.
    for (std::size_t i = 0; i < all; ++i) {
        if (now - flashToggle2_[i] >= flashHalf_[i]) {
            flashOn2_[i] = flashOn2_[i] ? 0 : 1;
            flashToggle2_[i] = now;
            flashWheel2_[i] = WheelNext(flashWheel2_[i] + 14);
        }
        const LightInfo& r = dev.m_lightRecords[i];
        if (i >= n || r.SelectItem != kOverlayFlash) {
            continue;
        }
        if (flashOn2_[i] == 0) {
            dev.m_ledColors[i] = {0, 0, 0, 0};
            continue;
        }
        Rgb c{r.Red, r.Green, r.Blue};
        if (r.MultiColor != 0) {
            c = g_ColorWheel[flashWheel2_[i]];
        }
        dev.m_ledColors[i] = {c.r, c.g, c.b, LevelOf(r.Light)};
    }
}

void LightEngine::OverlaySpectrum(CQuenmarkUSBDevice& dev, bool reset) {
    const std::size_t n = OverlayCount(dev.m_lightRecords, dev.m_ledColors);
    // Counters and thresholds are reloaded only on reset and only for present records; a threshold
    // of 0 or 1 moves the colour on every pass.
    if (reset) {
        const std::size_t all =
            std::min(dev.m_lightRecords.size(), static_cast<std::size_t>(kEngineLeds));
        for (std::size_t i = 0; i < all; ++i) {
            if (dev.m_lightRecords[i].Present != 0) {
                spectrumWheel_[i] = 0;
                spectrumCounter_[i] = 0;
                spectrumTicks_[i] =
                    (*policy_.overlayTicks)[2][SpeedIndex(dev.m_lightRecords[i].Speed)];
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const LightInfo& r = dev.m_lightRecords[i];
        if (r.Present == 0 || r.SelectItem != kOverlaySpectrum) {
            continue;
        }
        spectrumCounter_[i] = static_cast<BYTE>(spectrumCounter_[i] + 1);
        if (spectrumCounter_[i] >= spectrumTicks_[i]) {
            spectrumCounter_[i] = 0;
            spectrumWheel_[i] = WheelNext(spectrumWheel_[i] + 1);
        }
        const Rgb c = g_ColorWheel[spectrumWheel_[i]];
        dev.m_ledColors[i] = {c.r, c.g, c.b, LevelOf(r.Light)};
    }
}

void LightEngine::OverlayOff(CQuenmarkUSBDevice& dev) {
    const std::size_t n = OverlayCount(dev.m_lightRecords, dev.m_ledColors);
    for (std::size_t i = 0; i < n; ++i) {
        const LightInfo& r = dev.m_lightRecords[i];
        if (r.Present != 0 && r.SelectItem == kOverlayOff) {
            dev.m_ledColors[i] = {0, 0, 0, 0};
        }
    }
}

void LightEngine::ApplyOverlays(CQuenmarkUSBDevice& dev) {
    // The overlay lock is taken before the LED lock, the same order as in ResetOverlays.
    CSingleLock overlay(&dev.m_overlayLock);
    std::lock_guard<std::mutex> leds(dev.m_ledLock);
    const std::size_t n = OverlayCount(dev.m_lightRecords, dev.m_ledColors);
    // True when a painted record changes from pass to pass: a flash record, present or not, or a
    // present breath or spectrum record.
    overlaysAnimate_ = std::any_of(
        dev.m_lightRecords.begin(), dev.m_lightRecords.begin() + n, [](const LightInfo& r) {
            return r.SelectItem == kOverlayFlash ||
                   (r.Present != 0 &&
                    (r.SelectItem == kOverlayBreath || r.SelectItem == kOverlaySpectrum));
        });
    OverlayBreath(dev, false);
    OverlayStatic(dev);
    OverlaySpectrum(dev, false);
    OverlayFlash(dev, false);
    OverlayOff(dev);
}

void LightEngine::ResetOverlays(CQuenmarkUSBDevice& dev) {
    CSingleLock overlay(&dev.m_overlayLock);
    std::lock_guard<std::mutex> leds(dev.m_ledLock);
    OverlayBreath(dev, true);
    OverlayFlash(dev, true);
    OverlaySpectrum(dev, true);
}

}  // namespace devices
