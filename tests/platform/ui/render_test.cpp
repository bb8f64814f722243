// Pixels drawn by CRenderEngine: image strings (tint, nine-slice, mask, fade, tiling, source and
// dest), text placement, hard-edged ring shapes, fonts for every interface language, and a window
// that is not repainted when nothing changed.
#include <cairo.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

constexpr DWORD kRed = 0xFFFF0000;
constexpr DWORD kGreen = 0xFF00FF00;
constexpr DWORD kBlue = 0xFF0000FF;
constexpr DWORD kYellow = 0xFFFFFF00;
constexpr DWORD kCyan = 0xFF00FFFF;
constexpr DWORD kMagenta = 0xFFFF00FF;
constexpr DWORD kGray = 0xFF808080;
constexpr DWORD kWhite = 0xFFFFFFFF;

int Channel(DWORD c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Colours equal within a rounding step per channel.
::testing::AssertionResult Near(DWORD actual, DWORD expected, int tolerance = 2) {
    for (int shift : {24, 16, 8, 0}) {
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance) {
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " is not near 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// Draws into a small image surface with a paint manager that has no window; fixture images are
// written as PNG files into a temporary folder.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
        cr_ = cairo_create(surface_);
    }
    void TearDown() override {
        strict_.ExpectNone();
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }

    // A PNG of w x h pixels with the given ARGB per pixel; returns its absolute path.
    // An opaque image is written without an alpha channel (and loads as RGB24).
    std::wstring MakePng(const std::string& name, int w, int h,
                         const std::function<DWORD(int, int)>& pixel, bool opaque = false) {
        cairo_surface_t* s =
            cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const DWORD c = pixel(x, y);
                const DWORD a = c >> 24;
                auto pre = [a](DWORD v) { return (v * a + 127) / 255; };
                reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                    (a << 24) | (pre((c >> 16) & 0xFF) << 16) | (pre((c >> 8) & 0xFF) << 8) |
                    pre(c & 0xFF);
            }
        }
        cairo_surface_mark_dirty(s);
        const std::filesystem::path path = tmp_.Root() / name;
        EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
        return CDuiString::FromUtf8(path.string()).GetData();
    }

    void Fill(DWORD colour) {
        cairo_save(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        if (colour == 0) {
            cairo_set_source_rgba(cr_, 0, 0, 0, 0);
        } else {
            cairo_set_source_rgba(cr_, Channel(colour, 16) / 255.0, Channel(colour, 8) / 255.0,
                                  Channel(colour, 0) / 255.0, Channel(colour, 24) / 255.0);
        }
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

    bool Draw(const std::wstring& image, RECT item, RECT paint = RECT{0, 0, 100, 100}) {
        return CRenderEngine::DrawImageString(cr_, &pm_, item, paint, image.c_str());
    }

    DWORD Px(int x, int y) { return CRenderEngine::GetPixel(surface_, x, y); }

    // The smallest rectangle holding every pixel that is not transparent.
    RECT Ink() {
        RECT ink{100, 100, -1, -1};
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                if ((Px(x, y) >> 24) != 0) {
                    ink.left = std::min<LONG>(ink.left, x);
                    ink.top = std::min<LONG>(ink.top, y);
                    ink.right = std::max<LONG>(ink.right, x + 1);
                    ink.bottom = std::max<LONG>(ink.bottom, y + 1);
                }
            }
        }
        return ink;
    }

    std::set<DWORD> Colours() {
        std::set<DWORD> colours;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                colours.insert(Px(x, y));
            }
        }
        return colours;
    }

    testenv::TempXdg tmp_;
    CPaintManagerUI pm_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    StrictSkins strict_;
};

TEST_F(Render, TintedKeyImageCoversOnlyTheImagesOwnPixels) {
    // Ten columns each of opaque white, half transparent white and nothing.
    const std::wstring key = MakePng("key.png", 30, 1, [](int x, int) -> DWORD {
        return x < 10 ? kWhite : x < 20 ? 0x80FFFFFF : 0;
    });
    struct Case {
        int level;
        bool on;
        DWORD opaque;  // the opaque pixel afterwards
    };
    const Case cases[] = {
        {0, true, kWhite},    {128, true, 0xFFFF7F7F}, {255, true, kRed}, {0, false, kWhite},
        {128, false, kWhite}, {255, false, kWhite},    {300, true, kRed},  // levels beyond 255
                                                                           // count as 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " on " << c.on);
        Fill(0);
        ASSERT_TRUE(CRenderEngine::DrawImageString(cr_, &pm_, RECT{0, 0, 30, 10},
                                                   RECT{0, 0, 100, 100}, key.c_str(), nullptr,
                                                   nullptr, kRed, c.level, c.on));
        EXPECT_TRUE(Near(Px(5, 5), c.opaque));
        // The half transparent pixel keeps its alpha; its colour moves towards the tint.
        const DWORD half = Px(15, 5);
        EXPECT_NEAR(Channel(half, 24), 128, 2);
        EXPECT_NEAR(Channel(half, 16), 255, 2);
        EXPECT_NEAR(Channel(half, 8), Channel(c.opaque, 8), 3);
        EXPECT_EQ(Px(25, 5), 0u) << "transparent pixels stay transparent";
        EXPECT_EQ(Px(35, 5), 0u) << "nothing outside the item";
    }
}

