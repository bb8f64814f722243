// Language, placement, tray, the About window, the background picker and "AudioFile.json".
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "link/JsonFileUtil.h"
#include "mainwnd/SkinObserver.h"
#include "pages/AboutWnd.h"
#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/shell/FileDialog.h"
#include "platform/shell/ScriptedChooser.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIMenu.h"
#include "tests/mainwnd/LanguageTexts.h"
#include "tests/mainwnd/MainWndFixture.h"
#include "tests/support/PlantedLink.h"

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;

// ---- language ----

TEST_F(MainWndTest, TheStoredLanguageIdSelectsItsEntry) {
    Open();
    // Language.config holds Simplified Chinese (2052) first and English (520) second.
    struct Case {
        std::optional<DWORD> stored;
        int index;
    };
    const Case cases[] = {{std::nullopt, 1}, {2052, 0}, {520, 1}, {9999, 0}};
    for (const Case& c : cases) {
        fs::remove_all(core::ConfigDir());
        if (c.stored) {
            ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", *c.stored));
        }
        EXPECT_EQ(wnd_->GetSavedLanguageIndex(), c.index) << (c.stored ? *c.stored : 0);
    }
}

TEST_F(MainWndTest, TheFontTableIsRebuiltOnlyWhenTheFaceChanges) {
    EXPECT_TRUE(CMainWnd::FaceForLanguage(4, 3).IsEmpty());  // 3 to 4 keeps the table
    EXPECT_EQ(CMainWnd::FaceForLanguage(4, 0), CDuiString(L"DejaVu Sans,WenQuanYi Micro Hei"));
    EXPECT_EQ(CMainWnd::FaceForLanguage(1, -1), CDuiString(L"DejaVu Sans,WenQuanYi Micro Hei"));
    EXPECT_EQ(CMainWnd::FaceForLanguage(0, 1), CDuiString(L"WenQuanYi Micro Hei,DejaVu Sans"));
    EXPECT_EQ(CMainWnd::FaceForLanguage(2, 0), CDuiString(L"WenQuanYi Micro Hei,DejaVu Sans"));
    EXPECT_TRUE(CMainWnd::FaceForLanguage(15, 4).ToUtf8().rfind("Loma", 0) == 0);

    // Applied to the window: the shared table carries the face of the language.
    Open();
    ASSERT_TRUE(wnd_->ApplyLanguage(0));
    EXPECT_EQ(pm()->GetFontInfo(7)->sFontName, CDuiString(L"WenQuanYi Micro Hei,DejaVu Sans"));
    EXPECT_EQ(pm()->GetFontInfo(50)->bBold, true);
    ASSERT_TRUE(wnd_->ApplyLanguage(1));
    EXPECT_EQ(pm()->GetFontInfo(7)->sFontName, CDuiString(L"DejaVu Sans,WenQuanYi Micro Hei"));
    EXPECT_EQ(pm()->GetDefaultFontInfo()->iSize, 14);
}

void CollectResourceTexts(CControlUI* c, std::vector<CControlUI*>& out) {
    if (c->IsResourceText() && !c->GetRawText().IsEmpty()) {
        out.push_back(c);
    }
    if (auto* box = dynamic_cast<CContainerUI*>(c)) {
        for (int i = 0; i < box->GetCount(); ++i) {
            CollectResourceTexts(box->GetItemAt(i), out);
        }
    }
}

TEST_F(MainWndTest, ASwitchChangesEveryResourceTextOfTheWindowAndIsStored) {
    Open();
    ASSERT_TRUE(wnd_->ApplyLanguage(1) || wnd_->GetAppliedLanguage() == 1);
    std::vector<CControlUI*> texts;
    CollectResourceTexts(pm()->GetRoot(), texts);
    ASSERT_GT(texts.size(), 15u);
    const auto en = LanguageTexts("lan_en.xml");
    const auto cn = LanguageTexts("lan_cn.xml");
    for (CControlUI* c : texts) {
        ASSERT_TRUE(en.count(c->GetRawText().str())) << c->GetRawText().ToUtf8();
        EXPECT_EQ(c->GetText().str(), en.at(c->GetRawText().str()));
    }
    ASSERT_TRUE(wnd_->ApplyLanguage(0));
    for (CControlUI* c : texts) {
        ASSERT_TRUE(cn.count(c->GetRawText().str())) << c->GetRawText().ToUtf8();
        EXPECT_EQ(c->GetText().str(), cn.at(c->GetRawText().str())) << c->GetRawText().ToUtf8();
    }
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE").value_or(0), 2052u);
}

