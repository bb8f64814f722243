// The keyboard's software light effects: one renderer per built-in light mode that the keyboard
// draws itself (1-3, 5-22, 24, 25, 29 and 30), their start states, the reactive key effects, the
// music light's seven styles with the beat accumulator, the external colour and the four moving
// dot planes. A renderer writes one frame into the LED colours it is given (one entry per key
// position, R, G, B and brightness) and keeps its own state between frames; the mode-change
// set-up (Reset, then StartState) is the only reset.
//
// The class is plain data and arithmetic: it never talks to a device and takes no lock. Its owner
// serialises every call (the keyboard's light thread renders; the UI thread resets it under the
// same lock). Key presses and music beats arriving on other threads go through an ordered queue
// (Post*) that the renderer's owner drains on the light thread before a frame, so the effect
// arrays have one writer and the order of one key's presses and releases stays.
//
// Indexes from outside (key positions, table entries, speeds, levels) are checked where they are
// used: a key position of 170 or above, or a cell outside a table, lights nothing.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <span>

#include "devices/LightEngineTables.h"
#include "link/ProfileRecords.h"
#include "tables/KeyboardLightTables.h"

namespace devices {

class KeyboardLightEffects {
public:
    static constexpr int kLeds = g_KeyboardLedCount;
    static constexpr int kLevels = 25;
    static constexpr int kPeakColumns = 23;
    static constexpr int kMaxLevel = 2000;

    // What the renderers read: the light state, the audio-light record and the product id that
    // chooses the layout tables. Set before rendering.
    void SetLightInfo(const LightInfo& info) { info_ = info; }
    const LightInfo& Info() const { return info_; }
    void SetAudioLight(const AudioLightSettings& audio) { audio_ = audio; }
    void SetProductId(int productId);
    int ProductId() const { return productId_; }
    // The generator of the random effects; tests seed it for repeatable frames.
    void Seed(std::uint32_t seed) { rng_.seed(seed); }

    // True for the modes this class renders (the others are the base effects or the sequence).
    static bool Renders(int mode);
    // One frame of mode into leds (entries past the span are not written). False when the mode
    // is not one of this class's.
    bool Render(int mode, std::span<LedColor> leds);

    // ---- mode change ----
    // Phase, stage, colour offsets, key states, fades and dot planes cleared, music buffers reset.
    void Reset();
    // The start state of a mode, after Reset: 6 clears the ring reveal, 13, 15, 16 and 22 their
    // own states, every other mode (11 too) InitLedColourOffsets. Modes 19 and 20 load colours
    // from the keyboard, which the owner does; here they get the offsets.
    void StartState(int mode);
    // Colour offsets 33 apart round the wheel: 33, 66, 99, 132, 165, 6, 39, ...
    void InitLedColourOffsets();
    // Mode 24 starts with every offset 0 and phase 0.
    void ClearForSweep();
    // The 25 levels zeroed and every peak flag set.
    void ResetMusicBuffers();

    // ---- inputs from other threads ----
    // A key of the keyboard went down (kind 1) or up (kind 2): keyPosition is the key position
    // (0-169). Queued; applied in order by DrainInputs.
    void PostKeyEvent(int keyPosition, int kind);
    // Stores the music levels (at most 25 of count, each clamped to 0-2000) and, in mode 29 with
    // music style 2, feeds the beat accumulator instead (a beat seeds a ripple at key 51).
    void SetAudioLevels(int mode, const int* levels, int count);
    // Stores the external colour (at most 6 of count values); mode 30 shows the first three.
    void SetExternalColour(const int* values, int count);
    // Applies the queued key events and beats; the light thread calls it before a frame.
    void DrainInputs();

    // ---- reactive keys (light thread) ----
    void TriggerKeyEffect(int keyPosition, int kind);
    // Seeds a dot at the key's cell (kind 1 only): the start of ripples (modes 8, 9, 14, beats).
    void TriggerDotKey(int keyPosition, int kind);

    // ---- dot planes ----
    // Planes 0 and 3 run towards column 0, 1 and 2 towards column 22; 0 and 1 shift rows down, 2
    // and 3 up: a seed spreads as a diamond.
    void MoveDotPlanes();
    // Planes 0 and 2 cleared, plane 3 one column left, plane 1 one column right.
    void MoveDotPlanesSideways();
    // Every key under a dot of any plane: fade 255 (and a random offset with MultiColor).
    void LightDotPlanes();
    std::uint8_t Plane(int plane, int column) const { return planes_[plane & 3][column % 23]; }
    void SetPlaneBit(int plane, int column, int row);

    // ---- state, for the owner and tests ----
    std::uint8_t Phase() const { return phase_; }
    std::uint8_t Stage() const { return stage_; }
    std::uint8_t Fade(int key) const { return Ok(key) ? fade_[key] : 0; }
    std::uint8_t Offset(int key) const { return Ok(key) ? off_[key] : 0; }
    std::uint8_t KeyState(int key) const { return Ok(key) ? state_[key] : 0; }
    int Level(int i) const { return i >= 0 && i < kLevels ? levels_[i] : 0; }
    int BeatAccumulator() {
        std::lock_guard<std::mutex> lock(inputLock_);
        return beat_;
    }
    int ExternalValue(int i) const { return i >= 0 && i < 6 ? external_[i] : 0; }

private:
    struct Input {
        int key;
        int kind;
        bool beat;  // a music beat: a dot at the key whatever the mode
    };

