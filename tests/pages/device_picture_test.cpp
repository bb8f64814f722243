// The device picture on the headless backend: what a key button paints (overlay colour and level,
// the changed-key mark on top), which setters repaint, and the rubber band driven with the mouse.
#include <functional>
#include <string>

#include "pages/DevicePictureUI.h"
#include "tests/pages/DevicePictureFixture.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/ui/StrictSkin.h"

namespace pagetest {
namespace {

// A key button of another class: the rubber band must leave it alone.
class COtherKeyUI : public pages::CDeviceKeyButtonUI {
public:
    LPCTSTR GetClass() const override { return L"OtherKeyButton"; }
};

class DevicePicture : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        uitest::StrictSkins strict;
        host_ = std::make_unique<PageHost>(DevicePictureXml(), 420, 180);
        ASSERT_TRUE(host_->Open());
        strict.ExpectNone();
        h_ = host_->GetHWND();
        panel_ = host_->Find<pages::CSelectPanelUI>(L"device_key_light");
        ASSERT_NE(panel_, nullptr);
        other_ = new COtherKeyUI;
        other_->SetFloat(true);
        other_->SetFixedXY(SIZE{20, 140});
        other_->SetFixedWidth(40);
        other_->SetFixedHeight(16);
        panel_->Add(other_);
        UiDriver::Paint(h_);
    }
    void TearDown() override {
        host_.reset();
        PageTest::TearDown();
    }
    pages::CDeviceKeyButtonUI* Key(int n) {
        return host_->Find<pages::CDeviceKeyButtonUI>((L"key_" + std::to_wstring(n)).c_str());
    }
    // Key n's selection flags, key 0 first.
    std::string Selection() {
        std::string s;
        for (int n = 0; n < 5; ++n) {
            s += Key(n)->IsSelected() ? '1' : '0';
        }
        return s;
    }
    static DWORD Rgb(DWORD argb) { return argb & 0xFFFFFF; }
    // Whether every channel of the pixel is within tolerance of the colour.
    static bool Near(DWORD px, DWORD color, int tolerance) {
        for (int shift : {16, 8, 0}) {
            const int got = static_cast<int>((px >> shift) & 0xFF);
            const int want = static_cast<int>((color >> shift) & 0xFF);
            if (std::abs(got - want) > tolerance) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<PageHost> host_;
    HWND h_ = nullptr;
    pages::CSelectPanelUI* panel_ = nullptr;
    COtherKeyUI* other_ = nullptr;
};

TEST_F(DevicePicture, BuildsFromTheSkinWithItsImagesAndClasses) {
    pages::CDeviceKeyButtonUI* key = Key(0);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->GetClass(), L"DeviceKeyButton");
    EXPECT_STREQ(panel_->GetClass(), L"SelectPanel");
    EXPECT_EQ(key->GetLightImage(), L"common/key_light.png");
    EXPECT_EQ(key->GetKeySetImage(), L"common/key_set.png");
    EXPECT_EQ(key->GetKeyUnsetImage(), L"common/key_set.png");
    EXPECT_EQ(key->GetUserData(), L"light_0");
    // The construction state: light off, colour 255, level 200, mark hidden, not selected.
    EXPECT_FALSE(key->IsLightOn());
    EXPECT_EQ(key->GetLightColor(), 255u);
    EXPECT_EQ(key->GetLightLevel(), 200);
    EXPECT_EQ(key->GetKeySetHidden(), 1);
    EXPECT_FALSE(key->IsSelected());
}

TEST_F(DevicePicture, TheOverlayShowsTheLedColourAtItsLevelAndOnlyWhileOn) {
    // A point on the overlay's opaque ring (left edge, middle height) of key 0 at (20,20)-(68,68).
    const POINT ring{22, 44};
    const DWORD bk = 0x2A2F38;
    using KB = pages::CDeviceKeyButtonUI;
    struct Case {
        DWORD color;  // as the device objects pack an LED
        int level;
        bool on;
        DWORD expected;
        int tolerance;
    } cases[] = {
        {KB::PackLedColor(255, 0, 0), 255, true, 0xFF0000, 2},  // full level: the LED colour
        {KB::PackLedColor(0, 255, 0), 255, true, 0x00FF00, 2},
        {KB::PackLedColor(0, 0, 255), 255, true, 0x0000FF, 2},
        {KB::PackLedColor(0x12, 0x34, 0x56), 255, true, 0x123456, 2},
        {KB::PackLedColor(0, 0, 255), 0, true, 0xFFFFFF, 2},    // level 0: the white image
        {KB::PackLedColor(255, 0, 0), 128, true, 0xFF7F7F, 4},  // half way to the colour
        {KB::PackLedColor(255, 0, 0), 255, false, bk, 0},       // off: the key as the skin has it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color << " level " << std::dec << c.level
                                        << (c.on ? " on" : " off"));
        Key(0)->SetLightColor(c.color, c.level, c.on);
        panel_->Invalidate();
        const DWORD px = Rgb(UiDriver::PixelAt(h_, ring.x, ring.y));
        EXPECT_TRUE(Near(px, c.expected, c.tolerance)) << "pixel " << std::hex << px;
    }
}

