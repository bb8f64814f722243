// The device pages of the real program as a user walks them, through the X server: a keyboard, a
// mouse, a mouse pad and a headset on the simulated bus. Each device page has one row of tabs,
// the current page's tab highlighted and no other row of tabs on the screen; a click on each tab
// of the row shows that tab's page, the row holds exactly the pages the device has, and a click
// on the first tab brings the lighting page back. On the keyboard, a key given a mouse button's
// function names that function on the picture, and "Save to device" says the keys were saved.
// Every page is saved as a picture, in English and in Chinese, and so is the screen shown while
// no device is there.
#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers.
#include "tests/mainwnd/ProgramScreen.h"
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using namespace onscreen;
using xscreen::Picture;

constexpr std::uint32_t kAccent = 0xE0462F;        // a selected tab
constexpr std::uint32_t kFunctionText = 0xFFC36B;  // a key's new function on the picture
// How near a pixel comes to that colour to count: a long name is set in a smaller face, whose
// thin, smoothed strokes seldom reach the full colour.
constexpr int kFunctionTextWithin = 80;
constexpr std::uint32_t kSavedText = 0x6BD58B;  // "saved to the device"
constexpr std::uint32_t kListText = 0xD0D4DB;   // an item of an open list
constexpr std::uint32_t kListHot = 0x343A46;    // an item of an open list under the pointer

// A device of the walk: its icon in the device bar, its model name in the log, and the function
// group of each tab of its row, in order.
struct DeviceWalk {
    const char* name;
    std::vector<const char*> icons;  // any of these
    const char* model;
    std::vector<int> groups;
};

const std::vector<DeviceWalk>& Walks() {
    static const std::vector<DeviceWalk> walks = {
        {"keyboard", {"kb"}, "keyboard_T410_US", {1, 2, 3, 4}},
        {"mouse", {"ms"}, "mouse", {1, 2, 3, 4, 5}},
        {"pad", {"hard_mp", "soft_mp"}, "MousePad", {1}},
        {"headset", {"hd"}, "HD", {1, 6, 7, 8}},
    };
    return walks;
}

fs::path WriteDevices(const fs::path& root, const std::string& list) {
    const fs::path devices = root / "devices.json";
    std::ofstream(devices) << R"({"devices":[)" << list << "]}";
    return devices;
}

// Firmware as new as any update program, so no update question comes up.
std::string EveryKind() {
    return R"({"model":"keyboard","port":1,"version":65535},)"
           R"({"model":"mouse_receiver","port":2,"version":65535},)"
           R"({"model":"mousepad","port":3,"version":65535},)"
           R"({"model":"headset","port":4,"version":65535})";
}

RECT Whole(Display* display) {
    return RECT{0, 0, DisplayWidth(display, DefaultScreen(display)),
                DisplayHeight(display, DefaultScreen(display))};
}

bool Near(std::uint32_t a, std::uint32_t b, int within) {
    return xscreen::Distance(a, b) <= within;
}

// Solid blocks of the selected tabs' colour the size of a tab (its edges whole; the caption sits
// inside). The old second row of tabs had such a block too.
std::vector<RECT> TabBlocks(const Picture& s) {
    std::vector<RECT> found;
    for (int y = 1; y + 30 < s.h; ++y) {
        for (int x = 1; x + 80 < s.w; ++x) {
            if (!Near(s.At(x, y), kAccent, 12) || Near(s.At(x - 1, y), kAccent, 12) ||
                Near(s.At(x, y - 1), kAccent, 12)) {
                continue;
            }
            int w = 0;
            while (x + w < s.w && Near(s.At(x + w, y), kAccent, 12)) {
                ++w;
            }
            int h = 0;
            while (y + h < s.h && Near(s.At(x, y + h), kAccent, 12)) {
                ++h;
            }
            if (w >= 90 && w <= 130 && h >= 34 && h <= 44 &&
                Near(s.At(x + w - 1, y + h - 1), kAccent, 12)) {
                found.push_back(RECT{x, y, x + w, y + h});
            }
        }
    }
    return found;
}

