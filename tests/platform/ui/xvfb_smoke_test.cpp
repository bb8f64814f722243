// The real window on a real X display (run under Xvfb): a window of the test skin appears, shows
// what the toolkit drew, and takes a click that arrives through the X server.
#include <cstdlib>
#include <set>

#include "platform/core/Tick.h"
#include "platform/ui/SdlBackend.h"
#include "tests/platform/ui/UiTestSupport.h"

// Last: the X headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace uitest {
namespace {

// Runs the toolkit's loop for a while: the SDL backend turns X events into window messages.
void PumpFor(int ms) {
    const auto end = core::TickCount64() + static_cast<std::uint64_t>(ms);
    while (core::TickCount64() < end) {
        msg::PumpMessagesFor(10);
    }
}

class XvfbSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no X display (this test runs under xvfb-run)";
        }
        unsetenv("KORVANE_UI");
        std::string why;
        ASSERT_TRUE(InstallDefaultWindowBackend(&why)) << why;
        ASSERT_STREQ(GetWindowBackend()->Name(), "sdl2");
        msg::SetUiThread();
        msg::SetLoopBackend(GetWindowBackend()->GetLoopBackend());
        CPaintManagerUI::SetResourcePath(core::FromPath(SkinDir()));
        ASSERT_TRUE(CResourceManager::GetInstance()->LoadResource(L"res.xml"));
        ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lang/lan_en.xml"));
        CControlFactory::GetInstance()->RegistControl(L"CGadgetUI", &CGadgetUI::CreateControl);
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) {
            XCloseDisplay(display_);
        }
        msg::PumpMessages();
        CResourceManager::GetInstance()->Release();
        CControlFactory::GetInstance()->Clear();
        msg::SetLoopBackend(nullptr);
        SetWindowBackend(nullptr);
    }

    // The screen pixels of a rectangle as 0xRRGGBB.
    std::vector<std::uint32_t> Grab(const RECT& r) {
        std::vector<std::uint32_t> px;
        XImage* img = XGetImage(display_, DefaultRootWindow(display_), r.left, r.top,
                                r.right - r.left, r.bottom - r.top, AllPlanes, ZPixmap);
        if (!img) {
            return px;
        }
        for (int y = 0; y < r.bottom - r.top; ++y) {
            for (int x = 0; x < r.right - r.left; ++x) {
                px.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
            }
        }
        XDestroyImage(img);
        return px;
    }

    void ClickAt(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
        PumpFor(50);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XFlush(display_);
        PumpFor(30);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
        PumpFor(100);
    }

    Display* display_ = nullptr;
    testenv::TempXdg xdg_;
};

TEST_F(XvfbSmoke, WindowAppearsShowsTheToolkitsDrawingAndTakesAClick) {
    TestWindow wnd;
    ASSERT_NE(wnd.Create(nullptr, L"smoke", UI_WNDSTYLE_FRAME, 0), nullptr);
    HWND h = wnd.GetHWND();
    MoveWindow(h, 40, 30, 400, 300);
    wnd.ShowWindow(true, true);
    NotifyRecorder rec(&wnd.pm());
    PumpFor(400);

    RECT r{};
    ASSERT_TRUE(GetWindowRect(h, &r));
    ASSERT_EQ(r.right - r.left, 400);
    ASSERT_EQ(r.bottom - r.top, 300);
    std::vector<std::uint32_t> screen = Grab(r);
    ASSERT_EQ(screen.size(), 400u * 300u);

    // Not blank: a skin window has many colours (backgrounds, text, borders).
    std::set<std::uint32_t> colours(screen.begin(), screen.end());
    EXPECT_GT(colours.size(), 8u);

    // The same pixels as the toolkit's own rendering of the window, within a small tolerance.
    UiDriver::Paint(h);
    cairo_surface_t* surface = UiDriver::Manager(h)->GetSurface();
    ASSERT_NE(surface, nullptr);
    int mismatched = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            DWORD drawn = CRenderEngine::GetPixel(surface, x, y) & 0xFFFFFF;
            std::uint32_t shown = screen[static_cast<std::size_t>(y) * 400 + x];
            int d = std::abs(static_cast<int>((drawn >> 16) & 0xFF) -
                             static_cast<int>((shown >> 16) & 0xFF)) +
                    std::abs(static_cast<int>((drawn >> 8) & 0xFF) -
                             static_cast<int>((shown >> 8) & 0xFF)) +
                    std::abs(static_cast<int>(drawn & 0xFF) - static_cast<int>(shown & 0xFF));
            if (d > 24) {
                ++mismatched;
            }
        }
    }
    EXPECT_LT(mismatched, 400 * 300 / 100)
        << "more than 1% of the pixels differ from the toolkit's drawing";

    // A click through the X server reaches the button.
    CControlUI* ok = wnd.pm().FindControl(L"ok_btn");
    ASSERT_NE(ok, nullptr);
    POINT c = UiDriver::CenterOf(ok);
    rec.Clear();
    ClickAt(r.left + c.x, r.top + c.y);
    bool clicked = false;
    for (const auto& e : rec.Entries()) {
        clicked = clicked || (e.type == L"click" && e.sender == L"ok_btn");
    }
    EXPECT_TRUE(clicked);
    wnd.DestroyWindow();
}

}  // namespace
}  // namespace uitest
