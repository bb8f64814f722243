// The main window's settings window and firmware update programs: "setbtn" opens the settings
// window below the title bar's buttons, the menu item and the request message open it centred
// on the main window, its update check leaves no download folder, a second request while it is
// open is ignored, a language chosen there changes both windows' texts (and is saved no wider
// than the settings file was), the update progress passed on moves no row that is not being
// installed; the updater timers reach the launcher, and a keyboard's report of older firmware
// starts the model's program from the install's "Update" folder once the question is confirmed.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "devices/QuenmarkUSBDevice.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/ui/UIMenu.h"
#include "sim/Descriptors.h"
#include "sim/SimCommandHid.h"
#include "sim/SimKeyboardModel.h"
#include "tables/DeviceTables.h"
#include "tests/mainwnd/MainWndFixture.h"
#include "tests/support/EntryAnswers.h"
#include "tests/support/FileModes.h"
#include "update/UpdateCheck.h"
#include "update/UpdateInfoListItemUI.h"
#include "update/UpdateTipWnd.h"

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;
using update::CSetWnd;

// The main window's end posts the quit of the program's loop; spent here, so that it does not
// end the next test's first modal window.
void SpendQuit() {
    msg::PostQuitMessage(0);
    msg::RunMessageLoop();
}

template <typename T>
T* OpenWindowOf() {
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        if (auto* w = dynamic_cast<T*>(CWindowWnd::FromHandle(pm->GetPaintWindow()))) {
            return w;
        }
    }
    return nullptr;
}

std::wstring TextOf(HWND h, const wchar_t* name) {
    CControlUI* c = UiDriver::Find(h, name);
    return c != nullptr ? c->GetText().str() : L"<missing>";
}

class SettingsTest : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        // The check asks a port where nothing listens: it ends at once, whatever it answers.
        core::SettingsSetString(L"UpdateService", L"http://127.0.0.1:1/api/");
        Open();
        // A known place inside the work area, so that neither placement is clamped.
        DuiLib::MoveWindow(hwnd(), 100, 80, 800, 572);
        ASSERT_TRUE(IsWindowVisible(hwnd()));
    }
    void TearDown() override {
        MainWndTest::TearDown();
        SpendQuit();
    }
    // Runs inside the settings window's modal loop once it shows, then closes it.
    struct Seen {
        bool found = false;
        RECT rect{};
        HWND owner = nullptr;
        int rowsToCheck = -1;
    };
    void WhileOpen(std::function<void(CSetWnd*)> body) {
        msg::PostToUiThread([this, body] {
            CSetWnd* set = OpenWindowOf<CSetWnd>();
            if (set == nullptr) {
                return;
            }
            seen_.found = true;
            GetWindowRect(set->GetHWND(), &seen_.rect);
            seen_.owner = set->GetOwner();
            UiDriver::Paint(set->GetHWND());  // "windowinit" starts the check
            seen_.rowsToCheck = static_cast<int>(set->Results().size());
            if (body) {
                body(set);
            }
            UiDriver::Click(set->GetHWND(), L"closebtn");
        });
    }
    RECT MainRect() {
        RECT r{};
        GetWindowRect(hwnd(), &r);
        return r;
    }

    Seen seen_;
};

