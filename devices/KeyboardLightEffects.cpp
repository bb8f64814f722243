/*
 * Renders the keyboard's software light modes into a span of per-key LED colours, one frame per
 * Render call. Each mode keeps its progress between frames in member arrays: phase, fade, colour
 * offset, key state and rain phase. StartState, called after Reset, prepares what a mode expects.
 * Key events and the external colour arrive on other threads through PostKeyEvent and
 * SetExternalColour under inputLock_. DrainInputs moves them onto the rendering thread before a
 * frame, so the reactive effects change the arrays only there. Column and row effects reach keys
 * through the family LED matrix that SetProductId chooses.
 */
#include "devices/KeyboardLightEffects.h"

#include <algorithm>

#include "devices/QuenmarkUSBDevice.h"

namespace devices {

namespace {

// Matrix bounds for every column and row scan; cells whose entry fails IsLedKey are skipped.
constexpr int kColumns = g_LedMatrixColumns;
constexpr int kRows = g_LedMatrixRows;

// Walks a 126-entry order list, skipping the none-markers.
template <typename F>
void ForOrder(const std::array<BYTE, g_LedOrderLength>& list, F&& f) {
    for (BYTE k : list) {
        if (IsLedKey(k)) {
            f(k);
        }
    }
}

// Modes 21 and 22 walk this list whatever the family, unlike mode 3, which uses the family's own
// list.
const std::array<BYTE, g_LedOrderLength>& DefaultOrder() {
    return g_LedOrderList[static_cast<int>(LedFamily::Default)];
}

}  // namespace

// Family and matrix pointer are refreshed together because M and Mode03 read them, while the
// ring-list modes read productId_ directly.
void KeyboardLightEffects::SetProductId(int productId) {
    productId_ = productId;
    family_ = LedFamilyOf(productId);
    matrix_ = &FamilyLedMatrix(family_);
}

// Modes 4, 23, 26, 27 and 28 are excluded although they lie in 1-30; every other value from 1 to
// 30 returns true, matching the cases Render handles.
bool KeyboardLightEffects::Renders(int mode) {
    switch (mode) {
        case 4:
        case 23:
        case 26:
        case 27:
        case 28:
            return false;
        default:
            return mode >= 1 && mode <= 30;
    }
}

// Cuts the generator output to 0-32767; callers then apply their own modulus, such as % 192 for a
// wheel hue.
int KeyboardLightEffects::Rand() {
    return static_cast<int>(rng_() % 32768u);
}

// Hands the Fx setting, the limit, the step and the current phase to the base's StepPosition,
// keeps the result in phase_ and returns it, so a renderer can both store and use the new
// position.
std::uint8_t KeyboardLightEffects::Step(int limit, int step) {
    phase_ = CQuenmarkUSBDevice::StepPosition(info_.Fx, static_cast<BYTE>(limit), phase_,
                                              static_cast<BYTE>(step));
    return phase_;
}

// With MultiColor each key shows the wheel entry at its own offset, so whatever last wrote off_
// decides its hue; otherwise every key gets the single configured colour.
Rgb KeyboardLightEffects::ColourOf(int key) const {
    if (Multi()) {
        return g_ColorWheel[off_[key]];
    }
    return {info_.Red, info_.Green, info_.Blue};
}

void KeyboardLightEffects::Show(std::span<LedColor> leds, int key, Rgb c, int level, int factor) {
    // Out-of-range keys are ignored, so callers may pass table entries without checking them
    // first.
    if (key < 0 || static_cast<std::size_t>(key) >= leds.size() || key >= kLeds) {
        return;
    }
    // Brightness is level scaled by factor/256: level 200 with factor 128 gives (200*128)>>8 =
    // 100, and factor 256 keeps the level.
    leds[static_cast<std::size_t>(key)] = {c.r, c.g, c.b, static_cast<BYTE>((level * factor) >> 8)};
}

void KeyboardLightEffects::ShowFade(std::span<LedColor> leds, int key) {
    // The key's own fade acts as the brightness factor.
    Show(leds, key, ColourOf(key), L(), fade_[key]);
}

// The fade steps of the effects: the amount taken depends on the value, as the base's.
void KeyboardLightEffects::StepFade(int key, int effect) {
    const int v = fade_[key];
    // A dark key stays dark, so fading every key each frame costs nothing for unlit ones.
    if (v == 0) {
        return;
    }
    int down;
    if (effect == 29) {
        // Music fades in finer bands: 150 loses 45 to 105, which then loses 30 to 75.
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
        // Other effects: 100 loses 30 to 70, then 40, then 10 to 30, then 8 to 22 and 14; below 17
        // the key loses only 1 a frame, leaving a long dim tail. Effect 0 takes 15 in the 32-63
        // band.
        down = v >= 128 ? 40 : v >= 64 ? 30 : v >= 32 ? (effect == 0 ? 15 : 10) : v >= 17 ? 8 : 1;
    }
    // Clamped at zero so the byte cannot wrap round to bright.
    fade_[key] = static_cast<std::uint8_t>(v > down ? v - down : 0);
}

void KeyboardLightEffects::FillColumn(std::span<LedColor> leds, int c, Rgb colour, int level,
                                      int factor) {
    // A key found in more than one cell of the column is written again with the same values.
    for (int r = 0; r < kRows; ++r) {
        const BYTE k = M(c, r);
        if (IsLedKey(k)) {
            Show(leds, k, colour, level, factor);
        }
    }
}

bool KeyboardLightEffects::Render(int mode, std::span<LedColor> leds) {
    // Modes 7 and 25 share one renderer, driven by the state that TriggerKeyEffect writes; 19 and
    // 20 share Mode19, which only rewrites brightness; 29 goes to the music renderer. Any other
    // mode returns false and leaves leds untouched.
    switch (mode) {
        case 1:
            Mode01(leds);
            break;
        case 2:
            Mode02(leds);
            break;
        case 3:
            Mode03(leds);
            break;
        case 5:
            Mode05(leds);
            break;
        case 6:
            Mode06(leds);
            break;
        case 7:
        case 25:
            Mode07(leds);
            break;
        case 8:
            Mode08(leds);
            break;
        case 9:
            Mode09(leds);
            break;
        case 10:
            Mode10(leds);
            break;
        case 11:
            Mode11(leds);
            break;
        case 12:
            Mode12(leds);
            break;
        case 13:
            Mode13(leds);
            break;
        case 14:
            Mode14(leds);
            break;
        case 15:
            Mode15(leds);
            break;
        case 16:
            Mode16(leds);
            break;
        case 17:
            Mode17(leds);
            break;
        case 18:
            Mode18(leds);
            break;
        case 19:
        case 20:
            Mode19(leds);
            break;
        case 21:
            Mode21(leds);
            break;
        case 22:
            Mode22(leds);
            break;
        case 24:
            Mode24(leds);
            break;
        case 29:
            Music(leds);
            break;
        case 30:
            Mode30(leds);
            break;
        default:
            return false;
    }
    return true;
}

// ---- column, row and path effects ----

void KeyboardLightEffects::Mode01(std::span<LedColor> leds) {
    // Multi: the phase wraps at the 192-entry wheel and each column sits 7 entries further on, so
    // at phase 10 columns 0 and 1 show entries 11 and 18.
    if (Multi()) {
        Step(192, 1);
        for (int c = 0; c < kColumns; ++c) {
            FillColumn(leds, c, g_ColorWheel[(phase_ + 1 + 7 * c) % 192], L(), 256);
        }
        return;
    }
    // Single colour: the same column offsets index the 96-entry wave curve as a brightness factor.
    Step(96, 1);
    for (int c = 0; c < kColumns; ++c) {
        FillColumn(leds, c, {info_.Red, info_.Green, info_.Blue}, L(),
                   g_WaveCurve[(phase_ + 1 + 7 * c) % 96]);
    }
}

void KeyboardLightEffects::Mode02(std::span<LedColor> leds) {
    // Multi columns are only 2 wheel steps apart; the single-colour form uses the 128-entry pulse
    // curve with columns 7 apart.
    if (Multi()) {
        Step(192, 1);
        for (int c = 0; c < kColumns; ++c) {
            FillColumn(leds, c, g_ColorWheel[(phase_ + 2 * c) % 192], L(), 256);
        }
        return;
    }
    Step(128, 1);
    for (int c = 0; c < kColumns; ++c) {
        FillColumn(leds, c, {info_.Red, info_.Green, info_.Blue}, L(),
                   g_PulseCurve[(phase_ + 7 * c) % 128]);
    }
}

void KeyboardLightEffects::Mode03(std::span<LedColor> leds) {
    // Follows the family's key order rather than the matrix: each listed key is 5 steps past the
    // one before it, so a phase of 190 gives wheel entries 190, 3, 8 and so on.
    const auto& list = g_LedOrderList[static_cast<int>(family_)];
    if (Multi()) {
        int a = Step(192, 1);
        ForOrder(list, [&](BYTE k) {
            Show(leds, k, g_ColorWheel[a], L());
            a = (a + 5) % 192;
        });
        return;
    }
    int e = Step(96, 1);
    ForOrder(list, [&](BYTE k) {
        Show(leds, k, {info_.Red, info_.Green, info_.Blue}, L(), g_WaveCurve[e]);
        e = (e + 5) % 96;
    });
}

void KeyboardLightEffects::Mode05(std::span<LedColor> leds) {
    // The breath ignores the direction.
    phase_ = static_cast<std::uint8_t>(phase_ + 1 >= 128 ? 0 : phase_ + 1);
    for (int c = 0; c < kColumns; ++c) {
        // Multi gives each column a fixed hue 7 steps apart; only the brightness moves, with all
        // columns together on the breath curve.
        const Rgb colour = Multi() ? g_ColorWheel[7 * c] : Rgb{info_.Red, info_.Green, info_.Blue};
        FillColumn(leds, c, colour, L(), g_BreathCurve[phase_]);
    }
}

void KeyboardLightEffects::Mode06(std::span<LedColor> leds) {
    if (!Multi()) {
        // Without MultiColor every key shows the configured colour steadily, and the ring reveal
        // is not used.
        for (int k = 0; k < kLeds; ++k) {
            Show(leds, k, {info_.Red, info_.Green, info_.Blue}, L());
        }
        return;
    }
    // One more ring with every frame, the centre alone in the first; only rings the chosen list
    // holds are drawn.
    revealMask_ = (revealMask_ << 1) | 1u;
    const RingList& rings = RingListOf(Mode6RingListOf(productId_));
    // Only the low 16 bits count, so after 16 frames every ring, up to 16, stays shown while
    // revealMask_ keeps shifting.
    const std::uint32_t m = revealMask_ & 0xFFFFu;
    for (int i = 0; i < rings.rings && i < 16; ++i) {
        if ((m & (1u << i)) == 0) {
            continue;
        }
        // Ring i takes wheel entry 14*i, and the red and blue components are exchanged when it is
        // shown.
        const Rgb w = g_ColorWheel[(14 * i) & 0xFF];
        for (int j = 0; j < rings.width; ++j) {
            const BYTE k = rings.Key(i, j);
            if (IsLedKey(k)) {
                Show(leds, k, {w.b, w.g, w.r}, L());
            }
        }
    }
}

void KeyboardLightEffects::Mode11(std::span<LedColor> leds) {
    for (int k = 0; k < kLeds; ++k) {
        // Each key moves its own offset one wheel step per frame and wraps at 192, keeping the
        // spread that StartState set.
        off_[k] = static_cast<std::uint8_t>(off_[k] + 1 >= 192 ? 0 : off_[k] + 1);
        Show(leds, k, g_ColorWheel[off_[k]], L());
    }
}

void KeyboardLightEffects::Mode12(std::span<LedColor> leds) {
    // Rows instead of columns: row r shows wheel entry phase+1+24r mod 192, so phase 10 gives 11,
    // 35, 59 and so on down the rows.
    Step(192, 1);
    int b = (phase_ + 1) % 192;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const BYTE k = M(c, r);
            if (IsLedKey(k)) {
                Show(leds, k, g_ColorWheel[b], L());
            }
        }
        b = (b + 24) % 192;
    }
}

