// Key capture and macro recording on an X desktop with a window manager (openbox) and another X
// client of the test's own, driven through the X server (XTest) on the real main window:
// - while the key page's key edit has the focus, the keys typed go to the edit, those the desktop
//   keeps for itself too, and none reaches the other client; Caps Lock still switches its lock;
// - each way the capture ends, or lets go while it runs, gives the other client its keys again;
// - a macro recorded while the other client has the focus holds the keys typed there and a click
//   made on it, and the stop button is reached with the mouse.
// The other client holds the focus whenever Korvane's window is not the active one, and keeps a
// key of its own for the whole desktop (Super), as a desktop's shell keeps its shortcuts.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/QuenmarkKeyboardDevice.h"
#include "macro/MacroControlUI.h"
#include "mainwnd/MainWnd.h"
#include "pages/DevicePictureUI.h"
#include "pages/KeySetControlUI.h"
#include "pages/PageDefs.h"
#include "platform/core/Tick.h"
#include "platform/input/DesktopCapture.h"
#include "platform/ui/UIlib.h"
#include "sim/SimKeyboardModel.h"
#include "tests/mainwnd/LightingFixture.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/MainWndOnScreen.h"
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using namespace DuiLib;
using namespace mainwndtest;
using xscreen::PumpFor;
using xscreen::PumpUntil;

// Tells, without running the window's loop, when the server has dealt with a mouse button's
// release: XInput2's raw events reach every client that asks for them as the server hands the
// event on, to whichever window it goes.
class ButtonReleaseWatch {
public:
    ButtonReleaseWatch() {
        d_ = XOpenDisplay(nullptr);
        int event = 0;
        int error = 0;
        if (d_ == nullptr || !XQueryExtension(d_, "XInputExtension", &opcode_, &event, &error)) {
            opcode_ = -1;
            return;
        }
        int major = 2;
        int minor = 2;
        XIQueryVersion(d_, &major, &minor);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(d_, DefaultRootWindow(d_), &mask, 1);
        XSync(d_, False);
    }
    ~ButtonReleaseWatch() {
        if (d_ != nullptr) {
            XCloseDisplay(d_);
        }
    }
    ButtonReleaseWatch(const ButtonReleaseWatch&) = delete;
    ButtonReleaseWatch& operator=(const ButtonReleaseWatch&) = delete;
    // True once a release came, at most the seconds given. The window that gets the release has
    // it on its connection by then: the watch asks the server once more, and the server answers
    // after it has sent out what it had.
    bool Wait(int seconds) {
        if (opcode_ < 0) {
            return false;
        }
        const std::uint64_t end = core::TickCount64() + static_cast<std::uint64_t>(seconds) * 1000;
        while (core::TickCount64() < end) {
            while (XPending(d_) > 0) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == GenericEvent && e.xcookie.extension == opcode_ &&
                    e.xcookie.evtype == XI_RawButtonRelease) {
                    XSync(d_, False);
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    Display* d_ = nullptr;
    int opcode_ = -1;
};

// Another program's window on a connection of its own, placed in the screen's strip below
// Korvane's window; it keeps Super for itself on the whole desktop.
class OtherClient {
public:
    void Open() {
        d_ = XOpenDisplay(nullptr);
        ASSERT_NE(d_, nullptr);
        XSetWindowAttributes a{};
        a.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
        w_ = XCreateWindow(d_, DefaultRootWindow(d_), 300, 690, 400, 50, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWEventMask, &a);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = 300;
        hints.y = 690;
        hints.width = 400;
        hints.height = 50;
        XSetWMNormalHints(d_, w_, &hints);
        XStoreName(d_, w_, "other");
        XMapWindow(d_, w_);
        XEvent e;
        do {
            XWindowEvent(d_, w_, StructureNotifyMask, &e);
        } while (e.type != MapNotify);
        super_ = XKeysymToKeycode(d_, XK_Super_L);
        XGrabKey(d_, super_, AnyModifier, DefaultRootWindow(d_), True, GrabModeAsync,
                 GrabModeAsync);
        XSync(d_, False);
    }
    void Close() {
        if (d_ != nullptr) {
            XCloseDisplay(d_);
            d_ = nullptr;
        }
    }
    // Where its window is on the screen.
    RECT Rect() {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, w_, &a);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(d_, w_, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
        return RECT{x, y, x + a.width, y + a.height};
    }
    // Takes the focus as a program does that brings itself forward.
    void TakeFocus() {
        XRaiseWindow(d_, w_);
        XSetInputFocus(d_, w_, RevertToPointerRoot, CurrentTime);
        XSync(d_, False);
    }
    bool HasFocus() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d_, &focus, &revert);
        return focus == w_;
    }
    // The key codes and buttons it got since the last Clear.
    void Look() {
        XSync(d_, False);
        while (XPending(d_) > 0) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == KeyPress) {
                keys.push_back(e.xkey.keycode);
            } else if (e.type == ButtonPress) {
                buttons.push_back(e.xbutton.button);
            }
        }
    }
    void Clear() {
        Look();
        keys.clear();
        buttons.clear();
    }
    bool Got(unsigned keycode) {
        Look();
        return std::find(keys.begin(), keys.end(), keycode) != keys.end();
    }
    unsigned Super() const { return super_; }

    std::vector<unsigned> keys;
    std::vector<unsigned> buttons;

