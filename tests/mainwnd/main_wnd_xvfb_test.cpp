// The main window, its tray menu and the background picker as a user sees them: the real window
// backend on an X display (ctest gives it an Xvfb of its own), in English and in Simplified
// Chinese as the saved language chooses. Each window is read back through the X server, compared
// with what the toolkit drew, and saved as PNG in MAINWND_SHOTS (else the working folder). The
// desktop's file chooser (a stand-in portal on a private bus, and a stand-in zenity) is asked to
// open over the window, and the window takes no click while it is open.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/DeviceControls.h"
#include "devices/QuenmarkUSBDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinObserver.h"
#include "mainwnd/SkinSetup.h"
#include "pages/AboutWnd.h"
#include "pages/DesktopRequests.h"
#include "platform/core/Settings.h"
#include "platform/hid/Hid.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UIlib.h"
#include "sim/SimBus.h"
#include "sim/fromtables/SimFromTables.h"
#include "tables/DeviceTables.h"
#include "tests/platform/shell/PortalStandIn.h"
#include "tests/platform/shell/StandIns.h"
#include "tests/support/TestEnv.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/mainwnd/MainWndOnScreen.h"
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using namespace DuiLib;
using xscreen::PumpFor;

// The first mouse of the model table.
int MouseModelRow() {
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        if (g_DeviceModelTable[row].Kind == HidKindMouse) {
            return row;
        }
    }
    return -1;
}

class MainOnScreen : public ::testing::TestWithParam<const char*>,
                     protected mainwndtest::MainWndOnScreen {
protected:
    void SetUp() override {
        lang_ = GetParam();
        ASSERT_NO_FATAL_FAILURE(StartOnScreen(lang_));
    }
    void TearDown() override { StopOnScreen(); }
    void Open() {
        wnd_ = std::make_unique<mainwnd::CMainWnd>();
        ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
                  nullptr);
        wnd_->CenterWindow();
        // "windowinit" (which builds every device page), then the device watch's first
        // bring-to-front and the DPI refit (100 ms after the initialisation).
        PumpFor(600);
        PumpFor(600);
        ASSERT_TRUE(IsWindowVisible(wnd_->GetHWND()));
    }
    // Reads the window back from the screen and saves it.
    void Shoot(HWND h, const std::string& what) {
        PumpFor(400);
        onscreen::CheckAndSave(display_, h, what,
                               onscreen::ShotPath("MAINWND_SHOTS", what + "_" + lang_ + ".png"));
    }

    std::string lang_;
};

TEST_P(MainOnScreen, MainWindow) {
    Open();
    EXPECT_EQ(wnd_->GetAppliedLanguage(), lang_ == "en" ? 1 : 0);
    RECT r{};
    GetWindowRect(wnd_->GetHWND(), &r);
    // The Xvfb screen (1024 x 768) is a 96 DPI display: the window has its logical size.
    EXPECT_EQ(r.right - r.left, 1000);
    EXPECT_EQ(r.bottom - r.top, 640);
    // The window system's window carries the program's icon.
    EXPECT_TRUE(mainwnd::SetProgramIcon(wnd_->GetHWND()));
    Shoot(wnd_->GetHWND(), "main_window");
}

TEST_P(MainOnScreen, TrayMenu) {
    Open();
    wnd_->ShowTrayMenu();
    CMenuWnd* menu = wnd_->GetTrayMenu();
    ASSERT_NE(menu, nullptr);
    Shoot(menu->GetHWND(), "tray_menu");
}

TEST_P(MainOnScreen, BackgroundPicker) {
    Open();
    auto* frame =
        new mainwnd::CSkinFrame(wnd_->GetHWND(), wnd_->GetPaintManager()->FindControl(L"skinbtn"));
    ASSERT_NE(frame->GetHWND(), nullptr);
    const HWND h = frame->GetHWND();
    Shoot(h, "background_picker");
    frame->Close(0);
    PumpFor(100);
}