TEST_F(MainWndTest, TheSameLanguageTwiceOrAMissingEntryStoresNothing) {
    Open();
    const int applied = wnd_->GetAppliedLanguage();
    ASSERT_GE(applied, 0);
    ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 4242));
    EXPECT_FALSE(wnd_->ApplyLanguage(applied));
    EXPECT_FALSE(wnd_->ApplyLanguage(7));
    EXPECT_FALSE(wnd_->ApplyLanguage(-3));
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE").value_or(0), 4242u);
    EXPECT_EQ(wnd_->GetAppliedLanguage(), applied);
    // A later request for a real language is still carried out.
    EXPECT_TRUE(wnd_->ApplyLanguage(applied == 0 ? 1 : 0));
    // The language message does the same.
    Send(mainwnd::WM_LANGUAGE_CHANGED_MSG, applied, 0);
    EXPECT_EQ(wnd_->GetAppliedLanguage(), applied);
}

// ---- placement ----

TEST(MainWndPlacement, DpiForTheDisplaysBounds) {
    struct Case {
        int w, h, dpi;
    };
    const Case cases[] = {{1920, 1080, 144}, {1366, 768, 96},  {1500, 1080, 96},
                          {2560, 960, 96},   {1501, 961, 144}, {3840, 2160, 144}};
    for (const Case& c : cases) {
        EXPECT_EQ(mainwnd::DpiForDisplay(RECT{0, 0, c.w, c.h}), c.dpi) << c.w << "x" << c.h;
    }
}

TEST(MainWndPlacement, TheTrayMenuPointMovesOffThePanelOnEachSide) {
    const RECT screen{0, 0, 1920, 1080};
    struct Case {
        const char* side;
        RECT usable;
        POINT expect;
        int alignment;
    };
    const Case cases[] = {
        {"bottom", {0, 0, 1920, 1040}, {700, 1020}, 24},
        {"top", {0, 32, 1920, 1080}, {700, 33}, 12},
        {"left", {48, 0, 1920, 1080}, {49, 1060}, 18},
        {"right", {0, 0, 1872, 1080}, {1871, 1060}, 24},
        {"none", {0, 0, 1920, 1080}, {700, 1060}, 6},
    };
    for (const Case& c : cases) {
        POINT pt{700, 1060};
        int alignment = 6;
        mainwnd::GetTaskbarEdge(screen, c.usable, pt, alignment);
        EXPECT_EQ(pt.x, c.expect.x) << c.side;
        EXPECT_EQ(pt.y, c.expect.y) << c.side;
        EXPECT_EQ(alignment, c.alignment) << c.side;
    }
}

TEST_F(MainWndTest, TheRefitScalesTheWindowForItsDisplayAndKeepsItsVisibility) {
    RECT display{0, 0, 1920, 1080};
    mainwnd::SetDisplayBoundsProvider([&display](POINT) {
        return mainwnd::DisplayBounds{display, display};
    });
    Open();
    UiDriver::Advance(100);  // the refit timer armed at "windowinit"
    RECT rc{};
    GetWindowRect(hwnd(), &rc);
    EXPECT_EQ(wnd_->GetDpi(), 144);
    EXPECT_EQ(rc.right - rc.left, 1500);
    EXPECT_EQ(rc.bottom - rc.top, 960);

    // A smaller display after a display change; the hidden window stays hidden.
    display = RECT{0, 0, 1366, 768};
    DuiLib::ShowWindow(hwnd(), SW_HIDE);
    Send(WM_DISPLAYCHANGE);
    GetWindowRect(hwnd(), &rc);
    EXPECT_EQ(wnd_->GetDpi(), 96);
    EXPECT_EQ(rc.right - rc.left, 1000);
    EXPECT_EQ(rc.bottom - rc.top, 640);
    EXPECT_FALSE(IsWindowVisible(hwnd()));
    EXPECT_FALSE(IsIconic(hwnd()));
}