TEST_F(DevicePicture, TheChangedKeyMarkIsDrawnLastAndOnlyWhileShown) {
    // The top right corner of key 0, where the mark and the overlay's ring overlap.
    const POINT corner{62, 25};
    const DWORD mark = 0xE0462F;
    auto at = [&] { return Rgb(UiDriver::PixelAt(h_, corner.x, corner.y)); };
    Key(0)->SetLightColor(pages::CDeviceKeyButtonUI::PackLedColor(0, 0, 255), 255, true);
    panel_->Invalidate();
    EXPECT_TRUE(Near(at(), 0x0000FF, 8)) << std::hex << at();
    Key(0)->SetKeySetHidden(0);
    EXPECT_TRUE(Near(at(), mark, 8)) << std::hex << at();
    Key(0)->SetLightColor(0, 0, false);
    panel_->Invalidate();
    EXPECT_TRUE(Near(at(), mark, 8)) << std::hex << at();
    Key(0)->SetKeySetHidden(1);
    EXPECT_TRUE(Near(at(), 0x2A2F38, 0)) << std::hex << at();
}

TEST_F(DevicePicture, AKeyRepaintsOnlyWhenWhatItShowsChanged) {
    CPaintManagerUI& pm = host_->pm();
    Key(1)->SetLightColor(0x123456, 99, true);
    UiDriver::Paint(h_);
    ASSERT_FALSE(pm.PaintIfNeeded());
    const RECT key1 = Key(1)->GetPos();
    struct Case {
        DWORD colour;
        int level;
        bool on;
        bool repaints;
    } cases[] = {
        {0x123456, 99, true, false},   // the same colour again
        {0x123457, 99, true, true},    // a new colour
        {0x123457, 98, true, true},    // a new level
        {0x123457, 98, false, true},   // switched off
        {0xABCDEF, 10, false, false},  // a colour nobody sees while it is off
        {0xABCDEF, 10, true, true},    // on again, in that colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << std::dec << " " << c.level);
        EXPECT_EQ(Key(1)->SetLightColor(c.colour, c.level, c.on), c.repaints);
        EXPECT_EQ(pm.PaintIfNeeded(), c.repaints);
        if (c.repaints) {
            // Only the key itself is painted.
            ASSERT_EQ(pm.GetLastPaintRects().size(), 1u);
            const RECT r = pm.GetLastPaintRects()[0];
            EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                      std::vector<LONG>({key1.left, key1.top, key1.right, key1.bottom}));
        }
    }
    Key(1)->SetSelected(1);
    EXPECT_FALSE(pm.PaintIfNeeded()) << "the selection is not drawn";
    EXPECT_TRUE(Key(1)->IsSelected());
    Key(1)->SetKeySetHidden(0);
    EXPECT_TRUE(pm.PaintIfNeeded());
    Key(1)->SetKeySetHidden(0);
    EXPECT_FALSE(pm.PaintIfNeeded()) << "the same flag again repaints nothing";
    Key(1)->SetKeySetHidden(1);
    EXPECT_TRUE(pm.PaintIfNeeded());
}

