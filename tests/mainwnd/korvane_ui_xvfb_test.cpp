// End to end: the real program on a 1920 x 1080 screen of its own (where it runs at 144 DPI) under
// a window manager that offers no tray, with no file chooser, web opener or settings program on
// the path and no session bus, on one simulated device of each kind, driven through the X server
// as a user drives it:
// - Escape closes the innermost thing open and never ends the program: with the profile list, the
//   profile bar's "..." row or the typing in an edit open it closes that (the edit keeps its
//   text) and the window stays; with nothing open it minimises the window as the close button
//   does; with the Theme picker open it closes the picker; in the settings window, which has the
//   keyboard focus, it closes that window. That window stands below the
//   title bar's Settings button when opened there and centred when opened from the menu.
// - The profile bar's "..." row opened and closed five times leaves every control of the
//   keyboard's Lighting and Keys pages where it was, and while the row is open every control
//   lies inside the window: the places come from the same window built here taking the same
//   steps, and the screen is compared picture by picture.
// - Export, Import, the keyboard's settings button and the web link say in a message box that
//   the desktop has nothing to do it with (the box compared with the same box drawn here); the
//   "..." row closes with the Export or Import picked in it.
// - The key picture stays lit behind the settings window while a language is chosen there.
// Every page shown is saved as a picture, in English and in Chinese.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pages/MsgWnd.h"
#include "platform/core/Settings.h"
#include "update/SetWnd.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/ProgramScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using namespace programscreen;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The main window's DPI on that screen, which the small windows take.
constexpr int kProgramDpi = 144;

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A picture with the rectangles given painted over in one colour, so that what moves by itself
// (the key picture's light effect) is left out of a comparison.
xscreen::Picture Masked(xscreen::Picture pic, const std::vector<RECT>& masks) {
    for (const RECT& m : masks) {
        for (int y = std::max(0, static_cast<int>(m.top)); y < std::min<int>(pic.h, m.bottom);
             ++y) {
            for (int x = std::max(0, static_cast<int>(m.left)); x < std::min<int>(pic.w, m.right);
                 ++x) {
                pic.px[static_cast<std::size_t>(y) * pic.w + x] = 0;
            }
        }
    }
    return pic;
}

// The pixels of a picture that show a colour: their red, green and blue parts lie further apart
// than those of a grey, a white or an unlit key.
int ColouredPixels(const xscreen::Picture& pic) {
    int n = 0;
    for (std::uint32_t p : pic.px) {
        const int r = (p >> 16) & 0xFF;
        const int g = (p >> 8) & 0xFF;
        const int b = p & 0xFF;
        n += std::max({r, g, b}) - std::min({r, g, b}) > 60 ? 1 : 0;
    }
    return n;
}

