// The update dialog as a user sees it: the real window backend on an X display (an Xvfb of its
// own), the resources the program embeds, and the simulated keyboard. The screen is read back
// through the X server and must show the finished dialog: the same pixels the toolkit draws without
// a display, the frame of the progress bar and the outlined button where the layout puts them, and
// a click that arrives through the X server runs the update to its end.
//
// The program itself (FENTRIX_PROGRAM) runs the same way on the simulated bus: its window is found
// on the screen, clicked through the X server, and the program ends with success.
//
// The screenshots go to FENTRIX_SHOTS (a folder), else to the working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fwtool/FentrixDlg.h"
#include "platform/core/FileIo.h"
#include "platform/core/Tick.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIRender.h"
#include "sim/SimBus.h"
#include "sim/SimUpdateKeyboard.h"
#include "tests/fwtool/LoopbackServer.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

extern char** environ;

using namespace fentrix;
using DuiLib::UiDriver;

namespace {

using xscreen::Distance;
using xscreen::Mismatches;
using xscreen::Picture;

using onscreen::SavePng;

std::string ShotPath(const char* name) {
    return onscreen::ShotPath("FENTRIX_SHOTS", name);
}

class FentrixXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::RequireDisplay());
        ASSERT_TRUE(params_.Load(EmbeddedParamResource(), nullptr));
        if (params_.Silent()) {
            GTEST_SKIP() << "the embedded parameter block makes a hidden dialog";
        }
        msg::SetUiThread();
        // The keyboard the embedded parameter block names.
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        keyboard_ = sim::SimUpdateKeyboard::Create(
            static_cast<std::uint16_t>(std::stoul(params_.VendorId(), nullptr, 16)),
            static_cast<std::uint16_t>(std::stoul(params_.ProductId(), nullptr, 16)));
        ASSERT_TRUE(keyboard_->PlugInto(bus_));
        options_.reportPort = server_.Port();
        options_.scanIntervalMs = 20;
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, display_);
        // The dialog drawn without a display is laid out for a screen of the X display's size,
        // so both pictures have one size (the dialog's DPI follows the screen).
        screen_ = DuiLib::HeadlessBackend::Instance()->ScreenRect(POINT{0, 0});
        DuiLib::HeadlessBackend::Instance()->SetScreenRect(
            RECT{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                 DisplayHeight(display_, DefaultScreen(display_))});
    }
    void TearDown() override {
        dialog_.reset();
        msg::PumpMessages();
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        if (!DuiLib::IsRectEmpty(screen_)) {
            DuiLib::HeadlessBackend::Instance()->SetScreenRect(screen_);
        }
        msg::SetLoopBackend(nullptr);
        DuiLib::SetWindowBackend(nullptr);
        // The X server of the test's own goes once nothing is connected to it.
        ownScreen_.reset();
        if (bus_) {
            bus_->UnplugAll();
        }
        hid::SetBackend(nullptr);
    }

    CFentrixDlg& Open() {
        dialog_ = std::make_unique<CFentrixDlg>(EmbeddedParamResource(), EmbeddedImageResource(),
                                                reporter_, options_);
        EXPECT_TRUE(dialog_->CreateDlg());
        return *dialog_;
    }
    void Close() {
        dialog_.reset();
        msg::PumpMessages();
    }
    HWND Hwnd() const { return dialog_->GetHWND(); }
    DuiLib::CControlUI* Ctrl(const wchar_t* name) { return UiDriver::Find(Hwnd(), name); }

    // Runs the UI thread (and with it the X events) until cond holds or the time is up.
    bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 20000) {
        const std::uint64_t end = core::TickCount64() + static_cast<std::uint64_t>(timeoutMs);
        while (!cond()) {
            if (core::TickCount64() > end) {
                return false;
            }
            msg::PumpMessagesFor(10);
        }
        return true;
    }
    void PumpFor(int ms) { xscreen::PumpFor(ms); }
    Picture Grab(const RECT& r) { return xscreen::Grab(display_, r); }

    // The dialog's window on the screen once the screen shows what the dialog draws (a rounding
    // of its text aside: less than 1% of the pixels differ); the last look when it never does.
    Picture GrabWhenDrawn(RECT* where) {
        Picture now;
        for (int i = 0; i < 200; ++i) {
            PumpFor(100);
            if (!DuiLib::GetWindowRect(Hwnd(), where)) {
                return {};
            }
            now = Grab(*where);
            const Picture drawn = xscreen::Drawn(Hwnd());
            if (!now.px.empty() && now.w == drawn.w && now.h == drawn.h &&
                Mismatches(now, drawn) < now.w * now.h / 100) {
                return now;
            }
        }
        return now;
    }

    void ClickAt(int x, int y) { xscreen::ClickAt(display_, x, y); }

    // What the screen shows of the dialog's fixed parts, each checked where the layout puts it.
    void ExpectFinishedLook(const Picture& shot) {
        const std::uint32_t back = kDialogBackColor & 0xFFFFFF;
        const std::uint32_t white = kWhite & 0xFFFFFF;
        // Not blank: text, frames and the bar give many colours (anti-aliased text most).
        EXPECT_GT(std::set<std::uint32_t>(shot.px.begin(), shot.px.end()).size(), 8u);
        // The dark face of the dialog.
        EXPECT_EQ(back, shot.At(shot.w / 2, shot.h - 12));

        // The progress bar's white frame all round, the dialog's dark face inside it.
        const RECT bar = Ctrl(kProgressCtrl)->GetPos();
        const int midY = (bar.top + bar.bottom) / 2;
        const int midX = (bar.left + bar.right) / 2;
        EXPECT_EQ(white, shot.At(bar.left, midY));
        EXPECT_EQ(white, shot.At(bar.right - 1, midY));
        EXPECT_EQ(white, shot.At(midX, bar.top));
        EXPECT_EQ(white, shot.At(midX, bar.bottom - 1));
        EXPECT_EQ(back, shot.At(bar.left - 2, midY));
        EXPECT_EQ(back, shot.At(bar.left + 1, midY));

        // The button: its white outline on both sides of the dark face, and its text in it.
        const RECT btn = Ctrl(kUpdateButton)->GetPos();
        const int btnY = (btn.top + btn.bottom) / 2;
        EXPECT_EQ(white, shot.At(btn.left + 2, btnY));
        EXPECT_EQ(white, shot.At(btn.right - 3, btnY));
        EXPECT_EQ(back, shot.At(btn.left + 5, btn.top + 5));
        EXPECT_EQ(back, shot.At(btn.left - 3, btnY));
        int textPixels = 0;
        for (int x = btn.left + 6; x < btn.right - 6; ++x) {
            for (int y = btn.top + 5; y < btn.bottom - 5; ++y) {
                textPixels += Distance(shot.At(x, y), back) > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(textPixels, 10) << "no label on the button";

        // The title line carries text.
        const RECT title = Ctrl(kTitleCtrl)->GetPos();
        int titlePixels = 0;
        for (int x = title.left; x < title.right; ++x) {
            for (int y = title.top; y < title.bottom; ++y) {
                titlePixels += Distance(shot.At(x, y), back) > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(titlePixels, 100) << "no title";
    }

    // Starts the program on the test's X display with the simulated bus (and the devices file,
    // when one is named); with a log named, diagnostics on and its output there. -1 when it
    // cannot be started.
    static pid_t SpawnProgram(const char* program, const std::string& devicesFile,
                              const std::string& log = "") {
        // The environment of the test, with the simulated bus and the window backend.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("KORVANE_UI=", 0) != 0 && entry.rfind("KORVANE_HID=", 0) != 0 &&
                entry.rfind("KORVANE_SIM_DEVICES=", 0) != 0 &&
                entry.rfind("KORVANE_DEBUG=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("KORVANE_HID=sim");
        if (!devicesFile.empty()) {
            env.push_back("KORVANE_SIM_DEVICES=" + devicesFile);
        }
        if (!log.empty()) {
            env.push_back("KORVANE_DEBUG=1");
        }
        std::vector<char*> envp;
        for (auto& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!log.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        char* argv[] = {const_cast<char*>(program), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Kills a started program when it goes, whatever happened meanwhile.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    };

    // Waits until the centre of the screen shows the picture (within a hundredth of its pixels),
    // at most 20 s; *where receives its place on the screen.
    bool ShowsCentred(const Picture& want, RECT* where) {
        // The window is centred; the exact pixel of the centre is the window system's choice.
        const int screenW = DisplayWidth(display_, DefaultScreen(display_));
        const int screenH = DisplayHeight(display_, DefaultScreen(display_));
        auto shows = [&] {
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int left = (screenW - want.w) / 2 + dx;
                    const int top = (screenH - want.h) / 2 + dy;
                    const RECT r{left, top, left + want.w, top + want.h};
                    const Picture now = Grab(r);
                    if (now.px.size() == want.px.size() &&
                        Mismatches(now, want) < want.w * want.h / 100) {
                        *where = r;
                        return true;
                    }
                }
            }
            return false;
        };
        return WaitUntil(shows);
    }

    // Checks every 50 ms whether cond holds, for at most 20 s.
    static bool WaitUntil(const std::function<bool()>& cond) {
        const std::uint64_t end = core::TickCount64() + 20000;
        while (!cond()) {
            if (core::TickCount64() > end) {
                return false;
            }
            usleep(50 * 1000);
        }
        return true;
    }

    // Runs the program on the test's X display with the simulated bus (and the devices file, when
    // one is named): its window, centred on the screen, shows found; a click at button (in the
    // window) runs the update until it shows done, whose picture is saved as doneShot; OK ends
    // the program with success. foundShown, when given, gets the screen's picture of found.
    void RunProgramThroughAnUpdate(const char* program, const std::string& devicesFile,
                                   const Picture& found, const Picture& done, POINT button,
                                   const char* doneShot, Picture* foundShown = nullptr) {
        const pid_t pid = SpawnProgram(program, devicesFile);
        ASSERT_GT(pid, 0);
        Reaper reaper{pid};
        RECT where{};
        auto shows = [&](const Picture& want) { return ShowsCentred(want, &where); };
        ASSERT_TRUE(shows(found))
            << "the program's window does not show the dialog with its keyboard found";
        if (foundShown != nullptr) {
            *foundShown = Grab(where);
        }
        ClickAt(where.left + button.x, where.top + button.y);
        ASSERT_TRUE(shows(done)) << "the update did not complete";
        EXPECT_TRUE(SavePng(Grab(where), ShotPath(doneShot)));

        // OK ends the program, with success.
        ClickAt(where.left + button.x, where.top + button.y);
        int status = 0;
        ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            << "the program did not end after OK";
        reaper.pid = -1;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(kExitUpdated, WEXITSTATUS(status));
    }

    UpdateParamBlock params_;
    fwtest::LoopbackServer server_;
    std::shared_ptr<sim::SimBus> bus_;
    std::shared_ptr<sim::SimUpdateKeyboard> keyboard_;
    ProgressReporter reporter_;
    UpdaterOptions options_;
    std::unique_ptr<CFentrixDlg> dialog_;
    Display* display_ = nullptr;
    RECT screen_{};
    // A larger X screen of the test's own, where it needs one; display_ is then on it.
    std::unique_ptr<onscreen::OwnDisplay> ownScreen_;
};

TEST_F(FentrixXvfbTest, DialogOnScreenMatchesItsDrawingAndRunsTheUpdateFromAClick) {
    // The dialog with its keyboard found, drawn without a display.
    DuiLib::SetWindowBackend(nullptr);
    Open();
    ASSERT_TRUE(PumpUntil([&] { return Ctrl(kUpdateButton)->IsEnabled(); }));
    const Picture headless = xscreen::Drawn(Hwnd());
    ASSERT_FALSE(headless.px.empty());
    EXPECT_TRUE(SavePng(headless, ShotPath("fentrix-headless.png")));
    Close();

    // The same dialog on the X display.
    unsetenv("KORVANE_UI");
    std::string why;
    ASSERT_TRUE(DuiLib::InstallDefaultWindowBackend(&why)) << why;
    ASSERT_STREQ("sdl2", DuiLib::GetWindowBackend()->Name());
    msg::SetLoopBackend(DuiLib::GetWindowBackend()->GetLoopBackend());
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(DuiLib::IsWindowVisible(Hwnd()));
    ASSERT_TRUE(PumpUntil([&] { return Ctrl(kUpdateButton)->IsEnabled(); }));
    RECT where{};
    const Picture found = GrabWhenDrawn(&where);
    ASSERT_EQ(headless.w, found.w);
    ASSERT_EQ(headless.h, found.h);
    EXPECT_TRUE(SavePng(found, ShotPath("fentrix-found.png")));
    // Centred on the screen.
    const int screenW = DisplayWidth(display_, DefaultScreen(display_));
    const int screenH = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_NEAR(screenW / 2, (where.left + where.right) / 2, 2);
    EXPECT_NEAR(screenH / 2, (where.top + where.bottom) / 2, 2);
    ExpectFinishedLook(found);
    EXPECT_LT(Mismatches(found, headless), found.w * found.h / 100)
        << "more than 1% of the screen differs from the dialog drawn without a display";

    // A click through the X server starts the update; the dialog ends with its completion.
    const POINT c = UiDriver::CenterOf(Ctrl(kUpdateButton));
    ClickAt(where.left + c.x, where.top + c.y);
    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().Finished(); }));
    EXPECT_TRUE(keyboard_->Update().Completed());
    const Picture done = GrabWhenDrawn(&where);
    EXPECT_TRUE(SavePng(done, ShotPath("fentrix-done.png")));
    ExpectFinishedLook(done);
    EXPECT_LT(Mismatches(done, xscreen::Drawn(Hwnd())), done.w * done.h / 100);
    // The full bar is on the screen.
    const RECT bar = Ctrl(kProgressCtrl)->GetPos();
    EXPECT_EQ(kBarColor & 0xFFFFFF, done.At(bar.right - 8, (bar.top + bar.bottom) / 2));

    // The "OK" button ends the dialog.
    const POINT ok = UiDriver::CenterOf(Ctrl(kUpdateButton));
    ClickAt(where.left + ok.x, where.top + ok.y);
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
    EXPECT_EQ(kExitUpdated, dlg.ExitCode());
}

// The title line's menu, clicked through the X server: "About Fentrix..." opens the About box over
// the dialog (modal; a timer looks at it from inside its loop and clicks its OK), and "Close"
// ends the dialog before any update has started.
TEST_F(FentrixXvfbTest, TheMenuOpensTheAboutBoxAndClosesTheDialogBeforeAnUpdate) {
    unsetenv("KORVANE_UI");
    std::string why;
    ASSERT_TRUE(DuiLib::InstallDefaultWindowBackend(&why)) << why;
    msg::SetLoopBackend(DuiLib::GetWindowBackend()->GetLoopBackend());
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Ctrl(kUpdateButton)->IsEnabled(); }));
    RECT where{};
    GrabWhenDrawn(&where);
    auto openMenu = [&] {
        const POINT m = UiDriver::CenterOf(Ctrl(kMenuButton));
        ClickAt(where.left + m.x, where.top + m.y);
        return dlg.Menu() != nullptr && dlg.Menu()->GetHWND() != nullptr;
    };
    // A click on an item of the open menu, through the X server.
    auto clickItem = [&](const wchar_t* name) {
        DuiLib::CMenuWnd* menu = dlg.Menu();
        RECT mr{};
        DuiLib::GetWindowRect(menu->GetHWND(), &mr);
        const POINT p = UiDriver::CenterOf(menu->GetMenuPaintManager()->FindControl(name));
        ClickAt(mr.left + p.x, mr.top + p.y);
    };
    ASSERT_TRUE(openMenu());
    onscreen::CheckAndSave(display_, dlg.Menu()->GetHWND(), "fentrix menu",
                           ShotPath("fentrix-menu.png"));

    bool shot = false;
    HWND watcher = msg::CreateWindowHandle([&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != WM_TIMER) {
            return 0;
        }
        for (DuiLib::CPaintManagerUI* pm : DuiLib::CPaintManagerUI::GetPaintManagers()) {
            auto* box =
                dynamic_cast<CAboutDlg*>(DuiLib::CWindowWnd::FromHandle(pm->GetPaintWindow()));
            if (box == nullptr) {
                continue;
            }
            msg::KillTimer(h, 1);
            PumpFor(400);
            EXPECT_EQ(AboutVersionText(),
                      UiDriver::Find(box->GetHWND(), kAboutVersion)->GetText().ToUtf8());
            onscreen::CheckAndSave(display_, box->GetHWND(), "fentrix about",
                                   ShotPath("fentrix-about.png"));
            RECT br{};
            DuiLib::GetWindowRect(box->GetHWND(), &br);
            const POINT ok = UiDriver::CenterOf(UiDriver::Find(box->GetHWND(), kAboutOk));
            ClickAt(br.left + ok.x, br.top + ok.y);
            shot = true;
            break;
        }
        return 0;
    });
    msg::SetTimer(watcher, 1, 50);
    clickItem(kMenuAboutItem);
    PumpFor(200);
    msg::KillTimer(watcher, 1);
    msg::DestroyWindowHandle(watcher);
    EXPECT_TRUE(shot);
    ASSERT_NE(dlg.GetHWND(), nullptr) << "About leaves the dialog open";

    ASSERT_TRUE(openMenu());
    clickItem(kMenuCloseItem);
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
    EXPECT_FALSE(keyboard_->Update().Completed());
}