int CountNear(const Picture& s, const RECT& r, std::uint32_t colour, int within) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min<int>(s.h, r.bottom); ++y) {
        for (int x = std::max(0, static_cast<int>(r.left)); x < std::min<int>(s.w, r.right); ++x) {
            n += Near(s.At(x, y), colour, within) ? 1 : 0;
        }
    }
    return n;
}

// The open drop-down list: the tallest shown window the window manager does not manage (not a
// tip; empty: none). A list opens below its combo, or above it where the screen has no room below.
RECT OpenList(Display* d) {
    RECT out{};
    for (const RECT& r : onscreen::ShownPopups(d)) {
        if (r.bottom - r.top > out.bottom - out.top) {
            out = r;
        }
    }
    return out;
}

// Whether a combo shows whole in a rectangle of the screen: the two sides of its frame, each a
// line of one colour unlike what is beside it. The key page shows its combos only once a key is
// chosen (and the button combo once the function is a mouse button); before, a description may
// stand where they go, and a click there opens nothing.
bool ShowsCombo(Display* d, const RECT& r) {
    const Picture s = xscreen::Grab(d, RECT{r.left - 2, r.top, r.right + 2, r.bottom});
    auto side = [&s](int x, int beside) {
        const std::uint32_t c = s.At(x, 3);
        for (int y = 3; y < s.h - 3; ++y) {
            if (s.At(x, y) != c) {
                return false;
            }
        }
        return xscreen::Distance(c, s.At(beside, s.h / 2)) > 24;
    };
    return s.w > 4 && s.h > 6 && side(2, 0) && side(s.w - 3, s.w - 1);
}