// 6 x 6 pixels: 2-pixel corners red, green, blue and yellow; top and bottom edges cyan, left and
// right edges magenta, the centre gray.
DWORD NinePixel(int x, int y) {
    const int col = x < 2 ? 0 : x < 4 ? 1 : 2;
    const int row = y < 2 ? 0 : y < 4 ? 1 : 2;
    const DWORD grid[3][3] = {
        {kRed, kCyan, kGreen}, {kMagenta, kGray, kMagenta}, {kBlue, kCyan, kYellow}};
    return grid[row][col];
}

TEST_F(Render, NineSliceKeepsCornersStretchesEdgesAndCanLeaveAHole) {
    const std::wstring nine = MakePng("nine.png", 6, 6, NinePixel);
    struct Probe {
        int x;
        int y;
        DWORD colour;
    };
    // Item 40 x 30 at (10, 20).
    const Probe probes[] = {
        {10, 20, kRed},   {11, 21, kRed},     {12, 21, kCyan},    {48, 21, kGreen},
        {49, 20, kGreen}, {48, 22, kMagenta}, {47, 22, kGray},    {10, 49, kBlue},
        {11, 48, kBlue},  {49, 49, kYellow},  {48, 48, kYellow},  {30, 20, kCyan},
        {30, 49, kCyan},  {10, 35, kMagenta}, {49, 35, kMagenta}, {30, 35, kGray},
        {12, 35, kGray},
    };
    const RECT item{10, 20, 50, 50};
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + nine + L"' corner='2,2,2,2'", item));
    for (const Probe& p : probes) {
        EXPECT_EQ(Px(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
    EXPECT_EQ(Px(9, 20), 0u);
    EXPECT_EQ(Px(50, 50), 0u);

    Fill(kWhite);
    ASSERT_TRUE(Draw(L"file='" + nine + L"' corner='2,2,2,2' hole='true'", item));
    for (const Probe& p : probes) {
        EXPECT_EQ(Px(p.x, p.y), p.colour == kGray ? kWhite : p.colour)
            << "with a hole, at " << p.x << "," << p.y;
    }

    // At 150 % the corners are three pixels.
    pm_.SetDPI(144);
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + nine + L"' corner='2,2,2,2'", item));
    EXPECT_EQ(Px(12, 22), kRed);
    EXPECT_EQ(Px(13, 23), kGray);
    EXPECT_EQ(Px(47, 47), kYellow);
    EXPECT_EQ(Px(46, 46), kGray);
}

TEST_F(Render, CornersWiderThanTheTargetShrinkToFit) {
    const std::wstring nine = MakePng("nine.png", 6, 6, NinePixel);
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + nine + L"' corner='2,2,2,2'", RECT{0, 0, 3, 3}));
    EXPECT_EQ(Px(0, 0), kRed);
    EXPECT_EQ(Px(2, 2), kYellow);
    EXPECT_EQ(Px(3, 3), 0u);

    // Borders far wider than the image (a skin's value, up to nine digits) share the image in
    // their proportion without overflowing on the way.
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + nine + L"' corner='999999999,0,0,0'", RECT{0, 0, 6, 6}));
    EXPECT_EQ(Px(0, 0), kRed);
    EXPECT_EQ(Px(5, 5), kYellow);
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + nine + L"' corner='999999999,999999999,999999999,999999999'",
                     RECT{0, 0, 6, 6}));
    EXPECT_EQ(Px(0, 0), kRed);
    EXPECT_EQ(Px(5, 5), kYellow);
}

// The colour palette paints its hue and saturation field from a picture of the control's size;
// a control larger than any picture cairo can hold paints nothing there instead of writing
// through a null picture.
TEST_F(Render, ColourPaletteLargerThanAnyPictureStillPaints) {
    for (const RECT pos : {RECT{0, 0, 40, 20}, RECT{0, 0, 40000, 20}, RECT{-39990, 0, 10, 40000}}) {
        CColorPaletteUI palette;
        palette.SetAttribute(L"palletheight", L"40000");
        palette.SetPos(pos, false);
        Fill(0);
        palette.DoPaint(cr_, RECT{0, 0, 100, 100}, nullptr);
        if (pos.right - pos.left <= 40) {
            EXPECT_NE(Px(1, 1), 0u) << Str(pos);
        }
    }
}