class KorvaneUi : public ::testing::Test {
protected:
    void Start(const std::string& language) {
        language_ = language;
        ASSERT_NO_FATAL_FAILURE(
            OpenOwnScreen(kScreenWidth, kScreenHeight, language, &screen_, &display_, &wm_));
        // Nothing on the path asks for a file, opens a page or the desktop's settings, and no
        // session bus carries a file chooser portal.
        const fs::path bin = xdg_->Root() / "bin";
        fs::create_directories(bin);
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        setenv("PATH", bin.c_str(), 1);
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            savedBus_ = bus;
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        log_ = xdg_->Root() / "korvane.log";
        program_ = std::make_unique<RunningProgram>(fs::path(), log_);
        ASSERT_TRUE(program_->Started());
        // The window is brought forward once the device watch's first pass is done.
        ASSERT_TRUE(program_->WaitForLog("软件标示 ", 90)) << program_->Log();
        ASSERT_TRUE(WaitFor(
            [&] {
                window_ = ProgramWindow(display_, program_->Pid());
                return window_ != 0 && Viewable(display_, window_);
            },
            30));
        // The devices are connected once the window comes forward; the window manager has taken
        // the window, and it has the size of the program's DPI. The program goes on building
        // pages while the window here is built, which takes longer than its own pass.
        RECT r{};
        ASSERT_TRUE(WaitFor(
            [&] {
                r = ScreenRect(display_, window_);
                return WmState(display_, window_) == 1 &&
                       r.right - r.left == 1000 * kProgramDpi / 96;
            },
            10))
            << "the window's DPI: " << r.right - r.left << " wide, state "
            << WmState(display_, window_);
        // The device bar and its previous and next buttons show once the devices of the first
        // pass are all there.
        ASSERT_TRUE(WaitFor(
            [&] { return ReadText(log_).find("device bar shown: ") != std::string::npos; }, 60))
            << ReadText(log_);
        // The same window here, with folders of its own, for where the controls are.
        replicaXdg_ = std::make_unique<testenv::TempXdg>();
        replica_ = std::make_unique<Replica>();
        std::string why;
        ASSERT_TRUE(replica_->Build(r.right - r.left, r.bottom - r.top,
                                    RECT{0, 0, kScreenWidth, kScreenHeight}, &why))
            << why;
        if (language == "cn") {
            replica_->Main().ApplyLanguage(0);  // the texts and faces of the program's language
        }
        Rest();
    }
    void TearDown() override {
        program_.reset();
        replica_.reset();
        replicaXdg_.reset();
        CloseOwnScreen(&screen_, wm_);
        if (!savedPath_.empty()) {
            setenv("PATH", savedPath_.c_str(), 1);
        }
        if (!savedBus_.empty()) {
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_.c_str(), 1);
        }
    }

    RECT WindowRect() { return ScreenRect(display_, window_); }
    // A control's middle on the screen, from its place in the window built here.
    POINT OnScreen(const wchar_t* name) {
        const RECT c = replica_->Where(name);
        const RECT w = WindowRect();
        return POINT{w.left + (c.left + c.right) / 2, w.top + (c.top + c.bottom) / 2};
    }
    // A click on a control in the program; with both, the window built here takes it too. With
    // settle, the pointer then rests while the program paints; without, the caller waits for
    // what the click shows. The click goes once the program shows the control (or shownFirst,
    // for a control whose own look moves by itself, such as a key of the lit picture) as the
    // window built here draws it: before, the program would take it for what it showed there.
    void ClickOn(const wchar_t* name, bool both = true, bool settle = true,
                 const wchar_t* shownFirst = nullptr) {
        const RECT rc = replica_->Where(name);
        ASSERT_FALSE(DuiLib::IsRectEmpty(rc))
            << Utf8(name) << " does not show in the window built here";
        const RECT look = shownFirst != nullptr ? replica_->Where(shownFirst) : rc;
        ASSERT_FALSE(DuiLib::IsRectEmpty(look)) << Utf8(shownFirst) << " does not show here";
        PointerAway();
        const xscreen::Picture want = DrawnHere(look);
        ASSERT_TRUE(WaitFor([&] { return ShowsHere(look, want); }, 20))
            << "the program does not show " << Utf8(shownFirst != nullptr ? shownFirst : name)
            << " as it is drawn here";
        const POINT at = OnScreen(name);
        Click(display_, at.x, at.y);
        if (both) {
            replica_->Click(name);
        }
        if (settle) {
            Rest();
        } else {
            PointerAway();
        }
    }
    // The pointer goes to the window's title, where it lights nothing up.
    void PointerAway() { PointerToTitle(display_, WindowRect()); }
    // The pointer rests on the window's title while the program paints what the last step
    // changed.
    void Rest() {
        PointerAway();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    // A rectangle of the window (in the window's coordinates) as the window built here draws it.
    xscreen::Picture DrawnHere(const RECT& rc) { return xscreen::Drawn(replica_->Hwnd()).Part(rc); }
    // The program shows the rectangle as it is drawn here (a rounding of its text aside).
    bool ShowsHere(const RECT& rc, const xscreen::Picture& want) {
        return ShowsAsDrawn(display_, window_, rc, want);
    }
    xscreen::Picture Shot() { return xscreen::Grab(display_, WindowRect()); }
    void Save(const xscreen::Picture& pic, const std::string& name) {
        onscreen::SavePng(pic, onscreen::ShotPath("MAINWND_SHOTS", "ui_" + language_ + "_" + name));
    }
    void SaveScreen(const std::string& name) {
        Save(xscreen::Grab(display_, RECT{0, 0, kScreenWidth, kScreenHeight}), name);
    }
    // The message box with a language key's text, as it is drawn here at the program's DPI.
    static xscreen::Picture DrawnBox(const wchar_t* key) {
        auto* box = new pages::CMsgWnd;
        xscreen::Picture out;
        if (box->Create(nullptr, L"msgwnd", DuiLib::WS_POPUP, DuiLib::WS_EX_TOOLWINDOW) ==
            nullptr) {
            return out;
        }
        box->SetMessageText(key, 1);
        box->SetConfirmText(L"ok_text_1");
        box->SetCancelText(L"cancel_text_1");
        box->SetDPI(kProgramDpi);
        box->SetButtonMode(pages::kConfirmOnly);
        msg::PumpMessages();
        out = xscreen::Drawn(box->GetHWND());
        box->DestroyWindow();  // the box deletes itself
        msg::PumpMessages();
        return out;
    }
    // A click that opens a message box. The program's window drops every click while it is
    // disabled, as it is while a box of its own is open and until it is enabled again after the
    // box has gone: the click goes once the program shows the button lit under the pointer as the
    // window built here draws it lit, which it does only once it takes the pointer's input again.
    void ClickForBox(const wchar_t* name) {
        const RECT rc = replica_->Where(name);
        ASSERT_FALSE(DuiLib::IsRectEmpty(rc)) << Utf8(name) << " does not show here";
        const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        const xscreen::Picture plain = DrawnHere(rc);
        DuiLib::UiDriver::MoveTo(replica_->Hwnd(), centre);
        DuiLib::UiDriver::Paint(replica_->Hwnd());
        const xscreen::Picture lit = DrawnHere(rc);
        DuiLib::UiDriver::MoveTo(replica_->Hwnd(), kPointerRest);
        DuiLib::UiDriver::Paint(replica_->Hwnd());
        ASSERT_GT(xscreen::Mismatches(lit, plain), 0) << Utf8(name) << " has no lit look here";
        const RECT w = WindowRect();
        XTestFakeMotionEvent(display_, -1, w.left + centre.x, w.top + centre.y, CurrentTime);
        XFlush(display_);
        xscreen::Picture shown;
        ASSERT_TRUE(WaitFor(
            [&] {
                return ShowsAsDrawn(display_, window_, rc, lit, &shown) &&
                       xscreen::Mismatches(shown, lit) < xscreen::Mismatches(shown, plain);
            },
            20))
            << "the program does not show " << Utf8(name) << " lit under the pointer";
        Click(display_, w.left + centre.x, w.top + centre.y);
        PointerAway();
    }
    // The message box the program shows next: it has the keyboard focus, shows the text of the
    // key as the box drawn here does, and goes on Escape, leaving the program running.
    void ExpectMessageBox(const wchar_t* key, const std::string& shot) {
        const Window box = WaitForOtherWindow(display_, program_->Pid(), window_, 20);
        ASSERT_NE(box, 0u) << "no message box: " << ReadText(log_);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SaveScreen(shot);
        const xscreen::Picture want = DrawnBox(key);
        xscreen::Picture shown = xscreen::Grab(display_, ScreenRect(display_, box));
        ASSERT_EQ(shown.w, want.w) << "not the message box";
        ASSERT_EQ(shown.h, want.h);
        // A busy machine may not have painted the whole box yet.
        EXPECT_TRUE(WaitFor(
            [&] {
                shown = xscreen::Grab(display_, ScreenRect(display_, box));
                return shown.w == want.w && shown.h == want.h &&
                       xscreen::Mismatches(shown, want) < shown.w * shown.h / 100;
            },
            10))
            << "the box does not say " << Utf8(key);
        EXPECT_TRUE(WaitFor([&] { return FocusedWindow(display_) == box; }, 5))
            << "the box does not have the keyboard focus";
        Key(display_, XK_Escape);
        EXPECT_TRUE(
            WaitFor([&] { return OtherWindows(display_, program_->Pid(), window_).empty(); }, 10))
            << "Escape did not close the box";
        EXPECT_TRUE(program_->Running());
        EXPECT_EQ(WmState(display_, window_), 1u) << "the window stays";
    }

    std::unique_ptr<testenv::TempXdg> xdg_ = std::make_unique<testenv::TempXdg>();
    std::string language_;
    std::unique_ptr<OwnDisplay> screen_;
    Display* display_ = nullptr;
    pid_t wm_ = -1;
    std::string savedPath_;
    std::string savedBus_;
    fs::path log_;
    std::unique_ptr<RunningProgram> program_;
    Window window_ = 0;
    std::unique_ptr<testenv::TempXdg> replicaXdg_;
    std::unique_ptr<Replica> replica_;
};

