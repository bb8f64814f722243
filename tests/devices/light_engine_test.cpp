// The software lighting of the device base on the virtual clock: the position step, the fade
// runs, the base effects, the light sequence stepper and the per-LED overlays, with the ranges
// that files and devices may break.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "devices/LightEngineTables.h"
#include "devices/QuenmarkUSBDevice.h"
#include "platform/core/Tick.h"

namespace {

using devices::CQuenmarkUSBDevice;
using devices::g_BreathCurve;
using devices::g_ColorWheel;
using devices::g_FourColours;

class LightEngine : public ::testing::Test {
protected:
    void SetUp() override {
        core::EnableVirtualClock(5'000'000);
        dev.SetLedCount(4);
    }
    void TearDown() override { core::DisableVirtualClock(); }

    LightInfo State(BYTE mode, BYTE light, BYTE speed, BYTE fx, BYTE multi, BYTE r = 10,
                    BYTE g = 20, BYTE b = 30) {
        LightInfo li{};
        li.SelectItem = mode;
        li.Light = light;
        li.Speed = speed;
        li.Fx = fx;
        li.MultiColor = multi;
        li.Red = r;
        li.Green = g;
        li.Blue = b;
        return li;
    }
    static LightSequenceStep Step(BYTE effect, int timeMs, BYTE speed = 4, BYTE multi = 0) {
        LightSequenceStep s;
        s.light.SelectItem = effect;
        s.light.Light = 4;
        s.light.Speed = speed;
        s.light.MultiColor = multi;
        s.light.Red = 200;
        s.light.Green = 100;
        s.light.Blue = 50;
        s.time = timeMs;
        return s;
    }
    static LightInfo Record(BYTE mode, BYTE speed = 0, BYTE present = 1) {
        LightInfo r{};
        r.SelectItem = mode;
        r.Light = 4;
        r.Speed = speed;
        r.Red = 1;
        r.Green = 2;
        r.Blue = 3;
        r.Present = present;
        return r;
    }

    CQuenmarkUSBDevice dev;
};

TEST_F(LightEngine, StepPositionWrapsAtTheLimitBothWays) {
    struct Case {
        BYTE forward, limit, position, step, expected;
    };
    const Case cases[] = {
        {1, 128, 127, 1, 0}, {1, 128, 126, 1, 127}, {0, 192, 0, 1, 191}, {0, 128, 0, 1, 127},
        {1, 192, 191, 1, 0}, {0, 192, 5, 1, 4},     {1, 192, 250, 1, 0}, {0, 128, 190, 1, 127},
        {1, 96, 90, 12, 0},  {0, 96, 6, 12, 84},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected,
                  CQuenmarkUSBDevice::StepPosition(c.forward, c.limit, c.position, c.step))
            << int(c.forward) << " " << int(c.limit) << " " << int(c.position) << " "
            << int(c.step);
    }
}

TEST_F(LightEngine, FadeRunsFrom255ByEffect) {
    struct Case {
        BYTE effect;
        std::vector<int> run;  // the first values, then it reaches 0 one by one
    };
    const Case cases[] = {
        {0, {255, 215, 175, 135, 95, 65, 35, 20, 12, 11, 10}},
        {29, {255, 210, 165, 120, 85, 60, 50, 40, 30, 25, 20, 15, 14, 13}},
        {7, {255, 215, 175, 135, 95, 65, 35, 25, 17, 9, 8, 7}},
    };
    for (const Case& c : cases) {
        dev.SetFade(3, 255);
        for (std::size_t i = 0; i < c.run.size(); ++i) {
            EXPECT_EQ(c.run[i], dev.Fade(3)) << "effect " << int(c.effect) << " step " << i;
            dev.StepLedFade(3, c.effect);
        }
        for (int i = 0; i < 300; ++i) {
            dev.StepLedFade(3, c.effect);
        }
        EXPECT_EQ(0, dev.Fade(3));
    }
    dev.StepLedFade(200, 0);  // beyond the per-LED state: nothing
}

TEST_F(LightEngine, BreathShowsThirteenWheelColoursPerCycle) {
    dev.SetLightInfo(State(5, 4, 0, 1, 1));
    std::vector<int> indexes;
    for (int frame = 0; frame < 128 * 14; ++frame) {
        dev.LightEffectBreath();
        if (dev.Phase() == 0) {
            indexes.push_back(dev.ColourStep());
            const LedColor c = dev.GetLedColor(0);
            const auto& w = g_ColorWheel[dev.ColourStep()];
            EXPECT_EQ(w.r, c.Red);
            EXPECT_EQ(w.g, c.Green);
            EXPECT_EQ(0, c.Alpha);  // the curve's first step
        }
    }
    const std::vector<int> expected = {16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 0, 16};
    EXPECT_EQ(expected, indexes);
    // Halfway through a breath the level is the curve's top times the brightness.
    dev.SetLightInfo(State(5, 2, 0, 1, 0));
    while (dev.Phase() != 63) {
        dev.LightEffectBreath();
    }
    EXPECT_EQ(g_BreathCurve[63] * 128 / 256, dev.GetLedColor(2).Alpha);
    EXPECT_EQ(10, dev.GetLedColor(2).Red);
}

