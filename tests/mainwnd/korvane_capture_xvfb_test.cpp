// The real program on an X display with a window manager and another X client of the test's own:
// the program, killed while a macro recording holds the keyboard of the whole desktop, leaves the
// keyboard free (the X server gives a client's grab back when its connection closes): the other
// client gets its own key and, once in front, the keys typed.
// Where the program's controls are comes from the same window built without a display in this
// process (the same skin, size and devices), placed where the program's window is.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkUSBDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "pages/PageDefs.h"
#include "platform/hid/Hid.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"
#include "sim/SimBus.h"
#include "sim/fromtables/SimFromTables.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include "tests/mainwnd/ProgramScreen.h"
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using onscreen::ReadText;
using onscreen::RunningProgram;
using onscreen::WaitFor;

using programscreen::LongsOf;
using programscreen::ScreenRect;

// The program's main window: the largest shown window the window manager lists for the process.
Window ProgramWindow(Display* d, pid_t pid) {
    const Window w = programscreen::ProgramWindow(d, pid);
    return w != 0 && programscreen::Viewable(d, w) ? w : 0;
}

void ClickAt(Display* d, POINT at) {
    XTestFakeMotionEvent(d, -1, at.x, at.y, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void Type(Display* d, KeySym sym) {
    const KeyCode k = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    XFlush(d);
}

// The program's window built here without a display: where its controls are.
class ReplicaWnd : public mainwnd::CMainWnd {
public:
    bool StartDeviceWatch() override { return true; }
};

class Replica {
public:
    bool Build(int width, int height, const RECT& screen) {
        setenv("KORVANE_UI", "headless", 1);
        screen_ = DuiLib::HeadlessBackend::Instance()->ScreenRect(POINT{0, 0});
        DuiLib::HeadlessBackend::Instance()->SetScreenRect(screen);
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        msg::SetUiThread();
        std::string why;
        if (!mainwnd::SetupSkinResources() || !mainwnd::RegisterBringToFrontMessage()) {
            return false;
        }
        simtables::PlugDefaultDevices(*bus_, &why);
        mainwnd::RegisterProgramMessages();
        wnd_ = std::make_unique<ReplicaWnd>();
        if (wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572) ==
            nullptr) {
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
                keyboard_ = entry->GetDevice();
                break;
            }
        }
        msg::PumpMessages();
        DuiLib::MoveWindow(wnd_->GetHWND(), 0, 0, width, height);
        DuiLib::UiDriver::Paint(wnd_->GetHWND());
        return keyboard_ != nullptr;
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
    // A tab of the keyboard's page selected, as a click on it selects it.
    void Select(const wchar_t* tab) {
        DuiLib::UiDriver::Click(wnd_->GetHWND(), Where(tab));
        msg::PumpMessages();
    }
    // The middle of a shown control of the keyboard's page, in the window; {-1, -1} when hidden.
    POINT Where(const wchar_t* name) {
        DuiLib::UiDriver::Paint(wnd_->GetHWND());
        DuiLib::CControlUI* c = pages::FindInSubtree(keyboard_, name);
        if (c == nullptr || !c->IsVisible()) {
            return POINT{-1, -1};
        }
        return DuiLib::UiDriver::CenterOf(c);
    }

private:
    std::shared_ptr<sim::SimBus> bus_;
    std::unique_ptr<ReplicaWnd> wnd_;
    mainwnd::CMainWnd::DeviceWatchState watch_;
    devices::CQuenmarkUSBDevice* keyboard_ = nullptr;
    RECT screen_{};
};

class KorvaneCapture : public ::testing::Test {
protected:
    void SetUp() override {
        onscreen::RequireDisplay();
        ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
        d_ = XOpenDisplay(nullptr);
        ASSERT_NE(d_, nullptr);
        wm_ = programscreen::StartWindowManager(d_);
        ASSERT_GT(wm_, 0);
        ASSERT_FALSE(HasFailure());
        // The other client: a window of its own, and Super kept for itself on the whole desktop.
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
        otherWindow_ = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 300, 700, 300, 40, 0,
                                           0, 0xFFFFFF);
        XSelectInput(other_, otherWindow_, KeyPressMask);
        XMapWindow(other_, otherWindow_);
        XGrabKey(other_, XKeysymToKeycode(other_, XK_Super_L), AnyModifier,
                 DefaultRootWindow(other_), True, GrabModeAsync, GrabModeAsync);
        XSync(other_, False);
    }
    void TearDown() override {
        if (other_ != nullptr) {
            XCloseDisplay(other_);
        }
        programscreen::StopWindowManager(wm_);
        if (d_ != nullptr) {
            XCloseDisplay(d_);
        }
    }
    // True once the other client got a press of the key.
    bool OtherGot(KeySym sym) {
        const unsigned code = XKeysymToKeycode(other_, sym);
        XSync(other_, False);
        while (XPending(other_) > 0) {
            XEvent e;
            XNextEvent(other_, &e);
            if (e.type == KeyPress) {
                got_.push_back(e.xkey.keycode);
            }
        }
        return std::find(got_.begin(), got_.end(), code) != got_.end();
    }

    Display* d_ = nullptr;
    Display* other_ = nullptr;
    Window otherWindow_ = 0;
    pid_t wm_ = -1;
    std::vector<unsigned> got_;
};

