// A key of the device picture given a name far longer than any key shows (a hand-edited macro
// name): the key lays out and draws only the name's start, cut between grapheme clusters and
// ended with an ellipsis, and that start shows exactly as the whole name would.
#include <cairo.h>

#include <cstring>
#include <memory>
#include <string>

#include "pages/DevicePictureUI.h"
#include "tests/pages/DevicePictureFixture.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {
namespace {

constexpr wchar_t kEllipsis = L'\u2026';

class KeyLegendCut : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        host_ = std::make_unique<PageHost>(DevicePictureXml(), 420, 180);
        ASSERT_TRUE(host_->Open());
        key_ = host_->Find<pages::CDeviceKeyButtonUI>(L"key_4");
        ASSERT_NE(key_, nullptr);
        key_->SetAttribute(L"bordersize", L"1");
        key_->SetAttribute(L"bordercolor", L"#FF4A5160");
        key_->SetAttribute(L"textpadding", L"3,3,3,3");
        key_->SetAttribute(L"functionfont", L"10");
        key_->SetAttribute(L"functiontextcolor", L"#FFFFC36B");
    }
    void TearDown() override {
        host_.reset();
        PageTest::TearDown();
    }
    // The text drawn as the key draws it, alone on a surface of the fit's box.
    std::vector<unsigned char> Drawn(const CDuiString& text, const pages::KeyLegendFit& fit) {
        const int w = fit.rc.right - fit.rc.left;
        const int h = fit.rc.bottom - fit.rc.top;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surface);
        RECT rc{0, 0, w, h};
        CRenderEngine::DrawText(cr, &host_->pm(), rc, text, 0xFFFFC36B, fit.font, fit.style);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        std::vector<unsigned char> pixels(
            data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(surface) * h));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return pixels;
    }
    // How many pixels of the key are near the function's colour.
    int FunctionPixels() {
        const RECT r = key_->GetPos();
        cairo_surface_t* surface = host_->pm().GetSurface();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                const DWORD px = CRenderEngine::GetPixel(surface, x, y);
                const int red = static_cast<int>((px >> 16) & 0xFF);
                const int green = static_cast<int>((px >> 8) & 0xFF);
                n += red > 0xC0 && green > 0x80 && green < 0xE0 ? 1 : 0;
            }
        }
        return n;
    }

    std::unique_ptr<PageHost> host_;
    pages::CDeviceKeyButtonUI* key_ = nullptr;
};

// A name of at least n characters repeating the text.
CDuiString Repeated(const std::wstring& text, int n) {
    std::wstring s;
    while (static_cast<int>(s.size()) < n) {
        s += text;
    }
    return CDuiString(s);
}

// Words and single words, in Latin and Chinese, and clusters of several characters (a letter and
// its accent, emoji joined into one, flags of two indicators): on a key of one unit and on the
// space bar, the key keeps a start of whole clusters, and it draws as the whole name draws.
TEST_F(KeyLegendCut, ALongNameShowsItsStartAsTheWholeNameWould) {
    const struct {
        const char* what;
        std::wstring repeated;
        int clusterLength;  // characters in each of its grapheme clusters
    } names[] = {
        {"words", L"Play the next track ", 1},
        {"one word", L"Macroname", 1},
        {"Chinese", L"播放下一首曲目", 1},
        {"accented letters", L"e\u0301", 2},
        {"joined emoji", L"\U0001F469\u200D\U0001F4BB", 3},
        {"flags", L"\U0001F1E9\U0001F1EA", 2},
    };
    const struct {
        const char* what;
        const wchar_t* pos;
    } keys[] = {
        {"one unit", L"140,90,173,123"},
        {"space bar", L"20,90,242,123"},
    };
    for (const auto& size : keys) {
        key_->SetAttribute(L"pos", size.pos);
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(size.what) + ", " + n.what);
            // Three characters ahead of the clusters: a cut by count would fall inside one.
            const CDuiString name = L"Go " + Repeated(n.repeated, 3000);
            key_->SetFunctionText(name);
            UiDriver::Paint(host_->GetHWND());
            const pages::KeyLegendFit& fit = key_->GetShownFit();
            const int kept = fit.text.GetLength() - 1;
            ASSERT_GT(kept, 0);
            EXPECT_LT(kept, name.GetLength() / 2) << "only a start is laid out";
            EXPECT_EQ(fit.text[kept], kEllipsis);
            EXPECT_EQ(fit.text.Left(kept), name.Left(kept));
            EXPECT_EQ((kept - 3) % n.clusterLength, 0) << "no cluster is parted";
            EXPECT_EQ(host_->pm().GetFontInfo(fit.font)->iSize, pages::kKeyLegendFloorSize);
            EXPECT_TRUE(Drawn(fit.text, fit) == Drawn(name, fit))
                << "the start shows as the whole name shows";
        }
    }
}

// A name of 100,000 characters, as a hand-edited macro list may give a key: it is fitted and
// drawn, cut with an ellipsis inside the key's frame.
TEST_F(KeyLegendCut, AHundredThousandCharacterNameFitsAndDraws) {
    key_->SetAttribute(L"pos", L"140,90,173,123");
    ASSERT_EQ(FunctionPixels(), 0);
    const CDuiString name = Repeated(L"Macro ", 100000);
    key_->SetFunctionText(name);
    UiDriver::Paint(host_->GetHWND());
    const pages::KeyLegendFit& fit = key_->GetShownFit();
    EXPECT_LT(fit.text.GetLength(), 5000);
    EXPECT_EQ(fit.text[fit.text.GetLength() - 1], kEllipsis);
    const TTextLines laid =
        CRenderEngine::GetTextLines(&host_->pm(), fit.text, fit.font, fit.style,
                                    fit.rc.right - fit.rc.left, fit.rc.bottom - fit.rc.top);
    EXPECT_TRUE(laid.ellipsized);
    ASSERT_FALSE(laid.lines.empty());
    EXPECT_EQ(laid.lines[0].Left(5), CDuiString(L"Macro"));
    const RECT item = key_->GetPos();
    EXPECT_GE(fit.rc.left, item.left + 4);
    EXPECT_LE(fit.rc.right, item.right - 4);
    EXPECT_GT(FunctionPixels(), 10) << "the name is drawn";
}

}  // namespace
}  // namespace pagetest