void KeyboardLightEffects::Mode17(std::span<LedColor> leds) {
    // ZZCCLedMode picks a fixed hue: 1, 2 and 3 give entries 25, 70 and 95, anything else 174.
    // phase_ is overwritten each frame.
    switch (info_.ZZCCLedMode) {
        case 1:
            phase_ = 25;
            break;
        case 2:
            phase_ = 70;
            break;
        case 3:
            phase_ = 95;
            break;
        default:
            phase_ = 174;
            break;
    }
    for (int k = 0; k < kLeds; ++k) {
        Show(leds, k, g_ColorWheel[phase_], L());
    }
}

void KeyboardLightEffects::Mode18(std::span<LedColor> leds) {
    // Each ring is 7 wheel steps past the one before, the first already 7 past the stepped phase;
    // at most 12 keys of a ring are lit.
    int a = Step(192, 1);
    const RingList& rings = RingListOf(Mode18RingListOf(productId_));
    for (int i = 0; i < rings.rings; ++i) {
        a = (a + 7) % 192;
        for (int j = 0; j < std::min(12, rings.width); ++j) {
            const BYTE k = rings.Key(i, j);
            if (IsLedKey(k)) {
                Show(leds, k, g_ColorWheel[a], L());
            }
        }
    }
}

void KeyboardLightEffects::Mode19(std::span<LedColor> leds) {
    // The custom colours stay as loaded; only the brightness follows the light state.
    for (std::size_t k = 0; k < leds.size() && k < static_cast<std::size_t>(kLeds); ++k) {
        leds[k].Alpha = L();
    }
}

