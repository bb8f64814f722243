// The paint path on the headless backend: a posted paint paints exactly what was invalidated
// (the controls that meet it, clipped to it) and shows only that, paints at most once per display
// frame however many invalidations come in, and paints nothing while the window cannot be seen.
#include <cairo.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "platform/ui/HeadlessBackend.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/DebugCapture.h"

namespace uitest {
namespace {

// The test skin's "Gadget", counting its paints.
class CCountingUI : public CControlUI {
public:
    LPCTSTR GetClass() const override { return L"Gadget"; }
    static CControlUI* Create() { return new CCountingUI; }
    bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stop) override {
        RECT r;
        if (IntersectRect(&r, rcPaint, m_rcItem)) {
            ++paints;
        }
        return CControlUI::DoPaint(hDC, rcPaint, stop);
    }
    int paints = 0;
};

// A region made of rectangles, to compare what was painted with what was invalidated.
class Region {
public:
    Region() : r_(cairo_region_create()) {}
    explicit Region(const std::vector<RECT>& rects) : Region() {
        for (const RECT& rc : rects) {
            Add(rc);
        }
    }
    ~Region() { cairo_region_destroy(r_); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    void Add(const RECT& rc) {
        const cairo_rectangle_int_t c{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
        cairo_region_union_rectangle(r_, &c);
    }
    bool operator==(const Region& o) const { return cairo_region_equal(r_, o.r_) != 0; }

private:
    cairo_region_t* r_;
};

class PartialPaint : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        CControlFactory::GetInstance()->RegistControl(L"CGadgetUI", &CCountingUI::Create);
        ASSERT_NE(wnd_.Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0), nullptr);
        h_ = wnd_.GetHWND();
        wnd_.ShowWindow(true, false);
        UiDriver::Pump();
        UiDriver::Advance(100);
        gadget_ = Get<CCountingUI>(wnd_.pm(), L"gadget1");
        ASSERT_NE(gadget_, nullptr);
        ASSERT_FALSE(wnd_.pm().PaintIfNeeded()) << "the window is painted whole at first";
    }
    void TearDown() override {
        HeadlessBackend::Instance()->SetShowsNothing(false);
        wnd_.DestroyWindow();
        SkinTest::TearDown();
    }
    HeadlessHostWindow* Host() { return static_cast<HeadlessHostWindow*>(wnd_.GetHost()); }
    CControlUI* Ctrl(LPCTSTR name) { return wnd_.pm().FindControl(name); }
    int Paints() { return wnd_.pm().GetPaintCount(); }
    // Runs the loop across one display frame.
    void NextFrame() { UiDriver::Advance(CPaintManagerUI::kFrameMs); }

    TestWindow wnd_;
    HWND h_ = nullptr;
    CCountingUI* gadget_ = nullptr;
};

TEST_F(PartialPaint, ThePaintedRegionIsTheUnionOfWhatWasInvalidated) {
    const int before = Paints();
    const int gadgetBefore = gadget_->paints;
    Ctrl(L"ok_btn")->Invalidate();
    Ctrl(L"closebtn")->Invalidate();
    Ctrl(L"ok_btn")->Invalidate();
    UiDriver::Pump();
    ASSERT_EQ(Paints(), before + 1);
    Region want;
    want.Add(Ctrl(L"ok_btn")->GetPos());
    want.Add(Ctrl(L"closebtn")->GetPos());
    EXPECT_TRUE(Region(wnd_.pm().GetLastPaintRects()) == want);
    EXPECT_TRUE(Region(Host()->LastPresented()) == want) << "only those rectangles are shown";
    EXPECT_EQ(gadget_->paints, gadgetBefore) << "a control away from them is not painted";

    // A layout pass that moves nothing repaints nothing; one that moves a control repaints
    // where it was and where it is.
    wnd_.pm().NeedUpdate();
    NextFrame();
    EXPECT_EQ(Paints(), before + 1);
    const RECT was = gadget_->GetPos();
    gadget_->SetFixedHeight(20);
    NextFrame();
    EXPECT_EQ(Paints(), before + 2);
    EXPECT_GT(gadget_->paints, gadgetBefore);
    Region moved;
    moved.Add(was);
    moved.Add(gadget_->GetPos());
    Region painted(wnd_.pm().GetLastPaintRects());
    Region both(wnd_.pm().GetLastPaintRects());
    both.Add(was);
    both.Add(gadget_->GetPos());
    EXPECT_TRUE(both == painted) << "the old and new place are painted";
}

// Rectangles close together are painted in one pass over the controls; the pixels between them
// are still left as they were, and those inside them are all painted again.
TEST_F(PartialPaint, PixelsBetweenNearbyRectanglesAreLeftAlone) {
    cairo_surface_t* surface = wnd_.pm().GetSurface();
    ASSERT_NE(surface, nullptr);
    constexpr std::uint32_t kMark = 0xFF123456;
    auto pixel = [surface](int x, int y) -> std::uint32_t& {
        return *reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                 y * cairo_image_surface_get_stride(surface) +
                                                 x * 4);
    };
    const RECT left{10, 10, 20, 20};
    const RECT right{24, 10, 34, 20};
    const POINT between{22, 15};
    const POINT inside[] = {{10, 10}, {19, 19}, {24, 15}, {33, 19}};
    cairo_surface_flush(surface);
    pixel(between.x, between.y) = kMark;
    for (const POINT& p : inside) {
        pixel(p.x, p.y) = kMark;
    }
    cairo_surface_mark_dirty(surface);
    wnd_.pm().Invalidate(left);
    wnd_.pm().Invalidate(right);
    NextFrame();
    cairo_surface_flush(surface);
    EXPECT_EQ(pixel(between.x, between.y), kMark);
    for (const POINT& p : inside) {
        EXPECT_NE(pixel(p.x, p.y), kMark) << p.x << "," << p.y;
    }
    Region want;
    want.Add(left);
    want.Add(right);
    EXPECT_TRUE(Region(wnd_.pm().GetLastPaintRects()) == want);
}

