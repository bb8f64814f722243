// The light tick, the keyboard light thread's pacing on the virtual clock, and the packing of the
// keyboard's light frames and custom-colour pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "devices/KeyboardLightFrame.h"
#include "devices/LightTick.h"
#include "platform/core/Tick.h"

namespace {

using devices::KeyboardLightTicker;
using Action = KeyboardLightTicker::Action;

class VirtualClock : public ::testing::Test {
protected:
    void SetUp() override { core::EnableVirtualClock(1000); }
    void TearDown() override { core::DisableVirtualClock(); }
};

// The keyboard light thread as it runs: a pass whenever a light tick began, the clock moving a
// millisecond at a time for ms; the times (ms from the start) at which the ticker gave `wanted`.
std::vector<std::uint64_t> ActionTimes(int mode, int speed, int ms,
                                       Action wanted = Action::Render) {
    KeyboardLightTicker ticker;
    ticker.Start();
    devices::LightTickClock clock;
    const std::uint64_t start = core::TickCount64();
    clock.Start(start);
    std::vector<std::uint64_t> out;
    for (int t = 0; t < ms; ++t) {
        core::AdvanceVirtualClock(1);
        const unsigned ticks = clock.Take(core::TickCount64());
        if (ticks > 0 && ticker.Pass(ticks, mode, speed) == wanted) {
            out.push_back(core::TickCount64() - start);
        }
    }
    return out;
}

// The mean time between renders over the run, in ms.
double MeanInterval(const std::vector<std::uint64_t>& times) {
    return times.size() < 2 ? 0.0
                            : static_cast<double>(times.back() - times.front()) /
                                  static_cast<double>(times.size() - 1);
}

TEST(LightTick, TicksBeginEvery15625MicrosecondsAndTheThreadSleepsUntilTheNext) {
    devices::LightTickClock clock;
    clock.Start(1000);
    EXPECT_EQ(clock.UntilNext(1000), 16u);  // the first tick begins at 15.625 ms
    EXPECT_EQ(clock.Take(1015), 0u);
    EXPECT_EQ(clock.UntilNext(1015), 1u);
    EXPECT_EQ(clock.Take(1016), 1u);
    EXPECT_EQ(clock.UntilNext(1016), 16u);  // tick 2 at 31.25 ms: the 32nd
    EXPECT_EQ(clock.Take(1016), 0u);
    EXPECT_EQ(clock.Take(2000), 63u) << "64 ticks a second";
    EXPECT_EQ(clock.Take(1000 + 64'000), 64u * 64u - 64u) << "after a long wait, every tick";
}

// The speed thresholds count light ticks of 15.625 ms: with speed 0 a built-in mode renders every
// 10 ticks (156.25 ms), as the effects were made to run.
TEST_F(VirtualClock, ModesRenderAtTheirThresholdInLightTicks) {
    struct Case {
        int mode;
        int speed;
        double intervalMs;  // threshold x 15.625
    };
    const Case cases[] = {
        {1, 0, 156.25},  {1, 1, 125.0},    {1, 2, 78.125}, {1, 3, 46.875},
        {1, 4, 15.625},  {5, 0, 156.25},   {4, 2, 78.125}, {9, 4, 31.25},  // row 9 ends in 2
        {29, 0, 31.25},  {29, 4, 31.25},    // music: every 2nd tick at any speed
        {26, 2, 78.125},                    // the four-colour breath reads row 5
        {30, 0, 15.625}, {30, 3, 15.625},   // external colour: every tick
        {1, 7, 15.625},  {1, 200, 15.625},  // speeds past 4 render every tick
    };
    for (const Case& c : cases) {
        const std::vector<std::uint64_t> times = ActionTimes(c.mode, c.speed, 5000);
        EXPECT_NEAR(MeanInterval(times), c.intervalMs, 0.5)
            << "mode " << c.mode << " speed " << c.speed;
        // Each interval is the threshold's time to within the clock's millisecond.
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(times[i] - times[i - 1]), c.intervalMs, 1.0)
                << "mode " << c.mode << " speed " << c.speed << " render " << i;
        }
    }
}

// The light thread sleeps until its next pass that draws: the render of the mode's threshold, or
// the next tick for a sequence.
TEST(KeyboardLightTicker, SaysHowManyTicksUntilItsNextRenderOrStep) {
    KeyboardLightTicker ticker;
    ticker.Start();
    EXPECT_EQ(ticker.TicksToNext(1, 0), 10);
    EXPECT_EQ(ticker.Pass(3, 1, 0), Action::None);
    EXPECT_EQ(ticker.TicksToNext(1, 0), 7);
    EXPECT_EQ(ticker.TicksToNext(1, 4), 1) << "a render is already due";
    EXPECT_EQ(ticker.Pass(7, 1, 0), Action::Render);
    EXPECT_EQ(ticker.TicksToNext(1, 0), 10);
    EXPECT_EQ(ticker.TicksToNext(29, 0), 2);
    EXPECT_EQ(ticker.TicksToNext(0, 0), 1);
    EXPECT_EQ(ticker.TicksToNext(31, 2), 1);
    EXPECT_EQ(ticker.TicksToNext(30, 3), 1);
}

TEST_F(VirtualClock, SequencesStepOnEveryTick) {
    for (int mode : {0, 31, 200}) {
        EXPECT_NEAR(MeanInterval(ActionTimes(mode, 0, 2000, Action::Sequence)), 15.625, 0.5)
            << mode;
        EXPECT_TRUE(ActionTimes(mode, 0, 500).empty()) << mode;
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