// The mouse's page with the list of what each of its buttons does, in the window's language.
TEST_P(MainOnScreen, MousePageButtonList) {
    std::string why;
    const simtables::SimModel mouse = simtables::MakeModel(MouseModelRow());
    ASSERT_TRUE(mouse.wired != nullptr);
    ASSERT_TRUE(bus_->Plug(mouse.wired, 1, &why)) << why;
    Open();
    devices::CQuenmarkUSBDevice* device = nullptr;
    for (int i = 0; i < 100 && device == nullptr; ++i) {
        PumpFor(100);
        for (devices::CDeviceOptionUI* entry : wnd_->DeviceBarEntries()) {
            if (entry->GetDevice() != nullptr && entry->IsVisible() &&
                entry->GetDevice()->GetDeviceType() == HidKindMouse) {
                device = entry->GetDevice();
                entry->Activate();
            }
        }
    }
    ASSERT_NE(device, nullptr) << "the mouse did not connect";
    auto* list = dynamic_cast<CListUI*>(
        wnd_->GetPaintManager()->FindSubControlByName(device, L"device_setkeyinfo_list"));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 100 && list->GetCount() == 0; ++i) {
        PumpFor(100);
    }
    ASSERT_GT(list->GetCount(), 0);
    const auto* first = dynamic_cast<CContainerUI*>(list->GetItemAt(0));
    ASSERT_TRUE(first != nullptr && first->GetCount() > 0);
    EXPECT_EQ(first->GetItemAt(0)->GetText(),
              CDuiString(lang_ == "en" ? L"Left button" : L"\u5de6\u952e"));
    Shoot(wnd_->GetHWND(), "mouse_page_buttons");
}

// Without a tray (the X server has none) the title bar's menu button holds About: both clicked
// through the X server, the About window opens over the main window.
TEST_P(MainOnScreen, TheTitleBarsMenuOpensAboutWithoutATray) {
    Open();
    ASSERT_FALSE(wnd_->HasTrayIcon());
    const HWND main = wnd_->GetHWND();
    const POINT corner = mainwnd::WindowCorner(main);
    CControlUI* button = wnd_->GetPaintManager()->FindControl(L"menubtn");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsVisible());
    const POINT at = UiDriver::CenterOf(button);
    xscreen::ClickAt(display_, corner.x + at.x, corner.y + at.y);
    CMenuWnd* menu = wnd_->GetMainMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->GetHWND(), nullptr);
    // The menu opens under the button, its right edge at the button's.
    RECT mr{};
    GetWindowRect(menu->GetHWND(), &mr);
    EXPECT_EQ(mr.right, corner.x + button->GetPos().right);
    EXPECT_EQ(mr.top, corner.y + button->GetPos().bottom);
    Shoot(menu->GetHWND(), "main_menu");
    // The menu in its place under the title bar.
    RECT main_r{};
    GetWindowRect(main, &main_r);
    const xscreen::Picture open =
        xscreen::Grab(display_, RECT{main_r.left + 500, main_r.top, main_r.right, mr.bottom + 8});
    EXPECT_TRUE(onscreen::SavePng(
        open, onscreen::ShotPath("MAINWND_SHOTS", "main_menu_open_" + lang_ + ".png")));
    CControlUI* about = menu->GetMenuPaintManager()->FindControl(L"about_menu");
    ASSERT_NE(about, nullptr);
    const POINT item = UiDriver::CenterOf(about);

    // The About window runs modally: a timer looks at it from inside its loop, then closes it.
    bool shot = false;
    HWND watcher = nullptr;
    watcher = msg::CreateWindowHandle([&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != WM_TIMER) {
            return 0;
        }
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            auto* box =
                dynamic_cast<pages::CAboutWnd*>(CWindowWnd::FromHandle(pm->GetPaintWindow()));
            if (box == nullptr) {
                continue;
            }
            msg::KillTimer(h, 1);
            EXPECT_EQ(wnd_->GetAboutWindow(), box->GetHWND());
            Shoot(box->GetHWND(), "about_from_menu");
            shot = true;
            UiDriver::Click(box->GetHWND(), L"closebtn");
            break;
        }
        return 0;
    });
    msg::SetTimer(watcher, 1, 50);
    RECT menuRect{};
    GetWindowRect(menu->GetHWND(), &menuRect);
    xscreen::ClickAt(display_, menuRect.left + item.x, menuRect.top + item.y);
    PumpFor(200);
    msg::KillTimer(watcher, 1);
    msg::DestroyWindowHandle(watcher);
    EXPECT_TRUE(shot);
    EXPECT_EQ(wnd_->GetAboutWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, MainOnScreen, ::testing::Values("en", "cn"));

