// The keyboard's lighting in the main-window stand-in against the model keyboard of the
// simulator: frames streamed in the music and external-colour modes (wired only), the picture's
// light buttons, key presses reported by the keyboard lighting their keys, the light thread's
// pauses, the per-key custom colours read, edited and written, the running light thread against
// the UI thread's changes, and a light thread held past its stop bound.
#include <algorithm>
#include <atomic>
#include <thread>

#include "devices/KeyboardLight.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "link/CommandReport.h"
#include "pages/DevicePictureUI.h"
#include "pages/LightControlUI.h"
#include "platform/core/Tick.h"
#include "sim/SimKeyboardModel.h"
#include "tests/devices/DebugLines.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/devices/KeyboardRig.h"
#include "tests/devices/LightTestSupport.h"
#include "tests/support/EntryAnswers.h"

namespace {

using namespace DuiLib;
using namespace devices;

constexpr int kButtons = 7;  // light buttons of keys 0-6

std::string KeyboardLightPage() {
    std::string page = "<QuenmarkKeyboardDevice name=\"kb\" height=\"300\">";
    page += "<TabLayout name=\"keyboard_device_key_layout\" width=\"300\">";
    for (int p = 0; p < 6; ++p) {
        page += "<Container name=\"keyboard_device_key_light_" + std::to_string(p) + "\">";
        for (int k = 0; k < kButtons; ++k) {
            const int x = 10 + k * 35;
            page += "<DeviceKeyButton name=\"key_" + std::to_string(k) + "\" userdata=\"light_" +
                    std::to_string(k) + "\" float=\"true\" pos=\"" + std::to_string(x) + ",10," +
                    std::to_string(x + 30) + ",40\"/>";
        }
        page += "</Container>";
    }
    page +=
        "</TabLayout><VerticalLayout><LightSetControlUI/>"
        "<Label name=\"text_test\" visible=\"false\"/></VerticalLayout>"
        "</QuenmarkKeyboardDevice>";
    return page;
}

class KeyboardLightDevice : public devtest::SimDeviceTest {
protected:
    void SetUpKeyboard(bool receiver) {
        host_ = std::make_unique<devtest::DeviceMainStandIn>(KeyboardLightPage(), 1400, 900);
        ASSERT_TRUE(host_->Open());
        kb_ = sim::MakeSimModelKeyboard();
        ASSERT_TRUE(bus_->Plug(kb_.wired));
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
        dev_ = host_->Find<CQuenmarkKeyboardDevice>(L"kb");
        ASSERT_NE(dev_, nullptr);
        devtest::DeviceSetup s =
            devtest::DeviceSetup::FromTables(devtest::ModelRow(0x3738, 186, 1));
        s.powerDisplayed = 0;
        entry_ = host_->SetUpDevice(dev_, s);
        ASSERT_NE(entry_, nullptr);
        ASSERT_TRUE(host_->OpenCommandInterface(
            dev_, PathOf(receiver ? kb_.receiver : kb_.wired, 1, 4), receiver));
        UiDriver::Advance(500);
        EXPECT_TRUE(entryanswers::WaitForAnswers());
        ASSERT_TRUE(dev_->IsLightThreadRunning());
        // The tests drive the passes themselves.
        dev_->StopLightThread();
        ASSERT_EQ(170u, dev_->LedColours().size());
    }
    void TearDown() override {
        if (dev_ != nullptr) {
            dev_->StopLightThread();
        }
        SimDeviceTest::TearDown();
    }
    // Selects a light mode the way the lighting page does: into the profile, then applied.
    void SelectMode(int mode, int light = 4, int multi = 0) {
        LightInfo li = dev_->GetLightInfo();
        li.SelectItem = static_cast<BYTE>(mode);
        li.Light = static_cast<BYTE>(light);
        li.Speed = 4;
        li.Fx = 1;
        li.MultiColor = static_cast<BYTE>(multi);
        li.Red = 200;
        li.Green = 100;
        li.Blue = 50;
        li.CustomGroup = 0;
        dev_->SetLightInfo(li);
        dev_->SaveProfile();
        dev_->ApplyLightProfile();
        dev_->SetLightRecords({});  // no per-key overlays over the frames
    }
    // One light-thread pass after the clock moved 2 ms (one counted tick).
    bool Pass() {
        core::AdvanceVirtualClock(2);
        return dev_->Light().Pass();
    }
    sim::SimCommandMemory Mem() { return kb_.device->Memory(); }
    // n ticks of the entry's frame timer (10 ms wired).
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            UiDriver::Advance(10);
        }
    }
    int FramesSent() { return Mem().framesCompleted; }
    int Position(int key) { return dev_->Wire().LedPosition(key); }
    std::vector<int> Opcodes() { return rig::TakeOpcodes(*kb_.device); }

    sim::SimCommandPair kb_;
    CQuenmarkKeyboardDevice* dev_ = nullptr;
    CDeviceOptionUI* entry_ = nullptr;
};