// The program as a user starts it: its own process, the real window backend, KORVANE_HID=sim,
// on the keyboard it plugs itself without a devices file, and on the keyboard of the sample
// devices file (a copy beside its state files), which speaks the update among other devices.
TEST_F(FentrixXvfbTest, ProgramUpdatesTheSimulatedKeyboardFromClicksOnItsWindow) {
    const char* program = std::getenv("FENTRIX_PROGRAM");
    if (program == nullptr || *program == 0) {
        GTEST_SKIP() << "FENTRIX_PROGRAM names no program";
    }
    testenv::TempXdg files;
    const std::filesystem::path sample = files.Root() / "sample" / "devices.json";
    std::filesystem::create_directories(sample.parent_path());
    std::filesystem::copy_file(testenv::SourceDir() / "sim" / "sample-devices" / "devices.json",
                               sample);
    struct Case {
        const char* name;
        std::string devicesFile;  // empty: none
        const char* shot;
    };
    const Case cases[] = {
        {"its own keyboard", "", "fentrix-program-done.png"},
        {"the sample file's keyboard", sample.string(), "fentrix-program-sample-done.png"},
    };
    // What the program must show, drawn here without a display: the keyboard found, then done.
    DuiLib::SetWindowBackend(nullptr);
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Ctrl(kUpdateButton)->IsEnabled(); }));
    const Picture found = xscreen::Drawn(Hwnd());
    const POINT button = UiDriver::CenterOf(Ctrl(kUpdateButton));
    ASSERT_TRUE(UiDriver::Click(Hwnd(), kUpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().Finished(); }));
    const Picture done = xscreen::Drawn(Hwnd());
    Close();
    ASSERT_FALSE(found.px.empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(
            RunProgramThroughAnUpdate(program, c.devicesFile, found, done, button, c.shot));
    }
    // An update changes no memory a state file holds: the tool writes none of the sample file's
    // state files, which are Korvane's devices' memory.
    for (const auto& f : std::filesystem::directory_iterator(sample.parent_path())) {
        EXPECT_EQ(f.path().filename(), "devices.json") << "the tool wrote " << f.path();
    }
}