// A slider's thumb lies over the filled part of its track, within the slider, at every value.
TEST_F(Render, SliderThumbIsDrawnOverTheFillAtEveryValue) {
    const std::wstring thumb = MakePng("thumb.png", 10, 16, [](int, int) { return kWhite; });
    for (int value : {0, 2, 4}) {
        CSliderUI slider;
        slider.SetManager(&pm_, nullptr, false);
        slider.SetAttribute(L"min", L"0");
        slider.SetAttribute(L"max", L"4");
        slider.SetAttribute(L"forecolor", L"#FFFF0000");
        slider.SetAttribute(L"thumbsize", L"10,16");
        slider.SetThumbImage(thumb.c_str());
        slider.SetValue(value);
        slider.SetPos(RECT{10, 10, 90, 26}, false);
        Fill(kBlue);
        slider.DoPaint(cr_, RECT{0, 0, 100, 100}, nullptr);
        const RECT t = slider.GetThumbRect();
        EXPECT_GE(t.left, 10) << value;
        EXPECT_LE(t.right, 90) << value;
        EXPECT_TRUE(Near(Px((t.left + t.right) / 2, 18), kWhite)) << "thumb at " << value;
        EXPECT_TRUE(Near(Px(t.right - 1, 18), kWhite)) << "thumb's edge at " << value;
    }
}

// A label that sizes itself to its text adds its text padding, which a skin can make huge.
TEST_F(Render, AutoSizedLabelWithHugePaddingDoesNotOverflow) {
    pm_.SetDPI(144);
    for (const wchar_t* padding : {L"999999999,0,999999999,0", L"-999999999,0,-999999999,0"}) {
        CLabelUI label;
        label.SetManager(&pm_, nullptr, false);
        label.SetAttribute(L"autocalcwidth", L"true");
        label.SetAttribute(L"textpadding", padding);
        label.SetText(L"Mm");
        const SIZE sz = label.EstimateSize(SIZE{100, 100});
        EXPECT_EQ(sz.cx > 0, padding[0] != L'-') << padding;
    }
}

TEST_F(Render, MaskTurnsExactlyThatColourTransparent) {
    const std::wstring img = MakePng("mask.png", 3, 1, [](int x, int) -> DWORD {
        return x == 0 ? kMagenta : x == 1 ? 0xFFFE00FF : kGreen;
    });
    Fill(kBlue);
    ASSERT_TRUE(Draw(L"file='" + img + L"' mask='#FFFF00FF'", RECT{0, 0, 3, 1}));
    EXPECT_EQ(Px(0, 0), kBlue);
    EXPECT_EQ(Px(1, 0), 0xFFFE00FF) << "a colour one step away stays";
    EXPECT_EQ(Px(2, 0), kGreen);

    // Six-digit colours in skins carry no alpha; the key is the RGB.
    Fill(kBlue);
    ASSERT_TRUE(Draw(L"file='" + img + L"' mask='#FF00FF'", RECT{0, 0, 3, 1}));
    EXPECT_EQ(Px(0, 0), kBlue);

    Fill(kBlue);
    ASSERT_TRUE(Draw(img, RECT{0, 0, 3, 1}));
    EXPECT_EQ(Px(0, 0), kMagenta) << "the cached image itself is not changed by a mask";

    const std::wstring rgb = MakePng(
        "mask_rgb.png", 2, 1, [](int x, int) { return x == 0 ? kMagenta : kGreen; }, true);
    Fill(kBlue);
    ASSERT_TRUE(Draw(L"file='" + rgb + L"' mask='#FFFF00FF'", RECT{0, 0, 2, 1}));
    EXPECT_EQ(Px(0, 0), kBlue) << "an image without alpha channel is keyed too";
    EXPECT_EQ(Px(1, 0), kGreen);
}

// The hover frame of a list row: one pixel along the inside of the item, nothing within.
TEST_F(Render, RectangleFrameRunsAlongTheInsideOfTheItem) {
    for (int size : {1, 3}) {
        SCOPED_TRACE(size);
        Fill(0);
        CRenderEngine::DrawRect(cr_, RECT{10, 20, 60, 45}, size, kRed);
        EXPECT_EQ(Str(Ink()), Str(RECT{10, 20, 60, 45}));
        EXPECT_EQ(Colours(), (std::set<DWORD>{0u, kRed})) << "no blended edge pixels";
        EXPECT_EQ(Px(10 + size - 1, 30), kRed);
        EXPECT_EQ(Px(10 + size, 30), 0u);
        EXPECT_EQ(Px(30, 45 - size), kRed);
        EXPECT_EQ(Px(30, 45 - size - 1), 0u);
    }
}