TEST_F(KeyboardLightDevice, MusicAndExternalColourStreamOneFrameAFrameTickOverTheWire) {
    SetUpKeyboard(false);
    // Mode 30 at half brightness: every LED the external colour.
    SelectMode(30, 2);
    const int external[6] = {0x1C8, 100, 50, 0, 0, 0};  // the low bytes count: 200
    dev_->SetExternalColour(external, 6);
    ASSERT_TRUE(Pass());
    int before = FramesSent();
    UiDriver::Advance(10);
    EXPECT_EQ(before + 1, FramesSent());
    // The keyboard keeps the last frame it got: an unchanged frame is not sent again, but for a
    // keep-alive once a second.
    Ticks(5);
    EXPECT_EQ(before + 1, FramesSent());
    UiDriver::Advance(CQuenmarkUSBDevice::kFrameKeepAliveMs - 60);
    EXPECT_EQ(before + 1, FramesSent());
    UiDriver::Advance(60);
    EXPECT_EQ(before + 2, FramesSent());
    // Byte-exact at every LED position: colour x brightness >> 8 where a key sits, 0 elsewhere.
    const sim::SimCommandMemory m = Mem();
    ASSERT_EQ(121u * 3, m.lastFrame.size());
    std::vector<int> keyAt(121, -1);
    for (int k = 0; k < 170; ++k) {
        if (Position(k) < 121) {
            keyAt[static_cast<std::size_t>(Position(k))] = k;
        }
    }
    for (int p = 0; p < 121; ++p) {
        const bool key = keyAt[static_cast<std::size_t>(p)] >= 0;
        const std::vector<BYTE> want =
            key ? std::vector<BYTE>{100, 50, 25} : std::vector<BYTE>{0, 0, 0};
        EXPECT_EQ(want,
                  std::vector<BYTE>(m.lastFrame.begin() + 3 * p, m.lastFrame.begin() + 3 * p + 3))
            << "position " << p;
    }
    // The picture's light buttons show the same on the lighting page, and black off it.
    pages::CDeviceKeyButtonUI* button = dev_->GetLightButton(0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(200, 100, 50), button->GetLightColor());
    EXPECT_EQ(128, button->GetLightLevel());
    dev_->SetFunctionMode(2);
    UiDriver::Advance(10);
    EXPECT_EQ(0u, button->GetLightColor());
    EXPECT_EQ(0, button->GetLightLevel());
    EXPECT_TRUE(button->IsLightOn());
    dev_->SetFunctionMode(1);

    // A new colour goes out with the next frame tick.
    const int other[6] = {10, 20, 30, 0, 0, 0};
    dev_->SetExternalColour(other, 6);
    ASSERT_TRUE(Pass());
    before = FramesSent();
    Ticks(3);
    EXPECT_EQ(before + 1, FramesSent());

    // Mode 29 streams too (its first frame); a mode the keyboard draws itself streams nothing.
    SelectMode(29);
    ASSERT_TRUE(Pass());
    before = FramesSent();
    Ticks(3);
    EXPECT_EQ(before + 1, FramesSent());
    SelectMode(6);
    before = FramesSent();
    Ticks(3);
    EXPECT_EQ(before, FramesSent());
}