private:
    Display* d_ = nullptr;
    Window w_ = 0;
    unsigned super_ = 0;
};

class CaptureOnScreen : public ::testing::Test, protected MainWndOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOnScreen("en"));
        ASSERT_NO_FATAL_FAILURE(StartWindowManager());
        keyboard_ = sim::MakeSimModelKeyboard();
        ASSERT_TRUE(bus_->Plug(keyboard_.wired));
        wnd_ = std::make_unique<mainwnd::CMainWnd>();
        ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
                  nullptr);
        // The device watch's first pass shows the window; the keyboard connects.
        ASSERT_TRUE(PumpUntil(
            [&] {
                kb_ = Connected();
                return kb_ != nullptr && IsWindowVisible(hwnd());
            },
            60));
        PumpFor(2500);
        // At the top of the screen, the other client's window in the strip below it.
        RECT r{};
        GetWindowRect(hwnd(), &r);
        MoveWindow(hwnd(), 0, 0, r.right - r.left, r.bottom - r.top);
        MakeWndCurrent(*wnd_, kb_);
        static_cast<CTabLayoutUI*>(DeviceTabs(*wnd_))->SelectItem(kb_);
        ASSERT_NO_FATAL_FAILURE(other_.Open());
        PumpFor(500);
        const RECT o = other_.Rect();
        GetWindowRect(hwnd(), &r);
        ASSERT_GE(o.top, r.bottom) << "the other client's window lies over Korvane's";
    }
    void TearDown() override {
        other_.Close();
        // The window manager goes while the display is still open to see it go.
        StopWindowManager();
        StopOnScreen();
    }
    // Openbox, once it owns the screen's window manager selection.
    void StartWindowManager() {
        const char* wm = std::getenv("KORVANE_TEST_WM");
        ASSERT_TRUE(wm != nullptr && *wm != 0) << "KORVANE_TEST_WM names no window manager";
        char* argv[] = {const_cast<char*>(wm), const_cast<char*>("--sm-disable"), nullptr};
        ASSERT_EQ(0, posix_spawn(&wm_, wm, nullptr, nullptr, argv, environ));
        ASSERT_TRUE(PumpUntil([&] { return WindowManagerRuns(); }, 20))
            << "the window manager did not start";
    }
    void StopWindowManager() {
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
            wm_ = -1;
            // Gone for the server too, before the next one starts.
            PumpUntil([&] { return !WindowManagerRuns(); }, 20);
        }
    }
    bool WindowManagerRuns() {
        return XGetSelectionOwner(display_, XInternAtom(display_, "WM_S0", False)) != 0;
    }
    devices::CQuenmarkKeyboardDevice* Connected() {
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(mainwnd::CMainWnd::kKeyboards)) {
            if (d->CommandChannel().IsOpen() != 0) {
                return dynamic_cast<devices::CQuenmarkKeyboardDevice*>(d);
            }
        }
        return nullptr;
    }
    HWND hwnd() const { return wnd_->GetHWND(); }
    // A tab of the keyboard's page, clicked within the window.
    void ShowTab(const wchar_t* name) {
        UiDriver::Paint(hwnd());
        UiDriver::Click(hwnd(), UiDriver::CenterOf(pages::FindInSubtree(kb_, name)));
        msg::PumpMessages();
        UiDriver::Paint(hwnd());
    }

    // The key page with a key chosen and given the keyboard-key function: its key edit shows.
    void ChooseKeyboardKeyFunction(int key) {
        ShowTab(L"key_Op_tab");
        wnd_->OnKeyButtonClick(key);
        ASSERT_EQ(kb_->SelectedItem(), key);
        KeyPage()->SelectComboItem(
            pages::CKeySetControlUI::Combo::Function,
            KeyPage()->FindFunctionItem(pages::CKeySetControlUI::kFunctionKeyboard));
        // What the list's item selection runs.
        wnd_->OnKeySetComboSelected();
        msg::PumpMessages();
        PumpFor(300);
    }
    // A control of the keyboard's page, its middle on the screen.
    POINT OnScreen(const wchar_t* name) {
        CControlUI* c = pages::FindInSubtree(kb_, name);
        EXPECT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        if (c == nullptr) {
            return POINT{-1, -1};
        }
        UiDriver::Paint(hwnd());
        const POINT corner = mainwnd::WindowCorner(hwnd());
        const POINT at = UiDriver::CenterOf(c);
        return POINT{corner.x + at.x, corner.y + at.y};
    }
    void Click(POINT at) { xscreen::ClickAt(display_, at.x, at.y); }
    void ClickOther() {
        const RECT o = other_.Rect();
        Click(POINT{(o.left + o.right) / 2, (o.top + o.bottom) / 2});
    }
    void Press(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
        XFlush(display_);
        PumpFor(40);
    }
    void Type(KeySym sym) {
        Press(sym, true);
        Press(sym, false);
    }
    bool CapsLocked() {
        XkbStateRec state{};
        XkbGetState(display_, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    }
    bool Held() { return input::IsDesktopKeyboardHeld(); }

    // The other client gets its own key (Super) and, once it takes the focus, a typed one.
    void ExpectOtherClientGetsKeys() {
        other_.Clear();
        Type(XK_Super_L);
        EXPECT_TRUE(PumpUntil([&] { return other_.Got(other_.Super()); }, 30))
            << "the other client's own key did not reach it";
        other_.TakeFocus();
        Type(XK_q);
        EXPECT_TRUE(PumpUntil([&] { return other_.Got(XKeysymToKeycode(display_, XK_q)); }, 30))
            << "a key typed with the other client in front did not reach it";
    }

    pages::CKeySetControlUI* KeyPage() { return mainwnd::CMainWnd::KeyPageOf(kb_); }
    KeyAssignment Stored(int key) {
        return kb_->GetKeyMap()[static_cast<std::size_t>(key)].Current;
    }

    sim::SimCommandPair keyboard_;
    devices::CQuenmarkKeyboardDevice* kb_ = nullptr;
    OtherClient other_;
    pid_t wm_ = -1;
};