// The main window with the desktop's file chooser portal (a stand-in on a private bus), connected
// to the windows as the program's start connects them.
class FileChooserOnScreen : public MainOnScreen {
protected:
    void SetUp() override {
        ASSERT_FALSE(portalBus_.Address().empty()) << "dbus-daemon: " << portalBus_.Error();
        portal_ = std::make_unique<portal::StandInPortal>(portalBus_.Address());
        ASSERT_TRUE(portal_->Ready());
        MainOnScreen::SetUp();
        shell::SetFileChooser(shell::MakePortalChooser(portalBus_.Address()));
        pages::ConnectFileDialogsToWindows();
    }
    void TearDown() override {
        shell::SetFileChooser(nullptr);
        shell::SetOwnerWindowCalls({});
        MainOnScreen::TearDown();
        portal_.reset();
    }

    portal::PrivateBus portalBus_;
    std::unique_ptr<portal::StandInPortal> portal_;
};

// A file asked for over the main window: the portal gets the window's X id as the parent of its
// chooser ("x11:<hex id>"), so the chooser opens over the window and modal to it.
TEST_P(FileChooserOnScreen, TheChooserOpensOverTheMainWindow) {
    Open();
    ::Window id = 0;
    onscreen::FindShownWindow(display_, 1000, 640, &id);
    ASSERT_NE(id, 0u) << "the main window is not on the screen";
    portal_->Script({0, {"file:///home/u/Game%20profile.json"}});
    CDuiString path;
    ASSERT_TRUE(pages::AskForFile(wnd_->GetPaintManager(), pages::FileAsk::kOpen,
                                  {L"Profile Files(*.json)", L"*.json;"}, path));
    EXPECT_EQ(L"/home/u/Game profile.json", path.str());
    const std::vector<portal::Call> calls = portal_->Calls();
    ASSERT_EQ(1u, calls.size());
    char want[32];
    std::snprintf(want, sizeof want, "x11:%lx", static_cast<unsigned long>(id));
    EXPECT_EQ(want, calls[0].parentWindow);
    EXPECT_TRUE(calls[0].modal);
    EXPECT_TRUE(IsWindowEnabled(wnd_->GetHWND())) << "the window is enabled again";
}

INSTANTIATE_TEST_SUITE_P(English, FileChooserOnScreen, ::testing::Values("en"));

// What reaches the main window's controls, by message.
class MessageLog : public IMessageFilterUI {
public:
    LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) override {
        seen.push_back(uMsg);
        bHandled = false;
        return 0;
    }
    bool Saw(UINT m) const { return std::find(seen.begin(), seen.end(), m) != seen.end(); }
    std::vector<UINT> seen;
};

// The main window with zenity on the path, connected to the windows as the program's start
// connects them. A small X program stands in for zenity: its window carries its process id, and a
// click in it answers as a chooser does; it does not take up --attach, as zenity's own file
// chooser does not.
class ProgramChooserOnScreen : public MainOnScreen {
protected:
    void SetUp() override {
        MainOnScreen::SetUp();
        const char* standIn = std::getenv("CHOOSER_STANDIN");
        ASSERT_TRUE(standIn != nullptr && *standIn != 0) << "CHOOSER_STANDIN names nothing";
        std::filesystem::create_symlink(standIn, bin_.Root() / "bin" / "zenity");
        shell::SetFileChooser(shell::MakeZenityChooser());
        pages::ConnectFileDialogsToWindows();
    }
    void TearDown() override {
        shell::SetFileChooser(nullptr);
        shell::SetOwnerWindowCalls({});
        unsetenv("STANDIN_GEOMETRY");
        MainOnScreen::TearDown();
    }
    // The shown top-level window of that name; 0 when there is none.
    ::Window ShownWindowNamed(const char* name) {
        ::Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned n = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n) == 0) {
            return 0;
        }
        for (unsigned i = 0; i < n && found == 0; ++i) {
            char* title = nullptr;
            XWindowAttributes a{};
            if (XFetchName(display_, children[i], &title) != 0 && title != nullptr) {
                if (std::strcmp(title, name) == 0 &&
                    XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) {
                    found = children[i];
                }
                XFree(title);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }
    ::Window TransientFor(::Window w) {
        ::Window parent = 0;
        return XGetTransientForHint(display_, w, &parent) != 0 ? parent : 0;
    }
    static void SendClick(Display* d, int x, int y) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }

    standin::Bin bin_;
};