void KeyboardLightEffects::Mode21(std::span<LedColor> leds) {
    // With Fx set, the cursor lights path positions 0-169, then spends one frame resetting to 0.
    // Otherwise it lights positions from 170 down to 1 and reloads 170 at 0. The key under the
    // cursor gets fade 254, and every default-order key then fades and is drawn, leaving a trail.
    if (info_.Fx != 0) {
        if (phase_ > 169) {
            phase_ = 0;
        } else {
            const BYTE k = CursorPathKey(phase_);
            if (IsLedKey(k)) {
                fade_[k] = 254;
            }
            ++phase_;
        }
    } else if (phase_ > 0) {
        const BYTE k = CursorPathKey(phase_);
        if (IsLedKey(k)) {
            fade_[k] = 254;
        }
        --phase_;
    } else {
        phase_ = 170;
    }
    ForOrder(DefaultOrder(), [&](BYTE k) {
        StepFade(k, 21);
        ShowFade(leds, k);
    });
}

void KeyboardLightEffects::Mode24(std::span<LedColor> leds) {
    // Each frame, one sweep line, phase_ mod g_SweepLineCount, is relit at fade 255 with offset 0.
    Step(g_SweepLineCount, 1);
    for (BYTE k : g_SweepLines[phase_ % g_SweepLineCount]) {
        if (IsLedKey(k)) {
            fade_[k] = 255;
            off_[k] = 0;
        }
    }
    for (int k = 0; k < kLeds; ++k) {
        fade_[k] = static_cast<std::uint8_t>(fade_[k] > 5 ? fade_[k] - 5 : 0);
        // Offsets climb by 3 from 0 and reach 255 exactly after 85 frames, where they stop, so a
        // trail's hue settles.
        if (off_[k] != 255) {
            off_[k] = static_cast<std::uint8_t>(off_[k] + 3);
        }
        // Multi shows the hue at the light level whatever the fade; single colour uses the fade as
        // brightness.
        if (Multi()) {
            Show(leds, k, g_ColorWheel[off_[k]], L());
        } else {
            Show(leds, k, {info_.Red, info_.Green, info_.Blue}, L(), fade_[k]);
        }
    }
}