    static bool Ok(int key) { return key >= 0 && key < kLeds; }
    int Rand();
    std::uint8_t L() const { return LevelOf(info_.Light); }
    bool Multi() const { return info_.MultiColor != 0; }
    std::uint8_t Step(int limit, int step);
    // The key at (c, r) of the family matrix, or of the Default matrix.
    std::uint8_t M(int c, int r) const { return LedMatrixCell(*matrix_, c, r); }
    static std::uint8_t M0(int c, int r) { return LedMatrixCell(g_KeyboardLedMatrix[0], c, r); }
    Rgb ColourOf(int key) const;
    // leds[key] := colour at brightness (level x factor) >> 8.
    static void Show(std::span<LedColor> leds, int key, Rgb c, int level, int factor = 256);
    void ShowFade(std::span<LedColor> leds, int key);
    void StepFade(int key, int effect);
    // The column of every key of the family matrix (first cell), for a column fill.
    void FillColumn(std::span<LedColor> leds, int c, Rgb colour, int level, int factor);

    void Mode01(std::span<LedColor> leds);
    void Mode02(std::span<LedColor> leds);
    void Mode03(std::span<LedColor> leds);
    void Mode05(std::span<LedColor> leds);
    void Mode06(std::span<LedColor> leds);
    void Mode07(std::span<LedColor> leds);
    void Mode08(std::span<LedColor> leds);
    void Mode09(std::span<LedColor> leds);
    void Mode10(std::span<LedColor> leds);
    void Mode11(std::span<LedColor> leds);
    void Mode12(std::span<LedColor> leds);
    void Mode13(std::span<LedColor> leds);
    void Mode14(std::span<LedColor> leds);
    void Mode15(std::span<LedColor> leds);
    void Mode16(std::span<LedColor> leds);
    void Mode17(std::span<LedColor> leds);
    void Mode18(std::span<LedColor> leds);
    void Mode19(std::span<LedColor> leds);
    void Mode21(std::span<LedColor> leds);
    void Mode22(std::span<LedColor> leds);
    void Mode24(std::span<LedColor> leds);
    void Mode30(std::span<LedColor> leds);
    void TriggerMode07(int key, int kind);
    void TriggerMode25(int key, int kind);
    bool HasActiveNeighbour(int c, int r, int key) const;
    void InitMode13();
    void InitMode15();
    void InitMode16();
    void InitMode22();

    // Music (KeyboardLightMusic.cpp).
    static int Inverse(int level);
    Rgb BarColour(int index) const;
    Rgb Background() const;
    // A lit key: fade 255 and the bar colour at L. A tail key: the bar colour at L x fade above
    // fade 9, else the background.
    void Lit(std::span<LedColor> leds, int key, Rgb bar);
    void Tail(std::span<LedColor> leds, int key, Rgb bar);
    bool Dim(int key, int below) const { return !IsLedKey(key) || fade_[key] < below; }
    void Music(std::span<LedColor> leds);
    void MusicStyle0(std::span<LedColor> leds);
    void MusicStyle1(std::span<LedColor> leds);
    void MusicStyle2(std::span<LedColor> leds);
    void MusicStyle3(std::span<LedColor> leds);
    void MusicStyle4(std::span<LedColor> leds);
    void MusicStyle5(std::span<LedColor> leds);
    void MusicStyle6(std::span<LedColor> leds);

    LightInfo info_{};
    AudioLightSettings audio_{};
    int productId_ = 0;
    LedFamily family_ = LedFamily::Default;
    const LedMatrix* matrix_ = &g_KeyboardLedMatrix[0];
    std::minstd_rand rng_{std::random_device{}()};

    std::uint8_t phase_ = 0;
    std::uint8_t phase2_ = 0;
    std::uint8_t frameCount_ = 0;
    std::uint8_t stage_ = 0;
    std::uint32_t revealMask_ = 0;
    std::array<std::uint8_t, kLeds> fade_{};
    std::array<std::uint8_t, kLeds> off_{};
    std::array<std::uint8_t, kLeds> state_{};
    std::array<std::uint8_t, kLeds> pressed_{};
    std::array<std::uint8_t, kLeds> rain_{};
    std::array<std::array<std::uint8_t, 23>, 4> planes_{};
    std::array<int, kLevels> levels_{};
    std::array<std::uint8_t, kPeakColumns> peaks_{};
    std::array<int, 6> external_{};

    // What other threads hand over, under inputLock_: queued keys and beats, the newest levels
    // and external colour, and the beat accumulator.
    std::mutex inputLock_;
    std::deque<Input> inputs_;
    std::array<int, kLevels> inLevels_{};
    bool inLevelsFresh_ = false;
    std::array<int, 6> inExternal_{};
    int beat_ = 0;
};

}  // namespace devices
