/*
 * Builds small skins from XML strings, lays them out in a paint manager with no window, and checks
 * what comes out: control rectangles, scroll positions, hit testing, painted pixels and parsed
 * image strings. Build makes a new manager on each call, so each case of a table, and each test,
 * starts from an empty tree. Pos turns a control's rectangle into a "left,top,right,bottom"
 * string, so one EXPECT_EQ against a literal checks all four edges at once. The tests that paint
 * or load images first write PNG files under the skin folder of the test's own directory and point
 * the resource path there.
 */
#include <climits>
#include <cstdio>

#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class Layout : public SkinTest {
protected:
    // Builds the XML into a manager with a client area of w x h and lays it out.
    void Build(const wchar_t* xml, int w = 200, int h = 100, int dpi = 96) {
        // Replaces the manager from any earlier Build, so a loop of cases never lays out on top of
        // the previous tree.
        pm_ = std::make_unique<CPaintManagerUI>();
        // Set before layout so the XML's logical sizes are scaled by it; DpiScalesLogicalSizes
        // relies on this.
        pm_->SetDPI(dpi);
        CDialogBuilder builder;
        CControlUI* root = builder.Create(xml, nullptr, nullptr, pm_.get());
        // An ASSERT inside a helper only leaves Build; the failure still carries the builder's own
        // error text.
        ASSERT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
        pm_->AttachDialog(root);
        // A client size has to be set before UpdateLayout, because that size is the root's
        // rectangle, e.g. 0,0,200,100 by default.
        pm_->SetClientSize(w, h);
        pm_->UpdateLayout();
    }
    // A name that is not found gives "missing", so a typo fails as a string mismatch instead of
    // dereferencing null.
    std::string Pos(LPCTSTR name) {
        CControlUI* c = pm_->FindControl(name);
        if (c == nullptr) {
            return "missing";
        }
        const RECT& r = c->GetPos();
        char buf[64];
        // The same "l,t,r,b" format as the expected strings in the tables; 64 bytes fit four ints
        // with their signs and commas.
        std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
        return buf;
    }
    std::unique_ptr<CPaintManagerUI> pm_;
};

// First case traced: 200 wide, minus two paddings of 10 and a's fixed 50, leaves 130, shared 65
// each, so b is 60..125 and c is 135..200. Second: the inset 5,6,7,8 leaves x 5..193 and y 6..92.
// Padding 1,2,3,4 puts a at 6,8 to 193-3=190 and 8+20=28. b starts below a's bottom padding, at
// 28+4=32. Minimum width: a leaves 10, but b keeps its 30 and runs past the client edge to 220.
TEST_F(Layout, HorizontalAndVerticalShareWhatFixedSizesLeave) {
    struct Case {
        const char* what;
        const wchar_t* xml;
        std::vector<std::pair<const wchar_t*, const char*>> expect;
    };
    const Case cases[] = {
        {"fixed, shared and child padding",
         L"<HorizontalLayout childpadding='10'><Control name='a' width='50'/><Control name='b'/>"
         L"<Control name='c'/></HorizontalLayout>",
         {{L"a", "0,0,50,100"}, {L"b", "60,0,125,100"}, {L"c", "135,0,200,100"}}},
        {"inset and padding",
         L"<VerticalLayout inset='5,6,7,8'><Control name='a' height='20' "
         L"padding='1,2,3,4'/><Control name='b'/>"
         L"</VerticalLayout>",
         {{L"a", "6,8,190,28"}, {L"b", "5,32,193,92"}}},
        {"fixed cross size and centring",
         L"<HorizontalLayout childvalign='vcenter'><Control name='a' width='20' "
         L"height='40'/></HorizontalLayout>",
         {{L"a", "0,30,20,70"}}},
        {"float at a position",
         L"<VerticalLayout><Control name='a' height='30'/><Control name='f' float='true' "
         L"pos='10,20,40,35'/>"
         L"<Control name='b'/></VerticalLayout>",
         {{L"a", "0,0,200,30"}, {L"f", "10,20,40,35"}, {L"b", "0,30,200,100"}}},
        {"hidden children take no room",
         L"<HorizontalLayout><Control name='a' visible='false' width='80'/><Control "
         L"name='b'/></HorizontalLayout>",
         {{L"b", "0,0,200,100"}}},
        {"minimum width",
         L"<HorizontalLayout><Control name='a' width='190'/><Control name='b' "
         L"minwidth='30'/></HorizontalLayout>",
         {{L"a", "0,0,190,100"}, {L"b", "190,0,220,100"}}},
    };
    for (const Case& c : cases) {
        // Rebuilt for every case, which discards the previous case's manager.
        Build(c.xml);
        for (const auto& [name, rect] : c.expect) {
            EXPECT_EQ(Pos(name), rect) << c.what << ": " << CDuiString(name).ToUtf8();
        }
    }
}

