// The real program started by a window test: its path beside the build's resources, a run of it
// on the simulated bus with its output in a log file (ended with SIGTERM as a session ends it),
// and waiting for what it shows.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "tests/support/TestEnv.h"

extern char** environ;

namespace korvanetest {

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

// Polls done every 50 ms for up to seconds; true once it holds.
inline bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The program started on the simulated bus (the devices file's devices, or one of each kind when
// devices is empty), with diagnostics, its output in a log file; ended with SIGTERM when the
// object goes.
class RunningProgram {
public:
    RunningProgram(const fs::path& devices, const fs::path& log) : log_(log) {
        pid_ = Spawn(devices, log, true);
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            EXPECT_TRUE(Stop()) << ReadText(log_);
        }
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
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
    // Starts the program once more in the same environment and waits for that copy to end; its
    // exit status, -1 when it did not end within seconds.
    static int RunAgain(const fs::path& devices, const fs::path& log, int seconds) {
        const pid_t pid = Spawn(devices, log, false);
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
    static pid_t Spawn(const fs::path& devices, const fs::path& log, bool truncate) {
        setenv("KORVANE_HID", "sim", 1);
        if (devices.empty()) {
            unsetenv("KORVANE_SIM_DEVICES");
        } else {
            setenv("KORVANE_SIM_DEVICES", devices.c_str(), 1);
        }
        setenv("KORVANE_DEBUG", "1", 1);
        unsetenv("KORVANE_UI");
        // The program's leak check skips what fontconfig keeps for the process's life.
        const std::string lsan =
            "suppressions=" + (testenv::SourceDir() / "tests" / "lsan.supp").string() +
            ":print_suppressions=0";
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, 1, log.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND), 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const fs::path program = ProgramPath();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        for (const char* name :
             {"KORVANE_HID", "KORVANE_SIM_DEVICES", "KORVANE_DEBUG", "LSAN_OPTIONS"}) {
            unsetenv(name);
        }
        return pid;
    }

    fs::path log_;
    pid_t pid_ = -1;
    int ended_ = 0;
};

}  // namespace korvanetest
