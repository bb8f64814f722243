// The real program on an X display with the SDL backend and the simulated bus: a devices file
// plugs a keyboard whose memory holds distinctive light settings. The window comes up after the
// device watch's first pass, the keyboard's entry is shown and selected (its selected icon is
// found on the screen), and the keyboard's profile file holds the settings read from the device.
// The screen is saved for a look. Under a window manager without a tray, five devices and eight
// are walked with the device bar's next and previous buttons and picked by clicks, through the X
// server: every entry is reached and the selected one is whole on the screen at every step. A
// receiver that answers its link late moves no entry: the bar's first picture is its final one. Two
// keyboards of one family show their long names on two lines and in the tip; without a device
// previous and next are not drawn.
#include <json/json.h>
#include <spawn.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers.
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using onscreen::FindPicture;
using onscreen::ProgramPath;
using onscreen::ReadText;
using onscreen::RunningProgram;
using onscreen::WaitFor;
using onscreen::WaitForIcon;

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
    RunningProgram running(devices, log);
    ASSERT_TRUE(running.Started());

    // The window comes forward once the watch's first pass has found the keyboard.
    const std::string arrived = "添加一个键盘设备";
    const std::string forward = "软件标示 ";
    EXPECT_TRUE(running.WaitForLog(forward, 30)) << running.Log();
    {
        const std::string text = running.Log();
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
    EXPECT_TRUE(WaitFor(profileHolds, 30)) << running.Log();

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

    EXPECT_TRUE(running.Stop()) << running.Log();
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
    EXPECT_TRUE(program.WaitForLog("软件标示 ", 60)) << program.Log();

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    const RECT whole{0, 0, DisplayWidth(display, DefaultScreen(display)),
                     DisplayHeight(display, DefaultScreen(display))};
    // The entries' icons are 48 x 48, in one row. The pad is of one of two kinds; its entry shows
    // the plain icon of its kind. Both are looked for until two looks a moment apart find them
    // where they were (the bar lays its entries out as devices come).
    constexpr int kIcon = 48;
    POINT keyboard{-1, -1};
    POINT pad{-1, -1};
    std::string padKind;
    auto look = [&](POINT* kb, POINT* mp, std::string* kind) {
        *kb = WaitForIcon(display, "kb_device_selected.png", whole, 0);
        *mp = POINT{-1, -1};
        if (kb->x < 0) {
            return;
        }
        const RECT bar{0, kb->y, whole.right, kb->y + kIcon};
        for (const char* k : {"hard_mp", "soft_mp"}) {
            *mp = WaitForIcon(display, (std::string(k) + "_device_normal.png").c_str(), bar, 0);
            if (mp->x >= 0) {
                *kind = k;
                return;
            }
        }
    };
    EXPECT_TRUE(WaitFor(
        [&] {
            look(&keyboard, &pad, &padKind);
            if (keyboard.x < 0 || pad.x < 0) {
                return false;
            }
            xscreen::PumpFor(300);
            POINT kb2{};
            POINT mp2{};
            std::string kind2;
            look(&kb2, &mp2, &kind2);
            return kb2.x == keyboard.x && kb2.y == keyboard.y && mp2.x == pad.x && kind2 == padKind;
        },
        30));
    ASSERT_GE(keyboard.x, 0) << "the keyboard's selected icon is not on the screen";
    ASSERT_GE(pad.x, 0) << "the mouse pad's entry is not on the screen";

    xscreen::ClickAt(display, pad.x + kIcon / 2, pad.y + kIcon / 2);
    // The pointer leaves the entry: nothing of it lies over the icons looked at next.
    XTestFakeMotionEvent(display, -1, whole.right - 1, whole.bottom - 1, CurrentTime);
    XFlush(display);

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

// Without a devices file the program plugs one simulated device of every kind: the keyboard (the
// selected entry), the mouse, the mouse pad and the headset all show in the device bar.
TEST(KorvaneOnScreen, WithoutADevicesFileEveryKindOfDeviceIsInTheDeviceBar) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    testenv::TempXdg xdg;
    const fs::path log = xdg.Root() / "korvane.log";
    RunningProgram program({}, log);
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(program.WaitForLog("软件标示 ", 60)) << program.Log();

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    const RECT whole{0, 0, DisplayWidth(display, DefaultScreen(display)),
                     DisplayHeight(display, DefaultScreen(display))};
    const POINT keyboard = WaitForIcon(display, "kb_device_selected.png", whole, 30);
    EXPECT_GE(keyboard.x, 0) << "the keyboard's entry is not on the screen";
    for (const char* icon : {"ms_device_normal.png", "hd_device_normal.png"}) {
        EXPECT_GE(WaitForIcon(display, icon, whole, 10).x, 0) << icon << " is not on the screen";
    }
    EXPECT_TRUE(WaitForIcon(display, "hard_mp_device_normal.png", whole, 10).x >= 0 ||
                WaitForIcon(display, "soft_mp_device_normal.png", whole, 1).x >= 0)
        << "the mouse pad's entry is not on the screen";
    onscreen::SavePng(xscreen::Grab(display, whole),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_default_devices.png"));
    XCloseDisplay(display);
}

// ---- Every device of a full bar is reached with next, previous and clicks ----

// Where the skin lays the device bar's row out in the window (96 DPI): the row's buttons and
// entries are 60 pixels high, 57 below the window's top; previous and next are 28 wide, 14 in from
// the window's edges; the entries' icons are 48 pixels square.
constexpr int kRowTop = 57;
constexpr int kRowHeight = 60;
constexpr int kEdge = 14;
constexpr int kArrow = 28;
constexpr int kIcon = 48;

// A device icon found whole on the screen: its left edge, its kind and whether it is the selected
// one.
struct ShownIcon {
    int x = 0;
    std::string kind;
    bool selected = false;
};

// No edge in the picture: neighbouring pixels differ by no more than a gradient's step, as on the
// bar's bare background (a button's face, frame or glyph has edges).
bool Smooth(const xscreen::Picture& p) {
    if (p.w == 0 || p.h == 0) {
        return false;
    }
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            if ((x + 1 < p.w && xscreen::Distance(p.At(x, y), p.At(x + 1, y)) > 12) ||
                (y + 1 < p.h && xscreen::Distance(p.At(x, y), p.At(x, y + 1)) > 12)) {
                return false;
            }
        }
    }
    return true;
}