TEST_F(LightEngine, FlashTogglesOnTheClockAndMovesSixteenColoursPerToggle) {
    // Speed 2: a half-period of 4 x 200 ms.
    dev.SetLightInfo(State(23, 4, 2, 0, 1));
    dev.LightEffectFlash();
    const BYTE first = dev.FlashOn();
    const BYTE firstColour = dev.ColourStep();
    core::AdvanceVirtualClock(799);
    dev.LightEffectFlash();
    EXPECT_EQ(first, dev.FlashOn());
    core::AdvanceVirtualClock(1);
    dev.LightEffectFlash();
    EXPECT_NE(first, dev.FlashOn());
    EXPECT_EQ((firstColour + 16) % 192, dev.ColourStep());
    const LedColor c = dev.GetLedColor(1);
    if (dev.FlashOn()) {
        EXPECT_EQ(g_ColorWheel[dev.ColourStep()].g, c.Green);
        EXPECT_EQ(255, c.Alpha);
    } else {
        EXPECT_EQ((LedColor{0, 0, 0, 0}), c);
    }
    // Two on phases lie 32 wheel entries apart.
    core::AdvanceVirtualClock(800);
    dev.LightEffectFlash();
    EXPECT_EQ((firstColour + 32) % 192, dev.ColourStep());
}

TEST_F(LightEngine, SpeedsAndLevelsFromFilesAreClamped) {
    // A speed past the table's columns runs on every tick; a level past 4 is full brightness.
    dev.SetLightInfo(State(23, 200, 250, 0, 0));
    dev.LightEffectFlash();
    const BYTE on = dev.FlashOn();
    dev.LightEffectFlash();
    EXPECT_NE(on, dev.FlashOn());
    dev.LightEffectStatic();
    EXPECT_EQ(255, dev.GetLedColor(0).Alpha);
    // The four-colour effects start from a colour step another effect left beyond 3.
    dev.SetLightInfo(State(5, 4, 0, 1, 1));
    for (int i = 0; i < 128 * 3; ++i) {
        dev.LightEffectBreath();
    }
    ASSERT_GT(dev.ColourStep(), 3);
    dev.LightEffectBreathFourColour();
    EXPECT_LE(dev.ColourStep(), 3);
    const LedColor c = dev.GetLedColor(0);
    EXPECT_EQ(g_FourColours[dev.ColourStep()].g, c.Green);
}

TEST_F(LightEngine, StepperRunsTheSequence) {
    // Empty: every LED off.
    dev.SetLedColor(0, {9, 9, 9, 9});
    dev.StepLightSequence();
    EXPECT_EQ((LedColor{0, 0, 0, 0}), dev.GetLedColor(0));

    // Effect 3 draws nothing.
    dev.SetLedColor(0, {9, 9, 9, 9});
    dev.SetLightSequence({Step(3, 100)});
    dev.StepLightSequence();
    EXPECT_EQ((LedColor{9, 9, 9, 9}), dev.GetLedColor(0));

    // A static step of 100 ms, then a spectrum step; the first call takes the start.
    dev.SetLightSequence({Step(1, 100), Step(5, 100)});
    dev.StepLightSequence();
    EXPECT_EQ((LedColor{200, 100, 50, 255}), dev.GetLedColor(0));
    core::AdvanceVirtualClock(100);
    dev.StepLightSequence();  // exactly the duration: still the static step
    EXPECT_EQ((LedColor{200, 100, 50, 255}), dev.GetLedColor(0));
    core::AdvanceVirtualClock(1);
    dev.StepLightSequence();  // strictly more: the spectrum step is next
    dev.StepLightSequence();
    const LedColor spectrum = dev.GetLedColor(0);
    EXPECT_NE((LedColor{200, 100, 50, 255}), spectrum);
    core::AdvanceVirtualClock(101);
    dev.StepLightSequence();  // past the last step: back to the first
    dev.StepLightSequence();
    EXPECT_EQ((LedColor{200, 100, 50, 255}), dev.GetLedColor(0));
}

TEST_F(LightEngine, BreathAfterAWaveNeverReadsPastTheCurve) {
    // Wave steps carry the shared phase up to 191; the breath step that follows wraps it.
    dev.SetLightSequence({Step(4, 50), Step(0, 50)});
    for (int i = 0; i < 400; ++i) {
        dev.StepLightSequence();
        if (i % 40 == 0) {
            core::AdvanceVirtualClock(51);
        }
    }
    SUCCEED();  // UBSan and ASan watch the table reads
}

TEST_F(LightEngine, TwoDevicesOfOneClassStepApart) {
    CQuenmarkUSBDevice other;
    other.SetLedCount(4);
    dev.SetLightSequence({Step(5, 100000, 9)});
    other.SetLightSequence({Step(5, 100000, 9)});
    for (int i = 0; i < 10; ++i) {
        dev.StepLightSequence();
    }
    other.StepLightSequence();
    // Speed 9: every call moves the phase by one; the other device saw one call.
    EXPECT_EQ(g_ColorWheel[10].g, dev.GetLedColor(0).Green);
    EXPECT_EQ(g_ColorWheel[1].g, other.GetLedColor(0).Green);
}