TEST_F(MainWndTest, TwoTrayMenusLeaveOneMenuAndItsItemsComeBackAsCommands) {
    Open();
    // Each right click opens the menu 10 ms later.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(UiDriver::ClickTray(WM_RBUTTONUP));
        msg::PumpMessages();
        UiDriver::Advance(10);
    }
    const std::vector<CMenuWnd*> menus = CMenuWnd::GetOpenMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], wnd_->GetTrayMenu());
    CPaintManagerUI* mpm = menus[0]->GetMenuPaintManager();
    for (const wchar_t* item : {L"about_menu", L"setwnd_menu", L"exit"}) {
        EXPECT_NE(mpm->FindControl(item), nullptr) << CDuiString(item).ToUtf8();
    }
    // "exit" from the menu ends the window.
    ASSERT_TRUE(UiDriver::Click(menus[0]->GetHWND(), L"exit"));
    msg::PumpMessages();
    EXPECT_FALSE(msg::IsWindow(hwnd()));
}

TEST_F(MainWndTest, ASecondAboutRequestWhileItIsOpenMakesNoSecondWindow) {
    Open();
    int aboutWindows = -1;
    msg::PostToUiThread([&] {
        const HWND first = wnd_->GetAboutWindow();
        ASSERT_NE(first, nullptr);
        wnd_->ShowAboutWindow();  // returns at once: one is open
        aboutWindows = 0;
        for (CPaintManagerUI* m : CPaintManagerUI::GetPaintManagers()) {
            if (CWindowWnd* w = CWindowWnd::FromHandle(m->GetPaintWindow())) {
                aboutWindows += dynamic_cast<pages::CAboutWnd*>(w) != nullptr ? 1 : 0;
            }
        }
        UiDriver::Click(first, L"closebtn");
    });
    MenuCmd cmd{};
    std::wcscpy(cmd.szName, L"about_menu");
    Send(mainwnd::WM_MENU_COMMAND_MSG, 0, reinterpret_cast<LPARAM>(&cmd));
    EXPECT_EQ(aboutWindows, 1);
    EXPECT_EQ(wnd_->GetAboutWindow(), nullptr);
}

