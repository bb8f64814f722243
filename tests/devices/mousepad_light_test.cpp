// The mouse pad's light cycle on an open channel to the simulated pad: which step each mode runs,
// the pad's own wave, the ripple and reactive pacing, the light sync pausing everything, and the
// light state staying whole while the UI thread changes it under a running light thread.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "devices/LightEngineTables.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "platform/core/Tick.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/devices/LightTestSupport.h"

namespace {

using devices::CQuenmarkMousePadDevice;
using namespace devtest;

std::string PadPage() {
    return LightRowPage("QuenmarkMousePadDevice", "pad", "mousepad_device_key_light", 640, 15);
}

LightInfo Light(int mode, int speed, int multi = 0, int fx = 1) {
    return UserLight(mode, speed, multi, fx);
}

class MousePadLightTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        pad_ = sim::MakeSimMousePad();
        ASSERT_TRUE(bus_->Plug(pad_));
        DeviceMainStandIn& host = Host(PadPage());
        dev_ = host.Find<CQuenmarkMousePadDevice>(L"pad");
        ASSERT_NE(dev_, nullptr);
        ASSERT_NE(host.SetUpDevice(dev_, DeviceSetup::FromTables(2)), nullptr);
        ASSERT_TRUE(host.OpenCommandInterface(
            dev_, PathOf(pad_, 1, sim::SimCommandHidDevice::kCommandCollection), false));
    }
    void TearDown() override {
        if (dev_ != nullptr) {
            dev_->StopLightThread();
        }
        SimDeviceTest::TearDown();
    }
    void Blank() {
        for (int i = 0; i < 15; ++i) {
            dev_->SetLedColor(i, {});
        }
    }
    std::vector<BYTE> Orders() {
        std::vector<BYTE> out;
        for (int i = 0; i < 23; ++i) {
            out.push_back(dev_->Order(i));
        }
        return out;
    }

    std::shared_ptr<sim::SimCommandHidDevice> pad_;
    CQuenmarkMousePadDevice* dev_ = nullptr;
};

// The cycles run one a light tick of 15.625 ms, as on the keyboard, mouse and headset.
TEST_F(MousePadLightTest, TheSpeedRowCountsLightTicks) {
    for (const SpeedInterval& c : kSpectrumIntervals) {
        dev_->SetLightInfo(Light(1, c.speed));  // spectrum
        EXPECT_NEAR(MeanChangeInterval(*dev_, 3000), c.ms, 0.5) << "speed " << c.speed;
    }
}