// Asked for a file to save the profile in, zenity is named the main window as the window it
// belongs to (--attach with the window's X id, modal to it), and its window is made a dialog of
// the main window, so a window manager keeps it above. While it is open a click on the main
// window's menu button reaches nothing; after the answer the same click opens the menu.
TEST_P(ProgramChooserOnScreen, TheChooserIsADialogOfTheMainWindowWhichTakesNoClickMeanwhile) {
    Open();
    const HWND main = wnd_->GetHWND();
    ::Window id = 0;
    onscreen::FindShownWindow(display_, 1000, 640, &id);
    ASSERT_NE(id, 0u) << "the main window is not on the screen";
    const POINT corner = mainwnd::WindowCorner(main);
    CControlUI* menuButton = wnd_->GetPaintManager()->FindControl(L"menubtn");
    ASSERT_TRUE(menuButton != nullptr && menuButton->IsVisible());
    const POINT menuAt{corner.x + UiDriver::CenterOf(menuButton).x,
                       corner.y + UiDriver::CenterOf(menuButton).y};
    // The chooser's window over the middle of the main window, clear of the title bar.
    setenv("STANDIN_GEOMETRY",
           (std::to_string(corner.x + 300) + "," + std::to_string(corner.y + 200) + ",240,160")
               .c_str(),
           1);
    bin_.Answer("/home/u/Game profile.json", 0);
    MessageLog log;
    wnd_->GetPaintManager()->AddMessageFilter(&log);

    // Inside the chooser's loop: once the chooser's window shows as a dialog of the main window,
    // the menu button is clicked and the window moved by a pixel (its move reaches the window
    // after the click, so once the move is seen the click has been handled); then the chooser
    // is answered. A chooser that never becomes a dialog is answered after a while all the same.
    enum class Step { kWaitForDialog, kWaitForMove, kAnswered } step = Step::kWaitForDialog;
    ::Window chooser = 0;
    ::Window dialogOf = 0;
    bool menuMeanwhile = false;
    bool pressMeanwhile = false;
    RECT moved{};
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    HWND watcher = msg::CreateWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m != WM_TIMER) {
            return 0;
        }
        if (chooser == 0) {
            chooser = ShownWindowNamed("Chooser stand-in");
        }
        if (chooser == 0) {
            return 0;
        }
        const bool late = std::chrono::steady_clock::now() > giveUp;
        if (step == Step::kWaitForDialog && (TransientFor(chooser) == id || late)) {
            dialogOf = TransientFor(chooser);
            log.seen.clear();
            SendClick(display_, menuAt.x, menuAt.y);
            GetWindowRect(main, &moved);
            XMoveWindow(display_, id, moved.left + 1, moved.top);
            XSync(display_, False);
            step = Step::kWaitForMove;
        } else if (step == Step::kWaitForMove && (log.Saw(WM_MOVE) || late)) {
            menuMeanwhile = wnd_->GetMainMenu() != nullptr;
            pressMeanwhile = log.Saw(WM_LBUTTONDOWN) || log.Saw(WM_LBUTTONUP);
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(display_, chooser, DefaultRootWindow(display_), 0, 0, &x, &y,
                                  &child);
            SendClick(display_, x + 20, y + 20);
            step = Step::kAnswered;
        }
        return 0;
    });
    msg::SetTimer(watcher, 1, 20);
    CDuiString path;
    const bool chosen = pages::AskForFile(wnd_->GetPaintManager(), pages::FileAsk::kSave,
                                          {L"Profile Files(*.json)", L"*.json;"}, path);
    msg::KillTimer(watcher, 1);
    msg::DestroyWindowHandle(watcher);
    wnd_->GetPaintManager()->RemoveMessageFilter(&log);
    ASSERT_EQ(Step::kAnswered, step) << "the chooser ended before it was answered";
    EXPECT_TRUE(chosen);
    EXPECT_EQ(L"/home/u/Game profile.json", path.str());

    const std::vector<std::string> args = bin_.Argv();
    for (const std::string& want : {std::string("--modal"), "--attach=" + std::to_string(id)}) {
        EXPECT_NE(std::find(args.begin(), args.end(), want), args.end())
            << want << " missing from zenity's arguments";
    }
    EXPECT_EQ(id, dialogOf) << "the chooser's window is no dialog of the main window";
    EXPECT_FALSE(pressMeanwhile) << "the main window took the click while the chooser was open";
    EXPECT_FALSE(menuMeanwhile) << "the menu opened while the chooser was open";
    EXPECT_TRUE(IsWindowEnabled(main)) << "the window is enabled again";

    // The same click now opens the menu.
    xscreen::ClickAt(display_, menuAt.x + 1, menuAt.y);
    EXPECT_NE(wnd_->GetMainMenu(), nullptr) << "the menu button does not open the menu";
}

INSTANTIATE_TEST_SUITE_P(English, ProgramChooserOnScreen, ::testing::Values("en"));

}  // namespace
