// Stand-ins for the desktop programs the shell layer starts: small scripts put on a private PATH
// that record the argument vector they got (NUL-separated, so a blank or a quote inside an
// argument shows) and answer as the test tells them through the environment; and a home folder
// of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/shell/FileDialog.h"
#include "tests/support/TestEnv.h"

namespace standin {

// A recording stand-in: writes its arguments to $STANDIN_ARGV, waits while $STANDIN_HOLD names a
// file that does not exist yet, prints $STANDIN_ANSWER (when set) and exits with $STANDIN_EXIT.
inline constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$STANDIN_ARGV.part\"\n"
    "mv \"$STANDIN_ARGV.part\" \"$STANDIN_ARGV\"\n"
    "if [ -n \"$STANDIN_HOLD\" ]; then\n"
    "  while [ ! -e \"$STANDIN_HOLD\" ]; do sleep 0.02; done\n"
    "fi\n"
    "if [ -n \"$STANDIN_ANSWER\" ]; then printf '%s\\n' \"$STANDIN_ANSWER\"; fi\n"
    "exit \"${STANDIN_EXIT:-0}\"\n";

inline void SetEnv(const char* name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}

// A folder of stand-in programs in front of PATH for the life of the object, and the environment
// the recorder reads.
class Bin {
public:
    Bin() : dir_(xdg_.Root() / "bin"), argv_(xdg_.Root() / "argv") {
        std::filesystem::create_directories(dir_);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
        SetEnv("STANDIN_ARGV", argv_.string());
        Answer("", 0);
        Hold("");
    }
    ~Bin() {
        setenv("PATH", savedPath_.c_str(), 1);
        for (const char* v : {"STANDIN_ARGV", "STANDIN_ANSWER", "STANDIN_EXIT", "STANDIN_HOLD"}) {
            unsetenv(v);
        }
    }
    Bin(const Bin&) = delete;
    Bin& operator=(const Bin&) = delete;

    // Installs the recorder under name.
    std::filesystem::path Add(const std::string& name) {
        const auto file = dir_ / name;
        std::ofstream(file) << kRecorder;
        chmod(file.c_str(), 0755);
        return file;
    }
    void Answer(const std::string& text, int exitCode) {
        SetEnv("STANDIN_ANSWER", text);
        SetEnv("STANDIN_EXIT", std::to_string(exitCode));
    }
    // The recorder waits until this file exists (empty: it does not wait).
    void Hold(const std::string& file) { SetEnv("STANDIN_HOLD", file); }

    // The arguments of the last run; waits up to 10 s for the recorder to have written them.
    std::vector<std::string> Argv() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(argv_) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ifstream in(argv_, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        std::size_t start = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\0') {
                args.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        return args;
    }
    bool Ran() const { return std::filesystem::exists(argv_); }
    void ForgetArgv() { std::filesystem::remove(argv_); }
    const std::filesystem::path& Root() const { return xdg_.Root(); }

private:
    testenv::TempXdg xdg_;
    std::filesystem::path dir_;
    std::filesystem::path argv_;
    std::string savedPath_;
};

// A home folder of the test's own for the life of the object, and no folder of an earlier
// chooser's answer: the choosers open in that home folder until a file is chosen.
class Home {
public:
    Home() {
        // A folder of its own, not a TempXdg: the test's data folders stay where they are.
        std::string pattern = (core::TempDir() / "korvane-home-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        dir_ = made != nullptr ? std::filesystem::path(made) : core::TempDir();
        const char* home = std::getenv("HOME");
        had_ = home != nullptr;
        saved_ = had_ ? home : "";
        setenv("HOME", dir_.c_str(), 1);
        shell::ForgetLastChosenFolder();
    }
    ~Home() {
        shell::ForgetLastChosenFolder();
        std::error_code ec;
        if (dir_ != core::TempDir()) {
            std::filesystem::remove_all(dir_, ec);
        }
        if (had_) {
            setenv("HOME", saved_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string saved_;
    bool had_ = false;
};

}  // namespace standin
