// The keyboard's light effects on their own: golden frames of the modes with a seeded generator
// (one table of mode, settings and frames to the LED bytes of chosen keys), the reactive keys of
// modes 7 and 25, the music styles at silence and at full level, the beat that fires a ripple,
// the start offsets and the dot planes. The LED colours start as a marker colour, so a key a
// frame must leave alone shows the marker.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/KeyboardLightEffects.h"
#include "devices/LightEngineTables.h"
#include "tables/KeyboardLightTables.h"
#include "tests/devices/LightTestSupport.h"

namespace {

using devices::KeyboardLightEffects;
using devices::Rgb;

constexpr LedColor kMarker{1, 2, 3, 4};

LightInfo Info(int mode, int multi = 0, int fx = 1, int light = 4) {
    return devtest::UserLight(mode, 4, multi, fx, light);
}

LedColor At(Rgb c, int alpha) {
    return {c.r, c.g, c.b, static_cast<BYTE>(alpha)};
}
LedColor Wheel(int i, int alpha = 255) {
    return At(devices::g_ColorWheel[static_cast<std::size_t>(i)], alpha);
}
LedColor Swapped(int i) {
    const Rgb w = devices::g_ColorWheel[static_cast<std::size_t>(i)];
    return {w.b, w.g, w.r, 255};
}

struct Fixture {
    KeyboardLightEffects fx;
    std::vector<LedColor> leds = std::vector<LedColor>(170, kMarker);

    explicit Fixture(const LightInfo& info, int productId = 186) {
        fx.Seed(7);
        fx.SetProductId(productId);
        fx.SetLightInfo(info);
        fx.Reset();
        fx.StartState(info.SelectItem);
        if (info.SelectItem == 24) {
            fx.ClearForSweep();  // as a profile entering the sweep does
        }
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            fx.DrainInputs();
            ASSERT_TRUE(fx.Render(fx.Info().SelectItem, leds));
        }
    }
    LedColor operator[](int k) const { return leds[static_cast<std::size_t>(k)]; }
};

// The first line of the sweep holding key k (-1 when none).
int SweepLineOf(int k) {
    for (int l = 0; l < g_SweepLineCount; ++l) {
        for (BYTE key : g_SweepLines[static_cast<std::size_t>(l)]) {
            if (key == k) {
                return l;
            }
        }
    }
    return -1;
}

struct Golden {
    std::string name;
    LightInfo info;
    int productId;
    int frames;
    std::vector<std::pair<int, LedColor>> expect;  // key, LED bytes after the frames
};

