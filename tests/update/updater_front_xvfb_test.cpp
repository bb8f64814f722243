// The running update program kept in front, on an X display of its own: the launcher starts a
// stand-in update program (a small X client whose window carries its pid) from a temporary
// install's "Update" folder, another window covers it and takes the focus, and the launcher's
// watch, as the program sets it up, puts the program's window back on top without moving the
// focus. Under openbox (which restacks on request) and without any window manager (the window is
// raised directly). The screen is read back through the X server and saved in UPDATE_SHOTS.
// A window of another client claiming the program's pid, a dead manager's stale lists and a
// stacking list of 65,536 windows do not keep the program's window from being found.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/msg/Message.h"
#include "platform/shell/WindowRaise.h"
#include "tables/DeviceTables.h"
#include "tests/support/TestEnv.h"
#include "update/UpdateLauncher.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

#include <X11/Xatom.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kProgramColour = 0x2080C0;
constexpr std::uint32_t kCoverColour = 0xC04020;
constexpr std::uint32_t kRogueColour = 0x30A030;
// A model whose update starts without a question.
constexpr int kProductId = 203;

bool WaitFor(const std::function<bool()>& cond, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<long> LongsOf(Display* d, Window w, const char* name, Atom type) {
    std::vector<long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const long* v = reinterpret_cast<const long*>(data);
            out.assign(v, v + count);
        }
        XFree(data);
    }
    return out;
}