// Clicks the row of an open list whose top is given, once the program shows that row lit under
// the pointer: the list then takes the pointer's input (its window laid out and shown, the press
// on the combo that opened it over), and the click picks the row.
void ClickListRow(Display* d, const RECT& list, int rowTop) {
    const int x = list.left + 60;
    const int y = rowTop + 13;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(WaitFor(
        [&] {
            const Picture s = xscreen::Grab(d, RECT{list.left, rowTop, list.left + 4, rowTop + 26});
            return Near(s.At(2, 13), kListHot, 12);
        },
        20))
        << "the row at " << rowTop << " of the open list does not light under the pointer";
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    xscreen::PumpFor(30);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The program's window on the screen as the walk drives it.
class Walker {
public:
    Walker(Display* display, const fs::path& log, std::string language)
        : display_(display), log_(log), language_(std::move(language)) {}

    // The pointer rests on the window's title, where it lights nothing up.
    void Rest() {
        XTestFakeMotionEvent(display_, -1, restX_, restY_, CurrentTime);
        XFlush(display_);
        xscreen::PumpFor(150);
    }
    Picture Screen() { return xscreen::Grab(display_, Whole(display_)); }
    void Save(const std::string& name) {
        onscreen::SavePng(Screen(), onscreen::ShotPath("MAINWND_SHOTS", language_ + "_" + name));
    }

    // The only tab block on the screen, waiting for it to be at least at left; empty when there
    // is none or more than one.
    bool OneTab(RECT* tab, int left = -1) {
        std::vector<RECT> blocks;
        const bool one = WaitFor(
            [&] {
                blocks = TabBlocks(Screen());
                return blocks.size() == 1 && blocks[0].left >= left;
            },
            20);
        if (one) {
            *tab = blocks[0];
            if (restY_ == 0) {
                restX_ = blocks[0].left + 40;
                restY_ = blocks[0].top - 180;  // the title bar, above the device bar
            }
        }
        EXPECT_EQ(1u, blocks.size()) << "tab blocks on the screen";
        return one;
    }

    // The pictures of the device's entry in the device bar, in every state.
    static std::vector<std::string> EntryIcons(const DeviceWalk& d) {
        std::vector<std::string> files;
        for (const char* icon : d.icons) {
            for (const char* state : {"_device_normal.png", "_device_synchro_normal.png",
                                      "_device_selected.png", "_device_synchro_selected.png"}) {
                files.push_back(std::string(icon) + state);
            }
        }
        return files;
    }

    // Whether the device's entry shows in the device bar, waiting up to seconds.
    bool EntryShown(const DeviceWalk& d, int seconds) {
        std::string which;
        return FindAnyIcon(EntryIcons(d), seconds, &which).x >= 0;
    }

    // Where every entry of the walk's devices stands in the row, in one picture of it: each
    // icon's place and file, left to right.
    std::string RowNow(const RECT& row) {
        const Picture s = xscreen::Grab(display_, row);
        std::vector<std::pair<int, std::string>> found;
        for (const DeviceWalk& d : Walks()) {
            for (const std::string& f : EntryIcons(d)) {
                cairo_surface_t* icon = cairo_image_surface_create_from_png(
                    (core::InstallDir() / "skin" / "common" / "device_ico" / f).c_str());
                if (cairo_surface_status(icon) == CAIRO_STATUS_SUCCESS) {
                    cairo_surface_flush(icon);
                    for (const POINT& p : onscreen::FindPictures(s, icon)) {
                        found.emplace_back(row.left + p.x, f);
                    }
                }
                cairo_surface_destroy(icon);
            }
        }
        std::sort(found.begin(), found.end());
        std::string out;
        for (const auto& [x, f] : found) {
            out += f + "@" + std::to_string(x) + " ";
        }
        return out;
    }

    // Whether the program has said that its device bar shows its devices: the bar lays its
    // entries out anew while devices come and connect, and holds them back until they have.
    bool BarShown(int seconds) {
        return WaitFor(
            [&] { return ReadText(log_).find("device bar shown: ") != std::string::npos; },
            seconds);
    }

    // Whether a picture of the bar's row (RowNow) holds an entry of every device of the walk.
    static bool EveryEntryIn(const std::string& row) {
        return std::all_of(Walks().begin(), Walks().end(), [&](const DeviceWalk& d) {
            const std::vector<std::string> icons = EntryIcons(d);
            return std::any_of(icons.begin(), icons.end(), [&](const std::string& f) {
                return row.find(f + "@") != std::string::npos;
            });
        });
    }

    // Selects the device of the walk through its entry in the device bar. The entry is clicked
    // once the bar holds its devices for good: the program has said that its bar shows them, and
    // the row shows an entry of every device of the walk (the bar lays its entries out anew while
    // devices come and connect, and a click made before would land on another entry). The
    // pointer rests on the title before the look and after the click, so nothing shows hovered.
    bool SelectDevice(const DeviceWalk& d) {
        Rest();
        std::string which;
        POINT at = FindAnyIcon(EntryIcons(d), 60, &which);
        if (at.x < 0) {
            ADD_FAILURE() << "the " << d.name << "'s entry is not on the screen";
            return false;
        }
        const RECT row{0, at.y, Whole(display_).right, at.y + 48};
        if (!BarShown(60)) {
            ADD_FAILURE() << "the program never said its bar shows its devices";
            return false;
        }
        std::string bar;
        if (!WaitFor(
                [&] {
                    bar = RowNow(row);
                    return EveryEntryIn(bar);
                },
                60)) {
            ADD_FAILURE() << "the bar does not show every device: " << bar;
            return false;
        }
        at = FindAnyIcon(EntryIcons(d), 0, &which, row);
        if (at.x < 0) {
            ADD_FAILURE() << "the " << d.name << "'s entry is not in the bar: " << bar;
            return false;
        }
        xscreen::ClickAt(display_, at.x + 24, at.y + 24);
        Rest();
        const std::string icon = which.substr(0, which.find("_device_"));
        if (FindAnyIcon({icon + "_device_selected.png", icon + "_device_synchro_selected.png"}, 20,
                        &which, RECT{at.x, at.y, at.x + 48, at.y + 48})
                .x == at.x) {
            return true;
        }
        Save(std::string(d.name) + "_not_selected.png");
        ADD_FAILURE() << "the " << d.name << "'s entry was not selected: clicked at " << at.x + 24
                      << " in " << bar << "; then " << RowNow(row);
        return false;
    }

    // Where the first of the device icons shows within an area (the screen), waiting up to
    // seconds; which names it. {-1, -1} when none does.
    POINT FindAnyIcon(const std::vector<std::string>& files, int seconds, std::string* which,
                      RECT area = RECT{}) {
        if (DuiLib::IsRectEmpty(area)) {
            area = Whole(display_);
        }
        std::vector<cairo_surface_t*> icons;
        for (const std::string& f : files) {
            icons.push_back(cairo_image_surface_create_from_png(
                (core::InstallDir() / "skin" / "common" / "device_ico" / f).c_str()));
            cairo_surface_flush(icons.back());
        }
        POINT at{-1, -1};
        WaitFor(
            [&] {
                const Picture s = xscreen::Grab(display_, area);
                for (std::size_t i = 0; i < icons.size(); ++i) {
                    if (cairo_surface_status(icons[i]) != CAIRO_STATUS_SUCCESS) {
                        continue;
                    }
                    const POINT p = FindPicture(s, icons[i]);
                    if (p.x >= 0) {
                        at = POINT{area.left + p.x, area.top + p.y};
                        *which = files[i];
                        return true;
                    }
                }
                return false;
            },
            seconds);
        for (cairo_surface_t* icon : icons) {
            cairo_surface_destroy(icon);
        }
        return at;
    }

    // Walks the device's row: from its first tab to the right, each click shows the next tab's
    // page, and a click past the last tab changes nothing; then the first tab again.
    void WalkTabs(const DeviceWalk& d) {
        SCOPED_TRACE(d.name);
        Rest();
        RECT first{};
        ASSERT_TRUE(OneTab(&first)) << "no single highlighted tab on the " << d.name << "'s page";
        Save(std::string(d.name) + "_1.png");
        RECT tab = first;
        for (std::size_t i = 1; i <= d.groups.size(); ++i) {
            const bool past = i == d.groups.size();
            const std::string line =
                "function page " + std::to_string(past ? 0 : d.groups[i]) + " of " + d.model + "\n";
            const int before = Occurrences(ReadText(log_), line);
            // The next tab is clicked once the program shows its caption beside the highlighted
            // one; past the last tab there is nothing to wait for.
            ASSERT_TRUE(past || NextTabShown(tab)) << "tab " << i + 1 << " does not show";
            xscreen::ClickAt(display_, tab.right + 22, (tab.top + tab.bottom) / 2);
            Rest();
            if (past) {
                xscreen::PumpFor(800);
                RECT still{};
                ASSERT_TRUE(OneTab(&still));
                EXPECT_EQ(tab.left, still.left) << "a click past the last tab moved the selection";
                break;
            }
            EXPECT_TRUE(WaitFor([&] { return Occurrences(ReadText(log_), line) > before; }, 20))
                << "tab " << i + 1 << " did not show page " << d.groups[i];
            RECT next{};
            ASSERT_TRUE(OneTab(&next, tab.right)) << "tab " << i + 1 << " is not highlighted";
            EXPECT_EQ(first.top, next.top) << "the tabs are not one row";
            Save(std::string(d.name) + "_" + std::to_string(i + 1) + ".png");
            tab = next;
        }
        const std::string back = "function page 1 of " + std::string(d.model) + "\n";
        const int before = Occurrences(ReadText(log_), back);
        ASSERT_TRUE(programscreen::ShowsDrawing(
            display_, RECT{first.left + 4, first.top + 4, first.right - 4, first.bottom - 4}))
            << "the first tab does not show";
        xscreen::ClickAt(display_, first.left + 20, (first.top + first.bottom) / 2);
        Rest();
        if (d.groups.size() > 1) {
            EXPECT_TRUE(WaitFor([&] { return Occurrences(ReadText(log_), back) > before; }, 20));
        }
        // The log may tell of the page before the row is drawn again.
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::vector<RECT> blocks = TabBlocks(Screen());
                return blocks.size() == 1 && blocks[0].left == first.left;
            },
            20))
            << "the first tab is not highlighted again";
    }

    // Whether the program shows a tab's caption right of a highlighted tab (waiting for it).
    bool NextTabShown(const RECT& tab) {
        return programscreen::ShowsDrawing(
            display_, RECT{tab.right + 4, tab.top + 4, tab.right + 80, tab.bottom - 4});
    }

    int restX_ = 0;
    int restY_ = 0;