TEST_F(KeyboardLightDevice, ThroughTheReceiverNoFrameIsSent) {
    SetUpKeyboard(true);
    SelectMode(30);
    ASSERT_TRUE(Pass());
    Ticks(10);
    EXPECT_EQ(0, FramesSent());
}

TEST_F(KeyboardLightDevice, AFailedFrameSkipsTheFramesOf200MsWithoutStallingTheUiThread) {
    SetUpKeyboard(false);
    SelectMode(30);
    kb_.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x12);
    const int before = FramesSent();
    UiDriver::Advance(10);  // the failing frame
    EXPECT_TRUE(dev_->Light().FramesPaused());
    for (int i = 0; i < 18; ++i) {
        UiDriver::Advance(10);
    }
    EXPECT_EQ(before, FramesSent());
    UiDriver::Advance(10);
    UiDriver::Advance(10);
    UiDriver::Advance(10);
    EXPECT_FALSE(dev_->Light().FramesPaused());
    EXPECT_GT(FramesSent(), before);
}

TEST_F(KeyboardLightDevice, TheCustomColourWriteTellsItsResultAndAFailurePausesTheFrames) {
    SetUpKeyboard(false);
    SelectMode(30);
    const int key = 40;
    const int p = Position(key);
    ASSERT_LT(p, 121);
    std::vector<LedColor> page0 = dev_->Profile().GetLightColorInfo(0, 170);
    page0[static_cast<std::size_t>(key)] = {200, 100, 50, 128};
    dev_->Profile().SetLightColorInfo(0, page0);
    Opcodes();
    EXPECT_EQ(1, dev_->WriteCustomColours());
    EXPECT_EQ((std::vector<int>{0x0B}), Opcodes());
    const sim::SimCommandMemory m = Mem();
    // The key's colour at its own brightness.
    EXPECT_EQ((std::vector<BYTE>{100, 50, 25}),
              std::vector<BYTE>(m.colours.begin() + 3 * p, m.colours.begin() + 3 * p + 3));
    EXPECT_EQ((LedColor{200, 100, 50, 128}), dev_->LedColours()[key]);
    EXPECT_FALSE(dev_->Light().FramesPaused());

    // A refused write says so; the frames of the next 200 ms are skipped, with the clock left
    // where it was, and the stream goes on after them.
    kb_.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x0B);
    const DWORD now = core::GetTickCount();
    EXPECT_EQ(cmd::kResultStatusError, dev_->WriteCustomColours());
    EXPECT_EQ(now, core::GetTickCount());
    EXPECT_TRUE(dev_->Light().FramesPaused());
    const int before = FramesSent();
    for (int i = 0; i < 19; ++i) {
        UiDriver::Advance(10);
    }
    EXPECT_EQ(before, FramesSent());
    UiDriver::Advance(10);
    UiDriver::Advance(10);
    EXPECT_FALSE(dev_->Light().FramesPaused());
    EXPECT_GT(FramesSent(), before);
}

