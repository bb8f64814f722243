// Light sync over device lists of devices with channels open to simulated devices (keyboard,
// two mice behind their receivers, a third mouse never opened, a pad and the headset): which
// devices the same-mode button reaches and what they keep of their own, the steps under the
// virtual clock, the LED colours of every flagged device and the headset's light reports; the
// thread's loop and its stop, also a stop asked before the loop begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "devices/LightEngineTables.h"
#include "devices/LightTick.h"
#include "devices/QuenmarkHS6533Device.h"
#include "mainwnd/LightSync.h"
#include "platform/core/Debug.h"
#include "platform/core/Tick.h"
#include "platform/core/Worker.h"
#include "sim/SimHeadset.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/support/LightTicks.h"

namespace {

using devices::CQuenmarkUSBDevice;
using mainwnd::CycleStep;
using mainwnd::LightSync;
using mainwnd::LightSyncSetting;
using mainwnd::SharedDeviceLists;
using namespace devtest;

// CycleStep moves value by delta up or down under limit, as the table fixes it. Going up, reaching
// or passing the limit gives 0 (127+1 under 128, 176+16 under 192), and so does a value already at
// or above it (200, 255), while 175+16 under 192 stays 191. Going down below 0 or from above the
// limit gives limit minus delta (0-1 under 128 gives 127, 10-16 under 192 gives 176, 200-1 under
// 128 gives 127).
TEST(CycleStepTest, WrapsAtTheLimitBothWays) {
    struct Case {
        bool up;
        int limit, value, delta, expected;
    };
    const Case cases[] = {
        {true, 128, 0, 1, 1},      {true, 128, 126, 1, 127},  {true, 128, 127, 1, 0},
        {true, 192, 176, 16, 0},   {true, 192, 175, 16, 191}, {true, 192, 200, 1, 0},
        {true, 128, 255, 1, 0},    {false, 128, 1, 1, 0},     {false, 128, 0, 1, 127},
        {false, 128, 200, 1, 127}, {false, 192, 10, 16, 176},
    };
    for (const Case& c : cases) {
        // The values are cast to BYTE before the call, so the table's ints must fit in 0..255; the
        // streamed fields name the failing row.
        EXPECT_EQ(CycleStep(c.up, static_cast<BYTE>(c.limit), static_cast<BYTE>(c.value),
                            static_cast<BYTE>(c.delta)),
                  c.expected)
            << c.up << " " << c.limit << " " << c.value << " " << c.delta;
    }
}

// Five USB device entries and one headset entry, 20 high each, in one vertical layout; the names
// are the ones SetUp looks up, so each must stay unique.
std::string SyncPage() {
    std::string page = "<VerticalLayout>";
    for (const char* name : {"kb", "m1", "m2", "m3", "pad"}) {
        page += std::string("<QuenmarkUSBDevice name=\"") + name + "\" height=\"20\"/>";
    }
    page += "<QuenmarkHS6533Device name=\"hs\" height=\"20\"/></VerticalLayout>";
    return page;
}

// Every light made here carries the colour 200, 100, 50; the colour expectations below, such as
// the headset's 199, 99, 49, are traced from these values.
LightInfo Light(int mode, int brightness = 4, int speed = 0, int fx = 1, int multi = 0) {
    LightInfo l{};
    l.SelectItem = static_cast<BYTE>(mode);
    l.Light = static_cast<BYTE>(brightness);
    l.Speed = static_cast<BYTE>(speed);
    l.Fx = static_cast<BYTE>(fx);
    l.MultiColor = static_cast<BYTE>(multi);
    l.Red = 200;
    l.Green = 100;
    l.Blue = 50;
    return l;
}

// Builds the page and plugs the simulated devices. Each device control gets its table row, LED
// count and kind, and command channels open for all but m3. One set of device lists is shared with
// the LightSync under test.
class LightSyncTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        DeviceMainStandIn& host = Host(SyncPage());
        kb_ = host.Find<CQuenmarkUSBDevice>(L"kb");
        m1_ = host.Find<CQuenmarkUSBDevice>(L"m1");
        m2_ = host.Find<CQuenmarkUSBDevice>(L"m2");
        m3_ = host.Find<CQuenmarkUSBDevice>(L"m3");
        pad_ = host.Find<CQuenmarkUSBDevice>(L"pad");
        hs_ = host.Find<devices::CQuenmarkHS6533Device>(L"hs");
        ASSERT_TRUE(kb_ && m1_ && m2_ && m3_ && pad_ && hs_);

