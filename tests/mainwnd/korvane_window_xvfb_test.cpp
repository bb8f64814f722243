// End to end: the real program on a 1920 x 1080 screen of its own (where it runs at 144 DPI) under
// a window manager that offers no tray, driven through the X server as a user drives it, in
// English and in Chinese:
// - The main window maps once, at its size and place: from its creation on, the X server never
//   shows it at another size, and it is mapped a single time before the user sees it.
// - The mouse's Keys page opens on the picture of its buttons, also after the lights picture was
//   chosen on the Lighting page, and a click on a button there opens its assignment.
// - "Hide window" on the no-device screen minimises the window when there is no tray: the window
//   manager keeps it iconic and brings it back.
// - The settings window and the About window are named in the window list as their headings say,
//   in the user's language; the About window opens at the program's scale (one and a half times
//   its size at 96 DPI), draws no minimise or maximise button and asks the window manager to
//   offer neither.
// Every state shown is saved as a picture.
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages/AboutWnd.h"
#include "platform/ui/UIResource.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/ProgramScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using namespace programscreen;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The main window at 144 DPI.
constexpr int kWidth = 1500;
constexpr int kHeight = 960;

// A window's UTF-8 text property ("" when it has none).
std::string TextOf(Display* d, Window w, const char* name) {
    onscreen::TolerateWindowsThatGo();
    std::string out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (format == 8) {
            out.assign(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
    }
    return out;
}

// A window's WM_NAME as UTF-8, whatever encoding the property is in ("" when it has none).
std::string WmNameOf(Display* d, Window w) {
    onscreen::TolerateWindowsThatGo();
    std::string out;
    XTextProperty prop{};
    if (XGetWMName(d, w, &prop) == 0) {
        return out;
    }
    if (prop.encoding == XInternAtom(d, "UTF8_STRING", False)) {
        out.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
    } else {
        // Latin-1 (STRING) or compound text.
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(d, &prop, &list, &count) == Success && count > 0) {
            out = list[0];
        }
        if (list != nullptr) {
            XFreeStringList(list);
        }
    }
    XFree(prop.value);
    return out;
}