private:
    Display* display_;
    fs::path log_;
    std::string language_;
};

// A key's place in the full-size keyboard's key picture (the key tab's US picture) and the
// picture's height, as the installed skin lays them out.
bool KeyInSkin(int key, RECT* pos, int* pictureHeight) {
    const std::string page =
        ReadText(core::InstallDir() / "skin" / "XML" / "DeviceXml" / "keyboarddevice.xml");
    std::smatch m;
    if (!std::regex_search(page, m,
                           std::regex(R"re(name="keyboard_device_key_layout" height="(\d+)")re"))) {
        return false;
    }
    *pictureHeight = std::stoi(m[1]);
    const std::size_t picture = page.find("name=\"keyboard_device_key_light_3\"");
    if (picture == std::string::npos) {
        return false;
    }
    const std::string rest = page.substr(picture);
    const std::regex button("name=\"key_" + std::to_string(key) +
                            R"re(" [^>]*pos="(\d+),(\d+),(\d+),(\d+)")re");
    if (!std::regex_search(rest, m, button)) {
        return false;
    }
    *pos = RECT{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    return true;
}

// Walks every device of every kind; in English also changes a key.
void WalkEveryPage(const std::string& language) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    testenv::TempXdg xdg;
    if (language == "cn") {
        ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 2052));
    }
    const fs::path log = xdg.Root() / "korvane.log";
    RunningProgram program(WriteDevices(xdg.Root(), EveryKind()), log);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor([&] { return ReadText(log).find("软件标示 ") != std::string::npos; }, 60))
        << ReadText(log);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    Walker walk(display, log, language);
    // The walk starts once the bar holds every device (and each selection waits for the program to
    // say that its bar shows them).
    for (const DeviceWalk& d : Walks()) {
        ASSERT_TRUE(walk.EntryShown(d, 60)) << "the " << d.name << " does not show in the bar";
    }
    for (const DeviceWalk& d : Walks()) {
        ASSERT_TRUE(walk.SelectDevice(d)) << "the " << d.name << "'s entry cannot be selected";
        walk.WalkTabs(d);
        if (::testing::Test::HasFatalFailure()) {
            break;
        }
    }

    if (!::testing::Test::HasFatalFailure()) {
        SCOPED_TRACE("a changed key");
        ASSERT_TRUE(walk.SelectDevice(Walks()[0]));
        walk.Rest();
        RECT lighting{};
        ASSERT_TRUE(walk.OneTab(&lighting));
        // The key tab, then Caps Lock (key 63) on the picture below the page's profile bar.
        ASSERT_TRUE(walk.NextTabShown(lighting)) << "the key tab does not show";
        xscreen::ClickAt(display, lighting.right + 22, (lighting.top + lighting.bottom) / 2);
        walk.Rest();
        RECT keysTab{};
        ASSERT_TRUE(walk.OneTab(&keysTab, lighting.right));
        RECT key{};
        int pictureHeight = 0;
        ASSERT_TRUE(KeyInSkin(63, &key, &pictureHeight));
        const POINT page{lighting.left - 12, lighting.top - 4};  // the tab's inset in the bar
        const POINT picture{page.x, page.y + 44};
        key = RECT{key.left + picture.x, key.top + picture.y, key.right + picture.x,
                   key.bottom + picture.y};
        // The key is clicked once the program shows it on the key page's picture.
        ASSERT_TRUE(programscreen::ShowsDrawing(display, key)) << "Caps Lock does not show";
        EXPECT_EQ(0, CountNear(walk.Screen(), key, kFunctionText, kFunctionTextWithin))
            << "Caps Lock names a function before it has one";
        xscreen::ClickAt(display, (key.left + key.right) / 2, (key.top + key.bottom) / 2);
        walk.Rest();
        // The function combo: its list marks the function shown (the key's own); the next item
        // is the mouse button. It is clicked once the program shows the key chosen (framed in the
        // accent) and the combo below the picture.
        const int pageTop = picture.y + pictureHeight;
        const RECT function{page.x + 116, pageTop + 6, page.x + 336, pageTop + 34};
        ASSERT_TRUE(WaitFor(
            [&] {
                return CountNear(walk.Screen(), key, kAccent, 12) >= 20 &&
                       ShowsCombo(display, function);
            },
            30))
            << "Caps Lock is not shown chosen with its function combo";
        xscreen::ClickAt(display, function.left + 60, (function.top + function.bottom) / 2);
        // The list marks the function shown (the key's own); the next item is the mouse button.
        RECT list{};
        std::vector<RECT> marked;
        ASSERT_TRUE(WaitFor(
            [&] {
                list = OpenList(display);
                if (list.bottom <= list.top) {
                    return false;
                }
                const Picture s = walk.Screen();
                marked.clear();
                const int x = list.left + 8;
                // An item's top edge: the list's own, or where the marked colour begins in it.
                for (int y = std::max(1, int(list.top)); y + 20 < list.bottom; ++y) {
                    if (Near(s.At(x, y), kAccent, 12) &&
                        (y == list.top || !Near(s.At(x, y - 1), kAccent, 12)) &&
                        Near(s.At(x, y + 20), kAccent, 12)) {
                        marked.push_back(RECT{list.left, y, list.right, y + 26});
                    }
                }
                return marked.size() == 1;
            },
            30))
            << "the function list did not open (list " << list.left << "," << list.top << " to "
            << list.right << "," << list.bottom << ", " << marked.size() << " marked)";
        onscreen::SavePng(walk.Screen(),
                          onscreen::ShotPath("MAINWND_SHOTS", language + "_key_function_list.png"));
        ClickListRow(display, list, marked[0].top + 26);
        walk.Rest();
        // The mouse button combo of that function; its first item is the left button. It is
        // clicked once the program shows it where the function's description stood.
        const RECT button{page.x + 116, pageTop + 48, page.x + 336, pageTop + 76};
        ASSERT_TRUE(WaitFor([&] { return ShowsCombo(display, button); }, 30))
            << "the button combo does not show";
        xscreen::ClickAt(display, button.left + 60, (button.top + button.bottom) / 2);
        ASSERT_TRUE(WaitFor(
            [&] {
                list = OpenList(display);
                return list.bottom > list.top &&
                       CountNear(walk.Screen(),
                                 RECT{list.left, list.top, list.right, list.top + 26}, kListText,
                                 40) > 8;
            },
            30))
            << "the button list did not open";
        ClickListRow(display, list, list.top);
        walk.Rest();
        EXPECT_TRUE(WaitFor(
            [&] { return CountNear(walk.Screen(), key, kFunctionText, kFunctionTextWithin) > 8; },
            10))
            << "Caps Lock does not name its new function (key " << key.left << "," << key.top
            << " to " << key.right << "," << key.bottom << ": "
            << CountNear(walk.Screen(), key, kFunctionText, kFunctionTextWithin)
            << " pixels of its colour)";
        walk.Save("keyboard_changed_key.png");
        // "Save to device", at the right end of the key page's buttons.
        const RECT save{page.x + 844, pageTop + 134, page.x + 984, pageTop + 166};
        // It is clicked once the program shows it enabled by the change: in the accent.
        ASSERT_TRUE(WaitFor(
            [&] {
                return CountNear(walk.Screen(), save, kAccent, 12) >
                       (save.right - save.left) * (save.bottom - save.top) / 2;
            },
            30))
            << "\"Save to device\" is not shown enabled";
        xscreen::ClickAt(display, (save.left + save.right) / 2, (save.top + save.bottom) / 2);
        walk.Rest();
        const RECT buttons{page.x + 16, save.top, save.left, save.bottom};
        EXPECT_TRUE(
            WaitFor([&] { return CountNear(walk.Screen(), buttons, kSavedText, 30) > 8; }, 10))
            << "the save says nothing";
        walk.Save("keyboard_saved_keys.png");
        // The key list the program saved holds Caps Lock's new function: the left button.
        const fs::path modelDir = xdg.Root() / "data" / "VANTREL Keyboards RQ" / "keyboard_T410_US";
        bool stored = false;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(modelDir, ec)) {
            Json::Value root;
            if (f.path().extension() == ".Json" && Json::Reader().parse(ReadText(f.path()), root) &&
                root.isObject() && root["Device"].isArray() && !root["Device"].empty() &&
                root["Device"][0]["KeyList"].isArray() &&
                root["Device"][0]["KeyList"].size() > 63) {
                stored =
                    stored || root["Device"][0]["KeyList"][63]["Assignment"].asInt() == 0x100100;
            }
        }
        EXPECT_TRUE(stored) << "Caps Lock's new function is not in the profile";
    }
    XCloseDisplay(display);
}