class KorvaneUiInLanguage : public KorvaneUi, public ::testing::WithParamInterface<std::string> {};

TEST_F(KorvaneUi, EscapeNeverEndsTheProgram) {
    Start("en");
    auto minimisedAndRunning = [&](const char* what) {
        EXPECT_TRUE(WaitFor([&] { return WmState(display_, window_) == 3; }, 10))
            << what << ": the window was not minimised";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(program_->Running()) << what << ": " << ReadText(log_);
        Activate(display_, window_);
        ASSERT_TRUE(WaitFor(
            [&] { return WmState(display_, window_) == 1 && Viewable(display_, window_); }, 10))
            << "the window did not come back";
        Rest();
    };
    // Escape on the program; with mirrored, the window built here takes it too.
    auto escape = [&](bool mirrored) {
        Key(display_, XK_Escape);
        if (mirrored) {
            DuiLib::UiDriver::Key(replica_->Hwnd(), DuiLib::VK_ESCAPE);
            msg::PumpMessages();
            DuiLib::UiDriver::Paint(replica_->Hwnd());
        }
    };
    // The program shows a rectangle of the window as the window built here draws it now; with
    // before (what it looked like before the last step), that picture differs from the new one,
    // so the screen tells the two apart.
    auto showsAsHereNow = [&](const RECT& rc, const xscreen::Picture* before) {
        const xscreen::Picture now = DrawnHere(rc);
        if (before != nullptr) {
            EXPECT_GT(xscreen::Mismatches(now, *before), now.w * now.h / 50)
                << "the place looks the same before and after";
        }
        return WaitFor([&] { return ShowsHere(rc, now); }, 20);
    };
    RECT exportBtn{};
    const RECT nameEdit = replica_->Where(L"device_profile_name_edit");
    ASSERT_FALSE(DuiLib::IsRectEmpty(nameEdit));

    // Escape closes the innermost thing open: each case opens one as a user does, checks that
    // Escape closes it while the window stays, and that the next Escape, with nothing open,
    // minimises the window as its close button does (no tray here).
    const struct {
        const char* what;
        std::function<void()> open;   // opens the thing and checks that it shows
        std::function<void()> close;  // Escape; checks that the thing closed
    } cases[] = {
        {"nothing open",
         [&] {
             Activate(display_, window_);
             ASSERT_TRUE(WaitFor([&] { return FocusedWindow(display_) == window_; }, 5));
         },
         nullptr},
        {"the profile list",
         [&] {
             ClickOn(L"device_profile_combo", false);
             ASSERT_TRUE(WaitFor([&] { return !ShownPopups(display_).empty(); }, 10))
                 << "the list did not open";
         },
         [&] {
             escape(false);
             EXPECT_TRUE(WaitFor([&] { return ShownPopups(display_).empty(); }, 10))
                 << "Escape did not close the list";
         }},
        {"the row of profile actions",
         [&] {
             ClickOn(L"profile_fun_spread_btn");
             exportBtn = replica_->Where(L"device_export_btn");
             ASSERT_FALSE(DuiLib::IsRectEmpty(exportBtn)) << "the row did not open here";
             ASSERT_TRUE(showsAsHereNow(exportBtn, nullptr)) << "the program does not show the row";
         },
         [&] {
             const xscreen::Picture open = DrawnHere(exportBtn);
             escape(true);
             EXPECT_TRUE(showsAsHereNow(exportBtn, &open)) << "the program still shows the row";
         }},
        {"typing a profile's name",
         [&] {
             const xscreen::Picture idle = DrawnHere(nameEdit);
             ClickOn(L"device_profile_name_edit");
             Key(display_, XK_x);
             DuiLib::UiDriver::TypeText(replica_->Hwnd(), L"x");
             DuiLib::UiDriver::Paint(replica_->Hwnd());
             ASSERT_TRUE(showsAsHereNow(nameEdit, &idle))
                 << "the program does not show the edit taking the letter";
         },
         [&] {
             // The edit lets go of the keys (no caret, no focus frame) and keeps the letter.
             const xscreen::Picture typing = DrawnHere(nameEdit);
             escape(true);
             EXPECT_TRUE(showsAsHereNow(nameEdit, &typing))
                 << "the program does not show the edit left with its text";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.open());
        if (c.close) {
            c.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(WmState(display_, window_), 1u) << "Escape put the window away";
            EXPECT_TRUE(program_->Running());
        }
        escape(false);
        minimisedAndRunning(c.what);
    }
    Save(Shot(), "after_escapes.png");

    // The Theme picker takes Escape itself; the window stays. Escape once more puts it away.
    ClickOn(L"skinbtn", false);
    ASSERT_TRUE(WaitFor([&] { return !ShownPopups(display_).empty(); }, 10))
        << "the Theme picker did not open";
    SaveScreen("theme_picker.png");
    Key(display_, XK_Escape);
    EXPECT_TRUE(WaitFor([&] { return ShownPopups(display_).empty(); }, 10))
        << "Escape did not close the picker";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(WmState(display_, window_), 1u) << "Escape on the picker put the window away";
    Key(display_, XK_Escape);
    minimisedAndRunning("after the picker");

    // The settings window is a window of its own: it takes the focus and Escape closes it
    // alone. From the title bar's button it stands below that button: its right edge 85 and its
    // top 60 pixels (at the window's DPI) in from the window's right edge and top. From the
    // menu's item it opens centred on the window.
    auto openSettings = [&](const char* how) {
        const Window settings = WaitForOtherWindow(display_, program_->Pid(), window_, 20);
        EXPECT_NE(settings, 0u) << "the settings window did not open from " << how;
        EXPECT_TRUE(WaitFor([&] { return FocusedWindow(display_) == settings; }, 5))
            << "the settings window does not have the keyboard focus";
        // Drawn: its dark face shows, with its texts and controls on it (a window not yet
        // painted is all one colour).
        EXPECT_TRUE(WaitFor(
            [&] {
                const xscreen::Picture now =
                    xscreen::Grab(display_, ScreenRect(display_, settings));
                return !now.px.empty() &&
                       xscreen::Distance(now.At(now.w / 2, now.h - 4), 0) < 200 &&
                       std::set<std::uint32_t>(now.px.begin(), now.px.end()).size() > 8;
            },
            10))
            << "the settings window was not drawn";
        return settings;
    };
    auto escapeCloses = [&] {
        Key(display_, XK_Escape);
        EXPECT_TRUE(
            WaitFor([&] { return OtherWindows(display_, program_->Pid(), window_).empty(); }, 10))
            << "Escape did not close the settings window";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(WmState(display_, window_), 1u)
            << "Escape in the settings window reached the window";
    };
    const auto scaled = [](int px) { return (px * kProgramDpi + 48) / 96; };

    ClickOn(L"setbtn", false);
    Window settings = openSettings("setbtn");
    ASSERT_NE(settings, 0u);
    RECT main = WindowRect();
    RECT set = ScreenRect(display_, settings);
    EXPECT_NEAR(set.right, main.right - scaled(85), 2) << "below the title bar's button";
    EXPECT_NEAR(set.top, main.top + scaled(60), 2);
    SaveScreen("settings.png");
    escapeCloses();

    // The menu's second item ("setwnd_menu", 30 pixels high below a 4-pixel inset).
    ClickOn(L"menubtn", false);
    std::vector<RECT> menus;
    ASSERT_TRUE(WaitFor([&] { return !(menus = ShownPopups(display_)).empty(); }, 10))
        << "the menu did not open";
    const RECT item{menus.front().left, menus.front().top + scaled(4 + 30), menus.front().right,
                    menus.front().top + scaled(4 + 30 + 30)};
    ASSERT_TRUE(ShowsDrawing(display_, item)) << "the menu shows no second item";
    Click(display_, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    settings = openSettings("setwnd_menu");
    ASSERT_NE(settings, 0u);
    main = WindowRect();
    set = ScreenRect(display_, settings);
    EXPECT_NEAR((set.left + set.right) / 2, (main.left + main.right) / 2, 2) << "centred";
    EXPECT_NEAR((set.top + set.bottom) / 2, (main.top + main.bottom) / 2, 2);
    SaveScreen("settings_from_menu.png");
    escapeCloses();
    EXPECT_TRUE(program_->Running());
}

TEST_P(KorvaneUiInLanguage, TheProfileRowLeavesThePagesAsTheyWere) {
    Start(GetParam());
    DuiLib::CControlUI* bar = nullptr;
    // The places of the page's controls that are not the bar's own.
    auto belowBar = [&](const std::vector<Replica::Placed>& all) {
        std::vector<Replica::Placed> out;
        for (const Replica::Placed& p : all) {
            bool inBar = false;
            for (DuiLib::CControlUI* c = p.control; c != nullptr && !inBar; c = c->GetParent()) {
                inBar = c == bar;
            }
            if (!inBar) {
                out.push_back(p);
            }
        }
        return out;
    };
    auto same = [](const std::vector<Replica::Placed>& a, const std::vector<Replica::Placed>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](const Replica::Placed& x, const Replica::Placed& y) {
                              return x.control == y.control && SameRect(x.rect, y.rect);
                          });
    };
    const struct {
        const char* page;
        const wchar_t* tab;
        const wchar_t* key;  // a key chosen on the page; null: none
    } pages[] = {
        {"lighting", L"deng_Op_tab", nullptr},
        {"keys", L"key_Op_tab", L"key_0"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        ClickOn(p.tab);
        if (p.key != nullptr) {
            ClickOn(p.key, true, true, p.tab);  // the key page shows its buttons
        }
        bar = nullptr;
        for (const Replica::Placed& c : replica_->PagePlaces()) {
            if (c.name == L"DeviceProfileItem") {
                bar = c.control;
            }
        }
        ASSERT_NE(bar, nullptr);
        const RECT client{0, 0, WindowRect().right - WindowRect().left,
                          WindowRect().bottom - WindowRect().top};
        // The screen below the bar, without the key picture (its light effect moves).
        const RECT barPos = bar->GetPos();
        std::vector<RECT> masks = {RECT{0, 0, client.right, barPos.bottom}};
        const RECT picture = replica_->Where(L"keyboard_device_key_layout");
        if (!DuiLib::IsRectEmpty(picture)) {
            masks.push_back(picture);
        }
        const std::vector<Replica::Placed> closed = replica_->PagePlaces();
        // The page as it is once the program has painted the last step: as the window built here
        // draws it (a rounding of its text aside).
        const xscreen::Picture closedHere = Masked(DrawnHere(client), masks);
        xscreen::Picture closedShot;
        ASSERT_TRUE(WaitFor(
            [&] {
                closedShot = Masked(Shot(), masks);
                return closedShot.w == closedHere.w && closedShot.h == closedHere.h &&
                       xscreen::Mismatches(closedShot, closedHere) <
                           closedShot.w * closedShot.h / 50;
            },
            20))
            << "the program does not show the page as it is drawn here";
        Save(Shot(), std::string(p.page) + "_row_closed.png");
        // The bar alone, the rest painted over.
        const RECT belowBarArea{0, barPos.bottom, client.right, client.bottom};
        const xscreen::Picture closedBar = Masked(Shot(), {belowBarArea});
        // The screen shows the page as it was closed (the program may still be painting).
        auto looksClosed = [&] {
            return WaitFor(
                [&] {
                    return xscreen::Mismatches(Masked(Shot(), masks), closedShot) <
                           closedShot.w * closedShot.h / 200;
                },
                20);
        };
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            // The row's Export button tells an open row from a closed one on the screen: the
            // program has painted a click once it shows there what the window here draws.
            ClickOn(L"profile_fun_spread_btn", true, false);
            const std::vector<Replica::Placed> open = replica_->PagePlaces();
            const RECT exportBtn = replica_->Where(L"device_export_btn");
            ASSERT_FALSE(DuiLib::IsRectEmpty(exportBtn)) << "the row did not open";
            const xscreen::Picture exportOpen = DrawnHere(exportBtn);
            EXPECT_TRUE(WaitFor([&] { return ShowsHere(exportBtn, exportOpen); }, 20))
                << "the program does not show the row's Export button";
            for (const Replica::Placed& c : open) {
                EXPECT_TRUE(DuiLib::IsRectEmpty(c.rect) || Inside(c.rect, client))
                    << Utf8(c.name) << " lies outside the window";
            }
            EXPECT_TRUE(same(belowBar(open), belowBar(closed))) << "the page moved";
            // The program shows the row (its bar changed) and nothing below the bar moved.
            EXPECT_TRUE(WaitFor(
                [&] {
                    return xscreen::Mismatches(Masked(Shot(), {belowBarArea}), closedBar) >
                           closedBar.w * (barPos.bottom - barPos.top) / 100;
                },
                20))
                << "the row does not show on the screen";
            EXPECT_TRUE(looksClosed()) << "on the screen the page moved with the row open";
            if (round == 0) {
                Save(Shot(), std::string(p.page) + "_row_open.png");
            }
            ClickOn(L"profile_fun_spread_btn", true, false);
            EXPECT_TRUE(same(replica_->PagePlaces(), closed)) << "closed, not as it was";
            const xscreen::Picture exportClosed = DrawnHere(exportBtn);
            ASSERT_GT(xscreen::Mismatches(exportOpen, exportClosed),
                      exportOpen.w * exportOpen.h / 50)
                << "the place of the Export button looks the same with the row closed";
            EXPECT_TRUE(WaitFor([&] { return ShowsHere(exportBtn, exportClosed); }, 20))
                << "the program still shows the row";
            EXPECT_TRUE(looksClosed()) << "on the screen the page is not as it was";
        }
        Save(Shot(), std::string(p.page) + "_after_five_rows.png");
    }
}