// The window (at any depth below the root: a window manager puts clients in frames) whose
// _NET_WM_PID is pid.
Window WindowOfPid(Display* d, Window from, pid_t pid) {
    const std::vector<long> p = LongsOf(d, from, "_NET_WM_PID", XA_CARDINAL);
    if (!p.empty() && p.front() == pid) {
        return from;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, from, &root, &parent, &children, &n) != 0) {
        for (unsigned i = 0; i < n && found == 0; ++i) {
            found = WindowOfPid(d, children[i], pid);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

RECT ScreenRectOf(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return RECT{x, y, x + a.width, y + a.height};
}

std::uint32_t PixelAt(Display* d, POINT p) {
    const xscreen::Picture pic = xscreen::Grab(d, RECT{p.x, p.y, p.x + 1, p.y + 1});
    return pic.px.empty() ? 0 : pic.px.front();
}

Window Focused(Display* d) {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return w;
}

class UpdaterFront : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::RequireDisplay());
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        onscreen::TolerateWindowsThatGo();
        msg::SetUiThread();
        const char* standIn = std::getenv("UPDATE_STANDIN_WINDOW");
        ASSERT_TRUE(standIn != nullptr && *standIn != 0) << "UPDATE_STANDIN_WINDOW names nothing";
        // The stand-in at the model's place in the install's "Update" folder.
        updateDir_ = xdg_.Root() / "install" / "Update";
        const int row = update::FindUpdatePackage(kProductId, 0x3738);
        ASSERT_GE(row, 0);
        std::wstring rel = g_UpdatePackageInfo[row].szUpdatePackage;
        for (wchar_t& c : rel) {
            c = c == L'\\' ? L'/' : c;
        }
        const fs::path program = updateDir_ / fs::path(rel);
        fs::create_directories(program.parent_path());
        fs::copy_file(standIn, program);
        chmod(program.c_str(), 0755);
        package_ = g_UpdatePackageInfo[row];
        if (GetParam()) {
            StartWindowManager();
        }
        owner_ = msg::CreateWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == WM_TIMER && launcher_) {
                launcher_->OnTimer(w);
            }
            return 0;
        });
    }
    void TearDown() override {
        if (launcher_) {
            launcher_->StopRunningUpdater();
        }
        launcher_.reset();
        if (owner_ != nullptr) {
            msg::DestroyWindowHandle(owner_);
        }
        msg::PumpMessages();
        if (cover_ != 0) {
            XDestroyWindow(display_, cover_);
        }
        for (Window w : windows_) {
            XDestroyWindow(display_, w);
        }
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
        // What a manager that died left, or what a test wrote, goes with the test.
        for (const char* list :
             {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
            XDeleteProperty(display_, DefaultRootWindow(display_),
                            XInternAtom(display_, list, False));
        }
        XSync(display_, False);
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    void StartWindowManager() {
        const char* wm = std::getenv("KORVANE_TEST_WM");
        ASSERT_TRUE(wm != nullptr && *wm != 0) << "KORVANE_TEST_WM names no window manager";
        char* argv[] = {const_cast<char*>(wm), const_cast<char*>("--sm-disable"), nullptr};
        ASSERT_EQ(0, posix_spawn(&wm_, wm, nullptr, nullptr, argv, environ));
        ASSERT_TRUE(WaitFor(
            [&] {
                return !LongsOf(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK",
                                XA_WINDOW)
                            .empty();
            },
            60))
            << "the window manager did not start";
        // It names itself before it has finished starting, and a window mapped in between can be
        // left unmapped: it is ready once a window of the test's own shows, asked again while it
        // does not.
        XSetWindowAttributes a{};
        const Window probe = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0,
                                           CopyFromParent, InputOutput, CopyFromParent, 0, &a);
        bool shown = false;
        for (int ask = 0; ask < 30 && !shown; ++ask) {
            XUnmapWindow(display_, probe);
            XMapWindow(display_, probe);
            XSync(display_, False);
            shown = WaitFor([&] { return Shown(probe); }, 2);
        }
        XDestroyWindow(display_, probe);
        XSync(display_, False);
        ASSERT_TRUE(shown) << "the window manager shows no window";
    }

    // A window of the test's own over the given place, which takes the focus.
    void Cover(const RECT& over) {
        XSetWindowAttributes a{};
        a.background_pixel = kCoverColour;
        const int x = over.left - 40;
        const int y = over.top - 40;
        cover_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, 420, 320, 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = 420;
        hints.height = 320;
        XSetWMNormalHints(display_, cover_, &hints);
        XStoreName(display_, cover_, "Cover");
        XMapWindow(display_, cover_);
        XSync(display_, False);
        // Mapped, then given the focus (a window manager gives it by itself; asked once more
        // here, so both runs start alike).
        ASSERT_TRUE(WaitFor([&] { return Shown(cover_); }, 60));
        XSetInputFocus(display_, cover_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    // A shown window of the test's own, of a colour.
    Window ShownWindow(int x, int y, unsigned w, unsigned h, std::uint32_t colour) {
        XSetWindowAttributes a{};
        a.background_pixel = colour;
        const Window win =
            XCreateWindow(display_, DefaultRootWindow(display_), x, y, w, h, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel, &a);
        windows_.push_back(win);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = static_cast<int>(w);
        hints.height = static_cast<int>(h);
        XSetWMNormalHints(display_, win, &hints);
        XMapWindow(display_, win);
        XSync(display_, False);
        WaitFor([&] { return Shown(win); }, 60);
        return win;
    }
    void SetPid(Window w, pid_t pid) {
        const long value = pid;
        XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display_, False);
    }
    void SetWindows(Window on, const char* name, const std::vector<long>& windows) {
        XChangeProperty(display_, on, XInternAtom(display_, name, False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(windows.data()),
                        static_cast<int>(windows.size()));
    }
    void SetRootWindows(const char* name, const std::vector<long>& windows) {
        SetWindows(DefaultRootWindow(display_), name, windows);
    }
    // A window's map state (IsViewable, IsUnmapped...), -1 when there is no such window.
    int MapState(Window w) {
        XWindowAttributes wa{};
        return w != 0 && XGetWindowAttributes(display_, w, &wa) != 0 ? wa.map_state : -1;
    }
    bool Shown(Window w) { return MapState(w) == IsViewable; }
    // Starts the update program for a version older than the package's, through a launcher with
    // the hooks given, as the main window does.
    void Launch(const update::UpdateLauncher::Hooks& hooks) {
        launcher_ = std::make_unique<update::UpdateLauncher>(owner_, hooks, updateDir_);
        ASSERT_TRUE(
            launcher_->LaunchUpdatePackage(kProductId, (package_.Version & 0xFFFF) - 1, 0x3738));
    }
    // The program's window once it shows; 0 when it does not.
    Window WaitForProgramWindow(pid_t pid) {
        Window program = 0;
        const bool shown = WaitFor(
            [&] {
                program = WindowOfPid(display_, DefaultRootWindow(display_), pid);
                return Shown(program);
            },
            60);
        return shown ? program : 0;
    }
    // Waits until the program's window (at the place given) shows in its colour, then covers it
    // with a window that takes the focus; *middle receives the program window's middle.
    void CoverProgram(const RECT& programRect, POINT* middle) {
        *middle = POINT{(programRect.left + programRect.right) / 2,
                        (programRect.top + programRect.bottom) / 2};
        ASSERT_TRUE(WaitFor([&] { return PixelAt(display_, *middle) == kProgramColour; }, 60));
        ASSERT_NO_FATAL_FAILURE(Cover(programRect));
    }
    // The launcher's watch puts the covered program's window back on top. The watch runs once a
    // second, so the program is on top again within two seconds; the wait allows that bound plus
    // generous slack for a loaded machine: it proves the raise, not its speed.
    void ExpectBackOnTop(const POINT& middle) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2 + 10);
        while (PixelAt(display_, middle) != kProgramColour &&
               std::chrono::steady_clock::now() < until) {
            msg::PumpMessagesFor(20);
        }
        EXPECT_EQ(kProgramColour, PixelAt(display_, middle))
            << "the program's window is still covered";
    }
    // Covers the program's window and expects the launcher's watch to put it back on top.
    void CoverAndExpectRaised(Window program) {
        POINT middle{};
        ASSERT_NO_FATAL_FAILURE(CoverProgram(ScreenRectOf(display_, program), &middle));
        ASSERT_TRUE(WaitFor([&] { return PixelAt(display_, middle) == kCoverColour; }, 60))
            << "the cover does not cover the program";
        ExpectBackOnTop(middle);
    }

    testenv::TempXdg xdg_;
    Display* display_ = nullptr;
    pid_t wm_ = -1;
    fs::path updateDir_;
    UpdatePackageRecord package_{};
    HWND owner_ = nullptr;
    std::unique_ptr<update::UpdateLauncher> launcher_;
    Window cover_ = 0;
    std::vector<Window> windows_;
};