        keyboard_ = sim::MakeSimKeyboard();
        mouse1_ = sim::MakeSimMouse();
        mouse2_ = sim::MakeSimMouse();
        padSim_ = sim::MakeSimMousePad();
        headset_ = sim::MakeSimHeadset();
        // Both the keyboard's wired device and its receiver are plugged, but only the mice's
        // receivers; the headset goes on the bus after the loop.
        for (const auto& d :
             {keyboard_.wired, keyboard_.receiver, mouse1_.receiver, mouse2_.receiver, padSim_}) {
            ASSERT_TRUE(bus_->Plug(d));
        }
        ASSERT_TRUE(bus_->Plug(headset_));

        // The arguments are the table row, the LED count and the kind: the keyboard gets 16 LEDs,
        // each mouse 11, the pad 10 and the headset 13, the count the headset's LastFrame array
        // holds.
        SetUpOne(kb_, 1, 16, 1);
        SetUpOne(m1_, 0, 11, 2);
        SetUpOne(m2_, 0, 11, 2);
        SetUpOne(m3_, 0, 11, 2);
        SetUpOne(pad_, 2, 10, 3);
        SetUpOne(hs_, 3, 13, 7);
        // The last argument is true only for the two mice, whose paths run through their
        // receivers; m3 gets no channel at all.
        ASSERT_TRUE(host.OpenCommandInterface(
            kb_, PathOf(keyboard_.wired, keyboard_.wired->CommandInterface(), 4), false));
        ASSERT_TRUE(host.OpenCommandInterface(
            m1_, PathOf(mouse1_.receiver, mouse1_.receiver->CommandInterface(), 4), true));
        ASSERT_TRUE(host.OpenCommandInterface(
            m2_, PathOf(mouse2_.receiver, mouse2_.receiver->CommandInterface(), 4), true));
        ASSERT_TRUE(host.OpenCommandInterface(pad_, PathOf(padSim_, padSim_->CommandInterface(), 4),
                                              false));
        // The headset is reached on the simulator's own headset interface with index 0, not on a
        // CommandInterface with 4 as the others are.
        ASSERT_TRUE(
            host.OpenCommandInterface(hs_, PathOf(headset_, sim::kHeadsetInterface, 0), false));