TEST_F(KeyboardLightDevice, TheExternalColourTakesItsFirstSixValues) {
    SetUpKeyboard(false);
    SelectMode(30, 4);
    const int key = 0;
    const int p = Position(key);
    ASSERT_LT(p, 121);
    auto shown = [&] {
        const sim::SimCommandMemory m = Mem();
        return std::vector<BYTE>(m.lastFrame.begin() + 3 * p, m.lastFrame.begin() + 3 * p + 3);
    };
    struct Case {
        const char* what;
        std::vector<int> values;
        int count;
        std::vector<BYTE> frame;  // key 0 in the next frame, at full brightness
    };
    const std::vector<Case> cases = {
        {"six", {200, 100, 50, 0, 0, 0}, 6, {199, 99, 49}},
        {"more than six: the rest is not read",
         {10, 20, 30, 0, 0, 0, 250, 250, 250},
         9,
         {9, 19, 29}},
        {"fewer: the others stay", {40}, 1, {39, 19, 29}},
        {"none", {}, 0, {39, 19, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev_->SetExternalColour(c.values.empty() ? nullptr : c.values.data(), c.count);
        ASSERT_TRUE(Pass());
        UiDriver::Advance(10);
        EXPECT_EQ(c.frame, shown());
    }
}

TEST_F(KeyboardLightDevice, APressReportedByTheKeyboardLightsItsKeyInMode7AndNothingInMode5) {
    SetUpKeyboard(false);
    host_->onNotifyCode = [](CQuenmarkUSBDevice* d, WORD code) {
        static_cast<CQuenmarkKeyboardDevice*>(d)->OnDeviceNotifyCode(code);
    };
    dev_->OpenHidDevice(PathOf(kb_.wired, 1, 3), CQuenmarkKeyboardDevice::kWiredNotify);
    ASSERT_TRUE(dev_->IsNotifyOpen(1));
    const int key = 30;
    ASSERT_LT(Position(key), 121);
    auto fadeOf = [&](int k) {
        return dev_->Light().WithEffects([k](KeyboardLightEffects& fx) { return fx.Fade(k); });
    };

    SelectMode(5);
    ASSERT_TRUE(sim::PressKeyboardKey(kb_, false, Position(key), true));
    WaitFor([] { return false; }, 100);
    for (int i = 0; i < 5; ++i) {
        Pass();
    }
    EXPECT_EQ(0, fadeOf(key));
    // Mode 5 chosen again keeps its breath where it was.
    auto phase = [&] {
        return dev_->Light().WithEffects([](KeyboardLightEffects& fx) { return fx.Phase(); });
    };
    EXPECT_EQ(5, phase());
    SelectMode(5);
    EXPECT_EQ(5, phase());

    SelectMode(7);
    ASSERT_TRUE(sim::PressKeyboardKey(kb_, false, Position(key), true));
    ASSERT_TRUE(WaitFor([&] {
        Pass();
        return dev_->LedColours()[key].Alpha > 0;
    }));
    EXPECT_EQ((LedColor{200, 100, 50, 254}), dev_->LedColours()[key]);
    for (int k : {29, 31, 51}) {
        EXPECT_EQ(0, dev_->LedColours()[static_cast<std::size_t>(k)].Alpha) << k;
    }
    // Released: it fades by 5 a frame, and a light sync holds the fade until it ends.
    ASSERT_TRUE(sim::PressKeyboardKey(kb_, false, Position(key), false));
    ASSERT_TRUE(WaitFor([&] {
        Pass();
        return fadeOf(key) < 255;
    }));
    dev_->CommandChannel().m_bLightSync = 1;
    const int held = fadeOf(key);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(Pass());
    }
    EXPECT_EQ(held, fadeOf(key));
    dev_->CommandChannel().m_bLightSync = 0;
    EXPECT_TRUE(Pass());
    EXPECT_EQ(held - 5, fadeOf(key));
    // A closed channel idles the thread.
    dev_->CommandChannel().m_bOpened = 0;
    EXPECT_FALSE(Pass());
    dev_->CommandChannel().m_bOpened = 1;
}

TEST_F(KeyboardLightDevice, CustomColoursAreReadEditedAndWritten) {
    SetUpKeyboard(false);
    // The keyboard's custom page 0: position p holds (p, 2p, 100).
    kb_.device->EditMemory([](sim::SimCommandMemory& m) {
        for (int p = 0; p < 170; ++p) {
            m.colours[static_cast<std::size_t>(3 * p)] = static_cast<BYTE>(p);
            m.colours[static_cast<std::size_t>(3 * p + 1)] = static_cast<BYTE>(2 * p);
            m.colours[static_cast<std::size_t>(3 * p + 2)] = 100;
        }
    });
    const int key = 40;
    const int p = Position(key);
    ASSERT_LT(p, 121);
    const LedColor fromDevice{static_cast<BYTE>(p), static_cast<BYTE>(2 * p), 100, 255};

    // Mode 19 chosen twice reads the keyboard twice.
    Opcodes();
    SelectMode(19);
    EXPECT_EQ((std::vector<int>{0x0A}), Opcodes());
    SelectMode(19);
    EXPECT_EQ((std::vector<int>{0x0A}), Opcodes());
    EXPECT_EQ(fromDevice, dev_->LedColours()[key]);
    EXPECT_EQ(fromDevice, dev_->Profile().GetLightColorInfo(0, 170)[key]);
    // The light thread keeps the colours and gives them the brightness.
    ASSERT_TRUE(Pass());
    EXPECT_EQ(fromDevice, dev_->LedColours()[key]);

    // A failed read keeps the colours and the profile's group.
    kb_.device->EditMemory(
        [](sim::SimCommandMemory& m) { std::fill(m.colours.begin(), m.colours.end(), 9); });
    kb_.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x0A);
    SelectMode(19);
    EXPECT_EQ(fromDevice, dev_->LedColours()[key]);
    EXPECT_EQ(fromDevice, dev_->Profile().GetLightColorInfo(0, 170)[key]);
    CKeyboardProfiledata stored;
    stored.SetDeviceIndex(0);
    stored.LoadProfile(dev_->GetProfilePath());
    EXPECT_EQ(fromDevice, stored.GetLightColorInfo(0, 170)[key]);

    // Two toggles restore a key; each writes the page in a transaction.
    ASSERT_NE(dev_->GetLightPage(), nullptr);
    dev_->GetLightPage()->SetCustomMode(0);
    const int group = dev_->GetLightPage()->GetCustomMode();
    dev_->FillCustomColours(true);
    Opcodes();
    dev_->ToggleKeyCustomColour(key);
    EXPECT_EQ((LedColor{0, 0, 0, 255}), dev_->LedColours()[key]);
    dev_->ToggleKeyCustomColour(key);
    EXPECT_EQ((LedColor{200, 100, 50, 255}), dev_->LedColours()[key]);
    if (group != -1) {
        EXPECT_EQ((std::vector<int>{0x01, 0x0B, 0x02, 0x01, 0x0B, 0x02}), Opcodes());
    }
    const sim::SimCommandMemory toggled = Mem();
    EXPECT_EQ(
        (std::vector<BYTE>{200, 100, 50}),
        std::vector<BYTE>(toggled.colours.begin() + 3 * p, toggled.colours.begin() + 3 * p + 3));

    // Fill(false): black on the keyboard's page and, with a group selected, in that group.
    dev_->FillCustomColours(false);
    const sim::SimCommandMemory m = Mem();
    EXPECT_TRUE(
        std::all_of(m.colours.begin(), m.colours.begin() + 121 * 3, [](BYTE b) { return b == 0; }));
    EXPECT_EQ(9, m.colours[121 * 3]) << "nothing past the keyboard's positions";
    EXPECT_EQ((LedColor{0, 0, 0, 255}), dev_->LedColours()[key]);
    if (group != -1) {
        EXPECT_EQ((LedColor{0, 0, 0, 255}), dev_->Profile().GetLightColorInfo(group, 170)[key]);
    }
    EXPECT_NE(-1, group) << "the lighting page shows the custom group";
}