TEST_P(KorvaneUiInLanguage, WhatTheDesktopLacksIsToldInAMessageBox) {
    Start(GetParam());
    // Export and Import without a file chooser, each picked in the "..." row, which closes with
    // the action: the program shows the bar's tabs again as the window built here shows them
    // with the row closed. That window only opens and closes the row: it would ask its own
    // desktop for a file.
    const struct {
        const wchar_t* button;
        const char* shot;
    } actions[] = {
        {L"device_export_btn", "no_file_chooser_export.png"},
        {L"device_import_btn", "no_file_chooser_import.png"},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(Utf8(a.button));
        ClickOn(L"profile_fun_spread_btn");
        ClickForBox(a.button);
        ExpectMessageBox(L"message_text_no_chooser", a.shot);
        ASSERT_TRUE(replica_->Click(L"profile_fun_spread_btn"));
        const RECT tabs = replica_->Where(L"profile_op_tabs");
        ASSERT_FALSE(DuiLib::IsRectEmpty(tabs));
        const xscreen::Picture closed = DrawnHere(tabs);
        Rest();
        EXPECT_TRUE(WaitFor([&] { return ShowsHere(tabs, closed); }, 20))
            << "the row stayed open after its action";
    }

    // The keyboard's button for the desktop's keyboard settings, on the System page, named for
    // what it opens.
    ClickOn(L"system_Op_tab");
    Save(Shot(), "keyboard_system.png");
    ClickForBox(L"windowdeviceset_0");
    ExpectMessageBox(L"message_text_no_settings_program", "no_settings_program.png");

    // The web link.
    ClickForBox(L"WebLink_btn");
    ExpectMessageBox(L"message_text_no_web_opener", "no_web_opener.png");
    EXPECT_TRUE(program_->Running());
}

