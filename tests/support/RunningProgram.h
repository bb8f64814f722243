// The real program under a window test: started on the simulated bus with a devices file, its
// diagnostics in a log file, ended as the session would end it; and what such a test reads off
// the screen: where a picture of the skin (a device icon) shows, waiting for it.
//
// Header only, included after tests/support/OnScreen.h (it uses the X headers that brings).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "tests/support/TestEnv.h"

extern char** environ;

namespace programtest {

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

// Polls done every 50 ms for up to seconds; its last answer.
inline bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The program started with a devices file on the simulated bus, its output in a log file; ended
// with SIGTERM when the object goes.
class RunningProgram {
public:
    RunningProgram(const fs::path& devices, const fs::path& log) : log_(log) {
        setenv("KORVANE_HID", "sim", 1);
        setenv("KORVANE_SIM_DEVICES", devices.c_str(), 1);
        setenv("KORVANE_DEBUG", "1", 1);
        unsetenv("KORVANE_UI");
        // The program's leak check skips what fontconfig keeps for the process's life.
        const std::string lsan =
            "suppressions=" + (testenv::SourceDir() / "tests" / "lsan.supp").string() +
            ":print_suppressions=0";
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const fs::path program = ProgramPath();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        for (const char* name :
             {"KORVANE_HID", "KORVANE_SIM_DEVICES", "KORVANE_DEBUG", "LSAN_OPTIONS"}) {
            unsetenv(name);
        }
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

private:
    fs::path log_;
    pid_t pid_ = -1;
};

// Where the picture's opaque pixels all match the screen (within a small difference), the
// position of its top-left corner; {-1, -1} when nowhere.
inline POINT FindPicture(const xscreen::Picture& screen, cairo_surface_t* picture) {
    const int w = cairo_image_surface_get_width(picture);
    const int h = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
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
    if (opaque.empty()) {
        return {-1, -1};
    }
    for (int sy = 0; sy + h <= screen.h; ++sy) {
        for (int sx = 0; sx + w <= screen.w; ++sx) {
            if (xscreen::Distance(screen.At(sx + opaque[0].x, sy + opaque[0].y), opaque[0].rgb) >
                6) {
                continue;
            }
            bool all = true;
            for (const Px& p : opaque) {
                if (xscreen::Distance(screen.At(sx + p.x, sy + p.y), p.rgb) > 6) {
                    all = false;
                    break;
                }
            }
            if (all) {
                return {sx, sy};
            }
        }
    }
    return {-1, -1};
}

// Where one of the device bar's icons shows within an area of the screen, waiting up to seconds
// for it; {-1, -1} when it does not.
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

}  // namespace programtest
