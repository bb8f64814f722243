// The real window on a real X display (each test on an Xvfb of its own): a window of the test skin
// appears, shows what the toolkit drew, and takes a click that arrives through the X server.
#include <cstdlib>
#include <set>

#include <SDL.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/input/Hooks.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/SdlHost.h"
#include "tests/platform/ui/UiTestSupport.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

#include <X11/Xatom.h>

namespace uitest {
namespace {

using xscreen::PumpFor;

class XvfbSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::StartWindowBackend(&display_));
        ASSERT_STREQ(GetWindowBackend()->Name(), "sdl2");
        CPaintManagerUI::SetResourcePath(core::FromPath(SkinDir()));
        ASSERT_TRUE(CResourceManager::GetInstance()->LoadResource(L"res.xml"));
        ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lang/lan_en.xml"));
        CControlFactory::GetInstance()->RegistControl(L"CGadgetUI", &CGadgetUI::CreateControl);
    }
    void TearDown() override {
        strict_.ExpectNone();
        onscreen::CloseDisplay(display_);
        CResourceManager::GetInstance()->Release();
        CControlFactory::GetInstance()->Clear();
        onscreen::StopWindowBackend();
    }

    // The top-level X window of the title (as XFetchName reads it); 0 without one.
    ::Window ByTitle(const char* title) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned n = 0;
        ::Window found = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && found == 0; ++i) {
                char* name = nullptr;
                if (XFetchName(display_, children[i], &name) && name) {
                    if (std::strcmp(name, title) == 0) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
    }

    Display* display_ = nullptr;
    testenv::TempXdg xdg_;
    StrictSkins strict_;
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
    const xscreen::Picture screen = xscreen::Grab(display_, r);
    ASSERT_EQ(screen.px.size(), 400u * 300u);

    // Not blank: a skin window has many colours (backgrounds, text, borders).
    std::set<std::uint32_t> colours(screen.px.begin(), screen.px.end());
    EXPECT_GT(colours.size(), 8u);

    // The same pixels as the toolkit's own rendering of the window, within a small tolerance.
    const xscreen::Picture drawn = xscreen::Drawn(h);
    ASSERT_GE(drawn.w, screen.w);
    ASSERT_GE(drawn.h, screen.h);
    const int mismatched = xscreen::Mismatches(screen, drawn);
    EXPECT_LT(mismatched, 400 * 300 / 100)
        << "more than 1% of the pixels differ from the toolkit's drawing";

    // A click through the X server reaches the button.
    CControlUI* ok = wnd.pm().FindControl(L"ok_btn");
    ASSERT_NE(ok, nullptr);
    POINT c = UiDriver::CenterOf(ok);
    rec.Clear();
    xscreen::ClickAt(display_, r.left + c.x, r.top + c.y);
    bool clicked = false;
    for (const auto& e : rec.Entries()) {
        clicked = clicked || (e.type == L"click" && e.sender == L"ok_btn");
    }
    EXPECT_TRUE(clicked);
    wnd.DestroyWindow();
}

// Typed text arrives one WM_CHAR per character; a window that a character ends (its handler
// destroys it) gets none of the rest, and nothing touches the window afterwards.
TEST_F(XvfbSmoke, WindowEndedByATypedCharacterGetsNoMoreOfTheText) {
    auto* win = new sdl::SdlWindow;
    std::vector<WPARAM> chars;
    sdl::HostEvents events;
    events.message = [&chars, &win](UINT message, WPARAM wParam, LPARAM) {
        if (message != WM_CHAR) {
            return;
        }
        chars.push_back(wParam);
        sdl::SdlWindow* self = win;
        win = nullptr;
        delete self;  // the handler's last step: nothing of this callback is used after it
    };
    ASSERT_TRUE(win->Create("typed", 10, 10, 60, 40, true, true, std::move(events)));
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = win->WindowId();
    std::strcpy(e.text.text, "abc");
    sdl::SdlWindow* target = win;
    EXPECT_TRUE(target->HandleEvent(&e));
    EXPECT_EQ(chars, std::vector<WPARAM>{L'a'});
    EXPECT_EQ(win, nullptr);
}