TEST_F(KorvaneCapture, AProgramKilledWhileItHoldsTheKeyboardLeavesTheKeyboardFree) {
    Display* d = d_;
    testenv::TempXdg xdg;
    const fs::path log = xdg.Root() / "korvane.log";
    RunningProgram program(fs::path(), log, xdg.Root() / "program");
    ASSERT_TRUE(program.Started());
    // The window is brought forward once the device watch's first pass is done.
    ASSERT_TRUE(WaitFor([&] { return ReadText(log).find("软件标示 ") != std::string::npos; }, 60))
        << ReadText(log);
    Window window = 0;
    // The devices are connected once the window comes forward; the window manager has taken the
    // window before its place is read.
    ASSERT_TRUE(WaitFor(
        [&] {
            window = ProgramWindow(d, program.Pid());
            return window != 0 && programscreen::WmState(d, window) == 1;
        },
        30));
    const RECT r = ScreenRect(d, window);

    // The macro page, then the recording's start button, clicked where the program shows them.
    POINT tab{};
    POINT start{};
    {
        Replica replica;
        ASSERT_TRUE(replica.Build(
            r.right - r.left, r.bottom - r.top,
            RECT{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))}));
        tab = replica.Where(L"macro_Op_tab");
        replica.Select(L"macro_Op_tab");
        start = replica.Where(L"macro_btn_starredio");
    }
    ASSERT_GE(tab.x, 0);
    ASSERT_GE(start.x, 0);
    ClickAt(d, POINT{r.left + tab.x, r.top + tab.y});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ClickAt(d, POINT{r.left + start.x, r.top + start.y});
    ASSERT_TRUE(program.WaitForLog("the X display's keyboard is taken", 30)) << program.Log();
    onscreen::SavePng(xscreen::Grab(d, RECT{0, 0, DisplayWidth(d, DefaultScreen(d)),
                                            DisplayHeight(d, DefaultScreen(d))}),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_recording_before_kill.png"));

    // Meanwhile the other client's own key is the recording's: once the server has dealt with
    // it, the other client did not get it.
    Type(d, XK_Super_L);
    XSync(d, False);

    kill(program.Pid(), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return !program.Running(); }, 30));
    Type(d, XK_Super_L);
    EXPECT_TRUE(WaitFor([&] { return OtherGot(XK_Super_L); }, 30))
        << "the other client's own key did not reach it";
    EXPECT_EQ(std::count(got_.begin(), got_.end(), XKeysymToKeycode(other_, XK_Super_L)), 1)
        << "the key typed during the recording reached the other client";
    XSetInputFocus(other_, otherWindow_, RevertToPointerRoot, CurrentTime);
    XSync(other_, False);
    Type(d, XK_q);
    EXPECT_TRUE(WaitFor([&] { return OtherGot(XK_q); }, 30))
        << "a key typed with the other client in front did not reach it";
}

}  // namespace
