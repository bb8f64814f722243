// Scroll bars (thumb drag, arrows, track pages, looks from the skin), the hover tip, the pointer
// shape and display changes, on the headless backend with the virtual clock.
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIToolTip.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// Loads the XML_SCROLL skin. When a test has set onMessage, custom messages go to it; otherwise
// they are marked unhandled so the default processing goes on.
class ScrollWindow : public WindowImplBase {
public:
    CDuiString GetSkinFile() override { return L"XML_SCROLL"; }
    LPCTSTR GetWindowClassName() const override { return L"ScrollWnd"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (onMessage) {
            return onMessage(uMsg, wParam, lParam, bHandled);
        }
        bHandled = FALSE;
        return 0;
    }
    CPaintManagerUI& pm() { return m_pm; }
    // The hook decides bHandled itself; the display tests use it to record messages or to take
    // over WM_DPICHANGED.
    std::function<LRESULT(UINT, WPARAM, LPARAM, BOOL&)> onMessage;
};

class ScrollTip : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        ASSERT_NE(wnd_.Create(nullptr, L"scroll", UI_WNDSTYLE_FRAME, 0), nullptr);
        h_ = wnd_.GetHWND();
        // The window's top-left corner sits at screen (100, 50), and the tip tests add these
        // numbers to client points to get screen coordinates.
        MoveWindow(h_, 100, 50, 320, 300);
        UiDriver::Paint(h_);
    }
    void TearDown() override {
        wnd_.DestroyWindow();
        // The backend is one shared instance, so the display settings changed by the display tests
        // are put back to 96 DPI, a 1920x1080 screen and a 1920x1040 work area.
        HeadlessBackend* b = HeadlessBackend::Instance();
        b->SetDisplayDpi(96);
        b->SetWorkArea(RECT{0, 0, 1920, 1040});
        b->SetScreenRect(RECT{0, 0, 1920, 1080});
        SkinTest::TearDown();
    }
    CControlUI* Find(LPCTSTR name) { return UiDriver::Find(h_, name); }
    CToolTipWnd* Tip() { return wnd_.pm().GetToolTipWindow(); }
    // The tip window may not exist before the first hover, so the null check comes before
    // IsTipShown.
    bool TipShown() { return Tip() != nullptr && Tip()->IsTipShown(); }
    // The cast relies on the window running on the headless backend.
    HeadlessHostWindow* Host() { return static_cast<HeadlessHostWindow*>(wnd_.GetHost()); }

    ScrollWindow wnd_;
    HWND h_ = nullptr;
};

// ---- Scroll bars ----