        lists_ = std::make_shared<SharedDeviceLists>();
        // All six go into the lists, m3 too, so m3 being left out of the sync comes from its
        // unopened channel and not from the lists.
        for (CQuenmarkUSBDevice* d :
             {kb_, m1_, m2_, m3_, pad_, static_cast<CQuenmarkUSBDevice*>(hs_)}) {
            lists_->Add(d->GetDeviceType(), d);
        }
        sync_ = std::make_unique<LightSync>(lists_);
    }
    void TearDown() override {
        // The sync is dropped before the base tear-down, so it no longer refers to the devices
        // when they go.
        sync_.reset();
        SimDeviceTest::TearDown();
    }
    void SetUpOne(CQuenmarkUSBDevice* d, int row, int leds, int kind) {
        // Starts from the tables' row and overrides only the LED count. It asserts that the set-up
        // succeeded, then sets the kind with 0 as the second argument.
        DeviceSetup s = DeviceSetup::FromTables(row);
        s.ledCount = leds;
        ASSERT_NE(host_->SetUpDevice(d, s), nullptr);
        d->SetDeviceType(kind, 0);
    }
    std::vector<CQuenmarkUSBDevice*> All() const { return {kb_, m1_, m2_, m3_, pad_, hs_}; }
    static bool Flagged(CQuenmarkUSBDevice* d) {
        // Start marks each device it reaches through this atomic flag in the device's command
        // channel; the tests read it to see which devices take part.
        return d->CommandChannel().m_bLightSync.load() != 0;
    }
    // Passes (one a light tick) 2 ms of virtual time apart until a step ran; the number of
    // passes.
    int PassesToStep(int limit = 100) {
        // The step counter before the first pass; a change marks the pass that ran a step. Each
        // pass must report true, which holds only while a sync runs.
        const int steps = sync_->Steps();
        for (int n = 1; n <= limit; ++n) {
            core::AdvanceVirtualClock(2);
            EXPECT_TRUE(sync_->Pass(core::GetTickCount()));
            if (sync_->Steps() != steps) {
                return n;
            }
        }
        return -1;
    }
    // Fails the test when no step comes within the default 100 passes, that is 200 ms of virtual
    // time.
    void Step() { ASSERT_GT(PassesToStep(), 0); }
    static LedColor Led(CQuenmarkUSBDevice* d) { return d->GetLedColor(0); }
    // Every LED of every flagged device holds c; the others are untouched (black, 0).
    void ExpectLeds(LedColor c) {
        // Each device's colour list must be exactly its LED count long before the colours are
        // compared.
        for (CQuenmarkUSBDevice* d : All()) {
            const std::vector<LedColor> leds = d->LedColours();
            ASSERT_EQ(static_cast<int>(leds.size()), d->GetLedCount());
            for (const LedColor& l : leds) {
                EXPECT_EQ(l, Flagged(d) ? c : LedColor{}) << d->GetName().ToUtf8();
            }
        }
    }

    sim::SimCommandPair keyboard_, mouse1_, mouse2_;
    std::shared_ptr<sim::SimCommandHidDevice> padSim_;
    std::shared_ptr<sim::SimHeadset> headset_;
    CQuenmarkUSBDevice *kb_ = nullptr, *m1_ = nullptr, *m2_ = nullptr, *m3_ = nullptr,
                       *pad_ = nullptr;
    devices::CQuenmarkHS6533Device* hs_ = nullptr;
    std::shared_ptr<SharedDeviceLists> lists_;
    std::unique_ptr<LightSync> sync_;
};

// Mode 7 is none of the keyboard's five effect modes (5, 6, 23, 4, 28 in the next test). Start
// refuses it, keeps the setting given before, changes no other device and flags none. A null
// source is refused too, and with no sync running Pass returns false.
TEST_F(LightSyncTest, AKeyboardModeOutsideTheFiveEffectsTouchesNothing) {
    kb_->SetLightInfo(Light(7));
    sync_->SetSetting({3, 2, 1, 0, 0, 1, 2, 3});
    const LightInfo mouseBefore = m1_->GetLightInfo();
    EXPECT_FALSE(sync_->Start(kb_, 1920, 1080));
    EXPECT_EQ(sync_->Setting(), (LightSyncSetting{3, 2, 1, 0, 0, 1, 2, 3}));
    EXPECT_EQ(m1_->GetLightInfo(), mouseBefore);
    for (CQuenmarkUSBDevice* d : All()) {
        EXPECT_FALSE(Flagged(d)) << d->GetName().ToUtf8();
    }
    EXPECT_FALSE(sync_->Start(nullptr, 1920, 1080));
    EXPECT_FALSE(sync_->Pass(core::GetTickCount()));
}