TEST_F(PartialPaint, AThousandInvalidationsInOneFrameGiveOnePaint) {
    const int before = Paints();
    const std::vector<CControlUI*> controls = {Ctrl(L"ok_btn"), Ctrl(L"closebtn"), gadget_,
                                               Ctrl(L"check_a")};
    for (int i = 0; i < 1000; ++i) {
        controls[static_cast<std::size_t>(i) % controls.size()]->Invalidate();
    }
    UiDriver::Pump();
    EXPECT_EQ(Paints(), before + 1);
    Region want;
    for (CControlUI* c : controls) {
        want.Add(c->GetPos());
    }
    EXPECT_TRUE(Region(wnd_.pm().GetLastPaintRects()) == want);

    // Asked again within the same frame, the paint waits for the frame's end.
    Ctrl(L"ok_btn")->Invalidate();
    UiDriver::Pump();
    EXPECT_EQ(Paints(), before + 1);
    UiDriver::Advance(CPaintManagerUI::kFrameMs - 1);
    EXPECT_EQ(Paints(), before + 1);
    UiDriver::Advance(1);
    EXPECT_EQ(Paints(), before + 2);
    // Nothing invalidated: no paint at all, however long.
    UiDriver::Advance(1000);
    EXPECT_EQ(Paints(), before + 2);
}

// With diagnostics on, a paint says which window painted (by its class), its paints so far and
// when: "paint: <window> <count> at <ms> ms", a line a second at most.
TEST_F(PartialPaint, ThePaintLineNamesTheWindow) {
    testenv::DebugCapture log;
    auto paintLines = [&log] {
        std::vector<std::string> lines;
        const std::regex any("paint: [^\\n]*\\n");
        for (auto it = std::sregex_iterator(log.Text().begin(), log.Text().end(), any);
             it != std::sregex_iterator(); ++it) {
            lines.push_back(it->str());
        }
        return lines;
    };
    auto lineOf = [this] {
        return std::regex("paint: TestWnd " + std::to_string(Paints()) + " at [0-9]+ ms\\n");
    };
    UiDriver::Advance(1000);  // past the second of any earlier line
    Ctrl(L"ok_btn")->Invalidate();
    UiDriver::Pump();
    ASSERT_EQ(paintLines().size(), 1u) << log.Text();
    EXPECT_TRUE(std::regex_match(paintLines()[0], lineOf())) << paintLines()[0];

    // Within the second no other line; after it the next paint says its count.
    Ctrl(L"ok_btn")->Invalidate();
    NextFrame();
    EXPECT_EQ(paintLines().size(), 1u) << log.Text();
    UiDriver::Advance(1000);
    Ctrl(L"ok_btn")->Invalidate();
    NextFrame();
    ASSERT_EQ(paintLines().size(), 2u) << log.Text();
    EXPECT_TRUE(std::regex_match(paintLines()[1], lineOf())) << paintLines()[1];
}

TEST_F(PartialPaint, NothingIsPaintedWhileTheWindowCannotBeSeen) {
    int before = Paints();
    msg::SendMessage(h_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(IsIconic(h_));
    Ctrl(L"ok_btn")->Invalidate();
    NextFrame();
    UiDriver::Advance(500);
    EXPECT_EQ(Paints(), before) << "minimised";
    msg::SendMessage(h_, WM_SYSCOMMAND, SC_RESTORE, 0);
    NextFrame();
    EXPECT_EQ(Paints(), before + 1) << "what it missed is painted once it is back";
    EXPECT_TRUE(Region(wnd_.pm().GetLastPaintRects()) == Region({Ctrl(L"ok_btn")->GetPos()}));

    before = Paints();
    wnd_.ShowWindow(false);
    Ctrl(L"closebtn")->Invalidate();
    NextFrame();
    EXPECT_EQ(Paints(), before) << "hidden";
    wnd_.ShowWindow(true, false);
    NextFrame();
    EXPECT_EQ(Paints(), before + 1);

    // The program run without a window shows nothing, so it paints nothing.
    before = Paints();
    HeadlessBackend::Instance()->SetShowsNothing(true);
    Ctrl(L"ok_btn")->Invalidate();
    NextFrame();
    UiDriver::Advance(500);
    EXPECT_EQ(Paints(), before) << "headless";
}

// A partial paint leaves the surface exactly as a whole repaint of the same state draws it.
TEST_F(PartialPaint, APartialPaintMatchesAWholeRepaint) {
    auto pixels = [this] {
        cairo_surface_t* s = wnd_.pm().GetSurface();
        cairo_surface_flush(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* d = cairo_image_surface_get_data(s);
        return std::vector<unsigned char>(
            d, d + static_cast<std::size_t>(stride) * cairo_image_surface_get_height(s));
    };
    // Changes of several kinds, each painted only where it invalidated.
    Ctrl(L"ok_btn")->SetBkColor(0xFF20A040);
    Ctrl(L"title_label")->SetText(L"Another title");
    static_cast<CSliderUI*>(Ctrl(L"speed_slider"))->SetValue(4);
    Ctrl(L"check_a")->SetVisible(false);
    NextFrame();
    static_cast<COptionUI*>(Ctrl(L"tab_opt_1"))->Selected(true);
    NextFrame();
    const std::vector<unsigned char> partial = pixels();
    wnd_.pm().PaintNow();
    EXPECT_TRUE(partial == pixels()) << "a stale pixel was left";
}

}  // namespace
}  // namespace uitest