// The lines of text in a picture: runs of rows holding a pixel near the colour; a single blank row
// (between a line's letters and its underscores) does not end a line.
int TextLines(const xscreen::Picture& p, std::uint32_t colour) {
    int lines = 0;
    int blank = 2;
    for (int y = 0; y < p.h; ++y) {
        bool ink = false;
        for (int x = 0; x < p.w && !ink; ++x) {
            ink = xscreen::Distance(p.At(x, y), colour) <= 60;
        }
        lines += ink && blank >= 2 ? 1 : 0;
        blank = ink ? 0 : blank + 1;
    }
    return lines;
}

class KorvaneDeviceBar : public ::testing::Test {
protected:
    void SetUp() override {
        onscreen::RequireDisplay();
        ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        // Openbox: a window manager that offers no tray.
        const char* wm = std::getenv("KORVANE_TEST_WM");
        ASSERT_TRUE(wm != nullptr && *wm != 0) << "KORVANE_TEST_WM names no window manager";
        char* argv[] = {const_cast<char*>(wm), const_cast<char*>("--sm-disable"), nullptr};
        ASSERT_EQ(0, posix_spawn(&wm_, wm, nullptr, nullptr, argv, environ));
        for (const char* kind : {"kb", "ms", "hd", "hard_mp", "soft_mp"}) {
            for (const char* state : {"normal", "selected"}) {
                const std::string file = std::string(kind) + "_device_" + state + ".png";
                cairo_surface_t* icon = cairo_image_surface_create_from_png(
                    (core::InstallDir() / "skin" / "common" / "device_ico" / file).c_str());
                ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(icon)) << file;
                cairo_surface_flush(icon);
                icons_.push_back({icon, kind, std::string(state) == "selected"});
            }
        }
    }
    void TearDown() override {
        program_.reset();
        for (const Icon& i : icons_) {
            cairo_surface_destroy(i.surface);
        }
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    // The program on the devices of the file, once it has said that its bar shows all `entries`
    // entries the devices make (the devices connect one after another, the bar waits for them)
    // and at least `least` of them show, one of them selected.
    void Start(const std::string& devicesJson, int entries, std::size_t least) {
        ASSERT_NO_FATAL_FAILURE(Launch(devicesJson));
        const std::string shown = "device bar shown: " + std::to_string(entries) + " devices";
        ASSERT_TRUE(WaitFor([&] { return program_->Log().find(shown) != std::string::npos; }, 90))
            << program_->Log();
        ASSERT_TRUE(WaitFor([&] { return Visible().size() >= least && Selected() != nullptr; }, 90))
            << Kinds();
    }
    // The program on the devices of the file, its window found on the screen (it shows after the
    // device watch's first pass).
    void Launch(const std::string& devicesJson) {
        const fs::path devices = xdg_.Root() / "devices.json";
        {
            std::ofstream out(devices);
            out << devicesJson;
        }
        program_ = std::make_unique<RunningProgram>(devices, xdg_.Root() / "korvane.log");
        ASSERT_TRUE(program_->Started());
        ASSERT_TRUE(program_->WaitForLog("软件标示 ", 90)) << program_->Log();
        ASSERT_TRUE(WaitFor(
            [&] {
                window_ = onscreen::FindShownWindow(display_, 1000, 640);
                return window_.right > window_.left;
            },
            30))
            << "the program's window is not on the screen";
    }
    // Where previous and next stand in the row.
    RECT ArrowRect(POINT centre) const {
        return RECT{centre.x - kArrow / 2, window_.top + kRowTop, centre.x + kArrow / 2,
                    window_.top + kRowTop + kRowHeight};
    }
    // Previous and next are drawn: their places show more than the row's smooth background.
    bool ArrowsDrawn() {
        return !Smooth(xscreen::Grab(display_, ArrowRect(Prev()))) &&
               !Smooth(xscreen::Grab(display_, ArrowRect(Next())));
    }
    bool NoArrowDrawn() {
        return Smooth(xscreen::Grab(display_, ArrowRect(Prev()))) &&
               Smooth(xscreen::Grab(display_, ArrowRect(Next())));
    }
    // The row between previous and next where the entries show.
    RECT Bar() const {
        return RECT{window_.left + kEdge + kArrow, window_.top + kRowTop,
                    window_.right - kEdge - kArrow, window_.top + kRowTop + kRowHeight};
    }
    POINT Prev() const {
        return POINT{window_.left + kEdge + kArrow / 2, window_.top + kRowTop + kRowHeight / 2};
    }
    POINT Next() const {
        return POINT{window_.right - kEdge - kArrow / 2, window_.top + kRowTop + kRowHeight / 2};
    }
    // The device icons shown whole in the bar, left to right.
    std::vector<ShownIcon> Visible() {
        const RECT bar = Bar();
        const xscreen::Picture screen = xscreen::Grab(display_, bar);
        std::vector<ShownIcon> out;
        for (const Icon& i : icons_) {
            for (const POINT& at : onscreen::FindPictures(screen, i.surface)) {
                out.push_back({bar.left + at.x, i.kind, i.selected});
            }
        }
        std::sort(out.begin(), out.end(),
                  [](const ShownIcon& a, const ShownIcon& b) { return a.x < b.x; });
        return out;
    }
    // The place among the icons in the bar of the one selected icon; -1 unless exactly one shows.
    int SelectedAt(const std::vector<ShownIcon>& icons) {
        int at = -1;
        for (std::size_t i = 0; i < icons.size(); ++i) {
            if (icons[i].selected) {
                if (at >= 0) {
                    return -1;
                }
                at = static_cast<int>(i);
            }
        }
        return at;
    }
    // The selected icon in the bar; null unless exactly one shows.
    std::unique_ptr<ShownIcon> Selected() {
        const std::vector<ShownIcon> icons = Visible();
        const int at = SelectedAt(icons);
        return at >= 0 ? std::make_unique<ShownIcon>(icons[static_cast<std::size_t>(at)]) : nullptr;
    }
    // A click through the X server; the pointer then rests on the title bar, where no tooltip
    // covers the bar.
    void ClickAt(POINT at) {
        xscreen::ClickAt(display_, at.x, at.y);
        XTestFakeMotionEvent(display_, -1, window_.left + 300, window_.top + 20, CurrentTime);
        XFlush(display_);
    }
    // A click on previous or next once the program shows that arrow: before, the click would
    // go to the row's bare background.
    void ClickArrow(POINT arrow) {
        ASSERT_TRUE(WaitFor([&] { return !Smooth(xscreen::Grab(display_, ArrowRect(arrow))); }, 20))
            << "the arrow is not shown" << Kinds();
        ClickAt(arrow);
    }
    // Waits for the selected icon to be of the kind.
    bool WaitSelected(const std::string& kind, int seconds = 20) {
        return WaitFor(
            [&] {
                const std::unique_ptr<ShownIcon> s = Selected();
                return s != nullptr && s->kind == kind;
            },
            seconds);
    }
    // A click on the icon at a place among the icons in the bar; true once it is the selected one
    // (the bar may lay its entries out anew: the place among them is what stays).
    bool Pick(std::size_t place) {
        const std::vector<ShownIcon> icons = Visible();
        if (place >= icons.size()) {
            return false;
        }
        ClickAt(POINT{icons[place].x + kIcon / 2, Bar().top + kRowHeight / 2});
        return WaitFor(
            [&] {
                const std::vector<ShownIcon> now = Visible();
                return SelectedAt(now) == static_cast<int>(place) &&
                       now[place].kind == icons[place].kind;
            },
            20);
    }
    std::string Kinds() {
        std::string out;
        for (const ShownIcon& i : Visible()) {
            out += i.kind + (i.selected ? "* " : " ");
        }
        return out;
    }
    void Shoot(const std::string& name) {
        onscreen::SavePng(xscreen::Grab(display_, window_),
                          onscreen::ShotPath("MAINWND_SHOTS", name));
    }

    struct Icon {
        cairo_surface_t* surface;
        std::string kind;
        bool selected;
    };
    testenv::TempXdg xdg_;
    Display* display_ = nullptr;
    pid_t wm_ = -1;
    std::unique_ptr<RunningProgram> program_;
    RECT window_{};
    std::vector<Icon> icons_;
};