// A key whose own colour fills it paints its part of a light frame alone (nothing behind it is
// painted), and the window then shows what a whole repaint shows. A key with something painted
// over it, one hot in a see-through colour, and one the panel cuts are painted with what is
// behind them.
TEST_F(DevicePicture, AKeyPaintedAloneShowsWhatAWholeRepaintShows) {
    CPaintManagerUI& pm = host_->pm();
    auto* over = new CLabelUI;
    over->SetFloat(true);
    over->SetFixedXY(SIZE{80, 30});
    over->SetFixedWidth(60);
    over->SetFixedHeight(20);
    over->SetBkColor(0x80FF0000);
    panel_->Add(over);                  // over key 1
    Key(3)->SetHotBkColor(0x4000FF00);  // see-through
    Key(3)->SetButtonState(UISTATE_HOT);
    panel_->SetFixedWidth(200);  // key 4 reaches to 236
    UiDriver::Paint(h_);
    EXPECT_EQ(pm.OpaqueCover(Key(0)->GetPos()), Key(0));
    EXPECT_EQ(pm.OpaqueCover(Key(2)->GetPos()), Key(2));
    for (int n : {1, 3, 4}) {
        SCOPED_TRACE(n);
        EXPECT_NE(pm.OpaqueCover(Key(n)->GetPos()), Key(n));
    }

    auto pixels = [&pm] {
        cairo_surface_t* s = pm.GetSurface();
        cairo_surface_flush(s);
        const unsigned char* d = cairo_image_surface_get_data(s);
        return std::vector<unsigned char>(
            d, d + static_cast<std::size_t>(cairo_image_surface_get_stride(s)) *
                       cairo_image_surface_get_height(s));
    };
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        for (int n = 0; n < 5; ++n) {
            Key(n)->SetLightColor(
                pages::CDeviceKeyButtonUI::PackLedColor(static_cast<BYTE>(40 * n + 70 * frame),
                                                        static_cast<BYTE>(200 - 30 * n), 90),
                255 - 60 * frame, true);
        }
        ASSERT_TRUE(pm.PaintIfNeeded());
        const std::vector<unsigned char> alone = pixels();
        pm.PaintNow();
        EXPECT_TRUE(alone == pixels()) << "a key painted alone differs from a whole repaint";
    }
}