TEST(KeyboardLightEffects, GoldenFramesOfTheModes) {
    const Rgb rgb{200, 100, 50};
    // Mode 24: key 0 is swept by line 1 alone, so in frame 1; key 16 lies on no line and walks
    // the wheel from 0 by 3 a frame to entry 255, where it stays.
    ASSERT_EQ(1, SweepLineOf(0));
    ASSERT_EQ(-1, SweepLineOf(16));
    LightInfo zz2 = Info(17), zz0 = Info(17), zz4 = Info(17), zz1 = Info(17);
    zz2.ZZCCLedMode = 2;
    zz4.ZZCCLedMode = 4;
    zz1.ZZCCLedMode = 1;
    const std::vector<Golden> table = {
        // Mode 1: the phase after the step of frame 191 is 191, so column 0 (keys 84, 105)
        // shows entry 0 and column 1 (key 21) entry 7; backward, frame 1 steps 0 to 191.
        {"mode 1 forward",
         Info(1, 1, 1),
         186,
         191,
         {{84, Wheel(0)}, {105, Wheel(0)}, {21, Wheel(7)}}},
        {"mode 1 backward", Info(1, 1, 0), 186, 1, {{84, Wheel(0)}, {21, Wheel(7)}}},
        // Without MultiColor the wave: column 0 at curve entry (1 + 1) % 96 of frame 1.
        {"mode 1 wave", Info(1, 0, 1), 186, 1, {{84, At(rgb, 255 * devices::g_WaveCurve[2] >> 8)}}},
        // Mode 6 reveals one ring a frame: frame 1 the centre key only (red and blue exchanged),
        // ring 1 keeps the colour it had; frame 2 ring 1 too; frame 12 ring 11.
        {"mode 6 frame 1", Info(6, 1), 186, 1, {{51, Swapped(0)}, {30, kMarker}, {0, kMarker}}},
        {"mode 6 frame 2",
         Info(6, 1),
         186,
         2,
         {{51, Swapped(0)}, {30, Swapped(14)}, {72, Swapped(14)}}},
        {"mode 6 plain", Info(6, 0), 186, 1, {{0, At(rgb, 255)}, {169, At(rgb, 255)}}},
        // Mode 17: the ZZCC mode picks one colour for every LED.
        {"mode 17 zzcc 2", zz2, 186, 1, {{0, At({0, 255, 18}, 255)}, {120, At({0, 255, 18}, 255)}}},
        {"mode 17 zzcc 0", zz0, 186, 1, {{0, At({255, 0, 85}, 255)}}},
        {"mode 17 zzcc 4", zz4, 186, 1, {{0, At({255, 0, 85}, 255)}}},
        {"mode 17 zzcc 1", zz1, 186, 1, {{0, At({255, 176, 0}, 255)}}},
        // Mode 21: frame 1 lights the cursor's first key (254), stepped once (214).
        {"mode 21 first key",
         Info(21),
         186,
         1,
         {{g_CursorPath[0], At(rgb, 255 * 214 >> 8)}, {g_CursorPath[1], At(rgb, 0)}}},
        // Mode 24 with MultiColor: swept in frame 1 shows entry 3, in frame 51 entry 153.
        {"mode 24 swept", Info(24, 1), 186, 1, {{0, Wheel(3)}}},
        {"mode 24 walked", Info(24, 1), 186, 51, {{0, Wheel(153)}}},
        {"mode 24 to 255", Info(24, 1), 186, 85, {{16, Wheel(255)}}},
        {"mode 24 stays", Info(24, 1), 186, 120, {{16, At({0, 255, 0}, 255)}}},
        // Without MultiColor at L x 250 in its frame, dark 50 frames later.
        {"mode 24 fade", Info(24, 0), 186, 1, {{0, At(rgb, 255 * 250 >> 8)}}},
        {"mode 24 nearly dark", Info(24, 0), 186, 50, {{0, At(rgb, 255 * 5 >> 8)}}},
        {"mode 24 dark", Info(24, 0), 186, 51, {{0, At(rgb, 0)}}},
        // Half brightness scales every colour's brightness.
        {"mode 11 half", Info(11, 0, 1, 2), 186, 1, {{0, Wheel(34, 128)}, {5, Wheel(7, 128)}}},
    };
    for (const Golden& g : table) {
        SCOPED_TRACE(g.name);
        Fixture f(g.info, g.productId);
        f.Frames(g.frames);
        for (const auto& [key, bytes] : g.expect) {
            const LedColor got = f[key];
            EXPECT_EQ(bytes, got) << "key " << key << ": " << int(got.Red) << " " << int(got.Green)
                                  << " " << int(got.Blue) << " " << int(got.Alpha);
        }
    }
}

TEST(KeyboardLightEffects, RingRevealDrawsOnlyTheRingsItsListHolds) {
    // Twelve rings of the Default list are all drawn after 12 frames; the 8 rings of product
    // 201's list after 20 frames, and no key outside them.
    for (const auto& [product, list, frames] :
         {std::tuple{186, RingListId::Default, 12}, std::tuple{201, RingListId::P201, 20}}) {
        Fixture f(Info(6, 1), product);
        f.Frames(frames);
        const RingList& rings = RingListOf(list);
        std::vector<bool> onRing(170, false);
        for (int i = 0; i < rings.rings; ++i) {
            for (int j = 0; j < rings.width; ++j) {
                const BYTE k = rings.Key(i, j);
                if (IsLedKey(k)) {
                    onRing[k] = true;
                    EXPECT_EQ(Swapped(14 * i), f[k])
                        << product << " ring " << i << " key " << int(k);
                }
            }
        }
        for (int k = 0; k < 170; ++k) {
            if (!onRing[static_cast<std::size_t>(k)]) {
                EXPECT_EQ(kMarker, f[k]) << product << " key " << k;
            }
        }
    }
}

TEST(KeyboardLightEffects, Mode14RunsItsFiveStagesAndStartsOver) {
    // Stage 0 lights a line a frame (20 lines; 15 for the T59 variant), stage 1 the pairs for 31
    // frames and waits for key 72 to go dark, stage 2 seeds the ripple, 3 waits for the watch key
    // to light, 4 for it to go dark, then stage 0 again.
    for (const auto& [product, lines] : {std::pair{186, 20}, std::pair{194, 15}}) {
        SCOPED_TRACE(product);
        Fixture f(Info(14), product);
        f.Frames(lines - 1);
        EXPECT_EQ(0, f.fx.Stage());
        f.Frames(1);
        EXPECT_EQ(1, f.fx.Stage());
        std::vector<int> visited{1};
        for (int n = 0; n < 2000 && visited.size() < 6; ++n) {
            f.Frames(1);
            if (f.fx.Stage() != visited.back()) {
                visited.push_back(f.fx.Stage());
            }
        }
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 0, 1}), visited);
    }
    // Frame 1 lights line 0's keys: 255 stepped once by the fade (215).
    Fixture f(Info(14), 186);
    f.Frames(1);
    const Mode14Lines& lines = g_Mode14Lines[0];
    for (int j = 0; j < lines.width; ++j) {
        const BYTE k = lines.Key(0, j);
        if (IsLedKey(k)) {
            EXPECT_EQ(215, f.fx.Fade(k)) << int(k);
            EXPECT_EQ((LedColor{200, 100, 50, 255 * 215 >> 8}), f[k]);
        }
    }
}

