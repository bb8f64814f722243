// The keyboard light thread's pacing on the virtual clock, and the packing of the keyboard's
// light frames and custom-colour pages.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "devices/KeyboardLightFrame.h"
#include "platform/core/Tick.h"

namespace {

using devices::KeyboardLightTicker;
using Action = KeyboardLightTicker::Action;

class VirtualClock : public ::testing::Test {
protected:
    void SetUp() override { core::EnableVirtualClock(1000); }
    void TearDown() override { core::DisableVirtualClock(); }
};

// The passes (1-based) among `passes` in which the ticker rendered, the clock moving stepMs
// before every pass.
std::vector<int> RenderedPasses(int mode, int speed, int passes, int stepMs,
                                Action wanted = Action::Render) {
    KeyboardLightTicker ticker;
    ticker.Start(core::GetTickCount());
    std::vector<int> out;
    for (int n = 1; n <= passes; ++n) {
        core::AdvanceVirtualClock(static_cast<std::uint64_t>(stepMs));
        if (ticker.Pass(core::GetTickCount(), mode, speed) == wanted) {
            out.push_back(n);
        }
    }
    return out;
}

TEST_F(VirtualClock, ModesRenderAtTheirSpeedsThreshold) {
    struct Case {
        int mode;
        int speed;
        int stepMs;  // clock movement before each pass
        std::vector<int> rendered;
    };
    const std::vector<Case> cases = {
        // A tick counts when the clock moved 2 ms or more: speed 0 every 10th tick.
        {1, 0, 2, {10, 20, 30}},
        {1, 0, 1, {20}},  // 1 ms passes: every other pass counts
        {1, 4, 2, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
        {9, 4, 2, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
        {29, 0, 2, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
        {29, 4, 2, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
        {5, 1, 2, {8, 16, 24}},
        {26, 2, 2, {5, 10, 15, 20, 25, 30}},  // the four-colour breath reads row 5
        {30, 0, 2, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rendered, RenderedPasses(c.mode, c.speed, 30, c.stepMs))
            << "mode " << c.mode << " speed " << c.speed << " step " << c.stepMs;
    }
}

TEST_F(VirtualClock, FastSpeedsRenderEveryPassAndSequencesStepEveryPass) {
    const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Speeds 5-14 (and a larger one from the keyboard, counted as 14) render even when the
    // clock stands still.
    for (int speed : {5, 9, 14, 15, 200}) {
        EXPECT_EQ(all, RenderedPasses(1, speed, 10, 0)) << speed;
    }
    for (int mode : {0, 31, 200}) {
        EXPECT_EQ(all, RenderedPasses(mode, 0, 10, 0, Action::Sequence)) << mode;
        EXPECT_TRUE(RenderedPasses(mode, 0, 10, 2).empty()) << mode;
    }
}

TEST(KeyboardFrame, PacksByPositionScaledAndSkipsPositionsPastThePage) {
    std::vector<LedColor> leds(170, LedColor{0, 0, 0, 0});
    leds[0] = {200, 100, 50, 128};
    leds[1] = {255, 255, 255, 255};
    leds[2] = {9, 9, 9, 255};
    leds[3] = {7, 7, 7, 255};
    leds[4] = {5, 5, 5, 255};
    // Key 0 at position 2, key 1 at 169 (the last whole one), key 2 at 170 and key 3 at 200
    // (past the page), key 4 without an LED.
    const std::map<BYTE, BYTE> positions = {{0, 2}, {1, 169}, {2, 170}, {3, 200}, {4, 255}};
    const devices::KeyboardFrame scaled = devices::PackKeyboardFrame(leds, positions, true);
    EXPECT_EQ((std::vector<BYTE>{100, 50, 25}),
              std::vector<BYTE>(scaled.begin() + 6, scaled.begin() + 9));
    EXPECT_EQ((std::vector<BYTE>{254, 254, 254}),
              std::vector<BYTE>(scaled.begin() + 507, scaled.begin() + 510));
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        if ((i < 6 || i >= 9) && (i < 507 || i >= 510)) {
            EXPECT_EQ(0, scaled[i]) << i;
        }
    }
    const devices::KeyboardFrame plain = devices::PackKeyboardFrame(leds, positions, false);
    EXPECT_EQ((std::vector<BYTE>{200, 100, 50}),
              std::vector<BYTE>(plain.begin() + 6, plain.begin() + 9));
    // Read back: keys with a position take the page's colour at full brightness.
    std::vector<LedColor> back(170, LedColor{1, 1, 1, 1});
    devices::UnpackKeyboardFrame(plain, positions, back);
    EXPECT_EQ((LedColor{200, 100, 50, 255}), back[0]);
    EXPECT_EQ((LedColor{1, 1, 1, 1}), back[2]);
    EXPECT_EQ((LedColor{1, 1, 1, 1}), back[4]);
    // What is sent: at most 170 positions.
    for (const auto& [count, bytes] : {std::pair{0, 0}, {126, 378}, {170, 510}, {255, 510}}) {
        EXPECT_EQ(bytes, devices::KeyboardFrameBytes(count)) << count;
    }
}

TEST_F(VirtualClock, AFailedSendSkipsTheFramesOfTheNext200Ms) {
    devices::FrameBackoff backoff;
    EXPECT_TRUE(backoff.Ready(core::GetTickCount()));
    backoff.Result(0, core::GetTickCount());
    core::AdvanceVirtualClock(199);
    EXPECT_FALSE(backoff.Ready(core::GetTickCount()));
    core::AdvanceVirtualClock(1);
    EXPECT_TRUE(backoff.Ready(core::GetTickCount()));
    backoff.Result(1, core::GetTickCount());
    EXPECT_TRUE(backoff.Ready(core::GetTickCount()));
}

}  // namespace