// A lit key is painted from pictures of itself it keeps between frames. Whatever changed since,
// by a setter, the state, the font table or the language's text, its next light frame shows
// what painting each of its parts in turn shows (the key's own part-by-part paint).
TEST_F(DevicePicture, ALitKeyShowsWhatItsPartsPaintedInTurnShow) {
    pages::CDeviceKeyButtonUI* key = Key(4);
    CPaintManagerUI& pm = host_->pm();
    key->SetAttribute(L"functiontextcolor", L"#FFFFC36B");
    key->SetAttribute(L"chosenbkcolor", L"#FF3C4454");
    key->SetAttribute(L"chosenbordercolor", L"#FFFFC36B");
    // Both ways of painting the key alone, on a background the key must hide, through a clip of
    // rectangles (none: the whole surface) and a transformation: the whole surface's pixels.
    struct Painting {
        std::vector<RECT> clip;
        double dx = 0;
        double dy = 0;
        double scale = 1;
    };
    auto paint = [&](bool partByPart, const Painting& how = Painting{}) {
        const RECT r = key->GetPos();
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * r.right, 2 * r.bottom);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 0, 1);
        cairo_paint(cr);
        cairo_translate(cr, how.dx, how.dy);
        cairo_scale(cr, how.scale, how.scale);
        for (const RECT& c : how.clip) {
            cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
        }
        if (!how.clip.empty()) {
            cairo_clip(cr);
        }
        if (partByPart) {
            key->CButtonUI::DoPaint(cr, r, nullptr);
        } else {
            key->DoPaint(cr, r, nullptr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(s);
        // cairo pads no 32-bit row.
        const auto* data = reinterpret_cast<const DWORD*>(cairo_image_surface_get_data(s));
        std::vector<DWORD> px(data,
                              data + static_cast<std::size_t>(cairo_image_surface_get_width(s)) *
                                         cairo_image_surface_get_height(s));
        cairo_surface_destroy(s);
        return px;
    };
    // The largest difference of a channel between two paintings.
    auto worst = [](const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
        int most = a.size() == b.size() ? 0 : 256;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            for (int shift : {24, 16, 8, 0}) {
                most = std::max(most, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                               static_cast<int>((b[i] >> shift) & 0xFF)));
            }
        }
        return most;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"lit", [] {}},
        {"another colour", [] {}},
        {"a text colour set without a repaint", [&] { key->SetTextColor(0xFF40E0A0); }},
        {"the changed-key mark", [&] { key->SetKeySetHidden(0); }},
        {"a function in place of the legend", [&] { key->SetFunctionText(L"Play/Pause"); }},
        {"the legend again", [&] { key->SetFunctionText(L""); }},
        {"chosen", [&] { key->SetChosen(true); }},
        {"hot, told by nobody",
         [&] {
             key->SetChosen(false);
             key->SetHotBkColor(0xFF505A6E);
             key->SetButtonState(UISTATE_HOT);
         }},
        {"another text (a language switched)", [&] { key->SetText(L"Entrée"); }},
        {"the font table rebuilt", [&] { pm.AddFont(9, L"DejaVu Sans", 17, true, false, false); }},
        {"a light image that fades",
         [&] { key->SetLightImage(L"file='common/key_light.png' corner='8,8,8,8' fade='150'"); }},
        {"another size",
         [&] {
             key->SetFixedWidth(70);
             pm.PaintNow();
         }},
    };
    int frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ++frame;
        key->SetLightColor(pages::CDeviceKeyButtonUI::PackLedColor(
                               static_cast<BYTE>(40 * frame), static_cast<BYTE>(255 - 30 * frame),
                               static_cast<BYTE>(90 + 10 * frame)),
                           (60 + 37 * frame) % 256, true);
        ASSERT_TRUE(key->PaintsOpaquely(key->GetPos()));
        // Laying the parts together rounds otherwise than drawing them in turn: a few steps.
        EXPECT_LE(worst(paint(false), paint(true)), 3);
    }

    // Painted through a clip of two strips, moved by whole pixels, or scaled (then it is painted
    // part by part): the same, and nothing outside the clip is touched.
    const RECT r = key->GetPos();
    const LONG third = (r.right - r.left) / 3;
    const Painting ways[] = {
        {{RECT{r.left, r.top, r.left + third, r.bottom},
          RECT{r.right - third, r.top + 3, r.right + 5, r.bottom - 3}}},
        {{}, 7, 5},
        {{RECT{r.left + 4, r.top, r.right, r.bottom}}, 3, 9},
        {{}, 0, 0, 1.5},
    };
    for (const Painting& how : ways) {
        SCOPED_TRACE(testing::Message() << how.clip.size() << " clip rectangles, moved " << how.dx
                                        << "," << how.dy << ", scaled " << how.scale);
        EXPECT_LE(worst(paint(false, how), paint(true, how)), 3);
    }
    const std::vector<DWORD> strips = paint(false, ways[0]);
    const int width = 2 * r.right;
    EXPECT_EQ(
        strips[static_cast<std::size_t>((r.top + r.bottom) / 2 * width + (r.left + r.right) / 2)] &
            0xFFFFFF,
        0xFF00FFu)
        << "the key's middle is outside the clip";
}

