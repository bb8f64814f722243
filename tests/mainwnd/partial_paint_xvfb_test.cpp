// Painting only what changed leaves nothing stale: the main window on an X display (ctest gives
// it an Xvfb of its own) with the product skin and a keyboard's page shown while a light effect
// runs. The window paints only the keys whose colour changed; once the effect stands still, the
// window's surface and what the X server shows are compared pixel for pixel with a whole repaint
// of the same state. The screen is saved as PNG in MAINWND_SHOTS.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "platform/core/Settings.h"
#include "platform/ui/UIlib.h"
#include "sim/SimKeyboardModel.h"
#include "tests/mainwnd/LightingFixture.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/MainWndOnScreen.h"
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using namespace DuiLib;
using namespace mainwndtest;
using xscreen::PumpFor;

// The window surface's pixels, colour only.
std::vector<std::uint32_t> SurfacePixels(CPaintManagerUI* pm) {
    cairo_surface_t* s = pm->GetSurface();
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            out.push_back(row[x] & 0xFFFFFF);
        }
    }
    return out;
}

class PartialPaintOnScreen : public ::testing::Test, protected MainWndOnScreen {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartOnScreen("en")); }
    void TearDown() override { StopOnScreen(); }
};

TEST_F(PartialPaintOnScreen, AKeyboardPageDuringAnEffectMatchesAWholeRepaint) {
    // The pointer rests in the screen's corner, outside the window: a key under it would show
    // its tooltip, which the screen would show over the keys.
    XTestFakeMotionEvent(display_, -1, 0, 0, CurrentTime);
    XFlush(display_);
    auto keyboard = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(keyboard.wired));
    wnd_ = std::make_unique<mainwnd::CMainWnd>();
    ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
              nullptr);
    wnd_->CenterWindow();
    PumpFor(600);
    const HWND h = wnd_->GetHWND();
    ASSERT_TRUE(IsWindowVisible(h));
    devices::CQuenmarkUSBDevice* kb = nullptr;
    for (int i = 0; i < 300 && kb == nullptr; ++i) {
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(mainwnd::CMainWnd::kKeyboards)) {
            if (d->CommandChannel().IsOpen() != 0) {
                kb = d;
            }
        }
        PumpFor(10);
    }
    ASSERT_NE(kb, nullptr);
    PumpFor(2500);  // the entry's link check has connected it
    MakeWndCurrent(*wnd_, kb);
    static_cast<CTabLayoutUI*>(DeviceTabs(*wnd_))->SelectItem(kb);
    // Its entry selected and the window active: the picture can be seen, its frames run.
    kb->GetDeviceOption()->SelectDevice(true);
    kb->SetWindowActive(1);

    // A wave over the keys at its fastest speed, in many colours.
    LightInfo wave = kb->GetLightInfo();
    wave.SelectItem = 1;
    wave.Light = 4;
    wave.Speed = 4;
    wave.MultiColor = 1;
    kb->SetLightInfo(wave);
    kb->ApplyLightProfile();
    CPaintManagerUI* pm = UiDriver::Manager(h);
    const int before = pm->GetPaintCount();
    PumpFor(1500);
    EXPECT_GT(pm->GetPaintCount(), before + 5) << "the effect is painted as it runs";
    // Each of those paints covered only some of the window.
    RECT all{};
    for (const RECT& r : pm->GetLastPaintRects()) {
        UnionRect(&all, all, r);
    }
    RECT client{};
    GetClientRect(h, &client);
    EXPECT_LT((all.right - all.left) * (all.bottom - all.top),
              (client.right - client.left) * (client.bottom - client.top))
        << "a frame of the effect repaints the keys, not the window";

    // The effect stands still; the frame timer takes its last colours, painted only where they
    // changed.
    static_cast<devices::CQuenmarkKeyboardDevice*>(kb)->StopLightThread();
    PumpFor(300);
    const std::vector<std::uint32_t> partial = SurfacePixels(pm);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(h, &r));
    const xscreen::Picture screen = xscreen::Grab(display_, r);
    pm->PaintNow();
    const std::vector<std::uint32_t> whole = SurfacePixels(pm);
    ASSERT_EQ(partial.size(), whole.size());
    std::size_t stale = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        stale += partial[i] != whole[i] ? 1 : 0;
    }
    EXPECT_EQ(stale, 0u) << "pixels the partial paints left stale";
    // What the X server shows is the whole repaint too: only changed rectangles were sent.
    ASSERT_EQ(static_cast<std::size_t>(screen.w) * screen.h, whole.size());
    std::size_t shown = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        shown += xscreen::Distance(screen.px[i], whole[i]) > 6 ? 1 : 0;
    }
    EXPECT_EQ(shown, 0u) << "pixels the screen shows differently";
    EXPECT_TRUE(onscreen::SavePng(
        screen, onscreen::ShotPath("MAINWND_SHOTS", "partial_paint_keyboard_wave.png")));
}

}  // namespace
