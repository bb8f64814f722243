// The headset's light cycle on an open channel to the simulated headset: which modes run the
// user light sequence, when a speed row fires, the headset's own wave and ripple, and the light
// sync pausing everything.
#include <gtest/gtest.h>

#include "devices/LightEngineTables.h"
#include "devices/QuenmarkHS6533Device.h"
#include "platform/core/Tick.h"
#include "sim/SimHeadset.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/devices/LightTestSupport.h"

namespace {

using devices::CQuenmarkHS6533Device;
using namespace devtest;

std::string HeadsetPage() {
    return LightRowPage("QuenmarkHS6533Device", "hs6533", "hs6533_device_key_light", 600, 13);
}

LightInfo Light(int mode, int speed, int multi = 0, int fx = 1) {
    return UserLight(mode, speed, multi, fx);
}

class HeadsetLightTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        headset_ = sim::MakeSimHeadset();
        ASSERT_TRUE(bus_->Plug(headset_));
        DeviceMainStandIn& host = Host(HeadsetPage());
        dev_ = host.Find<CQuenmarkHS6533Device>(L"hs6533");
        ASSERT_NE(dev_, nullptr);
        ASSERT_NE(host.SetUpDevice(dev_, DeviceSetup::FromTables(3)), nullptr);
        ASSERT_TRUE(
            host.OpenCommandInterface(dev_, PathOf(headset_, sim::kHeadsetInterface, 0), false));
    }
    void TearDown() override {
        if (dev_ != nullptr) {
            dev_->StopLightThread();
        }
        SimDeviceTest::TearDown();
    }
    int CyclesUntilChange(int limit) { return devtest::CyclesUntilChange(*dev_, limit); }
    void Blank() {
        for (int i = 0; i < 13; ++i) {
            dev_->SetLedColor(i, {});
        }
    }

    std::shared_ptr<sim::SimHeadset> headset_;
    CQuenmarkHS6533Device* dev_ = nullptr;
};