std::string PadKind(const std::vector<ShownIcon>& icons) {
    for (const ShownIcon& i : icons) {
        if (i.kind == "hard_mp" || i.kind == "soft_mp") {
            return i.kind;
        }
    }
    return "hard_mp";
}

// Five devices: all five entries show whole between previous and next; next walks them from the
// first to the last and no further, each click of an entry picks it, and the selected entry is
// whole on the screen at every step.
TEST_F(KorvaneDeviceBar, WithFiveDevicesEveryEntryIsReachableWithNextAndClicks) {
    ASSERT_NO_FATAL_FAILURE(Start(R"({"devices":[
        {"model":"keyboard","pid":192,"pair":"t52","port":1},
        {"model":"receiver","pid":193,"pair":"t52","port":2},
        {"model":"keyboard","pid":201,"port":3},
        {"model":"mouse_receiver","port":4},
        {"model":"mousepad","port":5},
        {"model":"headset","port":6}]})",
                                  5, 5));
    const std::vector<ShownIcon> all = Visible();
    ASSERT_EQ(all.size(), 5u) << Kinds();
    EXPECT_TRUE(ArrowsDrawn());
    // The bar's order is the model table's: mouse, pad, headset, then the keyboards.
    const std::vector<std::string> order = {"ms", PadKind(all), "hd", "kb", "kb"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(order[i], all[i].kind) << Kinds();
    }

    // The first entry, picked with a click, then next to the last: each step selects the entry
    // after the one before, all five whole on the screen.
    ASSERT_TRUE(Pick(0)) << Kinds();
    for (std::size_t i = 1; i < order.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(ClickArrow(Next()));
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::vector<ShownIcon> now = Visible();
                return now.size() == 5 && SelectedAt(now) == static_cast<int>(i);
            },
            20))
            << "next did not reach entry " << i << ": " << Kinds();
    }
    // Past the last, next changes nothing.
    const std::string atLast = Kinds();
    ASSERT_NO_FATAL_FAILURE(ClickArrow(Next()));
    EXPECT_FALSE(WaitFor([&] { return Kinds() != atLast; }, 2)) << Kinds();
    Shoot("program_device_bar_five.png");

    // Each entry picked by a click on it, the last first.
    for (std::size_t i = all.size(); i-- > 0;) {
        EXPECT_TRUE(Pick(i)) << "the click did not pick entry " << i << ": " << Kinds();
        EXPECT_EQ(Visible().size(), 5u) << Kinds();
    }
}