// The tinted overlay is kept per colour and level: painting a key again in its colour, or back
// in an earlier one, draws the same pixels as the first time.
TEST_F(DevicePicture, TheKeptTintDrawsWhatTheFirstPaintDrew) {
    const POINT ring{22, 44};  // on the overlay's ring of key 0
    const DWORD blue = pages::CDeviceKeyButtonUI::PackLedColor(0, 0, 255);
    const DWORD red = pages::CDeviceKeyButtonUI::PackLedColor(255, 0, 0);
    Key(0)->SetLightColor(blue, 200, true);
    const DWORD first = UiDriver::PixelAt(h_, ring.x, ring.y);
    Key(0)->SetLightColor(red, 128, true);
    const DWORD other = UiDriver::PixelAt(h_, ring.x, ring.y);
    EXPECT_NE(first, other);
    Key(0)->SetLightColor(blue, 200, true);
    EXPECT_EQ(UiDriver::PixelAt(h_, ring.x, ring.y), first);
    EXPECT_EQ(UiDriver::PixelAt(h_, ring.x, ring.y), first);
}

// A key given another light image shows that image tinted and nothing of the one before (here
// the same image drawn in the key's top left corner only): a key that had the new image from the
// start draws the same pixels.
TEST_F(DevicePicture, AnotherLightImageLeavesNothingOfTheOldOne) {
    const DWORD red = pages::CDeviceKeyButtonUI::PackLedColor(255, 0, 0);
    pages::CDeviceKeyButtonUI* changed = Key(0);
    pages::CDeviceKeyButtonUI* fresh = Key(3);
    const wchar_t* corner = L"file='common/key_light.png' dest='0,0,12,12'";
    fresh->SetLightImage(corner);
    for (pages::CDeviceKeyButtonUI* key : {changed, fresh}) {
        key->SetText(L"");
        key->SetLightColor(red, 255, true);
    }
    UiDriver::Paint(h_);
    changed->SetLightImage(corner);
    UiDriver::Paint(h_);
    const RECT a = changed->GetPos();
    const RECT b = fresh->GetPos();
    ASSERT_EQ(a.right - a.left, b.right - b.left);
    ASSERT_EQ(a.bottom - a.top, b.bottom - b.top);
    cairo_surface_t* surface = host_->pm().GetSurface();
    int differ = 0;
    for (int y = 0; y < a.bottom - a.top; ++y) {
        for (int x = 0; x < a.right - a.left; ++x) {
            differ += CRenderEngine::GetPixel(surface, a.left + x, a.top + y) !=
                              CRenderEngine::GetPixel(surface, b.left + x, b.top + y)
                          ? 1
                          : 0;
        }
    }
    EXPECT_EQ(differ, 0);
}

// A key that does something else names that function in place of its legend, in its own colour;
// with no function text the legend is back. Only a changed text repaints.
TEST_F(DevicePicture, AFunctionTextTakesTheLegendsPlace) {
    pages::CDeviceKeyButtonUI* key = Key(4);
    key->SetAttribute(L"functiontextcolor", L"#FFFFC36B");
    key->SetAttribute(L"functionfont", L"10");
    const RECT r = key->GetPos();
    auto count = [&](DWORD colour) {
        UiDriver::Paint(h_);
        cairo_surface_t* surface = host_->pm().GetSurface();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                n += Near(Rgb(CRenderEngine::GetPixel(surface, x, y)), colour, 40) ? 1 : 0;
            }
        }
        return n;
    };
    const DWORD legend = 0xE8EAED;
    const DWORD function = 0xFFC36B;
    EXPECT_GT(count(legend), 10);
    EXPECT_EQ(count(function), 0);

    CPaintManagerUI& pm = host_->pm();
    key->SetFunctionText(L"Play/Pause");
    EXPECT_TRUE(pm.PaintIfNeeded());
    EXPECT_EQ(key->GetFunctionText(), L"Play/Pause");
    EXPECT_GT(count(function), 10);
    EXPECT_EQ(count(legend), 0) << "the legend is gone while the function shows";
    key->SetFunctionText(L"Play/Pause");
    EXPECT_FALSE(pm.PaintIfNeeded()) << "the same text again repaints nothing";

    key->SetFunctionText(L"");
    EXPECT_TRUE(pm.PaintIfNeeded());
    EXPECT_GT(count(legend), 10);
    EXPECT_EQ(count(function), 0);
    EXPECT_EQ(key->GetRawText(), L"keyboard_key_Num Enter") << "the legend itself is untouched";
}