TEST_F(LightSyncTest, EachKindsModeGivesTheEffectAndEveryClassItsOwnMode) {
    struct Case {
        int source;  // index in All(): 0 keyboard, 1 mouse, 4 pad
        int mode;
        int effect;
        int keyboard, mouse, padAndHeadset;
    };
    // Keyboard modes 5, 6, 23, 4 and 28 give effects 0 to 4, and each class gets its own mode for
    // that effect. Effect 4, for example, is keyboard 28, mouse 9, pad and headset 8, and a mouse
    // in 9 or a pad in 8 reaches the same effect. Mouse 2 gives effect 0, as keyboard 5 does.
    const Case cases[] = {
        {0, 5, 0, 5, 2, 2}, {0, 6, 1, 6, 3, 3},   {0, 23, 2, 23, 4, 4},
        {0, 4, 3, 4, 1, 1}, {0, 28, 4, 28, 9, 8}, {1, 9, 4, 28, 9, 8},
        {1, 2, 0, 5, 2, 2}, {4, 8, 4, 28, 9, 8},  {4, 1, 3, 4, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CQuenmarkUSBDevice* source = All()[static_cast<std::size_t>(c.source)];
        // Brightness 3, speed 2, fx 0 and multicolour 1 go into the setting after the effect,
        // followed by the colour, as the expected LightSyncSetting shows.
        source->SetLightInfo(Light(c.mode, 3, 2, 0, 1));
        // Start runs again on each row with no stop in between; each row checks only the modes its
        // own start wrote.
        ASSERT_TRUE(sync_->Start(source, 1920, 1080));
        EXPECT_EQ(sync_->Setting(),
                  (LightSyncSetting{static_cast<BYTE>(c.effect), 3, 2, 0, 1, 200, 100, 50}));
        EXPECT_EQ(kb_->GetLightInfo().SelectItem, c.keyboard);
        EXPECT_EQ(m1_->GetLightInfo().SelectItem, c.mouse);
        EXPECT_EQ(m2_->GetLightInfo().SelectItem, c.mouse);
        EXPECT_EQ(pad_->GetLightInfo().SelectItem, c.padAndHeadset);
        EXPECT_EQ(hs_->GetLightInfo().SelectItem, c.padAndHeadset);
    }
}

TEST_F(LightSyncTest, BreathingFromAKeyboardReachesOpenDevicesWhichKeepTheirOwnExtras) {
    LightInfo source = Light(5, 4, 1, 1, 0);
    source.CustomGroup = 3;
    source.ZZCCLedMode = 2;
    source.OldLedmode = 6;
    source.Key1ToF1 = 1;
    kb_->SetLightInfo(source);
    LightInfo mouse = Light(7, 1, 4, 0, 1);
    mouse.CustomGroup = 1;
    mouse.OldLedmode = 11;
    mouse.Ret3 = 9;
    m1_->SetLightInfo(mouse);
    m3_->SetLightInfo(mouse);

    // Breathing, mode 5: the mice get their breathing mode 2 and the keyboard keeps 5.
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    const LightInfo got = m1_->GetLightInfo();
    EXPECT_EQ(got.SelectItem, 2);
    EXPECT_EQ(m2_->GetLightInfo().SelectItem, 2);
    EXPECT_EQ(kb_->GetLightInfo().SelectItem, 5);
    // Brightness 4, speed 1, fx 1, multicolour 0 and the colour come from the source; the mouse's
    // own 1, 4, 0, 1 are overwritten.
    EXPECT_EQ((std::array<int, 6>{got.Light, got.Speed, got.Fx, got.MultiColor, got.Red, got.Blue}),
              (std::array<int, 6>{4, 1, 1, 0, 200, 50}));
    // The target's own custom group, game-event mode and stored extras stay.
    EXPECT_EQ(got.CustomGroup, 1);
    EXPECT_EQ(got.OldLedmode, 11);
    EXPECT_EQ(got.Ret3, 9);
    // Key1ToF1 keeps the target's 0 rather than the source's 1.
    EXPECT_EQ(got.Key1ToF1, 0);
    // The source's own custom group is not touched either.
    EXPECT_EQ(kb_->GetLightInfo().CustomGroup, 3);

    // m2 never had a light set, but its channel is open, so it is flagged like the others.
    for (CQuenmarkUSBDevice* d : {kb_, m1_, m2_, pad_, static_cast<CQuenmarkUSBDevice*>(hs_)}) {
        EXPECT_TRUE(Flagged(d)) << d->GetName().ToUtf8();
    }
    // The mouse whose channel never opened is left out.
    EXPECT_FALSE(Flagged(m3_));
    // m3's light equals what was set on it, so Start wrote nothing to it.
    EXPECT_EQ(m3_->GetLightInfo(), mouse);
}

TEST_F(LightSyncTest, SpectrumStartsAtWheelOneAndWrapsAfter191) {
    // Mode 4 is the keyboard's spectrum effect (effect 3); brightness 4 gives alpha 255 in the LED
    // colours.
    kb_->SetLightInfo(Light(4, 4, 4));
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    Step();
    EXPECT_EQ(sync_->StepState().spectrumWheel, 1);
    const devices::Rgb w1 = devices::g_ColorWheel[1];
    ExpectLeds({w1.r, w1.g, w1.b, 255});
    // Steps 2 to 191 take the wheel to 191, the last of its 192 positions; the next step wraps to
    // 0.
    for (int i = 2; i <= 191; ++i) {
        Step();
    }
    EXPECT_EQ(sync_->StepState().spectrumWheel, 191);
    Step();
    EXPECT_EQ(sync_->StepState().spectrumWheel, 0);
    const devices::Rgb w0 = devices::g_ColorWheel[0];
    ExpectLeds({w0.r, w0.g, w0.b, 255});
}

TEST_F(LightSyncTest, PassesPerStepFollowTheSpeed) {
    // A pass counts when the tick moved on by more than 1 ms; the step runs at the threshold.
    const int thresholds[] = {28, 23, 18, 13, 7};
    // Each speed starts afresh. Every pass moves 2 ms, so every pass counts: speed 0 needs 28
    // passes (56 ms of virtual time) and speed 4 only 7 (14 ms).
    for (int speed = 0; speed < 5; ++speed) {
        kb_->SetLightInfo(Light(6, 4, speed));
        ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
        Step();  // the counter starts from 0
        EXPECT_EQ(PassesToStep(), thresholds[speed]) << speed;
    }
}

TEST_F(LightSyncTest, MulticolourBreathAdvancesTheWheelBy32PerBreath) {
    kb_->SetLightInfo(Light(5, 4, 4, 1, 1));
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    // Zeroes the wheel and the breath step, so the counts below start from the first breath.
    sync_->ResetStepState();
    for (int breath = 1; breath <= 3; ++breath) {
        for (int i = 0; i < 128; ++i) {
            // 128 steps make one breath: breathStep comes back to 0 and the wheel moves on by 32,
            // reaching 32, 64 and 96 after three breaths. The % 192 keeps the formula true past
            // six breaths.
            Step();
        }
        EXPECT_EQ(sync_->StepState().breathStep, 0);
        EXPECT_EQ(sync_->StepState().breathWheel, (32 * breath) % 192) << breath;
    }
    // The brightness follows the curve at the level.
    Step();
    // One more step puts the breath at step 1. The alpha is therefore 255 times curve entry 1,
    // shifted right by 8, and the colour is the wheel's current entry.
    const devices::Rgb c = devices::g_ColorWheel[sync_->StepState().breathWheel];
    ExpectLeds({c.r, c.g, c.b, static_cast<BYTE>((255 * devices::g_BreathCurve[1]) >> 8)});
}

TEST_F(LightSyncTest, BlinkTogglesAfterItsIntervalAndBrightnessZeroStaysDark) {
    struct Case {
        int speed;
        DWORD intervalMs;
    };
    for (const Case& c : {Case{0, 5600}, Case{4, 1400}}) {
        SCOPED_TRACE(c.speed);
        kb_->SetLightInfo(Light(23, 4, c.speed));
        ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
        Step();
        // The first toggle's time and state. The loop below steps until a second toggle moves
        // lastBlinkToggle, keeping the tick of the last step in next.
        const DWORD toggled = sync_->StepState().lastBlinkToggle;
        const BYTE on = sync_->StepState().blinkOn;
        DWORD next = toggled;
        while (sync_->StepState().lastBlinkToggle == toggled) {
            Step();
            next = core::GetTickCount();
        }
        EXPECT_EQ(sync_->StepState().blinkOn, on ? 0 : 1);
        // Speed 0 waits at least 5600 ms between toggles and speed 4 at least 1400 ms. One step at
        // speed 0 is 28 passes of 2 ms, 56 ms, which stays under the 60 ms margin.
        EXPECT_GE(next - toggled, c.intervalMs);
        // The step before the toggle came within one step of the interval.
        EXPECT_LT(next - toggled, c.intervalMs + 2 * 30);
        // While on, the LEDs show the full colour; while off, they hold the default, the same
        // black that unflagged devices hold.
        ExpectLeds(sync_->StepState().blinkOn ? LedColor{200, 100, 50, 255} : LedColor{});
    }
    // Mode 6 at brightness 0: the colour stays but its alpha is 0.
    kb_->SetLightInfo(Light(6, 0));
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    Step();
    ExpectLeds({200, 100, 50, 0});
}

TEST_F(LightSyncTest, TheHeadsetsLightReportsCarryTheSyncColour) {
    kb_->SetLightInfo(Light(6, 4));
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    Step();
    // Sends the headset's current light frame; the wait polls until its last LED, index 12 of 13,
    // is no longer zero.
    hs_->UpdateLightFrame();
    ASSERT_TRUE(WaitFor([&] { return headset_->Colours()[12].red != 0; }));
    for (const sim::SimLedColour& c : headset_->Colours()) {
        // Every LED reads one below the sync colour 200, 100, 50.
        EXPECT_EQ((std::array<int, 3>{c.red, c.green, c.blue}), (std::array<int, 3>{199, 99, 49}));
    }
}

// Nobody sees the headset's picture, so its light thread sends its frames itself (the route its
// entry sets then): each sync colour reaches the headset with no frame run on the UI thread.
TEST_F(LightSyncTest, UnseenTheHeadsetsLightThreadSendsEachSyncColour) {
    // With the preview hidden and the frames routed to the headset's light thread, the test makes
    // no UI-thread frame call; it only moves the virtual clock.
    hs_->SetPreviewShown(false);
    hs_->SetFrameRoute(CQuenmarkUSBDevice::FrameRoute::LightThread);
    hs_->StartLightThread();
    kb_->SetLightInfo(Light(6, 4));
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    // Polls at most 2000 times, 16 ms of virtual time apart, for all 13 LEDs of the headset's last
    // frame to equal want. It returns false if the light threads cannot be waited for or the
    // colour never comes.
    const auto reaches = [&](std::array<int, 3> want) {
        for (int i = 0; i < 2000; ++i) {
            const std::array<sim::SimLedColour, 13> now = headset_->LastFrame();
            if (std::all_of(now.begin(), now.end(), [&](const sim::SimLedColour& c) {
                    return std::array<int, 3>{c.red, c.green, c.blue} == want;
                })) {
                return true;
            }
            // The light thread sleeps on the virtual clock: a light tick at a time, each taken
            // before the next.
            core::AdvanceVirtualClock(16);
            if (!lightticks::WaitForLightThreads()) {
                return false;
            }
        }
        return false;
    };
    Step();
    EXPECT_TRUE(reaches({199, 99, 49}));
    // A new setting in effect 1 with colour 10, 20, 30 must show as 9, 19, 29 after the next step,
    // one below each value as before.
    sync_->SetSetting({1, 4, 0, 1, 0, 10, 20, 30});
    Step();
    EXPECT_TRUE(reaches({9, 19, 29}));
    // The light thread is stopped before the fixture tears the devices down.
    hs_->StopLightThread();
}

// The thresholds count light ticks of 15.625 ms, as the devices' own light threads do: a step every
// 28 ticks (437.5 ms) at speed 0, every 7 (109.375 ms) at speed 4.
TEST_F(LightSyncTest, StepsComeAtTheirThresholdInLightTicks) {
    // Each interval is the speed's threshold times 15.625 ms: 28 × 15.625 = 437.5, 18 × 15.625 =
    // 281.25 and 7 × 15.625 = 109.375. Speed 2's 18 is the threshold PassesPerStepFollowTheSpeed
    // expects.
    const std::pair<int, double> cases[] = {{0, 437.5}, {2, 281.25}, {4, 109.375}};
    for (const auto& [speed, interval] : cases) {
        kb_->SetLightInfo(Light(6, 4, speed));
        ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
        devices::LightTickClock clock;
        // The clock counts from now. Each virtual millisecond, Take hands back the light ticks
        // passed since the last Take, and Pass gets them only when there is at least one.
        clock.Start(core::TickCount64());
        std::vector<std::uint64_t> steps;
        for (int t = 0; t < 5000; ++t) {
            core::AdvanceVirtualClock(1);
            const unsigned ticks = clock.Take(core::TickCount64());
            const int before = sync_->Steps();
            if (ticks > 0) {
                sync_->Pass(core::GetTickCount(), ticks);
            }
            if (sync_->Steps() != before) {
                steps.push_back(core::TickCount64());
            }
        }
        // At least three steps give two intervals, and the mean gap from the first step to the
        // last must match within 0.5 ms. 5000 ms holds about eleven steps at speed 0.
        ASSERT_GT(steps.size(), 2u);
        EXPECT_NEAR(static_cast<double>(steps.back() - steps.front()) / (steps.size() - 1),
                    interval, 0.5)
            << "speed " << speed;
    }
}

TEST_F(LightSyncTest, FewerThanTwoEntriesEndTheSyncAndTheThreadIdles) {
    kb_->SetLightInfo(Light(6, 4));
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    // With sync mode kept on, m1 stays flagged. Turning it off clears the flag on every device and
    // leaves Pass returning false, even 100 ms later.
    sync_->SetSyncMode(true);
    EXPECT_TRUE(Flagged(m1_));
    sync_->SetSyncMode(false);
    for (CQuenmarkUSBDevice* d : All()) {
        EXPECT_FALSE(Flagged(d)) << d->GetName().ToUtf8();
    }
    core::AdvanceVirtualClock(100);
    EXPECT_FALSE(sync_->Pass(core::GetTickCount()));
}

TEST_F(LightSyncTest, TheThreadStepsWhileDevicesTakePartAndEndsOnItsStopEvent) {
    kb_->SetLightInfo(Light(6, 4, 4));
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    // The worker runs on real time, so the virtual clock stays off until the test turns it back on
    // at its end.
    core::DisableVirtualClock();
    std::string lines;
    const int sink = core::AddDebugSink([&](const std::string& s) { lines += s; });
    // A second LightSync over the same lists, given only the first one's setting. It is never
    // started, and the devices stay flagged from sync_'s Start.
    auto sync = std::make_shared<LightSync>(lists_);
    sync->SetSetting(sync_->Setting());
    core::Worker worker("light sync");
    worker.Start([sync](core::Event& stop) { sync->Run(stop); });
    // Waits up to 3000 ms for m1's first LED to show the static colour at full alpha. The stop
    // event must then end Run within 1000 ms and leave the thread's exit line in the debug sink.
    ASSERT_TRUE(WaitFor([&] { return Led(m1_) == LedColor{200, 100, 50, 255}; }, 3000));
    EXPECT_TRUE(worker.Stop(1000));
    core::RemoveDebugSink(sink);
    EXPECT_NE(lines.find("同步灯光线程设定退出"), std::string::npos);
    core::EnableVirtualClock(2'000'000);
}

TEST_F(LightSyncTest, AStopAskedBeforeTheLoopBeginsEndsItAtOnceAndWritesNoColour) {
    kb_->SetLightInfo(Light(6, 4, 4));
    ASSERT_TRUE(sync_->Start(kb_, 1920, 1080));
    // A colour the sync never writes, in every LED of every device.
    for (CQuenmarkUSBDevice* d : All()) {
        for (int i = 0; i < d->GetLedCount(); ++i) {
            d->SetLedColor(static_cast<unsigned>(i), LedColor{7, 8, 9, 255});
        }
    }
    // The colours as they stand, to compare with once the thread has ended.
    std::vector<std::vector<LedColor>> before;
    for (CQuenmarkUSBDevice* d : All()) {
        before.push_back(d->LedColours());
    }
    core::DisableVirtualClock();
    std::string lines;
    const int sink = core::AddDebugSink([&](const std::string& s) { lines += s; });
    auto sync = std::make_shared<LightSync>(lists_);
    sync->SetSetting(sync_->Setting());
    // The thread is held at its start until the stop has been asked.
    auto gate = std::make_shared<core::Event>(true);
    core::Worker worker("light sync");
    worker.Start([sync, gate](core::Event& stop) {
        // The thread waits here, so the stop event is already set when Run begins.
        gate->Wait(INFINITE);
        sync->Run(stop);
    });
    // The stop is asked first and the gate opened after; this order is what the test relies on.
    worker.StopEvent()->Set();
    gate->Set();
    EXPECT_TRUE(worker.Stop(5000));
    core::RemoveDebugSink(sink);
    core::EnableVirtualClock(2'000'000);
    // Run still writes its exit line, yet it took no step, counted nothing and changed no LED.
    EXPECT_NE(lines.find("同步灯光线程设定退出"), std::string::npos);
    EXPECT_EQ(sync->Steps(), 0);
    EXPECT_EQ(sync->Counter(), 0);
    std::vector<std::vector<LedColor>> after;
    for (CQuenmarkUSBDevice* d : All()) {
        after.push_back(d->LedColours());
    }
    EXPECT_EQ(after, before);
}

}  // namespace
