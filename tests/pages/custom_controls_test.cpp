// The small custom controls built from skin XML on the headless backend: the level trace's bars,
// the ring's sweep, the chart's shadow band, panning a picture up to every edge, the picture
// button's click, and the pointer names.
#include <cmath>

#include "pages/CustomControls.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/ui/StrictSkin.h"

namespace pagetest {
namespace {

using namespace pages;

// The StrictSkins guard covers only the host's construction and Open. ExpectNone is checked before
// the first paint, which gives pixel reads a drawn window.
class CustomControls : public PageTest {
protected:
    void Open(const std::string& body, int cx, int cy) {
        uitest::StrictSkins strict;
        host_ = std::make_unique<PageHost>(body, cx, cy);
        ASSERT_TRUE(host_->Open());
        strict.ExpectNone();
        h_ = host_->GetHWND();
        UiDriver::Paint(h_);
    }
    void TearDown() override {
        // The host and its window go before the base fixture's own teardown.
        host_.reset();
        PageTest::TearDown();
    }
    // Masks off the top byte so comparisons use plain 0xRRGGBB.
    DWORD Rgb(int x, int y) { return UiDriver::PixelAt(h_, x, y) & 0xFFFFFF; }

    std::unique_ptr<PageHost> host_;
    HWND h_ = nullptr;
};

TEST_F(CustomControls, LevelTraceBarsRiseWithTheSamples) {
    // 2048 pixels high: bar i rises i * 2048 / 8192 = i / 4 pixels; 300 bars in 600 pixels.
    Open("<AudioRecord name=\"trace\" width=\"600\" height=\"2048\"/>", 600, 2048);
    auto* trace = host_->Find<CAudioRecordUI>(L"trace");
    ASSERT_NE(trace, nullptr);
    EXPECT_STREQ(trace->GetClass(), L"AudioRecord");
    // Counts black pixels from the bottom row upward until the first pixel that is not black.
    auto rise = [&](int x) {
        int n = 0;
        for (int y = 2047; y >= 0 && Rgb(x, y) == 0; --y) {
            ++n;
        }
        return n;
    };
    // Sample i holds i only below 256, so 256 and 299 draw nothing. Sample 7 rises 7 / 4 = 1
    // pixel, and sample 199 rises 49.
    for (int i : {0, 1, 4, 7, 199, 255, 256, 299}) {
        SCOPED_TRACE(i);
        const int expected = i < 256 ? i / 4 : 0;
        EXPECT_EQ(trace->GetSample(i), i < 256 ? i : 0);
        EXPECT_EQ(rise(2 * i), expected);
        EXPECT_EQ(rise(2 * i + 1), 0) << "bars are two pixels apart";
    }
    // The top right corner lies above every bar and stays white.
    EXPECT_EQ(Rgb(599, 0), 0xFFFFFFu);
    // A sample of 8192 is full scale: it gives the whole height, here 77.
    EXPECT_EQ(CAudioRecordUI::BarHeight(8192, 77), 77) << "full scale fills the height";
}

TEST_F(CustomControls, TheRingSweepsTheValuesShareOfTheRange) {
    Open(
        "<CircleProgress name=\"ring\" width=\"100\" height=\"100\" bkcolor=\"#FF0000FF\" "
        "forecolor=\"#FFFF0000\"/>",
        100, 100);
    auto* ring = host_->Find<CCircleProgressUI>(L"ring");
    ASSERT_NE(ring, nullptr);
    // Between the white hole (radius 40) and the edge (50), at 135 and 45 degrees clockwise from
    // three o'clock: bottom left is reached by a sweep of 90 from the bottom, bottom right only
    // by a full one.
    const POINT bottomLeft{18, 82};
    const POINT bottomRight{82, 82};
    struct Case {
        int value;
        int min;
        int max;
        int sweep;
    } cases[] = {
        {25, 0, 100, 90}, {75, 50, 150, 90}, {100, 0, 100, 360},
        {0, 0, 100, 0},   {5, 5, 5, 0},      {50, 0, 200, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.min << ".." << c.max);
        ring->SetMaxValue(c.max);
        ring->SetMinValue(c.min);
        ring->SetMaxValue(c.max);
        ring->SetValue(c.value);
        // The sweep is the value's share of the range times 360. 25 of 0..100 and 75 of 50..150
        // both give 90, and 50 of 0..200 also gives 90. The empty range 5..5 gives 0.
        EXPECT_EQ(CCircleProgressUI::SweepDegrees(ring->GetValue(), c.min, c.max), c.sweep);
        // The bottom left point takes the fore colour from a sweep of 90, and the bottom right
        // only at 360.
        EXPECT_EQ(Rgb(bottomLeft.x, bottomLeft.y), c.sweep >= 90 ? 0xFF0000u : 0x0000FFu);
        EXPECT_EQ(Rgb(bottomRight.x, bottomRight.y), c.sweep == 360 ? 0xFF0000u : 0x0000FFu);
        EXPECT_EQ(Rgb(50, 50), 0xFFFFFFu) << "the hole";
    }
    // Values outside the range and a range the wrong way round.
    EXPECT_EQ(CCircleProgressUI::SweepDegrees(150, 0, 100), 360);
    EXPECT_EQ(CCircleProgressUI::SweepDegrees(-10, 0, 100), 0);
    EXPECT_EQ(CCircleProgressUI::SweepDegrees(5, 10, 0), 0);
}

TEST_F(CustomControls, TheChartDrawsItsShadowBandAboveTheTextBand) {
    struct Case {
        const char* attributes;
        int top;  // pixels above the bottom
        int bottom;
    } cases[] = {
        {"view=\"histpgram\" showtext=\"true\"", 35, 25},
        {"view=\"histpgram\" showtext=\"false\"", 10, 0},
        {"view=\"pie\"", 0, 0},
        {"view=\"histpgram\" view=\"bars\" showtext=\"true\"", 35, 25},  // unknown view: kept
    };
    // The background is black, so any non-black pixel belongs to the 10-pixel shadow. With text
    // the shadow covers 26 to 35 pixels above the bottom, and without text 1 to 10. Pie draws
    // none, and a repeated view attribute with an unknown value keeps histpgram.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Open(std::string(
                 "<ChartView name=\"chart\" width=\"200\" height=\"100\" bkcolor=\"#FF000000\" "
                 "shadowimage=\"common/base1.png\" shadowimageheight=\"10\" ") +
                 c.attributes + "/>",
             200, 100);
        auto* chart = dynamic_cast<CChartViewUI*>(host_->Find<CControlUI>(L"chart"));
        ASSERT_NE(chart, nullptr);
        for (int above = 1; above <= 40; ++above) {
            const bool band = above <= c.top && above > c.bottom;
            EXPECT_EQ(Rgb(100, 100 - above) != 0, band) << above << " pixels above the bottom";
        }
    }
}