// The About window opened from the menu is named in window lists as its heading says, in the
// language in use and in the one chosen while it is open, and it opens at the main window's
// scale: at 144 DPI one and a half times its size at 96.
TEST_F(MainWndTest, TheAboutWindowIsNamedAsItsHeadingAndOpensAtTheWindowsScale) {
    // An earlier window's end posted a quit outside any loop: it would end the About window's
    // loop at once. A loop that is done at once spends it.
    msg::RunModalLoop([] { return true; });
    RECT display{0, 0, 1366, 768};
    mainwnd::SetDisplayBoundsProvider([&display](POINT) {
        return mainwnd::DisplayBounds{display, display};
    });
    const auto english = LanguageTexts("lan_en.xml");
    const auto chinese = LanguageTexts("lan_cn.xml");
    const std::wstring headingKey = L"about_title_text";
    ASSERT_FALSE(english.at(headingKey).empty());
    ASSERT_NE(english.at(headingKey), chinese.at(headingKey));
    struct Seen {
        std::wstring title, heading;  // when it opened
        std::wstring titleAfterSwitch, headingAfterSwitch;
        SIZE size{};
    };
    // Opens the About window from the menu in a language (entry 0 is Chinese, entry 1 English)
    // and switches to the other while it is open.
    auto openAbout = [&](int language) {
        wnd_->ApplyLanguage(language);
        Seen seen;
        msg::PostToUiThread([&] {
            const HWND about = wnd_->GetAboutWindow();
            ASSERT_NE(about, nullptr);
            CWindowWnd* w = CWindowWnd::FromHandle(about);
            CControlUI* heading = UiDriver::Find(about, L"about_title");
            ASSERT_NE(heading, nullptr);
            seen.title = w->GetTitle().str();
            seen.heading = heading->GetText().str();
            RECT rc{};
            GetWindowRect(about, &rc);
            seen.size = SIZE{rc.right - rc.left, rc.bottom - rc.top};
            // The settings window's language choice reaches the main window with this message.
            Send(mainwnd::WM_LANGUAGE_CHANGED_MSG, language == 0 ? 1 : 0);
            UiDriver::Paint(about);
            seen.titleAfterSwitch = w->GetTitle().str();
            seen.headingAfterSwitch = heading->GetText().str();
            UiDriver::Click(about, L"closebtn");
        });
        MenuCmd cmd{};
        std::wcscpy(cmd.szName, L"about_menu");
        Send(mainwnd::WM_MENU_COMMAND_MSG, 0, reinterpret_cast<LPARAM>(&cmd));
        EXPECT_EQ(wnd_->GetAboutWindow(), nullptr);
        return seen;
    };

    Open();
    UiDriver::Advance(100);  // the refit armed at "windowinit" fits the window to the display
    ASSERT_EQ(wnd_->GetDpi(), 96);
    const Seen at96 = openAbout(1);
    EXPECT_EQ(at96.title, english.at(headingKey));
    EXPECT_EQ(at96.heading, at96.title);
    EXPECT_EQ(at96.titleAfterSwitch, chinese.at(headingKey));
    EXPECT_EQ(at96.headingAfterSwitch, at96.titleAfterSwitch);

    display = RECT{0, 0, 1920, 1080};
    Send(WM_DISPLAYCHANGE);
    ASSERT_EQ(wnd_->GetDpi(), 144);
    const Seen at144 = openAbout(0);
    EXPECT_EQ(at144.title, chinese.at(headingKey));
    EXPECT_EQ(at144.heading, at144.title);
    EXPECT_EQ(at144.titleAfterSwitch, english.at(headingKey));
    ASSERT_GT(at96.size.cx, 0);
    EXPECT_EQ(at144.size.cx, at96.size.cx * 3 / 2);
    EXPECT_EQ(at144.size.cy, at96.size.cy * 3 / 2);
}

// A window system without a tray: the headless backend whose tray never shows.
class NoTrayBackend : public IWindowBackend {
public:
    const char* Name() const override { return "no-tray"; }
    std::unique_ptr<IHostWindow> CreateHostWindow(const HostWindowParams& p) override {
        return HeadlessBackend::Instance()->CreateHostWindow(p);
    }
    std::unique_ptr<ITrayHost> CreateTray(const TrayParams&) override { return nullptr; }
    msg::LoopBackend* GetLoopBackend() override { return nullptr; }
    int DisplayDpi() override { return 96; }
    RECT WorkArea(POINT p) override { return HeadlessBackend::Instance()->WorkArea(p); }
    RECT ScreenRect(POINT p) override { return HeadlessBackend::Instance()->ScreenRect(p); }
    POINT CursorPos() override { return POINT{}; }
};

// While it lives, windows are made on a window system without a tray; the headless one is back
// when it goes.
class WithoutATray {
public:
    WithoutATray() {
        unsetenv("KORVANE_UI");
        SetWindowBackend(&backend_);
    }
    ~WithoutATray() {
        SetWindowBackend(nullptr);
        setenv("KORVANE_UI", "headless", 1);
    }
    WithoutATray(const WithoutATray&) = delete;
    WithoutATray& operator=(const WithoutATray&) = delete;

private:
    NoTrayBackend backend_;
};