// The About window's size at 96 DPI, built here with the program's skin.
SIZE AboutSizeAt96() {
    pages::CAboutWnd about;
    if (about.Create(nullptr, L"", DuiLib::WS_POPUP, DuiLib::WS_EX_TOOLWINDOW) == nullptr) {
        return SIZE{};
    }
    RECT rc{};
    DuiLib::GetWindowRect(about.GetHWND(), &rc);
    about.DestroyWindow();
    msg::PumpMessages();
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// The names of the actions the window manager offers for a window.
std::vector<std::string> AllowedActions(Display* d, Window w) {
    std::vector<std::string> out;
    for (unsigned long atom : LongsOf(d, w, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        if (char* name = XGetAtomName(d, static_cast<Atom>(atom))) {
            out.emplace_back(name);
            XFree(name);
        }
    }
    return out;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The language file's text of a key.
std::wstring LanguageText(const std::string& language, const wchar_t* key) {
    auto* res = DuiLib::CResourceManager::GetInstance();
    res->LoadLanguage(language == "cn" ? L"lan_cn.xml" : L"lan_en.xml");
    return res->GetText(key);
}

fs::path WriteDevices(const fs::path& root, const std::string& list) {
    const fs::path devices = root / "devices.json";
    std::ofstream(devices) << R"({"devices":[)" << list << "]}";
    return devices;
}

// What the X server reported of one top-level window from its creation on.
struct Seen {
    int width = 0;
    int height = 0;
    int x = 0;  // on the root, while the window is the root's child
    int y = 0;
    bool reparented = false;
    std::vector<SIZE> maps;          // its size at each MapNotify
    std::vector<SIZE> sizes;         // every size it had, in order
    std::vector<POINT> placesAtMap;  // where it stood on the root at each map (before a frame)
};

class KorvaneWindow : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        language_ = GetParam();
        ASSERT_NO_FATAL_FAILURE(
            OpenOwnScreen(kScreenWidth, kScreenHeight, language_, &screen_, &display_, &wm_));
        log_ = xdg_->Root() / "korvane.log";
    }
    void TearDown() override {
        program_.reset();
        replica_.reset();
        replicaXdg_.reset();
        CloseOwnScreen(&screen_, wm_);
    }

    // Starts the program (devices: a devices file; empty: the set it plugs by itself) and waits
    // for its main window, managed and at its size.
    void Start(const fs::path& devices = {}) {
        program_ = std::make_unique<RunningProgram>(devices, log_);
        ASSERT_TRUE(program_->Started());
        WaitForWindow();
    }
    void WaitForWindow() {
        ASSERT_TRUE(program_->WaitForLog("软件标示 ", 90)) << program_->Log();
        ASSERT_TRUE(WaitFor(
            [&] {
                window_ = ProgramWindow(display_, program_->Pid());
                const RECT r = window_ != 0 ? ScreenRect(display_, window_) : RECT{};
                return window_ != 0 && Viewable(display_, window_) &&
                       WmState(display_, window_) == 1 && r.right - r.left == kWidth;
            },
            30))
            << "no main window of " << kWidth << " pixels";
    }
    // The same window built here, for where the program's controls are.
    void BuildReplica() {
        replicaXdg_ = std::make_unique<testenv::TempXdg>();
        replica_ = std::make_unique<Replica>();
        std::string why;
        ASSERT_TRUE(replica_->Build(kWidth, kHeight, RECT{0, 0, kScreenWidth, kScreenHeight}, &why))
            << why;
        if (language_ == "cn") {
            replica_->Main().ApplyLanguage(0);
        }
    }
    RECT WindowRect() { return ScreenRect(display_, window_); }
    // A click on a control in the program, where the window built here shows it, once the
    // program shows it as it is drawn here; with both, the window built here takes it too. The
    // pointer then rests on the title while the program paints.
    void ClickOn(const wchar_t* name, bool both = true) {
        const RECT c = replica_->Where(name);
        ASSERT_FALSE(DuiLib::IsRectEmpty(c)) << Utf8(name) << " does not show here";
        ASSERT_TRUE(ClickWhenShown(display_, window_, c, xscreen::Drawn(replica_->Hwnd()).Part(c)))
            << "the program does not show " << Utf8(name) << " as it is drawn here";
        if (both) {
            replica_->Click(name);
        }
        Rest();
    }
    void Rest() {
        PointerToTitle(display_, WindowRect());
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    // The program shows a control's rectangle as the window built here draws it.
    bool ShowsAsHere(const wchar_t* name) {
        const RECT rc = replica_->Where(name);
        const xscreen::Picture want = xscreen::Drawn(replica_->Hwnd()).Part(rc);
        return WaitFor([&] { return ShowsAsDrawn(display_, window_, rc, want); }, 20);
    }
    void SaveScreen(const std::string& name) {
        onscreen::SavePng(xscreen::Grab(display_, RECT{0, 0, kScreenWidth, kScreenHeight}),
                          onscreen::ShotPath("MAINWND_SHOTS", "window_" + language_ + "_" + name));
    }
    Window WaitForOtherWindow() {
        return programscreen::WaitForOtherWindow(display_, program_->Pid(), window_, 20);
    }

    std::unique_ptr<testenv::TempXdg> xdg_ = std::make_unique<testenv::TempXdg>();
    std::string language_;
    std::unique_ptr<OwnDisplay> screen_;
    Display* display_ = nullptr;
    pid_t wm_ = -1;
    fs::path log_;
    std::unique_ptr<RunningProgram> program_;
    Window window_ = 0;
    std::unique_ptr<testenv::TempXdg> replicaXdg_;
    std::unique_ptr<Replica> replica_;
};

TEST_P(KorvaneWindow, TheMainWindowMapsOnceAtItsSizeAndPlace) {
    // Every top-level window is watched from its creation: its size and place as they change,
    // and each time it is mapped.
    const Window root = DefaultRootWindow(display_);
    XSelectInput(display_, root, SubstructureNotifyMask);
    XSync(display_, False);
    program_ = std::make_unique<RunningProgram>(fs::path(), log_);
    ASSERT_TRUE(program_->Started());
    std::map<Window, Seen> seen;
    auto note = [&](Seen& s, int w, int h) {
        s.width = w;
        s.height = h;
        if (s.sizes.empty() || s.sizes.back().cx != w || s.sizes.back().cy != h) {
            s.sizes.push_back(SIZE{w, h});
        }
    };
    auto read = [&] {
        while (XPending(display_) > 0) {
            XEvent e{};
            XNextEvent(display_, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
                const Window w = e.xcreatewindow.window;
                Seen& s = seen[w];
                note(s, e.xcreatewindow.width, e.xcreatewindow.height);
                s.x = e.xcreatewindow.x;
                s.y = e.xcreatewindow.y;
                XSelectInput(display_, w, StructureNotifyMask);
                // What changed before the window was watched.
                XWindowAttributes a{};
                if (XGetWindowAttributes(display_, w, &a)) {
                    note(s, a.width, a.height);
                    if (!s.reparented) {
                        s.x = a.x;
                        s.y = a.y;
                    }
                }
            } else if (e.type == ConfigureNotify && seen.count(e.xconfigure.window) != 0 &&
                       e.xconfigure.event == e.xconfigure.window) {
                Seen& s = seen[e.xconfigure.window];
                note(s, e.xconfigure.width, e.xconfigure.height);
                if (!s.reparented && !e.xconfigure.send_event) {
                    s.x = e.xconfigure.x;
                    s.y = e.xconfigure.y;
                }
            } else if (e.type == ReparentNotify && seen.count(e.xreparent.window) != 0 &&
                       e.xreparent.event == e.xreparent.window) {
                seen[e.xreparent.window].reparented = e.xreparent.parent != root;
            } else if (e.type == MapNotify && seen.count(e.xmap.window) != 0 &&
                       e.xmap.event == e.xmap.window) {
                Seen& s = seen[e.xmap.window];
                s.maps.push_back(SIZE{s.width, s.height});
                s.placesAtMap.push_back(POINT{s.x, s.y});
            }
        }
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            read();
            window_ = ProgramWindow(display_, program_->Pid());
            return window_ != 0 && Viewable(display_, window_) && WmState(display_, window_) == 1;
        },
        90))
        << ReadText(log_);
    // The program goes on after it shows the window (pages, the refit of its scale): a while
    // longer, nothing changes.
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        read();
    }
    ASSERT_EQ(seen.count(window_), 1u) << "the window was not seen created";
    const Seen& s = seen[window_];
    ASSERT_EQ(s.maps.size(), 1u) << "mapped more than once";
    EXPECT_EQ(s.maps[0].cx, kWidth) << "mapped at another width";
    EXPECT_EQ(s.maps[0].cy, kHeight) << "mapped at another height";
    // Sizes it had before it was mapped do not show; after it, none but its own.
    std::string sizes;
    for (const SIZE& z : s.sizes) {
        sizes += std::to_string(z.cx) + "x" + std::to_string(z.cy) + " ";
    }
    EXPECT_EQ(s.sizes.back().cx, kWidth) << sizes;
    EXPECT_EQ(s.sizes.back().cy, kHeight) << sizes;
    // It asked for its place, centred on the screen, before it was mapped.
    EXPECT_EQ(s.placesAtMap[0].x, (kScreenWidth - kWidth) / 2);
    EXPECT_EQ(s.placesAtMap[0].y, (kScreenHeight - kHeight) / 2);
    const RECT r = WindowRect();
    EXPECT_EQ(r.right - r.left, kWidth);
    EXPECT_EQ(r.bottom - r.top, kHeight);
    EXPECT_NEAR((r.left + r.right) / 2, kScreenWidth / 2, 2);
    EXPECT_NEAR((r.top + r.bottom) / 2, kScreenHeight / 2, 2);
    // And it shows its content there.
    EXPECT_TRUE(WaitFor(
        [&] {
            const xscreen::Picture pic = xscreen::Grab(display_, WindowRect());
            int lit = 0;
            for (int y = 0; y < pic.h; y += 8) {
                for (int x = 0; x < pic.w; x += 8) {
                    lit += (pic.At(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
                }
            }
            return lit > (pic.w / 8) * (pic.h / 8) / 2;
        },
        30))
        << "the window shows nothing";
    SaveScreen("first_shown.png");
    EXPECT_TRUE(program_->Running());
}

TEST_P(KorvaneWindow, TheMouseKeysPageOpensOnItsButtons) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(BuildReplica());
    Rest();
    // The mouse's entry lies left of the keyboard's, which is selected at start.
    ClickOn(L"device_select_prev");
    ASSERT_FALSE(DuiLib::IsRectEmpty(replica_->Where(L"mouse_device_key_picture")))
        << "no mouse page here";
    // On the Lighting page the user chooses the lights picture.
    ClickOn(L"deng_Op_tab");
    ClickOn(L"mouse_device_seting_option_1");
    ASSERT_FALSE(DuiLib::IsRectEmpty(replica_->Where(L"mouse_device_key_light")));
    EXPECT_TRUE(ShowsAsHere(L"mouse_device_seting_option_1"));
    SaveScreen("mouse_lighting_lights_picture.png");
    // The Keys page opens on the buttons, with the picture's tab highlighted.
    ClickOn(L"key_Op_tab");
    ASSERT_FALSE(DuiLib::IsRectEmpty(replica_->Where(L"mouse_device_key_picture")))
        << "the Keys page shows no buttons";
    ASSERT_FALSE(DuiLib::IsRectEmpty(replica_->Where(L"key_0")));
    EXPECT_TRUE(ShowsAsHere(L"key_0")) << "the program does not show the left button's chip";
    EXPECT_TRUE(ShowsAsHere(L"mouse_option_layout"));
    SaveScreen("mouse_keys_page.png");
    // A button there opens its assignment (the right one: the only left button stays one).
    ClickOn(L"key_1");
    ASSERT_FALSE(DuiLib::IsRectEmpty(replica_->Where(L"keyset_layout")))
        << "no assignment shows for the button";
    EXPECT_TRUE(ShowsAsHere(L"keyset_layout"));
    SaveScreen("mouse_keys_button_chosen.png");
    // Back on the Lighting page, the lights picture the user chose there.
    ClickOn(L"deng_Op_tab");
    EXPECT_FALSE(DuiLib::IsRectEmpty(replica_->Where(L"mouse_device_key_light")));
    EXPECT_TRUE(ShowsAsHere(L"mouse_device_seting_option_1"));
    EXPECT_TRUE(program_->Running());
}