TEST_F(CaptureOnScreen, TheKeyEditTakesTheDesktopsKeysAndEveryWayOutGivesThemBack) {
    constexpr int kKey = 30;
    // The key page, a key chosen: its key edit shows.
    ASSERT_NO_FATAL_FAILURE(ChooseKeyboardKeyFunction(kKey));
    CControlUI* edit = pages::FindInSubtree(kb_, L"keyset_keyboard_text_edit");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->IsVisible());

    // Without a capture the other client, in front, gets the keys.
    ClickOther();
    ASSERT_TRUE(PumpUntil([&] { return other_.HasFocus(); }, 30));
    other_.Clear();
    Type(XK_q);
    ASSERT_TRUE(PumpUntil([&] { return other_.Got(XKeysymToKeycode(display_, XK_q)); }, 30));

    // A click on the key edit: Korvane's window is active, the capture takes the keyboard.
    auto enterCapture = [&] {
        Click(OnScreen(L"keyset_keyboard_text_edit"));
        return PumpUntil([&] { return wnd_->IsHookActive() && Held(); }, 30);
    };
    ASSERT_TRUE(enterCapture()) << "the capture did not take the keyboard";
    onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, 1024, 768}),
                      onscreen::ShotPath("MAINWND_SHOTS", "capture_key_edit.png"));
    other_.Clear();
    Type(XK_a);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Stored(kKey).SameAssignment(
                KeyAssignment{static_cast<WORD>(kKey), 0x20, 0x00, 0x04});
        },
        30))
        << "A did not reach the key edit";
    EXPECT_FALSE(KeyPage()->GetFieldText(pages::CKeySetControlUI::Field::KeyboardText).IsEmpty());
    PumpFor(300);
    onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, 1024, 768}),
                      onscreen::ShotPath("MAINWND_SHOTS", "capture_key_edit_took_a.png"));
    // The desktop's own key reaches the edit (the Win box), not the client that keeps it.
    Type(XK_Super_L);
    EXPECT_TRUE(PumpUntil([&] { return KeyPage()->GetComboKeyCheck() == 4; }, 30));
    // Alt+Tab, which the window manager keeps for switching windows: the edit's, and the window
    // stays in front.
    Press(XK_Alt_L, true);
    Type(XK_Tab);
    Press(XK_Alt_L, false);
    EXPECT_TRUE(PumpUntil([&] { return KeyPage()->GetComboKeyCheck() == 3; }, 30));
    other_.Look();
    EXPECT_TRUE(other_.keys.empty()) << "a key reached the other client during the capture";
    EXPECT_FALSE(other_.HasFocus());
    // Caps Lock still switches its lock.
    const bool caps = CapsLocked();
    Type(XK_Caps_Lock);
    EXPECT_TRUE(PumpUntil([&] { return CapsLocked() != caps; }, 30)) << "Caps Lock did not switch";
    Type(XK_Caps_Lock);
    EXPECT_TRUE(PumpUntil([&] { return CapsLocked() == caps; }, 30));

    struct Way {
        const char* name;
        std::function<void()> out;
        bool captureEnds;  // else the capture stays and takes the keyboard again when back
    };
    const Way ways[] = {
        {"the key edit loses the focus", [&] { Click(OnScreen(L"device_profile_name_edit")); },
         true},
        {"the window loses activation", [&] { other_.TakeFocus(); }, false},
        {"a click outside Korvane's windows", [&] { ClickOther(); }, false},
        {"the window is minimised", [&] { DuiLib::ShowWindow(hwnd(), SW_SHOWMINIMIZED); }, false},
        {"the window is hidden", [&] { DuiLib::ShowWindow(hwnd(), SW_HIDE); }, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.out();
        EXPECT_TRUE(PumpUntil([&] { return !Held(); }, 30)) << "the keyboard stayed held";
        EXPECT_EQ(wnd_->IsHookActive(), !way.captureEnds);
        ExpectOtherClientGetsKeys();
        // Back in Korvane's window (shown again where it went), in the key edit.
        if (!IsWindowVisible(hwnd()) || IsIconic(hwnd())) {
            DuiLib::ShowWindow(hwnd(), SW_SHOWNORMAL);
            PumpFor(500);
        }
        EXPECT_TRUE(enterCapture()) << "the capture did not take the keyboard again";
    }

    // The keyboard is pulled out: its entry goes, and the capture with it.
    ASSERT_TRUE(bus_->Unplug(keyboard_.wired));
    EXPECT_TRUE(PumpUntil([&] { return !wnd_->IsHookActive() && !Held(); }, 60));
    ExpectOtherClientGetsKeys();
}

