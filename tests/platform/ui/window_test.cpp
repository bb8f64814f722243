/*
 * Tests top-level windows on the headless backend: modal message boxes, menus, tray entries,
 * control timers, caption hit-testing, window icons and custom messages. The Windows fixture
 * builds one main TestWindow whose onMessage lambda counts timer 77, copies each menu command,
 * records tray callbacks and answers WM_USER + 50, so tests read those fields afterwards. Modal
 * tests queue their steps with Inside before calling ShowModal, so the steps run inside the nested
 * loop and end it with a click or key. Time moves only through UiDriver::Advance or
 * core::AdvanceVirtualClock, never by sleeping.
 */
#include <cairo.h>

#include <filesystem>
#include <thread>

#include "platform/ui/HeadlessBackend.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// A message box like the program's: heap-owned, deletes itself after its window is gone.
class MsgBox : public WindowImplBase {
public:
    // Counts live MsgBox objects through the constructor and destructor; because it is static,
    // every test must leave it at 0, which proves each box deleted itself.
    static int alive;
    MsgBox() { ++alive; }
    ~MsgBox() override { --alive; }
    CDuiString GetSkinFile() override { return L"XML_MSG"; }
    LPCTSTR GetWindowClassName() const override { return L"MsgWnd"; }
    // The base handler runs first, then the object deletes itself; after this nothing may touch
    // the box, so tests keep a copy of its HWND rather than reading the pointer.
    void OnFinalMessage(HWND h) override {
        WindowImplBase::OnFinalMessage(h);
        delete this;
    }
    // The value given to Close is what ShowModal returns: 1 for confirm and 0 for cancel.
    void OnConfirm(TNotifyUI&) { Close(1); }
    void OnCancel(TNotifyUI&) { Close(0); }
    DUI_DECLARE_MESSAGE_MAP()
};
int MsgBox::alive = 0;

// Routes click notifications, by control name, to OnConfirm and OnCancel.
DUI_BEGIN_MESSAGE_MAP(MsgBox, WindowImplBase)
DUI_ON_CLICK_CTRNAME(L"confirm_btn", OnConfirm)
DUI_ON_CLICK_CTRNAME(L"cancel_btn", OnCancel)
DUI_END_MESSAGE_MAP()

// Records the timer events it gets.
class TimerProbe : public CControlUI {
public:
    void DoEvent(TEventUI& event) override {
        // A timer event carries the timer id in wParam; returning here keeps timer events away
        // from the base handler.
        if (event.Type == UIEVENT_TIMER) {
            fired.push_back(event.wParam);
            return;
        }
        CControlUI::DoEvent(event);
    }
    std::vector<WPARAM> fired;
};

class Windows : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        ASSERT_NE(main_.Create(nullptr, L"main", UI_WNDSTYLE_FRAME, 0), nullptr);
        // handled starts FALSE so the window's normal processing goes on; only a menu click and
        // WM_USER + 50 stop it.
        main_.onMessage = [this](UINT m, WPARAM w, LPARAM l, BOOL& handled) -> LRESULT {
            handled = FALSE;
            if (m == WM_TIMER && w == 77) {
                ++mainTimerTicks_;
            } else if (m == WM_MENUCLICK) {
                // The LPARAM points at a heap MenuCmd: it is copied by value first, because after
                // DeletePtr the pointer no longer owns anything.
                lastMenu_ = *reinterpret_cast<const MenuCmd*>(l);
                ++menuClicks_;
                CPaintManagerUI::DeletePtr(reinterpret_cast<void*>(l));
                handled = TRUE;
            } else if (m == WM_USER + 1) {
                trayEvents_.emplace_back(w, l);
            } else if (m == WM_USER + 50) {
                handled = TRUE;
                return 1234;
            }
            return 0;
        };
        // Lets the messages queued by Create run before any test starts.
        UiDriver::Pump();
    }
    void TearDown() override {
        main_.DestroyWindow();
        SkinTest::TearDown();
    }
    // The box is owned by main_, which is why a modal box disables main_. EXPECT_NE is used
    // because gtest's ASSERT macros only work in functions returning void.
    MsgBox* NewBox() {
        auto* box = new MsgBox;
        EXPECT_NE(
            box->Create(main_.GetHWND(), L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW),
            nullptr);
        box->CenterWindow();
        return box;
    }
    // Runs fn from inside the next modal loop.
    static void Inside(std::function<void()> fn) { msg::PostToUiThread(std::move(fn)); }

    TestWindow main_;
    int mainTimerTicks_ = 0;
    int menuClicks_ = 0;
    MenuCmd lastMenu_{};
    std::vector<std::pair<WPARAM, LPARAM>> trayEvents_;
};

