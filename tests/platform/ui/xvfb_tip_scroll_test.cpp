// Scroll bars, the hover tip, the pointer shape and display changes on a real X display (run
// under Xvfb): the pointer goes in through the X server, the screen is read back, and a picture
// of a window with its tip showing and its scroll bars is saved as PNG to UI_SHOTS (a folder),
// else to the working folder.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/SdlBackend.h"
#include "platform/ui/SdlHost.h"
#include "platform/ui/UIToolTip.h"
#include "tests/platform/ui/UiTestSupport.h"
// Last: the X headers (XScreen.h brings Xlib), whose macros (None, Bool, Status) other headers
// use as names.
#include <X11/Xatom.h>
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

namespace uitest {
namespace {

using xscreen::Distance;
using xscreen::PumpFor;

class ScrollWindow : public WindowImplBase {
public:
    CDuiString GetSkinFile() override { return L"XML_SCROLL"; }
    LPCTSTR GetWindowClassName() const override { return L"ScrollWnd"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (onMessage) {
            return onMessage(uMsg, wParam, lParam, bHandled);
        }
        bHandled = FALSE;
        return 0;
    }
    CPaintManagerUI& pm() { return m_pm; }
    std::function<LRESULT(UINT, WPARAM, LPARAM, BOOL&)> onMessage;
};

class XvfbTipScroll : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::StartWindowBackend(&display_));
        ASSERT_STREQ(GetWindowBackend()->Name(), "sdl2");
        CPaintManagerUI::SetResourcePath(core::FromPath(SkinDir()));
        ASSERT_TRUE(CResourceManager::GetInstance()->LoadResource(L"res.xml"));
        ASSERT_NE(wnd_.Create(nullptr, L"scroll", UI_WNDSTYLE_FRAME, 0), nullptr);
        h_ = wnd_.GetHWND();
        MoveWindow(h_, 40, 30, 320, 300);
        wnd_.ShowWindow(true, true);
        PumpFor(300);
    }
    void TearDown() override {
        if (h_ != nullptr && msg::IsWindow(h_)) {
            wnd_.DestroyWindow();
        }
        if (display_) {
            XDeleteProperty(display_, DefaultRootWindow(display_),
                            XInternAtom(display_, "_NET_WORKAREA", False));
        }
        onscreen::CloseDisplay(display_);
        CResourceManager::GetInstance()->Release();
        onscreen::StopWindowBackend();
    }
    // Moves the real pointer over a control of the window.
    void PointAt(LPCTSTR name, int dx = 0) {
        CControlUI* c = wnd_.pm().FindControl(name);
        ASSERT_NE(c, nullptr);
        const POINT p = UiDriver::CenterOf(c);
        XTestFakeMotionEvent(display_, -1, 40 + p.x + dx, 30 + p.y, CurrentTime);
        XFlush(display_);
        PumpFor(60);
    }

    Display* display_ = nullptr;
    testenv::TempXdg xdg_;
    ScrollWindow wnd_;
    HWND h_ = nullptr;
};

