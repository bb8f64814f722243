// The mouse's light cycle on an open channel to the simulated mouse: which step each mode runs
// at which rate, the wave over the seven LED groups, the ripple fed by the order buffer, LED
// groups past the LED count, and the running light thread against the UI thread's changes and the
// mouse's reactive triggers.
#include <atomic>
#include <thread>

#include "devices/LightEngineTables.h"
#include "platform/core/Tick.h"
#include "tests/devices/LightTestSupport.h"
#include "tests/devices/MousePage.h"

namespace {

using namespace devices;
using devtest::MouseDeviceTest;

LightInfo Light(int mode, int speed, int multi = 0, int fx = 0) {
    return devtest::UserLight(mode, speed, multi, fx);
}

class MouseLightTest : public MouseDeviceTest {
protected:
    void SetUp() override {
        MouseDeviceTest::SetUp();
        Connect();
        dev_->StopLightThread();  // the tests run the cycles themselves
    }
    int CyclesUntilChange(int limit) { return devtest::CyclesUntilChange(*dev_, limit); }
    void Paint(LedColor c) {
        for (unsigned i = 0; i < 15; ++i) {
            dev_->SetLedColor(i, c);
        }
    }
};

TEST_F(MouseLightTest, EachModeRunsItsStepAtItsRowsRate) {
    struct Case {
        int mode;
        int speed;
        int cycles;   // until the LEDs change
        LedColor to;  // every LED afterwards
    };
    const LedColor off{0, 0, 0, 0};
    const LedColor lit{200, 100, 50, 255};
    const Case cases[] = {
        {3, 4, 1, lit}, {3, 0, 8, lit}, {9, 0, 8, off}, {9, 3, 2, off}, {8, 4, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.speed);
        dev_->SetLightInfo(Light(c.mode, 9));
        dev_->LightCycle();  // fires: the counter starts again
        dev_->SetLightInfo(Light(c.mode, c.speed));
        Paint({1, 1, 1, 1});
        ASSERT_EQ(c.cycles, CyclesUntilChange(20));
        if (c.mode != 8) {
            for (const LedColor& led : dev_->LedColours()) {
                EXPECT_EQ(c.to, led);
            }
        }
    }
    // The user's sequences (modes 10 and up) step on every pass.
    LightSequenceStep step{};
    step.light = Light(1, 4);  // static
    step.light.Red = 7;
    step.time = 100000;
    dev_->SetLightSequence({step});
    dev_->SetLightInfo(Light(12, 0));
    Paint({1, 1, 1, 1});
    EXPECT_EQ(1, CyclesUntilChange(1));
    EXPECT_EQ(7, dev_->LedColours()[14].Red);
    // Nothing runs while the light sync owns the LEDs or the channel is closed.
    dev_->CommandChannel().m_bLightSync = 1;
    EXPECT_FALSE(dev_->LightCycle());
    dev_->CommandChannel().m_bLightSync = 0;
    host_->CloseCommandInterface(dev_);
    EXPECT_FALSE(dev_->LightCycle());
}

// The speed rows count light ticks of 15.625 ms, as on the keyboard, pad and headset.
TEST_F(MouseLightTest, TheSpeedRowCountsLightTicks) {
    for (const devtest::SpeedInterval& c : devtest::kSpectrumIntervals) {
        dev_->SetLightInfo(Light(1, c.speed));  // spectrum
        EXPECT_NEAR(devtest::MeanChangeInterval(*dev_, 3000), c.ms, 0.5) << "speed " << c.speed;
    }
}

TEST_F(MouseLightTest, TheWaveMovesAcrossTheSevenGroups) {
    dev_->SetLightInfo(Light(0, 4));
    dev_->LightEffectWave();
    const std::vector<LedColor> leds = dev_->LedColours();
    // Group g is LEDs {g, 13 - g}, the innermost also LED 14; each group 7 curve steps on.
    for (int g = 0; g < 7; ++g) {
        const LedColor& outer = leds[static_cast<std::size_t>(g)];
        EXPECT_EQ(outer, leds[static_cast<std::size_t>(13 - g)]) << g;
        EXPECT_EQ(200, outer.Red);
        const int index = (dev_->Phase() + 1 + 7 * g) % 96;
        EXPECT_EQ(255 * g_WaveCurve[static_cast<std::size_t>(index)] / 256, outer.Alpha) << g;
    }
    EXPECT_EQ(leds[6], leds[14]);
    // With fewer LEDs than the groups name, the wave stays inside them.
    dev_->SetLedCount(10);
    EXPECT_EQ(10, dev_->LightEffectWave());
    EXPECT_EQ(10, dev_->LightEffectRipple());
    EXPECT_EQ(10u, dev_->LedColours().size());
    dev_->SetLedCount(0);  // a page without LEDs
    EXPECT_EQ(0, dev_->LightEffectWave());
    EXPECT_EQ(0, dev_->LightEffectRipple());
    EXPECT_EQ(0, dev_->LightEffectReactive());
}

TEST_F(MouseLightTest, TheRippleStartsAtTheFirstGroupAfterAModeChange) {
    dev_->SetLightInfo(Light(5, 4));
    EXPECT_EQ(1, dev_->Order(0)) << "a new mode starts the wave";
    dev_->LightEffectRipple();
    std::vector<LedColor> leds = dev_->LedColours();
    EXPECT_GT(leds[0].Alpha, 0);
    EXPECT_EQ(leds[0], leds[13]);
    for (int led : {1, 6, 7, 12, 14}) {
        EXPECT_EQ(0, leds[static_cast<std::size_t>(led)].Alpha) << led;
    }
    // The flag walks the 23 entries of the order buffer and lights group 0 again.
    for (int frame = 1; frame < 23; ++frame) {
        dev_->LightEffectRipple();
    }
    EXPECT_EQ(1, dev_->Order(0));
    dev_->LightEffectRipple();
    EXPECT_EQ(215, dev_->Fade(0)) << "triggered, then one fade step";
    // The same mode again keeps the buffers as they are.
    dev_->SetLightInfo(Light(5, 3));
    EXPECT_EQ(1, dev_->Order(22));
    EXPECT_EQ(215, dev_->Fade(0));
}

TEST_F(MouseLightTest, TheRunningThreadSeesOneLightStateWhileTheUiThreadChangesIt) {
    // Two static states whose fields differ everywhere: a cycle reading half of one and half of
    // the other would draw a colour or brightness neither holds.
    const devtest::TwoLightStates s = devtest::DistinctStaticStates(Light(3, 4));
    dev_->SetLightInfo(s.a);
    ShowPicture(*entry_);  // its picture is seen: the thread draws
    dev_->StartLightThread();
    ASSERT_TRUE(WaitFor([&] {
        core::AdvanceVirtualClock(1);
        return dev_->GetLedColor(0) == s.drawnA;
    }));
    // The cycles count milliseconds.
    ASSERT_TRUE(
        devtest::EveryReadHoldsOneState(*dev_, s, 5000, 15, [] { core::AdvanceVirtualClock(1); }));

    // Every mode, colourful or not, in both directions, the page read again and the user's
    // sequence replaced, while the mouse keeps sending its reactive trigger.
    dev_->OpenHidDevice(NotifyPath(), CQuenmarkMouseDevice::kWiredNotify);
    ASSERT_TRUE(dev_->IsNotifyOpen(CQuenmarkMouseDevice::kWiredNotify));
    std::atomic<bool> triggering{true};
    std::thread triggers([&] {
        while (triggering) {
            mouse_.receiver->Notify(0x0403);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    LightSequenceStep step{};
    step.light = Light(0, 4, 1);
    step.time = 3;
    for (int round = 0; round < 4; ++round) {
        for (int mode = 0; mode <= 12; ++mode) {
            dev_->SetLightInfo(Light(mode, (mode + round) % 5, (mode + round) % 2, round % 2));
            if (mode == 10) {
                step.light.SelectItem = static_cast<BYTE>(round % 6);
                dev_->SetLightSequence({step, step});
            }
            for (int i = 0; i < 10; ++i) {
                core::AdvanceVirtualClock(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a cycle runs
            }
        }
        int slot = 0;
        EXPECT_EQ(1, dev_->ReadDeviceConfig(&slot));
        dev_->ApplyLightProfile();
    }
    triggering = false;
    triggers.join();
    dev_->StopLightThread();
    EXPECT_FALSE(dev_->IsLightThreadRunning());
    EXPECT_EQ(15u, dev_->LedColours().size());
}

}  // namespace