TEST_F(Windows, ModalBoxReturnsCloseValueWhileOtherTimersKeepFiring) {
    // Id 77 matches the check in onMessage; 10 ms matches the steps of the loop below.
    ASSERT_NE(msg::SetTimer(main_.GetHWND(), 77, 10), 0u);
    MsgBox* box = NewBox();
    HWND boxWnd = box->GetHWND();
    bool ownerDisabled = false;
    Inside([&] {
        ownerDisabled = !IsWindowEnabled(main_.GetHWND());
        // Each 10 ms step followed by a pump lets timer 77 fire once, giving at least 3 ticks
        // while the modal loop is running.
        for (int i = 0; i < 3; ++i) {
            core::AdvanceVirtualClock(10);
            msg::PumpMessages();
        }
        UiDriver::Click(boxWnd, L"confirm_btn");
    });
    EXPECT_EQ(box->ShowModal(), 1u);
    EXPECT_TRUE(ownerDisabled) << "the owner is disabled while the box runs";
    EXPECT_TRUE(IsWindowEnabled(main_.GetHWND())) << "and enabled again afterwards";
    EXPECT_GE(mainTimerTicks_, 3) << "the owner's timer kept firing in the nested loop";
    EXPECT_EQ(MsgBox::alive, 0) << "the box deleted itself";
    // boxWnd is used here because box was deleted in OnFinalMessage.
    EXPECT_FALSE(msg::IsWindow(boxWnd));
}

