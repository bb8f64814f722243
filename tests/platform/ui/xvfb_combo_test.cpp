// A combo's open list on a real X display (run under Xvfb), driven through the X server as a user
// drives it: Escape closes the list and leaves the window, the wheel over the list scrolls the
// list and not the page behind it, a click right after dragging the list's scroll bar chooses
// its item, and the list is as tall as its items (no band of another colour below the last one),
// stays on the screen and keeps the sizes of the window it belongs to.
#include <cstdint>
#include <string>

#include "platform/ui/SdlBackend.h"
#include "tests/platform/ui/UiTestSupport.h"
// Last: the X headers (XScreen.h brings Xlib), whose macros (None, Bool, Status) other headers
// use as names.
#include <X11/keysym.h>
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

namespace uitest {
namespace {

using xscreen::Distance;
using xscreen::PumpFor;

constexpr DWORD kItemBack = 0xFF303A48;

std::wstring Items(int n) {
    std::wstring out;
    for (int i = 0; i < n; ++i) {
        out += L"<ListLabelElement name=\"item_" + std::to_wstring(i) + L"\" text=\"Item " +
               std::to_wstring(i) + L"\" height=\"25\"/>";
    }
    return out;
}

// A page that scrolls, with a combo of twelve items (a list that scrolls) and one of three.
std::wstring Skin() {
    const std::wstring look =
        L" itembkcolor=\"#FF303A48\" itemtextcolor=\"#FFFFFFFF\" itemhotbkcolor=\"#FF405060\""
        L" itemselectedbkcolor=\"#FFE0462F\" bkcolor=\"#FF101010\"";
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Window size=\"300,360\">"
           L"<VerticalLayout name=\"page\" vscrollbar=\"true\" bkcolor=\"#FF202020\" "
           L"inset=\"10,10,10,10\" childpadding=\"10\">"
           L"<Combo name=\"long_combo\" height=\"30\" dropboxsize=\"0,150\"" +
           look + L">" + Items(12) + L"</Combo><Combo name=\"short_combo\" height=\"30\"" + look +
           L">" + Items(3) +
           L"</Combo><Control name=\"tall\" height=\"900\"/>"
           L"</VerticalLayout></Window>";
}

class ComboWindow : public WindowImplBase {
public:
    CDuiString GetSkinFile() override { return m_skin.c_str(); }
    LPCTSTR GetWindowClassName() const override { return L"ComboWnd"; }
    CPaintManagerUI& pm() { return m_pm; }

private:
    std::wstring m_skin = Skin();
};

class XvfbCombo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::StartWindowBackend(&display_));
        ASSERT_STREQ(GetWindowBackend()->Name(), "sdl2");
        wnd_ = new ComboWindow;
        ASSERT_NE(wnd_->Create(nullptr, L"combo", UI_WNDSTYLE_FRAME, 0), nullptr);
        h_ = wnd_->GetHWND();
        Place(40, 30);
    }
    void TearDown() override {
        if (h_ != nullptr && msg::IsWindow(h_)) {
            wnd_->DestroyWindow();
        }
        delete wnd_;
        onscreen::CloseDisplay(display_);
        onscreen::StopWindowBackend();
    }
    void Place(int x, int y) {
        RECT r{};
        GetWindowRect(h_, &r);
        MoveWindow(h_, x, y, r.right - r.left, r.bottom - r.top);
        wnd_->ShowWindow(true, true);
        PumpFor(300);
    }
    CComboUI* Combo(const wchar_t* name) { return Get<CComboUI>(wnd_->pm(), name); }
    // A control's middle on the screen.
    POINT OnScreen(HWND h, const RECT& rc) {
        POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ClientToScreen(h, &p);
        return p;
    }
    void MoveTo(POINT p) {
        XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime);
        XFlush(display_);
        PumpFor(60);
    }
    void Button(unsigned button, bool down) {
        XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
        XFlush(display_);
        PumpFor(40);
    }
    void Key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
        PumpFor(150);
    }
    // Opens a combo's list with a click through the X server.
    HWND Open(CComboUI* combo) {
        const POINT p = OnScreen(h_, combo->GetPos());
        xscreen::ClickAt(display_, p.x, p.y);
        PumpFor(200);
        return combo->GetDropHwnd();
    }
    CContainerUI* ListOf(HWND drop) {
        return static_cast<CContainerUI*>(UiDriver::Manager(drop)->GetRoot());
    }

    Display* display_ = nullptr;
    ComboWindow* wnd_ = nullptr;
    HWND h_ = nullptr;
};

TEST_F(XvfbCombo, EscapeClosesTheOpenListAndLeavesTheWindow) {
    CComboUI* combo = Combo(L"long_combo");
    ASSERT_NE(Open(combo), nullptr);
    // The keyboard stays with the window the list belongs to: the pointer rests on that window.
    POINT rest{150, 330};
    ClientToScreen(h_, &rest);
    MoveTo(rest);
    Key(XK_Escape);
    EXPECT_FALSE(combo->IsDropped()) << "Escape did not close the list";
    ASSERT_TRUE(msg::IsWindow(h_)) << "Escape closed the window behind the list";
    EXPECT_TRUE(IsWindowVisible(h_));

    // Up and Down move the choice while the list is open; Enter closes it.
    ASSERT_NE(Open(combo), nullptr);
    const int before = combo->GetCurSel();
    Key(XK_Down);
    EXPECT_EQ(combo->GetCurSel(), before + 1);
    EXPECT_TRUE(combo->IsDropped());
    Key(XK_Return);
    EXPECT_FALSE(combo->IsDropped());

    // A press on the window outside the list closes it; a press on the combo closes it too
    // instead of opening it again.
    ASSERT_NE(Open(combo), nullptr);
    POINT outside{150, 330};  // on the page, below the combos
    ClientToScreen(h_, &outside);
    xscreen::ClickAt(display_, outside.x, outside.y);
    PumpFor(100);
    EXPECT_FALSE(combo->IsDropped());
    ASSERT_NE(Open(combo), nullptr);
    const POINT onCombo = OnScreen(h_, combo->GetPos());
    xscreen::ClickAt(display_, onCombo.x, onCombo.y);
    PumpFor(200);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_TRUE(msg::IsWindow(h_));
}