TEST(KeyboardLightEffects, Mode21NeedsOneHundredSeventyOneFramesACycle) {
    Fixture f(Info(21, 0, 1));
    f.Frames(170);
    EXPECT_EQ(170, f.fx.Phase());
    f.Frames(1);
    EXPECT_EQ(0, f.fx.Phase());
    // Backward the cursor goes from 0 to 170 and down again.
    Fixture b(Info(21, 0, 0));
    b.Frames(1);
    EXPECT_EQ(170, b.fx.Phase());
    b.Frames(1);
    EXPECT_EQ(169, b.fx.Phase());
}

TEST(KeyboardLightEffects, Mode7HoldsTheLowerOfTwoPressedKeysAndFadesTheOther) {
    Fixture f(Info(7));
    f.fx.PostKeyEvent(60, 1);
    f.fx.PostKeyEvent(40, 1);
    f.Frames(10);
    EXPECT_EQ(1, f.fx.KeyState(40));
    EXPECT_EQ(255, f.fx.Fade(40));
    EXPECT_EQ(2, f.fx.KeyState(60));
    EXPECT_EQ(255 - 9 * 5, f.fx.Fade(60));
    EXPECT_EQ((LedColor{200, 100, 50, 254}), f[40]);
    // The release of the held key starts its fade of 5 a frame.
    f.fx.PostKeyEvent(40, 2);
    f.Frames(1);
    EXPECT_EQ(250, f.fx.Fade(40));
    // Mode 5 starts nothing.
    Fixture five(Info(5));
    five.fx.PostKeyEvent(40, 1);
    five.fx.DrainInputs();
    EXPECT_EQ(0, five.fx.Fade(40));
    EXPECT_EQ(0, five.fx.KeyState(40));
}

TEST(KeyboardLightEffects, Mode25LightsAHeldKeyAndItsNeighbours) {
    // Key 51 sits at column 10, row 2 of the Default matrix; above it 30 and 7, below 72 and 93,
    // left 50 (and 49 two columns away), right 52 (and 53).
    struct Case {
        int key;
        int afterPress;
        int afterRelease;
    };
    const std::vector<Case> cases = {
        {51, 255, 255}, {30, 150, 135}, {72, 150, 135}, {7, 90, 0},  {93, 90, 0}, {50, 150, 135},
        {52, 150, 135}, {29, 90, 0},    {73, 90, 0},    {49, 60, 0}, {53, 60, 0}, {0, 0, 0},
    };
    Fixture f(Info(25));
    f.fx.TriggerKeyEffect(51, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(c.afterPress, f.fx.Fade(c.key)) << "press, key " << c.key;
    }
    f.fx.TriggerKeyEffect(51, 2);
    for (const Case& c : cases) {
        EXPECT_EQ(c.afterRelease, f.fx.Fade(c.key)) << "release, key " << c.key;
    }
    EXPECT_EQ(2, f.fx.KeyState(51));

    // A press next to a held key: its release leaves keys next to the held one alone, and dims
    // the others.
    Fixture g(Info(25));
    g.fx.TriggerKeyEffect(51, 1);
    g.fx.TriggerKeyEffect(52, 1);
    const int before50 = g.fx.Fade(50);
    g.fx.TriggerKeyEffect(52, 2);
    EXPECT_EQ(before50, g.fx.Fade(50));
    EXPECT_EQ(0, g.fx.Fade(54));  // two to the right of 52, three from 51
    EXPECT_EQ(1, g.fx.KeyState(51));
}