TEST_F(ScrollTip, LongListScrollsByThumbDragArrowsAndTrackPages) {
    auto* list = Get<CListUI>(wnd_.pm(), L"long_list");
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsVisible()) << "twenty 25-pixel rows in a 100-pixel list";
    const int range = list->GetScrollRange().cy;
    // Twenty rows of 25 pixels give 500 pixels of content; minus the 100-pixel view, that leaves a
    // range of 400.
    EXPECT_EQ(range, 20 * 25 - 100);
    EXPECT_EQ(bar->GetScrollRange(), range);
    // The bar takes its width from the rows, on the right.
    const RECT inner = list->GetInnerRect();
    EXPECT_EQ(bar->GetPos().left, inner.right);
    EXPECT_EQ(bar->GetPos().right, list->GetPos().right);
    EXPECT_EQ(bar->GetWidth(), 14) << "the width of the skin's style";
    // The bar lies outside the inner rect, so the rows end exactly where the bar begins.
    EXPECT_EQ(Find(L"long_0")->GetPos().right, inner.right);

    // A thumb in proportion to the view, at the top.
    const RECT thumb = bar->GetThumbRect();
    const RECT up = bar->GetButton1Rect();
    const RECT down = bar->GetButton2Rect();
    EXPECT_EQ(thumb.top, up.bottom);
    const int track = down.top - up.bottom;
    // The thumb's length is track × view / content, which is a fifth of the track here; the
    // tolerance of 1 absorbs integer rounding.
    EXPECT_NEAR(thumb.bottom - thumb.top, track * 100 / 500, 1);

    // Dragging the thumb moves the content in proportion; past the end it stops at the end.
    const POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    // travel is how far the thumb can move. Dragging it half of that should scroll half the range,
    // give or take range / travel (one pixel of thumb) plus one.
    const int travel = track - (thumb.bottom - thumb.top);
    UiDriver::Drag(h_, grip, POINT{grip.x, grip.y + travel / 2});
    EXPECT_NEAR(list->GetScrollPos().cy, range / 2, range / travel + 1);
    UiDriver::Paint(h_);
    EXPECT_EQ(Find(L"long_0")->GetPos().top, inner.top - list->GetScrollPos().cy)
        << "the rows moved with the position";
    const RECT moved = bar->GetThumbRect();
    // The drag ends 200 pixels past the down arrow, so the position is clamped at the range and
    // the thumb rests against the arrow.
    UiDriver::Drag(h_, POINT{grip.x, (moved.top + moved.bottom) / 2},
                   POINT{grip.x, down.bottom + 200});
    EXPECT_EQ(list->GetScrollPos().cy, range);
    EXPECT_EQ(bar->GetThumbRect().bottom, down.top);

    // The arrows step by a line, and stop at the ends.
    const int line = list->GetScrollLineSize();
    UiDriver::Click(h_, POINT{(up.left + up.right) / 2, (up.top + up.bottom) / 2});
    // From the end, one up-arrow click gives range - line. Then two down clicks are sent: the
    // first returns to the range and the second is clamped there.
    EXPECT_EQ(list->GetScrollPos().cy, range - line);
    UiDriver::Click(h_, POINT{(down.left + down.right) / 2, (down.top + down.bottom) / 2});
    UiDriver::Click(h_, POINT{(down.left + down.right) / 2, (down.top + down.bottom) / 2});
    EXPECT_EQ(list->GetScrollPos().cy, range);

    // A press on the track above the thumb goes up a page (the height of the view).
    UiDriver::Paint(h_);
    // The window is painted just before this, so the thumb rect read here matches the current
    // position at the end.
    const RECT now = bar->GetThumbRect();
    // Two pixels below the up arrow is on the track above the thumb, because the thumb sits at the
    // bottom.
    UiDriver::Click(h_, POINT{now.left + 3, up.bottom + 2});
    // One page is the inner height of 100, so 400 goes to 300.
    EXPECT_EQ(list->GetScrollPos().cy, range - (inner.bottom - inner.top));
    UiDriver::Paint(h_);
    const RECT after = bar->GetThumbRect();
    UiDriver::Click(h_, POINT{after.left + 3, down.top - 2});
    EXPECT_EQ(list->GetScrollPos().cy, range) << "and below it down a page";

    // The wheel over the bar scrolls the list too.
    UiDriver::Wheel(h_, POINT{(up.left + up.right) / 2, up.bottom + 10}, 120);
    EXPECT_EQ(list->GetScrollPos().cy, range - line);
}

TEST_F(ScrollTip, AHeldArrowRepeatsAfterADelayAndStopsOnRelease) {
    auto* list = Get<CListUI>(wnd_.pm(), L"long_list");
    const RECT down = list->GetVerticalScrollBar()->GetButton2Rect();
    const POINT at{(down.left + down.right) / 2, (down.top + down.bottom) / 2};
    const int line = list->GetScrollLineSize();
    UiDriver::MoveTo(h_, at);
    // The press is sent alone, instead of as a click, so the button stays held while the virtual
    // clock runs.
    msg::SendMessage(h_, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(at.x, at.y));
    // The first step happens on the press itself, before any delay.
    EXPECT_EQ(list->GetScrollPos().cy, line);
    UiDriver::Advance(399);
    EXPECT_EQ(list->GetScrollPos().cy, line) << "no repeat before the delay";
    // The repeat starts at exactly 400 ms. After that, each further 50 ms adds one line.
    UiDriver::Advance(1);
    EXPECT_EQ(list->GetScrollPos().cy, 2 * line);
    UiDriver::Advance(50);
    EXPECT_EQ(list->GetScrollPos().cy, 3 * line);
    msg::SendMessage(h_, WM_LBUTTONUP, 0, MakePointParam(at.x, at.y));
    // If the repeat were still running after the release, 500 ms would add ten more lines.
    UiDriver::Advance(500);
    EXPECT_EQ(list->GetScrollPos().cy, 3 * line);
}