// A bare host window at a known place of the screen that records what it delivers.
struct RecordingWindow {
    struct Delivered {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    bool Create(int x, int y, int cx, int cy) {
        sdl::HostEvents events;
        events.message = [this](UINT m, WPARAM w, LPARAM l) { got.push_back({m, w, l}); };
        if (!win.Create("recording", x, y, cx, cy, false, false, std::move(events))) {
            return false;
        }
        win.Show(true);
        return true;
    }
    std::vector<Delivered> Of(UINT message) const {
        std::vector<Delivered> out;
        for (const auto& d : got) {
            if (d.message == message) {
                out.push_back(d);
            }
        }
        return out;
    }
    sdl::SdlWindow win;
    std::vector<Delivered> got;
};

// The wheel arrives as the desktop delivers it: the pointer in screen coordinates, a delta of
// 120 per notch, and a sideways tilt (buttons 6 and 7) is no vertical scroll at all.
TEST_F(XvfbSmoke, WheelThroughTheXServerCarriesTheScreenPointAndTiltIsNoVerticalScroll) {
    RecordingWindow w;
    ASSERT_TRUE(w.Create(200, 150, 120, 80));
    PumpFor(200);
    XTestFakeMotionEvent(display_, -1, 230, 170, CurrentTime);
    XFlush(display_);
    PumpFor(100);
    struct Case {
        unsigned button;
        int delta;  // 0: no WM_MOUSEWHEEL at all
    };
    for (const Case c : {Case{4, 120}, Case{5, -120}, Case{6, 0}, Case{7, 0}}) {
        w.got.clear();
        XTestFakeButtonEvent(display_, c.button, True, CurrentTime);
        XTestFakeButtonEvent(display_, c.button, False, CurrentTime);
        XFlush(display_);
        PumpFor(100);
        const auto wheels = w.Of(WM_MOUSEWHEEL);
        if (c.delta == 0) {
            EXPECT_TRUE(wheels.empty()) << "button " << c.button;
            continue;
        }
        ASSERT_EQ(wheels.size(), 1u) << "button " << c.button;
        EXPECT_EQ(static_cast<short>(HIWORD(wheels[0].wParam)), c.delta) << "button " << c.button;
        EXPECT_EQ(static_cast<short>(LOWORD(wheels[0].lParam)), 230) << "button " << c.button;
        EXPECT_EQ(static_cast<short>(HIWORD(wheels[0].lParam)), 170) << "button " << c.button;
    }
}

// The pointer crossing the window's edge through the X server is told both ways: one hover
// message as it comes in, one leave as it goes, in that order, each time it crosses.
TEST_F(XvfbSmoke, PointerEnteringAndLeavingTheWindowIsToldBothWays) {
    RecordingWindow w;
    ASSERT_TRUE(w.Create(200, 150, 120, 80));
    XTestFakeMotionEvent(display_, -1, 20, 20, CurrentTime);
    XFlush(display_);
    PumpFor(200);
    for (int round = 0; round < 2; ++round) {
        w.got.clear();
        XTestFakeMotionEvent(display_, -1, 250, 180, CurrentTime);
        XFlush(display_);
        PumpFor(150);
        XTestFakeMotionEvent(display_, -1, 20, 20, CurrentTime);
        XFlush(display_);
        PumpFor(150);
        std::vector<UINT> crossings;
        for (const auto& d : w.got) {
            if (d.message == WM_MOUSEHOVER || d.message == WM_MOUSELEAVE) {
                crossings.push_back(d.message);
            }
        }
        EXPECT_EQ(crossings, (std::vector<UINT>{WM_MOUSEHOVER, WM_MOUSELEAVE}))
            << "round " << round;
    }
}

// Wheel amounts beyond one 16-bit delta keep their direction instead of wrapping around.
TEST_F(XvfbSmoke, LargeWheelAmountsKeepTheirDirection) {
    RecordingWindow w;
    ASSERT_TRUE(w.Create(10, 10, 60, 40));
    struct Case {
        int y;
        bool flipped;
        int delta;
    };
    for (const Case c :
         {Case{300, false, 32767}, Case{-300, false, -32768}, Case{300, true, -32768},
          Case{INT32_MAX, false, 32767}, Case{INT32_MIN, true, 32767}, Case{2, false, 240}}) {
        w.got.clear();
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = w.win.WindowId();
        e.wheel.y = c.y;
        e.wheel.direction = c.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        EXPECT_TRUE(w.win.HandleEvent(&e));
        const auto wheels = w.Of(WM_MOUSEWHEEL);
        ASSERT_EQ(wheels.size(), 1u) << c.y;
        EXPECT_EQ(static_cast<short>(HIWORD(wheels[0].wParam)), c.delta) << c.y;
    }
}

// A window disabled under a modal box takes no close from the window system: the box's caller
// still runs on it.
TEST_F(XvfbSmoke, DisabledWindowIgnoresTheWindowSystemsClose) {
    RecordingWindow w;
    ASSERT_TRUE(w.Create(10, 10, 60, 40));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = w.win.WindowId();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    w.win.SetEnabled(false);
    w.win.HandleEvent(&e);
    EXPECT_TRUE(w.Of(WM_SYSCOMMAND).empty());
    w.win.SetEnabled(true);
    w.win.HandleEvent(&e);
    ASSERT_EQ(w.Of(WM_SYSCOMMAND).size(), 1u);
    EXPECT_EQ(w.Of(WM_SYSCOMMAND)[0].wParam, static_cast<WPARAM>(SC_CLOSE));
}

// Quick presses alternate between press and double click, as on the desktop: the third press of
// a quick run starts a new pair instead of making a second double click.
TEST_F(XvfbSmoke, QuickPressesAlternateBetweenPressAndDoubleClick) {
    RecordingWindow w;
    ASSERT_TRUE(w.Create(10, 10, 60, 40));
    struct Case {
        Uint8 button;
        Uint8 clicks;
        UINT message;
    };
    for (const Case c :
         {Case{SDL_BUTTON_LEFT, 1, WM_LBUTTONDOWN}, Case{SDL_BUTTON_LEFT, 2, WM_LBUTTONDBLCLK},
          Case{SDL_BUTTON_LEFT, 3, WM_LBUTTONDOWN}, Case{SDL_BUTTON_LEFT, 4, WM_LBUTTONDBLCLK},
          Case{SDL_BUTTON_RIGHT, 2, WM_RBUTTONDBLCLK}, Case{SDL_BUTTON_RIGHT, 3, WM_RBUTTONDOWN}}) {
        w.got.clear();
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = w.win.WindowId();
        e.button.button = c.button;
        e.button.clicks = c.clicks;
        e.button.state = SDL_PRESSED;
        EXPECT_TRUE(w.win.HandleEvent(&e));
        ASSERT_EQ(w.got.size(), 1u);
        EXPECT_EQ(w.got[0].message, c.message)
            << "button " << int(c.button) << ", press " << int(c.clicks) << " of a quick run";
    }
}

// The window a capture hook ends while it looks at an event: the hook ran first, and the
// window's own delivery of that event must not touch the ended window.
sdl::SdlWindow* g_endedByHook = nullptr;
void EndWindowFromHook() {
    sdl::SdlWindow* w = g_endedByHook;
    g_endedByHook = nullptr;
    delete w;
}
LRESULT EndingKeyHook(int, WPARAM, LPARAM) {
    EndWindowFromHook();
    return 0;  // the key goes on to the window
}

TEST_F(XvfbSmoke, WindowEndedByACaptureHookGetsNothingOfTheEvent) {
    // The hook library's window: its handler of a recorded mouse event ends the host window.
    const UINT recorded = msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACRO_MSG");
    HWND library = msg::CreateWindowHandle([recorded](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == recorded) {
            EndWindowFromHook();
        }
        return 0;
    });
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(input::InstallHook(library, input::HOOK_KEY_KBMACRO), 1);
    input::HHOOK keyHook = input::SetWindowsHookEx(input::WH_KEYBOARD_LL, &EndingKeyHook);
    ASSERT_NE(keyHook, nullptr);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.clicks = 1;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    int delivered = 0;
    for (SDL_Event* e : {&key, &button, &wheel}) {
        auto* win = new sdl::SdlWindow;
        sdl::HostEvents events;
        events.message = [&delivered](UINT, WPARAM, LPARAM) { ++delivered; };
        ASSERT_TRUE(win->Create("hooked", 10, 10, 60, 40, true, true, std::move(events)));
        g_endedByHook = win;
        EXPECT_TRUE(win->HandleEvent(e)) << "event type " << e->type;
        EXPECT_EQ(g_endedByHook, nullptr) << "the hook did not run for event type " << e->type;
        delete g_endedByHook;
        g_endedByHook = nullptr;
    }
    EXPECT_EQ(delivered, 0);
    input::UnhookWindowsHookEx(keyHook);
    input::UnInstallHook(library);
    msg::DestroyWindowHandle(library);
}