TEST_P(KorvaneUiInLanguage, TheMenuAndTheMousePageShowTheirTexts) {
    Start(GetParam());
    // The menu, in the window's own face and scale.
    ClickOn(L"menubtn", false);
    ASSERT_TRUE(WaitFor([&] { return !ShownPopups(display_).empty(); }, 10));
    SaveScreen("menu.png");
    Key(display_, XK_Escape);
    EXPECT_TRUE(WaitFor([&] { return ShownPopups(display_).empty(); }, 10));
    EXPECT_EQ(WmState(display_, window_), 1u);

    // The mouse's page with its hint under the picture: the mouse's entry lies left of the
    // keyboard's, which is selected at start.
    ClickOn(L"device_select_prev");
    ASSERT_FALSE(DuiLib::IsRectEmpty(replica_->Where(L"device_tishi_info")))
        << "the window built here shows no mouse page";
    // The program shows the hint, whole, where the window built here has it.
    const RECT hint = replica_->Where(L"device_tishi_info");
    CDuiString text;
    for (const Replica::Placed& c : replica_->PagePlaces()) {
        if (c.name == L"device_tishi_info") {
            text = c.control->GetText();
        }
    }
    const xscreen::Picture want = replica_->DrawnWithText(L"device_tishi_info", text.GetData());
    EXPECT_TRUE(WaitFor([&] { return ShowsHere(hint, want); }, 20))
        << "the program does not show the mouse page's hint";
    Save(Shot(), "mouse.png");
    EXPECT_TRUE(program_->Running());
}

