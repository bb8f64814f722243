// The real program on an X display with a window manager and another X client of the test's own:
// - the program, killed while a macro recording holds the keyboard of the whole desktop, leaves
//   the keyboard free (the X server gives a client's grab back when its connection closes): the
//   other client gets its own key and, once in front, the keys typed;
// - on a machine whose every core is busy, a recording keeps every key typed from the moment its
//   page shows that it records up to the click on its stop button, which follows the last key at
//   once.
// Where the program's controls are, and how its record and stop buttons look, comes from the same
// window built without a display in this process (the same skin, size and devices), placed where
// the program's window is.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkUSBDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "pages/PageDefs.h"
#include "platform/core/Paths.h"
#include "platform/hid/Hid.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"
#include "sim/SimBus.h"
#include "sim/fromtables/SimFromTables.h"
#include "tables/DeviceTables.h"
#include "tests/support/BusyMachine.h"
#include "tests/support/MacroFiles.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include "tests/mainwnd/ProgramScreen.h"
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

namespace fs = std::filesystem;
using onscreen::ReadText;
using onscreen::RunningProgram;
using onscreen::WaitFor;

using programscreen::LongsOf;
using programscreen::ScreenRect;

// The program's main window: the largest shown window the window manager lists for the process.
Window ProgramWindow(Display* d, pid_t pid) {
    const Window w = programscreen::ProgramWindow(d, pid);
    return w != 0 && programscreen::Viewable(d, w) ? w : 0;
}