void KeyboardLightEffects::Mode30(std::span<LedColor> leds) {
    // Low byte of the first three external values as red, green and blue; external_ is the copy
    // that DrainInputs made under the lock.
    const Rgb c{static_cast<BYTE>(external_[0] & 0xFF), static_cast<BYTE>(external_[1] & 0xFF),
                static_cast<BYTE>(external_[2] & 0xFF)};
    for (int k = 0; k < kLeds; ++k) {
        Show(leds, k, c, L());
    }
}

// ---- fading and sparkling effects ----

void KeyboardLightEffects::Mode10(std::span<LedColor> leds) {
    // Six tries per frame: a random pool entry picks a slot, a slot past the table lights nothing,
    // and a hit key gets a random hue and full fade before the general fade step.
    for (int n = 0; n < 6; ++n) {
        const BYTE slot = g_SparklePool[static_cast<std::size_t>(Rand() % g_SparklePoolSize)];
        const BYTE k = slot < g_SparkleSlotCount ? g_SparkleSlots[slot] : g_NoLed;
        if (IsLedKey(k)) {
            off_[k] = static_cast<std::uint8_t>(Rand() % 192);
            fade_[k] = 255;
        }
    }
    for (int k = 0; k < kLeds; ++k) {
        StepFade(k, 10);
        ShowFade(leds, k);
    }
}

