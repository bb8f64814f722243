// The real program on an X display, for the end-to-end window tests: started on simulated
// devices with its output in a log file (and ended with SIGTERM as the session would), its
// windows found on the screen, pictures of the skin found among the screen's pixels, and waits
// with a time limit.
//
// Header only; like XScreen.h (which it brings) included last.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

extern char** environ;

namespace onscreen {

namespace fs = std::filesystem;

// The program beside the resources of the build tree (share/korvane), or KORVANE_PROGRAM.
inline fs::path ProgramPath() {
    if (const char* p = std::getenv("KORVANE_PROGRAM")) {
        return p;
    }
    return core::InstallDir().parent_path().parent_path() / "app" / "korvane";
}

inline std::string ReadText(const fs::path& p) {
    std::string text;
    core::ReadWholeFile(p, text);
    return text;
}

// True once done() is, checking every 50 ms for at most three times the seconds given: the
// bounds tell a hang from a wait, and a machine with every core busy may take that much longer.
inline bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 3 * 20; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The program started on the simulated bus (see Spawn), ended with SIGTERM when the object goes.
class RunningProgram {
public:
    RunningProgram(const fs::path& devices, const fs::path& log, const fs::path& ownFolders = {})
        : log_(log) {
        pid_ = Spawn(devices, log, ownFolders, true);
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            EXPECT_TRUE(Stop()) << ReadText(log_);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    std::string Log() const { return ReadText(log_); }
    // True once the log holds the text (at most the seconds given).
    bool WaitForLog(const std::string& text, int seconds) const {
        return WaitFor([&] { return Log().find(text) != std::string::npos; }, seconds);
    }
    // Still running (not ended, not a zombie left to reap).
    bool Running() {
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = status;
            pid_ = -1;
            return false;
        }
        return true;
    }
    // How it ended, once Running() said it had.
    int EndStatus() const { return ended_; }
    // Ends the program as the session would; true when it ended by itself with status 0.
    bool Stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 20);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Starts the program once more in the same environment (its output added to the log) and
    // waits for that copy to end; its exit status, -1 when it did not end within seconds.
    static int RunAgain(const fs::path& devices, const fs::path& log, int seconds,
                        const fs::path& ownFolders = {}) {
        const pid_t pid = Spawn(devices, log, ownFolders, false);
        if (pid <= 0) {
            return -1;
        }
        int status = 0;
        if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // The program on the simulated bus with a devices file (none: the devices it plugs by
    // itself), with diagnostics on and its output in a log file, in this process's environment
    // less KORVANE_UI (so it opens a window); with a folder given, its user data, settings,
    // run-time and state files in folders of their own below it.
    static pid_t Spawn(const fs::path& devices, const fs::path& log, const fs::path& ownFolders,
                       bool truncate) {
        // The program's leak check skips what fontconfig keeps for the process's life.
        const std::string lsan =
            "LSAN_OPTIONS=suppressions=" + (testenv::SourceDir() / "tests" / "lsan.supp").string() +
            ":print_suppressions=0";
        const std::string hid = "KORVANE_HID=sim";
        const std::string file = "KORVANE_SIM_DEVICES=" + devices.string();
        const std::string debug = "KORVANE_DEBUG=1";
        std::vector<std::string> keep;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "KORVANE_UI" && name != "KORVANE_HID" && name != "KORVANE_SIM_DEVICES" &&
                name != "KORVANE_DEBUG" && name != "LSAN_OPTIONS") {
                keep.push_back(entry);
            }
        }
        for (const std::string* add : {&lsan, &hid, &file, &debug}) {
            if (add != &file || !devices.empty()) {
                keep.push_back(*add);
            }
        }
        if (!ownFolders.empty()) {
            for (const char* name : {"data", "config", "run", "state"}) {
                fs::create_directories(ownFolders / name);
            }
            fs::permissions(ownFolders / "run", fs::perms::owner_all);
            std::erase_if(keep, [](const std::string& e) { return e.rfind("XDG_", 0) == 0; });
            keep.push_back("XDG_DATA_HOME=" + (ownFolders / "data").string());
            keep.push_back("XDG_CONFIG_HOME=" + (ownFolders / "config").string());
            keep.push_back("XDG_RUNTIME_DIR=" + (ownFolders / "run").string());
            keep.push_back("XDG_STATE_HOME=" + (ownFolders / "state").string());
        }
        std::vector<char*> envp;
        for (std::string& e : keep) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, 1, log.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND), 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const fs::path program = ProgramPath();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    fs::path log_;
    pid_t pid_ = -1;
    int ended_ = 0;
};

// The shown windows the window manager does not manage (menus, drop-down lists, tips).
inline std::vector<RECT> ShownPopups(Display* d) {
    TolerateWindowsThatGo();
    std::vector<RECT> out;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0) {
        return out;
    }
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect &&
            a.map_state == IsViewable && a.width > 1 && a.height > 1) {
            out.push_back(RECT{a.x, a.y, a.x + a.width, a.y + a.height});
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return out;
}

