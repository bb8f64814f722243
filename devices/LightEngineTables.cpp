/*
 * Builds the read-only lighting tables at compile time: the colour wheel from two 32-step ramps,
 * the breath and wave curves by mirroring a rising half, and the speed tables from five-entry rows
 * padded with zeros. The light, overlay and mouse tables all start from the same Uniform rows and
 * differ only where a row is overridden.
 */
#include "devices/LightEngineTables.h"

namespace devices {

namespace {

constexpr std::array<BYTE, 32> kUp = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                                      44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                                      140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<BYTE, 32> kDown = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                                        114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                                        29,  24,  20,  16,  12,  8,   6,   4,   2,   0};

// Each of the six 32-entry segments holds one channel at 255, another at 0, and ramps the third:
// segment 1 is (kDown[k], 255, 0), so entry 32 is (248, 255, 0) and entry 63 is (0, 255, 0).
// Entries 192-255 copy 0-63, so any BYTE index stays in range.
constexpr std::array<Rgb, 256> MakeWheel() {
    std::array<Rgb, 256> w{};
    for (int k = 0; k < 32; ++k) {
        w[k] = {255, kUp[k], 0};
        w[32 + k] = {kDown[k], 255, 0};
        w[64 + k] = {0, 255, kUp[k]};
        w[96 + k] = {0, kDown[k], 255};
        w[128 + k] = {kUp[k], 0, 255};
        w[160 + k] = {255, 0, kDown[k]};
    }
    for (int i = 192; i < 256; ++i) {
        w[i] = w[i - 192];
    }
    return w;
}

constexpr std::array<BYTE, 64> kBreathRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

constexpr std::array<BYTE, 48> kWaveRise = {
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// Each rise value is written twice, at i and at its mirror 2N-1-i, so the peak fills two adjacent
// entries: in the breath curve, entries 63 and 64 are both 255.
template <std::size_t N>
constexpr std::array<BYTE, 2 * N> Mirror(const std::array<BYTE, N>& rise) {
    std::array<BYTE, 2 * N> c{};
    for (std::size_t i = 0; i < N; ++i) {
        c[i] = rise[i];
        c[2 * N - 1 - i] = rise[i];
    }
    return c;
}

// Only the first five columns get values. The other ten stay 0, so a speed clamped into 5-14 reads
// a zero threshold.
constexpr std::array<BYTE, 15> Row(BYTE a, BYTE b, BYTE c, BYTE d, BYTE e) {
    return {a, b, c, d, e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

constexpr SpeedTable Uniform() {
    SpeedTable t{};
    for (auto& row : t) {
        row = Row(8, 6, 4, 2, 1);
    }
    return t;
}

constexpr SpeedTable MouseTicks() {
    SpeedTable t = Uniform();
    t[5] = Row(16, 12, 8, 4, 2);
    return t;
}

constexpr std::array<std::array<BYTE, 15>, 31> KeyboardTicks() {
    std::array<std::array<BYTE, 15>, 31> t{};
    for (auto& row : t) {
        row = Row(10, 8, 5, 3, 1);
    }
    // Only rows 9 and 30 differ from the common row, and row 30 sets just its first column.
    t[9] = Row(10, 8, 5, 3, 2);
    t[30] = Row(1, 0, 0, 0, 0);
    return t;
}

}  // namespace

const std::array<Rgb, 256> g_ColorWheel = MakeWheel();
const std::array<Rgb, 4> g_FourColours = {Rgb{0, 255, 180}, Rgb{0, 255, 0}, Rgb{255, 255, 255},
                                          Rgb{255, 0, 0}};
const std::array<BYTE, 128> g_BreathCurve = Mirror(kBreathRise);
const std::array<BYTE, 96> g_WaveCurve = Mirror(kWaveRise);
const SpeedTable g_MouseLightTicks = MouseTicks();
const SpeedTable g_LightTicks = Uniform();
const SpeedTable g_OverlayTicks = Uniform();
const std::array<std::array<BYTE, 15>, 31> g_LightTickTable = KeyboardTicks();

}  // namespace devices