// Takes a step once on a window system with a tray and once on one without; a fatal failure in
// the first ends the test.
void WithAndWithoutATray(const std::function<void(bool tray)>& step) {
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        std::optional<WithoutATray> noTray;
        if (!tray) {
            noTray.emplace();
        }
        step(tray);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST_F(MainWndTest, WithoutATrayTheCloseButtonLeavesTheWindowReachable) {
    WithoutATray noTray;
    Open();
    EXPECT_FALSE(wnd_->HasTrayIcon());
    ASSERT_TRUE(UiDriver::Click(hwnd(), L"closebtn"));
    msg::PumpMessages();
    EXPECT_TRUE(IsWindowVisible(hwnd()));
    EXPECT_TRUE(IsIconic(hwnd()));
    Close();
}

// "Hide window" on the no-device screen hides the window in the tray; without a tray, where a
// hidden window could not be brought back, it minimises as the close button does.
TEST_F(MainWndTest, HideWindowOnTheNoDeviceScreenLeavesTheWindowReachable) {
    WithAndWithoutATray([&](bool tray) {
        Open();
        ASSERT_EQ(wnd_->HasTrayIcon(), tray);
        pm()->FindControl(L"No_device_Link")->SetVisible(true);
        ShowWindow(hwnd(), SW_SHOW);
        UiDriver::Paint(hwnd());
        ASSERT_TRUE(UiDriver::Click(hwnd(), L"nodevice_ok_btn"));
        msg::PumpMessages();
        EXPECT_EQ(IsWindowVisible(hwnd()), !tray) << "hidden in the tray, else minimised";
        EXPECT_EQ(IsIconic(hwnd()), !tray);
        Close();
    });
}

// Escape on the window does what its close button does, with a tray and without one: the window
// hides in the tray or minimises, and the program goes on (the window is not destroyed).
TEST_F(MainWndTest, EscapePutsTheWindowAwayAsItsCloseButtonDoes) {
    WithAndWithoutATray([&](bool tray) {
        Open();
        EXPECT_EQ(wnd_->HasTrayIcon(), tray);
        struct Seen {
            bool visible, iconic;
        };
        auto put = [&](bool escape) {
            msg::SendMessage(hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
            ShowWindow(hwnd(), SW_SHOW);
            if (escape) {
                UiDriver::Key(hwnd(), VK_ESCAPE);
            } else {
                EXPECT_TRUE(UiDriver::Click(hwnd(), L"closebtn"));
            }
            msg::PumpMessages();
            EXPECT_NE(wnd_->GetHWND(), nullptr) << "the window is still there";
            return Seen{IsWindowVisible(hwnd()), IsIconic(hwnd())};
        };
        const Seen byButton = put(false);
        const Seen byEscape = put(true);
        EXPECT_EQ(byEscape.visible, byButton.visible);
        EXPECT_EQ(byEscape.iconic, byButton.iconic);
        EXPECT_EQ(byEscape.visible, !tray) << "hidden in the tray, else minimised";
        EXPECT_EQ(byEscape.iconic, !tray);
        Close();
    });
}

// ---- background picker ----

CWindowWnd* OpenSkinFrame() {
    for (CPaintManagerUI* m : CPaintManagerUI::GetPaintManagers()) {
        if (auto* w =
                dynamic_cast<mainwnd::CSkinFrame*>(CWindowWnd::FromHandle(m->GetPaintWindow()))) {
            return w;
        }
    }
    return nullptr;
}

std::optional<CDuiString> IniValue(const wchar_t* key) {
    core::IniFile ini(mainwnd::SkinIniPath());
    ini.Load();
    return ini.Get(L"SKINIMAGE", key);
}

TEST_F(MainWndTest, ThePickerChangesTheBackgroundAndRecordsEveryChoice) {
    Open();
    CControlUI* root = pm()->GetRoot();
    auto openPicker = [&] {
        EXPECT_TRUE(UiDriver::Click(hwnd(), L"skinbtn"));
        CWindowWnd* frame = OpenSkinFrame();
        return frame != nullptr ? frame->GetHWND() : nullptr;
    };
    HWND f = openPicker();
    ASSERT_NE(f, nullptr);

    // Under the button: the popup's top-right corner at the button's bottom-right corner.
    RECT frameRc{};
    GetWindowRect(f, &frameRc);
    const RECT btn = pm()->FindControl(L"skinbtn")->GetPos();
    POINT corner{btn.right, btn.bottom};
    ClientToScreen(hwnd(), &corner);
    EXPECT_EQ(frameRc.right, corner.x);
    EXPECT_EQ(frameRc.top, corner.y);

    ASSERT_TRUE(UiDriver::Click(f, L"skin_color"));  // to the colour page
    ASSERT_TRUE(UiDriver::Click(f, L"skin_color_btn"));
    EXPECT_EQ(root->GetBkColor(), 0xFF16181Du);
    EXPECT_TRUE(root->GetBkImage().IsEmpty());
    EXPECT_EQ(IniValue(L"FLAGS").value_or(L""), CDuiString(L"1"));
    EXPECT_EQ(IniValue(L"IMAGE").value_or(L""), CDuiString(L"#FF16181D"));

    ASSERT_TRUE(UiDriver::Click(f, L"skin_image"));
    ASSERT_TRUE(UiDriver::Click(f, L"skin_image_btn"));
    EXPECT_EQ(root->GetBkImage(), CDuiString(L"common/background.png"));
    EXPECT_EQ(root->GetBkColor(), 0u);
    EXPECT_EQ(IniValue(L"FLAGS").value_or(L""), CDuiString(L"0"));  // the default picture
    EXPECT_EQ(IniValue(L"IMAGE").value_or(L""), CDuiString(L"common/background.png"));

    // The user's own picture: the picker goes and the window asks; cancelled changes nothing,
    // chosen is shown and recorded.
    auto chooser = std::make_shared<shell::ScriptedChooser>();
    shell::SetFileChooser(chooser);
    chooser->PushCancelled();
    ASSERT_TRUE(UiDriver::Click(f, L"skin_Custom"));
    msg::PumpMessages();
    EXPECT_EQ(OpenSkinFrame(), nullptr);
    EXPECT_EQ(root->GetBkImage(), CDuiString(L"common/background.png"));
    EXPECT_EQ(IniValue(L"FLAGS").value_or(L""), CDuiString(L"0"));
    const fs::path own = xdg_.Root() / "mine.png";
    ASSERT_TRUE(core::CopyFileWhole(
        testenv::ResourceDir() / "skin" / "common" / "background_blue.png", own));
    chooser->PushChosen(own.string());
    f = openPicker();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(UiDriver::Click(f, L"skin_Custom"));
    msg::PumpMessages();
    EXPECT_EQ(root->GetBkImage(), core::FromPath(own));
    EXPECT_EQ(IniValue(L"FLAGS").value_or(L""), CDuiString(L"1"));
    EXPECT_EQ(IniValue(L"IMAGE").value_or(L""), core::FromPath(own));
    shell::SetFileChooser(nullptr);

    f = openPicker();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(UiDriver::Click(f, L"skin_reset"));
    EXPECT_EQ(root->GetBkImage(), CDuiString(L"common/background.png"));
    EXPECT_EQ(IniValue(L"FLAGS").value_or(L""), CDuiString(L"0"));

    // Losing the focus closes the popup; so does Escape, which leaves the window as it is.
    msg::SendMessage(f, WM_KILLFOCUS, 0, 0);
    msg::PumpMessages();
    EXPECT_EQ(OpenSkinFrame(), nullptr);
    f = openPicker();
    ASSERT_NE(f, nullptr);
    UiDriver::Key(hwnd(), VK_ESCAPE);  // the window's keys go to its open popup
    msg::PumpMessages();
    EXPECT_EQ(OpenSkinFrame(), nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd()));
    EXPECT_FALSE(IsIconic(hwnd()));
}

// What the picker recorded is what the next start shows; what cannot be shown leaves the skin's
// own background.
TEST_F(MainWndTest, TheRecordedBackgroundIsShownAtStart) {
    const fs::path own = xdg_.Root() / "mine.png";
    ASSERT_TRUE(core::CopyFileWhole(
        testenv::ResourceDir() / "skin" / "common" / "background_green.png", own));
    struct Case {
        const char* what;
        std::string ini;       // empty: no file
        const wchar_t* image;  // the picture kept; null: none to show
        bool colour;           // a colour is kept instead
        DWORD colourValue;
    } cases[] = {
        {"a picture of the set", "FLAGS=1\nIMAGE=common/background_blue.png\n",
         L"common/background_blue.png", false, 0},
        {"the user's own picture", "FLAGS=1\nIMAGE=" + own.string() + "\n", nullptr, false, 0},
        {"a colour", "FLAGS=1\nIMAGE=#FF2A1D24\n", nullptr, true, 0xFF2A1D24},
        {"the default picture", "FLAGS=0\nIMAGE=common/background.png\n", nullptr, false, 0},
        {"no file", "", nullptr, false, 0},
        {"a picture that is gone", "FLAGS=1\nIMAGE=/nowhere/gone.png\n", nullptr, false, 0},
        {"a damaged colour", "FLAGS=1\nIMAGE=#12\n", nullptr, false, 0},
        {"no picture named", "FLAGS=1\n", nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(mainwnd::SkinIniPath());
        if (!c.ini.empty()) {
            fs::create_directories(mainwnd::SkinIniPath().parent_path());
            std::ofstream(mainwnd::SkinIniPath()) << "[SKINIMAGE]\n" << c.ini;
        }
        const std::optional<mainwnd::SkinChangedParam> kept = mainwnd::KeptBackground();
        const bool ownPicture = std::string(c.what) == "the user's own picture";
        ASSERT_EQ(kept.has_value(), c.image != nullptr || c.colour || ownPicture);
        if (!kept) {
            continue;
        }
        EXPECT_EQ(kept->bColor, c.colour);
        if (c.colour) {
            EXPECT_EQ(kept->bkcolor, c.colourValue);
        } else {
            EXPECT_EQ(kept->bgimage, ownPicture ? core::FromPath(own) : CDuiString(c.image));
        }
    }
    // At start the window shows it.
    std::ofstream(mainwnd::SkinIniPath()) << "[SKINIMAGE]\nFLAGS=1\nIMAGE=" << own.string() << "\n";
    Open();
    EXPECT_EQ(pm()->GetRoot()->GetBkImage(), core::FromPath(own));
    EXPECT_EQ(pm()->GetRoot()->GetBkColor(), 0u);
}

// ---- "AudioFile.json" ----

TEST_F(MainWndTest, TheUsersAudioFileIsKeptReplacedOrSetAsideAsItDeserves) {
    Open();
    const fs::path user = CMainWnd::GetUserDataDir() / "AudioFile.json";
    const fs::path bad = CMainWnd::GetUserDataDir() / "AudioFile.json.bad";
    struct Case {
        const char* what;
        const char* userText;  // null: no file
        bool keptAsIs;
        bool setAside;
    };
    const Case cases[] = {
        {"missing", nullptr, false, false},
        // JSON of another shape is the user's too: a copy is kept before it is replaced.
        {"without Device", "{\"Other\": 1}", false, true},
        {"Device not an object", "{\"Device\": 3}", false, true},
        {"an array", "[1, 2]", false, true},
        {"not JSON", "{\"Device\": {", false, true},
        {"valid", "{\"Device\": {\"AudioLightInfo\": {\"nAudioStyle\": 2}}, \"Keep\": 1}", true,
         false},
    };
    for (const Case& c : cases) {
        fs::remove(user);
        fs::remove(bad);
        if (c.userText != nullptr) {
            ASSERT_TRUE(core::WriteFileAtomic(user, c.userText));
        }
        wnd_->LoadAudioFile();
        EXPECT_EQ(wnd_->GetAudioFilePath(), user) << c.what;
        std::string now;
        ASSERT_TRUE(core::ReadWholeFile(user, now)) << c.what;
        Json::Value root;
        ASSERT_TRUE(CJsonFileUtil::ParseText(now, root)) << c.what;
        if (c.keptAsIs) {
            EXPECT_EQ(now, c.userText) << c.what;
            EXPECT_EQ(wnd_->GetAudioDevice()["AudioLightInfo"]["nAudioStyle"].asInt(), 2);
        } else {
            // The default's content, never null.
            EXPECT_TRUE(root["Device"]["AudioLightInfo"].isObject()) << c.what;
            EXPECT_TRUE(wnd_->GetAudioDevice()["AudioLightInfo"].isObject()) << c.what;
        }
        EXPECT_EQ(fs::exists(bad), c.setAside) << c.what;
        if (c.setAside) {
            std::string kept;
            ASSERT_TRUE(core::ReadWholeFile(bad, kept));
            EXPECT_EQ(kept, c.userText);
        }
    }
}

// An audio file that is a link and cannot be read through it, at the load or at a save, is set
// aside as the link itself; the file written then is one of its own.
TEST_F(MainWndTest, AnAudioFileThatIsALinkIsSetAsideItself) {
    Open();
    const fs::path user = CMainWnd::GetUserDataDir() / "AudioFile.json";
    int n = 0;
    for (bool atASave : {false, true}) {
        for (const testenv::LinkKind& kind : testenv::kLinkKinds) {
            SCOPED_TRACE(std::string(kind.name) + (atASave ? " at a save" : " at the load"));
            fs::remove(user.string() + ".bad");
            const fs::path outside = xdg_.Root() / ("elsewhere" + std::to_string(++n));
            std::optional<testenv::PlantedLink> link;
            if (atASave) {
                fs::remove(user);
                wnd_->LoadAudioFile();
                link.emplace(user, kind.target, outside);
                EXPECT_TRUE(wnd_->SaveAudioLightFile());
            } else {
                link.emplace(user, kind.target, outside);
                wnd_->LoadAudioFile();
            }
            EXPECT_TRUE(wnd_->GetAudioDevice()["AudioLightInfo"].isObject());
            Json::Value root;
            std::string now;
            ASSERT_TRUE(core::ReadWholeFile(user, now));
            ASSERT_TRUE(CJsonFileUtil::ParseText(now, root));
            EXPECT_TRUE(root["Device"]["AudioLightInfo"].isObject());
            link->ExpectOwnFileAt();
            link->ExpectKeptAsideUnfollowed(CMainWnd::GetUserDataDir());
        }
    }
}

// Without room for a copy (a folder holds its name) a damaged audio file is never replaced: the
// default is used, but neither loading it nor a save writes over the user's file.
TEST_F(MainWndTest, ADamagedAudioFileThatCannotBeKeptAsideIsNotReplaced) {
    Open();
    const fs::path user = CMainWnd::GetUserDataDir() / "AudioFile.json";
    ASSERT_TRUE(core::WriteFileAtomic(user, "{\"Device\": {"));
    fs::create_directory(user.string() + ".bad");
    wnd_->LoadAudioFile();
    EXPECT_TRUE(wnd_->GetAudioDevice()["AudioLightInfo"].isObject()) << "the default, in memory";
    EXPECT_FALSE(wnd_->SaveAudioLightFile());
    std::string now;
    ASSERT_TRUE(core::ReadWholeFile(user, now));
    EXPECT_EQ(now, "{\"Device\": {");
}

TEST_F(MainWndTest, WithoutAnyUsableAudioFileNothingIsWritten) {
    const char* saved = std::getenv("KORVANE_RESOURCES");
    const std::string resources = saved != nullptr ? saved : "";
    // An install without a default file: a copy of the resources without "AudioFile.json".
    const fs::path copy = xdg_.Root() / "res";
    fs::copy(resources, copy, fs::copy_options::recursive);
    fs::remove(copy / "DefaultData" / "AudioFile.json");
    setenv("KORVANE_RESOURCES", copy.c_str(), 1);
    Open();
    const fs::path user = CMainWnd::GetUserDataDir() / "AudioFile.json";
    EXPECT_FALSE(fs::exists(user));
    EXPECT_TRUE(wnd_->GetAudioDevice().isNull());
    ASSERT_TRUE(core::WriteFileAtomic(user, "not json"));
    wnd_->LoadAudioFile();
    std::string now;
    ASSERT_TRUE(core::ReadWholeFile(user, now));
    EXPECT_EQ(now, "not json");
    setenv("KORVANE_RESOURCES", resources.c_str(), 1);
}

}  // namespace
}  // namespace mainwndtest