TEST_F(MousePadLightTest, EachModeRunsItsStep) {
    const LedColor sequence{1, 2, 3, 255};
    const LedColor colour{200, 100, 50, 255};
    struct Case {
        const char* name;
        int mode;
        // What one cycle at the fastest speed leaves on every LED (empty: the LEDs differ).
        std::optional<LedColor> every;
    };
    const Case cases[] = {
        {"wave", 0, std::nullopt},
        {"static", 3, colour},
        {"reactive: unlit LEDs go dark", 6, LedColor{200, 100, 50, 0}},
        {"off", 8, LedColor{}},
        {"mode 5 is the user sequence", 5, sequence},
        {"mode 9 is the user sequence", 9, sequence},
        {"an unknown code is the user sequence", 0x7E, sequence},
    };
    dev_->SetLightSequence({StaticStep(1, 2, 3)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blank();
        dev_->SetLightInfo(Light(c.mode, 4));
        for (int i = 0; i < 15; ++i) {
            dev_->SetFade(i, 0);
        }
        ASSERT_TRUE(dev_->LightCycle());
        const std::vector<LedColor> leds = dev_->LedColours();
        if (c.every) {
            for (const LedColor& led : leds) {
                EXPECT_EQ(led, *c.every);
            }
        } else {
            EXPECT_GT(std::set<BYTE>({leds[0].Alpha, leds[3].Alpha, leds[6].Alpha}).size(), 1u);
        }
    }
}

TEST_F(MousePadLightTest, WaveRunsOverEveryLedAndWrapsItsFirstIndex) {
    struct Case {
        const char* name;
        int multi;
        int fx;
        BYTE start;
        int limit;  // 96 on the curve, 192 on the wheel
    };
    // Backwards from position 0 the step lands on the last position, whose next index is one
    // past the table: it wraps to the table's first entry.
    const Case cases[] = {
        {"curve, backwards from 0", 0, 0, 0, 96},
        {"curve, forwards", 0, 1, 40, 96},
        {"wheel, backwards from 0", 1, 0, 0, 192},
        {"wheel, forwards", 1, 1, 150, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev_->SetLightInfo(Light(0, 4, c.multi, c.fx));
        // Spectrum leaves the position where it wants it, then the wave steps once.
        dev_->SetLightInfo(Light(1, 4, c.multi, c.fx));
        while (dev_->Phase() != static_cast<BYTE>(c.fx ? c.start - 1 : c.start)) {
            dev_->LightCycle();
        }
        dev_->SetLightInfo(Light(0, 4, c.multi, c.fx));
        dev_->LightCycle();
        const int position = dev_->Phase();
        EXPECT_EQ(position, c.fx ? c.start : (c.start == 0 ? c.limit - 1 : c.start - 1));
        const std::vector<LedColor> leds = dev_->LedColours();
        ASSERT_EQ(leds.size(), 15u);
        for (int i = 0; i < 15; ++i) {
            const int index = (position + 1 + 7 * i) % c.limit;
            const LedColor want =
                c.multi ? LedColor{devices::g_ColorWheel[index].r, devices::g_ColorWheel[index].g,
                                   devices::g_ColorWheel[index].b, 255}
                        : LedColor{200, 100, 50,
                                   static_cast<BYTE>(255 * devices::g_WaveCurve[index] / 256)};
            EXPECT_EQ(leds[i], want) << "LED " << i;
        }
    }
}

TEST_F(MousePadLightTest, RippleAndReactiveRotateEverySecondFrameAndFadeEveryFrame) {
    struct Case {
        const char* name;
        int mode;
        int fx;
        // The order buffer after one rotation of a lone flag at entry 0.
        int litAfterRotation;
    };
    const Case cases[] = {
        {"ripple turns the first 8 towards the front", 7, 1, 7},
        {"ripple with the direction clear turns them towards the end", 7, 0, 1},
        {"reactive with the direction set turns all 23 towards the end", 6, 1, 1},
        {"reactive with the direction clear turns them towards the front", 6, 0, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev_->SetLightInfo(Light(c.mode, 4, 0, c.fx));
        for (int i = 0; i < 23; ++i) {
            dev_->SetOrder(i, i == 0 ? 1 : 0);
        }
        for (int i = 0; i < 15; ++i) {
            dev_->SetFade(i, 200);
        }
        // Let the frame toggle reach its turn: rotations come on every second frame.
        while (dev_->RippleCounter() != 2) {
            dev_->LightCycle();
            for (int i = 0; i < 23; ++i) {
                dev_->SetOrder(i, i == 0 ? 1 : 0);
            }
        }
        std::vector<int> rotations;
        dev_->SetFade(3, 250);
        for (int frame = 1; frame <= 6; ++frame) {
            const std::vector<BYTE> before = Orders();
            const BYTE fadeBefore = dev_->Fade(3);
            dev_->LightCycle();
            if (Orders() != before) {
                rotations.push_back(frame);
            }
            // Fade 3 is never triggered (no flag reaches entry 3 here): it falls on every frame.
            EXPECT_LT(dev_->Fade(3), fadeBefore) << "frame " << frame;
        }
        EXPECT_EQ(rotations, (std::vector<int>{1, 3, 5}));
        // A single rotation from a lone flag at entry 0: where it went shows the direction.
        for (int i = 0; i < 23; ++i) {
            dev_->SetOrder(i, i == 0 ? 1 : 0);
        }
        while (dev_->RippleCounter() != 2) {
            dev_->LightCycle();
            for (int i = 0; i < 23; ++i) {
                dev_->SetOrder(i, i == 0 ? 1 : 0);
            }
        }
        dev_->LightCycle();
        EXPECT_EQ(dev_->Order(c.litAfterRotation), 1);
    }
}

TEST_F(MousePadLightTest, APadWithoutAPageRunsEveryModeOnNoLeds) {
    // The same pad bound to no page: no LEDs, so every pair and fade index is out of reach.
    auto* bare = new CQuenmarkMousePadDevice;
    static_cast<CContainerUI*>(host_->pm().GetRoot())->Add(bare);
    bare->SetLedCount(15);
    bare->InitDeviceControls();
    ASSERT_EQ(bare->GetLedCount(), 0);
    ASSERT_TRUE(host_->OpenCommandInterface(
        bare, PathOf(pad_, 1, sim::SimCommandHidDevice::kCommandCollection), false));
    std::vector<LightInfo> records(15);
    records[3].Present = 1;
    bare->SetLightRecords(records);
    for (int mode = 0; mode <= 9; ++mode) {
        for (int fx = 0; fx <= 1; ++fx) {
            SCOPED_TRACE(mode);
            bare->SetLightInfo(Light(mode, 4, 1, fx));
            for (int n = 0; n < 4; ++n) {
                EXPECT_TRUE(bare->LightCycle());
            }
            EXPECT_TRUE(bare->LedColours().empty());
            bare->UpdateLightFrame();
        }
    }
    bare->TriggerKeyFade();
    EXPECT_EQ(bare->Fade(0), 0);
}

TEST_F(MousePadLightTest, LightSyncPausesEffectsAndOverlaysUntilTheNextRead) {
    dev_->SetLightInfo(Light(3, 4));
    std::vector<LightInfo> records(15);
    records[2].Present = 1;
    records[2].SelectItem = 4;  // overlay off
    dev_->SetLightRecords(records);
    dev_->CommandChannel().m_bLightSync = 1;
    Blank();
    dev_->SetLedColor(2, {5, 5, 5, 5});
    EXPECT_FALSE(dev_->LightCycle());
    EXPECT_EQ(dev_->GetLedColor(2), (LedColor{5, 5, 5, 5}));
    EXPECT_EQ(dev_->GetLedColor(0), LedColor{});

    dev_->ReadDeviceSettings();  // the pad's own settings come back: the program leads again
    EXPECT_EQ(dev_->CommandChannel().m_bLightSync, 0);
    dev_->SetLightInfo(Light(3, 4));
    EXPECT_TRUE(dev_->LightCycle());
    EXPECT_EQ(dev_->GetLedColor(0), (LedColor{200, 100, 50, 255}));
    EXPECT_EQ(dev_->GetLedColor(2), LedColor{});  // the overlay ran after the effect
}

TEST_F(MousePadLightTest, TheThreadSeesOneLightStateWhileThePageChangesIt) {
    // Two static states whose fields differ everywhere: a cycle reading half of one and half of
    // the other would draw a colour or brightness neither holds.
    const TwoLightStates s = DistinctStaticStates(Light(3, 4));
    dev_->SetLightInfo(s.a);
    dev_->StartLightThread();
    // The thread cycles once a light tick of the (virtual) clock.
    ASSERT_TRUE(WaitFor([&] {
        core::AdvanceVirtualClock(4);
        return dev_->GetLedColor(0) == s.drawnA;
    }));
    ASSERT_TRUE(EveryReadHoldsOneState(*dev_, s, 10000, 15, [] { core::AdvanceVirtualClock(1); }));
    dev_->StopLightThread();
    EXPECT_FALSE(dev_->IsLightThreadRunning());
    // The block the thread reads followed every change.
    EXPECT_EQ(dev_->SettingsBlock().Block()[6], 255);
    EXPECT_EQ(dev_->SettingsBlock().Brightness(), 4);
}

}  // namespace