TEST_F(Windows, EveryOtherWayOutOfAModalBoxGivesZero) {
    struct Way {
        const char* what;
        std::function<void(HWND)> act;
    };
    // Each way out that does not press confirm must end ShowModal with 0 and delete the box.
    const Way ways[] = {
        {"cancel button", [](HWND h) { UiDriver::Click(h, L"cancel_btn"); }},
        {"caption close button", [](HWND h) { UiDriver::Click(h, L"closebtn"); }},
        {"Esc", [](HWND h) { UiDriver::Key(h, VK_ESCAPE); }},
        {"system close", [](HWND h) { msg::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"window closed", [](HWND h) { msg::PostMessage(h, WM_CLOSE, 0, 0); }},
        {"Enter (no default action)",
         [](HWND h) {
             // Enter alone ends nothing, so Escape follows; without it ShowModal would never
             // return.
             UiDriver::Key(h, VK_RETURN);
             UiDriver::Key(h, VK_ESCAPE);
         }},
    };
    for (const Way& way : ways) {
        MsgBox* box = NewBox();
        HWND h = box->GetHWND();
        // Capturing way and h by reference works because the posted lambda runs inside ShowModal,
        // within this loop iteration.
        Inside([&] { way.act(h); });
        EXPECT_EQ(box->ShowModal(), 0u) << way.what;
        EXPECT_EQ(MsgBox::alive, 0) << way.what;
    }
}

// A quit posted inside the modal loop ends only that loop and returns 0; the exit code 5 does not
// reach the outer loop, which below returns its own code 7.
TEST_F(Windows, AQuitPostedInsideEndsOnlyTheModalLoop) {
    MsgBox* box = NewBox();
    Inside([] { msg::PostQuitMessage(5); });
    EXPECT_EQ(box->ShowModal(), 0u);
    EXPECT_EQ(MsgBox::alive, 0) << "the box is gone with its loop";
    // The outer loop is still there and ends with its own quit.
    msg::PostToUiThread([] { msg::PostQuitMessage(7); });
    EXPECT_EQ(msg::RunMessageLoop(), 7);
}

// The owner of an open box takes no input; made active (a click on it), it brings the box to the
// front, so the keys go to the box.
TEST_F(Windows, TheOwnerTakesNoInputWhileTheBoxIsOpen) {
    // Records the notifications main_ raises, so the test can show that the click on the owner
    // produced none.
    NotifyRecorder rec(&main_.pm());
    MsgBox* box = NewBox();
    HWND boxWnd = box->GetHWND();
    int raisedBefore = -1;
    int raisedAfter = -1;
    Inside([&] {
        auto* host = dynamic_cast<HeadlessHostWindow*>(box->GetHost());
        raisedBefore = host->RaisedCount();
        // Activating the owner brings the box forward; the host's raise count should go up by
        // exactly 1.
        main_.SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
        raisedAfter = host->RaisedCount();
        // This click reaches the owner while the box is open and must raise no notification.
        UiDriver::Click(main_.GetHWND(), L"ok_btn");
        UiDriver::Click(boxWnd, L"confirm_btn");
    });
    EXPECT_EQ(box->ShowModal(), 1u);
    EXPECT_EQ(raisedAfter, raisedBefore + 1) << "the box came to the front";
    EXPECT_EQ(rec.Summary({L"timer", L"windowsize"}), std::vector<std::wstring>{});
    // With the box closed, the same click on the owner is delivered again.
    UiDriver::Click(main_.GetHWND(), L"ok_btn");
    EXPECT_EQ(rec.Summary().back(), L"click:ok_btn");
}

TEST_F(Windows, CenteredOnTheOwner) {
    MoveWindow(main_.GetHWND(), 100, 50, 400, 300);
    MsgBox* box = NewBox();
    RECT rc;
    ASSERT_TRUE(GetWindowRect(box->GetHWND(), &rc));
    EXPECT_EQ(rc.right - rc.left, 240) << "size from the skin";
    // Worked numbers: a 240 by 140 box in a 400 by 300 owner at (100, 50) lands at left 100 + 80 =
    // 180 and top 50 + 80 = 130.
    EXPECT_EQ(rc.left, 100 + (400 - 240) / 2);
    EXPECT_EQ(rc.top, 50 + (300 - 140) / 2);
    box->DestroyWindow();
    EXPECT_EQ(MsgBox::alive, 0);
}

TEST_F(Windows, TheCaptionBandDragsExceptOverControlsThatTakeInput) {
    MoveWindow(main_.GetHWND(), 100, 50, 400, 300);
    UiDriver::Paint(main_.GetHWND());
    // WM_NCHITTEST takes screen coordinates, so client points are shifted by the window origin
    // (100, 50).
    auto hit = [&](int x, int y) {
        return main_.SendMessage(WM_NCHITTEST, 0, MakePointParam(100 + x, 50 + y));
    };
    const RECT title = main_.pm().FindControl(L"title_label")->GetPos();
    const RECT close = main_.pm().FindControl(L"closebtn")->GetPos();
    const RECT ok = main_.pm().FindControl(L"ok_btn")->GetPos();
    EXPECT_EQ(hit(title.left + 5, title.top + 5), HTCAPTION) << "the title text drags";
    EXPECT_EQ(hit(1, 1), HTCAPTION) << "the window's own background in the band drags";
    EXPECT_EQ(hit(close.left + 5, close.top + 5), HTCLIENT) << "a caption button stays a button";
    EXPECT_EQ(hit(ok.left + 5, ok.top + 5), HTCLIENT) << "below the band";
    // y = 30 is the first row outside a band that covers rows 0 to 29.
    EXPECT_EQ(hit(title.left + 5, 30), HTCLIENT) << "the band is 30 pixels high";
}

TEST_F(Windows, WindowInitIsSentOnceAtTheFirstPaint) {
    TestWindow wnd;
    ASSERT_NE(wnd.Create(nullptr, L"w", WS_POPUP, 0), nullptr);
    NotifyRecorder rec(&wnd.pm());
    UiDriver::Pump();
    // A hidden window is not painted, so windowinit is not sent yet.
    EXPECT_FALSE(wnd.pm().IsWindowInitSent()) << "a hidden window is not painted";
    wnd.ShowWindow(true);
    UiDriver::Pump();
    UiDriver::Paint(wnd.GetHWND());
    auto log = rec.Summary();
    // Showing, pumping and painting again must still send windowinit exactly once.
    EXPECT_EQ(std::count(log.begin(), log.end(), L"windowinit:root"), 1);
    EXPECT_EQ(wnd.pm().GetClientSize().cx, 400);
    EXPECT_GE(wnd.pm().GetPaintCount(), 1);
    std::filesystem::path png = xdg_.Root() / "window.png";
    ASSERT_TRUE(UiDriver::SavePng(wnd.GetHWND(), png.string()));
    cairo_surface_t* saved = CRenderEngine::LoadPng(core::FromPath(png));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(saved), 400);
    // Pixel (1, 299) lies in the bottom row of the 400-pixel-wide window and should show the
    // root's opaque background.
    EXPECT_EQ(CRenderEngine::GetPixel(saved, 1, 299), 0xFF102030u) << "the root's background";
    cairo_surface_destroy(saved);
    wnd.DestroyWindow();
}

