// The keyboard's dot-plane effects (ripples of modes 8, 9, 13, 14 and 16) and the music light.
#include <algorithm>

#include "devices/KeyboardLightEffects.h"
#include "devices/QuenmarkUSBDevice.h"

namespace devices {

namespace {

// Each plane column is one byte with bit r for matrix row r, so planes hold rows 0-7 only and
// LightDotPlanes reads the low kRows bits.
constexpr int kColumns = g_LedMatrixColumns;
constexpr int kRows = g_LedMatrixRows;

}  // namespace

// ---- dot planes ----

void KeyboardLightEffects::SetPlaneBit(int plane, int column, int row) {
    if (plane < 0 || plane > 3 || column < 0 || column >= kColumns || row < 0 || row > 7) {
        return;
    }
    planes_[static_cast<std::size_t>(plane)][static_cast<std::size_t>(column)] |=
        static_cast<std::uint8_t>(1u << row);
}

// Spreads each plane's dots one cell along two directions: plane 0 left and up (a right shift
// lowers the row), plane 3 left and down, plane 1 right and up, plane 2 right and down. A plane-0
// dot at (5, 3) becomes (4, 3) and (5, 2), then (3, 3), (4, 2) and (5, 1), so each plane draws a
// diagonal front and the four together a growing diamond. Bits pushed past row 0, bit 7 or the
// edge columns are lost.
void KeyboardLightEffects::MoveDotPlanes() {
    auto& p0 = planes_[0];
    auto& p1 = planes_[1];
    auto& p2 = planes_[2];
    auto& p3 = planes_[3];
    p0[0] = static_cast<std::uint8_t>(p0[0] >> 1);
    p3[0] = static_cast<std::uint8_t>(p3[0] << 1);
    // Left-moving planes run upward from column 1 so each column is ORed into its neighbour before
    // it is shifted; run the other way, one dot would be copied along the whole row in a single
    // pass. The right-moving loop below runs downward for the same reason.
    for (int c = 1; c < kColumns; ++c) {
        p0[c - 1] |= p0[c];
        p0[c] = static_cast<std::uint8_t>(p0[c] >> 1);
        p3[c - 1] |= p3[c];
        p3[c] = static_cast<std::uint8_t>(p3[c] << 1);
    }
    p1[kColumns - 1] = static_cast<std::uint8_t>(p1[kColumns - 1] >> 1);
    p2[kColumns - 1] = static_cast<std::uint8_t>(p2[kColumns - 1] << 1);
    for (int c = kColumns - 2; c >= 0; --c) {
        p1[c + 1] |= p1[c];
        p1[c] = static_cast<std::uint8_t>(p1[c] >> 1);
        p2[c + 1] |= p2[c];
        p2[c] = static_cast<std::uint8_t>(p2[c] << 1);
    }
}

// Dots move sideways only: planes 0 and 2 are emptied, plane 3 slides one column left and plane 1
// one column right, and the column that rotated round is cleared. A seeded key sends one dot each
// way along its row until it leaves the matrix.
void KeyboardLightEffects::MoveDotPlanesSideways() {
    planes_[0].fill(0);
    planes_[2].fill(0);
    auto& left = planes_[3];
    std::rotate(left.begin(), left.begin() + 1, left.end());
    left[kColumns - 1] = 0;
    auto& right = planes_[1];
    std::rotate(right.rbegin(), right.rbegin() + 1, right.rend());
    right[0] = 0;
}

// Each cell with a bit in any plane gets full fade, and in multi-colour a random colour offset in
// 0-191; cells whose key is not an LED key are skipped.
void KeyboardLightEffects::LightDotPlanes() {
    for (int c = 0; c < kColumns; ++c) {
        const int bits = planes_[0][c] | planes_[1][c] | planes_[2][c] | planes_[3][c];
        for (int r = 0; r < kRows; ++r) {
            const BYTE k = M(c, r);
            if ((bits & (1 << r)) != 0 && IsLedKey(k)) {
                fade_[k] = 255;
                if (Multi()) {
                    off_[k] = static_cast<std::uint8_t>(Rand() % 192);
                }
            }
        }
    }
}

// Only kind 1 seeds. The scan goes column by column and seeds only the first cell holding the key,
// in all four planes, so the next move fans out every way; a key not in the matrix does nothing.
void KeyboardLightEffects::TriggerDotKey(int key, int kind) {
    if (kind != 1 || !Ok(key)) {
        return;
    }
    for (int c = 0; c < kColumns; ++c) {
        for (int r = 0; r < kRows; ++r) {
            if (M(c, r) == key) {
                for (int p = 0; p < 4; ++p) {
                    SetPlaneBit(p, c, r);
                }
                return;
            }
        }
    }
}

void KeyboardLightEffects::Mode08(std::span<LedColor> leds) {
    // Lighting before moving makes the seeded cell itself show on the first frame.
    LightDotPlanes();
    MoveDotPlanes();
    for (int k = 0; k < kLeds; ++k) {
        StepFade(k, 8);
        // The offset wraps to 0, not to the remainder: 189 + 7 = 196 gives 0.
        off_[k] = static_cast<std::uint8_t>(off_[k] + 7 >= 192 ? 0 : off_[k] + 7);
        ShowFade(leds, k);
    }
}

void KeyboardLightEffects::Mode09(std::span<LedColor> leds) {
    LightDotPlanes();
    MoveDotPlanesSideways();
    // With no drift here, each key keeps the colour offset it got when lit.
    for (int k = 0; k < kLeds; ++k) {
        StepFade(k, 9);
        ShowFade(leds, k);
    }
}

void KeyboardLightEffects::InitMode13() {
    for (int p = 0; p < 4; ++p) {
        SetPlaneBit(p, 9, 6);
    }
}

void KeyboardLightEffects::Mode13(std::span<LedColor> leds) {
    // Column 9 then holds only one moving dot. Alone in row 0 (value 1) it is reseeded there in
    // all planes, starting a ripple downward; alone in row 6 (value 64) it is reseeded there, so
    // the ripple bounces between the two rows.
    const int column = planes_[0][9] | planes_[1][9] | planes_[2][9] | planes_[3][9];
    if (column == 1 || column == 64) {
        for (int p = 0; p < 4; ++p) {
            SetPlaneBit(p, 9, column == 1 ? 0 : 6);
        }
    }
    // stage_ is reset once past 1 and then incremented, so after the first move the dots light and
    // move on every second call while the fades below step on every call.
    if (stage_ > 1) {
        stage_ = 0;
        LightDotPlanes();
        MoveDotPlanes();
    }
    ++stage_;
    for (int k = 0; k < kLeds; ++k) {
        StepFade(k, 13);
        ShowFade(leds, k);
    }
}

void KeyboardLightEffects::InitMode16() {
    for (int p = 0; p < 4; ++p) {
        SetPlaneBit(p, 1, 0);
    }
}

void KeyboardLightEffects::Mode16(std::span<LedColor> leds) {
    // As in Mode13, a lone dot in row 0 of column 1 or in row 6 (64) of column 22 is reseeded
    // there, so ripples keep restarting from those cells.
    const int first = planes_[0][1] | planes_[1][1] | planes_[2][1] | planes_[3][1];
    if (first == 1) {
        for (int p = 0; p < 4; ++p) {
            SetPlaneBit(p, 1, 0);
        }
    }
    const int last = planes_[0][22] | planes_[1][22] | planes_[2][22] | planes_[3][22];
    if (last == 64) {
        for (int p = 0; p < 4; ++p) {
            SetPlaneBit(p, 22, 6);
        }
    }
    LightDotPlanes();
    MoveDotPlanes();
    // Only keys in the default family's order list are faded and drawn; other entries of leds keep
    // what they held.
    for (BYTE k : g_LedOrderList[static_cast<int>(LedFamily::Default)]) {
        if (IsLedKey(k)) {
            StepFade(k, 16);
            ShowFade(leds, k);
        }
    }
}

void KeyboardLightEffects::Mode14(std::span<LedColor> leds) {
    const int variant = static_cast<int>(Mode14VariantOf(productId_));
    const Mode14Lines& lines = g_Mode14Lines[static_cast<std::size_t>(variant)];
    const auto& pairs = g_Mode14Pairs[static_cast<std::size_t>(variant)];
    const Mode14Keys keys = g_Mode14Keys[static_cast<std::size_t>(variant)];
    auto light = [&](BYTE k) {
        if (IsLedKey(k)) {
            fade_[k] = 255;
            if (Multi()) {
                off_[k] = static_cast<std::uint8_t>(Rand() % 192);
            }
        }
    };
    // One step per call: stage 0 lights one line per call until all lines have lit, 1 lights key
    // pairs, 2 seeds a ripple at the trigger key, 3 spreads it until the watch key lights, and the
    // default stage waits for that key to fade before returning to 0.
    switch (stage_) {
        case 0:
            for (int j = 0; j < lines.width; ++j) {
                light(lines.Key(phase_, j));
            }
            ++phase_;
            if (phase_ >= lines.lines) {
                phase_ = 0;
                stage_ = 1;
            }
            break;
        case 1:
            // phase_ runs 0-30, so phase_ % 16 takes pairs 0-15 and then 0-14; afterwards the
            // stage waits until fade_[72] has decayed to 0.
            if (phase_ <= 30) {
                const LedKeyPair& pair = pairs[static_cast<std::size_t>(phase_ % 16)];
                light(pair.first);
                light(pair.second);
                ++phase_;
            } else if (fade_[72] == 0) {
                phase_ = 0;
                stage_ = 2;
            }
            break;
        case 2:
            TriggerDotKey(keys.trigger, 1);
            stage_ = 3;
            break;
        case 3:
            LightDotPlanes();
            MoveDotPlanes();
            if (IsLedKey(keys.watch) && fade_[keys.watch] != 0) {
                stage_ = 4;
            }
            break;
        default:
            if (!IsLedKey(keys.watch) || fade_[keys.watch] == 0) {
                stage_ = 0;
                phase_ = 0;
            }
            break;
    }
    for (int k = 0; k < kLeds; ++k) {
        StepFade(k, 14);
        ShowFade(leds, k);
    }
}

// ---- music ----

void KeyboardLightEffects::SetAudioLevels(int mode, const int* levels, int count) {
    if (levels == nullptr) {
        return;
    }
    // Levels are copied and clamped before the lock is taken; entries past count stay 0 and a
    // count above kLevels is cut to kLevels.
    std::array<int, kLevels> in{};
    for (int i = 0; i < std::min(count, kLevels); ++i) {
        in[static_cast<std::size_t>(i)] = std::clamp(levels[i], 0, kMaxLevel);
    }
    std::lock_guard<std::mutex> lock(inputLock_);
    if (mode == 29 && audio_.AudioMode == 2) {
        // The beat style draws from the loudness summed over calls, not from the levels.
        int sum = 0;
        for (int x : in) {
            sum += Inverse(x);
        }
        // The padded zeros count as Inverse 600, the quiet end. An average of 600 adds 0 and an
        // average of 300 adds 25 - 12 = 13, so six such calls reach 78, pass 70 and queue a beat
        // input.
        beat_ += 25 - (sum / kLevels) * 25 / 600;
        inLevels_.fill(0);
        inLevelsFresh_ = true;
        if (beat_ > 70) {
            beat_ = 0;
            inputs_.push_back({51, 1, true});
        }
        return;
    }
    inLevels_ = in;
    inLevelsFresh_ = true;
}

// Louder gives smaller: after clamping, level 0 gives 600, 1000 gives 300 and 2000 gives 0; a q
// above 600 returns 500.
int KeyboardLightEffects::Inverse(int level) {
    const int x = std::clamp(level, 0, 3 * kMaxLevel);
    const int q = x * 600 / 2000;
    return q > 600 ? 500 : 600 - q;
}

Rgb KeyboardLightEffects::BarColour(int index) const {
    if (audio_.SevenColorFlags != 0) {
        return g_ColorWheel[static_cast<std::size_t>(index & 0xFF)];
    }
    return {audio_.FgColorR, audio_.FgColorG, audio_.FgColorB};
}

Rgb KeyboardLightEffects::Background() const {
    return {audio_.BkColorR, audio_.BkColorG, audio_.BkColorB};
}

void KeyboardLightEffects::Lit(std::span<LedColor> leds, int key, Rgb bar) {
    fade_[key] = 255;
    Show(leds, key, bar, L());
}

// Above fade 9 the bar shows at its fade level; at 9 or below the key shows the background, where
// a decaying bar ends.
void KeyboardLightEffects::Tail(std::span<LedColor> leds, int key, Rgb bar) {
    if (fade_[key] > 9) {
        Show(leds, key, bar, L(), fade_[key]);
    } else {
        Show(leds, key, Background(), L());
    }
}

void KeyboardLightEffects::Music(std::span<LedColor> leds) {
    switch (audio_.AudioMode) {
        case 0:
            MusicStyle0(leds);
            break;
        case 1:
            MusicStyle1(leds);
            break;
        case 2:
            MusicStyle2(leds);
            break;
        case 3:
            MusicStyle3(leds);
            break;
        case 4:
            MusicStyle4(leds);
            break;
        case 5:
            MusicStyle5(leds);
            break;
        case 6:
            MusicStyle6(leds);
            break;
        // Unknown styles return before levels_ is cleared.
        default:
            return;
    }
    // Each set of levels is drawn once.
    levels_.fill(0);
}

// Column bars from the bottom.
void KeyboardLightEffects::MusicStyle0(std::span<LedColor> leds) {
    int d = Step(192, 1);
    if (frameCount_ > 30) {
        frameCount_ = 0;
        phase2_ = CQuenmarkUSBDevice::StepPosition(info_.Fx, 25, phase2_, 1);
    }
    ++frameCount_;
    for (int c = 0; c < kColumns; ++c) {
        // Bar start row: Inverse 300 gives (300 + 100) × 6 / 600 = 4, so rows 4 and up light;
        // Inverse 600 gives 7 and Inverse 0 gives 1.
        const int t = (Inverse(levels_[static_cast<std::size_t>(c)]) + 100) * 6 / 600;
        d = (d + 10) % 192;
        const Rgb bar = BarColour(d);
        for (int r = 0; r < kRows; ++r) {
            const BYTE k = M0(c, r);
            if (!IsLedKey(k)) {
                continue;
            }
            // A key fades only once the key in the row above is dim, so a released bar decays from
            // the top row down.
            if (r == 0 || Dim(M0(c, r - 1), 10)) {
                StepFade(k, 29);
            }
            if (r >= t) {
                Lit(leds, k, bar);
            } else {
                Tail(leds, k, bar);
            }
        }
    }
}

// Bars from both sides of every row.
void KeyboardLightEffects::MusicStyle1(std::span<LedColor> leds) {
    Step(192, 1);
    phase2_ = CQuenmarkUSBDevice::StepPosition(info_.Fx, 25, phase2_, 1);
    int b = phase2_;
    for (int r = 0; r < kRows; ++r) {
        // b starts at phase2_ and moves 3 levels a row for the left bar; the right bar reads level
        // 11 + r.
        b = (b + 3) % 25;
        // Inverse 600 gives tl = (7200 + 1200) / 600 = 14, leaving columns 0-8 as tail; Inverse 0
        // gives 2, lighting columns 2-8. On the right, tr 2 lights columns 9-19 and tr 14 lights
        // none.
        const int tl = (Inverse(levels_[static_cast<std::size_t>(b)]) * 12 + 1200) / 600;
        const int tr = (Inverse(levels_[static_cast<std::size_t>(11 + r)]) * 12 + 1200) / 600;
        int e = phase_;
        for (int c = 0; c < kColumns; ++c) {
            e = (e + 7) % 192;
            const BYTE k = M0(c, r);
            if (!IsLedKey(k)) {
                continue;
            }
            const Rgb bar = BarColour(e);
            bool tail;
            // Each half fades inward from its outer edge, a key waiting for its outer neighbour to
            // dim.
            if (c <= 8) {
                if (c == 0 || Dim(M0(c - 1, r), 10)) {
                    StepFade(k, 29);
                }
                tail = c < tl;
            } else {
                if (c > 20 || Dim(M0(c + 1, r), 10)) {
                    StepFade(k, 29);
                }
                tail = c - 9 > 12 - tr;
            }
            if (tail) {
                Tail(leds, k, bar);
            } else {
                Lit(leds, k, bar);
            }
        }
    }
}

// Ripples fired by beats (SetAudioLevels).
void KeyboardLightEffects::MusicStyle2(std::span<LedColor> leds) {
    LightDotPlanes();
    MoveDotPlanes();
    for (int k = 0; k < kLeds; ++k) {
        StepFade(k, 29);
        off_[k] = static_cast<std::uint8_t>(off_[k] + 9 >= 192 ? 0 : off_[k] + 9);
        // Drawn through Tail with each key's drifting offset, so keys faded to 9 or below show the
        // background.
        Tail(leds, k, BarColour(off_[k]));
    }
}

// Rings round the centre key, more of them the louder.
void KeyboardLightEffects::MusicStyle3(std::span<LedColor> leds) {
    int sum = 0;
    for (int x : levels_) {
        sum += Inverse(x);
    }
    // limit runs from 20 at silence to 0 when loud and sets both the colour step and the lit
    // rings: average Inverse 300 gives limit 10, lighting rings 0-9 while the rest fade.
    const int limit = (sum / kLevels) * 20 / 600;
    int e = Step(192, limit);
    const RingList& rings = RingListOf(RingListId::Default);
    for (int i = 0; i < rings.rings; ++i) {
        e = (e + 9) % 192;
        for (int j = 0; j < rings.width; ++j) {
            const BYTE k = rings.Key(i, j);
            if (!IsLedKey(k)) {
                continue;
            }
            if (i < 20 - limit) {
                fade_[k] = 255;
                const Rgb w = g_ColorWheel[static_cast<std::size_t>(e)];
                Show(leds, k, w, L(), 255);
            } else {
                StepFade(k, 0);
            }
            if (static_cast<std::size_t>(k) < leds.size()) {
                // Alpha is the level scaled by fade: L() 200 and fade 128 give 100; keys beyond
                // leds are not written.
                leds[k].Alpha = static_cast<BYTE>((L() * fade_[k]) >> 8);
            }
        }
    }
}

// Column bars with falling peaks.
void KeyboardLightEffects::MusicStyle4(std::span<LedColor> leds) {
    Step(192, 1);
    if (frameCount_ > 10) {
        frameCount_ = 0;
        phase2_ = CQuenmarkUSBDevice::StepPosition(info_.Fx, 25, phase2_, 0);
    }
    ++frameCount_;
    int b = phase2_;
    for (int c = 0; c < kColumns; ++c) {
        b = (b + 1) % 25;
        // As in MusicStyle0, but the level comes from b, which starts at phase2_ and moves one
        // level per column.
        const int t = (Inverse(levels_[static_cast<std::size_t>(b)]) + 100) * 6 / 600;
        if (peaks_[static_cast<std::size_t>(c)] != 0 && Dim(M0(c, 5), 10)) {
            peaks_[static_cast<std::size_t>(c)] = 0;
        }
        for (int r = 0; r < kRows; ++r) {
            const BYTE k = M0(c, r);
            if (!IsLedKey(k)) {
                continue;
            }
            if (r == 0 || Dim(M0(c, r - 1), 5)) {
                StepFade(k, 29);
            }
            Tail(leds, k, BarColour(off_[k]));
            // The key is drawn before this check, so a new peak shows from the next call. Only the
            // first key at or past row t in a column takes it, and its glow falls row by row as
            // each key waits for the one above to dim past 5; the flag clears when row 5 is dim.
            if (r >= t && peaks_[static_cast<std::size_t>(c)] == 0) {
                fade_[k] = 255;
                peaks_[static_cast<std::size_t>(c)] = 1;
            }
        }
    }
}

namespace {

// Group levels: the sum of each group of consecutive levels, divided by 3.
template <std::size_t N>
std::array<int, N> Groups(const std::array<int, 25>& levels, const int (&sizes)[N]) {
    // Sizes {2, 3, 3, 4, 5, 7} cover levels 0-23: three levels of 300 give 900 / 3 = 300, seven
    // give 700. Levels after the last group are unused.
    std::array<int, N> out{};
    std::size_t at = 0;
    for (std::size_t g = 0; g < N; ++g) {
        int sum = 0;
        for (int i = 0; i < sizes[g]; ++i) {
            sum += levels[at++];
        }
        out[g] = sum / 3;
    }
    return out;
}

}  // namespace

// Row bars from the left.
void KeyboardLightEffects::MusicStyle5(std::span<LedColor> leds) {
    static constexpr int kSizes[6] = {2, 3, 3, 4, 5, 7};
    const auto groups = Groups(levels_, kSizes);
    Step(192, 1);
    phase2_ = CQuenmarkUSBDevice::StepPosition(info_.Fx, 8, phase2_, 1);
    for (int r = 0; r < kRows; ++r) {
        const int v = Inverse(groups[static_cast<std::size_t>(5 - r)]);
        // Row 0 reads the last group. Bar end column: v 600 gives 23 - 26 = -3, all tail; v 0
        // gives 23 - 3 = 20, lighting columns 0-20, fading from the right edge.
        const int t = 23 - (v * 23 + 2300) / 600;
        int e = phase_;
        for (int c = 0; c < kColumns; ++c) {
            e = (e + 3) % 192;
            const BYTE k = M0(c, r);
            if (!IsLedKey(k)) {
                continue;
            }
            if (c > 20 || Dim(M0(c + 1, r), 10)) {
                StepFade(k, 29);
            }
            if (c > t) {
                Tail(leds, k, BarColour(e));
            } else {
                Lit(leds, k, BarColour(e));
            }
        }
    }
}

// Row bars from alternate sides.
void KeyboardLightEffects::MusicStyle6(std::span<LedColor> leds) {
    static constexpr int kSizes[6] = {2, 2, 3, 4, 5, 5};
    const auto groups = Groups(levels_, kSizes);
    Step(192, 1);
    phase2_ = CQuenmarkUSBDevice::StepPosition(info_.Fx, 25, phase2_, 1);
    for (int r = 0; r < kRows; ++r) {
        // t runs from 23 at silence to 0 when loud. Odd rows light columns up to 23 - t and fade
        // from the right, even rows light from column t and fade from the left: t 11 lights 0-12
        // on odd rows and 11 onward on even rows.
        const int t = Inverse(groups[static_cast<std::size_t>(r)]) * 23 / 600;
        int e = phase_;
        for (int c = 0; c < kColumns; ++c) {
            const BYTE k = M0(c, r);
            if (!IsLedKey(k)) {
                continue;
            }
            bool tail;
            if (r % 2 == 1) {
                if (c > 20 || Dim(M0(c + 1, r), 10)) {
                    StepFade(k, 29);
                }
                tail = c > 23 - t;
            } else {
                if (c < 2 || Dim(M0(c - 1, r), 10)) {
                    StepFade(k, 29);
                }
                tail = c < t;
            }
            // The colour moves 2 per lit or still-visible key, so background keys use no colour
            // steps.
            const Rgb bar = BarColour(e);
            if (!tail) {
                Lit(leds, k, bar);
                e = (e + 2) % 192;
            } else {
                if (fade_[k] > 9) {
                    e = (e + 2) % 192;
                }
                Tail(leds, k, bar);
            }
        }
    }
}

}  // namespace devices