void ClickAt(Display* d, POINT at) {
    XTestFakeMotionEvent(d, -1, at.x, at.y, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void Type(Display* d, KeySym sym) {
    const KeyCode k = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    XFlush(d);
}

// The first keyboard model the program plugs by itself: the one its window shows after its start.
int DefaultKeyboardRow() {
    for (int i = 0; i < g_DeviceModelTableCount; ++i) {
        if (g_DeviceModelTable[i].DeviceIndex == 0) {
            return i;
        }
    }
    return -1;
}

// The program's window built here without a display: where its controls are.
class ReplicaWnd : public mainwnd::CMainWnd {
public:
    bool StartDeviceWatch() override { return true; }
};

class Replica {
public:
    bool Build(int width, int height, const RECT& screen) {
        setenv("KORVANE_UI", "headless", 1);
        screen_ = DuiLib::HeadlessBackend::Instance()->ScreenRect(POINT{0, 0});
        DuiLib::HeadlessBackend::Instance()->SetScreenRect(screen);
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        msg::SetUiThread();
        std::string why;
        if (!mainwnd::SetupSkinResources() || !mainwnd::RegisterBringToFrontMessage()) {
            return false;
        }
        simtables::PlugDefaultDevices(*bus_, &why);
        mainwnd::RegisterProgramMessages();
        wnd_ = std::make_unique<ReplicaWnd>();
        if (wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572) ==
            nullptr) {
            return false;
        }
        DuiLib::UiDriver::Paint(wnd_->GetHWND());
        msg::PumpMessages();
        wnd_->RunDeviceWatchPass(watch_, nullptr);
        for (int i = 0; i < 100; ++i) {
            msg::PumpMessagesFor(20);
        }
        // The program shows the keyboard's page after its start.
        for (devices::CDeviceOptionUI* entry : wnd_->DeviceBarEntries()) {
            if (entry->GetDevice() != nullptr &&
                entry->GetDevice()->GetDeviceType() == HidKindKeyboard && entry->IsVisible()) {
                entry->Activate();
                keyboard_ = entry->GetDevice();
                break;
            }
        }
        msg::PumpMessages();
        DuiLib::MoveWindow(wnd_->GetHWND(), 0, 0, width, height);
        DuiLib::UiDriver::Paint(wnd_->GetHWND());
        return keyboard_ != nullptr;
    }
    ~Replica() {
        if (wnd_ && wnd_->GetHWND() != nullptr) {
            wnd_->Exit();
            msg::PumpMessages();
        }
        wnd_.reset();
        msg::PumpMessages();
        DuiLib::CResourceManager::GetInstance()->Release();
        DuiLib::CControlFactory::GetInstance()->Clear();
        hid::SetBackend(nullptr);
        DuiLib::HeadlessBackend::Instance()->SetScreenRect(screen_);
        unsetenv("KORVANE_UI");
    }
    HWND Hwnd() const { return wnd_->GetHWND(); }
    // A tab of the keyboard's page selected, as a click on it selects it.
    void Select(const wchar_t* tab) {
        DuiLib::UiDriver::Click(wnd_->GetHWND(), Where(tab));
        msg::PumpMessages();
    }
    // The middle of a shown control of the keyboard's page, in the window; {-1, -1} when hidden.
    POINT Where(const wchar_t* name) {
        DuiLib::UiDriver::Paint(wnd_->GetHWND());
        DuiLib::CControlUI* c = pages::FindInSubtree(keyboard_, name);
        if (c == nullptr || !c->IsVisible()) {
            return POINT{-1, -1};
        }
        return DuiLib::UiDriver::CenterOf(c);
    }
    // A shown control of the keyboard's page as the window draws it with the pointer away, and
    // where (in the window); empty when hidden.
    xscreen::Picture Drawn(const wchar_t* name, RECT* where) {
        DuiLib::UiDriver::MoveTo(wnd_->GetHWND(), POINT{1, 1});
        DuiLib::UiDriver::Paint(wnd_->GetHWND());
        DuiLib::CControlUI* c = pages::FindInSubtree(keyboard_, name);
        if (c == nullptr || !c->IsVisible()) {
            return xscreen::Picture{};
        }
        *where = c->GetPos();
        return xscreen::Drawn(wnd_->GetHWND()).Part(*where);
    }

private:
    std::shared_ptr<sim::SimBus> bus_;
    std::unique_ptr<ReplicaWnd> wnd_;
    mainwnd::CMainWnd::DeviceWatchState watch_;
    devices::CQuenmarkUSBDevice* keyboard_ = nullptr;
    RECT screen_{};
};

class KorvaneCapture : public ::testing::Test {
protected:
    void SetUp() override {
        onscreen::RequireDisplay();
        ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
        d_ = XOpenDisplay(nullptr);
        ASSERT_NE(d_, nullptr);
        wm_ = programscreen::StartWindowManager(d_);
        ASSERT_GT(wm_, 0);
        ASSERT_FALSE(HasFailure());
        // The other client: a window of its own, and Super kept for itself on the whole desktop.
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
        otherWindow_ = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 300, 700, 300, 40, 0,
                                           0, 0xFFFFFF);
        XSelectInput(other_, otherWindow_, KeyPressMask);
        XMapWindow(other_, otherWindow_);
        XGrabKey(other_, XKeysymToKeycode(other_, XK_Super_L), AnyModifier,
                 DefaultRootWindow(other_), True, GrabModeAsync, GrabModeAsync);
        XSync(other_, False);
    }
    void TearDown() override {
        if (other_ != nullptr) {
            XCloseDisplay(other_);
        }
        programscreen::StopWindowManager(wm_);
        if (d_ != nullptr) {
            XCloseDisplay(d_);
        }
    }
    // The program started with folders of its own below root; its main window once the window
    // manager has taken it (the window comes forward once the devices are connected).
    void StartProgram(RunningProgram& program, const fs::path& log, Window* window, RECT* r) {
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(
            WaitFor([&] { return ReadText(log).find("软件标示 ") != std::string::npos; }, 60))
            << ReadText(log);
        ASSERT_TRUE(WaitFor(
            [&] {
                *window = ProgramWindow(d_, program.Pid());
                return *window != 0 && programscreen::WmState(d_, *window) == 1;
            },
            30));
        *r = ScreenRect(d_, *window);
    }

    // The keyboard's macro page in the program's window: where its tab and its record button
    // (the stop button takes its place) are, and how the button looks either way.
    struct MacroPage {
        POINT tab{};
        RECT tabRect{};
        xscreen::Picture tabShown;  // the tab as the program shows it before it is clicked
        RECT button{};
        xscreen::Picture record;
        xscreen::Picture stop;
        POINT Button(const RECT& window) const {
            return POINT{window.left + (button.left + button.right) / 2,
                         window.top + (button.top + button.bottom) / 2};
        }
    };
    void LearnMacroPage(const RECT& r, MacroPage* page) {
        Replica replica;
        ASSERT_TRUE(replica.Build(
            r.right - r.left, r.bottom - r.top,
            RECT{0, 0, DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_))}));
        page->tab = replica.Where(L"macro_Op_tab");
        ASSERT_GE(page->tab.x, 0);
        page->tabShown = replica.Drawn(L"macro_Op_tab", &page->tabRect);
        replica.Select(L"macro_Op_tab");
        page->record = replica.Drawn(L"macro_btn_starredio", &page->button);
        const POINT start = replica.Where(L"macro_btn_starredio");
        ASSERT_GE(start.x, 0);
        DuiLib::UiDriver::Click(replica.Hwnd(), start);
        msg::PumpMessages();
        RECT stop{};
        page->stop = replica.Drawn(L"macro_btn_stopredio", &stop);
        ASSERT_TRUE(DuiLib::EqualRect(stop, page->button));
        DuiLib::UiDriver::Click(replica.Hwnd(), start);
        msg::PumpMessages();
        // Else a wait for the one would end at the other.
        ASSERT_GT(xscreen::Mismatches(page->record, page->stop),
                  page->record.w * page->record.h / 50)
            << "the record and stop buttons look alike";
    }
    // True once the program's window shows the button as drawn (the pointer kept off it).
    bool ShowsButton(Window window, const RECT& r, const MacroPage& page,
                     const xscreen::Picture& want) {
        programscreen::PointerToTitle(d_, r);
        return WaitFor([&] { return programscreen::ShowsAsDrawn(d_, window, page.button, want); },
                       60);
    }

    // The program started, its macro page learnt and then shown (clicked where the program shows
    // its tab).
    void StartOnTheMacroPage(RunningProgram& program, const fs::path& log, Window* window, RECT* r,
                             MacroPage* page) {
        ASSERT_NO_FATAL_FAILURE(StartProgram(program, log, window, r));
        ASSERT_NO_FATAL_FAILURE(LearnMacroPage(*r, page));
        // The tab is clicked once the program shows it: before, the click would go to whatever
        // it still showed there.
        programscreen::PointerToTitle(d_, *r);
        ASSERT_TRUE(WaitFor(
            [&] { return programscreen::ShowsAsDrawn(d_, *window, page->tabRect, page->tabShown); },
            60))
            << "the program does not show the macro page's tab";
        ClickAt(d_, POINT{r->left + page->tab.x, r->top + page->tab.y});
        ASSERT_TRUE(ShowsButton(*window, *r, *page, page->record))
            << "the macro page did not come up";
    }

    // True once the other client got a press of the key.
    bool OtherGot(KeySym sym) {
        const unsigned code = XKeysymToKeycode(other_, sym);
        XSync(other_, False);
        while (XPending(other_) > 0) {
            XEvent e;
            XNextEvent(other_, &e);
            if (e.type == KeyPress) {
                got_.push_back(e.xkey.keycode);
            }
        }
        return std::find(got_.begin(), got_.end(), code) != got_.end();
    }

    Display* d_ = nullptr;
    Display* other_ = nullptr;
    Window otherWindow_ = 0;
    pid_t wm_ = -1;
    std::vector<unsigned> got_;
};

