// The parts of the software lighting that keep state between frames beyond the base effects:
// the light sequence stepper of the custom modes with its renderers, and the per-LED overlay
// pass that paints the profile's "LightList" records over a frame.
//
// One LightEngine belongs to one device object, so two devices of a class advance separately.
// The speed tables it reads come from a per-class policy; the default is the one of the mouse,
// pad and base (rows 2-4 of g_LightTicks, row 1 of the keyboard tick table for spectrum steps,
// g_OverlayTicks for the overlays). It runs on the device's light thread; the device's sequence
// and overlay locks guard what ApplyLightProfile replaces on the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "devices/LightEngineTables.h"
#include "link/ProfileRecords.h"
#include "platform/core/Types.h"

namespace devices {

// LEDs the per-LED state covers; a device with more LEDs leaves the rest to the base effects.
inline constexpr int kEngineLeds = 170;

struct LightEnginePolicy {
    // Whether a static step moves the phase (the keyboard's stepper leaves it).
    bool staticMovesPhase = true;
    // Rows 2, 3 and 4: breath, static, and flash and wave step thresholds.
    const SpeedTable* stepTicks = &g_LightTicks;
    // Spectrum step thresholds by speed.
    const std::array<BYTE, 15>* spectrumTicks = &g_LightTickTable[1];
    // Row 0 times 200 ms: the sequence flash renderer's half-period.
    const SpeedTable* flashTicks = &g_LightTicks;
    // Row 0 times 200 ms the overlay flash half-period; row 2 the overlay spectrum's ticks.
    const SpeedTable* overlayTicks = &g_OverlayTicks;
    // The headset's stepper: each time a breath, static or flash step's phase wraps to 0, the
    // working copy's byte 8 (Reserved8) moves on by one, 3 wrapping to 0.
    bool colourStepOnWrap = false;
};

class CQuenmarkUSBDevice;

class LightEngine {
public:
    // Effects of a sequence step.
    enum SequenceEffect : BYTE {
        kSeqBreath = 0,
        kSeqStatic = 1,
        kSeqFlash = 2,
        kSeqNone = 3,
        kSeqWave = 4,
        kSeqSpectrum = 5
    };
    // Modes of a per-LED record.
    enum OverlayMode : BYTE {
        kOverlayBreath = 0,
        kOverlayStatic = 1,
        kOverlayFlash = 2,
        kOverlaySpectrum = 3,
        kOverlayOff = 4
    };

    void SetPolicy(const LightEnginePolicy& policy) { policy_ = policy; }
    const LightEnginePolicy& Policy() const { return policy_; }

    // One stepper call (one light-thread tick in a custom mode). Returns the LED count.
    int Step(CQuenmarkUSBDevice& dev);
    // The overlay pass: breath, static, spectrum, flash and off, under the overlay lock.
    void ApplyOverlays(CQuenmarkUSBDevice& dev);
    // Whether the last overlay pass had records that change from pass to pass (breath,
    // spectrum, flash): the light thread then passes on every tick.
    bool OverlaysAnimate() const { return overlaysAnimate_; }
    // Clears the breath, flash and spectrum overlay state and runs them once (overlay lock held
    // by the caller or taken here; the lock is recursive).
    void ResetOverlays(CQuenmarkUSBDevice& dev);

    // The stepper's state, for the light threads and tests.
    BYTE SequencePhase() const { return phase_; }
    BYTE SequenceCounter() const { return counter_; }
    // The working copy of the current entry as the last call rendered it.
    const LightSequenceStep& WorkingStep() const { return working_; }
    // Forgets when the current step began (a new sequence starts timing at its next call).
    void RestartStepTiming() { stepStarted_ = false; }

    // Renderers of a step: every LED gets the same value.
    static void RenderSequenceStatic(CQuenmarkUSBDevice& dev, const LightSequenceStep& step);
    static void RenderSequenceSpectrum(CQuenmarkUSBDevice& dev, const LightSequenceStep& step,
                                       BYTE phase);
    static void RenderSequenceWave(CQuenmarkUSBDevice& dev, const LightSequenceStep& step,
                                   BYTE phase);
    void RenderSequenceBreath(CQuenmarkUSBDevice& dev, const LightSequenceStep& step, BYTE phase);
    void RenderSequenceFlash(CQuenmarkUSBDevice& dev, const LightSequenceStep& step, BYTE phase);

private:
    // The working copy's colour step on a phase wrap (the headset's policy).
    void ColourStepOnWrap(LightSequenceStep& step) const;
    void OverlayBreath(CQuenmarkUSBDevice& dev, bool reset);
    static void OverlayStatic(CQuenmarkUSBDevice& dev);
    void OverlayFlash(CQuenmarkUSBDevice& dev, bool reset);
    void OverlaySpectrum(CQuenmarkUSBDevice& dev, bool reset);
    static void OverlayOff(CQuenmarkUSBDevice& dev);

    LightEnginePolicy policy_;
    bool overlaysAnimate_ = false;
    // Stepper.
    BYTE counter_ = 0;
    BYTE phase_ = 0;
    std::atomic<bool> stepStarted_{false};  // cleared by the UI thread
    DWORD stepStart_ = 0;
    LightSequenceStep working_{};
    // Sequence breath and flash renderers.
    BYTE breathWheel_ = 0;
    BYTE flashOn_ = 0;
    BYTE flashWheel_ = 0;
    DWORD flashToggle_ = 0;
    // Overlays, per LED.
    std::array<BYTE, kEngineLeds> breathPhase_{};
    std::array<BYTE, kEngineLeds> breathWheel2_{};
    std::array<BYTE, kEngineLeds> flashOn2_{};
    std::array<BYTE, kEngineLeds> flashWheel2_{};
    std::array<DWORD, kEngineLeds> flashToggle2_{};
    std::array<DWORD, kEngineLeds> flashHalf_{};
    std::array<BYTE, kEngineLeds> spectrumWheel_{};
    std::array<BYTE, kEngineLeds> spectrumCounter_{};
    std::array<BYTE, kEngineLeds> spectrumTicks_{};
};

}  // namespace devices