TEST_F(Windows, ControlTimersArmFromAnyThreadAndRestartWhenArmedAgain) {
    auto* probe = new TimerProbe;
    probe->SetName(L"probe");
    auto* page =
        static_cast<CContainerUI*>(main_.pm().FindControl(L"page_one")->GetInterface(L"Container"));
    ASSERT_TRUE(page->Add(probe));
    CPaintManagerUI* pm = &main_.pm();
    // Arms the timer from another thread and joins, so the arming is done before virtual time
    // moves.
    std::thread([&] { EXPECT_TRUE(pm->SetTimer(probe, 1002, 50)); }).join();
    // After 49 ms nothing has fired; the 50th millisecond fires id 1002.
    UiDriver::Advance(49);
    EXPECT_TRUE(probe->fired.empty());
    UiDriver::Advance(1);
    EXPECT_EQ(probe->fired, std::vector<WPARAM>{1002}) << "event 27 carries the timer id";

    // Worked numbers: the first fire came at t = 50; rearming at t = 80 moves the next fire to
    // 130, so at t = 110 the old 100 ms slot has passed with no event, and at t = 130 the second
    // event arrives.
    UiDriver::Advance(30);
    std::thread([&] { pm->SetTimer(probe, 1002, 50); }).join();
    UiDriver::Advance(30);
    EXPECT_EQ(probe->fired.size(), 1u) << "arming again restarted the delay";
    UiDriver::Advance(20);
    EXPECT_EQ(probe->fired.size(), 2u);

    // Timer 1005 ticks every 10 ms; after KillTimer, 1002 keeps its count of 2 while 1005 keeps
    // firing.
    pm->SetTimer(probe, 1005, 10);
    EXPECT_TRUE(pm->KillTimer(probe, 1002));
    UiDriver::Advance(100);
    EXPECT_EQ(probe->fired.back(), 1005u);
    EXPECT_EQ(std::count(probe->fired.begin(), probe->fired.end(), 1002u), 2);

    // After Remove the test only passes probe to HasTimer and reads no member from it.
    page->Remove(probe);  // deleted from the loop; its timers go with it
    UiDriver::Advance(100);
    EXPECT_FALSE(pm->HasTimer(probe, 1005));
}