// A function's name on a key no wider than the keyboard's keys is never broken inside a word: a
// word too wide for the key is drawn smaller (or, past the smallest size, cut), so a one-word
// name takes one line; a name of two words may take two.
TEST_F(DevicePicture, AFunctionsNameIsNeverBrokenInsideAWord) {
    pages::CDeviceKeyButtonUI* key = Key(0);
    key->SetAttribute(L"pos", L"20,20,53,53");  // a keyboard's one-unit key
    key->SetAttribute(L"functiontextcolor", L"#FFFFC36B");
    key->SetAttribute(L"functionfont", L"10");
    CPaintManagerUI& pm = host_->pm();
    const int line = CRenderEngine::GetTextSize(&pm, L"Xg", 10, DT_SINGLELINE, 0).cy;
    // The rows of the key that show the name, first and last; {-1, -1} when none does.
    auto rows = [&] {
        UiDriver::Paint(h_);
        const RECT r = key->GetPos();
        cairo_surface_t* surface = pm.GetSurface();
        std::pair<int, int> span{-1, -1};
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                // Small text is drawn faintly: near the name's colour, far from the key's.
                if (Near(Rgb(CRenderEngine::GetPixel(surface, x, y)), 0xFFC36B, 110)) {
                    span.first = span.first < 0 ? y : span.first;
                    span.second = y;
                    break;
                }
            }
        }
        return span;
    };
    const struct {
        const wchar_t* name;
        bool twoLines;
    } cases[] = {
        {L"Disabled", false}, {L"Calculator", false}, {L"Brightness", false},
        {L"禁用", false},     {L"Volume up", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CDuiString(c.name).ToUtf8());
        key->SetFunctionText(c.name);
        const std::pair<int, int> span = rows();
        ASSERT_GE(span.first, 0) << "the name shows";
        const int height = span.second - span.first + 1;
        if (c.twoLines) {
            EXPECT_GT(height, line) << "two words, two lines";
        } else {
            EXPECT_LE(height, line) << "one word, one line: it is whole";
        }
    }
}