// An owned window (a modal box, a settings page) stays above its owner: the display server is
// told whose it is, so a click on the disabled owner cannot bury the box under it.
TEST_F(XvfbSmoke, OwnedWindowIsMarkedAsTheOwnersTransient) {
    TestWindow owner;
    ASSERT_NE(owner.Create(nullptr, L"owner", UI_WNDSTYLE_FRAME, 0), nullptr);
    TestWindow owned;
    ASSERT_NE(owned.Create(owner.GetHWND(), L"owned", UI_WNDSTYLE_FRAME, 0), nullptr);
    TestWindow free;
    ASSERT_NE(free.Create(nullptr, L"free", UI_WNDSTYLE_FRAME, 0), nullptr);
    owner.ShowWindow(true, false);
    owned.ShowWindow(true, false);
    free.ShowWindow(true, false);
    PumpFor(100);

    const ::Window ownerX = ByTitle("owner");
    const ::Window ownedX = ByTitle("owned");
    const ::Window freeX = ByTitle("free");
    ASSERT_NE(ownerX, 0u);
    ASSERT_NE(ownedX, 0u);
    ASSERT_NE(freeX, 0u);
    ::Window transientFor = 0;
    EXPECT_TRUE(XGetTransientForHint(display_, ownedX, &transientFor));
    EXPECT_EQ(transientFor, ownerX);
    // A window without owner belongs to no other window of the program.
    transientFor = 0;
    if (XGetTransientForHint(display_, freeX, &transientFor)) {
        EXPECT_EQ(transientFor, DefaultRootWindow(display_));
    }
    owned.DestroyWindow();
    free.DestroyWindow();
    owner.DestroyWindow();
}