TEST_P(KorvaneWindow, HideWindowWithoutATrayMinimises) {
    // A device of no model the program knows: nothing shows in the device bar.
    ASSERT_NO_FATAL_FAILURE(Start(WriteDevices(
        xdg_->Root(), R"({"model":"plain","vid":1,"pid":1,"port":1,"interfaces":[]})")));
    ASSERT_NO_FATAL_FAILURE(BuildReplica());
    // The window built here with its no-device screen, for where the button is.
    DuiLib::CPaintManagerUI* pm = DuiLib::UiDriver::Manager(replica_->Hwnd());
    pm->FindControl(L"No_device_Link")->SetVisible(true);
    DuiLib::UiDriver::Paint(replica_->Hwnd());
    Rest();
    EXPECT_TRUE(ShowsAsHere(L"nodevice_ok_btn")) << "the program shows no \"Hide window\"";
    SaveScreen("no_device.png");
    ClickOn(L"nodevice_ok_btn", false);
    EXPECT_TRUE(WaitFor([&] { return WmState(display_, window_) == 3; }, 10))
        << "the window is not minimised (state " << WmState(display_, window_) << ")";
    EXPECT_EQ(ProgramWindow(display_, program_->Pid()), window_) << "the window manager lost it";
    SaveScreen("no_device_hidden.png");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(program_->Running()) << ReadText(log_);
    // The window list brings it back.
    Activate(display_, window_);
    EXPECT_TRUE(
        WaitFor([&] { return WmState(display_, window_) == 1 && Viewable(display_, window_); }, 10))
        << "the window did not come back";
    Rest();
    EXPECT_TRUE(ShowsAsHere(L"nodevice_ok_btn"));
    SaveScreen("no_device_back.png");
}