TEST_F(XvfbTipScroll, ScreenShowsTheTipOverTheWindowAndItsScrollBars) {
    // Scroll the list a little by its arrow, through the X server.
    auto* list = Get<CListUI>(wnd_.pm(), L"long_list");
    const RECT down = list->GetVerticalScrollBar()->GetButton2Rect();
    xscreen::ClickAt(display_, 40 + (down.left + down.right) / 2,
                     30 + (down.top + down.bottom) / 2);
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollLineSize());

    wnd_.pm().FindControl(L"key_btn")->SetUserToolTitle(L"Caps Lock");
    wnd_.pm()
        .FindControl(L"key_btn")
        ->SetUserToolText(L"Caps Lock \u2192 Macro 1\nrepeats 3 times");
    PointAt(L"key_btn");
    PointAt(L"key_btn", 1);
    PumpFor(CToolTipWnd::kHoverDelayMs + 300);
    CToolTipWnd* tip = wnd_.pm().GetToolTipWindow();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->IsTipShown());
    RECT tipRect{};
    ASSERT_TRUE(GetWindowRect(tip->GetHWND(), &tipRect));

    RECT r{};
    ASSERT_TRUE(GetWindowRect(h_, &r));
    RECT shot{};
    UnionRect(&shot, r, tipRect);
    const xscreen::Picture screen = xscreen::Grab(display_, shot);
    ASSERT_EQ(screen.px.size(),
              static_cast<std::size_t>((shot.right - shot.left) * (shot.bottom - shot.top)));
    const std::string path = onscreen::ShotPath("UI_SHOTS", "tip_and_scroll_bars.png");
    EXPECT_TRUE(onscreen::SavePng(screen, path)) << path;

    auto at = [&](int sx, int sy) { return screen.At(sx - shot.left, sy - shot.top); };
    // The tip is on the screen, above the window: its pale background and its frame.
    EXPECT_LE(Distance(at(tipRect.left + 3, tipRect.bottom - 3), 0xFFFFE1), 6);
    EXPECT_LE(Distance(at(tipRect.left, tipRect.top + 5), 0x767676), 6);
    // The list's scroll bar in the skin's colours: the thumb and the track.
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    const RECT thumb = bar->GetThumbRect();
    EXPECT_LE(Distance(at(r.left + (thumb.left + thumb.right) / 2,
                          r.top + (thumb.top + thumb.bottom) / 2),
                       0x30C060),
              6);
    EXPECT_LE(Distance(at(r.left + thumb.left, r.top + thumb.bottom + 6), 0x202020), 6);
    // The row's horizontal bar from the window's defaults.
    CScrollBarUI* hbar = Get<CHorizontalLayoutUI>(wnd_.pm(), L"wide_row")->GetHorizontalScrollBar();
    const RECT ht = hbar->GetThumbRect();
    EXPECT_LE(
        Distance(at(r.left + (ht.left + ht.right) / 2, r.top + (ht.top + ht.bottom) / 2), 0x2060A0),
        6);

    // Leaving the control takes the tip off the screen.
    PointAt(L"filler");
    PumpFor(100);
    EXPECT_FALSE(tip->IsTipShown());
    const xscreen::Picture after = xscreen::Grab(display_, tipRect);
    EXPECT_GT(Distance(after.At(3, after.h - 3), 0xFFFFE1), 6);
}

TEST_F(XvfbTipScroll, ThumbDraggedWithTheRealPointer) {
    auto* list = Get<CListUI>(wnd_.pm(), L"long_list");
    const RECT thumb = list->GetVerticalScrollBar()->GetThumbRect();
    const int x = 40 + (thumb.left + thumb.right) / 2;
    const int y = 30 + (thumb.top + thumb.bottom) / 2;
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
    PumpFor(50);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XFlush(display_);
    PumpFor(50);
    XTestFakeMotionEvent(display_, -1, x, y + 400, CurrentTime);
    XFlush(display_);
    PumpFor(50);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
    PumpFor(100);
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);
}

TEST_F(XvfbTipScroll, PointerShapeFollowsTheControlUnderIt) {
    struct Case {
        const wchar_t* name;
        UICursor cursor;
    };
    for (const Case& c : {Case{L"key_btn", UICursor::kHand}, Case{L"name_edit", UICursor::kIBeam},
                          Case{L"filler", UICursor::kArrow}}) {
        SDL_Cursor* before = SDL_GetCursor();
        PointAt(c.name);
        EXPECT_EQ(sdl::CurrentCursor(), c.cursor) << CDuiString(c.name).ToUtf8();
        EXPECT_NE(SDL_GetCursor(), before) << "SDL was given the shape";
    }
}

// A panel that takes the top of the screen changes the usable area (_NET_WORKAREA); the display
// event that follows reaches the window as a DPI change with a rectangle on the usable area.
TEST_F(XvfbTipScroll, UsableAreaChangeReachesTheWindowAsADpiChange) {
    std::vector<RECT> suggested;
    wnd_.onMessage = [&suggested](UINT m, WPARAM, LPARAM l, BOOL& handled) -> LRESULT {
        if (m == WM_DPICHANGED) {
            suggested.push_back(*reinterpret_cast<const RECT*>(l));
        }
        handled = FALSE;
        return 0;
    };
    PumpFor(100);
    suggested.clear();
    const long area[4] = {0, 60, 1024, 768 - 60};
    XChangeProperty(display_, DefaultRootWindow(display_),
                    XInternAtom(display_, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(display_, False);
    SDL_Event e{};
    e.type = SDL_DISPLAYEVENT;
    e.display.display = 0;
    e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    SDL_PushEvent(&e);
    PumpFor(200);
    ASSERT_EQ(suggested.size(), 1u);
    EXPECT_EQ(suggested[0].top, 60);
    EXPECT_EQ(suggested[0].left, 40);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(h_, &r));
    EXPECT_EQ(r.top, 60) << "the window moved onto the usable area";
    const RECT work = GetWorkArea();
    EXPECT_EQ(work.top, 60);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

}  // namespace
}  // namespace uitest