TEST_F(CaptureOnScreen, TheProgramsEndGivesTheKeyboardBack) {
    ASSERT_NO_FATAL_FAILURE(ChooseKeyboardKeyFunction(30));
    Click(OnScreen(L"keyset_keyboard_text_edit"));
    ASSERT_TRUE(PumpUntil([&] { return wnd_->IsHookActive() && Held(); }, 30));
    wnd_->Exit();
    PumpFor(200);
    EXPECT_FALSE(Held());
    ExpectOtherClientGetsKeys();
}

TEST_F(CaptureOnScreen, AMacroRecordedWithTheOtherClientInFrontHoldsItsKeysAndClick) {
    ShowTab(L"macro_Op_tab");
    PumpFor(300);
    macro::CMacroControlUI* page = mainwnd::CMainWnd::MacroPageOf(kb_);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pages::FindInSubtree(kb_, L"macro_btn_starredio")->IsVisible());
    Click(OnScreen(L"macro_btn_starredio"));
    ASSERT_TRUE(PumpUntil([&] { return wnd_->IsHookActive() && Held(); }, 30))
        << "the recording did not take the keyboard";
    // The other client is clicked into the front, and keys are typed there.
    const RECT o = other_.Rect();
    const POINT at{(o.left + o.right) / 2, (o.top + o.bottom) / 2};
    other_.Clear();
    Click(at);
    EXPECT_TRUE(PumpUntil([&] { return other_.HasFocus(); }, 30))
        << "the window manager did not bring the other client forward";
    // The recording kept the keyboard; its stop button is reached with the mouse.
    EXPECT_TRUE(Held());
    ASSERT_TRUE(pages::FindInSubtree(kb_, L"macro_btn_stopredio")->IsVisible());
    // The keys, and right behind them the stop button's click. The window's loop runs again only
    // once the server has handed the click to the window, so the loop takes the click first, while
    // the keys are still on their way to the recording.
    const POINT stop = OnScreen(L"macro_btn_stopredio");
    ButtonReleaseWatch release;
    for (KeySym sym : {XK_a, XK_b}) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, 0);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), False, 0);
    }
    XTestFakeMotionEvent(display_, -1, stop.x, stop.y, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
    ASSERT_TRUE(release.Wait(30)) << "the server did not deal with the click";
    EXPECT_TRUE(PumpUntil([&] { return !wnd_->IsHookActive() && !Held(); }, 30))
        << "the stop button did not end the recording";
    onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, 1024, 768}),
                      onscreen::ShotPath("MAINWND_SHOTS", "capture_recorded_macro.png"));

    // The click on the other client and the keys typed there, in order; the stop button's click
    // is not among them.
    struct Row {
        std::string action;
        int button;
        int type;
    };
    std::vector<Row> rows;
    auto* list = dynamic_cast<CListUI*>(pages::FindInSubtree(kb_, L"macro_action_list"));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->GetCount(); ++i) {
        Json::Value e;
        Json::Reader().parse(list->GetItemAt(i)->GetUserData().ToUtf8(), e);
        rows.push_back({e["Action"].asString(), e["Button"].asInt(), e["Type"].asInt()});
    }
    const std::vector<Row> want = {{"down", 1, 1}, {"up", 1, 1},    {"down", 4, 10},
                                   {"up", 4, 10},  {"down", 5, 10}, {"up", 5, 10}};
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rows[i].action, want[i].action) << i;
        EXPECT_EQ(rows[i].button, want[i].button) << i;
        EXPECT_EQ(rows[i].type, want[i].type) << i;
    }
    // The other client had its click (the pointer is never grabbed), none of the keys.
    other_.Look();
    EXPECT_EQ(other_.buttons.size(), 1u);
    EXPECT_TRUE(other_.keys.empty());
    ExpectOtherClientGetsKeys();
}

}  // namespace