// The settings window takes the focus from the main window, whose key picture then rests on the
// last frame it showed. A language chosen there relabels the keys, and the picture stays lit with
// that frame while the window is open, the pointer resting on it; closed, the frames come again.
TEST_F(KorvaneUi, TheKeyPictureStaysLitWhileTheLanguageChangesInTheSettingsWindow) {
    Start("en");
    const RECT picture = replica_->Where(L"keyboard_device_key_layout");
    const RECT setbtn = replica_->Where(L"setbtn");
    ASSERT_FALSE(DuiLib::IsRectEmpty(picture));
    ASSERT_FALSE(DuiLib::IsRectEmpty(setbtn));
    auto onScreen = [&](const RECT& rc) {
        const RECT w = WindowRect();
        return RECT{w.left + rc.left, w.top + rc.top, w.left + rc.right, w.top + rc.bottom};
    };
    // Where the language box lies in the settings window, from the same window built here (its
    // update check asks a port where nothing listens).
    RECT box{};
    {
        core::SettingsSetString(L"UpdateService", L"http://127.0.0.1:1/api/");
        update::CSetWnd here;
        ASSERT_NE(here.Create(nullptr, L"SetWnd", DuiLib::WS_POPUP, DuiLib::WS_EX_TOOLWINDOW, 0, 0,
                              update::kSetWndWidth, update::kSetWndHeight),
                  nullptr);
        here.SetDPI(kProgramDpi);
        DuiLib::UiDriver::Paint(here.GetHWND());
        DuiLib::CControlUI* c = DuiLib::UiDriver::Find(here.GetHWND(), L"Language_combox_info");
        ASSERT_NE(c, nullptr);
        box = c->GetPos();
        here.StopThreads();
        here.DestroyWindow();
        msg::PumpMessages();
    }
    ASSERT_TRUE(
        WaitFor([&] { return ColouredPixels(xscreen::Grab(display_, onScreen(picture))) > 0; }, 20))
        << "the key picture never lit";
    Save(Shot(), "picture_lit.png");

    ClickOn(L"setbtn", false);
    const Window settings = WaitForOtherWindow(display_, program_->Pid(), window_, 20);
    ASSERT_NE(settings, 0u) << "the settings window did not open";
    ASSERT_TRUE(WaitFor([&] { return FocusedWindow(display_) == settings; }, 5));
    const RECT set = ScreenRect(display_, settings);
    const POINT boxAt{set.left + (box.left + box.right) / 2, set.top + (box.top + box.bottom) / 2};
    // It is clicked below once the settings window has painted its language box (its text on
    // its face).
    ASSERT_TRUE(ShowsDrawing(display_, RECT{set.left + box.left, set.top + box.top,
                                            set.left + box.right, set.top + box.bottom}))
        << "the settings window does not show its language box";
    // The pointer rests on the settings window: the main window is left alone.
    XTestFakeMotionEvent(display_, -1, boxAt.x, boxAt.y, CurrentTime);
    XFlush(display_);
    // The part of the picture the settings window leaves uncovered, once it rests.
    RECT uncovered = onScreen(picture);
    uncovered.right = std::min(uncovered.right, set.left);
    ASSERT_GT(uncovered.right - uncovered.left, 100) << "the settings window covers the picture";
    xscreen::Picture resting = xscreen::Grab(display_, uncovered);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            xscreen::Picture now = xscreen::Grab(display_, uncovered);
            const bool same = now.px == resting.px;
            resting = std::move(now);
            return same;
        },
        20))
        << "the picture did not rest behind the settings window";
    const int lit = ColouredPixels(resting);
    ASSERT_GT(lit, resting.w * resting.h / 50) << "the picture is not lit behind the window";
    const xscreen::Picture englishButton = xscreen::Grab(display_, onScreen(setbtn));

    // The language box opens on English; the entry above it is Simplified Chinese.
    Click(display_, boxAt.x, boxAt.y);
    ASSERT_TRUE(WaitFor([&] { return !ShownPopups(display_).empty(); }, 10))
        << "the language list did not open";
    Key(display_, XK_Up);
    Key(display_, XK_Return);
    ASSERT_TRUE(WaitFor([&] { return ShownPopups(display_).empty(); }, 10));
    ASSERT_TRUE(WaitFor(
        [&] {
            const xscreen::Picture now = xscreen::Grab(display_, onScreen(setbtn));
            return xscreen::Mismatches(now, englishButton) > now.w * now.h / 50;
        },
        20))
        << "the main window does not show the new language";
    // The window's own repaint for the new texts has come and gone: the picture shows the same
    // frame, its keys now named in Chinese, for as long as the settings window stays open.
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const int now = ColouredPixels(xscreen::Grab(display_, uncovered));
        EXPECT_GT(now, lit * 3 / 4) << "the picture lost its light: " << now << " of " << lit
                                    << " coloured pixels after " << (i + 1) * 250 << " ms";
        if (now <= lit * 3 / 4) {
            break;
        }
    }
    SaveScreen("settings_language_changed.png");

    Key(display_, XK_Escape);
    ASSERT_TRUE(
        WaitFor([&] { return OtherWindows(display_, program_->Pid(), window_).empty(); }, 10));
    Rest();
    EXPECT_TRUE(WaitFor(
        [&] { return ColouredPixels(xscreen::Grab(display_, onScreen(picture))) > lit; }, 20))
        << "the picture is not lit once the settings window closed";
    Save(Shot(), "picture_lit_in_chinese.png");
    EXPECT_TRUE(program_->Running());
}

INSTANTIATE_TEST_SUITE_P(Languages, KorvaneUiInLanguage, ::testing::Values("en", "cn"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