// Every text a key shows stays inside the key's frame on every key size of the product's
// pictures: whole on one line where it can be, else in a smaller face no smaller than the floor,
// else whole on two lines broken between words, else cut at the end with an ellipsis. The laid
// out text is measured as it is drawn.
TEST_F(DevicePicture, AKeysTextStaysInsideTheKeyOnEveryKeySize) {
    pages::CDeviceKeyButtonUI* key = Key(4);
    CPaintManagerUI& pm = host_->pm();
    key->SetAttribute(L"bordersize", L"1");
    key->SetAttribute(L"bordercolor", L"#FF4A5160");
    key->SetAttribute(L"resourcetext", L"false");
    // The product's key sizes, with the text padding that keeps text off the light's rim.
    const struct Size {
        const char* what;
        const wchar_t* pos;
        int padX;
        int padY;
        const wchar_t* font;
        const wchar_t* functionFont;
    } sizes[] = {
        {"one unit", L"20,20,53,53", 3, 3, L"9", L"10"},
        {"one unit, small legend face", L"20,20,53,53", 3, 3, L"13", L"10"},
        {"Tab", L"20,20,62,53", 3, 3, L"9", L"10"},
        {"Caps Lock", L"20,20,71,53", 3, 3, L"9", L"10"},
        {"Left Shift", L"20,20,89,53", 3, 3, L"9", L"10"},
        {"Enter", L"20,20,98,53", 3, 3, L"9", L"10"},
        {"Space", L"20,20,242,53", 3, 3, L"9", L"10"},
        {"Num Plus", L"20,20,53,89", 3, 3, L"9", L"10"},
        {"a mouse button's row", L"20,20,190,44", 6, 0, L"8", L"8"},
    };
    const wchar_t* texts[] = {
        L"Esc",
        L"Mute",
        L"Macro#1",
        L"Disabled",
        L"Play/Pause",
        L"Volume up",
        L"Calculator",
        L"Brightness up",
        L"Open the web browser's home page",
        L"A_macro_whose_name_has_no_spaces_at_all",
        L"禁用",
        L"音量+",
        L"播放/暂停",
        L"打开网页浏览器的主页并刷新",
    };
    const int floor = pages::kKeyLegendFloorSize;
    // How many texts took each way of fitting: the table reaches every one.
    int smaller = 0;
    int twoLines = 0;
    int cut = 0;
    for (const Size& size : sizes) {
        key->SetAttribute(L"pos", size.pos);
        const std::wstring padding = std::to_wstring(size.padX) + L"," +
                                     std::to_wstring(size.padY) + L"," +
                                     std::to_wstring(size.padX) + L"," + std::to_wstring(size.padY);
        key->SetAttribute(L"textpadding", padding.c_str());
        key->SetAttribute(L"font", size.font);
        key->SetAttribute(L"functionfont", size.functionFont);
        for (const wchar_t* text : texts) {
            for (bool function : {true, false}) {
                SCOPED_TRACE(testing::Message() << size.what << ", " << CDuiString(text).ToUtf8()
                                                << (function ? " as a function" : " as a legend"));
                if (function) {
                    key->SetFunctionText(text);
                } else {
                    key->SetFunctionText(L"");
                    key->SetText(text);
                }
                UiDriver::Paint(h_);
                const pages::KeyLegendFit& fit = key->GetShownFit();
                const RECT item = key->GetPos();
                // The box drawn in lies inside the key's one-pixel frame and its text padding.
                EXPECT_GE(fit.rc.left, item.left + 1 + size.padX);
                EXPECT_GE(fit.rc.top, item.top + 1 + size.padY);
                EXPECT_LE(fit.rc.right, item.right - 1 - size.padX);
                EXPECT_LE(fit.rc.bottom, item.bottom - 1 - size.padY);
                const int width = fit.rc.right - fit.rc.left;
                const int height = fit.rc.bottom - fit.rc.top;
                const TTextLines laid =
                    CRenderEngine::GetTextLines(&pm, text, fit.font, fit.style, width, height);
                EXPECT_LE(laid.size.cx, width) << "the text is no wider than its box";
                EXPECT_LE(laid.size.cy, height) << "nor higher";
                if ((fit.style & DT_WORDBREAK) != 0) {
                    EXPECT_GE(laid.ink.left, 0);
                    EXPECT_LE(laid.ink.right, width);
                }
                EXPECT_GE(pm.GetFontInfo(fit.font)->iSize, floor) << "never below the floor";
                EXPECT_LE(laid.lines.size(), 2u);
                EXPECT_FALSE(laid.brokenInWord);
                CDuiString shown;
                for (const CDuiString& line : laid.lines) {
                    shown += line;
                }
                EXPECT_EQ(shown, CDuiString(text)) << "the lines are the text in its order";
                const int own = std::stoi(function ? size.functionFont : size.font);
                smaller += pm.GetFontInfo(fit.font)->iSize < pm.GetFontInfo(own)->iSize ? 1 : 0;
                twoLines += laid.lines.size() == 2 ? 1 : 0;
                cut += laid.ellipsized ? 1 : 0;
                if (laid.ellipsized) {
                    EXPECT_NE(0u, fit.style & DT_END_ELLIPSIS) << "cut at the end";
                    EXPECT_EQ(pm.GetFontInfo(fit.font)->iSize, floor) << "cut only at the floor";
                }
            }
        }
    }
    EXPECT_GT(smaller, 0);
    EXPECT_GT(twoLines, 0);
    EXPECT_GT(cut, 0);
    // What fits, is whole: short texts on a key of one unit, any on the space bar.
    key->SetAttribute(L"pos", L"20,20,53,53");
    key->SetAttribute(L"textpadding", L"3,3,3,3");
    key->SetAttribute(L"font", L"9");
    key->SetAttribute(L"functionfont", L"10");
    for (const wchar_t* text : {L"Esc", L"Mute", L"禁用", L"Play/Pause", L"音量+"}) {
        SCOPED_TRACE(CDuiString(text).ToUtf8());
        key->SetFunctionText(text);
        UiDriver::Paint(h_);
        const pages::KeyLegendFit& fit = key->GetShownFit();
        EXPECT_FALSE(CRenderEngine::GetTextLines(&pm, text, fit.font, fit.style,
                                                 fit.rc.right - fit.rc.left,
                                                 fit.rc.bottom - fit.rc.top)
                         .ellipsized);
    }
    key->SetAttribute(L"pos", L"20,20,242,53");
    key->SetFunctionText(L"Open the web browser's home page");
    UiDriver::Paint(h_);
    EXPECT_EQ(pm.GetFontInfo(key->GetShownFit().font)->iSize, 10)
        << "a wide key shows a long name in the key's own face";
}