// The title bar's button opens the window below the title bar's buttons: its right edge 85 and
// its top 60 pixels (at the main window's DPI) in from the main window's right edge and top. The
// menu item and the request message open it centred on the main window. It closes again.
TEST_F(SettingsTest, SetbtnOpensTheWindowBelowTheButtonsTheMenuAndTheMessageCentred) {
    const RECT main = MainRect();
    DuiLib::CDPI scale;
    scale.SetScale(static_cast<UINT>(wnd_->GetDpi()));
    for (const char* how : {"setbtn", "setwnd_menu", "WM_SHOW_SETTINGS_MSG"}) {
        SCOPED_TRACE(how);
        seen_ = Seen{};
        WhileOpen(nullptr);
        if (std::strcmp(how, "setbtn") == 0) {
            ASSERT_TRUE(UiDriver::Click(hwnd(), L"setbtn"));
        } else if (std::strcmp(how, "setwnd_menu") == 0) {
            MenuCmd cmd{};
            std::wcscpy(cmd.szName, L"setwnd_menu");
            Send(mainwnd::WM_MENU_COMMAND_MSG, 0, reinterpret_cast<LPARAM>(&cmd));
        } else {
            Send(mainwnd::WM_SHOW_SETTINGS_MSG);
        }
        msg::PumpMessages();
        ASSERT_TRUE(seen_.found);
        EXPECT_EQ(seen_.owner, hwnd());
        const int w = seen_.rect.right - seen_.rect.left;
        const int h = seen_.rect.bottom - seen_.rect.top;
        if (std::strcmp(how, "setbtn") == 0) {
            EXPECT_EQ(seen_.rect.right, main.right - scale.Scale(85));
            EXPECT_EQ(seen_.rect.top, main.top + scale.Scale(60));
        } else {
            EXPECT_EQ(seen_.rect.left, main.left + (main.right - main.left - w) / 2);
            EXPECT_EQ(seen_.rect.top, main.top + (main.bottom - main.top - h) / 2);
        }
        // No device is attached yet: the program row is the only one checked.
        EXPECT_EQ(seen_.rowsToCheck, 1);
        EXPECT_EQ(wnd_->GetSettingsWindow(), nullptr);
        EXPECT_EQ(OpenWindowOf<CSetWnd>(), nullptr);
    }
}

// Opening Settings runs the update check; once it has come to an end and the window is closed,
// the data folder holds no download folder: nothing is downloaded.
TEST_F(SettingsTest, ACheckLeavesNoDownloadFolder) {
    const fs::path data = core::UserDataDir();
    bool ended = false;
    WhileOpen([&](CSetWnd* set) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (set->GetUpdateStatus() == update::kStatusChecking &&
               std::chrono::steady_clock::now() < until) {
            msg::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ended = set->GetUpdateStatus() != update::kStatusChecking;
    });
    ASSERT_TRUE(UiDriver::Click(hwnd(), L"setbtn"));
    msg::PumpMessages();
    ASSERT_TRUE(seen_.found);
    ASSERT_TRUE(ended) << "the check did not come to an end";
    EXPECT_FALSE(fs::exists(data / "UpdateData"));
}

TEST_F(SettingsTest, ASecondRequestWhileOpenIsIgnored) {
    int windows = -1;
    bool reentered = false;
    WhileOpen([&](CSetWnd* set) {
        // Every way in, while the first window is open.
        reentered = wnd_->ShowSettingsWindow(false);
        Send(mainwnd::WM_SHOW_SETTINGS_MSG);
        MenuCmd cmd{};
        std::wcscpy(cmd.szName, L"setwnd_menu");
        Send(mainwnd::WM_MENU_COMMAND_MSG, 0, reinterpret_cast<LPARAM>(&cmd));
        windows = 0;
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            windows +=
                dynamic_cast<CSetWnd*>(CWindowWnd::FromHandle(pm->GetPaintWindow())) != nullptr;
        }
        EXPECT_EQ(wnd_->GetSettingsWindow(), set);
    });
    Send(mainwnd::WM_SHOW_SETTINGS_MSG);
    msg::PumpMessages();
    ASSERT_TRUE(seen_.found);
    EXPECT_FALSE(reentered);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(OpenWindowOf<CSetWnd>(), nullptr);
}