// A window's name reads the same in both its X properties, in any script: _NET_WM_NAME in UTF-8,
// and the older WM_NAME in Latin-1 where every letter has one (what XFetchName and every older
// reader takes), else in UTF-8.
TEST_F(XvfbSmoke, TheWindowsNameReadsTheSameInBothProperties) {
    TestWindow wnd;
    ASSERT_NE(wnd.Create(nullptr, L"to be named", UI_WNDSTYLE_FRAME, 0), nullptr);
    wnd.ShowWindow(true, false);
    PumpFor(100);
    const ::Window xwin = ByTitle("to be named");
    ASSERT_NE(xwin, 0u);
    // A text property as UTF-8 (Latin-1 converted); its type's name beside it.
    auto read = [&](const char* property) {
        std::pair<std::string, std::string> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, xwin, XInternAtom(display_, property, False), 0, 4096,
                               False, AnyPropertyType, &type, &format, &count, &after,
                               &data) != Success ||
            data == nullptr) {
            return out;
        }
        if (char* typeName = type != 0 ? XGetAtomName(display_, type) : nullptr) {
            out.second = typeName;
            XFree(typeName);
        }
        const std::string bytes(reinterpret_cast<const char*>(data), count);
        XFree(data);
        if (type == XA_STRING) {
            std::wstring wide;
            for (const char c : bytes) {
                wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
            }
            out.first = CDuiString(wide).ToUtf8();
        } else {
            out.first = bytes;
        }
        return out;
    };
    const struct {
        const wchar_t* title;
        const char* oldType;  // WM_NAME's type
    } cases[] = {
        {L"Settings", "STRING"},
        {L"Caf\u00e9 \u00c5", "STRING"},
        {L"\u5173\u4e8e", "UTF8_STRING"},
        {L"About \u5173\u4e8e", "UTF8_STRING"},
    };
    for (const auto& c : cases) {
        const std::string utf8 = CDuiString(c.title).ToUtf8();
        SCOPED_TRACE(utf8);
        wnd.SetTitle(c.title);
        PumpFor(50);
        const auto wmName = read("WM_NAME");
        EXPECT_EQ(wmName.first, utf8);
        EXPECT_EQ(wmName.second, c.oldType);
        const auto netName = read("_NET_WM_NAME");
        EXPECT_EQ(netName.first, utf8);
        EXPECT_EQ(netName.second, "UTF8_STRING");
    }
    wnd.DestroyWindow();
}

// Closing the program's last window is that window's close, which it may refuse or turn into
// hiding; it is not the session asking the program to end.
TEST_F(XvfbSmoke, ClosingTheLastWindowIsNoQuitOfTheProgram) {
    auto* loop = dynamic_cast<sdl::SdlLoopBackend*>(GetWindowBackend()->GetLoopBackend());
    ASSERT_NE(loop, nullptr);
    int quits = 0;
    loop->onQuit = [&quits] { ++quits; };
    RecordingWindow w;
    ASSERT_TRUE(w.Create(30, 30, 80, 60));
    PumpFor(100);
    const ::Window xwin = ByTitle("recording");
    ASSERT_NE(xwin, 0u);
    // What a window manager sends for the close button of the frame.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xwin;
    ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, xwin, False, NoEventMask, &ev);
    XFlush(display_);
    PumpFor(150);
    loop->onQuit = nullptr;
    ASSERT_EQ(w.Of(WM_SYSCOMMAND).size(), 1u);
    EXPECT_EQ(w.Of(WM_SYSCOMMAND)[0].wParam, static_cast<WPARAM>(SC_CLOSE));
    EXPECT_EQ(quits, 0);
}

