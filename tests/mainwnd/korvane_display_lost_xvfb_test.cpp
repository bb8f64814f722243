// The real programs when their display goes: the X server killed under them, or their window's
// client killed (as xkill does). Each ends by itself at once, with a non-zero status and one line
// saying why, and leaves no process behind; twenty times each way for Korvane, a few for Fentrix.
// The servers that are killed are the test's own (one per try, started side by side); the client
// kills happen on the display the test runs on. Tries run a few at a time: each program start
// takes a while under the sanitizers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers.
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTries = 20;
constexpr int kFentrixTries = 4;
// Started side by side.
constexpr int kTogether = 5;
// A program that has not ended this long after its display went is taken as hung.
constexpr std::chrono::seconds kExitBound{5};
constexpr const char* kLostLine = "the connection to the X display was lost";

using onscreen::ReadText;

fs::path Korvane() {
    return onscreen::ProgramPath();
}

// Beside the program's folder in the build tree.
fs::path Fentrix() {
    return Korvane().parent_path().parent_path() / "fwtool" / "fentrix";
}

// An X server of the test's own, on a display number it picks itself (without GLX, as every
// test display: nothing draws with OpenGL).
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),
                        const_cast<char*>("3"),         const_cast<char*>("-screen"),
                        const_cast<char*>("0"),         const_cast<char*>("1024x768x24"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                        const_cast<char*>("-noreset"),  const_cast<char*>("-extension"),
                        const_cast<char*>("GLX"),       nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    ~OwnXServer() { Kill(SIGKILL); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    bool Running() const { return pid_ > 0 && !name_.empty(); }
    const std::string& Name() const { return name_; }
    void Kill(int sig) {
        if (pid_ > 0) {
            kill(pid_, sig);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// One program on a display, with folders and a log of its own and no device plugged.
class Program {
public:
    Program(const fs::path& program, const std::string& display, const fs::path& folder)
        : log_(folder / "program.log") {
        for (const char* name : {"data", "config", "run"}) {
            fs::create_directories(folder / name);
        }
        fs::permissions(folder / "run", fs::perms::owner_all);
        const fs::path devices = folder / "devices.json";
        core::WriteFileAtomic(devices, R"({"devices":[]})");
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "KORVANE_UI" && name != "KORVANE_HID" &&
                name != "KORVANE_SIM_DEVICES" && name != "KORVANE_DEBUG" &&
                name != "LSAN_OPTIONS" && name.rfind("XDG_", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("KORVANE_HID=sim");
        env.push_back("KORVANE_SIM_DEVICES=" + devices.string());
        env.push_back("KORVANE_DEBUG=1");
        env.push_back(
            "LSAN_OPTIONS=suppressions=" + (testenv::SourceDir() / "tests" / "lsan.supp").string() +
            ":print_suppressions=0");
        env.push_back("XDG_DATA_HOME=" + (folder / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
        env.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Log() const { return ReadText(log_); }
    // Waits for the program to end, at most kExitBound; false (and the program killed) when it
    // did not. *status gets how it ended, *took how long it took.
    bool WaitForEnd(Clock::time_point from, int* status, std::chrono::milliseconds* took) {
        while (pid_ > 0) {
            if (waitpid(pid_, status, WNOHANG) == pid_) {
                *took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
                pid_ = -1;
                return true;
            }
            if (Clock::now() - from > kExitBound) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
};

// Waits (at most a minute: a start under the sanitizers on a busy machine) for the program's
// window to show.
::Window WaitForWindow(Display* display, const Program& program) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        if (const ::Window w = onscreen::ShownWindowOf(display, program.Pid())) {
            return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// The line a program's log holds once its start's work is done: Korvane builds its device pages
// in its idle turns after the window shows; Fentrix has done all of it by its first idle turn.
const char* StartDoneLine(const fs::path& binary) {
    return binary == Korvane() ? "device pages: all built" : "idle: first";
}

// Waits for the program to be done with its start (its loop went idle once, and the start's last
// work is done) and to answer its window's ping, so that what follows meets the program in its
// loop, as a display that goes mostly does, and not amid the start's work (which the sanitizers
// make slow on a busy machine).
bool Settle(Display* display, ::Window window, const Program& program, const fs::path& binary) {
    if (!onscreen::WaitFor(
            [&] {
                const std::string log = program.Log();
                return log.find("idle: first") != std::string::npos &&
                       log.find(StartDoneLine(binary)) != std::string::npos;
            },
            60)) {
        return false;
    }
    return onscreen::PingWindow(display, window, 1, 60);
}

struct Figures {
    std::vector<long> ms;
    void Print(const char* what) const {
        if (ms.empty()) {
            return;
        }
        std::vector<long> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%s: %zu ends, median %ld ms, longest %ld ms\n", what, sorted.size(),
                    sorted[sorted.size() / 2], sorted.back());
    }
};

// The program ended by itself, as one whose display went should.
void ExpectEndedForLostDisplay(Program& program, Clock::time_point from, Figures& figures) {
    int status = 0;
    std::chrono::milliseconds took{};
    ASSERT_TRUE(program.WaitForEnd(from, &status, &took))
        << "still running " << kExitBound.count() << " s after its display went:\n"
        << program.Log();
    figures.ms.push_back(took.count());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status << "\n"
                                                               << program.Log();
    EXPECT_NE(program.Log().find(kLostLine), std::string::npos) << program.Log();
}

// Tries of the program with the X server killed under it: each on a server of its own.
void KillServers(const fs::path& binary, int tries, int sig, Figures& figures) {
    testenv::TempXdg xdg;
    for (int first = 0; first < tries; first += kTogether) {
        const int n = std::min(kTogether, tries - first);
        std::vector<std::unique_ptr<OwnXServer>> servers;
        std::vector<std::unique_ptr<Program>> programs;
        for (int i = 0; i < n; ++i) {
            servers.push_back(std::make_unique<OwnXServer>());
            ASSERT_TRUE(servers.back()->Running()) << "Xvfb did not start";
            programs.push_back(
                std::make_unique<Program>(binary, servers.back()->Name(),
                                          xdg.Root() / ("server-" + std::to_string(first + i))));
            ASSERT_GT(programs.back()->Pid(), 0);
        }
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("try " + std::to_string(first + i));
            Display* display = XOpenDisplay(servers[i]->Name().c_str());
            ASSERT_NE(display, nullptr);
            const ::Window shown = WaitForWindow(display, *programs[i]);
            const bool settled = shown != 0 && Settle(display, shown, *programs[i], binary);
            // The test's own connection goes before the server: its loss would end the test.
            XCloseDisplay(display);
            ASSERT_NE(shown, 0u) << "no window came up:\n" << programs[i]->Log();
            ASSERT_TRUE(settled) << "the program never came to rest:\n" << programs[i]->Log();
        }
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("try " + std::to_string(first + i));
            const auto from = Clock::now();
            servers[i]->Kill(sig);
            ExpectEndedForLostDisplay(*programs[i], from, figures);
        }
    }
}

// Tries of the program with its window's client killed on the test's display.
void KillClients(const fs::path& binary, int tries, Figures& figures) {
    testenv::TempXdg xdg;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const std::string name = DisplayString(display);
    for (int first = 0; first < tries; first += kTogether) {
        const int n = std::min(kTogether, tries - first);
        std::vector<std::unique_ptr<Program>> programs;
        std::vector<::Window> windows;
        for (int i = 0; i < n; ++i) {
            programs.push_back(std::make_unique<Program>(
                binary, name, xdg.Root() / ("client-" + std::to_string(first + i))));
            ASSERT_GT(programs.back()->Pid(), 0);
        }
        for (int i = 0; i < n; ++i) {
            windows.push_back(WaitForWindow(display, *programs[i]));
            ASSERT_NE(windows.back(), 0u) << "no window came up:\n" << programs[i]->Log();
            ASSERT_TRUE(Settle(display, windows.back(), *programs[i], binary))
                << "the program never came to rest:\n"
                << programs[i]->Log();
        }
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("try " + std::to_string(first + i));
            const auto from = Clock::now();
            XKillClient(display, windows[i]);
            XSync(display, False);
            ExpectEndedForLostDisplay(*programs[i], from, figures);
        }
    }
    XCloseDisplay(display);
}

TEST(DisplayLost, KorvaneEndsAtOnceWhenItsXServerIsKilled) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(fs::exists(Korvane())) << Korvane();
    Figures figures;
    // Half the servers crash (nothing is said to the clients), half are told to end.
    KillServers(Korvane(), kTries / 2, SIGKILL, figures);
    KillServers(Korvane(), kTries - kTries / 2, SIGTERM, figures);
    figures.Print("korvane, X server killed");
}

TEST(DisplayLost, KorvaneEndsAtOnceWhenItsWindowsClientIsKilled) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(fs::exists(Korvane())) << Korvane();
    Figures figures;
    KillClients(Korvane(), kTries, figures);
    figures.Print("korvane, client killed");
}

TEST(DisplayLost, FentrixEndsAtOnceWhenItsDisplayGoes) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(fs::exists(Fentrix())) << Fentrix();
    Figures figures;
    KillServers(Fentrix(), kFentrixTries, SIGKILL, figures);
    KillClients(Fentrix(), kFentrixTries, figures);
    figures.Print("fentrix");
}

}  // namespace