TEST_F(DevicePicture, TheRubberBandSelectsTheKeysItMeets) {
    NotifyRecorder notes(&host_->pm());
    other_->SetSelected(1);
    struct Case {
        POINT from;
        POINT to;
        const char* selected;  // keys 0-4
    } cases[] = {
        {{10, 10}, {68, 75}, "10000"},   // key 1's left edge only touches the band
        {{10, 10}, {69, 75}, "11000"},   // one pixel more and it is in
        {{0, 0}, {399, 159}, "11111"},   // everything, the disabled key too
        {{130, 80}, {10, 10}, "11000"},  // dragged up and left: the same as down and right
        {{250, 150}, {150, 100}, "00001"},
        {{30, 5}, {30, 150}, "00000"},  // no width: nothing, and the old selection goes
        {{0, 0}, {399, 159}, "11111"},
        {{5, 80}, {390, 80}, "00000"},  // no height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.x << "," << c.from.y << ") to (" << c.to.x
                                        << "," << c.to.y << ")");
        notes.Clear();
        UiDriver::Drag(h_, c.from, c.to);
        EXPECT_EQ(Selection(), c.selected);
        const RECT& band = panel_->GetSelectionRect();
        EXPECT_LE(band.left, band.right);
        EXPECT_LE(band.top, band.bottom);
        EXPECT_EQ(notes.Summary({L"timer", L"setfocus", L"killfocus"}),
                  (std::vector<std::wstring>{L"click_select_end:device_key_light"}));
    }
    EXPECT_TRUE(other_->IsSelected()) << "a child of another class is left alone";
}

TEST_F(DevicePicture, APressAndReleaseWithoutAMoveChangesNothing) {
    UiDriver::Drag(h_, POINT{10, 10}, POINT{70, 75});
    ASSERT_EQ(Selection(), "11000");
    NotifyRecorder notes(&host_->pm());
    UiDriver::Click(h_, POINT{250, 150});
    EXPECT_EQ(Selection(), "11000");
    EXPECT_TRUE(notes.Summary({L"timer", L"setfocus", L"killfocus"}).empty());
    // A press on a key is the key's: the panel does not start a band.
    UiDriver::Drag(h_, POINT{40, 40}, POINT{300, 150});
    EXPECT_EQ(Selection(), "11000");
}

TEST_F(DevicePicture, ADisabledPanelStartsNoBand) {
    panel_->SetEnabled(false);
    NotifyRecorder notes(&host_->pm());
    UiDriver::Drag(h_, POINT{0, 0}, POINT{399, 159});
    EXPECT_EQ(Selection(), "00000");
    EXPECT_TRUE(notes.Summary({L"timer", L"setfocus", L"killfocus"}).empty());
}

TEST_F(DevicePicture, DoubleClicksOnEnabledAndDisabledKeys) {
    NotifyRecorder notes(&host_->pm());
    ASSERT_TRUE(UiDriver::DoubleClick(h_, L"key_0"));
    EXPECT_EQ(notes.Summary({L"timer", L"setfocus", L"killfocus"}),
              (std::vector<std::wstring>{L"click:key_0", L"dbclick:key_0", L"click:key_0"}));
    EXPECT_EQ(Key(0)->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u);
    notes.Clear();
    ASSERT_TRUE(UiDriver::DoubleClick(h_, L"key_2"));
    EXPECT_TRUE(notes.Summary({L"timer", L"setfocus", L"killfocus"}).empty());
}

}  // namespace
}  // namespace pagetest
