// The real program on an X display with a window manager that offers no tray, on simulated
// devices of every kind, driven through the X server (XTest) as a user drives it:
// - Escape while the light-effect list is open closes the list; the program keeps running.
// - Ctrl+A in an edit and then typing replaces the edit's value; Enter takes it.
// - The title bar's close button minimises the window (the window manager iconifies it, where it
//   is); a second start of the program brings it back on the screen, where it was.
// Where a control is on the screen comes from the same window built without a display in this
// process (the same skin, size and devices), placed where the program's window is.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkUSBDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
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

namespace {

namespace fs = std::filesystem;
using onscreen::ReadText;
using onscreen::RunningProgram;
using onscreen::ShownPopups;
using onscreen::WaitFor;

// ---- the X server's view ----

std::vector<unsigned long> LongsOf(Display* d, Window w, const char* name, Atom type) {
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
Window ProgramWindow(Display* d, pid_t pid) {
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
RECT ScreenRect(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return RECT{x, y, x + a.width, y + a.height};
}

bool Viewable(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// ICCCM's state the window manager keeps: 1 normal, 3 iconic (minimised), 0 none.
unsigned long WmState(Display* d, Window w) {
    const auto state = LongsOf(d, w, "WM_STATE", XInternAtom(d, "WM_STATE", False));
    return state.empty() ? 0 : state[0];
}

void Key(Display* d, KeySym sym, KeySym modifier = 0) {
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

void Click(Display* d, int x, int y) {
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

// ---- the same window without a display, for where its controls are ----

// Every control of a name below c (device pages repeat every name).
void Named(DuiLib::CControlUI* c, const wchar_t* name, std::vector<DuiLib::CControlUI*>& out) {
    if (c->GetName() == name) {
        out.push_back(c);
    }
    if (auto* box = dynamic_cast<DuiLib::CContainerUI*>(c)) {
        for (int i = 0; i < box->GetCount(); ++i) {
            Named(box->GetItemAt(i), name, out);
        }
    }
}

std::vector<DuiLib::CControlUI*> Named(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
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
        for (int i = 0; i < 100; ++i) {
            msg::PumpMessagesFor(20);
        }
        // The program shows the keyboard's page after its start.
        for (devices::CDeviceOptionUI* entry : wnd_->DeviceBarEntries()) {
            if (entry->GetDevice() != nullptr &&
                entry->GetDevice()->GetDeviceType() == HidKindKeyboard && entry->IsVisible()) {
                entry->Activate();
                break;
            }
        }
        msg::PumpMessages();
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
    // The control drawn with a text of its own, read from the window's surface.
    xscreen::Picture DrawnWithText(const wchar_t* name, const wchar_t* text) {
        DuiLib::CPaintManagerUI* pm = DuiLib::UiDriver::Manager(wnd_->GetHWND());
        for (DuiLib::CControlUI* c : Named(pm, name)) {
            c->SetText(text);
        }
        const xscreen::Picture all = xscreen::Drawn(wnd_->GetHWND());
        const RECT rc = Where(name);
        xscreen::Picture out;
        out.w = rc.right - rc.left;
        out.h = rc.bottom - rc.top;
        for (int y = rc.top; y < rc.bottom; ++y) {
            for (int x = rc.left; x < rc.right; ++x) {
                out.px.push_back(all.At(x, y));
            }
        }
        return out;
    }

private:
    std::shared_ptr<sim::SimBus> bus_;
    std::unique_ptr<ReplicaWnd> wnd_;
    mainwnd::CMainWnd::DeviceWatchState watch_;
    RECT screen_{};
};

// ---- the test ----

class KorvanePaths : public ::testing::Test {
protected:
    void SetUp() override {
        onscreen::RequireDisplay();
        ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        StartWindowManager();
        log_ = xdg_->Root() / "korvane.log";
        program_ = std::make_unique<RunningProgram>(fs::path(), log_);
        ASSERT_TRUE(program_->Started());
        // The window is brought forward once the device watch's first pass is done.
        ASSERT_TRUE(
            WaitFor([&] { return ReadText(log_).find("软件标示 ") != std::string::npos; }, 60))
            << ReadText(log_);
        ASSERT_TRUE(WaitFor(
            [&] {
                window_ = ProgramWindow(display_, program_->Pid());
                return window_ != 0 && Viewable(display_, window_);
            },
            30));
        // Let the devices finish connecting and the window settle.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const RECT r = ScreenRect(display_, window_);
        // The window's controls as the window built here places them, with folders of its own.
        testenv::TempXdg replicaXdg;
        Replica replica;
        std::string why;
        ASSERT_TRUE(replica.Build(r.right - r.left, r.bottom - r.top,
                                  RECT{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                                       DisplayHeight(display_, DefaultScreen(display_))},
                                  &why))
            << why;
        for (const wchar_t* name : {kCombo, kEdit, kSave, L"closebtn"}) {
            where_[name] = replica.Where(name);
        }
        editTyped_ = replica.DrawnWithText(kEdit, L"Gaming");
    }
    void TearDown() override {
        program_.reset();
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    // Openbox: a window manager that offers no tray.
    void StartWindowManager() {
        const char* wm = std::getenv("KORVANE_TEST_WM");
        ASSERT_TRUE(wm != nullptr && *wm != 0)
            << "KORVANE_TEST_WM names no window manager (scripts/install-deps.sh installs one)";
        char* argv[] = {const_cast<char*>(wm), const_cast<char*>("--sm-disable"), nullptr};
        ASSERT_EQ(0, posix_spawn(&wm_, wm, nullptr, nullptr, argv, environ));
        ASSERT_TRUE(WaitFor(
            [&] {
                return !LongsOf(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK",
                                XA_WINDOW)
                            .empty();
            },
            20))
            << "the window manager did not start";
    }
    // A control's middle on the screen.
    POINT OnScreen(const wchar_t* name) {
        const RECT c = where_[name];
        const RECT w = ScreenRect(display_, window_);
        return POINT{w.left + (c.left + c.right) / 2, w.top + (c.top + c.bottom) / 2};
    }

    // The light-effect list; the profile's name and the button that saves it.
    static constexpr const wchar_t* kCombo = L"light_combo_modeSelect";
    static constexpr const wchar_t* kEdit = L"device_profile_name_edit";
    static constexpr const wchar_t* kSave = L"device_profile_edit_save_btn";

    std::unique_ptr<testenv::TempXdg> xdg_ = std::make_unique<testenv::TempXdg>();
    Display* display_ = nullptr;
    pid_t wm_ = -1;
    fs::path log_;
    std::unique_ptr<RunningProgram> program_;
    Window window_ = 0;
    std::map<std::wstring, RECT> where_;
    xscreen::Picture editTyped_;
};

TEST_F(KorvanePaths, EscapeWithAnOpenListClosesTheListAndTheProgramRuns) {
    ASSERT_FALSE(DuiLib::IsRectEmpty(where_[kCombo])) << "the light-effect list is not shown";
    ASSERT_TRUE(ShownPopups(display_).empty());
    const POINT at = OnScreen(kCombo);
    Click(display_, at.x, at.y);
    ASSERT_TRUE(WaitFor([&] { return !ShownPopups(display_).empty(); }, 10))
        << "the light-effect list did not open";
    const RECT list = ShownPopups(display_).front();
    // Below its combo, or above it where the screen has no room below; inside the screen.
    const RECT combo = where_[kCombo];
    const RECT w = ScreenRect(display_, window_);
    EXPECT_TRUE(list.top >= w.top + combo.bottom || list.bottom <= w.top + combo.top)
        << "the list covers its combo";
    EXPECT_TRUE(list.top >= 0 && list.bottom <= DisplayHeight(display_, DefaultScreen(display_)))
        << "the list leaves the screen";

    Key(display_, XK_Escape);
    EXPECT_TRUE(WaitFor([&] { return ShownPopups(display_).empty(); }, 10))
        << "Escape did not close the list";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(program_->Running()) << "Escape ended the program: " << ReadText(log_);
    EXPECT_TRUE(Viewable(display_, window_));
    onscreen::SavePng(xscreen::Grab(display_, ScreenRect(display_, window_)),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_after_escape.png"));
}

TEST_F(KorvanePaths, CtrlAThenTypingReplacesTheEditsValue) {
    ASSERT_FALSE(DuiLib::IsRectEmpty(where_[kEdit])) << "the profile's name is not shown";
    const POINT at = OnScreen(kEdit);
    Click(display_, at.x, at.y);
    Key(display_, XK_a, XK_Control_L);
    Key(display_, XK_g, XK_Shift_L);
    for (KeySym k : {XK_a, XK_m, XK_i, XK_n, XK_g}) {
        Key(display_, k);
    }
    Key(display_, XK_Return);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The edit shows the typed name alone, as the same edit holding it is drawn.
    const RECT c = where_[kEdit];
    const RECT w = ScreenRect(display_, window_);
    const xscreen::Picture shown = xscreen::Grab(
        display_, RECT{w.left + c.left, w.top + c.top, w.left + c.right, w.top + c.bottom});
    onscreen::SavePng(shown, onscreen::ShotPath("MAINWND_SHOTS", "program_edit_replaced.png"));
    ASSERT_EQ(shown.w, editTyped_.w);
    EXPECT_LT(xscreen::Mismatches(shown, editTyped_), shown.w * shown.h / 50)
        << "the edit does not show \"Gaming\" alone";

    // Saved, the profile carries the new name, and no name with the old one in front.
    const POINT save = OnScreen(kSave);
    Click(display_, save.x, save.y);
    const fs::path data = xdg_->Root() / "data" / "VANTREL Keyboards RQ";
    auto anyFileHolds = [&](const std::string& text) {
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(data, ec)) {
            if (f.is_regular_file(ec) &&
                (f.path().filename().string().find(text) != std::string::npos ||
                 ReadText(f.path()).find(text) != std::string::npos)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitFor([&] { return anyFileHolds("Gaming"); }, 10)) << ReadText(log_);
    EXPECT_FALSE(anyFileHolds("Profile 1Gaming"));
    EXPECT_TRUE(program_->Running());
}

TEST_F(KorvanePaths, CloseMinimisesAndASecondStartBringsTheWindowBack) {
    const RECT before = ScreenRect(display_, window_);
    ASSERT_EQ(WmState(display_, window_), 1u);
    const POINT close = OnScreen(L"closebtn");
    Click(display_, close.x, close.y);
    ASSERT_TRUE(WaitFor([&] { return WmState(display_, window_) == 3; }, 10))
        << "the window was not minimised";
    EXPECT_FALSE(Viewable(display_, window_));
    EXPECT_TRUE(program_->Running());

    // A second start hands over to the first copy and ends.
    EXPECT_EQ(0, RunningProgram::RunAgain(fs::path(), xdg_->Root() / "second.log", 60))
        << ReadText(xdg_->Root() / "second.log");
    EXPECT_TRUE(
        WaitFor([&] { return WmState(display_, window_) == 1 && Viewable(display_, window_); }, 10))
        << "the window did not come back";
    const RECT after = ScreenRect(display_, window_);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    const int sw = DisplayWidth(display_, DefaultScreen(display_));
    const int sh = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_TRUE(after.left >= 0 && after.top >= 0 && after.right <= sw && after.bottom <= sh)
        << "the window is not on the screen";
    onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, sw, sh}),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_back_after_second_start.png"));
}

}  // namespace