TEST_F(Windows, MenuDeliversTheChosenItemByValueAndCloses) {
    MenuCheckInfo checks;
    checks[L"setwnd_menu"] = false;
    // Right and bottom alignment put the menu's bottom-right corner at the point (300, 400); its
    // height is three items of 26 pixels.
    CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, L"menu.xml", POINT{300, 400}, &main_.pm(),
                                          &checks, eMenuAlignment_Right | eMenuAlignment_Bottom);
    ASSERT_NE(menu, nullptr);
    HWND mh = menu->GetHWND();
    RECT rc;
    ASSERT_TRUE(GetWindowRect(mh, &rc));
    EXPECT_EQ(rc.right, 300) << "right alignment puts the menu left of the point";
    EXPECT_EQ(rc.bottom, 400) << "bottom alignment puts it above the point";
    EXPECT_EQ(rc.bottom - rc.top, 3 * 26);

    // The choice reaches main_ as a posted WM_MENUCLICK, so a pump is needed before menuClicks_
    // changes.
    ASSERT_TRUE(UiDriver::Click(mh, L"setwnd_menu"));
    UiDriver::Pump();
    ASSERT_EQ(menuClicks_, 1);
    EXPECT_STREQ(lastMenu_.szName, L"setwnd_menu");
    EXPECT_STREQ(lastMenu_.szText, L"Settings");
    EXPECT_TRUE(lastMenu_.bChecked) << "a check item toggles";
    // The caller's checks map is updated as well: false becomes true.
    EXPECT_TRUE(checks[L"setwnd_menu"]);
    EXPECT_FALSE(msg::IsWindow(mh));
    EXPECT_TRUE(CMenuWnd::GetOpenMenus().empty());

    menu = CMenuWnd::CreateMenu(nullptr, L"menu.xml", POINT{10, 10}, &main_.pm());
    mh = menu->GetHWND();
    ASSERT_TRUE(UiDriver::Click(mh, L"about_menu"));
    UiDriver::Pump();
    EXPECT_STREQ(lastMenu_.szText, L"About") << "resource texts arrive resolved";
    EXPECT_STREQ(lastMenu_.szUserData, L"u-about");

    CMenuWnd::CreateMenu(nullptr, L"menu.xml", POINT{10, 10}, &main_.pm());
    CMenuWnd::CreateMenu(nullptr, L"menu.xml", POINT{20, 10}, &main_.pm());
    EXPECT_EQ(CMenuWnd::GetOpenMenus().size(), 2u);
    // DestroyMenu closes every open menu at once and sends no menu click, so the count stays at 2
    // from the earlier choices.
    CMenuWnd::DestroyMenu();
    EXPECT_TRUE(CMenuWnd::GetOpenMenus().empty());
    UiDriver::Pump();
    EXPECT_EQ(menuClicks_, 2);
}

// A menu whose XML cannot be built closes at once and is deleted exactly once, whether the
// window never came up or came up and was torn down by its failed skin.
TEST_F(Windows, MenuWithUnbuildableXmlGoesAwayOnce) {
    // The three inputs are a missing file, an unknown root element and unfinished XML; each must
    // leave no open menu and send no click.
    for (LPCTSTR xml : {L"no_such_menu.xml", L"<NoSuchElement/>", L"<Menu"}) {
        SCOPED_TRACE(testing::Message() << CDuiString(xml).ToUtf8());
        CMenuWnd::CreateMenu(nullptr, xml, POINT{10, 10}, &main_.pm());
        EXPECT_TRUE(CMenuWnd::GetOpenMenus().empty());
        UiDriver::Pump();
        EXPECT_EQ(menuClicks_, 0);
    }
    // Across the three inputs exactly one report is collected, for the unknown element.
    EXPECT_EQ(strict_.Take().size(), 1u) << "the unknown element is reported";
}

TEST_F(Windows, TrayClicksComeBackAsTheCallbackMessage) {
    CTrayIcon tray;
    // The entry id 107 comes back as wParam and the mouse message as lParam of the callback
    // message WM_USER + 1.
    ASSERT_TRUE(tray.CreateTrayIcon(main_.GetHWND(), 107, L"tip", WM_USER + 1));
    EXPECT_TRUE(tray.IsVisible());
    ASSERT_TRUE(UiDriver::ClickTray(WM_LBUTTONUP));
    ASSERT_TRUE(UiDriver::ClickTray(WM_RBUTTONUP));
    UiDriver::Pump();
    ASSERT_EQ(trayEvents_.size(), 2u);
    EXPECT_EQ(trayEvents_[0], (std::pair<WPARAM, LPARAM>{107, WM_LBUTTONUP}));
    EXPECT_EQ(trayEvents_[1].second, static_cast<LPARAM>(WM_RBUTTONUP));
    tray.DeleteTrayIcon();
    // After DeleteTrayIcon there is no entry left to click.
    EXPECT_FALSE(UiDriver::ClickTray(WM_LBUTTONUP));
}