TEST_F(Render, FadeSetsTheOverallOpacity) {
    const std::wstring img = MakePng("red.png", 1, 1, [](int, int) { return kRed; });
    struct Case {
        const wchar_t* fade;
        DWORD expected;
    };
    for (const Case& c :
         {Case{L"255", kRed}, Case{L"128", 0xFFFF7F7F}, Case{L"0", kWhite}, Case{L"400", kRed}}) {
        SCOPED_TRACE(::testing::Message() << "fade " << CDuiString(c.fade).ToUtf8());
        Fill(kWhite);
        ASSERT_TRUE(Draw(L"file='" + img + L"' fade='" + c.fade + L"'", RECT{0, 0, 10, 10}));
        EXPECT_TRUE(Near(Px(5, 5), c.expected));
    }
}

TEST_F(Render, TiledImagesRepeatAlongTheirDirection) {
    const std::wstring row = MakePng("row.png", 2, 1, [](int x, int) { return x ? kGreen : kRed; });
    const std::wstring col = MakePng("col.png", 1, 2, [](int, int y) { return y ? kGreen : kRed; });
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + row + L"' xtiled='true'", RECT{0, 0, 8, 3}));
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(Px(x, y), x % 2 ? kGreen : kRed) << x << "," << y;
        }
    }
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + col + L"' ytiled='true'", RECT{0, 0, 3, 8}));
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(Px(1, y), y % 2 ? kGreen : kRed) << y;
    }
    // Stretched instead: one half each.
    Fill(0);
    ASSERT_TRUE(Draw(row, RECT{0, 0, 8, 3}));
    EXPECT_EQ(Px(0, 1), kRed);
    EXPECT_EQ(Px(7, 1), kGreen);
    EXPECT_NE(Px(2, 1), kGreen);

    // With corners the centre repeats between fixed borders.
    const std::wstring framed = MakePng("framed.png", 4, 1, [](int x, int) {
        return x == 0 || x == 3 ? kBlue : x == 1 ? kRed : kGreen;
    });
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + framed + L"' corner='1,0,1,0' xtiled='true'", RECT{0, 0, 8, 1}));
    const DWORD expected[8] = {kBlue, kRed, kGreen, kRed, kGreen, kRed, kGreen, kBlue};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(Px(x, 0), expected[x]) << x;
    }
}

TEST_F(Render, SourceAndDestPickAndPlaceAPartOfTheImage) {
    const std::wstring img = MakePng("strip.png", 4, 1, [](int x, int) {
        const DWORD c[4] = {kRed, kGreen, kBlue, kYellow};
        return c[x];
    });
    const RECT item{5, 10, 45, 30};
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + img + L"' source='2,0,4,1' dest='10,2,14,4'", item));
    EXPECT_EQ(Str(Ink()), Str(RECT{15, 12, 19, 14})) << "dest is relative to the item";
    EXPECT_EQ(Px(15, 12), kBlue) << "two pixels stretched over four";
    EXPECT_EQ(Px(18, 13), kYellow);

    // A dest reaching past the item is cut at the item; the paint rectangle clips too.
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + img + L"' dest='30,0,60,20'", item));
    EXPECT_EQ(Str(Ink()), Str(RECT{35, 10, 45, 30}));
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + img + L"'", item, RECT{0, 0, 25, 100}));
    EXPECT_EQ(Str(Ink()), Str(RECT{5, 10, 25, 30}));

    // A source beyond the image draws the part that exists, stretched over dest.
    Fill(0);
    ASSERT_TRUE(Draw(L"file='" + img + L"' source='3,0,9,1' dest='0,0,4,1'", item));
    EXPECT_EQ(Px(5, 10), kYellow);
    EXPECT_EQ(Px(8, 10), kYellow);

    // res names an image like file; restype is accepted; hsl draws the image unchanged.
    Fill(0);
    ASSERT_TRUE(Draw(L"res='" + img + L"' restype='PNG' hsl='true' dest='0,0,4,1'", item));
    EXPECT_EQ(Px(5, 10), kRed);
    EXPECT_EQ(Px(8, 10), kYellow);

    EXPECT_FALSE(Draw(L"file='missing.png'", item));
    EXPECT_FALSE(Draw(L"dest='0,0,4,1'", item));
}

class RenderText : public Render {
protected:
    RECT DrawString(const std::wstring& text, RECT rc, UINT style) {
        Fill(0);
        CRenderEngine::DrawText(cr_, &pm_, rc, text.c_str(), 0xFF000000, -1, style);
        return Ink();
    }
};