TEST(KeyboardLightEffects, MusicStylesAtSilenceAndFullLevel) {
    AudioLightSettings audio{};
    audio.FgColorR = 10;
    audio.FgColorG = 20;
    audio.FgColorB = 30;
    audio.BkColorR = 1;
    audio.BkColorG = 1;
    audio.BkColorB = 1;
    const std::vector<int> silence(25, 0), full(25, 2000);
    // Style 0: column 10 holds keys 7, 30, 51, 72, 93 in rows 0-4. Full level lights rows 1-5
    // in the bar colour; row 0 and every row at silence show the background.
    // Style 3: full level lights all twelve rings of the Default list, silence none.
    struct Case {
        int style;
        const std::vector<int>* levels;
        std::vector<std::pair<int, bool>> lit;  // key, lit at full brightness
    };
    const std::vector<Case> cases = {
        {0, &full, {{7, false}, {30, true}, {51, true}, {72, true}, {93, true}}},
        {0, &silence, {{7, false}, {30, false}, {51, false}, {93, false}}},
        {3, &full, {{51, true}, {30, true}, {RingListOf(RingListId::Default).Key(11, 0), true}}},
        {3, &silence, {{51, false}, {30, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Fixture f(Info(29));
        audio.AudioMode = static_cast<BYTE>(c.style);
        f.fx.SetAudioLight(audio);
        f.fx.SetAudioLevels(29, c.levels->data(), 500);
        f.Frames(1);
        for (const auto& [key, lit] : c.lit) {
            EXPECT_EQ(lit ? 255 : 0, f.fx.Fade(key)) << key;
            if (c.style == 0) {
                const LedColor want = lit ? LedColor{10, 20, 30, 255} : LedColor{1, 1, 1, 255};
                EXPECT_EQ(want, f[key]) << key;
            }
        }
        // The levels are drawn once.
        EXPECT_EQ(0, f.fx.Level(10));
    }
}

TEST(KeyboardLightEffects, LoudMusicFiresARippleFromKey51OnTheEleventhCall) {
    AudioLightSettings audio{};
    audio.AudioMode = 2;
    Fixture f(Info(29));
    f.fx.SetAudioLight(audio);
    const std::vector<int> loud(25, 500), silence(25, 0);
    f.fx.SetAudioLevels(29, silence.data(), 500);
    EXPECT_EQ(0, f.fx.BeatAccumulator());
    for (int call = 1; call <= 10; ++call) {
        f.fx.SetAudioLevels(29, loud.data(), 500);
    }
    EXPECT_EQ(70, f.fx.BeatAccumulator());
    f.fx.DrainInputs();
    EXPECT_EQ(0, f.fx.Plane(0, 10));
    f.fx.SetAudioLevels(29, loud.data(), 500);
    EXPECT_EQ(0, f.fx.BeatAccumulator());
    f.fx.DrainInputs();
    // Key 51: column 10, row 2, in all four planes.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(1 << 2, f.fx.Plane(p, 10)) << p;
    }
    // Levels from another program are clamped: a huge or negative level neither overflows nor
    // counts as louder than 2000.
    Fixture g(Info(29));
    g.fx.SetAudioLight(audio);
    const std::vector<int> wild(25, 2000000000), negative(25, -5);
    g.fx.SetAudioLevels(29, wild.data(), 500);
    EXPECT_EQ(25, g.fx.BeatAccumulator());
    g.fx.SetAudioLevels(29, negative.data(), 25);
    EXPECT_EQ(25, g.fx.BeatAccumulator());
}

TEST(KeyboardLightEffects, StartOffsetsAndDotPlanes) {
    KeyboardLightEffects fx;
    fx.InitLedColourOffsets();
    for (const auto& [led, offset] :
         {std::pair{0, 33}, {4, 165}, {5, 6}, {62, 159}, {63, 192}, {64, 33}}) {
        EXPECT_EQ(offset, fx.Offset(led)) << led;
    }
    // A dot in plane 0 at column 5, row 3 moves to column 4 row 3 and column 5 row 2.
    fx.SetPlaneBit(0, 5, 3);
    fx.MoveDotPlanes();
    for (int c = 0; c < 23; ++c) {
        const int expect = c == 4 ? 1 << 3 : c == 5 ? 1 << 2 : 0;
        EXPECT_EQ(expect, fx.Plane(0, c)) << c;
    }
    // Mode 9's seeds run only sideways: after one frame the vertical planes are empty.
    Fixture f(Info(9));
    f.fx.PostKeyEvent(51, 1);
    f.Frames(1);
    EXPECT_EQ(0, f.fx.Plane(0, 10) | f.fx.Plane(2, 10) | f.fx.Plane(0, 9) | f.fx.Plane(2, 11));
    EXPECT_EQ(1 << 2, f.fx.Plane(1, 11));
    EXPECT_EQ(1 << 2, f.fx.Plane(3, 9));
    EXPECT_EQ(255 - 40, f.fx.Fade(51));
}

}  // namespace