// A devices file says what is plugged, for the tool as for the suite: one that lists no keyboard
// of the tool's model (no device at all, only a keyboard of another model that would answer an
// update, or a file that is not there) gives the tool no keyboard of its own. Its window comes to
// show that none is found, as the dialog does here on a bus without one, and nothing is opened.
TEST_F(FentrixXvfbTest, ProgramGetsNoKeyboardFromADevicesFileThatListsNoneOfItsModel) {
    const char* program = std::getenv("FENTRIX_PROGRAM");
    if (program == nullptr || *program == 0) {
        GTEST_SKIP() << "FENTRIX_PROGRAM names no program";
    }
    testenv::TempXdg files;
    const std::string empty = (files.Root() / "empty.json").string();
    const std::string other = (files.Root() / "other.json").string();
    ASSERT_TRUE(core::WriteFileAtomic(empty, R"({"devices": []})"));
    ASSERT_TRUE(core::WriteFileAtomic(
        other, R"({"devices": [{"model": "keyboard", "pid": 186, "update": true}]})"));
    struct Case {
        const char* name;
        std::string devicesFile;
    };
    const Case cases[] = {
        {"no device", empty},
        {"a keyboard of another model", other},
        {"a file that is not there", (files.Root() / "missing.json").string()},
    };
    // What the program must show: the dialog once the tool has looked for its keyboard in vain
    // (5 s in the program), drawn here without a display.
    bus_->Unplug(keyboard_);
    options_.noDeviceMs = 100;
    DuiLib::SetWindowBackend(nullptr);
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().View().mainText == kNoKeyboardText; }));
    EXPECT_FALSE(Ctrl(kUpdateButton)->IsEnabled());
    const Picture none = xscreen::Drawn(Hwnd());
    Close();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = (files.Root() / "fentrix.log").string();
        const pid_t pid = SpawnProgram(program, c.devicesFile, log);
        ASSERT_GT(pid, 0);
        Reaper reaper{pid};
        RECT where{};
        EXPECT_TRUE(ShowsCentred(none, &where))
            << "the program's window does not say that no keyboard is found";
        EXPECT_TRUE(SavePng(Grab(where), ShotPath("fentrix-program-no-keyboard.png")));
        kill(pid, SIGTERM);
        int status = 0;
        EXPECT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            << "the program did not end when the session ended it";
        reaper.pid = -1;
        std::string text;
        core::ReadWholeFile(log, text);
        EXPECT_EQ(text.find("opened "), std::string::npos) << text;
    }
}