// Eight devices, more than the bar holds: previous and next walk all eight, the bar scrolling so
// that the selected entry is whole on the screen at every step; at the last the first is out of
// view, and back at the first it is in view again.
TEST_F(KorvaneDeviceBar, WithEightDevicesTheBarScrollsToEverySelectedEntry) {
    ASSERT_NO_FATAL_FAILURE(Start(R"({"devices":[
        {"model":"mouse_receiver"}, {"model":"mousepad"}, {"model":"headset"},
        {"model":"keyboard","pid":186}, {"model":"keyboard","pid":188},
        {"model":"keyboard","pid":190}, {"model":"keyboard","pid":192},
        {"model":"keyboard","pid":201}]})",
                                  8, 5));
    ASSERT_LT(Visible().size(), 8u) << "the bar holds every entry: nothing to scroll";
    // Previous back to the first entry, the mouse: each click moves the selection (or the bar).
    for (int i = 0; i < 8 && !WaitSelected("ms", 0); ++i) {
        const std::string before = Kinds();
        ASSERT_NO_FATAL_FAILURE(ClickArrow(Prev()));
        ASSERT_TRUE(WaitFor([&] { return Kinds() != before && Selected() != nullptr; }, 20))
            << "previous changed nothing: " << before;
    }
    ASSERT_TRUE(WaitSelected("ms")) << Kinds();
    // The model table's order: the mouse, the first keyboard model (186), the pad, the headset,
    // the other keyboards.
    const std::vector<std::string> order = {"ms", "kb", PadKind(Visible()), "hd", "kb", "kb",
                                            "kb", "kb"};
    // Next to the last: at every step the selected entry, of the kind of its place, is whole on
    // the screen. The keyboards look alike: next's steps count them.
    for (std::size_t i = 1; i < order.size(); ++i) {
        const std::string before = Kinds();
        ASSERT_NO_FATAL_FAILURE(ClickArrow(Next()));
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::unique_ptr<ShownIcon> s = Selected();
                return s != nullptr && s->kind == order[i] && Kinds() != before;
            },
            20))
            << "next did not reach entry " << i << ": " << before << " / " << Kinds();
    }
    EXPECT_EQ(Kinds().find("ms"), std::string::npos)
        << "the first entry is still in view at the last: " << Kinds();
    const std::string atLast = Kinds();
    ASSERT_NO_FATAL_FAILURE(ClickArrow(Next()));
    EXPECT_FALSE(WaitFor([&] { return Kinds() != atLast; }, 2)) << "next went past the last";
    Shoot("program_device_bar_scrolled.png");

    // Every entry in view picked by a click.
    for (std::size_t i = 0; i < Visible().size(); ++i) {
        EXPECT_TRUE(Pick(i)) << "the click did not pick entry " << i << ": " << Kinds();
    }
    // Previous back to the first: the mouse is in view and selected again, each click moving
    // the selection.
    for (int i = 0; i < 8 && !WaitSelected("ms", 0); ++i) {
        const std::string before = Kinds();
        ASSERT_NO_FATAL_FAILURE(ClickArrow(Prev()));
        ASSERT_TRUE(WaitFor([&] { return Kinds() != before; }, 20))
            << "previous changed nothing: " << before;
    }
    EXPECT_TRUE(WaitSelected("ms")) << Kinds();
}