TEST_F(XvfbCombo, TheWheelOverTheOpenListScrollsTheListNotThePage) {
    CComboUI* combo = Combo(L"long_combo");
    CContainerUI* page = Get<CContainerUI>(wnd_->pm(), L"page");
    ASSERT_GT(page->GetScrollRange().cy, 0);
    const HWND drop = Open(combo);
    ASSERT_NE(drop, nullptr);
    CContainerUI* list = ListOf(drop);
    ASSERT_GT(list->GetScrollRange().cy, 0) << "twelve items in 150 pixels";
    MoveTo(OnScreen(drop, list->GetItemAt(2)->GetPos()));
    Button(5, true);
    Button(5, false);
    PumpFor(100);
    EXPECT_GT(list->GetScrollPos().cy, 0) << "the list did not scroll";
    EXPECT_EQ(page->GetScrollPos().cy, 0) << "the page behind the list scrolled";
    EXPECT_TRUE(combo->IsDropped());
}

TEST_F(XvfbCombo, AClickRightAfterDraggingTheScrollBarChoosesTheItem) {
    CComboUI* combo = Combo(L"long_combo");
    const HWND drop = Open(combo);
    ASSERT_NE(drop, nullptr);
    CContainerUI* list = ListOf(drop);
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    const POINT thumb = OnScreen(drop, bar->GetThumbRect());
    MoveTo(thumb);
    Button(1, true);
    for (int dy = 5; dy <= 40; dy += 5) {
        MoveTo(POINT{thumb.x, thumb.y + dy});
    }
    Button(1, false);
    ASSERT_GT(list->GetScrollPos().cy, 0) << "the drag did not scroll the list";
    // The first item that shows whole, clicked at once.
    int chosen = -1;
    const RECT inner = list->GetInnerRect();
    for (int i = 0; i < list->GetCount(); ++i) {
        const RECT rc = list->GetItemAt(i)->GetPos();
        if (rc.top >= inner.top && rc.bottom <= inner.bottom) {
            chosen = i;
            break;
        }
    }
    ASSERT_GE(chosen, 0);
    const POINT item = OnScreen(drop, list->GetItemAt(chosen)->GetPos());
    MoveTo(item);
    Button(1, true);
    Button(1, false);
    PumpFor(200);
    EXPECT_EQ(combo->GetCurSel(), chosen) << "the click after the drag was lost";
    EXPECT_FALSE(combo->IsDropped());
}

TEST_F(XvfbCombo, TheListIsAsTallAsItsItemsAndStaysOnTheScreen) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        wnd_->pm().SetDPI(dpi);
        Place(40, 30);
        CComboUI* combo = Combo(L"short_combo");
        const HWND drop = Open(combo);
        ASSERT_NE(drop, nullptr);
        CContainerUI* list = ListOf(drop);
        RECT rc{};
        ASSERT_TRUE(GetWindowRect(drop, &rc));
        const int itemH = wnd_->pm().GetDPIObj()->Scale(25);
        EXPECT_EQ(rc.bottom - rc.top, 3 * itemH) << "three items of the window's size";
        EXPECT_EQ(list->GetItemAt(2)->GetPos().bottom, rc.bottom - rc.top);
        // The last row of the list on the screen is the items' colour.
        PumpFor(200);
        const xscreen::Picture shot = xscreen::Grab(display_, rc);
        ASSERT_GT(shot.w, 0);
        EXPECT_LE(Distance(shot.At(shot.w - 4, shot.h - 1), kItemBack & 0xFFFFFF), 6);
        EXPECT_GT(Distance(shot.At(shot.w - 4, shot.h - 1), 0xFFFFFF), 100);
        onscreen::SavePng(
            shot, onscreen::ShotPath("UI_SHOTS", "combo_list_" + std::to_string(dpi) + ".png"));
        Key(XK_Escape);
        ASSERT_FALSE(combo->IsDropped());
    }
    wnd_->pm().SetDPI(96);

    // Near the bottom of the screen the list opens above its combo, all of it on the screen.
    const int screenH = DisplayHeight(display_, DefaultScreen(display_));
    Place(40, screenH - 120);
    CComboUI* combo = Combo(L"long_combo");
    const HWND drop = Open(combo);
    ASSERT_NE(drop, nullptr);
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(drop, &rc));
    RECT comboRect = combo->GetPos();
    POINT comboTop{comboRect.left, comboRect.top};
    ClientToScreen(h_, &comboTop);
    EXPECT_LE(rc.bottom, screenH);
    EXPECT_EQ(rc.bottom, comboTop.y) << "above the combo";
    EXPECT_EQ(rc.bottom - rc.top, 150);
}

}  // namespace
}  // namespace uitest
