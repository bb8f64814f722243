// End to end: the real program on a 1920 x 1080 screen of its own under a window manager, with
// the desktop's zenity as its only file chooser (no other on the path, no session bus for the
// portal), on one simulated device of each kind, driven through the X server as a user drives
// it. On the headset's page, Export opens zenity's "Save As" as a dialog of the main window
// (transient for it, modal); a name is typed into it; a click on the main window beside it leaves
// the chooser above the main window with the keyboard focus, and the main window shows its page
// as before; Escape closes the chooser and the program goes on. The screen is saved at each step.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "tables/DeviceTables.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/ProgramScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using namespace programscreen;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

class KorvaneChooser : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zenity = std::getenv("KORVANE_TEST_ZENITY");
        ASSERT_TRUE(zenity != nullptr && fs::exists(zenity))
            << "zenity is missing: bash scripts/install-deps.sh installs it";
        ASSERT_NO_FATAL_FAILURE(
            OpenOwnScreen(kScreenWidth, kScreenHeight, "en", &screen_, &display_, &wm_));
        const fs::path bin = xdg_->Root() / "bin";
        fs::create_directories(bin);
        fs::create_symlink(zenity, bin / "zenity");
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        setenv("PATH", bin.c_str(), 1);
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            savedBus_ = bus;
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        log_ = xdg_->Root() / "korvane.log";
        program_ = std::make_unique<RunningProgram>(fs::path(), log_, xdg_->Root() / "program");
        ASSERT_TRUE(program_->Started());
        // The window is brought forward once the device watch's first pass is done, and the
        // device bar shows once the devices of that pass are all there.
        ASSERT_TRUE(program_->WaitForLog("软件标示 ", 90)) << program_->Log();
        ASSERT_TRUE(WaitFor(
            [&] {
                window_ = ProgramWindow(display_, program_->Pid());
                return window_ != 0 && Viewable(display_, window_) &&
                       WmState(display_, window_) == 1;
            },
            30));
        ASSERT_TRUE(program_->WaitForLog("device bar shown: ", 60)) << program_->Log();
        // The same window here, with folders of its own, for where the controls are.
        const RECT r = ScreenRect(display_, window_);
        replicaXdg_ = std::make_unique<testenv::TempXdg>();
        replica_ = std::make_unique<Replica>();
        std::string why;
        ASSERT_TRUE(replica_->Build(r.right - r.left, r.bottom - r.top,
                                    RECT{0, 0, kScreenWidth, kScreenHeight}, &why))
            << why;
    }
    void TearDown() override {
        program_.reset();
        replica_.reset();
        replicaXdg_.reset();
        if (probe_ != 0) {
            XDestroyWindow(display_, probe_);
        }
        CloseOwnScreen(&screen_, wm_);
        if (!savedPath_.empty()) {
            setenv("PATH", savedPath_.c_str(), 1);
        }
        if (!savedBus_.empty()) {
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_.c_str(), 1);
        }
    }

    // The device bar's entry of a kind of device in the window built here.
    devices::CDeviceOptionUI* Entry(int kind) {
        for (devices::CDeviceOptionUI* e : replica_->Main().DeviceBarEntries()) {
            if (e->IsVisible() && e->GetDevice() != nullptr &&
                e->GetDevice()->GetDeviceType() == kind) {
                return e;
            }
        }
        return nullptr;
    }
    // The shown window the window manager lists for another process than the program: the
    // chooser. 0 while there is none.
    Window Chooser() {
        for (unsigned long w :
             LongsOf(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const auto pid = LongsOf(display_, w, "_NET_WM_PID", XA_CARDINAL);
            if (!pid.empty() && static_cast<pid_t>(pid[0]) != program_->Pid() &&
                Viewable(display_, w)) {
                return w;
            }
        }
        return 0;
    }
    Window TransientFor(Window w) {
        onscreen::TolerateWindowsThatGo();
        Window parent = 0;
        return XGetTransientForHint(display_, w, &parent) != 0 ? parent : 0;
    }
    bool HasState(Window w, const char* state) {
        const Atom a = XInternAtom(display_, state, False);
        const auto states = LongsOf(display_, w, "_NET_WM_STATE", XA_ATOM);
        return std::find(states.begin(), states.end(), a) != states.end();
    }
    // The child of the root that holds the window (its frame under a window manager).
    Window TopOf(Window w) {
        onscreen::TolerateWindowsThatGo();
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (XQueryTree(display_, w, &root, &parent, &children, &n) == 0) {
                return 0;
            }
            if (children != nullptr) {
                XFree(children);
            }
            if (parent == root || parent == 0) {
                return w;
            }
            w = parent;
        }
    }
    // Waits until the window manager has handled everything the X server gave it so far: it
    // answers a request for a new window's frame extents only after the events before it.
    bool ManagerCaughtUp() {
        if (probe_ == 0) {
            XSetWindowAttributes a{};
            probe_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0,
                                   CopyFromParent, InputOutput, CopyFromParent, 0, &a);
        }
        const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
        XDeleteProperty(display_, probe_, extents);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = probe_;
        e.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
        e.xclient.format = 32;
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display_);
        return WaitFor(
            [&] { return !LongsOf(display_, probe_, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty(); },
            10);
    }
    void SaveScreen(const std::string& name) {
        onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, kScreenWidth, kScreenHeight}),
                          onscreen::ShotPath("MAINWND_SHOTS", "chooser_" + name + ".png"));
    }

    std::unique_ptr<testenv::TempXdg> xdg_ = std::make_unique<testenv::TempXdg>();
    std::unique_ptr<OwnDisplay> screen_;
    Display* display_ = nullptr;
    pid_t wm_ = -1;
    std::string savedPath_;
    std::string savedBus_;
    fs::path log_;
    std::unique_ptr<RunningProgram> program_;
    Window window_ = 0;
    Window probe_ = 0;
    std::unique_ptr<testenv::TempXdg> replicaXdg_;
    std::unique_ptr<Replica> replica_;
};