TEST_F(HeadsetLightTest, SequenceModesRunTheUserSequence) {
    struct Case {
        const char* name;
        int mode;
        bool sequence;
    };
    const Case cases[] = {
        {"static", 3, false}, {"mode 5", 5, true}, {"mode 9", 9, true}, {"code 0x7E", 0x7E, true}};
    dev_->SetLightSequence({StaticStep(1, 2, 3)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blank();
        dev_->SetLightInfo(Light(c.mode, 4));
        dev_->LightCycle();
        const LedColor want = c.sequence ? LedColor{1, 2, 3, 255} : LedColor{200, 100, 50, 255};
        for (const LedColor& led : dev_->LedColours()) {
            EXPECT_EQ(led, want);
        }
    }
    // An empty sequence turns every LED off.
    dev_->SetLightSequence({});
    dev_->SetLightInfo(Light(5, 4));
    dev_->SetLedColor(4, {9, 9, 9, 255});
    dev_->LightCycle();
    for (const LedColor& led : dev_->LedColours()) {
        EXPECT_EQ(led, LedColor{});
    }
}

TEST_F(HeadsetLightTest, TheSequencesColourStepMovesOnEachPhaseWrap) {
    struct Case {
        const char* name;
        BYTE effect;
        BYTE colourStep;  // the entry's byte 8
        int wraps;        // phase wraps in 256 renders at the fastest speed
    };
    const Case cases[] = {
        {"breath wraps after 128", 0, 1, 2},
        {"static wraps after 9", 1, 2, 28},
        {"flash wraps after 128", 2, 3, 2},  // 3 moves on to 0
        {"wave leaves it alone", 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightSequenceStep step = StaticStep(10, 20, 30);
        step.light.SelectItem = c.effect;
        step.light.Reserved8 = c.colourStep;
        dev_->SetLightSequence({step});
        dev_->SetLightInfo(Light(5, 4));
        const BYTE moved = static_cast<BYTE>(c.colourStep == 3 ? 0 : c.colourStep + 1);
        // Start each case from phase 0 of the sequence.
        while (dev_->SequenceWorkingStep().light.SelectItem != c.effect ||
               dev_->SequenceWorkingStep().light.Reserved8 != moved) {
            if (c.wraps == 0) {
                break;
            }
            dev_->LightCycle();
        }
        int wraps = 0;
        for (int n = 0; n < 256; ++n) {
            dev_->LightCycle();
            const BYTE seen = dev_->SequenceWorkingStep().light.Reserved8;
            ASSERT_TRUE(seen == c.colourStep || seen == moved) << int(seen);
            wraps += seen == moved ? 1 : 0;
        }
        EXPECT_EQ(wraps, c.wraps);
    }
}

TEST_F(HeadsetLightTest, SpeedRowDecidesWhenTheEffectFires) {
    struct Case {
        int speed;
        int cycles;
    };
    // Rows read 8, 6, 4, 2, 1; a speed above 4 reads 0 and fires every cycle.
    const Case cases[] = {{0, 8}, {1, 6}, {2, 4}, {3, 2}, {4, 1}, {5, 1}, {9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        dev_->SetLightInfo(Light(3, 9));
        dev_->LightCycle();  // fires: the cycle counter starts again from 0
        dev_->SetLightInfo(Light(3, c.speed));
        Blank();
        EXPECT_EQ(CyclesUntilChange(20), c.cycles);
        if (c.cycles == 1) {
            Blank();
            EXPECT_EQ(CyclesUntilChange(1), 1);  // and again on the next cycle
        }
    }
}

// The cycles run one a light tick of 15.625 ms, as on the keyboard, mouse and pad.
TEST_F(HeadsetLightTest, TheSpeedRowCountsLightTicks) {
    for (const devtest::SpeedInterval& c : devtest::kSpectrumIntervals) {
        dev_->SetLightInfo(Light(1, c.speed));  // spectrum
        EXPECT_NEAR(devtest::MeanChangeInterval(*dev_, 3000), c.ms, 0.5) << "speed " << c.speed;
    }
}

TEST_F(HeadsetLightTest, WaveStepsItsOwnWay) {
    // Colourful: a wheel step of 1, 16 entries between LEDs.
    dev_->SetLightInfo(Light(0, 9, 1));
    dev_->LightCycle();
    auto leds = dev_->LedColours();
    const BYTE p = dev_->Phase();
    for (int i = 0; i < 13; ++i) {
        const devices::Rgb c = devices::g_ColorWheel[(p + 1 + 16 * i) % 192];
        EXPECT_EQ(leds[i], (LedColor{c.r, c.g, c.b, 255})) << i;
    }
    // One colour: a curve step of 3, 10 curve entries between LEDs.
    dev_->SetLightInfo(Light(0, 9, 0));
    dev_->LightCycle();
    leds = dev_->LedColours();
    const BYTE q = dev_->Phase();
    for (int i = 0; i < 13; ++i) {
        const BYTE curve = devices::g_BreathCurve[16 + (q + 10 * i) % 96];
        EXPECT_EQ(leds[i], (LedColor{200, 100, 50, static_cast<BYTE>(255 * curve >> 8)})) << i;
    }
}

TEST_F(HeadsetLightTest, RippleDrawsPairsAndLeavesOutTheMissingMembers) {
    dev_->SetLightInfo(Light(7, 9, 0));
    const LedColor marker{7, 7, 7, 7};
    dev_->SetLedColor(0, marker);
    for (int j = 0; j < 7; ++j) {
        dev_->SetFade(j, static_cast<BYTE>(250 - 20 * j));
    }
    dev_->LightCycle();
    const auto leds = dev_->LedColours();
    EXPECT_EQ(leds[0], marker);  // no pair holds LED 0
    // Pair j is LEDs j + 1 and 14 - j; fade j has taken its step first.
    for (int j = 0; j < 7; ++j) {
        const BYTE level = static_cast<BYTE>(255 * dev_->Fade(j) >> 8);
        const LedColor want{200, 100, 50, level};
        EXPECT_EQ(leds[j + 1], want) << "pair " << j;
        if (14 - j < 13) {
            EXPECT_EQ(leds[14 - j], want) << "pair " << j;
        }
    }
    EXPECT_EQ(dev_->RippleCounter(), 1);
}

TEST_F(HeadsetLightTest, LightSyncPausesEffectsAndOverlaysUntilTheNextRead) {
    dev_->SetLightInfo(Light(3, 9));
    std::vector<LightInfo> records(13);
    records[2].Present = 1;
    records[2].SelectItem = 4;  // overlay off
    dev_->SetLightRecords(records);
    dev_->CommandChannel().m_bLightSync = 1;
    Blank();
    dev_->SetLedColor(2, {5, 5, 5, 5});
    EXPECT_FALSE(dev_->LightCycle());
    EXPECT_EQ(dev_->GetLedColor(2), (LedColor{5, 5, 5, 5}));
    EXPECT_EQ(dev_->GetLedColor(0), LedColor{});

    dev_->ReadDeviceSettings();  // the device's own settings come back: the program leads again
    EXPECT_EQ(dev_->CommandChannel().m_bLightSync, 0);
    dev_->SetLightInfo(Light(3, 9));
    EXPECT_TRUE(dev_->LightCycle());
    EXPECT_EQ(dev_->GetLedColor(0), (LedColor{200, 100, 50, 255}));
    EXPECT_EQ(dev_->GetLedColor(2), LedColor{});  // the overlay ran after the effect
}

TEST_F(HeadsetLightTest, TheThreadDrivesTheLedsWhileTheChannelIsOpen) {
    dev_->SetLightInfo(Light(3, 9));
    Blank();
    dev_->StartLightThread();
    // The thread cycles once a light tick of the (virtual) clock.
    EXPECT_TRUE(WaitFor([&] {
        core::AdvanceVirtualClock(4);
        return dev_->GetLedColor(12).Red == 200;
    }));
    dev_->StopLightThread();
    EXPECT_FALSE(dev_->IsLightThreadRunning());
}

}  // namespace