// Two keyboards of one family whose names differ only at their ends: each name is wrapped onto the
// lines of its entry, the two entries differ on the screen, and the pointer resting on a name shows
// the tip with the whole name.
TEST_F(KorvaneDeviceBar, TwoKeyboardsOfOneFamilyAreToldApartByTheirNames) {
    ASSERT_NO_FATAL_FAILURE(Start(R"({"devices":[
        {"model":"mouse_receiver"}, {"model":"mousepad"}, {"model":"headset"},
        {"model":"keyboard","pid":192}, {"model":"keyboard","pid":200}]})",
                                  5, 5));
    const std::vector<ShownIcon> all = Visible();
    ASSERT_EQ(all.size(), 5u) << Kinds();
    ASSERT_EQ("kb", all[3].kind);
    ASSERT_EQ("kb", all[4].kind);
    // The entries' names stand right of their icons, up to the next entry; the entries are alike,
    // 8 pixels apart (the battery may stand after the last).
    const int step = all[1].x - all[0].x;
    auto nameArea = [&](std::size_t i) {
        const RECT bar = Bar();
        return RECT{all[i].x + kIcon + 4, bar.top, all[i].x + step - 8 - 8, bar.bottom};
    };
    // The names' colour (the skin's name text colour).
    constexpr std::uint32_t kNameColour = 0xC8CDD5;
    EXPECT_EQ(1, TextLines(xscreen::Grab(display_, nameArea(0)), kNameColour)) << "mouse";
    const xscreen::Picture first = xscreen::Grab(display_, nameArea(3));
    const xscreen::Picture second = xscreen::Grab(display_, nameArea(4));
    EXPECT_GE(TextLines(first, kNameColour), 2);
    EXPECT_GE(TextLines(second, kNameColour), 2);
    // Their ends differ: compared over the width both have.
    xscreen::Picture a = first;
    xscreen::Picture b = second;
    const int w = std::min(a.w, b.w);
    auto crop = [w](const xscreen::Picture& p) {
        xscreen::Picture out{w, p.h, {}};
        for (int y = 0; y < p.h; ++y) {
            for (int x = 0; x < w; ++x) {
                out.px.push_back(p.At(x, y));
            }
        }
        return out;
    };
    EXPECT_GT(xscreen::Mismatches(crop(a), crop(b)), 20) << "the two keyboards look alike";

    // The pointer rests on the second keyboard's name: a tip (its pale back) opens below it.
    const RECT name = nameArea(4);
    const POINT at{(name.left + name.right) / 2, (name.top + name.bottom) / 2};
    XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
    XFlush(display_);
    constexpr std::uint32_t kTipBack = 0xFFFFE1;
    const int screenW = DisplayWidth(display_, DefaultScreen(display_));
    const int screenH = DisplayHeight(display_, DefaultScreen(display_));
    const RECT below{std::max(0, at.x - 380), at.y, std::min(screenW, at.x + 380),
                     std::min(screenH, at.y + 90)};
    EXPECT_TRUE(WaitFor(
        [&] {
            const xscreen::Picture p = xscreen::Grab(display_, below);
            return std::count_if(p.px.begin(), p.px.end(), [&](std::uint32_t c) {
                       return xscreen::Distance(c, kTipBack) <= 6;
                   }) > 400;
        },
        20))
        << "no tip opened on the name";
    // The bar and the tip, to the screen's edges.
    onscreen::SavePng(xscreen::Grab(display_, RECT{0, window_.top, screenW, window_.top + 200}),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_device_bar_long_names.png"));
}

