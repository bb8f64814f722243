// The update program launcher with a test program placed in a temporary install's "Update": the
// package table, refused paths, the launch decisions, the arguments and working folder the
// program receives, the watch by pid, the stop timer, and a simulated keyboard whose older
// firmware starts Fentrix where the install puts it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "link/HidDevice.h"
#include "platform/core/Tick.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tables/DeviceTables.h"
#include "tests/support/TestEnv.h"
#include "update/UpdateLauncher.h"

namespace {

namespace fs = std::filesystem;
using update::UpdateLauncher;

// Records its argument vector (NUL-separated, $0 first) and working folder under
// $UPDATER_RECORD, then runs until $UPDATER_RECORD/quit exists.
constexpr const char* kUpdater =
    "#!/bin/sh\n"
    "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } "
    "> \"$UPDATER_RECORD/argv.part\"\n"
    "pwd > \"$UPDATER_RECORD/cwd\"\n"
    "mv \"$UPDATER_RECORD/argv.part\" \"$UPDATER_RECORD/argv\"\n"
    "while [ ! -e \"$UPDATER_RECORD/quit\" ]; do sleep 0.02; done\n";

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so a missing
// record compares unequal rather than failing here.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls every 10 ms for at most 10 seconds and reports whether the file exists at the end, so a
// timeout returns false instead of hanging the test.
bool WaitForFile(const fs::path& p) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(p) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(p);
}

