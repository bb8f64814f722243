// The light of the devices while nobody sees the window: the main window (headless backend) with
// the model keyboard, the mouse, the mouse pad and the headset connected to simulated devices.
// Minimised or hidden, a running preview paints nothing and the light threads of the devices that
// light themselves draw nothing, while the frames the headset takes from the program go on; shown
// again, the preview comes back.
#include <chrono>
#include <functional>
#include <thread>

#include "devices/QuenmarkMousePadDevice.h"
#include "sim/SimCommandHid.h"
#include "tests/mainwnd/ActionsFixture.h"

namespace {

using namespace mainwndtest;

class QuietPreviewTest : public ActionsTest {
protected:
    // Moves the virtual clock a light tick at a time, running what came due, until done holds
    // (the light threads run on their own, so each step lets them take their turn).
    bool Until(const std::function<bool()>& done, int steps = 4000) {
        for (int i = 0; i < steps; ++i) {
            if (done()) {
                msg::PumpMessages();
                return true;
            }
            UiDriver::Advance(16);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    int Paints() { return UiDriver::Manager(hwnd())->GetPaintCount(); }
    int HeadsetFrames() { return headsetSim_->Light().framesCompleted; }
};

TEST_F(QuietPreviewTest, NothingOnScreenPaintsNoPreviewAndLeavesOnlyTheStreamedFrames) {
    auto* mouse = PlugMouse();
    auto* hs = PlugHeadset();
    auto padSim = sim::MakeSimMousePad();
    ASSERT_TRUE(bus_->Plug(padSim));
    Pass();
    UiDriver::Advance(500);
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
    ASSERT_TRUE(Until([&] { return kb->LedColours() != kbStart && Paints() > paintsStart; }));
    EXPECT_TRUE(kb->PreviewShown());
    for (devices::CQuenmarkUSBDevice* d :
         std::initializer_list<devices::CQuenmarkUSBDevice*>{mouse, pad, hs}) {
        EXPECT_FALSE(d->PreviewShown()) << d->GetTableIndex();
    }

    struct Case {
        const char* what;
        int hide;
    };
    for (const Case& c : {Case{"minimised", SW_MINIMIZE}, Case{"hidden", SW_HIDE}}) {
        SCOPED_TRACE(c.what);
        DuiLib::ShowWindow(hwnd(), c.hide);
        // The next frame finds nothing on screen; a light pass under way then ends before the
        // headset's next frame.
        ASSERT_TRUE(Until([&] { return !kb->PreviewShown(); }, 50));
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
        EXPECT_TRUE(Until([&] { return kb->LedColours() != kbLeds && Paints() > paints; }, 200));
        EXPECT_TRUE(kb->PreviewShown());
    }
}

}  // namespace
