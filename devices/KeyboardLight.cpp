/*
 * Runs the keyboard's lighting for its device object: a background thread whose passes render the
 * light mode under the device's state lock, UI-thread handlers that restart the effects on mode
 * changes and pass in key events, music levels and external colours, the frame output, and the
 * per-key custom colour exchanges with the keyboard. Each pass reads the mode and speed once, lets
 * the ticker choose a render or a sequence step, applies the key overlays and sets how many ticks
 * the thread sleeps next. Frame output has its own frame lock and back-off. The device methods at
 * the end only forward to the object in m_light.
 */
#include "devices/KeyboardLight.h"

#include <algorithm>

#include "devices/QuenmarkKeyboardDevice.h"
#include "pages/DevicePictureUI.h"
#include "pages/LightControlUI.h"
#include "platform/core/Debug.h"
#include "platform/core/Tick.h"

namespace devices {

KeyboardLight::KeyboardLight(CQuenmarkKeyboardDevice& keyboard) : kb_(keyboard) {
    // The keyboard's stepper: its static step moves no phase.
    LightEnginePolicy policy;
    policy.staticMovesPhase = false;
    kb_.SetEnginePolicy(policy);
}

KeyboardLight::~KeyboardLight() {
    // The thread's callback captures this, so it must end before effects_, ticker_ and the other
    // members it uses are destroyed.
    Stop();
}

// ---- the light thread ----

std::mutex& KeyboardLight::StateLock() const {
    return kb_.m_stateLock;
}

void KeyboardLight::Start() {
    // Stopping first keeps a second Start from leaving two threads that share effects_ and
    // ticker_.
    Stop();
    {
        std::lock_guard<std::mutex> lock(StateLock());
        // Set under the state lock because the UI thread's handlers reach the renderers and the
        // ticker under it too.
        effects_.SetProductId(kb_.m_interface.ProductId);
        ticker_.Start();
    }
    thread_.Start([this](core::Event& stop, LightPassGate& gate) {
        // The loop sleeps for the returned result: Rest when the device wants no light work, Idle
        // when the pass drew nothing, otherwise nextDue_ ticks, which Pass sets on this same
        // thread just before it is read.
        RunLightLoop(stop, gate, [this](unsigned ticks) {
            if (!kb_.LightWorkWanted()) {
                return LightPassResult::Rest();
            }
            const bool drawn = Pass(ticks);
            kb_.EndLightPass(drawn);
            return drawn ? LightPassResult::DueIn(nextDue_) : LightPassResult::Idle();
        });
        core::OutputDebugString(std::string_view("keyboard light thread stopped\n"));
    });
}

void KeyboardLight::Stop() {
    thread_.Stop();
}

void KeyboardLight::RenderBase(int mode) {
    // Modes that KeyboardLightEffects does not render are drawn by the device's own effect
    // methods; any mode besides 4, 23, 26, 27 and 28 draws nothing here.
    switch (mode) {
        case 4:
            kb_.LightEffectSpectrum();
            break;
        case 23:
            kb_.LightEffectFlash();
            break;
        case 26:
            kb_.LightEffectBreathFourColour();
            break;
        case 27:
            kb_.LightEffectFlashFourColour();
            break;
        case 28:
            kb_.LightEffectOff();
            break;
        default:
            break;
    }
}

bool KeyboardLight::Pass(unsigned ticks) {
    // Touches no state: the loop then idles until a wake or its next try.
    if (!kb_.m_channel.IsOpen() || kb_.m_channel.m_bLightSync.load() != 0) {
        return false;
    }
    // Copied out of the lock so the repaint check after it uses this pass's values.
    int mode = 0;
    KeyboardLightTicker::Action action = KeyboardLightTicker::Action::None;
    {
        // One light state for the whole pass.
        std::lock_guard<std::mutex> lock(StateLock());
        mode = kb_.m_settings.mode;
        action = ticker_.Pass(ticks, mode, kb_.m_settings.speed);
        effects_.SetLightInfo(kb_.m_lightInfo);
        effects_.SetAudioLight(kb_.m_audioLight);
        // Key events and music beats queued by the UI thread are applied under the same lock,
        // before the render that uses them.
        effects_.DrainInputs();
        if (action == KeyboardLightTicker::Action::Render) {
            if (KeyboardLightEffects::Renders(mode)) {
                // The LED lock is taken inside the state lock; SetLeds takes only the LED lock, so
                // this file never takes them in the other order.
                std::lock_guard<std::mutex> leds(kb_.m_ledLock);
                effects_.Render(mode, std::span<LedColor>(kb_.m_ledColors));
            } else {
                RenderBase(mode);
            }
        }
        if (action == KeyboardLightTicker::Action::Sequence) {
            kb_.StepLightSequence();
        }
        kb_.ApplyKeyOverlays();
        // While overlays animate the pass is due again after 1 tick (15.625 ms); otherwise the
        // ticker says how far the mode's next step is.
        nextDue_ = kb_.OverlaysAnimate() ? 1 : ticker_.TicksToNext(mode, kb_.m_settings.speed);
    }
    // exchange(true) lets only one repaint request wait at a time: if the thread renders mode 9
    // twice before the UI thread runs the first post, the second finds true and posts nothing.
    if (action == KeyboardLightTicker::Action::Render && mode == 9 &&
        !repaintPending_.exchange(true)) {
        kb_.PostToUi([](CQuenmarkUSBDevice& dev) {
            auto& keyboard = static_cast<CQuenmarkKeyboardDevice&>(dev);
            // Cleared before the repaint so a render after this point may post again.
            keyboard.m_light->repaintPending_ = false;
            if (keyboard.GetManager() != nullptr) {
                keyboard.GetManager()->NeedUpdate();
            }
        });
    }
    return true;
}

// ---- mode changes ----

void KeyboardLight::OnLightProfileApplied(int previousMode) {
    const int mode = kb_.m_settings.mode;
    const bool custom = mode == 19 || mode == 20;
    // Previous mode 5 and mode 5 gives no restart; previous 19 and mode 19 restarts, as custom
    // modes always reload their colours.
    const bool restart = mode != previousMode || custom;
    {
        std::lock_guard<std::mutex> lock(StateLock());
        effects_.SetLightInfo(kb_.m_lightInfo);
        effects_.SetProductId(kb_.m_interface.ProductId);
        if (restart) {
            effects_.Reset();
            kb_.m_phase = 0;
            // Custom modes take no start state: their colours come from LoadCustomColours below.
            if (!custom) {
                effects_.StartState(mode);
            }
        }
        // The sweep of mode 24 starts over on every applied profile, even with an unchanged mode.
        if (mode == 24) {
            effects_.ClearForSweep();
            kb_.m_phase = 0;
        }
    }
    if (restart) {
        // Cleared outside the frame lock, which the atomic allows, so the next output sends even a
        // frame equal to the last one.
        frameSent_ = false;
    }
    if (restart && custom) {
        // The exchange with the keyboard runs with no lock held: the light thread goes on.
        LoadCustomColours();
    }
    // The thread picks up the new state now instead of sleeping out its wait.
    Wake();
}

void KeyboardLight::OnConfigRestart() {
    const int mode = kb_.m_settings.mode;
    const bool custom = mode == 19 || mode == 20;
    {
        std::lock_guard<std::mutex> lock(StateLock());
        effects_.SetLightInfo(kb_.m_lightInfo);
        effects_.Reset();
        kb_.m_phase = 0;
        if (custom) {
            effects_.InitLedColourOffsets();
        } else {
            // Modes 6 and 11 start from mode 0's start state.
            effects_.StartState(mode == 6 || mode == 11 ? 0 : mode);
        }
    }
    if (custom) {
        // The custom colours only set the LED colours, which the offsets do not depend on.
        ReadCustomColours();
    }
    Wake();
}

// ---- inputs ----

void KeyboardLight::OnKeyEvent(int deviceKeyIndex, int kind) {
    // Any other kind is dropped.
    if (kind != 1 && kind != 2) {
        return;
    }
    // A reverse lookup over the position map: the first key mapped to this LED number is used, and
    // keys at or past kLeds are ignored.
    for (const auto& [key, position] : kb_.m_ledPositionMap) {
        if (position == deviceKeyIndex && key < KeyboardLightEffects::kLeds) {
            effects_.PostKeyEvent(key, kind);
            Wake();
            return;
        }
    }
}

void KeyboardLight::SetAudioLevels(const int* levels, int count) {
    std::lock_guard<std::mutex> lock(StateLock());
    // The audio-light record is refreshed first, and the levels are taken with the current mode.
    effects_.SetAudioLight(kb_.m_audioLight);
    effects_.SetAudioLevels(kb_.m_settings.mode, levels, count);
    Wake();
}

void KeyboardLight::SetExternalColour(const int* values, int count) {
    effects_.SetExternalColour(values, count);
    Wake();
}

// ---- frames ----

int KeyboardLight::FrameBytes() const {
    return KeyboardFrameBytes(kb_.m_deviceInfo.KeyCount());
}

bool KeyboardLight::FramesPaused() const {
    std::lock_guard<std::mutex> lock(frameLock_);
    // Frames stay paused until the back-off is ready at the current tick count.
    return !backoff_.Ready(core::GetTickCount());
}

void KeyboardLight::BackoffResult(int result) {
    std::lock_guard<std::mutex> lock(frameLock_);
    backoff_.Result(result, core::GetTickCount());
}

void KeyboardLight::UpdateLightFrame() {
    // With lighting off neither the picture nor the keyboard is updated.
    if (kb_.m_lightingEnabled == 0) {
        return;
    }
    // One copy of the colours, so the painted keys and the sent frame agree.
    const std::vector<LedColor> leds = kb_.LedColours();
    // Keys are painted black (colour 0, alpha 0) unless function mode is 1 and the light is
    // enabled, or when the key is hidden.
    const bool shown = kb_.m_functionMode == 1 && kb_.m_lightEnabled != 0;
    // Extra LEDs or extra buttons are skipped.
    const std::size_t n = std::min(leds.size(), kb_.m_lightButtons.size());
    for (std::size_t i = 0; i < n; ++i) {
        pages::CDeviceKeyButtonUI* button = kb_.m_lightButtons[i];
        if (button == nullptr) {
            continue;
        }
        const LedColor& c = leds[i];
        if (shown && button->IsVisible()) {
            button->SetLightColor(pages::CDeviceKeyButtonUI::PackLedColor(c.Red, c.Green, c.Blue),
                                  c.Alpha, true);
        } else {
            button->SetLightColor(0, 0, true);
        }
    }
    OutputFrame(leds);
}

void KeyboardLight::OutputFrame() {
    if (kb_.m_lightingEnabled == 0) {
        return;
    }
    OutputFrame(kb_.LedColours());
}

void KeyboardLight::OutputFrame(const std::vector<LedColor>& leds) {
    // One output at a time, from the UI thread or the light thread, each seeing the last one's
    // frame and back-off.
    std::lock_guard<std::mutex> lock(frameLock_);
    if (!StreamsFrames()) {
        // When streaming resumes, its first frame is sent even if it equals the last one.
        frameSent_ = false;
        return;
    }
    const DWORD now = core::GetTickCount();
    // Nothing is sent during a failure's pause, and lastFrame_ keeps the last frame that was
    // tried.
    if (!backoff_.Ready(now)) {
        return;
    }
    // The keyboard shows the last frame it got: an unchanged frame is not sent again, unless the
    // last send failed or the keep-alive is due.
    const KeyboardFrame frame = PackKeyboardFrame(leds, kb_.m_ledPositionMap, true);
    if (frameSent_ && frame == lastFrame_ &&
        now - frameSentAt_ < CQuenmarkUSBDevice::kFrameKeepAliveMs) {
        return;
    }
    const int result = kb_.m_channel.SendLightFrame(frame.data(), FrameBytes());
    backoff_.Result(result, now);
    // A failed send leaves frameSent_ false, so the next ready output resends even an unchanged
    // frame.
    frameSent_ = result == 1;
    frameSentAt_ = now;
    lastFrame_ = frame;
}

bool KeyboardLight::StreamsFrames() const {
    const int mode = kb_.m_settings.mode;
    // Streaming needs lighting on, mode 29 or 30, a wired link and an open channel.
    return kb_.m_lightingEnabled != 0 && (mode == 29 || mode == 30) &&
           kb_.m_channel.m_bWireless.load() == 0 && kb_.m_channel.IsOpen();
}

// ---- custom colours ----

std::vector<LedColor> KeyboardLight::Leds() const {
    return kb_.LedColours();
}

void KeyboardLight::SetLeds(const std::vector<LedColor>& colours) {
    // Element by element: the light thread may hold a span of the colours.
    {
        std::lock_guard<std::mutex> lock(kb_.m_ledLock);
        // Copies up to the shorter length: extra colours are dropped, LEDs past the input keep
        // their colours, and the vector is never resized.
        const std::size_t n = std::min(colours.size(), kb_.m_ledColors.size());
        std::copy_n(colours.begin(), n, kb_.m_ledColors.begin());
    }
    kb_.RequestFrame();
}

int KeyboardLight::CustomGroupSelected() const {
    // -1 without a lighting page; callers take it as "no group selected" and store nothing.
    return kb_.m_lightPage != nullptr ? kb_.m_lightPage->GetCustomMode() : -1;
}

bool KeyboardLight::InCustomMode() const {
    return kb_.m_lightInfo.SelectItem == 19 || kb_.m_settings.mode == 20;
}

int KeyboardLight::ReadCustomColours() {
    KeyboardFrame buffer{};
    CHidCommandChannel& ch = kb_.m_channel;
    ch.BeginTransaction();
    const int result = ch.ReadKeyColors(buffer.data(), FrameBytes(), kb_.m_lightInfo.CustomGroup,
                                        kKeyboardFramePage);
    // The transaction ends whatever the read's result.
    ch.EndTransaction();
    if (result != 1) {
        // The user's colours stay: nothing was read.
        return result;
    }
    std::vector<LedColor> leds = Leds();
    // Unpacked over the current colours, so LEDs not carried by the frame keep theirs.
    UnpackKeyboardFrame(buffer, kb_.m_ledPositionMap, leds);
    const int group = kb_.m_profile.GetCustomLightModeGroupIndex();
    // Stored in the profile's group, then read back from the profile so the LEDs show what the
    // group holds.
    kb_.m_profile.SetLightColorInfo(group, leds);
    SetLeds(kb_.m_profile.GetLightColorInfo(group, static_cast<int>(leds.size())));
    core::Sleep(80);
    return result;
}

int KeyboardLight::WriteCustomColours() {
    std::vector<LedColor> leds =
        kb_.m_profile.GetLightColorInfo(0, static_cast<int>(Leds().size()));
    SetLeds(leds);
    const KeyboardFrame frame = PackKeyboardFrame(leds, kb_.m_ledPositionMap, true);
    const int result =
        kb_.m_channel.WriteKeyColors(frame.data(), FrameBytes(), 0, kKeyboardFramePage);
    // A failed colour write pauses frames the same as a failed frame send.
    BackoffResult(result);
    return result;
}

void KeyboardLight::LoadCustomColours() {
    const int group = kb_.m_profile.GetCustomLightModeGroupIndex();
    std::vector<LedColor> leds =
        kb_.m_profile.GetLightColorInfo(group, static_cast<int>(Leds().size()));
    KeyboardFrame buffer{};
    // The colours the keyboard holds are taken only while it holds this profile.
    const int result =
        kb_.m_channel.IsOpen() && kb_.HoldsProfile()
            ? kb_.m_channel.ReadKeyColors(buffer.data(), FrameBytes(), kb_.m_lightInfo.CustomGroup,
                                          kKeyboardFramePage)
            : 0;
    if (result == 1) {
        UnpackKeyboardFrame(buffer, kb_.m_ledPositionMap, leds);
    }
    SetLeds(leds);
    if (kb_.m_lightPage != nullptr) {
        kb_.m_lightPage->SetCustomMode(group);
    }
    // The profile takes only colours actually read from the keyboard.
    if (result == 1) {
        kb_.m_profile.SetLightColorInfo(group, leds);
    }
}

void KeyboardLight::FillCustomColours(bool on) {
    std::vector<LedColor> leds = Leds();
    for (LedColor& c : leds) {
        c.Red = on ? kb_.m_lightInfo.Red : 0;
        c.Green = on ? kb_.m_lightInfo.Green : 0;
        c.Blue = on ? kb_.m_lightInfo.Blue : 0;
    }
    SetLeds(leds);
    // The colours are written even when no group is selected; only the storing below needs one.
    WriteCustomColoursAndCommit();
    const int group = CustomGroupSelected();
    if (group == -1) {
        return;
    }
    kb_.m_profile.SetLightColorInfo(group, Leds());
    kb_.SaveProfile();
}

void KeyboardLight::ReloadCustomColours() {
    const int group = kb_.m_profile.GetCustomLightModeGroupIndex();
    SetLeds(kb_.m_profile.GetLightColorInfo(group, static_cast<int>(Leds().size())));
    WriteCustomColoursAndCommit();
}

int KeyboardLight::WriteCustomColoursAndCommit() {
    CHidCommandChannel& ch = kb_.m_channel;
    ch.BeginTransaction();
    int result = 1;
    // Outside custom modes nothing is written, yet the transaction is still begun and ended and 1
    // is returned.
    if (InCustomMode()) {
        const KeyboardFrame frame = PackKeyboardFrame(Leds(), kb_.m_ledPositionMap, false);
        result = ch.WriteKeyColors(frame.data(), FrameBytes(), 0, kKeyboardFramePage);
        BackoffResult(result);
    }
    ch.EndTransaction(1);
    return result;
}

int KeyboardLight::WriteCustomLightColours() {
    kb_.UpdateProfilePaths();
    // Reloaded from the file so the colours are those saved, not the in-memory profile's.
    kb_.m_profile.LoadProfile(kb_.m_profile.GetProfilePath());
    const int group = kb_.m_profile.GetCustomLightModeGroupIndex();
    SetLeds(kb_.m_profile.GetLightColorInfo(group, static_cast<int>(Leds().size())));
    // The keyboard keeps its custom colours whatever mode it runs, and they are read back into
    // the profile once its custom mode is chosen: a profile's colours go to it in every mode.
    // Whether the light state is a custom mode says nothing here: it may still be the light
    // state of the profile left.
    CHidCommandChannel& ch = kb_.m_channel;
    if (!ch.IsOpen()) {
        // The LEDs already show the profile's colours; only the keyboard is left unwritten.
        return cmd::kResultNoReply;
    }
    const int begun = ch.BeginTransaction();
    if (begun != cmd::kResultOk) {
        return begun;
    }
    const KeyboardFrame frame = PackKeyboardFrame(Leds(), kb_.m_ledPositionMap, false);
    const int result = ch.WriteKeyColors(frame.data(), FrameBytes(), 0, kKeyboardFramePage);
    BackoffResult(result);
    const int ended = ch.EndTransaction(1);
    // A failed write wins; with the write ok, the transaction end's result is returned.
    return result != cmd::kResultOk ? result : ended;
}

void KeyboardLight::ToggleKeyCustomColour(int led) {
    std::vector<LedColor> leds = Leds();
    if (!InCustomMode() || led < 0 || led >= static_cast<int>(leds.size())) {
        return;
    }
    const LightInfo& info = kb_.m_lightInfo;
    LedColor& c = leds[static_cast<std::size_t>(led)];
    // Exactly the light state's colour turns black; any other colour, black included, takes the
    // light state's colour, so two toggles with an unchanged colour restore black.
    if (c.Red == info.Red && c.Green == info.Green && c.Blue == info.Blue) {
        c.Red = c.Green = c.Blue = 0;
    } else {
        c.Red = info.Red;
        c.Green = info.Green;
        c.Blue = info.Blue;
    }
    SetLeds(leds);
    const int group = CustomGroupSelected();
    // Without a selected group the LED changes on screen but is neither stored nor written.
    if (group == -1) {
        return;
    }
    kb_.m_profile.SetLightColorInfo(group, leds);
    kb_.SaveProfile();
    WriteCustomColoursAndCommit();
}

void KeyboardLight::SetCustomColourPage(int page) {
    if (kb_.m_lightPage != nullptr) {
        kb_.m_lightPage->SetCustomMode(page);
    }
    kb_.m_profile.SetCustomLightModeGroupIndex(page);
    {
        // m_settings is read by the light thread under this lock.
        std::lock_guard<std::mutex> lock(StateLock());
        kb_.m_settings.customGroup = static_cast<BYTE>(page);
    }
    kb_.SaveProfile();
}

// ---- the keyboard's light slot ----

void CQuenmarkKeyboardDevice::StartLightThread() {
    // The device's light methods from here on forward to m_light.
    m_light->Start();
}

void CQuenmarkKeyboardDevice::StopLightThread() {
    m_light->Stop();
}

bool CQuenmarkKeyboardDevice::IsLightThreadRunning() const {
    return m_light->IsRunning();
}

void CQuenmarkKeyboardDevice::UpdateLightFrame() {
    m_light->UpdateLightFrame();
}

void CQuenmarkKeyboardDevice::OutputLightFrame() {
    // Sends the frame only; UpdateLightFrame also repaints the picture's keys.
    m_light->OutputFrame();
}

bool CQuenmarkKeyboardDevice::StreamsLightFrames() const {
    return m_light->StreamsFrames();
}

int CQuenmarkKeyboardDevice::WriteCustomLightColours() {
    return m_light->WriteCustomLightColours();
}

void CQuenmarkKeyboardDevice::WakeLightThread() {
    m_light->Wake();
}

void CQuenmarkKeyboardDevice::SetAudioLevels(const int* levels, int count) {
    m_light->SetAudioLevels(levels, count);
}

void CQuenmarkKeyboardDevice::SetExternalColour(const int* values, int count) {
    m_light->SetExternalColour(values, count);
}

void CQuenmarkKeyboardDevice::OnDeviceKeyEvent(int deviceKeyIndex, int kind) {
    // deviceKeyIndex is the keyboard's LED number; OnKeyEvent maps it to a light key.
    m_light->OnKeyEvent(deviceKeyIndex, kind);
}

int CQuenmarkKeyboardDevice::ReadCustomColours() {
    return m_light->ReadCustomColours();
}

int CQuenmarkKeyboardDevice::WriteCustomColours() {
    return m_light->WriteCustomColours();
}

void CQuenmarkKeyboardDevice::FillCustomColours(bool on) {
    m_light->FillCustomColours(on);
}

void CQuenmarkKeyboardDevice::ReloadCustomColours() {
    m_light->ReloadCustomColours();
}

void CQuenmarkKeyboardDevice::ToggleKeyCustomColour(int led) {
    m_light->ToggleKeyCustomColour(led);
}

void CQuenmarkKeyboardDevice::SetCustomColourPage(int page) {
    m_light->SetCustomColourPage(page);
}

}  // namespace devices