TEST_F(KorvaneChooser, TheChooserStaysAboveTheMainWindowAsItsDialog) {
    // The headset's page, in the program and in the window built here.
    devices::CDeviceOptionUI* headset = Entry(HidKindHeadset);
    ASSERT_NE(headset, nullptr) << "the window built here lists no headset";
    const RECT headsetRect = headset->GetPos();
    ASSERT_TRUE(ClickWhenShown(display_, window_, headsetRect,
                               xscreen::Drawn(replica_->Hwnd()).Part(headsetRect)))
        << "the program does not show the headset's entry as it is drawn here";
    DuiLib::UiDriver::Click(replica_->Hwnd(), POINT{(headsetRect.left + headsetRect.right) / 2,
                                                    (headsetRect.top + headsetRect.bottom) / 2});
    msg::PumpMessages();
    DuiLib::UiDriver::Paint(replica_->Hwnd());
    const RECT exportButton = replica_->Where(L"light_export_btn");
    ASSERT_FALSE(DuiLib::IsRectEmpty(exportButton)) << "the headset's page shows no Export";
    const xscreen::Picture exportDrawn = xscreen::Drawn(replica_->Hwnd()).Part(exportButton);
    PointerToTitle(display_, ScreenRect(display_, window_));
    ASSERT_TRUE(
        WaitFor([&] { return ShowsAsDrawn(display_, window_, exportButton, exportDrawn); }, 20))
        << "the program does not show the headset's page";
    SaveScreen("headset_page");

    // Export: zenity's "Save As" opens, as a dialog of the main window (the program makes its
    // window transient for the main window a moment after it shows) and modal to it.
    ASSERT_TRUE(ClickWhenShown(display_, window_, exportButton, exportDrawn));
    Window chooser = 0;
    ASSERT_TRUE(WaitFor([&] { return (chooser = Chooser()) != 0; }, 30))
        << "no chooser opened: " << program_->Log();
    EXPECT_TRUE(WaitFor([&] { return TransientFor(chooser) == window_; }, 10))
        << "the chooser is no dialog of the main window";
    EXPECT_TRUE(HasState(chooser, "_NET_WM_STATE_MODAL"));
    // A name typed into it, as the user does before going back to the window.
    EXPECT_TRUE(WaitFor([&] { return TopOf(FocusedWindow(display_)) == TopOf(chooser); }, 10))
        << "the chooser does not have the keyboard focus";
    for (KeySym k : {XK_h, XK_e, XK_a, XK_d, XK_s, XK_e, XK_t}) {
        Key(display_, k);
    }
    SaveScreen("open");

    // A click on the main window beside the chooser: on the icon of the mouse's entry of the
    // device bar, at the entry's left end.
    devices::CDeviceOptionUI* mouse = Entry(HidKindMouse);
    ASSERT_NE(mouse, nullptr);
    const RECT mouseRect = mouse->GetPos();
    const RECT mouseIcon{mouseRect.left, mouseRect.top,
                         mouseRect.left + (mouseRect.bottom - mouseRect.top), mouseRect.bottom};
    const RECT windowRect = ScreenRect(display_, window_);
    const POINT mouseAt{windowRect.left + (mouseIcon.left + mouseIcon.right) / 2,
                        windowRect.top + (mouseIcon.top + mouseIcon.bottom) / 2};
    const RECT covered = ScreenRect(display_, TopOf(chooser));
    ASSERT_FALSE(mouseAt.x >= covered.left && mouseAt.x < covered.right &&
                 mouseAt.y >= covered.top && mouseAt.y < covered.bottom)
        << "the chooser covers the mouse's entry";
    const Window chooserTop = TopOf(chooser);
    ASSERT_TRUE(ClickWhenShown(display_, window_, mouseIcon,
                               xscreen::Drawn(replica_->Hwnd()).Part(mouseIcon)))
        << "the program does not show the mouse's entry as it is drawn here";
    ASSERT_TRUE(ManagerCaughtUp()) << "the window manager does not answer";
    // The chooser stays above the main window, with the keyboard focus.
    const auto stack =
        LongsOf(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    const auto mainAt = std::find(stack.begin(), stack.end(), window_) - stack.begin();
    const auto chooserAt = std::find(stack.begin(), stack.end(), chooser) - stack.begin();
    ASSERT_TRUE(mainAt < std::ssize(stack) && chooserAt < std::ssize(stack));
    EXPECT_GT(chooserAt, mainAt) << "the main window came over the chooser";
    EXPECT_EQ(chooserTop, TopOf(FocusedWindow(display_))) << "the chooser lost the keyboard focus";
    SaveScreen("after_click_on_main_window");

    // Escape closes the chooser; once the program says so, the main window takes input again. It
    // still shows the headset's page (the click went nowhere), and with the pointer on its title
    // nothing shows hovered: Export, under the pointer when the chooser opened, neither (the
    // pointer left it while the window took no input).
    Key(display_, XK_Escape);
    EXPECT_TRUE(WaitFor([&] { return Chooser() == 0; }, 20)) << "Escape did not close the chooser";
    ASSERT_TRUE(program_->WaitForLog("closed: cancelled", 30))
        << "the program did not see the chooser close: " << program_->Log();
    PointerToTitle(display_, ScreenRect(display_, window_));
    const RECT bar = replica_->Where(L"device_select_layout");
    ASSERT_FALSE(DuiLib::IsRectEmpty(bar));
    const xscreen::Picture barDrawn = xscreen::Drawn(replica_->Hwnd()).Part(bar);
    EXPECT_TRUE(WaitFor([&] { return ShowsAsDrawn(display_, window_, bar, barDrawn); }, 20))
        << "the device bar differs from the headset's selected: the main window took the click "
           "made while the chooser was open";
    EXPECT_TRUE(
        WaitFor([&] { return ShowsAsDrawn(display_, window_, exportButton, exportDrawn); }, 20))
        << "Export does not show as drawn unhovered, the pointer being on the title";
    SaveScreen("closed");
    EXPECT_TRUE(program_->Running());
}

}  // namespace