TEST_F(KeyboardLightDevice, TheRunningThreadSeesOneLightStateWhileTheUiThreadChangesIt) {
    SetUpKeyboard(false);
    // Two static states whose fields differ everywhere: a pass reading half of one and half of
    // the other would draw a colour or brightness neither holds.
    SelectMode(6);
    const devtest::TwoLightStates s = devtest::DistinctStaticStates(dev_->GetLightInfo());
    dev_->SetLightInfo(s.a);
    ShowPicture(*entry_);  // its picture is seen: the thread draws
    dev_->StartLightThread();
    ASSERT_TRUE(WaitFor([&] {
        core::AdvanceVirtualClock(2);
        return dev_->GetLedColor(0) == s.drawnA;
    }));
    // A counted tick after each change; the frame timer reads the LEDs too.
    ASSERT_TRUE(
        devtest::EveryReadHoldsOneState(*dev_, s, 5000, 170, [] { core::AdvanceVirtualClock(2); }));

    // Every mode, colourful or not, custom colours read from the keyboard, the block read again,
    // music, external colour and key presses from another thread, all while the thread renders.
    std::atomic<bool> pressing{true};
    std::thread presses([&] {
        for (int i = 0; pressing; ++i) {
            dev_->OnDeviceKeyEvent(i % 121, i % 3 == 2 ? 2 : 1);
            std::this_thread::yield();
        }
    });
    const int levels[25] = {100, 2000, 0, 700, 1500, 30, 900, 1200, 400, 2000, 5, 800, 1600};
    const int external[6] = {10, 200, 30, 0, 0, 0};
    for (int round = 0; round < 2; ++round) {
        for (int mode = 0; mode <= 31; ++mode) {
            SelectMode(mode, mode % 5, (mode + round) % 2);
            AudioLightSettings audio{};
            audio.AudioMode = static_cast<BYTE>(mode % 7);
            dev_->SetAudioLightInfo(audio);
            for (int i = 0; i < 10; ++i) {
                dev_->SetAudioLevels(levels, 25);
                dev_->SetExternalColour(external, 6);
                core::AdvanceVirtualClock(2);
            }
            if (mode % 8 == 0) {
                int slot = 0;
                EXPECT_EQ(1, dev_->ReadDeviceConfig(&slot));
            }
        }
    }
    pressing = false;
    presses.join();
    dev_->StopLightThread();
    EXPECT_FALSE(dev_->IsLightThreadRunning());
    EXPECT_EQ(170u, dev_->LedColours().size());
}