// A mouse whose receiver answers the first query of its link late, well after the wired devices
// are found: the bar's first picture that shows any entry already holds every device of the file,
// in the model table's order (mouse, keyboard, pad, headset), and from then on no entry moves
// while the devices connect and the receiver's link watch runs, until the bar has stayed the same
// a while after the program said it shows its devices.
TEST_F(KorvaneDeviceBar, TheBarsFirstPictureIsItsFinalOrderWhenAReceiverAnswersLate) {
    // The pointer away from where the window comes, so that no entry is drawn under it.
    XTestFakeMotionEvent(display_, -1, DisplayWidth(display_, DefaultScreen(display_)) - 1,
                         DisplayHeight(display_, DefaultScreen(display_)) - 1, CurrentTime);
    XFlush(display_);
    ASSERT_NO_FATAL_FAILURE(Launch(R"({"devices":[
        {"model":"keyboard","port":1},
        {"model":"mouse_receiver","port":2,"link_reply_ms":1500,"late_link_replies":1},
        {"model":"mousepad","port":3},
        {"model":"headset","port":4}]})"));
    // The entries as they stand: kind and place (the selection aside).
    auto places = [](const std::vector<ShownIcon>& icons) {
        std::string out;
        for (const ShownIcon& i : icons) {
            out += i.kind + "@" + std::to_string(i.x) + " ";
        }
        return out;
    };
    std::vector<ShownIcon> first;
    ASSERT_TRUE(WaitFor(
        [&] {
            first = Visible();
            return !first.empty();
        },
        60))
        << "no entry shows";
    Shoot("program_device_bar_first_picture.png");
    const std::string firstPlaces = places(first);
    const std::vector<std::string> order = {"ms", "kb", PadKind(first), "hd"};
    ASSERT_EQ(first.size(), order.size()) << "the first picture: " << firstPlaces;
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], first[i].kind) << "the first picture: " << firstPlaces;
    }
    // Every picture from then on, until the program has said the bar shows its devices and the
    // bar has stayed the same for 60 looks in a row.
    std::vector<std::string> moved;
    int same = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string now = places(Visible());
            if (now != firstPlaces) {
                if (moved.empty() || moved.back() != now) {
                    moved.push_back(now);
                }
                same = 0;
            } else {
                ++same;
            }
            return same >= 60 &&
                   program_->Log().find("device bar shown: 4 devices") != std::string::npos;
        },
        60))
        << "the bar did not settle: " << program_->Log();
    for (const std::string& m : moved) {
        ADD_FAILURE() << "an entry moved: " << firstPlaces << "became " << m;
    }
    Shoot("program_device_bar_settled.png");
}

// Without a device the program knows (a device of no model it knows is plugged), the no-device
// screen shows and previous and next are not drawn; they stay hidden.
TEST_F(KorvaneDeviceBar, WithoutADeviceThePreviousAndNextButtonsAreHidden) {
    ASSERT_NO_FATAL_FAILURE(
        Launch(R"({"devices":[{"model":"plain","vid":1,"pid":1,"port":1,"interfaces":[]}]})"));
    EXPECT_TRUE(WaitFor([&] { return NoArrowDrawn(); }, 20));
    EXPECT_FALSE(WaitFor([&] { return !NoArrowDrawn() || !Visible().empty(); }, 3))
        << "an arrow or an entry showed: " << Kinds();
    Shoot("program_device_bar_no_device.png");
}

}  // namespace