TEST_F(SettingsTest, ALanguageChosenThereChangesTheMainWindowsTextsAndItsOwn) {
    ASSERT_EQ(wnd_->GetAppliedLanguage(), 1);  // English, as nothing is saved
    EXPECT_EQ(TextOf(hwnd(), L"setbtn"), L"Settings");
    std::wstring before, after;
    int selectedBefore = -1;
    WhileOpen([&](CSetWnd* set) {
        before = TextOf(set->GetHWND(), L"setwnd_title");
        auto* box =
            dynamic_cast<CComboUI*>(UiDriver::Find(set->GetHWND(), L"Language_combox_info"));
        ASSERT_NE(box, nullptr);
        selectedBefore = box->GetCurSel();
        box->SelectItem(0);
        UiDriver::Paint(set->GetHWND());
        after = TextOf(set->GetHWND(), L"setwnd_title");
    });
    ASSERT_TRUE(UiDriver::Click(hwnd(), L"setbtn"));
    msg::PumpMessages();
    ASSERT_TRUE(seen_.found);
    EXPECT_EQ(selectedBefore, 1) << "the box opens on the main window's language";
    EXPECT_EQ(before, L"Settings");
    EXPECT_EQ(after, L"设置");
    EXPECT_EQ(wnd_->GetAppliedLanguage(), 0);
    UiDriver::Paint(hwnd());
    EXPECT_EQ(TextOf(hwnd(), L"setbtn"), L"设置");
}

// settings.ini kept elsewhere by the user, as a link to a private file: the language chosen here
// is saved to a file of its own that stays as private, with every other setting of the file, and
// the file the link pointed to is left as it was.
TEST_F(SettingsTest, ALanguageChosenThereKeepsALinkedSettingsFileAsPrivateAsItWas) {
    const fs::path store = core::ConfigDir() / "settings.ini";
    const testenv::LinkedAway linked(store, xdg_.Root() / "dotfiles", 0600);
    WhileOpen([&](CSetWnd* set) {
        auto* box =
            dynamic_cast<CComboUI*>(UiDriver::Find(set->GetHWND(), L"Language_combox_info"));
        ASSERT_NE(box, nullptr);
        box->SelectItem(0);
    });
    ASSERT_TRUE(UiDriver::Click(hwnd(), L"setbtn"));
    msg::PumpMessages();
    ASSERT_TRUE(seen_.found);
    EXPECT_EQ(wnd_->GetAppliedLanguage(), 0);
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 2052u);
    EXPECT_EQ(core::SettingsGetString(L"UpdateService"), CDuiString(L"http://127.0.0.1:1/api/"));
    linked.ExpectRewrittenAs(0600);
}

TEST_F(SettingsTest, HidingTheWindowFromTheTrayClosesTheSettingsWindow) {
    bool closedByTray = false;
    msg::PostToUiThread([&] {
        CSetWnd* set = OpenWindowOf<CSetWnd>();
        ASSERT_NE(set, nullptr);
        UiDriver::Paint(set->GetHWND());
        ASSERT_TRUE(UiDriver::ClickTray(WM_LBUTTONUP));
        msg::PumpMessages();
        closedByTray = OpenWindowOf<CSetWnd>() == nullptr;
    });
    ASSERT_TRUE(UiDriver::Click(hwnd(), L"setbtn"));
    msg::PumpMessages();
    EXPECT_TRUE(closedByTray);
    EXPECT_EQ(wnd_->GetSettingsWindow(), nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd()));
}