TEST_F(KeyboardLightDevice, AThreadHeldPastItsStopBoundLeavesTheDestroyedKeyboardAlone) {
    // The light thread must be inside a pass, waiting for the light state another thread holds,
    // when the keyboard goes. Nothing tells from outside when its next pass has begun, and on a
    // busy machine it may begin late: the keyboard is set up again with a longer pause before it
    // goes until the stop has given up on a held thread.
    bool held = false;
    for (int pauseMs : {50, 200, 800, 2000, 5000}) {
        SetUpKeyboard(false);
        SelectMode(6);
        devtest::DebugLines log;
        dev_->StartLightThread();
        core::Event holding(true);
        core::Event released(true);
        std::thread holder([&, light = &dev_->Light()] {
            light->WithEffects([&](KeyboardLightEffects&) {
                holding.Set();
                // Released well after the stop gave up: by then a keyboard that did not wait is
                // gone.
                for (int i = 0; i < 200 && !released.IsSet(); ++i) {
                    if (log.WaitFor("did not stop within", 50)) {
                        core::Sleep(300);
                        break;
                    }
                }
            });
        });
        ASSERT_TRUE(holding.Wait(5000));
        // Light ticks pass on the (virtual) clock: the thread's next pass comes and waits.
        core::AdvanceVirtualClock(200);
        core::Sleep(pauseMs);
        dev_ = nullptr;
        host_.reset();  // destroys the keyboard
        held = log.Has("did not stop within");
        if (held) {
            // The thread left behind logs its end after the keyboard is gone, touching nothing
            // of it.
            EXPECT_TRUE(log.WaitFor("keyboard light thread stopped"));
        }
        released.Set();
        holder.join();
        if (held) {
            break;
        }
        bus_->Unplug(kb_.wired);
        bus_->Unplug(kb_.receiver);
    }
    EXPECT_TRUE(held) << "the thread was never held in a pass past its bound";
}

}  // namespace