TEST_P(UpdaterFront, CoveredUpdateProgramIsBackOnTopWithoutTheFocus) {
    // The launcher as the main window makes it: no raise of its own given.
    ASSERT_NO_FATAL_FAILURE(Launch({}));
    const pid_t pid = launcher_->RunningPid();
    ASSERT_GT(pid, 0);
    const Window program = WaitForProgramWindow(pid);
    const Window found = WindowOfPid(display_, DefaultRootWindow(display_), pid);
    ASSERT_NE(program, 0u) << "the stand-in's window did not appear (window " << found
                           << ", process " << (kill(pid, 0) == 0 ? "running" : "gone")
                           << ", map state " << MapState(found) << ")";

    // Covered, and the focus on the cover. The launcher's loop does not run meanwhile, so the
    // program stays covered until the watch comes round.
    POINT middle{};
    ASSERT_NO_FATAL_FAILURE(CoverProgram(ScreenRectOf(display_, program), &middle));
    ASSERT_TRUE(WaitFor([&] { return PixelAt(display_, middle) == kCoverColour; }, 60))
        << "the cover does not cover the program";
    ASSERT_TRUE(WaitFor([&] { return Focused(display_) == cover_; }, 60));
    onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, 640, 480}),
                      onscreen::ShotPath("UPDATE_SHOTS", GetParam() ? "updater-covered.png"
                                                                    : "updater-covered-nowm.png"));

    ExpectBackOnTop(middle);
    onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, 640, 480}),
                      onscreen::ShotPath("UPDATE_SHOTS", GetParam() ? "updater-in-front.png"
                                                                    : "updater-in-front-nowm.png"));
    // The focus stayed where the user put it, and stays there while the watch goes on.
    EXPECT_EQ(cover_, Focused(display_));
    if (GetParam()) {
        const std::vector<long> active =
            LongsOf(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        ASSERT_FALSE(active.empty());
        EXPECT_EQ(static_cast<long>(cover_), active.front());
    }
    const auto more = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < more) {
        msg::PumpMessagesFor(20);
    }
    EXPECT_EQ(cover_, Focused(display_));
    EXPECT_EQ(kProgramColour, PixelAt(display_, middle));
}