TEST_F(KorvaneCapture, AProgramKilledWhileItHoldsTheKeyboardLeavesTheKeyboardFree) {
    Display* d = d_;
    testenv::TempXdg xdg;
    const fs::path log = xdg.Root() / "korvane.log";
    RunningProgram program(fs::path(), log, xdg.Root() / "program");
    Window window = 0;
    RECT r{};
    MacroPage page;
    ASSERT_NO_FATAL_FAILURE(StartOnTheMacroPage(program, log, &window, &r, &page));
    // The recording's start button, clicked where the program shows it.
    ClickAt(d, page.Button(r));
    ASSERT_TRUE(program.WaitForLog("the X display's keyboard is taken", 30)) << program.Log();
    onscreen::SavePng(xscreen::Grab(d, RECT{0, 0, DisplayWidth(d, DefaultScreen(d)),
                                            DisplayHeight(d, DefaultScreen(d))}),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_recording_before_kill.png"));

    // Meanwhile the other client's own key is the recording's: once the server has dealt with
    // it, the other client did not get it.
    Type(d, XK_Super_L);
    XSync(d, False);

    kill(program.Pid(), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return !program.Running(); }, 30));
    Type(d, XK_Super_L);
    EXPECT_TRUE(WaitFor([&] { return OtherGot(XK_Super_L); }, 30))
        << "the other client's own key did not reach it";
    EXPECT_EQ(std::count(got_.begin(), got_.end(), XKeysymToKeycode(other_, XK_Super_L)), 1)
        << "the key typed during the recording reached the other client";
    XSetInputFocus(other_, otherWindow_, RevertToPointerRoot, CurrentTime);
    XSync(other_, False);
    Type(d, XK_q);
    EXPECT_TRUE(WaitFor([&] { return OtherGot(XK_q); }, 30))
        << "a key typed with the other client in front did not reach it";
}