TEST_F(CustomControls, PanningStopsAtEveryEdgeOfThePicture) {
    Open(
        "<VerticalLayout inset=\"100,100,0,0\"><HandImgSelectButton name=\"pan\" width=\"40\" "
        "height=\"20\" handimage=\"common/base1.png\" cursor=\"HAND\"/></VerticalLayout>",
        300, 300);
    auto* pan = host_->Find<CHandImgSelectButtonUI>(L"pan");
    ASSERT_NE(pan, nullptr);
    // A 96 by 48 picture seen through a 40 by 20 button lets the source left run from 0 to 56 and
    // the top from 0 to 28.
    ASSERT_EQ(pan->GetPictureSize().cx, 96);
    ASSERT_EQ(pan->GetPictureSize().cy, 48);
    EXPECT_EQ(pan->GetCursor(), UICursor::kHand);
    auto source = [&] {
        const RECT& r = pan->GetSourceRect();
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom);
    };
    EXPECT_EQ(source(), "0,0,40,20");
    EXPECT_EQ(pan->GetDrawString(), L"file='common/base1.png' source='0,0,40,20'");
    NotifyRecorder notes(&host_->pm());
    // Centre of the button: inset 100,100 plus half of 40 by 20.
    const POINT centre{120, 110};
    struct Case {
        int dx;
        int dy;
        const char* after;
    } cases[] = {
        {-30, 0, "30,0,70,20"},      {-100, 0, "56,0,96,20"},  // right edge
        {10, 0, "46,0,86,20"},       {200, 0, "0,0,40,20"},    // left edge
        {0, -100, "0,28,40,48"},     {0, 15, "0,13,40,33"},    // bottom edge
        {0, 100, "0,0,40,20"},                                 // top edge
        {-300, -300, "56,28,96,48"}, {300, 300, "0,0,40,20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        UiDriver::Drag(h_, centre, POINT{centre.x + c.dx, centre.y + c.dy}, 7);
        EXPECT_EQ(source(), c.after);
    }
    // Once timer, focus, enter and leave are ignored nothing remains, so no drag produced a click.
    EXPECT_TRUE(
        notes.Summary({L"timer", L"setfocus", L"killfocus", L"msenter", L"msleave"}).empty())
        << "panning sends no click";
}