TEST(KorvanePages, EveryTabOfEveryDeviceShowsItsPageInEnglish) {
    WalkEveryPage("en");
}

TEST(KorvanePages, EveryTabOfEveryDeviceShowsItsPageInChinese) {
    WalkEveryPage("cn");
}

// With no device the window shows its no-device screen and nothing of a device page through it:
// the content area is the screen's colour wherever the screen's texts and button are not.
void NoDeviceScreen(const std::string& language) {
    onscreen::RequireDisplay();
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    testenv::TempXdg xdg;
    if (language == "cn") {
        ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 2052));
    }
    const fs::path log = xdg.Root() / "korvane.log";
    // A device of no model the program knows: the bus is not empty, so no default set is
    // plugged, and nothing shows in the device bar.
    RunningProgram program(
        WriteDevices(xdg.Root(), R"({"model":"plain","vid":1,"pid":1,"port":1,"interfaces":[]})"),
        log);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor([&] { return ReadText(log).find("软件标示 ") != std::string::npos; }, 60))
        << ReadText(log);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    // The screen's own colour fills the content area: find its rows, then count what else shows
    // there.
    constexpr std::uint32_t kScreen = 0x16161A;
    Picture s;
    RECT area{};
    ASSERT_TRUE(WaitFor(
        [&] {
            s = xscreen::Grab(display, Whole(display));
            area = RECT{s.w, s.h, 0, 0};
            for (int y = 0; y < s.h; ++y) {
                for (int x = 0; x < s.w; ++x) {
                    if (s.At(x, y) == kScreen) {
                        area.left = std::min<LONG>(area.left, x);
                        area.top = std::min<LONG>(area.top, y);
                        area.right = std::max<LONG>(area.right, x + 1);
                        area.bottom = std::max<LONG>(area.bottom, y + 1);
                    }
                }
            }
            return area.right - area.left > 900 && area.bottom - area.top > 400;
        },
        30))
        << "the no-device screen does not fill the page area";
    onscreen::SavePng(s, onscreen::ShotPath("MAINWND_SHOTS", language + "_no_device.png"));
    // Outside the band of its texts and button (the middle fifth), the screen is plain.
    const int band = (area.bottom - area.top) / 5;
    const int mid = (area.top + area.bottom) / 2;
    int stray = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        if (y > mid - band && y < mid + band) {
            continue;
        }
        for (int x = area.left; x < area.right; ++x) {
            stray += s.At(x, y) != kScreen ? 1 : 0;
        }
    }
    EXPECT_EQ(0, stray) << "something shows through the no-device screen";
    XCloseDisplay(display);
}

TEST(KorvanePages, TheNoDeviceScreenHidesThePagesInEnglish) {
    NoDeviceScreen("en");
}

TEST(KorvanePages, TheNoDeviceScreenHidesThePagesInChinese) {
    NoDeviceScreen("cn");
}

}  // namespace