void KeyboardLightEffects::Mode15(std::span<LedColor> leds) {
    // Family E has its own order list; every other family uses the Default one.
    const auto& list = g_LedOrderList[static_cast<int>(
        family_ == LedFamily::E ? LedFamily::E : LedFamily::Default)];
    ForOrder(list, [&](BYTE b) {
        // Here fade_ is a position on the pulse curve rather than a fade. It moves 2 per frame,
        // and on reaching 192 it restarts at 0 with a new random hue.
        int p = fade_[b] + 2;
        if (p >= 192) {
            p = 0;
            off_[b] = static_cast<std::uint8_t>(Rand() % 192);
        }
        fade_[b] = static_cast<std::uint8_t>(p);
        Show(leds, b, ColourOf(b), L(), g_PulseCurve[fade_[b]]);
    });
}

void KeyboardLightEffects::Mode22(std::span<LedColor> leds) {
    ForOrder(DefaultOrder(), [&](BYTE b) {
        // Same cycle as mode 15, with rain_ as the position moving 1 per frame.
        int p = rain_[b] + 1;
        if (p >= 192) {
            p = 0;
            off_[b] = static_cast<std::uint8_t>(Rand() % 192);
        }
        rain_[b] = static_cast<std::uint8_t>(p);
        Show(leds, b, ColourOf(b), L(), g_PulseCurve[rain_[b]]);
    });
}

void KeyboardLightEffects::InitMode15() {
    for (int c = 0; c < g_KeyMatrixReadColumns; ++c) {
        for (int r = 0; r < g_KeyMatrixRows; ++r) {
            const BYTE k = KeyMatrixCell(c, r);
            // Staggered start: the key at column c, row r takes rain-table entry 6c+r and hue 7c.
            // Cells past the table keep what Reset left.
            const int at = 6 * c + r;
            if (IsLedKey(k) && at < g_RainPhaseTableSize) {
                fade_[k] = g_RainPhaseTable[static_cast<std::size_t>(at)];
                off_[k] = static_cast<std::uint8_t>(7 * c);
            }
        }
    }
}

void KeyboardLightEffects::InitMode22() {
    for (int c = 0; c < g_KeyMatrixReadColumns; ++c) {
        // Column c starts from 192-8c and each row lies 35 further back. Column 0 gives 157, 122,
        // 87, 52 and 17, then 17+158 = 175 for the sixth row.
        int a = 192 - 8 * c;
        for (int r = 0; r < g_KeyMatrixRows; ++r) {
            const int b = a >= 35 ? a - 35 : a + 158;
            const BYTE k = KeyMatrixCell(c, r);
            if (IsLedKey(k)) {
                rain_[k] = static_cast<std::uint8_t>(b);
                off_[k] = static_cast<std::uint8_t>(7 * c);
            }
            a = b;
        }
    }
}

// ---- reactive keys ----