TEST_F(ScrollTip, BarShowsOnlyWhileThereIsSomethingToScroll) {
    // After three rows are added the list holds four, so it starts with one row in a 60-pixel view
    // and has nothing to scroll.
    auto* list = Get<CListUI>(wnd_.pm(), L"short_list");
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(Find(L"short_0")->GetPos().right, list->GetInnerRect().right);
    const int fullRight = list->GetInnerRect().right;

    for (int i = 1; i < 4; ++i) {
        auto* row = new CListLabelElementUI;
        row->SetFixedHeight(25);
        list->Add(row);
    }
    UiDriver::Paint(h_);
    ASSERT_TRUE(bar->IsVisible());
    // Four rows of 25 give 100 pixels of content; minus the 60-pixel view, that leaves 40.
    EXPECT_EQ(list->GetScrollRange().cy, 4 * 25 - 60);
    EXPECT_EQ(Find(L"short_0")->GetPos().right, fullRight - bar->GetWidth())
        << "the rows made room for the bar";
    // The skin's attribute list gave the thumb its colour.
    const RECT thumb = bar->GetThumbRect();
    EXPECT_EQ(UiDriver::PixelAt(h_, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2),
              0xFFFF0000u);

    // Scrolling to the end first makes the position non-zero, so the check after the removal shows
    // that it goes back to 0 when the bar hides.
    list->EndDown();
    UiDriver::Paint(h_);
    list->RemoveAt(3);
    list->RemoveAt(2);
    UiDriver::Pump();
    UiDriver::Paint(h_);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    EXPECT_EQ(Find(L"short_0")->GetPos().right, fullRight);
}