TEST_P(KorvaneWindow, TheSmallWindowsAsTheWindowManagerSeesThem) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(BuildReplica());
    Rest();
    // The settings window is named as its heading says.
    ClickOn(L"setbtn", false);
    const Window settings = WaitForOtherWindow();
    ASSERT_NE(settings, 0u) << "the settings window did not open";
    const std::string title = Utf8(LanguageText(language_, L"setwnd_title_text"));
    EXPECT_FALSE(title.empty());
    EXPECT_TRUE(WaitFor([&] { return TextOf(display_, settings, "_NET_WM_NAME") == title; }, 10))
        << "named \"" << TextOf(display_, settings, "_NET_WM_NAME") << "\", not \"" << title
        << "\"";
    EXPECT_TRUE(Has(AllowedActions(display_, settings), "_NET_WM_ACTION_MINIMIZE"))
        << "the settings window can no longer be minimised";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SaveScreen("settings.png");
    ASSERT_TRUE(WaitFor([&] { return FocusedWindow(display_) == settings; }, 5));
    Key(display_, XK_Escape);
    ASSERT_TRUE(
        WaitFor([&] { return OtherWindows(display_, program_->Pid(), window_).empty(); }, 10));

    // About, the menu's first item: neither minimise nor maximise is offered.
    ClickOn(L"menubtn", false);
    std::vector<RECT> popups;
    ASSERT_TRUE(WaitFor(
        [&] {
            popups = ShownPopups(display_);
            return !popups.empty();
        },
        10))
        << "the menu did not open";
    const RECT menu = popups.front();
    const RECT aboutItem{menu.left, menu.top + 4 * 144 / 96, menu.right,
                         menu.top + (4 + 30) * 144 / 96};
    ASSERT_TRUE(ShowsDrawing(display_, aboutItem)) << "the menu shows no first item";
    Click(display_, (aboutItem.left + aboutItem.right) / 2, menu.top + (4 + 15) * 144 / 96);
    const Window about = WaitForOtherWindow();
    ASSERT_NE(about, 0u) << "the About window did not open";
    // Named as its heading says, in both the window's names.
    const std::string aboutTitle = Utf8(LanguageText(language_, L"about_title_text"));
    EXPECT_FALSE(aboutTitle.empty());
    EXPECT_TRUE(WaitFor(
        [&] {
            return TextOf(display_, about, "_NET_WM_NAME") == aboutTitle &&
                   WmNameOf(display_, about) == aboutTitle;
        },
        10))
        << "named \"" << TextOf(display_, about, "_NET_WM_NAME") << "\" and \""
        << WmNameOf(display_, about) << "\", not \"" << aboutTitle << "\"";
    // It opens at the program's 144 DPI: one and a half times its size at 96.
    const SIZE at96 = AboutSizeAt96();
    ASSERT_GT(at96.cx, 0) << "the About window could not be built here";
    const RECT aboutRect = ScreenRect(display_, about);
    EXPECT_EQ(aboutRect.right - aboutRect.left, at96.cx * 3 / 2);
    EXPECT_EQ(aboutRect.bottom - aboutRect.top, at96.cy * 3 / 2);
    // The window asks for neither (its Motif functions, which most window managers follow; it
    // keeps no frame), and the window manager here offers no maximise.
    const std::vector<unsigned long> motif = LongsOf(
        display_, about, "_MOTIF_WM_HINTS", XInternAtom(display_, "_MOTIF_WM_HINTS", False));
    ASSERT_GE(motif.size(), 3u) << "no Motif hints";
    constexpr unsigned long kFunctions = 1, kDecorations = 2;
    constexpr unsigned long kAll = 1, kMinimize = 8, kMaximize = 16, kClose = 32;
    EXPECT_EQ(motif[0] & (kFunctions | kDecorations), kFunctions | kDecorations);
    EXPECT_EQ(motif[1] & (kAll | kMinimize | kMaximize), 0u) << "offers minimise or maximise";
    EXPECT_NE(motif[1] & kClose, 0u);
    EXPECT_EQ(motif[2], 0u) << "a frame is drawn round it";
    std::vector<std::string> actions;
    ASSERT_TRUE(WaitFor(
        [&] {
            actions = AllowedActions(display_, about);
            return Has(actions, "_NET_WM_ACTION_CLOSE");
        },
        10));
    EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_VERT"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SaveScreen("about.png");
    ASSERT_TRUE(WaitFor([&] { return FocusedWindow(display_) == about; }, 5));
    Key(display_, XK_Escape);
    EXPECT_TRUE(
        WaitFor([&] { return OtherWindows(display_, program_->Pid(), window_).empty(); }, 10));
    EXPECT_TRUE(program_->Running());
}

INSTANTIATE_TEST_SUITE_P(Languages, KorvaneWindow, ::testing::Values("en", "cn"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