// Writes a w x h PNG of one colour; RGB24 gives a file without alpha.
void WritePng(const std::filesystem::path& file, cairo_format_t format, int w, int h) {
    // The surface is filled with one colour at half alpha; an RGB24 surface keeps no alpha, so its
    // file has none.
    cairo_surface_t* s = cairo_image_surface_create(format, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
}

// A window's icon and a tray entry's picture come from PNGs named as skins name images. A file
// without alpha becomes an opaque ARGB32 image; one that cannot be read changes nothing and
// leaves the tray entry its backend's own picture.
TEST_F(Windows, IconsComeFromImagesNamedAsTheSkinNamesThem) {
    testenv::TempXdg tmp;
    const std::filesystem::path dir = tmp.Root() / "skin";
    std::filesystem::create_directories(dir / "common");
    WritePng(dir / "common" / "Icon.png", CAIRO_FORMAT_ARGB32, 48, 32);
    WritePng(dir / "opaque.png", CAIRO_FORMAT_RGB24, 16, 16);
    // Image names now resolve against the temporary skin directory; the last line of the test
    // points them back at SkinDir for the tests that follow.
    CPaintManagerUI::SetResourcePath(core::FromPath(dir));
    const CDuiString absolute = core::FromPath(dir / "opaque.png");

    auto* host = dynamic_cast<HeadlessHostWindow*>(main_.GetHost());
    ASSERT_NE(host, nullptr);
    struct Case {
        const wchar_t* file;
        bool set;
        SIZE size;  // the icon the window has afterwards
    };
    // A failing case leaves the icon as the last successful one set it, 16 by 16 from the absolute
    // path, and does not count as a change.
    const Case cases[] = {
        {L"common/Icon.png", true, {48, 32}},
        {L"COMMON\\icon.PNG", true, {48, 32}},  // letter case and separators as skins write them
        {absolute.GetData(), true, {16, 16}},
        {L"common/missing.png", false, {16, 16}},
        {L"", false, {16, 16}},
    };
    int changes = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(SetWindowIcon(main_.GetHWND(), c.file), c.set) << CDuiString(c.file).ToUtf8();
        changes += c.set ? 1 : 0;
        EXPECT_EQ(host->IconSize().cx, c.size.cx) << CDuiString(c.file).ToUtf8();
        EXPECT_EQ(host->IconSize().cy, c.size.cy) << CDuiString(c.file).ToUtf8();
    }
    // Only the three successful sets count as changes to the icon.
    EXPECT_EQ(host->IconChanges(), changes);
    EXPECT_FALSE(SetWindowIcon(nullptr, L"common/Icon.png"));

    cairo_surface_t* opaque = CRenderEngine::LoadSkinImage(L"opaque.png");
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(opaque), CAIRO_FORMAT_ARGB32);
    // The top byte is alpha: the RGB24 file must load fully opaque.
    EXPECT_EQ(CRenderEngine::GetPixel(opaque, 3, 3) >> 24, 0xFFu);
    cairo_surface_destroy(opaque);

    CTrayIcon tray;
    ASSERT_TRUE(tray.CreateTrayIcon(main_.GetHWND(), 107, L"tip", WM_USER + 1, L"common/icon.png"));
    ASSERT_EQ(HeadlessTray::ShownTrays().size(), 1u);
    EXPECT_EQ(HeadlessTray::ShownTrays()[0]->IconSize().cx, 48);
    EXPECT_EQ(HeadlessTray::ShownTrays()[0]->IconSize().cy, 32);
    // Creating the same entry again with an image that cannot be read keeps one entry and leaves
    // it the backend's own picture, reported as width 0.
    ASSERT_TRUE(tray.CreateTrayIcon(main_.GetHWND(), 107, L"tip", WM_USER + 1, L"nothing.png"));
    ASSERT_EQ(HeadlessTray::ShownTrays().size(), 1u);
    EXPECT_EQ(HeadlessTray::ShownTrays()[0]->IconSize().cx, 0);
    tray.DeleteTrayIcon();
    CPaintManagerUI::SetResourcePath(core::FromPath(SkinDir()));
}

