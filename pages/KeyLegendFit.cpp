#include "pages/KeyLegendFit.h"

#include <glib.h>

#include <algorithm>
#include <vector>

namespace pages {

using namespace DuiLib;

namespace {

// The font ids of the smaller sizes a key's text may take (kept by each paint manager; made
// again after the font table was rebuilt).
constexpr int kFittedFontBase = 9000;

// A text of up to this many characters is fitted whole, as it is. A longer one is fitted from a
// start of this many characters, doubled while that start does not yet fill the key's lines at
// the floor several times over, and never longer than kMostMeasured: laying text out into a
// narrow box costs far more than its length, so only what can show is laid out.
constexpr int kWholeTextLength = 256;
constexpr int kMostMeasured = 2048;
// A start at least this many key widths wide on one line overflows the key's two lines.
constexpr int kOverflowWidths = 3;
// Past this many characters that extend one cluster the cut is made all the same (text is not
// written so; it only keeps a made-up run of marks from making the whole text one cluster).
constexpr int kLongestCluster = 32;
constexpr wchar_t kEllipsis = L'\u2026';

// The key's face from its own size down to the floor, largest first.
std::vector<int> FacesDownToFloor(CPaintManagerUI* pm, int font) {
    std::vector<int> faces{font};
    const TFontInfo base = *(font >= 0 ? pm->GetFontInfo(font) : pm->GetDefaultFontInfo());
    for (int size = base.iSize - 1; size >= kKeyLegendFloorSize; --size) {
        const int id = kFittedFontBase + size * 4 + (base.bBold ? 1 : 0) + (base.bItalic ? 2 : 0);
        const TFontInfo* have = pm->GetFontInfo(id);
        if (have->iSize != size || have->sFontName != base.sFontName || have->bBold != base.bBold ||
            have->bItalic != base.bItalic) {
            pm->AddFont(id, base.sFontName.GetData(), size, base.bBold, false, base.bItalic);
        }
        faces.push_back(id);
    }
    return faces;
}

gunichar CharAt(const CDuiString& text, int i) {
    return static_cast<gunichar>(static_cast<std::uint32_t>(text.str()[static_cast<size_t>(i)]));
}

bool RegionalIndicator(gunichar c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Whether the character belongs to the grapheme cluster before it: a mark, a zero-width joiner
// or format character, a variation selector, a Hangul vowel or final consonant (all zero width
// to GLib), or an emoji skin tone.
bool ExtendsCluster(gunichar c) {
    return g_unichar_ismark(c) || g_unichar_iszerowidth(c) || (c >= 0x1F3FB && c <= 0x1F3FF);
}

// The end of the grapheme cluster at or after character n: a cut there parts no base from its
// marks, no joined emoji and no flag's pair of regional indicators.
int ClusterEnd(const CDuiString& text, int n) {
    const int length = std::min(text.GetLength(), n + kLongestCluster);
    while (n > 0 && n < length) {
        const gunichar next = CharAt(text, n);
        const gunichar before = CharAt(text, n - 1);
        if (ExtendsCluster(next) || before == 0x200D) {
            ++n;
            continue;
        }
        if (RegionalIndicator(next) && RegionalIndicator(before)) {
            int run = 0;
            for (int i = n - 1; i >= 0 && RegionalIndicator(CharAt(text, i)); --i) {
                ++run;
            }
            if (run % 2 == 1) {  // the indicator before is the first of a pair
                ++n;
                continue;
            }
        }
        break;
    }
    return n;
}

// The start of a text too long for the key: wide enough to overflow the key's two lines at the
// floor face, followed by an ellipsis (which shows only where the start does not overflow after
// all). Empty for a text short enough to be fitted whole.
CDuiString CutStart(CPaintManagerUI* pm, const CDuiString& text, int floor, int width) {
    const int length = text.GetLength();
    for (int n = kWholeTextLength; n < length; n *= 2) {
        const int end = ClusterEnd(text, std::min(n, kMostMeasured));
        if (end >= length) {
            break;
        }
        CDuiString start = text.Left(end);
        if (end >= kMostMeasured || CRenderEngine::GetTextSize(pm, start, floor, DT_SINGLELINE).cx >
                                        kOverflowWidths * width) {
            start += kEllipsis;
            return start;
        }
    }
    return CDuiString();
}

}  // namespace

CDuiString KeyTipText(const CDuiString& name) {
    if (name.GetLength() <= kKeyTipLength) {
        return name;
    }
    CDuiString start = name.Left(ClusterEnd(name, kKeyTipLength));
    start += kEllipsis;
    return start;
}

KeyLegendFit FitKeyLegend(CPaintManagerUI* pm, const CDuiString& text, int font, const RECT& box) {
    constexpr UINT kOneLine = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    constexpr UINT kLines = DT_WORDBREAK | DT_CENTER | DT_VCENTER;
    KeyLegendFit fit{font, kOneLine | DT_END_ELLIPSIS, box, {}};
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    if (pm == nullptr || text.IsEmpty() || width <= 0 || height <= 0) {
        fit.text = text;
        return fit;
    }
    const std::vector<int> faces = FacesDownToFloor(pm, font);
    const int floor = faces.back();
    fit.text = CutStart(pm, text, floor, width);
    // A text that was cut overflows the key in every face: it goes to the floor at once.
    if (fit.text.IsEmpty()) {
        fit.text = text;
        for (int face : faces) {
            const SIZE size = CRenderEngine::GetTextSize(pm, text, face, DT_SINGLELINE);
            if (size.cx <= width && size.cy <= height) {
                return {face, kOneLine, box, text};
            }
        }
        for (int face : faces) {
            const TTextLines lines = CRenderEngine::GetTextLines(pm, text, face, kLines, width);
            if (lines.lines.size() <= 2 && !lines.brokenInWord && lines.size.cx <= width &&
                lines.size.cy <= height) {
                return {face, kLines, box, text};
            }
        }
    }
    // At the floor the text is cut: on two lines where the key holds them and the first line
    // ends between words, the second ending with the ellipsis; else on one line that does.
    fit.font = floor;
    const int twoLines = CRenderEngine::GetTextSize(pm, L"X\nX", floor, 0).cy;
    if (twoLines > height) {
        return fit;
    }
    const UINT cut = kLines | DT_END_ELLIPSIS;
    const TTextLines lines = CRenderEngine::GetTextLines(pm, fit.text, floor, cut, width, twoLines);
    if (lines.brokenInWord || lines.lines.size() > 2) {
        return fit;
    }
    fit.style = cut;
    fit.rc.top = box.top + (height - twoLines) / 2;
    fit.rc.bottom = fit.rc.top + twoLines;
    return fit;
}

}  // namespace pages