TEST_F(LightEngine, OverlaysPaintPresentRecordsInOrder) {
    dev.SetLedCount(6);
    dev.SetLightInfo(State(6, 4, 0, 0, 0));  // the frame under the overlays: 10, 20, 30
    std::vector<LightInfo> records = {Record(1),    Record(4),    Record(1, 0, 0),
                                      Record(3, 4), Record(2, 4), Record(9)};
    dev.SetLightRecords(records);
    dev.LightEffectStatic();
    dev.ApplyKeyOverlays();
    EXPECT_EQ((LedColor{1, 2, 3, 255}), dev.GetLedColor(0));     // static
    EXPECT_EQ((LedColor{0, 0, 0, 0}), dev.GetLedColor(1));       // off
    EXPECT_EQ((LedColor{10, 20, 30, 255}), dev.GetLedColor(2));  // not present: untouched
    EXPECT_EQ(255, dev.GetLedColor(3).Alpha);                    // spectrum at full level
    EXPECT_EQ((LedColor{10, 20, 30, 255}), dev.GetLedColor(5));  // unknown mode
    // The flash overlay looks at the mode only and flips on its half-period (speed 4: 200 ms).
    const LedColor before = dev.GetLedColor(4);
    core::AdvanceVirtualClock(200);
    dev.ApplyKeyOverlays();
    EXPECT_NE(before, dev.GetLedColor(4));
}

TEST_F(LightEngine, OverlayBreathColourRunsRoundTheWheel) {
    LightInfo breath = Record(0, 4);
    breath.MultiColor = 1;
    dev.SetLightRecords({breath});
    // Speed 4 moves the phase by 8 a pass: one breath is 16 passes and moves the colour on by one
    // wheel entry. After entry 191 the colour starts again at entry 0.
    auto wheelAfter = [&](int breaths) {
        dev.SetLightRecords({breath});  // the reset runs the first pass
        for (int pass = 1; pass < 16 * breaths; ++pass) {
            dev.ApplyKeyOverlays();
        }
        return dev.GetLedColor(0);
    };
    struct Case {
        int breaths;
        int entry;
    };
    for (const Case& c : {Case{1, 1}, Case{191, 191}, Case{192, 0}, Case{193, 1}}) {
        const LedColor led = wheelAfter(c.breaths);
        const auto& w = g_ColorWheel[static_cast<std::size_t>(c.entry)];
        EXPECT_EQ((LedColor{w.r, w.g, w.b, 0}), led) << c.breaths << " breaths";
    }
}

TEST_F(LightEngine, TheFrameReadsWhileALightThreadWrites) {
    // A light thread writes every LED while the UI thread takes frames and reloads the records;
    // the LED table may even change size between two set-ups without a torn read.
    dev.SetLedCount(170);
    dev.SetLightInfo(State(5, 4, 9, 1, 1));
    std::atomic<bool> stop{false};
    std::thread light([&] {
        while (!stop) {
            dev.LightEffectBreath();
            dev.ApplyKeyOverlays();
        }
    });
    for (int i = 0; i < 200; ++i) {
        const std::vector<LedColor> frame = dev.LedColours();
        ASSERT_TRUE(frame.size() == 170 || frame.size() == 60);
        dev.UpdateLightFrame();
        dev.SetLightRecords(
            std::vector<LightInfo>(static_cast<std::size_t>(i % 170), Record(i % 5)));
        if (i == 100) {
            dev.SetLedCount(60);
        }
    }
    stop = true;
    light.join();
    EXPECT_EQ(60u, dev.LedColours().size());
}

TEST_F(LightEngine, RotationsAndTriggers) {
    for (int i = 0; i < 23; ++i) {
        dev.SetOrder(i, static_cast<BYTE>(i + 1));
    }
    dev.RotateLightBuffer(true);
    EXPECT_EQ(23, dev.Order(0));
    EXPECT_EQ(1, dev.Order(1));
    dev.RotateLightBuffer(false);
    EXPECT_EQ(1, dev.Order(0));
    dev.RotateLedOrder(8, true);
    EXPECT_EQ(8, dev.Order(0));
    EXPECT_EQ(9, dev.Order(8));
    dev.RotateLedOrder(99, false);  // capped at 23: the whole buffer
    EXPECT_EQ(1, dev.Order(0));
    EXPECT_EQ(9, dev.Order(7));
    EXPECT_EQ(8, dev.Order(22));
    dev.ClearLightBuffers();
    dev.SetOrder(2, 1);
    dev.SetOrder(9, 1);
    dev.TriggerKeyFade();
    EXPECT_EQ(255, dev.Fade(2));
    EXPECT_EQ(0, dev.Fade(9));  // only entries 0-8
    EXPECT_EQ(0, dev.Fade(0));
}

}  // namespace
