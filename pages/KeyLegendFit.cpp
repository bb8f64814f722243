#include "pages/KeyLegendFit.h"

#include <vector>

namespace pages {

using namespace DuiLib;

namespace {

// The font ids of the smaller sizes a key's text may take (kept by each paint manager; made
// again after the font table was rebuilt).
constexpr int kFittedFontBase = 9000;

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

}  // namespace

KeyLegendFit FitKeyLegend(CPaintManagerUI* pm, const CDuiString& text, int font, const RECT& box) {
    constexpr UINT kOneLine = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    constexpr UINT kLines = DT_WORDBREAK | DT_CENTER | DT_VCENTER;
    KeyLegendFit fit{font, kOneLine | DT_END_ELLIPSIS, box};
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    if (pm == nullptr || text.IsEmpty() || width <= 0 || height <= 0) {
        return fit;
    }
    const std::vector<int> faces = FacesDownToFloor(pm, font);
    for (int face : faces) {
        const SIZE size = CRenderEngine::GetTextSize(pm, text, face, DT_SINGLELINE);
        if (size.cx <= width && size.cy <= height) {
            return {face, kOneLine, box};
        }
    }
    for (int face : faces) {
        const TTextLines lines = CRenderEngine::GetTextLines(pm, text, face, kLines, width);
        if (lines.lines.size() <= 2 && !lines.brokenInWord && lines.size.cx <= width &&
            lines.size.cy <= height) {
            return {face, kLines, box};
        }
    }
    // At the floor the text is cut: on two lines where the key holds them and the first line
    // ends between words, the second ending with the ellipsis; else on one line that does.
    const int floor = faces.back();
    fit.font = floor;
    const int twoLines = CRenderEngine::GetTextSize(pm, L"X\nX", floor, 0).cy;
    if (twoLines > height) {
        return fit;
    }
    const UINT cut = kLines | DT_END_ELLIPSIS;
    const TTextLines lines = CRenderEngine::GetTextLines(pm, text, floor, cut, width, twoLines);
    if (lines.brokenInWord || lines.lines.size() > 2) {
        return fit;
    }
    fit.style = cut;
    fit.rc.top = box.top + (height - twoLines) / 2;
    fit.rc.bottom = fit.rc.top + twoLines;
    return fit;
}

}  // namespace pages