void KeyboardLightEffects::TriggerKeyEffect(int key, int kind) {
    // Routing goes by the selected item, not by the mode given to Render. Items other than 7, 8, 9
    // and 25 ignore key events.
    if (!Ok(key)) {
        return;
    }
    switch (info_.SelectItem) {
        case 7:
            TriggerMode07(key, kind);
            break;
        case 8:
        case 9:
            TriggerDotKey(key, kind);
            break;
        case 25:
            TriggerMode25(key, kind);
            break;
        default:
            break;
    }
}

void KeyboardLightEffects::TriggerMode07(int key, int kind) {
    // Records kind as the key's state, and relights the key at full fade with a random hue
    // whatever the kind.
    state_[key] = static_cast<std::uint8_t>(kind);
    fade_[key] = 255;
    off_[key] = static_cast<std::uint8_t>(Rand() % 192);
}

// State 1 raises the fade by 15 up to 255. At 255, only the lowest-indexed such key stays in state
// 1 each frame, and later ones switch to state 2. State 2 fades by 5 and returns to state 0 at
// zero.
void KeyboardLightEffects::Mode07(std::span<LedColor> leds) {
    bool held = false;
    for (int k = 0; k < kLeds; ++k) {
        if (state_[k] == 1) {
            if (fade_[k] < 255) {
                fade_[k] = static_cast<std::uint8_t>(std::min(255, fade_[k] + 15));
            } else if (!held) {
                held = true;  // the first key at full light stays lit while held
            } else {
                state_[k] = 2;
            }
        } else if (state_[k] == 2) {
            fade_[k] = static_cast<std::uint8_t>(fade_[k] > 5 ? fade_[k] - 5 : 0);
            if (fade_[k] == 0) {
                state_[k] = 0;
            }
        }
        ShowFade(leds, k);
    }
}

namespace {

// Cell offset around a pressed key in mode 25, with the fade a press adds and a release removes.
struct Neighbour {
    int dc;
    int dr;
    int rise;  // added on a press
    int fall;  // taken on a release
};
// Direct vertical and horizontal neighbours gain 150 and lose 15; diagonals and two-row cells gain
// and lose 90; two-column cells gain 60 and lose 90.
constexpr Neighbour kNeighbours[] = {
    {0, -1, 150, 15}, {0, 1, 150, 15},  {0, -2, 90, 90}, {0, 2, 90, 90},
    {-1, 0, 150, 15}, {-1, -1, 90, 90}, {-1, 1, 90, 90}, {1, 0, 150, 15},
    {1, -1, 90, 90},  {1, 1, 90, 90},   {-2, 0, 60, 90}, {2, 0, 60, 90},
};

}  // namespace

void KeyboardLightEffects::TriggerMode25(int key, int kind) {
    int c0 = -1, r0 = -1;
    // Uses the key's first cell in the family matrix; a key absent from the matrix does nothing.
    for (int c = 0; c < kColumns && c0 < 0; ++c) {
        for (int r = 0; r < kRows; ++r) {
            if (M(c, r) == key) {
                c0 = c;
                r0 = r;
                break;
            }
        }
    }
    if (c0 < 0) {
        return;
    }
    // A press raises each neighbour by its rise, capped at 255, so a neighbour at 200 with rise
    // 150 ends at 255.
    if (kind == 1) {
        state_[key] = 1;
        pressed_[key] = 1;
        fade_[key] = 255;
        for (const Neighbour& n : kNeighbours) {
            const BYTE k = M(c0 + n.dc, r0 + n.dr);
            if (IsLedKey(k)) {
                state_[k] = 1;
                fade_[k] = static_cast<std::uint8_t>(std::min(fade_[k] + n.rise, 255));
            }
        }
    } else if (kind == 2) {
        // A release dims and marks as fading only neighbours with no other pressed key nearby, so
        // overlapping presses keep their shared glow.
        for (const Neighbour& n : kNeighbours) {
            const int c = c0 + n.dc, r = r0 + n.dr;
            const BYTE k = M(c, r);
            if (IsLedKey(k) && !HasActiveNeighbour(c, r, key)) {
                fade_[k] = static_cast<std::uint8_t>(std::max(fade_[k] - n.fall, 0));
                state_[k] = 2;
            }
        }
        if (!HasActiveNeighbour(c0, r0, key)) {
            state_[key] = 2;
        }
        pressed_[key] = 0;
    }
}