// Each test gets a fresh temporary install whose "Update" folder holds the recording script at
// every package path, plus an owner handle that forwards timer messages to the launcher.
class LauncherTest : public ::testing::Test {
protected:
    // The virtual clock is enabled before any timer is set, so the timers the launcher sets can be
    // driven with UiDriver::Advance instead of real waits.
    void SetUp() override {
        msg::SetUiThread();
        core::EnableVirtualClock(1'000'000);
        updateDir_ = xdg_.Root() / "install" / "Update";
        record_ = xdg_.Root() / "record";
        fs::create_directories(updateDir_);
        fs::create_directories(record_);
        // Started programs inherit this variable; it is how the script finds the folder to record
        // into.
        setenv("UPDATER_RECORD", record_.c_str(), 1);
        // Placing every table row means whichever row a decision picks, a runnable program is
        // found there.
        for (int row = 0; row < g_UpdatePackageInfoCount; ++row) {
            Place(g_UpdatePackageInfo[row].szUpdatePackage);
        }
        // WM_TIMER reaches OnTimer only while a launcher exists; ticks_ counts those deliveries so
        // tests can tell whether the watch timer still fires.
        owner_ = msg::CreateWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == WM_TIMER && launcher_) {
                ++ticks_;
                launcher_->OnTimer(w);
            }
            return 0;
        });
    }
    // Quit runs before the launcher is reset, so the child is told to end and is reaped while the
    // launcher still tracks its pid; the pump then drains messages left for the destroyed handle.
    void TearDown() override {
        Quit();
        launcher_.reset();
        msg::DestroyWindowHandle(owner_);
        msg::PumpMessages();
        core::DisableVirtualClock();
        unsetenv("UPDATER_RECORD");
    }
    // Puts the test program at a table path ('\' separated) under the Update folder.
    fs::path Place(const std::wstring& tablePath) {
        // Table paths use '\' separators, which on this platform would stay inside one file name;
        // for example "T52\\T52-US-V111.exe" becomes the file T52-US-V111.exe in the folder T52.
        std::wstring rel = tablePath;
        for (wchar_t& c : rel) {
            c = c == L'\\' ? L'/' : c;
        }
        const fs::path file = updateDir_ / fs::path(rel);
        fs::create_directories(file.parent_path());
        // The mode 0755 matters: a non-executable file at a table path is refused, as the
        // plain.exe case shows.
        std::ofstream(file) << kUpdater;
        chmod(file.c_str(), 0755);
        return file;
    }
    // confirmAnswer is what the confirm hook returns; a case with 1 has the question accepted and
    // a case with 0 has it refused. Each hook only records, so tests can count questions, layer
    // changes and raises.
    void MakeLauncher(int confirmAnswer = 1) {
        UpdateLauncher::Hooks hooks;
        hooks.showNoDeviceLayer = [this](bool shown) { layer_.push_back(shown); };
        hooks.confirm = [this, confirmAnswer] {
            ++asked_;
            return confirmAnswer;
        };
        hooks.raiseWindow = [this](pid_t) { ++raised_; };
        launcher_ = std::make_unique<UpdateLauncher>(owner_, hooks, updateDir_);
    }
    // Lets every started test program end, and waits for the launcher's child.
    void Quit() {
        // The quit file ends the loop of every running copy of the script, including ones not
        // started by the launcher; it persists until a test removes it.
        std::ofstream(record_ / "quit") << "";
        if (launcher_ && launcher_->RunningPid() > 0) {
            const pid_t pid = launcher_->RunningPid();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // kill(pid, 0) still succeeds for an unreaped child, so the loop also stops once the
            // launcher reports no running pid, and gives up after 10 seconds.
            while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until) {
                // Reaped by the watch tick; until then it stays a zombie that kill() still sees.
                launcher_->RaiseRunningUpdater();
                if (launcher_->RunningPid() == 0) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    // Every argument is followed by a NUL, so splitting on NUL yields exactly the arguments; for
    // example "a\0b\0" gives {"a", "b"} with no empty trailing entry.
    std::vector<std::string> Argv() {
        EXPECT_TRUE(WaitForFile(record_ / "argv"));
        const std::string raw = ReadFile(record_ / "argv");
        std::vector<std::string> out;
        std::string cur;
        for (char c : raw) {
            if (c == '\0') {
                out.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        return out;
    }
    // The Update folder is resolved through links with fs::canonical, so the result compares equal
    // to the program path and working folder the script records.
    fs::path TablePath(int row) {
        std::wstring rel = g_UpdatePackageInfo[row].szUpdatePackage;
        for (wchar_t& c : rel) {
            c = c == L'\\' ? L'/' : c;
        }
        return fs::canonical(updateDir_) / fs::path(rel);
    }

    testenv::TempXdg xdg_;
    fs::path updateDir_;
    fs::path record_;
    HWND owner_ = nullptr;
    std::unique_ptr<UpdateLauncher> launcher_;
    // One entry per showNoDeviceLayer call, in call order: true when shown, false when hidden.
    std::vector<bool> layer_;
    int asked_ = 0;
    int raised_ = 0;
    int ticks_ = 0;
};

TEST_F(LauncherTest, PackageTableLookups) {
    struct Case {
        WORD pid;
        WORD vid;
        int row;
    };
    // Product 186 maps to different rows by vendor (0x3299 gives row 7, 0x3738 row 3, vendor 0
    // none), while 188 and 210 match with vendor 0.
    const Case cases[] = {{186, 0x3299, 7}, {188, 0, 4},  {186, 0, -1},      {186, 0x3738, 3},
                          {187, 0x3299, 6}, {210, 0, 16}, {203, 0x3299, 29}, {999, 0x3738, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(update::FindUpdatePackage(c.pid, c.vid), c.row) << c.pid << " " << c.vid;
    }
}

TEST_F(LauncherTest, PathsThatLeaveUpdateOrNameNoProgramAreRefused) {
    // Three refused kinds are built: a program above Update, a link inside Update that points to
    // it, and a file without execute permission.
    const fs::path outside = xdg_.Root() / "install" / "outside.exe";
    std::ofstream(outside) << kUpdater;
    chmod(outside.c_str(), 0755);
    fs::create_symlink(outside, updateDir_ / "T57" / "link.exe");
    const fs::path plain = updateDir_ / "T57" / "plain.exe";
    std::ofstream(plain) << "data";
    chmod(plain.c_str(), 0644);
    struct Case {
        const wchar_t* path;
        bool accepted;
    };
    const Case cases[] = {
        {L"T52\\T52-US-V111.exe", true},
        {L"..\\outside.exe", false},
        {L"T52\\..\\..\\outside.exe", false},
        {L"/bin/sh", false},
        {L"T57\\link.exe", false},   // a link that leads out
        {L"T57\\plain.exe", false},  // not executable
        {L"T57", false},             // a folder
        {L"T57\\missing.exe", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        const fs::path p = update::ResolveUpdatePackage(updateDir_, c.path);
        EXPECT_EQ(!p.empty(), c.accepted) << fs::path(c.path).string() << " -> " << p;
        // An accepted result is absolute, so it does not depend on the current working folder.
        if (c.accepted) {
            EXPECT_TRUE(p.is_absolute());
        }
    }
}

TEST_F(LauncherTest, LaunchDecisions) {
    struct Case {
        int pid;
        int version;
        int vid;
        int confirm;
        int row;  // -1: nothing starts
        int asks;
    };
    const Case cases[] = {
        {200, 0x110, 0x3738, 1, 24, 1},    // asks, confirmed
        {200, 0x110, 0x3738, 0, -1, 1},    // asks, refused
        {203, 0x110, 0x3738, 1, 29, 0},    // starts without asking
        {203, 0x114, 0x3738, 1, -1, 0},    // the same version: nothing
        {203, 0x10114, 0x3738, 1, -1, 0},  // compared in the low 16 bits
        {186, 0x100, 0x3299, 1, 7, 0},
        {186, 0x100, 0x1234, 1, 7, 0},  // any other vendor reads as 0x3299
        {188, 0x100, 0, 1, 4, 0},
        {186, 0x100, 0, 1, -1, 0},
        {999, 0x100, 0x3738, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pid << " " << std::hex << c.version << " " << c.vid);
        // Removing both records first makes Argv wait for this case's program rather than read the
        // previous one's.
        fs::remove(record_ / "quit");
        fs::remove(record_ / "argv");
        layer_.clear();
        asked_ = 0;
        MakeLauncher(c.confirm);
        const bool started = launcher_->LaunchUpdatePackage(c.pid, c.version, c.vid);
        EXPECT_EQ(started, c.row >= 0);
        EXPECT_EQ(asked_, c.asks);
        if (c.row >= 0) {
            EXPECT_EQ(launcher_->RunningProductId(), c.pid);
            EXPECT_EQ(launcher_->RunningVendorId(), g_UpdatePackageInfo[c.row].VendorId);
            // $0 is the resolved table path of the chosen row, followed by the single argument "On
            // the upgrade".
            EXPECT_EQ(Argv(),
                      (std::vector<std::string>{TablePath(c.row).string(), "On the upgrade"}));
            // The "Update" folder itself, not the program's sub-folder.
            EXPECT_EQ(ReadFile(record_ / "cwd"), fs::canonical(updateDir_).string() + "\n");
            // A started program leaves the layer shown; a refused question shows it and then hides
            // it, and no question touches it.
            EXPECT_EQ(layer_, std::vector<bool>{true}) << "the layer stays shown";
        } else {
            EXPECT_EQ(launcher_->RunningProductId(), 0);
            EXPECT_EQ(layer_, c.asks ? (std::vector<bool>{true, false}) : std::vector<bool>{});
        }
        Quit();
    }
}

TEST_F(LauncherTest, TheWatchFollowsThePidUntilTheProgramEnds) {
    MakeLauncher();
    // A report is handled after the sender has returned.
    launcher_->OnFirmwareReport(203, 0x110, 0x3738);
    // Nothing has started yet because the report is only queued; the pump below handles it.
    EXPECT_EQ(launcher_->RunningProductId(), 0);
    msg::PumpMessages();
    ASSERT_EQ(launcher_->RunningProductId(), 203);
    const pid_t pid = launcher_->RunningPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(record_ / "argv"));

    // A second report while it runs starts nothing.
    fs::remove(record_ / "argv");
    // While one program runs, a launch request for another row returns false and the tracked pid
    // stays the same.
    EXPECT_FALSE(launcher_->LaunchUpdatePackage(186, 0x100, 0x3299));
    EXPECT_EQ(launcher_->RunningPid(), pid);

    // One watch interval gives exactly one timer tick, and that tick raises the running program
    // once.
    DuiLib::UiDriver::Advance(update::kUpdaterWatchMs);
    EXPECT_EQ(ticks_, 1);
    EXPECT_EQ(raised_, 1) << "the running program is raised";
    EXPECT_EQ(launcher_->RunningProductId(), 203);

    std::ofstream(record_ / "quit") << "";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (launcher_->RunningProductId() != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Each loop step advances one watch interval, so the tick that finds the script ended
        // clears the record.
        DuiLib::UiDriver::Advance(update::kUpdaterWatchMs);
    }
    EXPECT_EQ(launcher_->RunningProductId(), 0) << "its end clears the record";
    EXPECT_EQ(launcher_->RunningPid(), 0);
    const int ticks = ticks_;
    // Three more intervals without a tick show the watch timer was killed after the end.
    DuiLib::UiDriver::Advance(update::kUpdaterWatchMs * 3);
    EXPECT_EQ(ticks_, ticks) << "and the watch stops";
    // A new report may start it again.
    fs::remove(record_ / "quit");
    EXPECT_TRUE(launcher_->LaunchUpdatePackage(203, 0x110, 0x3738));
}

TEST_F(LauncherTest, TheStopTimerEndsOnlyTheStartedChild) {
    MakeLauncher();
    ASSERT_TRUE(launcher_->LaunchUpdatePackage(203, 0x110, 0x3738));
    const pid_t child = launcher_->RunningPid();
    ASSERT_TRUE(WaitForFile(record_ / "argv"));
    // Another process running the same program file is not ours and is left alone.
    shell::ChildProcess other;
    // This copy runs the same file as row 29, the row the launch above picked, but is not the
    // launcher's child.
    ASSERT_TRUE(other.Start(TablePath(29).string(), {"other"}));
    // A path that no started child runs is answered with 0.
    EXPECT_EQ(launcher_->TerminateUpdater(TablePath(28)), 0) << "another path: not signalled";

    // Setting kTimerStopUpdater on the owner and advancing 10 ms sends WM_TIMER through the
    // owner's handler to OnTimer, which stops the tracked child.
    msg::SetTimer(owner_, update::kTimerStopUpdater, 10);
    DuiLib::UiDriver::Advance(10);
    EXPECT_EQ(launcher_->RunningProductId(), 0);
    EXPECT_EQ(launcher_->RunningPid(), 0);
    // The child got SIGTERM; the other one still runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kill(child, 0) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(kill(child, 0), 0) << "the started child has ended";
    EXPECT_TRUE(other.IsRunning());
    // The quit file then ends the other copy, which was never signalled.
    std::ofstream(record_ / "quit") << "";
    EXPECT_TRUE(other.WaitForExit(10000));
}

TEST_F(LauncherTest, ASimulatedKeyboardWithOlderFirmwareStartsFentrixWhereTheInstallPutsIt) {
    // The keyboard of the row that Fentrix serves: product id 0xD2, firmware below 0x107.
    auto bus = sim::SimBus::Create();
    // With the simulated bus as the HID backend, CHidDevice opens the plugged keyboard's command
    // collection and reads its attributes from the simulated spec.
    hid::SetBackend(bus);
    auto memory = std::make_shared<sim::SimCommandDevice>(sim::SimCommandMemory::Keyboard(126));
    auto keyboard =
        std::make_shared<sim::SimCommandHidDevice>(sim::KeyboardSpec(0x3738, 0xD2, 0x0105), memory);
    sim::SimCommandHidDevice::Connect(keyboard);
    ASSERT_TRUE(bus->Plug(keyboard));
    const std::string path = bus->PathOf(keyboard, 1, sim::SimCommandHidDevice::kCommandCollection);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(std::wstring(path.begin(), path.end()).c_str(), TRUE, TRUE, TRUE, FALSE));
    const auto& a = hid.m_attributes;

    // The install's own Update folder is used here, so the real program is started instead of the
    // recording script.
    const fs::path installed = testenv::ResourceDir() / "Update";
    UpdateLauncher::Hooks hooks;
    launcher_ = std::make_unique<UpdateLauncher>(owner_, hooks, installed);
    // Fentrix cannot wait for a click without a display: it ends at once.
    setenv("KORVANE_UI", "headless", 1);
    ASSERT_TRUE(launcher_->LaunchUpdatePackage(a.ProductID, a.VersionNumber, a.VendorID));
    // Unset at once so later started processes do not inherit it.
    unsetenv("KORVANE_UI");
    EXPECT_EQ(launcher_->RunningProductId(), 0xD2);
    const fs::path fentrix =
        update::ResolveUpdatePackage(installed, g_UpdatePackageInfo[16].szUpdatePackage);
    // Row 16 is the table row for this keyboard; its path resolves inside the installed Update
    // folder.
    EXPECT_EQ(fentrix.filename(), "T59-wireless-CZ-V0107.exe");
    EXPECT_EQ(ReadFile(fentrix).substr(0, 4),
              "\x7f"
              "ELF")
        << "the real program is there";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Up to 30 seconds of watch ticks, one per 20 ms, for the program to end and be reaped.
    while (launcher_->RunningProductId() != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        DuiLib::UiDriver::Advance(update::kUpdaterWatchMs);
    }
    EXPECT_EQ(launcher_->RunningProductId(), 0) << "Fentrix ended and the record cleared";
    hid.Close();
    bus->UnplugAll();
    // The backend goes back to nullptr so later tests do not see the simulated bus.
    hid::SetBackend(nullptr);
}

}  // namespace