TEST_F(SettingsTest, UpdateProgressMovesNoRowNotBeingInstalledAndFindsNoWindowOnceClosed) {
    struct Rows {
        int status = -1;
        std::vector<std::array<int, 2>> rows;  // state and progress of each row
        bool operator==(const Rows&) const = default;
    };
    auto rowsOf = [](CSetWnd* set) {
        Rows r;
        r.status = set->GetUpdateStatus();
        for (int i = 0; i < set->ListRowCount(); ++i) {
            r.rows.push_back({set->ListRow(i)->GetUpdateState(), set->ListRow(i)->GetProgress()});
        }
        return r;
    };
    Rows before, after;
    std::vector<LRESULT> answers;
    WhileOpen([&](CSetWnd* set) {
        // The check (to a port where nothing listens) ends first.
        for (int i = 0; i < 500 && set->CheckRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        msg::PumpMessages();
        before = rowsOf(set);
        for (const auto& [w, l] :
             {std::pair{4, 40}, std::pair{2, 0}, std::pair{3, 0}, std::pair{1, 0}}) {
            answers.push_back(Send(mainwnd::WM_UPDATE_PROGRESS_MSG, static_cast<WPARAM>(w),
                                   static_cast<LPARAM>(l)));
        }
        msg::PumpMessages();
        after = rowsOf(set);
    });
    Send(mainwnd::WM_SHOW_SETTINGS_MSG);
    msg::PumpMessages();
    ASSERT_TRUE(seen_.found);
    ASSERT_FALSE(before.rows.empty());
    EXPECT_EQ(after, before);
    EXPECT_EQ(answers, std::vector<LRESULT>(4, 0));
    // Closed again: the relay has no window to reach (a stale one would be a freed object).
    EXPECT_EQ(wnd_->GetSettingsWindow(), nullptr);
    Send(mainwnd::WM_UPDATE_PROGRESS_MSG, 4, 50);
    Send(mainwnd::WM_UPDATE_PROGRESS_MSG, 1, 0);
    msg::PumpMessages();
    EXPECT_EQ(OpenWindowOf<CSetWnd>(), nullptr);
}

TEST_F(SettingsTest, UpdateIsLatestClearsTheMarkOnSetbtn) {
    auto* set = dynamic_cast<CButtonUI*>(UiDriver::Find(hwnd(), L"setbtn"));
    ASSERT_NE(set, nullptr);
    set->SetForeImage(L"file='common/close.png'");
    Send(mainwnd::WM_UPDATE_IS_LATEST_MSG);
    EXPECT_TRUE(set->GetForeImage().IsEmpty());
}

// ---- the firmware update programs ----

// Records its argument vector (NUL-separated, $0 first) and working folder under
// $UPDATER_RECORD, then runs until $UPDATER_RECORD/quit exists.
constexpr const char* kUpdater =
    "#!/bin/sh\n"
    "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } "
    "> \"$UPDATER_RECORD/argv.part\"\n"
    "pwd > \"$UPDATER_RECORD/cwd\"\n"
    "mv \"$UPDATER_RECORD/argv.part\" \"$UPDATER_RECORD/argv\"\n"
    "while [ ! -e \"$UPDATER_RECORD/quit\" ]; do sleep 0.02; done\n";

bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Runs the UI thread until done (the device watch's sends wait for it); false after 10 s.
bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
        msg::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    msg::PumpMessages();
    return done();
}

std::vector<std::string> ReadArgv(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out(1);
    for (char c : raw) {
        if (c == '\0') {
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    out.pop_back();
    return out;
}

// The main window over a temporary install: the product's resources linked in, and an "Update"
// folder of its own that holds the test program at one model's table path.
class FirmwareTest : public MainWndTest {
protected:
    void SetUp() override {
        const char* resources = std::getenv("KORVANE_RESOURCES");
        ASSERT_NE(resources, nullptr);
        saved_ = resources;
        const fs::path install = xdg_.Root() / "install";
        fs::create_directories(install / "Update");
        for (const fs::directory_entry& e : fs::directory_iterator(saved_)) {
            if (e.path().filename() != "Update") {
                fs::create_directory_symlink(e.path(), install / e.path().filename());
            }
        }
        setenv("KORVANE_RESOURCES", install.c_str(), 1);
        record_ = xdg_.Root() / "record";
        fs::create_directories(record_);
        setenv("UPDATER_RECORD", record_.c_str(), 1);
        program_ = Place(kRow);
        MainWndTest::SetUp();
        Open();
        ASSERT_NE(wnd_->GetUpdateLauncher(), nullptr);
    }
    void TearDown() override {
        std::ofstream(record_ / "quit") << "";
        if (wnd_ && wnd_->GetUpdateLauncher() != nullptr) {
            update::UpdateLauncher* launcher = wnd_->GetUpdateLauncher();
            WaitFor([launcher] {
                launcher->RaiseRunningUpdater();
                return launcher->RunningPid() == 0;
            });
        }
        MainWndTest::TearDown();
        SpendQuit();
        setenv("KORVANE_RESOURCES", saved_.c_str(), 1);
        unsetenv("UPDATER_RECORD");
    }
    fs::path Place(int row) {
        std::wstring rel = g_UpdatePackageInfo[row].szUpdatePackage;
        for (wchar_t& c : rel) {
            c = c == L'\\' ? L'/' : c;
        }
        const fs::path file = xdg_.Root() / "install" / "Update" / fs::path(rel);
        fs::create_directories(file.parent_path());
        std::ofstream(file) << kUpdater;
        chmod(file.c_str(), 0755);
        return file;
    }
    // Answers the update question from inside its modal loop (it opens once the report's
    // handling runs after the sender has returned).
    void AnswerQuestion(const wchar_t* button) {
        msg::PostToUiThread([this, button] {
            if (auto* tip = OpenWindowOf<update::CUpdateTipWnd>()) {
                ++asked_;
                layerWhileAsked_ = UiDriver::Find(hwnd(), L"No_device_Link")->IsVisible();
                UiDriver::Paint(tip->GetHWND());
                UiDriver::Click(tip->GetHWND(), button);
            }
        });
    }
    // A report from no keyboard of the window: the product id alone, no vendor.
    void Report(int productId, int version) {
        Send(mainwnd::WM_DEVICE_FIRMWARE_MSG, static_cast<WPARAM>(productId), version);
    }
    bool LayerShown() { return UiDriver::Find(hwnd(), L"No_device_Link")->IsVisible(); }

    // Row 24: product id 200 (vendor 0x3738), package 0x111, asks first.
    static constexpr int kRow = 24;
    std::string saved_;
    fs::path record_;
    fs::path program_;
    int asked_ = 0;
    bool layerWhileAsked_ = false;
};

TEST_F(FirmwareTest, OlderFirmwareAsksThenStartsTheProgramWhichTheTimersWatchAndStop) {
    UiDriver::Find(hwnd(), L"No_device_Link")->SetVisible(false);
    Report(200, 0x110);
    // Nothing is asked or started inside the sender's call.
    EXPECT_EQ(asked_, 0);
    EXPECT_EQ(wnd_->GetUpdateLauncher()->RunningPid(), 0);
    AnswerQuestion(L"confirm_btn");
    msg::PumpMessages();
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(layerWhileAsked_);
    update::UpdateLauncher* launcher = wnd_->GetUpdateLauncher();
    ASSERT_GT(launcher->RunningPid(), 0);
    EXPECT_EQ(launcher->RunningProductId(), 200);
    EXPECT_TRUE(LayerShown()) << "the layer stays while the program runs";
    ASSERT_TRUE(WaitFor([this] { return fs::exists(record_ / "argv"); }));
    const std::vector<std::string> argv = ReadArgv(record_ / "argv");
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(fs::path(argv[0]), fs::canonical(program_));
    EXPECT_EQ(argv[1], "On the upgrade");

    // A second report while it runs starts nothing; the watch timer keeps the record.
    Report(200, 0x100);
    msg::PumpMessages();
    EXPECT_EQ(asked_, 1);
    UiDriver::Advance(1000);
    EXPECT_EQ(launcher->RunningProductId(), 200);

    // Timer 1077 ends the running program and clears the record; the watch then stops.
    const pid_t pid = launcher->RunningPid();
    Send(WM_TIMER, mainwnd::TIMER_STOP_UPDATER);
    EXPECT_EQ(launcher->RunningProductId(), 0);
    EXPECT_EQ(launcher->RunningPid(), 0);
    EXPECT_TRUE(WaitFor([pid] { return kill(pid, 0) != 0; })) << "the program was ended";
}

TEST_F(FirmwareTest, TheWatchTimerClearsTheRecordOnceTheProgramHasEnded) {
    update::UpdateLauncher* launcher = wnd_->GetUpdateLauncher();
    Report(200, 0x110);
    AnswerQuestion(L"confirm_btn");
    msg::PumpMessages();
    ASSERT_GT(launcher->RunningPid(), 0);
    std::ofstream(record_ / "quit") << "";
    const pid_t pid = launcher->RunningPid();
    // The program ends; the next watch tick (timer 1078 on the main window) sees it gone.
    ASSERT_TRUE(WaitFor([&] {
        Send(WM_TIMER, mainwnd::TIMER_UPDATER_WATCH);
        return launcher->RunningPid() == 0;
    }));
    EXPECT_EQ(launcher->RunningProductId(), 0);
    EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(FirmwareTest, RefusedQuestionCurrentFirmwareAndOtherVendorsStartNothing) {
    update::UpdateLauncher* launcher = wnd_->GetUpdateLauncher();
    UiDriver::Find(hwnd(), L"No_device_Link")->SetVisible(false);
    Report(200, 0x110);
    AnswerQuestion(L"closebtn");
    msg::PumpMessages();
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(launcher->RunningPid(), 0);
    EXPECT_FALSE(LayerShown()) << "hidden again once the question was refused";

    Report(200, 0x111);  // the package's own version
    msg::PumpMessages();
    // 186 is looked up with the reporting keyboard's vendor; a report that comes from no
    // keyboard has none, and vendor 0 finds no row at all.
    Report(186, 0x100);
    msg::PumpMessages();
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(launcher->RunningPid(), 0);
    EXPECT_FALSE(fs::exists(record_ / "argv"));
}

// The keyboard reports its own firmware when it first connects (its 0x0D04 names the product
// only): the model 186 keyboard of either vendor, with firmware 0x0100 below its row's 0x0133,
// gets its vendor's program, started by the window through the device watch, the device-bar
// entry's connection and the keyboard's report.
TEST_F(FirmwareTest, AModel186KeyboardWithOlderFirmwareGetsItsOwnVendorsProgram) {
    update::UpdateLauncher* launcher = wnd_->GetUpdateLauncher();
    const struct {
        std::uint16_t vendor;
        int row;
    } cases[] = {{0x3738, 3}, {0x3299, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const fs::path program = Place(c.row);
        fs::remove(record_ / "quit");
        fs::remove(record_ / "argv");
        auto memory = std::make_shared<sim::SimCommandDevice>(sim::KeyboardModelMemory());
        auto keyboard = std::make_shared<sim::SimCommandHidDevice>(
            sim::KeyboardSpec(c.vendor, 186, 0x0100), memory);
        sim::SimCommandHidDevice::Connect(keyboard);
        const int model = FindDeviceModel(c.vendor, 186, HidKindKeyboard, 0);
        devices::CQuenmarkUSBDevice* kb = nullptr;
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(CMainWnd::kKeyboards)) {
            kb = d->GetTableIndex() == model ? d : kb;
        }
        ASSERT_NE(kb, nullptr);
        // The window's own device watch finds the keyboard and opens it.
        ASSERT_TRUE(bus_->Plug(keyboard));
        ASSERT_TRUE(PumpUntil([&] { return kb->CommandChannel().IsOpen() != 0; }));
        // The entry's link check connects it; the connection reports the firmware.
        entryanswers::AdvanceThenAnswer(500);
        ASSERT_TRUE(PumpUntil([&] { return launcher->RunningPid() > 0; }));
        EXPECT_EQ(launcher->RunningProductId(), 186);
        EXPECT_EQ(launcher->RunningVendorId(), c.vendor);
        ASSERT_TRUE(WaitFor([this] { return fs::exists(record_ / "argv"); }));
        const std::vector<std::string> argv = ReadArgv(record_ / "argv");
        ASSERT_EQ(argv.size(), 2u);
        EXPECT_EQ(fs::path(argv[0]), fs::canonical(program));
        EXPECT_EQ(argv[1], "On the upgrade");

        // The program ends; the watch clears the record; the keyboard goes.
        std::ofstream(record_ / "quit") << "";
        ASSERT_TRUE(PumpUntil([&] {
            Send(WM_TIMER, mainwnd::TIMER_UPDATER_WATCH);
            return launcher->RunningPid() == 0;
        }));
        ASSERT_TRUE(bus_->Unplug(keyboard));
        ASSERT_TRUE(PumpUntil([&] { return kb->CommandChannel().IsOpen() == 0; }));
    }
}

}  // namespace
}  // namespace mainwndtest
