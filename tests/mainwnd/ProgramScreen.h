// The real program on an X display under a window manager, as the end-to-end tests drive it: its
// windows as the window manager lists them (place, state), keys and clicks sent through the X
// server (a click on a control once the program shows it), and the same main window built
// without a display in the test's own process (the same skin, size and devices) to learn where
// the program's controls are and to take the same steps.
//
// Header only; like XScreen.h included last (it brings the X headers).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkUSBDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "pages/LightControlUI.h"
#include "platform/core/Settings.h"
#include "platform/core/Tick.h"
#include "platform/hid/Hid.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"
#include "sim/SimBus.h"
#include "sim/fromtables/SimFromTables.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace programscreen {

// What the tests that start the program take from the screen helpers, with this namespace.
using onscreen::OwnDisplay;
using onscreen::ReadText;
using onscreen::RunningProgram;
using onscreen::ShownPopups;
using onscreen::WaitFor;

// ---- the X server's view ----

inline std::vector<unsigned long> LongsOf(Display* d, Window w, const char* name, Atom type) {
    onscreen::TolerateWindowsThatGo();
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            out.assign(values, values + count);
        }
        XFree(data);
    }
    return out;
}

// The program's main window: the largest window the window manager lists for the process.
inline Window ProgramWindow(Display* d, pid_t pid) {
    Window best = 0;
    long bestArea = 0;
    for (unsigned long w : LongsOf(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto owner = LongsOf(d, w, "_NET_WM_PID", XA_CARDINAL);
        XWindowAttributes a{};
        if (owner.empty() || static_cast<pid_t>(owner[0]) != pid ||
            !XGetWindowAttributes(d, w, &a)) {
            continue;
        }
        if (static_cast<long>(a.width) * a.height > bestArea) {
            bestArea = static_cast<long>(a.width) * a.height;
            best = w;
        }
    }
    return best;
}

// The window's place and size on the screen.
inline RECT ScreenRect(Display* d, Window w) {
    onscreen::TolerateWindowsThatGo();
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return RECT{x, y, x + a.width, y + a.height};
}

inline bool Viewable(Display* d, Window w) {
    onscreen::TolerateWindowsThatGo();
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// ICCCM's state the window manager keeps: 1 normal, 3 iconic (minimised), 0 none.
inline unsigned long WmState(Display* d, Window w) {
    const auto state = LongsOf(d, w, "WM_STATE", XInternAtom(d, "WM_STATE", False));
    return state.empty() ? 0 : state[0];
}

// The program's windows other than the main one that the window manager lists and shows.
inline std::vector<Window> OtherWindows(Display* d, pid_t pid, Window main) {
    std::vector<Window> out;
    for (unsigned long w : LongsOf(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto owner = LongsOf(d, w, "_NET_WM_PID", XA_CARDINAL);
        if (!owner.empty() && static_cast<pid_t>(owner[0]) == pid && w != main && Viewable(d, w)) {
            out.push_back(w);
        }
    }
    return out;
}

// The first of those windows once one shows (at most the seconds given); 0 when none does.
inline Window WaitForOtherWindow(Display* d, pid_t pid, Window main, int seconds) {
    Window other = 0;
    onscreen::WaitFor(
        [&] {
            const std::vector<Window> others = OtherWindows(d, pid, main);
            other = others.empty() ? 0 : others.front();
            return other != 0;
        },
        seconds);
    return other;
}

// The window shows a rectangle of it (in the window's coordinates) as the picture has it, a
// rounding of its text aside; *shown, when given, receives what the screen showed.
inline bool ShowsAsDrawn(Display* d, Window w, const RECT& rc, const xscreen::Picture& want,
                         xscreen::Picture* shown = nullptr) {
    const RECT at = ScreenRect(d, w);
    xscreen::Picture pic = xscreen::Grab(
        d, RECT{at.left + rc.left, at.top + rc.top, at.left + rc.right, at.top + rc.bottom});
    const bool same =
        pic.w == want.w && pic.h == want.h && xscreen::Mismatches(pic, want) < pic.w * pic.h / 50;
    if (shown != nullptr) {
        *shown = std::move(pic);
    }
    return same;
}

// Asks the window manager to bring a window back and give it the focus, as a click on its entry
// in a task list would.
inline void Activate(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager: the window manager obeys
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(d);
}

inline Window FocusedWindow(Display* d) {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return w;
}

inline void Key(Display* d, KeySym sym, KeySym modifier = 0) {
    const KeyCode m = modifier != 0 ? XKeysymToKeycode(d, modifier) : 0;
    const KeyCode k = XKeysymToKeycode(d, sym);
    if (m != 0) {
        XTestFakeKeyEvent(d, m, True, CurrentTime);
    }
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    if (m != 0) {
        XTestFakeKeyEvent(d, m, False, CurrentTime);
    }
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

inline void Click(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// The pointer goes to the title of a window (its place on the screen given), where it lights
// nothing up; kPointerRest is that place in the window.
constexpr POINT kPointerRest{300, 20};
inline void PointerToTitle(Display* d, const RECT& window) {
    XTestFakeMotionEvent(d, -1, window.left + kPointerRest.x, window.top + kPointerRest.y,
                         CurrentTime);
    XFlush(d);
}

// True once an area of the screen shows a drawing: more than a few colours, as text on a face
// has (at most the seconds given). A menu shows its item there once it has painted it.
inline bool ShowsDrawing(Display* d, const RECT& area, int seconds = 20) {
    return onscreen::WaitFor(
        [&] {
            const xscreen::Picture now = xscreen::Grab(d, area);
            return std::set<std::uint32_t>(now.px.begin(), now.px.end()).size() > 8;
        },
        seconds);
}

// Clicks the middle of a rectangle of a window (in the window's coordinates) once the window
// shows it as the picture has it, the pointer resting on the title meanwhile so that nothing
// shows hovered: a click made before the program shows what it is meant for goes to whatever
// the program still shows there. False, with no click, when it never does (at most the seconds
// given).
inline bool ClickWhenShown(Display* d, Window w, const RECT& rc, const xscreen::Picture& want,
                           int seconds = 20) {
    PointerToTitle(d, ScreenRect(d, w));
    if (!onscreen::WaitFor([&] { return ShowsAsDrawn(d, w, rc, want); }, seconds)) {
        return false;
    }
    const RECT at = ScreenRect(d, w);
    Click(d, at.left + (rc.left + rc.right) / 2, at.top + (rc.top + rc.bottom) / 2);
    return true;
}

// ---- the same window without a display, for where its controls are ----

// A control's name or a language text as UTF-8, for a test's messages.
inline std::string Utf8(const std::wstring& s) {
    return CDuiString(s).ToUtf8();
}

// Every control of a name below c (device pages repeat every name).
inline void Named(DuiLib::CControlUI* c, const wchar_t* name,
                  std::vector<DuiLib::CControlUI*>& out) {
    if (c->GetName() == name) {
        out.push_back(c);
    }
    if (auto* box = dynamic_cast<DuiLib::CContainerUI*>(c)) {
        for (int i = 0; i < box->GetCount(); ++i) {
            Named(box->GetItemAt(i), name, out);
        }
    }
}

inline std::vector<DuiLib::CControlUI*> Named(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
    std::vector<DuiLib::CControlUI*> out;
    if (pm->GetRoot() != nullptr) {
        Named(pm->GetRoot(), name, out);
    }
    return out;
}

class ReplicaWnd : public mainwnd::CMainWnd {
public:
    bool StartDeviceWatch() override { return true; }
};

class Replica {
public:
    // The main window with the program's skin and one simulated device of each kind, the size of
    // the program's window, showing what the program shows after its start.
    bool Build(int width, int height, const RECT& screen, std::string* why) {
        setenv("KORVANE_UI", "headless", 1);
        // The program's screen, so the window takes the DPI the program's window takes.
        screen_ = DuiLib::HeadlessBackend::Instance()->ScreenRect(POINT{0, 0});
        DuiLib::HeadlessBackend::Instance()->SetScreenRect(screen);
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        msg::SetUiThread();
        if (!mainwnd::SetupSkinResources() || !mainwnd::RegisterBringToFrontMessage()) {
            *why = "no skin";
            return false;
        }
        mainwnd::RegisterProgramMessages();
        simtables::PlugDefaultDevices(*bus_, why);
        wnd_ = std::make_unique<ReplicaWnd>();
        if (wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572) ==
            nullptr) {
            *why = "no window";
            return false;
        }
        DuiLib::UiDriver::Paint(wnd_->GetHWND());
        msg::PumpMessages();
        wnd_->RunDeviceWatchPass(watch_, nullptr);
        // The start is over once the bar shows an entry for each of the default devices (the
        // keyboard and its receiver make one, as in the program's bar), the keyboard's among them.
        constexpr int kDefaultEntries = 4;
        devices::CDeviceOptionUI* keyboard = nullptr;
        auto started = [&] {
            int shown = 0;
            keyboard = nullptr;
            for (devices::CDeviceOptionUI* entry : wnd_->DeviceBarEntries()) {
                if (entry->GetDevice() != nullptr && entry->IsVisible()) {
                    ++shown;
                    if (entry->GetDevice()->GetDeviceType() == HidKindKeyboard) {
                        keyboard = entry;
                    }
                }
            }
            return shown == kDefaultEntries && keyboard != nullptr;
        };
        for (int i = 0; i < 3000 && !started(); ++i) {
            msg::PumpMessagesFor(20);
        }
        if (!started()) {
            *why = "the default devices did not all connect";
            return false;
        }
        // The program shows the keyboard's page after its start, once the keyboard has taken its
        // profile: the page names its light effect.
        keyboard->Activate();
        msg::PumpMessages();
        auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(keyboard->GetDevice());
        auto* effect =
            kb == nullptr
                ? nullptr
                : dynamic_cast<DuiLib::CComboUI*>(
                      DuiLib::UiDriver::Manager(wnd_->GetHWND())
                          ->FindSubControlByName(kb->GetLightPage(), L"light_combo_modeSelect"));
        for (int i = 0; i < 3000 && effect != nullptr && effect->GetCurSel() < 0; ++i) {
            msg::PumpMessagesFor(20);
        }
        if (effect == nullptr || effect->GetCurSel() < 0) {
            *why = "the keyboard's page shows no light effect";
            return false;
        }
        DuiLib::MoveWindow(wnd_->GetHWND(), 0, 0, width, height);
        DuiLib::UiDriver::Paint(wnd_->GetHWND());
        return true;
    }
    ~Replica() {
        if (wnd_ && wnd_->GetHWND() != nullptr) {
            wnd_->Exit();
            msg::PumpMessages();
        }
        wnd_.reset();
        msg::PumpMessages();
        DuiLib::CResourceManager::GetInstance()->Release();
        DuiLib::CControlFactory::GetInstance()->Clear();
        hid::SetBackend(nullptr);
        DuiLib::HeadlessBackend::Instance()->SetScreenRect(screen_);
        unsetenv("KORVANE_UI");
    }
    // A shown control of the shown device page (or of the window): its rectangle in the window,
    // the part of it that shows; empty when no such control shows whole.
    RECT Where(const wchar_t* name) {
        DuiLib::CPaintManagerUI* pm = DuiLib::UiDriver::Manager(wnd_->GetHWND());
        for (DuiLib::CControlUI* c : Named(pm, name)) {
            bool shown = c->IsVisible();
            RECT rc = c->GetPos();
            for (DuiLib::CControlUI* p = c->GetParent(); p != nullptr && shown;
                 p = p->GetParent()) {
                shown = p->IsVisible();
                RECT clipped{};
                if (!DuiLib::IntersectRect(&clipped, rc, p->GetPos()) ||
                    !DuiLib::EqualRect(clipped, rc)) {
                    shown = false;
                }
            }
            if (shown && !DuiLib::IsRectEmpty(rc)) {
                return rc;
            }
        }
        return RECT{};
    }
    HWND Hwnd() const { return wnd_->GetHWND(); }
    mainwnd::CMainWnd& Main() const { return *wnd_; }
    // A click on the shown control of the name, as the program gets one; false when none shows.
    bool Click(const wchar_t* name) {
        const RECT rc = Where(name);
        if (DuiLib::IsRectEmpty(rc)) {
            return false;
        }
        DuiLib::UiDriver::Click(Hwnd(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
        msg::PumpMessages();
        // The pointer then rests where the tests rest the program's (PointerToTitle): a control
        // left under it would show hot here alone.
        DuiLib::UiDriver::MoveTo(Hwnd(), kPointerRest);
        DuiLib::UiDriver::Paint(Hwnd());
        return true;
    }
    // Every control of the current device's page that shows (it and every container above it
    // visible), by name and place, in the order of the control tree.
    struct Placed {
        DuiLib::CControlUI* control;
        std::wstring name;
        RECT rect;
    };
    std::vector<Placed> PagePlaces() {
        std::vector<Placed> out;
        DuiLib::CControlUI* page = wnd_->GetCurrentDevice();
        if (page != nullptr) {
            page->FindControl(
                [](DuiLib::CControlUI* c, LPVOID data) -> DuiLib::CControlUI* {
                    static_cast<std::vector<Placed>*>(data)->push_back(
                        Placed{c, c->GetName().str(), c->GetPos()});
                    return nullptr;
                },
                &out, DuiLib::UIFIND_VISIBLE);
        }
        return out;
    }
    // The control drawn with a text of its own, read from the window's surface.
    xscreen::Picture DrawnWithText(const wchar_t* name, const wchar_t* text) {
        DuiLib::CPaintManagerUI* pm = DuiLib::UiDriver::Manager(wnd_->GetHWND());
        for (DuiLib::CControlUI* c : Named(pm, name)) {
            c->SetText(text);
        }
        return xscreen::Drawn(wnd_->GetHWND()).Part(Where(name));
    }

private:
    std::shared_ptr<sim::SimBus> bus_;
    std::unique_ptr<ReplicaWnd> wnd_;
    mainwnd::CMainWnd::DeviceWatchState watch_;
    RECT screen_{};
};

// Starts the window manager the tests name (KORVANE_TEST_WM: openbox, which offers no tray) and
// waits until it manages the display; its pid, or -1 with a failure.
inline pid_t StartWindowManager(Display* display) {
    const char* wm = std::getenv("KORVANE_TEST_WM");
    EXPECT_TRUE(wm != nullptr && *wm != 0)
        << "KORVANE_TEST_WM names no window manager (scripts/install-deps.sh installs one)";
    if (wm == nullptr || *wm == 0) {
        return -1;
    }
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(wm), const_cast<char*>("--sm-disable"), nullptr};
    if (posix_spawn(&pid, wm, nullptr, nullptr, argv, environ) != 0) {
        ADD_FAILURE() << "the window manager could not be started";
        return -1;
    }
    EXPECT_TRUE(onscreen::WaitFor(
        [&] {
            return !LongsOf(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK",
                            XA_WINDOW)
                        .empty();
        },
        20))
        << "the window manager did not start";
    // It names itself before it has finished starting, and a window mapped in between can be left
    // unmapped: it is ready once a window of the test's own shows, asked again while it does not.
    XSetWindowAttributes a{};
    const Window probe = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0,
                                       CopyFromParent, InputOutput, CopyFromParent, 0, &a);
    bool shown = false;
    for (int ask = 0; ask < 30 && !shown; ++ask) {
        XUnmapWindow(display, probe);
        XMapWindow(display, probe);
        XSync(display, False);
        shown = onscreen::WaitFor([&] { return Viewable(display, probe); }, 1);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    EXPECT_TRUE(shown) << "the window manager shows no window";
    return pid;
}

inline void StopWindowManager(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// A screen of the test's own of the size given, under the window manager, for the program to
// start on in a language ("cn": Chinese, else English). Call it through ASSERT_NO_FATAL_FAILURE:
// it fails the test when the program is not built or the screen or window manager does not start.
inline void OpenOwnScreen(int width, int height, const std::string& language,
                          std::unique_ptr<OwnDisplay>* screen, Display** display, pid_t* wm) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(std::filesystem::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
    *screen = std::make_unique<OwnDisplay>(width, height);
    *display = (*screen)->Get();
    ASSERT_NE(*display, nullptr) << "the test's own X server did not start";
    onscreen::TolerateWindowsThatGo();
    *wm = StartWindowManager(*display);
    ASSERT_GT(*wm, 0);
    if (language == "cn") {
        ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 2052));
    }
}

// Stops what OpenOwnScreen started.
inline void CloseOwnScreen(std::unique_ptr<OwnDisplay>* screen, pid_t wm) {
    StopWindowManager(wm);
    screen->reset();
}

}  // namespace programscreen