// Every core busy (more spinning threads than cores) from before the record button's click to the
// recording's end: the keys start the moment the stop button shows, and the stop button's click
// follows the last key at once. The macro file then holds every key, pressed and released, in
// the order typed, and nothing else.
TEST_F(KorvaneCapture, ARecordingOnABusyMachineKeepsEveryKeyFromItsShownStartToItsStop) {
    Display* d = d_;
    testenv::TempXdg xdg;
    // One empty macro on the keyboard's page: the recording goes there and is saved to its file.
    const fs::path folders = xdg.Root() / "program";
    const int row = DefaultKeyboardRow();
    ASSERT_GE(row, 0);
    const fs::path macros =
        folders / "data" / "VANTREL Keyboards RQ" / core::ToPath(g_DeviceModelTable[row].ModelName);
    fs::create_directories(macros);
    ASSERT_TRUE(testmacros::WriteMacroList(macros, {"busy"}));
    ASSERT_TRUE(testmacros::WriteMacroEvents(macros, 0, {}));

    const fs::path log = xdg.Root() / "korvane.log";
    RunningProgram program(fs::path(), log, folders);
    Window window = 0;
    RECT r{};
    MacroPage page;
    ASSERT_NO_FATAL_FAILURE(StartOnTheMacroPage(program, log, &window, &r, &page));

    // a s d f g h j k, and their HID usages as the macro holds them.
    const KeySym typed[] = {XK_a, XK_s, XK_d, XK_f, XK_g, XK_h, XK_j, XK_k};
    const int usages[] = {0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E};
    const POINT button = page.Button(r);
    {
        testenv::BusyMachine busy;
        ClickAt(d, button);
        ASSERT_TRUE(ShowsButton(window, r, page, page.stop)) << "the recording did not show";
        for (KeySym sym : typed) {
            const KeyCode k = XKeysymToKeycode(d, sym);
            XTestFakeKeyEvent(d, k, True, CurrentTime);
            XTestFakeKeyEvent(d, k, False, CurrentTime);
        }
        XTestFakeMotionEvent(d, -1, button.x, button.y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
        ASSERT_TRUE(ShowsButton(window, r, page, page.record))
            << "the stop button did not end the recording";
    }

    // The stop button's click saves the macro before the record button shows again.
    Json::Value file;
    ASSERT_TRUE(Json::Reader().parse(ReadText(macros / "g0.mac"), file));
    std::vector<std::pair<int, std::string>> events;
    for (const Json::Value& e : file["Events"]) {
        events.emplace_back(e["Button"].asInt(), e["Action"].asString());
    }
    std::vector<std::pair<int, std::string>> want;
    for (int usage : usages) {
        want.emplace_back(usage, "down");
        want.emplace_back(usage, "up");
    }
    EXPECT_EQ(events, want);
    EXPECT_TRUE(program.Stop()) << program.Log();
}

}  // namespace
