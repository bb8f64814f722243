// The light of the devices while nobody sees the window: the main window (headless backend) with
// the model keyboard, the mouse, the mouse pad and the headset connected to simulated devices.
// Minimised or hidden, a running preview paints nothing and the light threads of the devices that
// light themselves draw nothing, while the frames the headset (and a wired keyboard streaming
// mode 30) take from the program go on, sent by their light threads without waking the UI thread
// for them; shown again, the preview comes back and the frames go with it.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "devices/LightThread.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "pages/DevicePictureUI.h"
#include "platform/core/Tick.h"
#include "sim/SimCommandHid.h"
#include "tests/mainwnd/ActionsFixture.h"
#include "tests/support/EntryAnswers.h"
#include "tests/support/LightTicks.h"

namespace {

using namespace mainwndtest;

class QuietPreviewTest : public ActionsTest {
protected:
    // The most light ticks a light thread's next pass is away, the tick that shows a change (and
    // the step that runs what the UI thread was asked) with it.
    static constexpr int kNextPass = devices::LightPassResult::kMaxSleepTicks + 1;
    // Moves the virtual clock a light tick at a time, running what came due, until done holds.
    // Each step waits (the clock standing) until every light thread has taken its ticks and what
    // they posted has run, so steps count the program's ticks, however slowly its threads run.
    bool Until(const std::function<bool()>& done, int steps = 4000) {
        for (int i = 0; i < steps; ++i) {
            if (done()) {
                msg::PumpMessages();
                return true;
            }
            UiDriver::Advance(16);
            if (!Settled()) {
                ADD_FAILURE() << "the light threads never took the tick";
                return false;
            }
        }
        return done();
    }
    // Waits (real time, the virtual clock standing) until the light threads have taken every tick
    // up to now, the passes they made for them done, the entries' questions answered and what all
    // of them posted to the UI thread run (a frame run there may wake a thread again).
    static bool Settled() {
        for (int i = 0; i < 1000; ++i) {
            if (!lightticks::WaitForLightThreads() || !entryanswers::WaitForAnswers()) {
                return false;
            }
            if (msg::PumpMessages() == 0 &&
                devices::LightThread::AllCaughtUp(core::TickCount64())) {
                return true;
            }
        }
        return false;
    }
    int Paints() { return UiDriver::Manager(hwnd())->GetPaintCount(); }
    int HeadsetFrames() { return headsetSim_->Light().framesCompleted; }
    int KeyboardFrames() { return kbSim_.device->Memory().framesCompleted; }
    // Waits (real time, the virtual clock standing still) until done holds.
    static bool Settles(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            msg::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // The twelve reports of the headset's last frame, as it received them.
    std::vector<std::vector<BYTE>> LastHeadsetFrame() {
        std::vector<std::vector<BYTE>> reports = headsetSim_->LightReports();
        const std::size_t n = std::min<std::size_t>(reports.size(), 12);
        return {reports.end() - static_cast<std::ptrdiff_t>(n), reports.end()};
    }
    static std::vector<std::vector<BYTE>> Reports(const devices::CQuenmarkHS6533Device& hs) {
        std::vector<std::vector<BYTE>> out;
        for (const auto& r : hs.BuildFrameReports()) {
            out.emplace_back(r.begin(), r.end());
        }
        return out;
    }
};

TEST_F(QuietPreviewTest, NothingOnScreenPaintsNoPreviewAndLeavesOnlyTheStreamedFrames) {
    auto* mouse = PlugMouse();
    auto* hs = PlugHeadset();
    auto padSim = sim::MakeSimMousePad();
    ASSERT_TRUE(bus_->Plug(padSim));
    Pass();
    entryanswers::AdvanceThenAnswer(500);
    auto* pad = Connected(CMainWnd::kMousePads);
    auto* kb = PlugKeyboard();
    ASSERT_TRUE(kb != nullptr && mouse != nullptr && hs != nullptr && pad != nullptr);
    kb->SetFunctionMode(1);  // its lighting page: the preview runs
    LightInfo spectrum = kb->GetLightInfo();
    spectrum.SelectItem = 4;  // a spectrum the keyboard runs itself
    spectrum.Speed = 4;
    kb->SetLightInfo(spectrum);
    kb->SaveProfile();
    kb->ApplyLightProfile();
    DuiLib::ShowWindow(hwnd(), SW_SHOW);

    // Shown: the keyboard's preview animates on screen; the devices nobody looks at rest.
    const auto kbStart = kb->LedColours();
    const int paintsStart = Paints();
    // (Each entry's frame finds its picture unseen once its device is connected and its timer
    // comes; the keyboard's first frame may come before.)
    const std::initializer_list<devices::CQuenmarkUSBDevice*> unseen{mouse, pad, hs};
    const auto resting = [&] {
        return std::none_of(unseen.begin(), unseen.end(),
                            [](devices::CQuenmarkUSBDevice* d) { return d->PreviewShown(); });
    };
    ASSERT_TRUE(Until([&] {
        return kb->LedColours() != kbStart && Paints() > paintsStart && resting();
    })) << "the devices nobody looks at still say they are seen";
    EXPECT_TRUE(kb->PreviewShown());

    struct Case {
        const char* what;
        int hide;
    };
    for (const Case& c : {Case{"minimised", SW_MINIMIZE}, Case{"hidden", SW_HIDE}}) {
        SCOPED_TRACE(c.what);
        DuiLib::ShowWindow(hwnd(), c.hide);
        // The next frame finds nothing on screen (a light thread's pass is never further off than
        // kNextPass ticks); a light pass under way then ends before the headset's next frame.
        ASSERT_TRUE(Until([&] { return !kb->PreviewShown(); }, kNextPass));
        const int settled = HeadsetFrames();
        ASSERT_TRUE(Until([&] { return HeadsetFrames() > settled; }));
        const int paints = Paints();
        const auto kbLeds = kb->LedColours();
        const auto mouseLeds = mouse->LedColours();
        const auto padLeds = pad->LedColours();
        const int frames = HeadsetFrames();
        // The headset's frames keep coming (the program draws them), for some seconds.
        ASSERT_TRUE(Until([&] { return HeadsetFrames() >= frames + 4; }));
        EXPECT_EQ(Paints(), paints);
        EXPECT_EQ(kb->LedColours(), kbLeds);
        EXPECT_EQ(mouse->LedColours(), mouseLeds);
        EXPECT_EQ(pad->LedColours(), padLeds);

        // Shown again: the preview goes on at once.
        DuiLib::ShowWindow(hwnd(), SW_RESTORE);
        EXPECT_TRUE(
            Until([&] { return kb->LedColours() != kbLeds && Paints() > paints; }, kNextPass));
        EXPECT_TRUE(kb->PreviewShown());
    }
}

// The headset runs its wave and the wired keyboard streams mode 30 (an external colour that does
// not change). Unseen, each device's light thread sends its frames: the headset's at the wave's
// pace, the keyboard's unchanged frame only as the keep-alive; nothing paints and the UI thread is
// not asked for them. Seen again, the frames run through the picture once more.
TEST_F(QuietPreviewTest, UnseenTheLightThreadsSendTheStreamedFramesWithoutTheUiThread) {
    using Route = devices::CQuenmarkUSBDevice::FrameRoute;
    auto* hs = PlugHeadset();
    auto* kb = PlugKeyboard();
    ASSERT_TRUE(hs != nullptr && kb != nullptr);
    LightInfo external = kb->GetLightInfo();
    external.SelectItem = 30;
    kb->SetLightInfo(external);
    kb->SaveProfile();
    kb->ApplyLightProfile();
    const int colour[6] = {200, 100, 50, 0, 0, 0};
    kb->SetExternalColour(colour, 6);
    LightInfo wave = hs->GetLightInfo();
    wave.SelectItem = 0;
    wave.Speed = 4;
    hs->SetLightInfo(wave);
    MakeCurrent(hs);
    DuiLib::ShowWindow(hwnd(), SW_SHOW);
    ASSERT_TRUE(kb->StreamsLightFrames());

    // Seen: the headset's frames run through its picture on the UI thread.
    ASSERT_TRUE(
        Until([&] { return hs->PreviewShown() && hs->GetFrameRoute() == Route::UiThread; }));
    pages::CDeviceKeyButtonUI* light = hs->GetLightButton(0);
    ASSERT_NE(light, nullptr);

    struct Case {
        const char* what;
        int hide;
    };
    for (const Case& c : {Case{"minimised", SW_MINIMIZE}, Case{"hidden", SW_HIDE}}) {
        SCOPED_TRACE(c.what);
        DuiLib::ShowWindow(hwnd(), c.hide);
        // As many light ticks as the threads need to take their turn: on a busy machine they may
        // not run for a while.
        ASSERT_TRUE(Until([&] {
            return hs->GetFrameRoute() == Route::LightThread &&
                   kb->GetFrameRoute() == Route::LightThread;
        }));
        EXPECT_FALSE(hs->PreviewShown());
        // A request posted before the route changed is spent.
        msg::PumpMessages();

        const int paints = Paints();
        const auto lit = [&] { return std::pair(light->GetLightColor(), light->GetLightLevel()); };
        const auto lightBefore = lit();
        const int hsFrames = HeadsetFrames();
        const int kbFrames = KeyboardFrames();
        const DWORD start = core::GetTickCount();
        int dispatched = 0;
        for (int i = 0;
             i < 4000 && (HeadsetFrames() < hsFrames + 30 || KeyboardFrames() < kbFrames + 2);
             ++i) {
            core::AdvanceVirtualClock(16);
            ASSERT_TRUE(lightticks::WaitForLightThreads())
                << "the light threads never took the tick";
            dispatched += msg::PumpMessages();
        }
        const int hsSent = HeadsetFrames() - hsFrames;
        const int kbSent = KeyboardFrames() - kbFrames;
        const DWORD span = core::GetTickCount() - start;
        ASSERT_GE(hsSent, 30);
        ASSERT_GE(kbSent, 2);
        EXPECT_EQ(Paints(), paints);
        EXPECT_EQ(lit(), lightBefore) << "the picture is left as it was";
        // Before, every frame was one task on the UI thread; now only the entries' own slow
        // timers run there.
        EXPECT_LT(dispatched, hsSent / 4) << hsSent << " headset frames";
        // The keyboard's frame never changed: it went out only as the keep-alive.
        EXPECT_LE(kbSent,
                  static_cast<int>(span / devices::CQuenmarkUSBDevice::kFrameKeepAliveMs) + 2)
            << "in " << span << " ms";
        // With the clock standing, the headset holds the frame the light thread drew last.
        EXPECT_TRUE(Settles([&] { return LastHeadsetFrame() == Reports(*hs); }));
        const sim::SimHeadset::LightStats stats = headsetSim_->Light();
        EXPECT_EQ(stats.malformed + stats.outOfOrder + stats.carryMismatches + stats.aboveCap, 0);

        // Shown again: the frames run through the picture, which follows the wave once more.
        DuiLib::ShowWindow(hwnd(), SW_RESTORE);
        EXPECT_TRUE(Until(
            [&] {
                return hs->GetFrameRoute() == Route::UiThread && Paints() > paints &&
                       lit() != lightBefore;
            },
            kNextPass));
        EXPECT_TRUE(hs->PreviewShown());
        const int shownFrames = HeadsetFrames();
        EXPECT_TRUE(Until([&] { return HeadsetFrames() > shownFrames; }, kNextPass));
    }
}

}  // namespace