// Where the icon's opaque pixels all match a picture of the screen (within a small difference):
// the top-left corners, row by row, each found place skipping the icon's width; only the first
// with firstOnly.
inline std::vector<POINT> FindPictures(const xscreen::Picture& screen, cairo_surface_t* icon,
                                       bool firstOnly = false) {
    std::vector<POINT> found;
    const int w = cairo_image_surface_get_width(icon);
    const int h = cairo_image_surface_get_height(icon);
    const int stride = cairo_image_surface_get_stride(icon);
    const unsigned char* data = cairo_image_surface_get_data(icon);
    struct Px {
        int x, y;
        std::uint32_t rgb;
    };
    std::vector<Px> opaque;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) == 0xFF) {
                opaque.push_back({x, y, row[x] & 0xFFFFFF});
            }
        }
    }
    for (int sy = 0; !opaque.empty() && sy + h <= screen.h; ++sy) {
        for (int sx = 0; sx + w <= screen.w; ++sx) {
            bool all = true;
            for (const Px& p : opaque) {
                if (xscreen::Distance(screen.At(sx + p.x, sy + p.y), p.rgb) > 6) {
                    all = false;
                    break;
                }
            }
            if (all) {
                found.push_back({sx, sy});
                if (firstOnly) {
                    return found;
                }
                sx += w - 1;
            }
        }
    }
    return found;
}

// The first such place; {-1, -1} when nowhere.
inline POINT FindPicture(const xscreen::Picture& screen, cairo_surface_t* icon) {
    const std::vector<POINT> found = FindPictures(screen, icon, true);
    return found.empty() ? POINT{-1, -1} : found.front();
}

// Where one of the device bar's icons (a file of skin/common/device_ico) shows within an area of
// the screen, waiting up to seconds for it; {-1, -1} when it does not.
inline POINT WaitForIcon(Display* display, const char* file, const RECT& area, int seconds) {
    cairo_surface_t* icon = cairo_image_surface_create_from_png(
        (core::InstallDir() / "skin" / "common" / "device_ico" / file).c_str());
    POINT at{-1, -1};
    if (cairo_surface_status(icon) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(icon);
        WaitFor(
            [&] {
                at = FindPicture(xscreen::Grab(display, area), icon);
                return at.x >= 0;
            },
            seconds);
    }
    cairo_surface_destroy(icon);
    return at.x >= 0 ? POINT{area.left + at.x, area.top + at.y} : at;
}

// The screen rectangle of a shown top-level window of the given size, or of the largest when the
// size is -1, -1 (the program's windows are the display's top-level windows: there is no window
// manager); empty when none is shown. *id, when given, receives the window's X id.
inline RECT FindShownWindow(Display* display, int width, int height, ::Window* id = nullptr) {
    TolerateWindowsThatGo();
    RECT found{};
    ::Window root = DefaultRootWindow(display);
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    XSync(display, False);
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) {
        return found;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) == 0 || a.map_state != IsViewable) {
            continue;
        }
        const bool fits =
            width < 0 ? (long long)a.width * a.height >
                            (long long)(found.right - found.left) * (found.bottom - found.top)
                      : a.width == width && a.height == height;
        if (!fits) {
            continue;
        }
        width = width < 0 ? -1 : a.width;
        height = height < 0 ? -1 : a.height;
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
        found = RECT{x, y, x + a.width, y + a.height};
        if (id != nullptr) {
            *id = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The process id an X window names as its own (_NET_WM_PID), or 0.
inline long WindowPid(Display* display, ::Window w) {
    static Atom pidAtom = 0;
    if (pidAtom == 0) {
        pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count == 1) {
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

// A shown top-level window of the process (0 while it has none).
inline ::Window ShownWindowOf(Display* display, pid_t pid) {
    TolerateWindowsThatGo();
    ::Window root = DefaultRootWindow(display);
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    XSync(display, False);
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable &&
            WindowPid(display, children[i]) == pid) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Pings a window of a program (_NET_WM_PING, answered from the program's event loop to the root
// window); true once the answer came (at most the seconds given): the program's loop is free.
inline bool PingWindow(Display* display, ::Window window, long stamp, int seconds) {
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = static_cast<long>(window);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        while (XPending(display) > 0) {
            XEvent got{};
            XNextEvent(display, &got);
            if (got.type == ClientMessage && got.xclient.message_type == protocols &&
                got.xclient.data.l[0] == static_cast<long>(ping) &&
                got.xclient.data.l[1] == stamp) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Gives a window the keyboard focus, as a window manager does for the window clicked last (the
// test displays have none: the focus stays wherever a window that went away left it).
inline void FocusWindow(Display* display, ::Window id) {
    XSetInputFocus(display, id, RevertToParent, CurrentTime);
    XFlush(display);
}

// A key pressed and released through the X server (an X key symbol such as XK_a).
inline void TypeKey(Display* display, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// An X server of its own for a test that needs a screen of a given size (the program takes 144
// DPI on a screen wider than 1500 and taller than 960 pixels): Xvfb on a free display number,
// named by DISPLAY for the test and what it starts while the object lives.
class OwnDisplay {
public:
    OwnDisplay(int width, int height) {
        const char* old = std::getenv("DISPLAY");
        oldDisplay_ = old != nullptr ? old : "";
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Without GLX (nothing draws with OpenGL) the server does not load the GL driver.
        const char* argv[] = {"Xvfb",     "-displayfd",   fd.c_str(),  "-screen",
                              "0",        screen.c_str(), "-nolisten", "tcp",
                              "-noreset", "-extension",   "GLX",       nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // Xvfb writes its display number once it takes clients.
        std::string number;
        char c = 0;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        display_ = XOpenDisplay(nullptr);
    }
    ~OwnDisplay() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        setenv("DISPLAY", oldDisplay_.c_str(), 1);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    Display* Get() const { return display_; }

private:
    std::string oldDisplay_;
    pid_t pid_ = -1;
    Display* display_ = nullptr;
};

}  // namespace onscreen