// The raiser's answers: none without a display, none for a process without a window, and
// nothing sent for a window at the top already.
TEST_P(UpdaterFront, RaiserAnswers) {
    EXPECT_EQ(shell::RaiseResult::kNoDisplay, shell::WindowRaiser(":").RaiseProcessWindow(1));
    shell::WindowRaiser raiser;
    EXPECT_EQ(shell::RaiseResult::kNoWindow, raiser.RaiseProcessWindow(getpid()));
    update::UpdateLauncher::Hooks hooks;
    hooks.raiseWindow = [](pid_t) {};
    ASSERT_NO_FATAL_FAILURE(Launch(hooks));
    const pid_t pid = launcher_->RunningPid();
    ASSERT_NE(WaitForProgramWindow(pid), 0u);
    // The only window is on top (once a manager has listed it).
    EXPECT_TRUE(
        WaitFor([&] { return raiser.RaiseProcessWindow(pid) == shell::RaiseResult::kOnTop; }, 60));
}

// A window of another client, there before the program started and below it, that claims the
// program's process id once the program runs: it is not taken for the program's window (it
// stays under the window that covers it), and the program's own window is the one put back on
// top.
TEST_P(UpdaterFront, AWindowClaimingTheProgramsPidIsNotRaisedInItsPlace) {
    const Window rogue = ShownWindow(560, 400, 20, 20, kRogueColour);
    ASSERT_NO_FATAL_FAILURE(Launch({}));
    const pid_t pid = launcher_->RunningPid();
    const Window program = WaitForProgramWindow(pid);
    ASSERT_NE(program, 0u);
    SetPid(rogue, pid);
    const RECT programRect = ScreenRectOf(display_, program);
    POINT middle{};
    ASSERT_NO_FATAL_FAILURE(CoverProgram(programRect, &middle));
    // The claiming window moves under the cover's corner, beside the program (moving does not
    // change the stacking order).
    const RECT coverRect = ScreenRectOf(display_, cover_);
    XMoveWindow(display_, rogue, coverRect.left + 10, coverRect.top + 10);
    XSync(display_, False);
    POINT corner{};
    ASSERT_TRUE(WaitFor(
        [&] {
            const RECT r = ScreenRectOf(display_, rogue);
            corner = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            // A manager may shift it by its decorations.
            return std::abs(r.left - (coverRect.left + 10)) < 30 &&
                   std::abs(r.top - (coverRect.top + 10)) < 30;
        },
        60))
        << "the claiming window did not move";
    ASSERT_TRUE(corner.x < programRect.left || corner.y < programRect.top)
        << "the claiming window lies over the program";
    ASSERT_TRUE(WaitFor(
        [&] {
            return PixelAt(display_, middle) == kCoverColour &&
                   PixelAt(display_, corner) == kCoverColour;
        },
        60))
        << "the cover does not cover the program and the claiming window";

    // The watch comes round once a second: the program's window goes up, the claiming window
    // never does, also over the ticks after.
    bool rogueSeen = false;
    auto pumpFor = [&](std::chrono::milliseconds span, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!done() && std::chrono::steady_clock::now() < until) {
            msg::PumpMessagesFor(20);
            rogueSeen = rogueSeen || PixelAt(display_, corner) == kRogueColour;
        }
    };
    pumpFor(std::chrono::seconds(12), [&] { return PixelAt(display_, middle) == kProgramColour; });
    EXPECT_EQ(kProgramColour, PixelAt(display_, middle)) << "the program's window is still covered";
    pumpFor(std::chrono::milliseconds(3500), [] { return false; });
    EXPECT_FALSE(rogueSeen) << "the window that claims the program's pid was raised";
    EXPECT_EQ(kCoverColour, PixelAt(display_, corner));
}

