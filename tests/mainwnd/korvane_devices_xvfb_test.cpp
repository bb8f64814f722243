// The real program on an X display with the SDL backend and the simulated bus: a devices file
// plugs a keyboard whose memory holds distinctive light settings. The window comes up after the
// device watch's first pass, the keyboard's entry is shown and selected (its selected icon is
// found on the screen), and the keyboard's profile file holds the settings read from the device.
// The screen is saved for a look.
#include <fcntl.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "tests/support/OnScreen.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/TestEnv.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using namespace programtest;

// The keyboard's block in slot 0 (the active slot): mode code 1, brightness 3, speed byte 2,
// colour 0x12 0x34 0x56; the rest of the settings memory zero.
std::string SettingsHex() {
    std::string hex = "000103020000123456";
    hex.resize(2 * 31 * 8, '0');
    return hex;
}

TEST(KorvaneOnScreen, APluggedKeyboardIsShownSelectedAndItsSettingsReachItsProfile) {
    onscreen::RequireDisplay();
    const fs::path program = ProgramPath();
    ASSERT_TRUE(fs::exists(program)) << program;
    testenv::TempXdg xdg;
    const fs::path devices = xdg.Root() / "devices.json";
    const fs::path state = xdg.Root() / "keyboard-state.json";
    {
        std::ofstream out(devices);
        // Firmware as new as any update program, so no update question comes up.
        out << R"({"devices":[{"model":"keyboard","port":1,"version":65535,"memory":{"settings":")"
            << SettingsHex() << R"("},"state_file":")" << state.string() << R"("}]})";
    }
    const fs::path log = xdg.Root() / "korvane.log";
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
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ));
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("KORVANE_HID");
    unsetenv("KORVANE_SIM_DEVICES");
    unsetenv("KORVANE_DEBUG");
    unsetenv("LSAN_OPTIONS");

    // The window comes forward once the watch's first pass has found the keyboard.
    const std::string arrived = "添加一个键盘设备";
    const std::string forward = "软件标示 ";
    EXPECT_TRUE(WaitFor([&] { return ReadText(log).find(forward) != std::string::npos; }, 30))
        << ReadText(log);
    {
        const std::string text = ReadText(log);
        EXPECT_LT(text.find(arrived), text.find(forward)) << text;
    }

    // The settings read at the connection are in the keyboard's profile file.
    const fs::path modelDir = xdg.Root() / "data" / "VANTREL Keyboards RQ" / "keyboard_T410_US";
    auto profileHolds = [&modelDir] {
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(modelDir, ec)) {
            Json::Value root;
            if (f.path().extension() != ".Json" ||
                !Json::Reader().parse(ReadText(f.path()), root) || !root.isObject()) {
                continue;
            }
            const Json::Value& device = root["Device"];
            if (!device.isArray() || device.empty() || !device[0].isObject()) {
                continue;
            }
            const Json::Value& li = device[0]["LightInfo"];
            if (li.isObject() && li["Red"].asInt() == 0x12 && li["Green"].asInt() == 0x34 &&
                li["Blue"].asInt() == 0x56) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitFor(profileHolds, 30)) << ReadText(log);

    // The entry's selected keyboard icon on the screen.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    const int sw = DisplayWidth(display, DefaultScreen(display));
    const int shh = DisplayHeight(display, DefaultScreen(display));
    cairo_surface_t* icon = cairo_image_surface_create_from_png(
        (core::InstallDir() / "skin" / "common" / "device_ico" / "kb_device_selected.png").c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(icon));
    cairo_surface_flush(icon);
    POINT at{-1, -1};
    xscreen::Picture screen;
    WaitFor(
        [&] {
            screen = xscreen::Grab(display, RECT{0, 0, sw, shh});
            at = FindPicture(screen, icon);
            return at.x >= 0;
        },
        20);
    EXPECT_GE(at.x, 0) << "the keyboard's selected icon is not on the screen";
    onscreen::SavePng(screen, onscreen::ShotPath("MAINWND_SHOTS", "program_keyboard.png"));
    cairo_surface_destroy(icon);
    XCloseDisplay(display);

    kill(pid, SIGTERM);
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(log);
}

// ---- A click of the pointer through the X server reaches the running program ----

// The lighting frames keep the program's window busy repainting; a click of the pointer must
// still reach it. Clicking the second device's entry selects that device: its icon turns to the
// selected one and the keyboard's to the plain one, where they were.
TEST(KorvaneOnScreen, ClickingADeviceEntrySelectsThatDevice) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    testenv::TempXdg xdg;
    const fs::path devices = xdg.Root() / "devices.json";
    {
        std::ofstream out(devices);
        // The keyboard's light settings of the test above: an effect that runs frame by frame.
        out << R"({"devices":[{"model":"keyboard","port":1,"version":65535,"memory":{"settings":")"
            << SettingsHex() << R"("}},{"model":"mousepad","port":2,"version":65535}]})";
    }
    const fs::path log = xdg.Root() / "korvane.log";
    RunningProgram program(devices, log);
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(WaitFor([&] { return ReadText(log).find("软件标示 ") != std::string::npos; }, 30))
        << ReadText(log);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    const RECT whole{0, 0, DisplayWidth(display, DefaultScreen(display)),
                     DisplayHeight(display, DefaultScreen(display))};
    const POINT keyboard = WaitForIcon(display, "kb_device_selected.png", whole, 30);
    ASSERT_GE(keyboard.x, 0) << "the keyboard's selected icon is not on the screen";
    // The entries' icons are 48 x 48, in one row. The pad is of one of two kinds; its entry shows
    // the plain icon of its kind.
    constexpr int kIcon = 48;
    const RECT bar{0, keyboard.y, whole.right, keyboard.y + kIcon};
    POINT pad{-1, -1};
    std::string padKind;
    for (const char* kind : {"hard_mp", "soft_mp"}) {
        pad = WaitForIcon(display, (std::string(kind) + "_device_normal.png").c_str(), bar, 10);
        if (pad.x >= 0) {
            padKind = kind;
            break;
        }
    }
    ASSERT_GE(pad.x, 0) << "the mouse pad's entry is not on the screen";

    xscreen::ClickAt(display, pad.x + kIcon / 2, pad.y + kIcon / 2);

    // The keyboard may still be connecting when the click comes: it is handled once that is done.
    const RECT padIcon{pad.x, pad.y, pad.x + kIcon, pad.y + kIcon};
    EXPECT_EQ(pad.x,
              WaitForIcon(display, (padKind + "_device_selected.png").c_str(), padIcon, 30).x)
        << "the click did not select the pad's entry";
    const RECT keyboardIcon{keyboard.x, keyboard.y, keyboard.x + kIcon, keyboard.y + kIcon};
    EXPECT_EQ(keyboard.x, WaitForIcon(display, "kb_device_normal.png", keyboardIcon, 10).x)
        << "the keyboard's entry is still selected";
    onscreen::SavePng(xscreen::Grab(display, whole),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_pad_clicked.png"));
    XCloseDisplay(display);
}

}  // namespace