// Skin numbers reach about a billion: sums of them in a layout saturate at the ends of int (under
// UBSan a wrapped sum stops the test), so a control pushed past the end sits at the end instead of
// wrapping round to a negative position.
TEST_F(Layout, HugeSkinValuesSaturateInsteadOfWrapping) {
    // Traces: vertical padding puts b at 10+999999999=1000000009 and c at 2000000018. d would
    // start at 3000000027, so both its edges sit at INT_MAX. In the third case a is
    // 1000009998-999999999 = 9999 wide. In the nested-inset case the left edge goes below INT_MIN
    // after the third inset and stops there, and a ends 9999 further on. In the plain container
    // case the left edge saturates at INT_MIN, and the 999999999 of padding puts a at -1147483649.
    struct Case {
        const char* what;
        const wchar_t* xml;
        std::vector<std::pair<const wchar_t*, const char*>> expect;
    };
    const Case cases[] = {
        {"child padding of a vertical layout",
         L"<VerticalLayout childpadding='999999999'><Control name='a' height='10'/>"
         L"<Control name='b' height='10'/><Control name='c' height='10'/>"
         L"<Control name='d' height='10'/></VerticalLayout>",
         {{L"a", "0,0,200,10"},
          {L"b", "0,1000000009,200,1000000019"},
          {L"c", "0,2000000018,200,2000000028"},
          {L"d", "0,2147483647,200,2147483647"}}},
        {"child padding of a horizontal layout, children sharing what is left",
         L"<HorizontalLayout childpadding='999999999'><Control name='a'/><Control name='b'/>"
         L"<Control name='c'/><Control name='d'/></HorizontalLayout>",
         {{L"a", "0,0,0,100"},
          {L"b", "999999999,0,999999999,100"},
          {L"c", "1999999998,0,1999999998,100"},
          {L"d", "2147483647,0,2147483647,100"}}},
        {"padding around a wide child (widths stop at the maximum width)",
         L"<HorizontalLayout><Control name='a' width='999999999' "
         L"padding='999999999,0,999999999,0'/><Control name='b' width='10'/><Control name='c' "
         L"width='10' padding='999999999,0,0,0'/></HorizontalLayout>",
         {{L"a", "999999999,0,1000009998,100"},
          {L"b", "2000009997,0,2000010007,100"},
          {L"c", "2147483647,0,2147483647,100"}}},
        {"negative side padding of right-aligned children",
         L"<VerticalLayout childalign='right'><Control name='a' height='999999999' "
         L"padding='-999999999,999999999,-999999999,999999999'/><Control name='b' height='10'/>"
         L"<Control name='c' height='10' padding='0,999999999,0,0'/></VerticalLayout>",
         {{L"a", "999990200,999999999,1000000199,1000009998"},
          {L"b", "0,2000009997,200,2000010007"},
          {L"c", "0,2147483647,200,2147483647"}}},
        {"negative insets, nested",
         L"<VerticalLayout inset='-999999999,-999999999,-999999999,-999999999'>"
         L"<HorizontalLayout inset='-999999999,-999999999,-999999999,-999999999'>"
         L"<VerticalLayout inset='-999999999,-999999999,-999999999,-999999999'>"
         L"<Control name='a'/></VerticalLayout></HorizontalLayout></VerticalLayout>",
         {{L"a", "-2147483648,-2147483648,-2147473649,-2147473649"}}},
        {"negative insets of a plain container and a tab layout",
         L"<Container inset='-999999999,-999999999,-999999999,-999999999'>"
         L"<TabLayout inset='-999999999,-999999999,-999999999,-999999999'>"
         L"<Container inset='-999999999,-999999999,-999999999,-999999999'>"
         L"<Control name='a' width='999999999' height='999999999' "
         L"padding='999999999,999999999,0,0'/></Container></TabLayout></Container>",
         {{L"a", "-1147483649,-1147483649,-147483650,-147483650"}}},
        {"a floating child far from its parent",
         L"<VerticalLayout inset='999999999,999999999,0,0'><HorizontalLayout "
         L"inset='999999999,999999999,0,0'><VerticalLayout><Control name='f' float='true' "
         L"pos='999999999,999999999,999999999,999999999'/></VerticalLayout></HorizontalLayout>"
         L"</VerticalLayout>",
         {{L"f", "2147483647,2147483647,2147483647,2147483647"}}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh manager, so a saturated value from one case cannot leak into the
        // next.
        Build(c.xml);
        for (const auto& [name, rect] : c.expect) {
            EXPECT_EQ(Pos(name), rect) << c.what << ": " << CDuiString(name).ToUtf8();
        }
    }
}

// Scrolling a layout whose content reaches the end of int: every step stays within the range.
TEST_F(Layout, ScrollingHugeContentStaysWithinTheRange) {
    Build(
        L"<VerticalLayout inset='-999999999,-999999999,0,0'><List name='l' vscrollbar='true' "
        L"inset='0,0,0,9989' childpadding='999999999'><ListLabelElement name='i0' "
        L"height='10'/><ListLabelElement "
        L"name='i1' height='10'/><ListLabelElement name='i2' height='10'/><ListLabelElement "
        L"name='i3' height='10'/></List></VerticalLayout>");
    auto* list = Get<CListUI>(*pm_, L"l");
    // The content saturates at the end of int; the view is 10 pixels high.
    const int range = list->GetScrollRange().cy;
    // The expected range shows the content's end is pinned at INT_MAX, which leaves exactly the
    // 10-pixel view between range and INT_MAX.
    EXPECT_EQ(range, INT_MAX - 10);
    // Three steps downward from wherever the view starts; together they must land on the range and
    // not go past it.
    list->EndDown();
    list->LineDown();
    list->PageDown();
    EXPECT_EQ(list->GetScrollPos().cy, range);
    // Selecting scrolls towards the item across distances beyond int, staying within the range.
    list->SelectItem(0);
    // The scroll position is read only after a layout pass, following the selection.
    pm_->UpdateLayout();
    // Item 0 is far above; the position must come back down without going negative.
    EXPECT_GE(list->GetScrollPos().cy, 0);
    EXPECT_LT(list->GetScrollPos().cy, range);
    list->SelectItem(3);
    pm_->UpdateLayout();
    // Item 3's edges are saturated at the end, so scrolling to it reaches the full range.
    EXPECT_EQ(list->GetScrollPos().cy, range);
    list->PageUp();
    list->LineUp();
    // The two upward steps together move back 30 from the range, the sum of the 10 and 20 in the
    // expectation.
    EXPECT_EQ(list->GetScrollPos().cy, range - 10 - 20);
}

TEST_F(Layout, DpiScalesLogicalSizes) {
    // At 144 dpi every logical size grows by half: inset 2 becomes 3 and a's left padding 4
    // becomes 6, so a starts at 9. a's 40 becomes 60, ending at 69, and b fills from 69 to
    // 300-3=297.
    Build(
        L"<HorizontalLayout inset='2,2,2,2'><Control name='a' width='40' "
        L"padding='4,0,0,0'/><Control name='b'/>"
        L"</HorizontalLayout>",
        300, 60, 144);
    EXPECT_EQ(pm_->GetDPIObj()->GetScale(), 150);
    EXPECT_EQ(Pos(L"a"), "9,3,69,57");
    EXPECT_EQ(Pos(L"b"), "69,3,297,57");
    // Back to 96 dpi after a relayout: a is at 2+4=6, 40 wide, with a vertical inset of 2.
    pm_->SetDPI(96);
    pm_->UpdateLayout();
    EXPECT_EQ(Pos(L"a"), "6,2,46,58");
}

TEST_F(Layout, TabShowsOneChildAndKeepsSelectionWhenPagesGo) {
    Build(
        L"<TabLayout name='t' selectedid='1'><Control name='p0'/><Control name='p1'/><Control "
        L"name='p2'/></TabLayout>");
    auto* tab = Get<CTabLayoutUI>(*pm_, L"t");
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_FALSE(pm_->FindControl(L"p0")->IsVisible());
    EXPECT_TRUE(pm_->FindControl(L"p1")->IsVisible());
    EXPECT_EQ(Pos(L"p1"), "0,0,200,100");
    // Index 3 is one past the last of three pages, so the selection is refused.
    EXPECT_FALSE(tab->SelectItem(3));
    tab->Remove(pm_->FindControl(L"p0"));
    // p0 lay before the shown page, so the index drops from 1 to 0 while p1 stays shown.
    EXPECT_EQ(tab->GetCurSel(), 0) << "the shown page keeps showing";
    EXPECT_TRUE(pm_->FindControl(L"p1")->IsVisible());
    tab->Remove(pm_->FindControl(L"p1"));
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_TRUE(pm_->FindControl(L"p2")->IsVisible())
        << "removing the shown page shows its neighbour";
    // Pages put in before it, in its place or after it: the shown page keeps showing alone.
    for (const int at : {0, 1, 0, 3}) {
        SCOPED_TRACE(at);
        // Each insertion must leave p2 selected and visible and the new page hidden; the inner
        // loop checks that exactly one page is visible.
        auto* page = new CControlUI();
        ASSERT_TRUE(tab->AddAt(page, at));
        EXPECT_EQ(tab->GetItemAt(tab->GetCurSel()), pm_->FindControl(L"p2"));
        EXPECT_FALSE(page->IsVisible());
        for (int i = 0; i < tab->GetCount(); ++i) {
            EXPECT_EQ(tab->GetItemAt(i)->IsVisible(), i == tab->GetCurSel()) << i;
        }
    }
}

TEST_F(Layout, HitTestingFindsTheTopMostMouseControl) {
    Build(
        L"<VerticalLayout name='root'><HorizontalLayout name='row' height='50'><Button name='b' "
        L"width='50'/>"
        L"<Label name='l' mouse='false'/></HorizontalLayout><Container name='box' "
        L"mousechild='false'>"
        L"<Button name='inner'/></Container></VerticalLayout>");
    // b covers x 0..50 of the 50-high row.
    EXPECT_EQ(pm_->FindControl(POINT{10, 10})->GetName(), L"b");
    // x 100 falls on l, which takes no mouse, so the hit goes to the row around it.
    EXPECT_EQ(pm_->FindControl(POINT{100, 10})->GetName(), L"row")
        << "a label without mouse passes clicks on";
    // y 70 is below the row, inside box; with mousechild='false' its button is never returned.
    EXPECT_EQ(pm_->FindControl(POINT{100, 70})->GetName(), L"box")
        << "children of a box without mouse children";
    // A point outside the 200x100 client hits nothing.
    EXPECT_EQ(pm_->FindControl(POINT{500, 500}), nullptr);
}

TEST_F(Layout, PaintsBackgroundBorderTextAndImagesIntoTheSurface) {
    // Vertically, red is 0..20, the label 20..50 and img 50..70, and the root's blue shows below
    // that. img's dest 0,0,10,10 is relative to the control, so it covers x 0..10, y 50..60.
    Build(
        L"<VerticalLayout bkcolor='#FF0000FF'><Control name='red' height='20' bkcolor='#FFFF0000'/>"
        L"<Label name='txt' height='30' text='Hello' textcolor='#FFFFFFFF' bordersize='1' "
        L"bordercolor='#FF00FF00'/>"
        L"<Control name='img' height='20' bkimage='file=&apos;img/dot.png&apos; "
        L"dest=&apos;0,0,10,10&apos;'/>"
        L"</VerticalLayout>");
    // A 2x2 PNG under the skin folder for the image.
    std::filesystem::path dir = xdg_.Root() / "skin";
    // The image file and resource path are put in place after Build but before PaintNow, the first
    // paint.
    std::filesystem::create_directories(dir / "img");
    cairo_surface_t* dot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
    cairo_t* cr = cairo_create(dot);
    cairo_set_source_rgb(cr, 1, 1, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(CRenderEngine::SavePng(dot, core::FromPath(dir / "img" / "dot.png")));
    cairo_surface_destroy(dot);
    CPaintManagerUI::SetResourcePath(core::FromPath(dir));
    pm_->PaintNow();
    cairo_surface_t* s = pm_->GetSurface();
    ASSERT_NE(s, nullptr);
    // Pixels read as 0xAARRGGBB.
    EXPECT_EQ(CRenderEngine::GetPixel(s, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(CRenderEngine::GetPixel(s, 5, 95), 0xFF0000FFu);
    // x 0 is the label's left edge, where its 1-pixel border lies.
    EXPECT_EQ(CRenderEngine::GetPixel(s, 0, 35), 0xFF00FF00u) << "border";
    EXPECT_EQ(CRenderEngine::GetPixel(s, 5, 55), 0xFFFFFF00u) << "image stretched to its dest";
    EXPECT_EQ(CRenderEngine::GetPixel(s, 15, 55), 0xFF0000FFu) << "outside the dest";
    int white = 0;
    for (int x = 0; x < 200; ++x) {
        // Rows 21..48 keep clear of the border rows 20 and 49, so only the text can count as
        // light.
        for (int y = 21; y < 49; ++y) {
            DWORD p = CRenderEngine::GetPixel(s, x, y);
            // Adds 1 when all three colour channels are above 0x80.
            white += ((p >> 16) & 0xFF) > 0x80 && (p & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80;
        }
    }
    EXPECT_GT(white, 10) << "the text left light pixels";
    std::filesystem::path png = xdg_.Root() / "out.png";
    // The whole painted surface is saved; a nonzero file size shows the PNG writer produced
    // output.
    EXPECT_TRUE(CRenderEngine::SavePng(s, core::FromPath(png)));
    EXPECT_GT(std::filesystem::file_size(png), 0u);
}

TEST_F(Layout, ImageStringsParseAndTheColourOverlayTints) {
    Build(L"<VerticalLayout/>", 40, 20);
    const TDrawInfo* info =
        pm_->GetDrawInfo(L"file='a.png' dest='1,2,3,4' source='0,0,5,5' fade='300' xtiled='true'",
                         L"dest='2,2,4,4'");
    EXPECT_EQ(info->sImageName, L"a.png");
    EXPECT_EQ(info->rcDest.left, 2) << "the modifier's keys win";
    EXPECT_EQ(info->rcSource.right, 5);
    // A fade of 300 comes back as 255, the largest value a byte holds.
    EXPECT_EQ(info->uFade, 255);
    EXPECT_TRUE(info->bTiledX);
    EXPECT_EQ(pm_->GetDrawInfo(L"plain.png")->sImageName, L"plain.png");
    // Equal pointers show the parsed result is kept and reused for the same string.
    EXPECT_EQ(pm_->GetDrawInfo(L"plain.png"), pm_->GetDrawInfo(L"plain.png")) << "parsed once";

    std::filesystem::path dir = xdg_.Root() / "skin";
    std::filesystem::create_directories(dir);
    cairo_surface_t* white = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(white);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(CRenderEngine::SavePng(white, core::FromPath(dir / "key.png")));
    cairo_surface_destroy(white);
    CPaintManagerUI::SetResourcePath(core::FromPath(dir));

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cr = cairo_create(target);
    RECT left{0, 0, 20, 20};
    RECT right{20, 0, 40, 20};
    RECT all{0, 0, 40, 20};
    // Same white image in both halves of a 40x20 target. The left half has the tint flag on with
    // colour 0xFF0000, and the right half has it off.
    EXPECT_TRUE(CRenderEngine::DrawImageString(cr, pm_.get(), left, all, L"key.png", nullptr,
                                               nullptr, 0xFF0000, 255, true));
    EXPECT_TRUE(CRenderEngine::DrawImageString(cr, pm_.get(), right, all, L"key.png", nullptr,
                                               nullptr, 0xFF0000, 255, false));
    // An image that cannot be found makes the call return false.
    EXPECT_FALSE(CRenderEngine::DrawImageString(cr, pm_.get(), right, all, L"missing.png"));
    cairo_destroy(cr);
    EXPECT_EQ(CRenderEngine::GetPixel(target, 10, 10), 0xFFFF0000u)
        << "tinted with the colour at full level";
    EXPECT_EQ(CRenderEngine::GetPixel(target, 30, 10), 0xFFFFFFFFu) << "flag off: the plain image";
    cairo_surface_destroy(target);
}

}  // namespace
}  // namespace uitest
