// The keyboard's lighting as its device object runs it: the light thread in the keyboard's light
// slot, the mode-change set-up, the reactive keys, the music levels and external colour handed
// in by the main window, the frame output (the device-bar entry's frame on the UI thread while the
// picture is seen, the light thread's own pass while nobody sees it) and the per-key custom
// colours read from, edited for and written to the keyboard.
//
// The light thread (LightThread.h, stopped with a 1000 ms bound) sleeps until its next pass is
// due, counted in light ticks (15.625 ms, LightTick.h): the mode's next render, every tick for
// the user light sequence and while per-key overlays animate, at most 8 ticks, or until a new
// setting, a key event, a music block or an external colour wakes it; it passes while
// the command channel is open and no light sync drives the keyboard (else it rests 100 ms at a
// time): the ticker chooses between the mode's renderer and the user light sequence, then the
// per-key overlays run. The
// light state the pass reads (the keyboard's settings, light state and audio-light record) and
// the renderers' and ticker's state are guarded by the device's state lock: the pass holds it
// throughout, the UI thread's stores and mode changes take it only around the change, never
// while they talk to the keyboard or to the pages. The LED colours are guarded by the device's
// LED lock, which the custom-colour operations take too and which never reallocates the colours
// while the thread runs. Key events and music beats reach the renderers through their ordered
// input queue. A thread that does not stop within its bound is left behind without touching the
// keyboard again.
//
// Frames and custom colours sent to the keyboard carry min(LED count, 170) x 3 bytes; a failed
// send or colour write skips the frames of the next 200 ms instead of stalling the UI thread.
#pragma once

#include <atomic>
#include <mutex>

#include "devices/KeyboardLightEffects.h"
#include "devices/KeyboardLightFrame.h"
#include "devices/LightThread.h"

namespace devices {

class CQuenmarkKeyboardDevice;

class KeyboardLight {
public:
    explicit KeyboardLight(CQuenmarkKeyboardDevice& keyboard);
    ~KeyboardLight();
    KeyboardLight(const KeyboardLight&) = delete;
    KeyboardLight& operator=(const KeyboardLight&) = delete;

    // ---- the light thread ----
    // Stops a running thread first; then starts counting ticks from now.
    void Start();
    void Stop();
    bool IsRunning() const { return thread_.IsRunning(); }
    // One pass of the thread, with the light ticks that began since the last one. False when it
    // idled (channel closed, light sync on). Takes the state lock.
    bool Pass(unsigned ticks = 1);

    // ---- mode changes (UI thread) ----
    // A profile was applied (mode before it given): on a change of mode, or mode 19 or 20, the
    // effects start over with the mode's start state (19 and 20 load the custom colours from the
    // keyboard); mode 24 starts its sweep from the beginning.
    void OnLightProfileApplied(int previousMode);
    // The keyboard's block was read and the effects must start over: 19 and 20 read the custom
    // colours (ReadCustomColours) and then take the colour offsets.
    void OnConfigRestart();

    // Ends the light thread's sleep (see LightThread::Wake).
    void Wake() { thread_.Wake(); }

    // ---- inputs ----
    // A key went down (kind 1) or up (kind 2); deviceKeyIndex is the keyboard's LED number.
    void OnKeyEvent(int deviceKeyIndex, int kind);
    void SetAudioLevels(const int* levels, int count);
    void SetExternalColour(const int* values, int count);

    // ---- frames ----
    // Paints the picture's keys (each repaints itself only when its colour changed), then sends
    // the same colours through the frame output (UI thread).
    void UpdateLightFrame();
    // The frame output: in the streamed modes 29 and 30 on the wired link, sends the frame when
    // it changed, the last send failed or the keep-alive is due, unless a failure's pause runs.
    // From the light thread or the UI thread.
    void OutputFrame();
    bool StreamsFrames() const;

    // ---- custom colours (UI thread) ----
    // Reads the light state's custom page into the LED colours and the profile's selected group.
    // The command's result; a failed read changes nothing.
    int ReadCustomColours();
    // Writes group 0 of the profile, each colour scaled by its brightness. The command's result.
    int WriteCustomColours();
    // The start state of modes 19 and 20: the selected group's colours, then the keyboard's page
    // over them (a failed read keeps the group's colours and stores nothing; the page is not read
    // while the keyboard may hold another profile).
    void LoadCustomColours();
    // Every LED the light state's colour (on) or black, written; stored in the lighting page's
    // selected group when one is selected.
    void FillCustomColours(bool on);
    // The selected group's colours, written.
    void ReloadCustomColours();
    // In modes 19 and 20: the LED colours (not scaled) written to page 0 in one transaction.
    // The write's result (1 when nothing had to be written).
    int WriteCustomColoursAndCommit();
    // Reloads the profile file and writes its selected group to page 0 in one transaction,
    // whatever light mode the keyboard runs (a profile switch, a connection's whole write). The
    // first failed command's result.
    int WriteCustomLightColours();
    // In modes 19 and 20: one LED between the light state's colour and black, stored and written.
    void ToggleKeyCustomColour(int led);
    void SetCustomColourPage(int page);

    // ---- for tests ----
    // Runs f on the renderers under the state lock.
    template <typename F>
    auto WithEffects(F&& f) {
        std::lock_guard<std::mutex> lock(StateLock());
        return f(effects_);
    }
    bool FramesPaused() const;

private:
    void OutputFrame(const std::vector<LedColor>& leds);
    // Records a send's or colour write's result in the back-off (under the frame lock).
    void BackoffResult(int result);
    void SetLeds(const std::vector<LedColor>& colours);
    std::vector<LedColor> Leds() const;
    int CustomGroupSelected() const;
    bool InCustomMode() const;
    int FrameBytes() const;
    void RenderBase(int mode);
    // The device's state lock.
    std::mutex& StateLock() const;

    CQuenmarkKeyboardDevice& kb_;
    KeyboardLightEffects effects_;
    KeyboardLightTicker ticker_;
    // The frame output's state, under frameLock_ (frameSent_ may be cleared without it).
    mutable std::mutex frameLock_;
    FrameBackoff backoff_;
    KeyboardFrame lastFrame_{};
    // Cleared by a new mode (any thread): the keyboard takes the stream again from its first frame.
    std::atomic<bool> frameSent_{false};
    DWORD frameSentAt_ = 0;
    std::atomic<bool> repaintPending_{false};
    int nextDue_ = 1;  // light ticks until the next pass that draws (light thread only)
    LightThread thread_{"kb light"};
};

}  // namespace devices
