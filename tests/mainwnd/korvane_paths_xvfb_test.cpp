// The real program on an X display with a window manager that offers no tray, on simulated
// devices of every kind, driven through the X server (XTest) as a user drives it:
// - Escape while the light-effect list is open closes the list; the program keeps running.
// - Ctrl+A in an edit and then typing replaces the edit's value; Enter takes it.
// - The title bar's close button minimises the window (the window manager iconifies it, where it
//   is); a second start of the program brings it back on the screen, where it was.
// Where a control is on the screen comes from the same window built without a display in this
// process (the same skin, size and devices), placed where the program's window is.
#include <map>
#include <memory>
#include <string>
#include <vector>

// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/ProgramScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using namespace programscreen;

// ---- the test ----

class KorvanePaths : public ::testing::Test {
protected:
    void SetUp() override {
        onscreen::RequireDisplay();
        ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        StartWindowManager();
        log_ = xdg_->Root() / "korvane.log";
        program_ = std::make_unique<RunningProgram>(fs::path(), log_);
        ASSERT_TRUE(program_->Started());
        // The window is brought forward once the device watch's first pass is done.
        ASSERT_TRUE(program_->WaitForLog("软件标示 ", 60)) << program_->Log();
        // The devices are connected once the window comes forward; the window manager has taken
        // the window before its place is read. The program goes on building pages while the
        // window here is built, which takes longer than its own pass.
        ASSERT_TRUE(WaitFor(
            [&] {
                window_ = ProgramWindow(display_, program_->Pid());
                return window_ != 0 && Viewable(display_, window_) &&
                       WmState(display_, window_) == 1;
            },
            30));
        const RECT r = ScreenRect(display_, window_);
        // The window's controls as the window built here places them, with folders of its own.
        testenv::TempXdg replicaXdg;
        Replica replica;
        std::string why;
        ASSERT_TRUE(replica.Build(r.right - r.left, r.bottom - r.top,
                                  RECT{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                                       DisplayHeight(display_, DefaultScreen(display_))},
                                  &why))
            << why;
        for (const wchar_t* name : {kCombo, kEdit, kSave, L"closebtn"}) {
            where_[name] = replica.Where(name);
            drawn_[name] = xscreen::Drawn(replica.Hwnd()).Part(where_[name]);
        }
        // The program is ready for the clicks once it shows the keyboard's page at this size:
        // its light-effect list as the window here draws it. It has the focus for the keys.
        const RECT combo = where_[kCombo];
        ASSERT_FALSE(DuiLib::IsRectEmpty(combo)) << "the light-effect list is not shown";
        const xscreen::Picture comboDrawn = xscreen::Drawn(replica.Hwnd()).Part(combo);
        EXPECT_TRUE(WaitFor([&] { return ShowsAsDrawn(display_, window_, combo, comboDrawn); }, 30))
            << "the program does not show the keyboard's light-effect list where it is drawn here";
        Activate(display_, window_);
        EXPECT_TRUE(WaitFor([&] { return FocusedWindow(display_) == window_; }, 10))
            << "the program's window does not have the focus";
        editTyped_ = replica.DrawnWithText(kEdit, L"Gaming");
        saveTyped_ = xscreen::Drawn(replica.Hwnd()).Part(where_[kSave]);
    }
    void TearDown() override {
        program_.reset();
        StopWindowManager(wm_);
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    void StartWindowManager() { wm_ = programscreen::StartWindowManager(display_); }
    // A click on a control's middle once the program shows it as the picture has it (by default
    // as the window built here drew it at the start).
    void ClickShown(const wchar_t* name, const xscreen::Picture* as = nullptr) {
        ASSERT_TRUE(
            ClickWhenShown(display_, window_, where_[name], as != nullptr ? *as : drawn_[name]))
            << "the program does not show " << Utf8(name) << " as it is drawn here";
    }

    // The light-effect list; the profile's name and the button that saves it.
    static constexpr const wchar_t* kCombo = L"light_combo_modeSelect";
    static constexpr const wchar_t* kEdit = L"device_profile_name_edit";
    static constexpr const wchar_t* kSave = L"device_profile_edit_save_btn";

    std::unique_ptr<testenv::TempXdg> xdg_ = std::make_unique<testenv::TempXdg>();
    Display* display_ = nullptr;
    pid_t wm_ = -1;
    fs::path log_;
    std::unique_ptr<RunningProgram> program_;
    Window window_ = 0;
    std::map<std::wstring, RECT> where_;
    std::map<std::wstring, xscreen::Picture> drawn_;
    xscreen::Picture editTyped_;
    xscreen::Picture saveTyped_;
};

TEST_F(KorvanePaths, EscapeWithAnOpenListClosesTheListAndTheProgramRuns) {
    ASSERT_TRUE(ShownPopups(display_).empty());
    ASSERT_NO_FATAL_FAILURE(ClickShown(kCombo));
    ASSERT_TRUE(WaitFor([&] { return !ShownPopups(display_).empty(); }, 10))
        << "the light-effect list did not open";
    const RECT list = ShownPopups(display_).front();
    // Below its combo, or above it where the screen has no room below; inside the screen.
    const RECT combo = where_[kCombo];
    const RECT w = ScreenRect(display_, window_);
    EXPECT_TRUE(list.top >= w.top + combo.bottom || list.bottom <= w.top + combo.top)
        << "the list covers its combo";
    EXPECT_TRUE(list.top >= 0 && list.bottom <= DisplayHeight(display_, DefaultScreen(display_)))
        << "the list leaves the screen";

    Key(display_, XK_Escape);
    EXPECT_TRUE(WaitFor([&] { return ShownPopups(display_).empty(); }, 10))
        << "Escape did not close the list";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(program_->Running()) << "Escape ended the program: " << ReadText(log_);
    EXPECT_TRUE(Viewable(display_, window_));
    onscreen::SavePng(xscreen::Grab(display_, ScreenRect(display_, window_)),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_after_escape.png"));
}

TEST_F(KorvanePaths, CtrlAThenTypingReplacesTheEditsValue) {
    ASSERT_FALSE(DuiLib::IsRectEmpty(where_[kEdit])) << "the profile's name is not shown";
    ASSERT_NO_FATAL_FAILURE(ClickShown(kEdit));
    Key(display_, XK_a, XK_Control_L);
    Key(display_, XK_g, XK_Shift_L);
    for (KeySym k : {XK_a, XK_m, XK_i, XK_n, XK_g}) {
        Key(display_, k);
    }
    Key(display_, XK_Return);

    // The edit shows the typed name alone, as the same edit holding it is drawn.
    const RECT c = where_[kEdit];
    xscreen::Picture shown;
    const bool replaced =
        WaitFor([&] { return ShowsAsDrawn(display_, window_, c, editTyped_, &shown); }, 10);
    onscreen::SavePng(shown, onscreen::ShotPath("MAINWND_SHOTS", "program_edit_replaced.png"));
    EXPECT_TRUE(replaced) << "the edit does not show \"Gaming\" alone";

    // Saved, the profile carries the new name, and no name with the old one in front.
    ASSERT_NO_FATAL_FAILURE(ClickShown(kSave, &saveTyped_));
    const fs::path data = xdg_->Root() / "data" / "VANTREL Keyboards RQ";
    auto anyFileHolds = [&](const std::string& text) {
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(data, ec)) {
            if (f.is_regular_file(ec) &&
                (f.path().filename().string().find(text) != std::string::npos ||
                 ReadText(f.path()).find(text) != std::string::npos)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitFor([&] { return anyFileHolds("Gaming"); }, 10)) << ReadText(log_);
    EXPECT_FALSE(anyFileHolds("Profile 1Gaming"));
    EXPECT_TRUE(program_->Running());
}

TEST_F(KorvanePaths, CloseMinimisesAndASecondStartBringsTheWindowBack) {
    const RECT before = ScreenRect(display_, window_);
    ASSERT_EQ(WmState(display_, window_), 1u);
    ASSERT_NO_FATAL_FAILURE(ClickShown(L"closebtn"));
    ASSERT_TRUE(WaitFor([&] { return WmState(display_, window_) == 3; }, 10))
        << "the window was not minimised";
    EXPECT_FALSE(Viewable(display_, window_));
    EXPECT_TRUE(program_->Running());

    // A second start hands over to the first copy and ends.
    EXPECT_EQ(0, RunningProgram::RunAgain(fs::path(), xdg_->Root() / "second.log", 60))
        << ReadText(xdg_->Root() / "second.log");
    EXPECT_TRUE(
        WaitFor([&] { return WmState(display_, window_) == 1 && Viewable(display_, window_); }, 10))
        << "the window did not come back";
    const RECT after = ScreenRect(display_, window_);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    const int sw = DisplayWidth(display_, DefaultScreen(display_));
    const int sh = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_TRUE(after.left >= 0 && after.top >= 0 && after.right <= sw && after.bottom <= sh)
        << "the window is not on the screen";
    onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, sw, sh}),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_back_after_second_start.png"));
}

}  // namespace