// On a screen larger than 1500 x 960 the program's dialog is half as large again, and the screen
// shows it as drawn here at that size: no strip across its top, the title line at its place, and
// the menu button in the top-right corner of the band that drags the window (30 pixels on the
// screen at every size), drawn there and nowhere below it. The update runs from a click.
TEST_F(FentrixXvfbTest, ProgramOnALargeScreenIsLargerAndItsBandAgreesWithTheDrawing) {
    const char* program = std::getenv("FENTRIX_PROGRAM");
    if (program == nullptr || *program == 0) {
        GTEST_SKIP() << "FENTRIX_PROGRAM names no program";
    }
    XCloseDisplay(display_);
    display_ = nullptr;
    ownScreen_ = std::make_unique<onscreen::OwnDisplay>(1920, 1080);
    ASSERT_NE(ownScreen_->Get(), nullptr) << "no X server of the test's own";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    DuiLib::HeadlessBackend::Instance()->SetScreenRect(RECT{0, 0, 1920, 1080});

    // What the program must show, drawn here without a display at the same size.
    DuiLib::SetWindowBackend(nullptr);
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Ctrl(kUpdateButton)->IsEnabled(); }));
    const Picture found = xscreen::Drawn(Hwnd());
    EXPECT_EQ(858, found.w) << "572 pixels at 144 DPI";
    EXPECT_EQ(447, found.h) << "298 pixels at 144 DPI";
    const POINT button = UiDriver::CenterOf(Ctrl(kUpdateButton));
    const RECT title = Ctrl(kTitleCtrl)->GetPos();
    const RECT menu = Ctrl(kMenuButton)->GetPos();
    ASSERT_TRUE(UiDriver::Click(Hwnd(), kUpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().Finished(); }));
    const Picture done = xscreen::Drawn(Hwnd());
    Close();
    // The title line at its place (12, 13 at 96 DPI); the menu button in the corner, ending where
    // the band ends.
    EXPECT_EQ(18, title.left);
    EXPECT_EQ(20, title.top);
    EXPECT_LE(menu.bottom, CFentrixDlg::kDragBand);
    EXPECT_GE(menu.bottom, CFentrixDlg::kDragBand - 2);
    EXPECT_GE(menu.right, found.w - 4);

    Picture shown;
    ASSERT_NO_FATAL_FAILURE(RunProgramThroughAnUpdate(program, "", found, done, button,
                                                      "fentrix-program-done-144dpi.png", &shown));
    EXPECT_TRUE(SavePng(shown, ShotPath("fentrix-program-found-144dpi.png")));
    // On the screen: the dialog's face across the top above the title line (no strip), the
    // menu button's glyph inside the band, and only the face below the band across its width.
    const std::uint32_t back = kDialogBackColor & 0xFFFFFF;
    for (int x = 2; x < title.right; x += 7) {
        EXPECT_EQ(back, shown.At(x, 3)) << x;
    }
    int glyph = 0;
    for (int x = menu.left; x < menu.right; ++x) {
        for (int y = menu.top; y < menu.bottom; ++y) {
            glyph += Distance(shown.At(x, y), back) > 200 ? 1 : 0;
        }
        for (int y = CFentrixDlg::kDragBand; y < 50; ++y) {
            EXPECT_EQ(back, shown.At(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(glyph, 10) << "no menu button drawn in the band's corner";
}

// A keyboard of the tool's model from a devices file without the update protocol: it is found,
// takes the start packet and never asks for the firmware. After the click the dialog says that it
// waits for the keyboard, then, once the watchdog (shortened here) has passed without an answer,
// ends with the no-answer text and an OK button; nothing was restarted. Clicked and read back
// through the X server.
TEST_F(FentrixXvfbTest, KeyboardThatNeverAnswersEndsWithTheNoAnswerText) {
    bus_->Unplug(keyboard_);
    const unsigned long pid = std::stoul(params_.ProductId(), nullptr, 16);
    ASSERT_TRUE(sim::LoadDevicesJson(
        *bus_, R"({"devices": [{"model": "keyboard", "pid": )" + std::to_string(pid) + "}]}"));
    ASSERT_EQ(1u, bus_->Devices().size());
    const std::shared_ptr<sim::SimDevice> mute = bus_->Devices().front();
    options_.watchdogMs = 1500;

    unsetenv("KORVANE_UI");
    std::string why;
    ASSERT_TRUE(DuiLib::InstallDefaultWindowBackend(&why)) << why;
    msg::SetLoopBackend(DuiLib::GetWindowBackend()->GetLoopBackend());
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Ctrl(kUpdateButton)->IsEnabled(); }));
    EXPECT_EQ(kAvailableText, Ctrl(kMainTextCtrl)->GetText().ToUtf8());
    RECT where{};
    GrabWhenDrawn(&where);
    const POINT c = UiDriver::CenterOf(Ctrl(kUpdateButton));
    const std::uint64_t clicked = core::TickCount64();
    ClickAt(where.left + c.x, where.top + c.y);

    // Waiting, said on the screen with the warning and an empty bar.
    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().View().mainText == kWaitingText; }));
    ASSERT_EQ(UpdateState::kTransferring, dlg.Updater()->State());
    const Picture waiting = GrabWhenDrawn(&where);
    EXPECT_TRUE(SavePng(waiting, ShotPath("fentrix-waiting.png")));
    EXPECT_EQ(kWaitingText, Ctrl(kMainTextCtrl)->GetText().ToUtf8());
    EXPECT_TRUE(Ctrl(kWarningTextCtrl)->IsVisible());
    EXPECT_LT(Mismatches(waiting, xscreen::Drawn(Hwnd())), waiting.w * waiting.h / 100);
    const RECT bar = Ctrl(kProgressCtrl)->GetPos();
    EXPECT_EQ(kDialogBackColor & 0xFFFFFF, waiting.At(bar.left + 4, (bar.top + bar.bottom) / 2));

    // The no-answer text once the watchdog has passed, and OK ends the dialog.
    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().View().mainText == kNoAnswerText; }));
    EXPECT_GE(core::TickCount64() - clicked, options_.watchdogMs);
    EXPECT_EQ(UpdateFailure::kNoAnswer, dlg.Updater()->Failure());
    const Picture failed = GrabWhenDrawn(&where);
    EXPECT_TRUE(SavePng(failed, ShotPath("fentrix-no-answer.png")));
    EXPECT_EQ(kNoAnswerText, Ctrl(kMainTextCtrl)->GetText().ToUtf8());
    EXPECT_EQ("OK", Ctrl(kUpdateButton)->GetText().ToUtf8());
    EXPECT_FALSE(Ctrl(kWarningTextCtrl)->IsVisible());
    EXPECT_LT(Mismatches(failed, xscreen::Drawn(Hwnd())), failed.w * failed.h / 100);
    // One start packet, no restart, nothing else written.
    int updateReports = 0;
    for (const sim::WrittenReport& r : mute->Written()) {
        updateReports += !r.data.empty() && r.data[0] == 5 ? 1 : 0;
    }
    EXPECT_EQ(1, updateReports);
    EXPECT_EQ(1, dlg.Updater()->StartPackets());
    const POINT ok = UiDriver::CenterOf(Ctrl(kUpdateButton));
    ClickAt(where.left + ok.x, where.top + ok.y);
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
    EXPECT_EQ(kExitUpdateFailed, dlg.ExitCode());
}

}  // namespace