TEST_F(CustomControls, APictureButtonClicksOnlyWhenReleasedInside) {
    Open(
        "<HandImgButton name=\"pic\" width=\"60\" height=\"40\" handimage=\"common/base1.png\" "
        "deletenormalimage=\"x.png\"/><Control/>",
        200, 200);
    NotifyRecorder notes(&host_->pm());
    // Pressed inside and released outside gives only enter and leave. The next drag, released
    // inside, clicks.
    UiDriver::Drag(h_, POINT{30, 20}, POINT{150, 150});
    EXPECT_EQ(notes.Summary({L"timer", L"setfocus", L"killfocus"}),
              (std::vector<std::wstring>{L"msenter:pic", L"msleave:pic"}));
    notes.Clear();
    UiDriver::Drag(h_, POINT{10, 10}, POINT{50, 30});
    EXPECT_EQ(notes.Summary({L"timer", L"setfocus", L"killfocus"}),
              (std::vector<std::wstring>{L"msenter:pic", L"click:pic"}));
    // Disabled: no notification at all.
    host_->Find<CControlUI>(L"pic")->SetEnabled(false);
    // The pointer is moved out and the recorder cleared first, so the click's enter is the only
    // thing that could be recorded.
    UiDriver::MoveTo(h_, POINT{150, 150});
    notes.Clear();
    UiDriver::Click(h_, POINT{30, 20});
    EXPECT_TRUE(notes.Summary({L"timer", L"setfocus", L"killfocus"}).empty());
}

TEST_F(CustomControls, PointerNamesOfThePanButton) {
    // The desktop's 14 standard names, without regard to case; the two old ones take the arrow
    // and the four-way arrow.
    struct Case {
        const wchar_t* name;
        UICursor shape;
    } cases[] = {
        {L"arrow", UICursor::kArrow},
        {L"IBEAM", UICursor::kIBeam},
        {L"wait", UICursor::kWait},
        {L"cross", UICursor::kCross},
        {L"uparrow", UICursor::kUpArrow},
        {L"size", UICursor::kSizeAll},
        {L"icon", UICursor::kArrow},
        {L"SizeNWSE", UICursor::kSizeNWSE},
        {L"sizenesw", UICursor::kSizeNESW},
        {L"sizewe", UICursor::kSizeWE},
        {L"sizens", UICursor::kSizeNS},
        {L"sizeall", UICursor::kSizeAll},
        {L"no", UICursor::kNo},
        {L"Hand", UICursor::kHand},
    };
    for (const Case& c : cases) {
        CHandImgSelectButtonUI button;
        // Each case starts from wait, so a name that is ignored shows up as a mismatch (except the
        // wait row itself).
        button.SetAttribute(L"cursor", L"wait");
        button.SetAttribute(L"cursor", c.name);
        EXPECT_EQ(button.GetCursor(), c.shape) << CDuiString(c.name).ToUtf8();
    }
    // An unknown name leaves the pointer as it was.
    CHandImgSelectButtonUI button;
    button.SetAttribute(L"cursor", L"wait");
    button.SetAttribute(L"cursor", L"help");
    EXPECT_EQ(button.GetCursor(), UICursor::kWait);
}

TEST_F(CustomControls, AHostedWindowFollowsItsControl) {
    Open(
        "<VerticalLayout inset=\"30,20,0,0\"><Wnd name=\"wnd\" width=\"50\" height=\"30\"/>"
        "</VerticalLayout>",
        200, 120);
    auto* wnd = dynamic_cast<CWndUI*>(host_->Find<CControlUI>(L"wnd"));
    ASSERT_NE(wnd, nullptr);
    PageHost hosted{"<Control/>", 10, 10};
    ASSERT_TRUE(hosted.Open());
    wnd->Attach(hosted.GetHWND());
    // The inset 30,20 plus the 50 by 30 size gives this client rectangle, which is then turned
    // into screen coordinates.
    RECT expected{30, 20, 80, 50};
    POINT topLeft{expected.left, expected.top};
    ClientToScreen(h_, &topLeft);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(hosted.GetHWND(), &r));
    EXPECT_EQ(r.left, topLeft.x);
    EXPECT_EQ(r.top, topLeft.y);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_TRUE(IsWindowVisible(hosted.GetHWND()));
    // The hosted window's visibility follows the control's.
    wnd->SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(hosted.GetHWND()));
    wnd->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(hosted.GetHWND()));
}

TEST_F(CustomControls, ClassNamesAndStoredAttributes) {
    CRedioMacroButtonUI record;
    record.SetAttribute(L"RedioImage", L"rec.png");
    EXPECT_EQ(record.GetRedioImage(), L"rec.png");
    EXPECT_STREQ(record.GetClass(), L"RedioMacroButton");
    CWndUI host;
    EXPECT_STREQ(host.GetClass(), L"Wnd");
    EXPECT_EQ(host.GetHostedWindow(), nullptr);
    CChartViewUI chart;
    // The chart reports the base class name, and showhtml is read case-sensitively.
    EXPECT_STREQ(chart.GetClass(), L"ControlUI");
    chart.SetAttribute(L"showhtml", L"True");
    EXPECT_FALSE(chart.IsShowHtml()) << "only the exact value true counts";
    chart.SetAttribute(L"showhtml", L"true");
    EXPECT_TRUE(chart.IsShowHtml());
}

}  // namespace
}  // namespace pagetest