// A window manager that died leaves its lists on the root window, naming the windows of its time
// and not the program started after it: they are not trusted, and the program is found among the
// root's children and raised. Without a manager, lists forged to look like such remains.
TEST_P(UpdaterFront, AManagerThatDiedLeavesListsThatAreNotTrusted) {
    if (GetParam()) {
        // A window of its time, for its lists to name.
        const Window earlier = ShownWindow(500, 400, 20, 20, kRogueColour);
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::vector<long> listed = LongsOf(display_, DefaultRootWindow(display_),
                                                         "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
                return std::find(listed.begin(), listed.end(), static_cast<long>(earlier)) !=
                       listed.end();
            },
            60));
        kill(wm_, SIGKILL);
        waitpid(wm_, nullptr, 0);
        wm_ = -1;
    } else {
        XSetWindowAttributes a{};
        const Window gone = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0,
                                          CopyFromParent, InputOnly, CopyFromParent, 0, &a);
        XDestroyWindow(display_, gone);
        SetRootWindows("_NET_SUPPORTING_WM_CHECK", {static_cast<long>(gone)});
        SetRootWindows("_NET_CLIENT_LIST_STACKING", {static_cast<long>(gone)});
        SetRootWindows("_NET_CLIENT_LIST", {static_cast<long>(gone)});
    }
    XSync(display_, False);
    ASSERT_FALSE(
        LongsOf(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)
            .empty())
        << "no stale list to test with";
    ASSERT_NO_FATAL_FAILURE(Launch({}));
    const Window program = WaitForProgramWindow(launcher_->RunningPid());
    ASSERT_NE(program, 0u);
    ASSERT_NO_FATAL_FAILURE(CoverAndExpectRaised(program));
}

// A stacking list of 65,536 windows that do not exist, written by some client while a manager
// runs (without one, with a live manager's check forged beside it): the raiser reads only its
// topmost part, and still finds and raises the program's window.
TEST_P(UpdaterFront, AHugeStackingListIsReadOnlyAsFarAsTheBound) {
    update::UpdateLauncher::Hooks hooks;
    hooks.raiseWindow = [](pid_t) {};
    ASSERT_NO_FATAL_FAILURE(Launch(hooks));
    const pid_t pid = launcher_->RunningPid();
    const Window program = WaitForProgramWindow(pid);
    ASSERT_NE(program, 0u);
    if (!GetParam()) {
        const Window check = ShownWindow(0, 0, 1, 1, 0);
        SetWindows(check, "_NET_SUPPORTING_WM_CHECK", {static_cast<long>(check)});
        SetRootWindows("_NET_SUPPORTING_WM_CHECK", {static_cast<long>(check)});
    }
    std::vector<long> bogus(65536);
    for (std::size_t i = 0; i < bogus.size(); ++i) {
        bogus[i] = static_cast<long>(0x1F000000 + i);
    }
    SetRootWindows("_NET_CLIENT_LIST_STACKING", bogus);
    XSync(display_, False);
    shell::WindowRaiser raiser;
    const shell::RaiseResult r = raiser.RaiseProcessWindow(pid);
    EXPECT_TRUE(r == shell::RaiseResult::kRaised || r == shell::RaiseResult::kOnTop)
        << static_cast<int>(r);
    // The list's top part and the root's children, each within the bound.
    EXPECT_LE(raiser.WindowsAskedLast(), 2 * shell::kMaxWindowsRead);
    EXPECT_GT(raiser.WindowsAskedLast(), 0u);
    RecordProperty("windows_asked", static_cast<int>(raiser.WindowsAskedLast()));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, UpdaterFront, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox")
                                               : std::string("NoWindowManager");
                         });

}  // namespace