TEST_F(Windows, CustomMessagesStopWhenHandledAndCaptionButtonsWork) {
    // WM_USER + 50 is marked handled and returns 1234; WM_USER + 51 is not handled, so the default
    // processing gives 0.
    EXPECT_EQ(main_.SendMessage(WM_USER + 50), 1234);
    EXPECT_EQ(main_.SendMessage(WM_USER + 51), 0);

    ASSERT_TRUE(UiDriver::Click(main_.GetHWND(), L"maxbtn"));
    EXPECT_TRUE(main_.IsZoomed());
    EXPECT_FALSE(main_.pm().FindControl(L"maxbtn")->IsVisible());
    EXPECT_TRUE(main_.pm().FindControl(L"restorebtn")->IsVisible());
    RECT rc;
    GetWindowRect(main_.GetHWND(), &rc);
    // 1920 is the width of the headless work area; restoring brings back the skin's 400.
    EXPECT_EQ(rc.right - rc.left, 1920) << "maximised to the work area";
    ASSERT_TRUE(UiDriver::Click(main_.GetHWND(), L"restorebtn"));
    EXPECT_FALSE(main_.IsZoomed());
    EXPECT_TRUE(main_.pm().FindControl(L"maxbtn")->IsVisible());
    GetWindowRect(main_.GetHWND(), &rc);
    EXPECT_EQ(rc.right - rc.left, 400);

    ASSERT_TRUE(UiDriver::Click(main_.GetHWND(), L"minbtn"));
    EXPECT_TRUE(IsIconic(main_.GetHWND()));
}

TEST_F(Windows, AMenuKeptByItsCallerIsReleasedOnceWhetherOpenOrClosed) {
    auto* kept = new CMenuWnd;
    kept->Init(nullptr, L"menu.xml", POINT{5, 5}, &main_.pm());
    HWND h = kept->GetHWND();
    // A menu made with new and Init is owned by its caller: the choice closes its window, but the
    // object stays until deleted here.
    ASSERT_TRUE(UiDriver::Click(h, L"exit"));
    UiDriver::Pump();
    EXPECT_STREQ(lastMenu_.szName, L"exit");
    EXPECT_FALSE(msg::IsWindow(h)) << "closed after the choice, but still the caller's object";
    delete kept;

    kept = new CMenuWnd;
    kept->Init(nullptr, L"menu.xml", POINT{5, 5}, &main_.pm());
    h = kept->GetHWND();
    // Deleting a menu that is still open closes its window and removes it from the open list.
    delete kept;  // the next menu replaces one still open
    EXPECT_FALSE(msg::IsWindow(h));
    EXPECT_TRUE(CMenuWnd::GetOpenMenus().empty());
}

// Ends a window from inside the notification that a click on it raised.
class DestroyOnClick : public INotifyUI {
public:
    explicit DestroyOnClick(CWindowWnd* w) : wnd(w) {}
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"click") {
            // Destroys the window from inside the click notification, while the click is still
            // being handled.
            wnd->DestroyWindow();
        }
    }
    CWindowWnd* wnd;
};

TEST_F(Windows, AWindowEndedFromItsOwnClickHandlerGoesAfterTheHandlerReturns) {
    MsgBox* box = NewBox();
    HWND h = box->GetHWND();
    // killer lives on the stack and must outlive every notification the box sends; the box is gone
    // before ShowModal returns.
    DestroyOnClick killer(box);
    box->GetPaintManager()->AddNotifier(&killer);
    Inside([&] { UiDriver::Click(h, L"confirm_btn"); });
    // The confirm click gave Close(1) before the window went, so that value is still returned.
    EXPECT_EQ(box->ShowModal(), 1u) << "the Close value given before the window went";
    EXPECT_EQ(MsgBox::alive, 0);
    EXPECT_FALSE(msg::IsWindow(h));
}

}  // namespace
}  // namespace uitest