TEST_F(RenderText, AlignmentPlacesTheInkInsideTheRectangle) {
    const RECT rc{10, 10, 90, 70};
    const RECT left = DrawString(L"Mm", rc, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    const RECT centre = DrawString(L"Mm", rc, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    const RECT right = DrawString(L"Mm", rc, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    const RECT top = DrawString(L"Mm", rc, DT_LEFT | DT_SINGLELINE);
    for (const RECT& ink : {left, centre, right, top}) {
        ASSERT_LT(ink.left, ink.right) << "the text left ink";
        EXPECT_GE(ink.left, rc.left);
        EXPECT_LE(ink.right, rc.right);
    }
    EXPECT_LE(left.left, rc.left + 3);
    EXPECT_NEAR((centre.left + centre.right) / 2.0, (rc.left + rc.right) / 2.0, 3);
    EXPECT_GE(right.right, rc.right - 3);
    EXPECT_EQ(left.right - left.left, right.right - right.left);
    EXPECT_NEAR((left.top + left.bottom) / 2.0, (rc.top + rc.bottom) / 2.0, 5) << "vcenter";
    EXPECT_LE(top.top, rc.top + 8);
    EXPECT_LT(top.bottom, (rc.top + rc.bottom) / 2);
}

TEST_F(RenderText, SingleLineTextNeverWrapsAndEllipsisStaysInside) {
    const std::wstring text = L"Mmmm mmmm mmmm mmmm mmmm mmmm";
    const RECT rc{10, 10, 60, 90};
    const RECT oneLine = DrawString(L"Mm", rc, DT_LEFT | DT_SINGLELINE);
    const int lineHeight = oneLine.bottom - oneLine.top;

    const RECT cut = DrawString(L"Mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", rc, DT_LEFT | DT_SINGLELINE);
    EXPECT_EQ(cut.bottom - cut.top, lineHeight) << "a long single line is clipped, not wrapped";
    EXPECT_EQ(cut.right, rc.right);

    const RECT noBreak = DrawString(text, rc, DT_LEFT);
    EXPECT_EQ(noBreak.bottom - noBreak.top, lineHeight) << "without DT_WORDBREAK no wrapping";

    const RECT ellipsis = DrawString(text, rc, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(ellipsis.bottom - ellipsis.top, lineHeight);
    EXPECT_LT(ellipsis.right, rc.right) << "the ellipsis ends inside the rectangle";
    EXPECT_GT(ellipsis.right, rc.left + (rc.right - rc.left) / 2);

    const RECT wrapped = DrawString(text, rc, DT_LEFT | DT_WORDBREAK);
    EXPECT_GT(wrapped.bottom - wrapped.top, 2 * lineHeight);
    EXPECT_LE(wrapped.right, rc.right);

    const int width = rc.right - rc.left;
    EXPECT_GT(CRenderEngine::GetTextSize(&pm_, text.c_str(), -1, DT_SINGLELINE, width).cx, width);
    EXPECT_LE(
        CRenderEngine::GetTextSize(&pm_, text.c_str(), -1, DT_SINGLELINE | DT_END_ELLIPSIS, width)
            .cx,
        width);

    // A rectangle far wider than any screen (a negative text padding from a skin makes one)
    // wraps nothing and overflows nothing.
    EXPECT_EQ(
        CRenderEngine::GetTextSize(&pm_, text.c_str(), -1, DT_LEFT | DT_WORDBREAK, 1000000000).cy,
        CRenderEngine::GetTextSize(&pm_, text.c_str(), -1, DT_LEFT | DT_SINGLELINE).cy);
    const RECT huge = DrawString(text, RECT{10, 10, 3000000, 70}, DT_LEFT | DT_WORDBREAK);
    EXPECT_EQ(huge.bottom - huge.top, lineHeight);
}

// Wrapped text breaks after an underscore before it breaks inside a word, and says how it was laid
// out: its lines as they read, whether one was broken inside a word, whether it was cut. The place
// to break draws nothing: the wrapped text is as wide as it is unwrapped.
// A single line cut with an ellipsis is drawn from the start of its text alone: a name of a
// hundred thousand characters draws exactly as its first few hundred do, in words, in one word, in
// Chinese and with letters and their marks, and its laid-out line ends with the ellipsis.
TEST_F(RenderText, AVeryLongEllipsizedLineDrawsAsItsStart) {
    const RECT rc{10, 10, 90, 40};
    const UINT style = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    const std::wstring units[] = {L"Macro name ", L"M", L"\x5B8F\x547D\x540D", L"e\x0301a\x0308"};
    for (const std::wstring& unit : units) {
        std::wstring whole;
        while (whole.size() < 100000) {
            whole += unit;
        }
        const std::wstring start = whole.substr(0, 300);
        auto pixels = [&](const std::wstring& text) {
            DrawString(text, rc, style);
            std::vector<DWORD> out;
            for (int y = 0; y < 100; ++y) {
                for (int x = 0; x < 100; ++x) {
                    out.push_back(Px(x, y));
                }
            }
            return out;
        };
        EXPECT_TRUE(pixels(whole) == pixels(start)) << CDuiString(unit).ToUtf8();
        const TTextLines lines =
            CRenderEngine::GetTextLines(&pm_, whole.c_str(), -1, style, rc.right - rc.left);
        EXPECT_TRUE(lines.ellipsized) << CDuiString(unit).ToUtf8();
        EXPECT_LE(lines.size.cx, rc.right - rc.left);
    }
}

TEST_F(RenderText, WrappedNamesBreakAfterAnUnderscoreBeforeInsideAWord) {
    const wchar_t* name = L"keyboard_T410_T60_US";
    const int whole = CRenderEngine::GetTextSize(&pm_, name, -1, DT_SINGLELINE).cx;
    const int head = CRenderEngine::GetTextSize(&pm_, L"keyboard_T410_", -1, DT_SINGLELINE).cx;
    const TTextLines wide = CRenderEngine::GetTextLines(&pm_, name, -1, DT_WORDBREAK, whole + 2);
    EXPECT_EQ(wide.lines, std::vector<CDuiString>{name});
    EXPECT_EQ(wide.size.cx, whole);

    const TTextLines two = CRenderEngine::GetTextLines(&pm_, name, -1, DT_WORDBREAK, head + 2);
    EXPECT_EQ(two.lines, (std::vector<CDuiString>{L"keyboard_T410_", L"T60_US"}));
    EXPECT_FALSE(two.brokenInWord);
    EXPECT_FALSE(two.ellipsized);

    // Narrower than its first word: broken inside it, and told so.
    const int word = CRenderEngine::GetTextSize(&pm_, L"keyboard_", -1, DT_SINGLELINE).cx;
    const TTextLines inside = CRenderEngine::GetTextLines(&pm_, name, -1, DT_WORDBREAK, word / 2);
    EXPECT_TRUE(inside.brokenInWord);

    // Held to two lines, the second ends with an ellipsis.
    const int line = CRenderEngine::GetTextSize(&pm_, L"X", -1, DT_SINGLELINE).cy;
    const TTextLines cut = CRenderEngine::GetTextLines(
        &pm_, L"Mmmm mmmm mmmm mmmm mmmm", -1, DT_WORDBREAK | DT_END_ELLIPSIS, 60, 2 * line);
    EXPECT_EQ(cut.lines.size(), 2u);
    EXPECT_TRUE(cut.ellipsized);
    EXPECT_FALSE(cut.brokenInWord);

    // Unwrapped, an underscore is no place to break: a single line keeps the name whole.
    const TTextLines single = CRenderEngine::GetTextLines(&pm_, name, -1, DT_SINGLELINE, head + 2);
    EXPECT_EQ(single.lines, std::vector<CDuiString>{name});
}

// The ring progress: background ellipse, the progress pie from six o'clock clockwise, a white
// inner ellipse ten pixels in, all without anti-aliasing.
class Ring : public Render {
protected:
    static constexpr DWORD kBack = 0xFF202020;
    static constexpr DWORD kFore = 0xFF00C000;
    static constexpr DWORD kCanvas = 0xFF4060A0;

    void DrawRing(double sweep, bool antialias = false) {
        Fill(kCanvas);
        const RECT rc{10, 10, 90, 90};
        CRenderEngine::FillEllipse(cr_, rc, kBack, antialias);
        CRenderEngine::FillPie(cr_, rc, 90, sweep, kFore, antialias);
        CRenderEngine::FillEllipse(cr_, RECT{20, 20, 80, 80}, kWhite, antialias);
    }
};

TEST_F(Ring, ProgressFillsTheQuadrantsClockwiseFromTheBottom) {
    // Points in the band at 45 (bottom right), 135 (bottom left), 225 (top left) and 315 (top
    // right) degrees.
    const POINT band[4] = {{74, 74}, {26, 74}, {26, 26}, {74, 26}};
    struct Case {
        double sweep;
        bool filled[4];
    };
    const Case cases[] = {
        {0, {false, false, false, false}},  {90, {false, true, false, false}},
        {180, {false, true, true, false}},  {270, {false, true, true, true}},
        {360, {true, true, true, true}},    {720, {true, true, true, true}},
        {-90, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sweep " << c.sweep);
        DrawRing(c.sweep);
        for (int q = 0; q < 4; ++q) {
            EXPECT_EQ(Px(band[q].x, band[q].y), c.filled[q] ? kFore : kBack) << "point " << q;
        }
        EXPECT_EQ(Px(50, 50), kWhite);
        EXPECT_EQ(Px(12, 12), kCanvas) << "outside the ellipse";
        const std::set<DWORD> allowed{kCanvas, kBack, kFore, kWhite};
        for (DWORD colour : Colours()) {
            EXPECT_TRUE(allowed.count(colour)) << std::hex << "blended colour 0x" << colour;
        }
    }
    // The same shapes with anti-aliasing do blend their edges.
    DrawRing(180, true);
    EXPECT_GT(Colours().size(), 4u);
}

TEST_F(Ring, EllipseOutlineStaysInsideTheRectangle) {
    Fill(0);
    CRenderEngine::DrawEllipse(cr_, RECT{10, 20, 50, 40}, 2, kRed, false);
    EXPECT_EQ(Str(Ink()), Str(RECT{10, 20, 50, 40}));
    EXPECT_EQ(Px(30, 30), 0u) << "only the outline";
    EXPECT_EQ(Px(30, 20), kRed);
    EXPECT_EQ(Px(10, 30), kRed);
    EXPECT_EQ(Colours(), (std::set<DWORD>{0u, kRed}));
}

// Faces the language switch uses, each with text of every script the interface shows.
TEST_F(Render, EveryInterfaceScriptHasGlyphsInEveryFace) {
    const wchar_t* faces[] = {L"Verdana Unicode MS", L"Noto Sans Thai",
                              L"\u6C49\u4EEA\u83F1\u5FC3\u4F53\u7B80", L"Noto Sans CJK TC Regular",
                              L""};
    const wchar_t* texts[] = {
        L"Profile 1: Keyboard lighting",
        L"\u7B80\u4F53\u4E2D\u6587\u8BBE\u7F6E",              // Simplified Chinese
        L"\u7E41\u9AD4\u4E2D\u6587\u8A2D\u5B9A",              // Traditional Chinese
        L"\u65E5\u672C\u8A9E\u306E\u8A2D\u5B9A\u30AD\u30FC",  // Japanese
        L"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22",        // Thai
        L"Stra\u00DFe \u00E9t\u00E9 \u00D8re",
    };
    for (const wchar_t* face : faces) {
        pm_.AddFont(7, face, 14, false, false, false);
        for (const wchar_t* text : texts) {
            EXPECT_EQ(CRenderEngine::CountMissingGlyphs(&pm_, text, 7), 0)
                << CDuiString(face).ToUtf8() << ": " << CDuiString(text).ToUtf8();
        }
    }
    EXPECT_GT(CRenderEngine::CountMissingGlyphs(&pm_, L"\U000F0001", 7), 0)
        << "a private-use character has no glyph";
}

TEST_F(Render, FontFolderAddsEveryFontFileAndSkipsTheRest) {
    const std::filesystem::path system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::exists(system)) << "fonts-dejavu-core is installed";
    const std::filesystem::path dir = tmp_.Root() / "Font";
    std::filesystem::create_directories(dir / "sub.ttf");
    std::filesystem::copy_file(system, dir / "Upper.TTF");
    std::filesystem::copy_file(system, dir / "other.otf");
    std::ofstream(dir / "broken.ttf") << "not a font";
    std::ofstream(dir / "readme.txt") << "fonts";
    EXPECT_EQ(CPaintManagerUI::AddFontFolder(CDuiString::FromUtf8(dir.string())), 2);
    EXPECT_EQ(CPaintManagerUI::AddFontFolder(CDuiString::FromUtf8((dir / "none").string())), 0);
    EXPECT_EQ(CRenderEngine::CountMissingGlyphs(&pm_, L"Fonts", -1), 0);
    // The copies go away with the temporary folder; text must not look for them afterwards.
    CRenderEngine::RemoveAddedFonts();
    EXPECT_EQ(CRenderEngine::CountMissingGlyphs(&pm_, L"Fonts", -1), 0);
}

// The toolkit's own paint path: a control's nine-slice background in the window surface.
TEST_F(Render, ControlBackgroundImagesGoThroughThePaintManager) {
    const std::wstring nine = MakePng("nine.png", 6, 6, NinePixel);
    const std::string xml = CDuiString(
                                L"<VerticalLayout><Control name='box' float='true' "
                                L"pos='10,20,50,50' bkimage=\"file='" +
                                nine +
                                L"' corner='2,2,2,2' hole='true'\"/>"
                                L"</VerticalLayout>")
                                .ToUtf8();
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromBuffer(xml, nullptr, &pm_);
    ASSERT_NE(root, nullptr);
    pm_.AttachDialog(root);
    pm_.SetClientSize(100, 100);
    pm_.PaintNow();
    cairo_surface_t* s = pm_.GetSurface();
    EXPECT_EQ(CRenderEngine::GetPixel(s, 10, 20), kRed);
    EXPECT_EQ(CRenderEngine::GetPixel(s, 49, 49), kYellow);
    EXPECT_EQ(CRenderEngine::GetPixel(s, 30, 20), kCyan);
    EXPECT_EQ(CRenderEngine::GetPixel(s, 30, 35), 0u);
}

// A disabled button draws its own fill and text colour in place of the normal, hot and pushed
// ones, so it does not look like one that takes a click; a button without them keeps its normal
// fill when disabled. The text is a full block, whose inside has exactly the text's colour.
TEST_F(Render, ADisabledButtonHasAFillAndATextColourOfItsOwn) {
    constexpr DWORD kNormalFill = 0xFFE0462F;
    constexpr DWORD kHotFill = 0xFFF05A42;
    constexpr DWORD kPushedFill = 0xFFC23A26;
    constexpr DWORD kDisabledFill = 0xFF2E323A;
    constexpr DWORD kText = 0xFFFFFFFF;
    constexpr DWORD kDisabledText = 0xFF6C727D;
    const std::string colours =
        "textcolor='#FFFFFFFF' bkcolor='#FFE0462F' hotbkcolor='#FFF05A42' "
        "pushedbkcolor='#FFC23A26' disabledtextcolor='#FF6C727D' ";
    const std::string xml =
        "<Window><Font id='0' name='DejaVu Sans' size='40'/><VerticalLayout>"
        "<Button name='with' float='true' pos='0,0,100,48' font='0' text='\u2588' " +
        colours +
        "disabledbkcolor='#FF2E323A'/>"
        "<Option name='option' float='true' pos='0,52,100,100' font='0' text='\u2588' " +
        colours + "disabledbkcolor='#FF2E323A'/></VerticalLayout></Window>";
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromBuffer(xml, nullptr, &pm_);
    ASSERT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
    pm_.AttachDialog(root);
    pm_.SetClientSize(100, 100);
    struct Case {
        const char* what;
        const wchar_t* name;
        bool enabled;
        UINT state;  // the button's state once enabled or disabled
        DWORD fill;
        DWORD text;
    };
    const Case cases[] = {
        {"enabled", L"with", true, 0, kNormalFill, kText},
        {"hot", L"with", true, UISTATE_HOT, kHotFill, kText},
        {"pushed", L"with", true, UISTATE_PUSHED, kPushedFill, kText},
        {"disabled", L"with", false, 0, kDisabledFill, kDisabledText},
        {"disabled, left hot", L"with", false, UISTATE_HOT, kDisabledFill, kDisabledText},
        {"disabled, left pushed", L"with", false, UISTATE_PUSHED, kDisabledFill, kDisabledText},
        {"enabled again", L"with", true, 0, kNormalFill, kText},
        {"option disabled", L"option", false, 0, kDisabledFill, kDisabledText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* button = static_cast<CButtonUI*>(pm_.FindControl(c.name));
        ASSERT_NE(button, nullptr);
        button->SetEnabled(c.enabled);
        button->SetButtonState(c.state);
        button->Invalidate();
        pm_.PaintNow();
        const RECT r = button->GetPos();
        EXPECT_EQ(CRenderEngine::GetPixel(pm_.GetSurface(), r.left + 1, r.top + 1), c.fill);
        EXPECT_EQ(CRenderEngine::GetPixel(pm_.GetSurface(), (r.left + r.right) / 2,
                                          (r.top + r.bottom) / 2),
                  c.text);
    }

    // Without a disabled fill the disabled button keeps its normal one.
    auto* button = static_cast<CButtonUI*>(pm_.FindControl(L"with"));
    button->SetDisabledBkColor(0);
    button->SetEnabled(false);
    pm_.PaintNow();
    EXPECT_EQ(CRenderEngine::GetPixel(pm_.GetSurface(), 1, 1), kNormalFill);
}

// A WM_PAINT with nothing invalidated leaves the surface alone; an invalidated control repaints
// (the posted paint comes at the end of the display frame of the last one).
class IdlePaint : public SkinTest {};

TEST_F(IdlePaint, APaintWithNothingInvalidDoesNoWork) {
    TestWindow wnd;
    ASSERT_NE(wnd.Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0), nullptr);
    HWND h = wnd.GetHWND();
    UiDriver::Paint(h);
    UiDriver::Pump();
    const int painted = wnd.pm().GetPaintCount();
    auto nextFrame = [] { UiDriver::Advance(CPaintManagerUI::kFrameMs); };

    for (int i = 0; i < 3; ++i) {
        msg::PostMessage(h, WM_PAINT, 0, 0);
    }
    nextFrame();
    EXPECT_EQ(wnd.pm().GetPaintCount(), painted);
    EXPECT_FALSE(wnd.pm().PaintIfNeeded());

    wnd.pm().FindControl(L"ok_btn")->Invalidate();
    nextFrame();
    EXPECT_EQ(wnd.pm().GetPaintCount(), painted + 1);

    wnd.pm().FindControl(L"ok_btn")->NeedUpdate();
    EXPECT_TRUE(wnd.pm().PaintIfNeeded());
    nextFrame();
    EXPECT_EQ(wnd.pm().GetPaintCount(), painted + 2) << "the posted paint found nothing left";

    wnd.pm().SetClientSize(300, 200);
    nextFrame();
    EXPECT_EQ(wnd.pm().GetPaintCount(), painted + 3);
    EXPECT_EQ(cairo_image_surface_get_width(wnd.pm().GetSurface()), 300);
    wnd.DestroyWindow();
}

}  // namespace
}  // namespace uitest