bool KeyboardLightEffects::HasActiveNeighbour(int c, int r, int key) const {
    // The cell itself plus the twelve neighbour offsets, checked on the Default matrix.
    static constexpr int kCells[][2] = {{0, 0},  {0, -1},  {0, 1},  {0, -2}, {0, 2},
                                        {-1, 0}, {-1, -1}, {-1, 1}, {1, 0},  {1, -1},
                                        {1, 1},  {-2, 0},  {2, 0}};
    for (const auto& d : kCells) {
        const BYTE k = M0(c + d[0], r + d[1]);
        if (IsLedKey(k) && k != key && pressed_[k] == 1) {
            return true;
        }
    }
    return false;
}

// ---- mode change ----

void KeyboardLightEffects::Reset() {
    // revealMask_, rain_ and pressed_ are not cleared here; StartState sets revealMask_ and rain_
    // for modes 6 and 22.
    phase_ = 0;
    stage_ = 0;
    off_.fill(0);
    state_.fill(0);
    fade_.fill(0);
    for (auto& p : planes_) {
        p.fill(0);
    }
    ResetMusicBuffers();
}

// The init functions write only the keys found in their tables and leave the rest as Reset left
// them.
void KeyboardLightEffects::StartState(int mode) {
    switch (mode) {
        case 6:
            revealMask_ = 0;
            break;
        case 13:
            InitMode13();
            break;
        case 15:
            InitMode15();
            break;
        case 16:
            InitMode16();
            break;
        case 22:
            InitMode22();
            break;
        default:
            InitLedColourOffsets();
            break;
    }
}

void KeyboardLightEffects::InitLedColourOffsets() {
    int v = 0;
    for (int k = 0; k < kLeds; ++k) {
        // Steps of 33, and from 160 to 222 a step of -159 (+33-192): 132 becomes 165, 165 becomes
        // 6, and 6 becomes 39.
        v = v >= 160 && v <= 222 ? v - 159 : v + 33;
        off_[k] = static_cast<std::uint8_t>(v);
    }
}

void KeyboardLightEffects::ClearForSweep() {
    off_.fill(0);
    phase_ = 0;
}

void KeyboardLightEffects::ResetMusicBuffers() {
    levels_.fill(0);
    peaks_.fill(1);
    // levels_ and peaks_ belong to the renderer; only the hand-over buffer is shared, so only it
    // is locked.
    std::lock_guard<std::mutex> lock(inputLock_);
    inLevels_.fill(0);
    inLevelsFresh_ = false;
}

// ---- inputs ----

void KeyboardLightEffects::PostKeyEvent(int keyPosition, int kind) {
    // Only enqueues; the key and kind are checked when DrainInputs applies them.
    std::lock_guard<std::mutex> lock(inputLock_);
    inputs_.push_back({keyPosition, kind, false});
}

void KeyboardLightEffects::SetExternalColour(const int* values, int count) {
    if (values == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(inputLock_);
    // A count of zero or less copies nothing, and slots past count keep their old values.
    for (int i = 0; i < std::min(count, 6); ++i) {
        inExternal_[static_cast<std::size_t>(i)] = values[i];
    }
}

void KeyboardLightEffects::DrainInputs() {
    std::deque<Input> inputs;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        // The swap empties the queue under a short lock, so producers can keep posting while
        // events are applied.
        inputs.swap(inputs_);
        // Levels are replaced only when fresh ones arrived, so a frame without new audio keeps the
        // last levels.
        if (inLevelsFresh_) {
            levels_ = inLevels_;
            inLevelsFresh_ = false;
        }
        external_ = inExternal_;
    }
    // Applied in arrival order; a beat seeds a dot whatever the selected item.
    for (const Input& in : inputs) {
        if (in.beat) {
            TriggerDotKey(in.key, 1);
        } else {
            TriggerKeyEffect(in.key, in.kind);
        }
    }
}

}  // namespace devices