// A window given an icon carries it on the X window (_NET_WM_ICON: width, height, then straight
// ARGB pixels), where panels and window switchers read it.
TEST_F(XvfbSmoke, TheWindowsIconIsOnTheXWindow) {
    TestWindow wnd;
    ASSERT_NE(wnd.Create(nullptr, L"with icon", UI_WNDSTYLE_FRAME, 0), nullptr);
    const std::string png =
        (testenv::SourceDir() / "resources" / "skin" / "common" / "korvane.png").string();
    ASSERT_TRUE(SetWindowIcon(wnd.GetHWND(), core::FromPath(png)));
    wnd.ShowWindow(true, false);
    PumpFor(100);

    const ::Window xwin = ByTitle("with icon");
    ASSERT_NE(xwin, 0u);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display_, xwin, XInternAtom(display_, "_NET_WM_ICON", False), 0,
                                 LONG_MAX / 4, False, AnyPropertyType, &type, &format, &count,
                                 &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    std::vector<unsigned long> prop(reinterpret_cast<unsigned long*>(data),
                                    reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
    ASSERT_EQ(format, 32);
    ASSERT_GE(prop.size(), 2u);
    cairo_surface_t* file = cairo_image_surface_create_from_png(png.c_str());
    const int w = cairo_image_surface_get_width(file);
    const int h = cairo_image_surface_get_height(file);
    ASSERT_EQ(prop[0], static_cast<unsigned long>(w));
    ASSERT_EQ(prop[1], static_cast<unsigned long>(h));
    ASSERT_EQ(prop.size(), 2u + static_cast<std::size_t>(w) * h);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const DWORD want = CRenderEngine::GetPixel(file, x, y);
            const auto got = static_cast<DWORD>(prop[2 + static_cast<std::size_t>(y) * w + x]);
            // Alpha always; the colour where the pixel is opaque (faint ones round).
            if ((got >> 24) != (want >> 24) || ((want >> 24) == 0xFF && got != want)) {
                ++wrong;
            }
        }
    }
    cairo_surface_destroy(file);
    EXPECT_EQ(wrong, 0);
    wnd.DestroyWindow();
}

// SDL wakes the waiting loop with an event sent to one of the program's windows over a connection
// of its own; the X server may take it after the UI thread destroyed that window on the main
// connection, and refuses it. That refusal does not end the program (Xlib's default would).
TEST_F(XvfbSmoke, AWakeUpRefusedForAWindowThatIsGoneDoesNotEndTheProgram) {
    const ::Window gone =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display_, gone);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = gone;
    ev.xclient.format = 8;
    XSendEvent(display_, gone, False, NoEventMask, &ev);
    // The refusal comes back here, to the process's error handler.
    XSync(display_, False);
    SUCCEED() << "the program is still running";
}

// Windows come and go on the UI thread while other threads wake its loop (as a post from another
// thread does): the wake-ups meet windows that are already gone, and the program keeps running.
TEST_F(XvfbSmoke, WindowsComeAndGoWhileOtherThreadsWakeTheLoop) {
    msg::LoopBackend* loop = GetWindowBackend()->GetLoopBackend();
    ASSERT_NE(loop, nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> wakers;
    for (int t = 0; t < 3; ++t) {
        wakers.emplace_back([&] {
            while (!stop.load()) {
                loop->Wake();
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    const std::uint64_t end = core::TickCount64() + 1500;
    int windows = 0;
    while (core::TickCount64() < end) {
        // Bare SDL windows, gone straight after the wait: the tightest the race gets.
        SDL_Window* w = SDL_CreateWindow("transient", 0, 0, 40, 30, SDL_WINDOW_HIDDEN);
        ASSERT_NE(w, nullptr);
        loop->Wait(1);
        SDL_DestroyWindow(w);
        loop->DispatchPlatformEvents();
        ++windows;
    }
    stop = true;
    for (auto& t : wakers) {
        t.join();
    }
    EXPECT_GT(windows, 50);

    // Posts from another thread still arrive, all of them.
    std::atomic<int> received{0};
    HWND target = msg::CreateWindowHandle([&received](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 7) {
            received.fetch_add(1);
        }
        return 0;
    });
    std::thread poster([target] {
        for (int i = 0; i < 20; ++i) {
            msg::PostMessage(target, WM_USER + 7, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::uint64_t deadline = core::TickCount64() + 5000;
    while (received.load() < 20 && core::TickCount64() < deadline) {
        msg::PumpMessagesFor(50);
    }
    poster.join();
    EXPECT_EQ(received.load(), 20);
    msg::DestroyWindowHandle(target);
}
}  // namespace
}  // namespace uitest