TEST_F(ScrollTip, SkinStyleAndDefaultsDrawTheBars) {
    auto* list = Get<CListUI>(wnd_.pm(), L"long_list");
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    const RECT thumb = bar->GetThumbRect();
    const RECT down = bar->GetButton2Rect();
    const POINT mid{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    struct Case {
        POINT pt;
        DWORD colour;
        const char* what;
    };
    // Each part of the bar is sampled at a point inside it and compared with its colour from the
    // skin's scroll style.
    for (const Case& c : {Case{mid, 0xFF30C060, "thumb"},
                          Case{POINT{thumb.left, thumb.bottom + 4}, 0xFF202020, "track"},
                          Case{POINT{down.left + 1, down.top + 1}, 0xFF404040, "arrow button"}}) {
        EXPECT_EQ(UiDriver::PixelAt(h_, c.pt.x, c.pt.y), c.colour) << c.what;
    }
    // The arrow's middle in the arrow colour (its edges are smoothed).
    const DWORD arrow =
        UiDriver::PixelAt(h_, (down.left + down.right) / 2, (down.top + down.bottom) / 2);
    // Only the two low bytes are checked against a lower bound, so the test accepts slight
    // blending in the arrow's middle.
    EXPECT_GE(arrow & 0xFF, 0xF0u);
    EXPECT_GE((arrow >> 8) & 0xFF, 0xF0u);
    // The hot and pushed thumb.
    UiDriver::MoveTo(h_, mid);
    // Moving over the thumb is enough to give it the hot colour; the press gives it the pushed
    // colour.
    EXPECT_EQ(UiDriver::PixelAt(h_, mid.x, mid.y), 0xFF50E080u);
    msg::SendMessage(h_, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(mid.x, mid.y));
    EXPECT_EQ(UiDriver::PixelAt(h_, mid.x, mid.y), 0xFF108040u);
    msg::SendMessage(h_, WM_LBUTTONUP, 0, MakePointParam(mid.x, mid.y));
    // Checked after the release: a full press and release on the bar leaves no control focused.
    EXPECT_EQ(wnd_.pm().GetFocus(), nullptr) << "the bar takes no focus";

    // The window's default look of horizontal bars.
    auto* row = Get<CHorizontalLayoutUI>(wnd_.pm(), L"wide_row");
    CScrollBarUI* hbar = row->GetHorizontalScrollBar();
    ASSERT_NE(hbar, nullptr);
    ASSERT_TRUE(hbar->IsVisible());
    // The wide row's skin sets no style of its own, so this height comes from the window's
    // defaults.
    EXPECT_EQ(hbar->GetHeight(), 12);
    const RECT ht = hbar->GetThumbRect();
    EXPECT_EQ(UiDriver::PixelAt(h_, (ht.left + ht.right) / 2, (ht.top + ht.bottom) / 2),
              0xFF2060A0u);
}

TEST_F(ScrollTip, WideRowScrollsSideways) {
    auto* row = Get<CHorizontalLayoutUI>(wnd_.pm(), L"wide_row");
    CScrollBarUI* bar = row->GetHorizontalScrollBar();
    const RECT inner = row->GetInnerRect();
    // Eight cells 60 pixels wide, minus the inner width, give the horizontal range.
    EXPECT_EQ(row->GetScrollRange().cx, 8 * 60 - (inner.right - inner.left));
    EXPECT_EQ(bar->GetPos().top, inner.bottom);
    EXPECT_EQ(Find(L"cell_0")->GetPos().bottom, inner.bottom) << "the cells made room";
    const RECT right = bar->GetButton2Rect();
    UiDriver::Click(h_, POINT{(right.left + right.right) / 2, (right.top + right.bottom) / 2});
    // The right arrow moves by the row's step size of 30, not by one line.
    EXPECT_EQ(row->GetScrollPos().cx, 30) << "scrollstepsize";
    UiDriver::Paint(h_);
    EXPECT_EQ(Find(L"cell_0")->GetPos().left, inner.left - 30);
    // With nothing to scroll up or down, the wheel goes sideways.
    UiDriver::Wheel(h_, UiDriver::CenterOf(Find(L"cell_1")), -120);
    EXPECT_EQ(row->GetScrollPos().cx, 60);
}

// ---- Hover tip ----

TEST_F(ScrollTip, TipShowsAfterTheHoverDelayAndGoesOnLeave) {
    CControlUI* btn = Find(L"tip_btn");
    const POINT over = UiDriver::CenterOf(btn);
    UiDriver::MoveTo(h_, over);
    // Waiting one millisecond less than the delay shows that the tip appears exactly at the delay
    // and not before.
    UiDriver::Advance(CToolTipWnd::kHoverDelayMs - 1);
    EXPECT_FALSE(TipShown()) << "not before the delay";
    UiDriver::Advance(1);
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(Tip()->GetText(), L"Saves the profile");
    EXPECT_EQ(Tip()->GetTitle(), L"");
    // Below the pointer, in screen coordinates, on the usable area, painted.
    RECT tip{};
    ASSERT_TRUE(GetWindowRect(Tip()->GetHWND(), &tip));
    // The tip's left edge is at the pointer's screen x, that is the window x of 100 plus the
    // client x, and its top lies below the pointer.
    EXPECT_EQ(tip.left, 100 + over.x);
    EXPECT_GT(tip.top, 50 + over.y);
    EXPECT_GT(tip.right - tip.left, 40);
    // A pixel inside the tip's own window shows that its background was painted.
    EXPECT_EQ(UiDriver::PixelAt(Tip()->GetHWND(), 3, 3), 0xFFFFFFE1u);

    // Moving within the control keeps it; moving to another control hides it.
    UiDriver::MoveTo(h_, POINT{over.x + 1, over.y});
    EXPECT_TRUE(TipShown());
    UiDriver::MoveTo(h_, UiDriver::CenterOf(Find(L"filler")));
    EXPECT_FALSE(TipShown());
    UiDriver::Advance(1000);
    EXPECT_FALSE(TipShown()) << "a control without a tip shows none";

    // Leaving the window, pressing or using the wheel hides it too.
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    // Each case first makes the tip show again: it leaves to the filler, comes back and waits the
    // full delay.
    const Case cases[] = {
        {"leave", [&] { msg::SendMessage(h_, WM_MOUSELEAVE, 0, 0); }},
        {"press",
         [&] { msg::SendMessage(h_, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(over.x, over.y)); }},
        {"wheel", [&] { UiDriver::Wheel(h_, over, -120); }},
        {"key", [&] { UiDriver::Key(h_, VK_DOWN); }},
    };
    for (const Case& c : cases) {
        UiDriver::MoveTo(h_, UiDriver::CenterOf(Find(L"filler")));
        UiDriver::MoveTo(h_, over);
        UiDriver::Advance(CToolTipWnd::kHoverDelayMs);
        ASSERT_TRUE(TipShown()) << c.what;
        c.act();
        EXPECT_FALSE(TipShown()) << c.what;
        UiDriver::Advance(1000);
        EXPECT_FALSE(TipShown()) << c.what << ": the delay does not start again by itself";
        // The release ends any press left by the press case, so the next round starts with no
        // button held.
        msg::SendMessage(h_, WM_LBUTTONUP, 0, MakePointParam(over.x, over.y));
    }
}

TEST_F(ScrollTip, TipShowsTheTitleAndTextSetAtRunTime) {
    CControlUI* key = Find(L"key_btn");
    const POINT over = UiDriver::CenterOf(key);
    UiDriver::MoveTo(h_, over);
    // Setting the tip 100 ms into the hover and then waiting the full delay shows that values set
    // during a hover are picked up.
    UiDriver::Advance(100);
    // The page sets the key's tip while the mouse is already on its way.
    key->SetUserToolTitle(L"Caps Lock");
    key->SetUserToolText(L"Caps Lock \u2192 Macro 1\nrepeats 3 times");
    UiDriver::Advance(CToolTipWnd::kHoverDelayMs);
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(Tip()->GetTitle(), L"Caps Lock");
    EXPECT_EQ(Tip()->GetText(), L"Caps Lock \u2192 Macro 1\nrepeats 3 times");
    RECT tip{};
    ASSERT_TRUE(GetWindowRect(Tip()->GetHWND(), &tip));
    // Three lines of text: the title and two of text.
    const SIZE line = CRenderEngine::GetTextSize(&wnd_.pm(), L"Xg", -1, DT_SINGLELINE);
    EXPECT_GE(tip.bottom - tip.top, 3 * line.cy);

    // Changed again while showing: the next hover shows the new words.
    key->SetUserToolText(L"Caps Lock \u2192 Play/Pause");
    // Leaving first makes the next hover start from nothing, so the tip is built again from the
    // current text.
    UiDriver::MoveTo(h_, UiDriver::CenterOf(Find(L"filler")));
    ASSERT_TRUE(UiDriver::Hover(h_, L"key_btn"));
    CDuiString title;
    CDuiString text;
    ASSERT_TRUE(UiDriver::ShownTip(h_, &title, &text));
    EXPECT_EQ(title, L"Caps Lock");
    EXPECT_EQ(text, L"Caps Lock \u2192 Play/Pause");

    // The pages close the tip themselves when the control goes away.
    wnd_.pm().DestoryCustomTipWnd();
    EXPECT_FALSE(TipShown());
}

TEST_F(ScrollTip, TipNearTheEdgeOfTheUsableAreaStaysOnIt) {
    // The work area is shrunk to 400x330, and the window is moved so that it ends well past that
    // area. The tip then has room neither to the right nor below.
    HeadlessBackend::Instance()->SetWorkArea(RECT{0, 0, 400, 330});
    CControlUI* btn = Find(L"tip_btn");
    btn->SetToolTip(L"A long tip that does not fit to the right of a window at the edge");
    MoveWindow(h_, 380, 280, 320, 300);
    UiDriver::Paint(h_);
    const POINT over = UiDriver::CenterOf(btn);
    UiDriver::MoveTo(h_, over);
    UiDriver::Advance(CToolTipWnd::kHoverDelayMs);
    ASSERT_TRUE(TipShown());
    RECT tip{};
    ASSERT_TRUE(GetWindowRect(Tip()->GetHWND(), &tip));
    EXPECT_LE(tip.right, 400);
    // The pointer's screen y is the window top of 280 plus the client y.
    EXPECT_LE(tip.bottom, 280 + over.y) << "above the pointer when there is no room below";
}

TEST_F(ScrollTip, ClosingTheWindowWithTheTipShownLeavesNothingBehind) {
    UiDriver::MoveTo(h_, UiDriver::CenterOf(Find(L"tip_btn")));
    UiDriver::Advance(CToolTipWnd::kHoverDelayMs);
    ASSERT_TRUE(TipShown());
    HWND tip = Tip()->GetHWND();
    // Destroying the owner window must also destroy the tip window. Advancing the clock afterwards
    // runs any timers still due while the window is gone.
    wnd_.DestroyWindow();
    EXPECT_FALSE(msg::IsWindow(tip));
    UiDriver::Advance(1000);
}

// ---- Pointer shape ----

TEST_F(ScrollTip, PointerTakesTheShapeOfTheControlUnderIt) {
    struct Case {
        const wchar_t* name;
        UICursor cursor;
    };
    // key_btn comes again at the end to check that the hand returns after the other shapes.
    for (const Case& c : {Case{L"key_btn", UICursor::kHand}, Case{L"name_edit", UICursor::kIBeam},
                          Case{L"plain_btn", UICursor::kArrow}, Case{L"tip_btn", UICursor::kArrow},
                          Case{L"key_btn", UICursor::kHand}}) {
        UiDriver::MoveTo(h_, UiDriver::CenterOf(Find(c.name)));
        EXPECT_EQ(Host()->GetCursor(), c.cursor) << CDuiString(c.name).ToUtf8();
    }
    // The shape stays with the pressed control while the mouse is held, then follows the mouse.
    const POINT key = UiDriver::CenterOf(Find(L"key_btn"));
    const POINT plain = UiDriver::CenterOf(Find(L"plain_btn"));
    // The button is pressed on key_btn and the pointer moves over plain_btn while it is held.
    msg::SendMessage(h_, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(key.x, key.y));
    msg::SendMessage(h_, WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(plain.x, plain.y));
    EXPECT_EQ(Host()->GetCursor(), UICursor::kHand);
    msg::SendMessage(h_, WM_LBUTTONUP, 0, MakePointParam(plain.x, plain.y));
    EXPECT_EQ(Host()->GetCursor(), UICursor::kArrow);

    // Set by code, with any letter case from the skin's names.
    Find(L"plain_btn")->SetAttribute(L"cursor", L"SizeWE");
    UiDriver::MoveTo(h_, POINT{plain.x + 1, plain.y});
    EXPECT_EQ(Host()->GetCursor(), UICursor::kSizeWE);
    // The host counts shape changes. A move inside the same control must not raise the count.
    const int changes = Host()->CursorChanges();
    UiDriver::MoveTo(h_, POINT{plain.x + 2, plain.y});
    EXPECT_EQ(Host()->CursorChanges(), changes) << "only changes reach the host";
}

// ---- Display changes ----

TEST_F(ScrollTip, DisplayChangesReachTheWindowAsDpiAndDisplayMessages) {
    struct Got {
        UINT msg;
        WPARAM wParam;
        RECT rc;
        LPARAM lParam;
    };
    std::vector<Got> got;
    // The message's lParam points to a suggested rect, which is copied at once. Returning
    // unhandled lets the default processing move the window, which is checked below.
    wnd_.onMessage = [&got](UINT m, WPARAM w, LPARAM l, BOOL& handled) -> LRESULT {
        if (m == WM_DPICHANGED) {
            got.push_back({m, w, *reinterpret_cast<const RECT*>(l), 0});
        } else if (m == WM_DISPLAYCHANGE) {
            got.push_back({m, w, RECT{}, l});
        }
        handled = FALSE;
        return 0;
    };
    HeadlessBackend* b = HeadlessBackend::Instance();
    // The backend state is unchanged, so no messages are expected.
    NotifyDisplayChange();
    EXPECT_TRUE(got.empty()) << "nothing changed";

    // A panel takes the top of the screen: the window is moved below it.
    MoveWindow(h_, 100, 10, 320, 300);
    b->SetWorkArea(RECT{0, 40, 1920, 1080});
    NotifyDisplayChange();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_DPICHANGED);
    // The low and high words carry the horizontal and vertical DPI, still both 96.
    EXPECT_EQ(LOWORD(got[0].wParam), 96);
    EXPECT_EQ(HIWORD(got[0].wParam), 96);
    EXPECT_TRUE(EqualRect(got[0].rc, RECT{100, 40, 420, 340}));
    RECT now{};
    GetWindowRect(h_, &now);
    EXPECT_TRUE(EqualRect(now, got[0].rc)) << "the window went where it was told";

    // The scale goes to 150 %: the size grows with it, and the toolkit takes the DPI.
    got.clear();
    b->SetDisplayDpi(144);
    NotifyDisplayChange();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(LOWORD(got[0].wParam), 144);
    // 144 / 96 = 1.5, so 320 × 1.5 = 480 and 300 × 1.5 = 450.
    EXPECT_EQ(got[0].rc.right - got[0].rc.left, 480);
    EXPECT_EQ(got[0].rc.bottom - got[0].rc.top, 450);
    EXPECT_EQ(wnd_.pm().GetDPIObj()->GetDPI(), 144);

    // A smaller screen: a display change with its size, and a window kept on it.
    got.clear();
    b->SetScreenRect(RECT{0, 0, 1280, 720});
    b->SetWorkArea(RECT{0, 0, 1280, 690});
    NotifyDisplayChange();
    // The screen change comes first as WM_DISPLAYCHANGE, with the width and height packed into
    // lParam. Then comes WM_DPICHANGED, with a rect that ends within the 690-pixel work area.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, WM_DISPLAYCHANGE);
    EXPECT_EQ(LOWORD(got[0].lParam), 1280);
    EXPECT_EQ(HIWORD(got[0].lParam), 720);
    EXPECT_EQ(got[1].msg, WM_DPICHANGED);
    EXPECT_LE(got[1].rc.bottom, 690);

    // What callers read of the screen and the work area.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
    EXPECT_TRUE(EqualRect(GetWorkArea(), RECT{0, 0, 1280, 690}));
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(h_, &mi));
    EXPECT_TRUE(EqualRect(mi.rcMonitor, RECT{0, 0, 1280, 720}));
    // The monitor still reports the 144 DPI set earlier in this test.
    EXPECT_EQ(mi.dpi, 144);
}

TEST_F(ScrollTip, AWindowThatHandlesTheDpiChangeItselfKeepsItsOwnChoice) {
    // Small windows take only the DPI steps they know and place themselves.
    wnd_.onMessage = [this](UINT m, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        if (m == WM_DPICHANGED) {
            wnd_.pm().SetDPI(96);
            handled = TRUE;
        } else {
            handled = FALSE;
        }
        return 0;
    };
    RECT before{};
    GetWindowRect(h_, &before);
    HeadlessBackend::Instance()->SetDisplayDpi(120);
    NotifyDisplayChange();
    RECT after{};
    GetWindowRect(h_, &after);
    EXPECT_TRUE(EqualRect(before, after));
    EXPECT_EQ(wnd_.pm().GetDPIObj()->GetDPI(), 96);
}

}  // namespace
}  // namespace uitest
