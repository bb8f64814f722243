#include "platform/ui/UIRender.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>

#include "platform/ui/UIManager.h"

namespace DuiLib {

namespace {

void SetColor(cairo_t* cr, DWORD c, double extraAlpha = 1.0) {
    double a = ((c >> 24) & 0xFF) / 255.0;
    if (a == 0.0) {
        a = 1.0;
    }
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                          (c & 0xFF) / 255.0, a * extraAlpha);
}

int DpiScale(CPaintManagerUI* pm, int v) {
    return pm != nullptr ? pm->GetDPIObj()->Scale(v) : v;
}

PangoFontDescription* MakeFont(CPaintManagerUI* pm, int iFont) {
    static const TFontInfo fallback{L"Sans", 12, false, false, false};
    const TFontInfo* info = pm != nullptr
                                ? (iFont >= 0 ? pm->GetFontInfo(iFont) : pm->GetDefaultFontInfo())
                                : &fallback;
    PangoFontDescription* desc = pango_font_description_new();
    std::string family = info->sFontName.IsEmpty() ? std::string("Sans") : info->sFontName.ToUtf8();
    // Faces that only exist on the desktop fall back to the system's sans face.
    pango_font_description_set_family(desc, (family + ",Noto Sans,DejaVu Sans,Sans").c_str());
    int px = std::max(1, DpiScale(pm, info->iSize));
    pango_font_description_set_absolute_size(desc, static_cast<double>(px) * PANGO_SCALE);
    pango_font_description_set_weight(desc, info->bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, info->bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

bool IsUnderlined(CPaintManagerUI* pm, int iFont) {
    if (pm == nullptr) {
        return false;
    }
    const TFontInfo* info = iFont >= 0 ? pm->GetFontInfo(iFont) : pm->GetDefaultFontInfo();
    return info->bUnderline;
}

void EnsureTextCacheRelease();

PangoLayout* MakeLayout(cairo_t* cr, CPaintManagerUI* pm, LPCTSTR text, int iFont, UINT uStyle,
                        int width) {
    EnsureTextCacheRelease();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = MakeFont(pm, iFont);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    std::string utf8 = CDuiString(text).ToUtf8();
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    if (IsUnderlined(pm, iFont)) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    if (width > 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        if ((uStyle & DT_WORDBREAK) != 0 && (uStyle & DT_SINGLELINE) == 0) {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        } else if ((uStyle & DT_END_ELLIPSIS) != 0) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
    }
    if ((uStyle & DT_SINGLELINE) != 0) {
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    }
    if ((uStyle & DT_CENTER) != 0) {
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    } else if ((uStyle & DT_RIGHT) != 0) {
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
    }
    return layout;
}

cairo_surface_t* g_measureSurface = nullptr;
cairo_t* g_measureContext = nullptr;

// Text rendering keeps font caches for the life of the process; they are handed back at exit so
// that leak checkers see only real leaks.
void ReleaseTextCaches() {
    if (g_measureContext != nullptr) {
        cairo_destroy(g_measureContext);
        cairo_surface_destroy(g_measureSurface);
        g_measureContext = nullptr;
        g_measureSurface = nullptr;
    }
    pango_cairo_font_map_set_default(nullptr);
}

void EnsureTextCacheRelease() {
    static bool registered = [] {
        std::atexit(ReleaseTextCaches);
        return true;
    }();
    (void)registered;
}

cairo_t* MeasureContext() {
    EnsureTextCacheRelease();
    if (g_measureContext == nullptr) {
        g_measureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        g_measureContext = cairo_create(g_measureSurface);
    }
    return g_measureContext;
}

// One key='value' (or key="value") pair of an image string.
bool NextPair(const std::wstring& s, size_t& pos, std::wstring& key, std::wstring& value) {
    while (pos < s.size() && s[pos] == L' ') {
        ++pos;
    }
    size_t eq = s.find(L'=', pos);
    if (eq == std::wstring::npos) {
        return false;
    }
    key = s.substr(pos, eq - pos);
    size_t q = eq + 1;
    if (q >= s.size() || (s[q] != L'\'' && s[q] != L'"')) {
        return false;
    }
    wchar_t quote = s[q];
    size_t end = s.find(quote, q + 1);
    if (end == std::wstring::npos) {
        return false;
    }
    value = s.substr(q + 1, end - q - 1);
    pos = end + 1;
    return true;
}

}  // namespace

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
    if (hDC == nullptr || IsRectEmpty(rc)) {
        return;
    }
    SetColor(hDC, color);
    cairo_rectangle(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_fill(hDC);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond,
                                 bool bVertical) {
    if (hDC == nullptr || IsRectEmpty(rc)) {
        return;
    }
    cairo_pattern_t* pat = bVertical ? cairo_pattern_create_linear(0, rc.top, 0, rc.bottom)
                                     : cairo_pattern_create_linear(rc.left, 0, rc.right, 0);
    auto stop = [&](double off, DWORD c) {
        double a = ((c >> 24) & 0xFF) / 255.0;
        cairo_pattern_add_color_stop_rgba(pat, off, ((c >> 16) & 0xFF) / 255.0,
                                          ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                          a == 0 ? 1.0 : a);
    };
    stop(0, dwFirst);
    stop(1, dwSecond);
    cairo_set_source(hDC, pat);
    cairo_rectangle(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_fill(hDC);
    cairo_pattern_destroy(pat);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int) {
    if (hDC == nullptr) {
        return;
    }
    SetColor(hDC, dwPenColor);
    cairo_set_line_width(hDC, std::max(1, nSize));
    cairo_move_to(hDC, rc.left + 0.5, rc.top + 0.5);
    cairo_line_to(hDC, rc.right + 0.5, rc.bottom + 0.5);
    cairo_stroke(hDC);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int) {
    if (hDC == nullptr || IsRectEmpty(rc) || nSize <= 0) {
        return;
    }
    SetColor(hDC, dwPenColor);
    int n = std::min<int>(nSize, std::min(rc.right - rc.left, rc.bottom - rc.top));
    cairo_rectangle(hDC, rc.left, rc.top, rc.right - rc.left, n);
    cairo_rectangle(hDC, rc.left, rc.bottom - n, rc.right - rc.left, n);
    cairo_rectangle(hDC, rc.left, rc.top + n, n, rc.bottom - rc.top - 2 * n);
    cairo_rectangle(hDC, rc.right - n, rc.top + n, n, rc.bottom - rc.top - 2 * n);
    cairo_fill(hDC);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize,
                                  DWORD dwPenColor) {
    if (hDC == nullptr || IsRectEmpty(rc)) {
        return;
    }
    double r = std::min(width, height) / 2.0;
    double x = rc.left + nSize / 2.0;
    double y = rc.top + nSize / 2.0;
    double w = rc.right - rc.left - nSize;
    double h = rc.bottom - rc.top - nSize;
    cairo_new_sub_path(hDC);
    cairo_arc(hDC, x + w - r, y + r, r, -G_PI / 2, 0);
    cairo_arc(hDC, x + w - r, y + h - r, r, 0, G_PI / 2);
    cairo_arc(hDC, x + r, y + h - r, r, G_PI / 2, G_PI);
    cairo_arc(hDC, x + r, y + r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(hDC);
    SetColor(hDC, dwPenColor);
    cairo_set_line_width(hDC, std::max(1, nSize));
    cairo_stroke(hDC);
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                             DWORD dwTextColor, int iFont, UINT uStyle) {
    if (hDC == nullptr || pstrText == nullptr || *pstrText == 0 || IsRectEmpty(rc)) {
        return;
    }
    int width = rc.right - rc.left;
    PangoLayout* layout = MakeLayout(hDC, pManager, pstrText, iFont, uStyle, width);
    int tw = 0;
    int th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    double y = rc.top;
    if ((uStyle & DT_VCENTER) != 0) {
        y = rc.top + ((rc.bottom - rc.top) - th) / 2.0;
    } else if ((uStyle & DT_BOTTOM) != 0) {
        y = rc.bottom - th;
    }
    cairo_save(hDC);
    cairo_rectangle(hDC, rc.left, rc.top, width, rc.bottom - rc.top);
    cairo_clip(hDC);
    SetColor(hDC, dwTextColor);
    cairo_move_to(hDC, rc.left, y);
    pango_cairo_show_layout(hDC, layout);
    cairo_restore(hDC);
    g_object_unref(layout);
}

SIZE CRenderEngine::GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle,
                                int width) {
    if (pstrText == nullptr || *pstrText == 0) {
        return SIZE{};
    }
    PangoLayout* layout = MakeLayout(MeasureContext(), pManager, pstrText, iFont, uStyle, width);
    int tw = 0;
    int th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    g_object_unref(layout);
    return SIZE{tw, th};
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                    const RECT& rcPaint, LPCTSTR pStrImage, LPCTSTR pStrModify,
                                    void* instance) {
    return DrawImageString(hDC, pManager, rcItem, rcPaint, pStrImage, pStrModify, instance, 0, 0,
                           false);
}

void CRenderEngine::ParseDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify, TDrawInfo& info) {
    info = TDrawInfo{};
    info.sDrawString = pStrImage;
    info.sDrawModify = pStrModify;
    auto apply = [&info](const std::wstring& spec) {
        if (spec.find(L'=') == std::wstring::npos) {
            if (!spec.empty()) {
                info.sImageName = spec;
            }
            return;
        }
        size_t pos = 0;
        std::wstring key;
        std::wstring value;
        while (NextPair(spec, pos, key, value)) {
            const wchar_t* v = value.c_str();
            if (key == L"file" || key == L"res") {
                info.sImageName = v;
            } else if (key == L"restype") {
                info.sResType = v;
            } else if (key == L"dest") {
                info.rcDest = attr::ParseRect(v);
            } else if (key == L"source") {
                info.rcSource = attr::ParseRect(v);
            } else if (key == L"corner") {
                info.rcCorner = attr::ParseRect(v);
            } else if (key == L"mask") {
                info.dwMask = attr::ParseColor(v);
            } else if (key == L"fade") {
                info.uFade = static_cast<BYTE>(std::clamp(attr::ParseInt(v, 255), 0, 255));
            } else if (key == L"hole") {
                info.bHole = attr::ParseBool(v);
            } else if (key == L"xtiled") {
                info.bTiledX = attr::ParseBool(v);
            } else if (key == L"ytiled") {
                info.bTiledY = attr::ParseBool(v);
            } else if (key == L"hsl") {
                info.bHSL = attr::ParseBool(v);
            }
        }
    };
    if (pStrImage != nullptr) {
        apply(pStrImage);
    }
    if (pStrModify != nullptr) {
        apply(pStrModify);
    }
}

namespace {

// Where parsed image information lands: dest relative to the item, clipped to it.
bool PlaceImage(CPaintManagerUI* pManager, const RECT& rcItem, const TDrawInfo& info,
                const TImageInfo*& image, RECT& dest, RECT& source) {
    if (info.sImageName.IsEmpty()) {
        return false;
    }
    image = pManager->GetImageEx(info.sImageName);
    if (image == nullptr) {
        return false;
    }
    dest = rcItem;
    if (!IsRectEmpty(info.rcDest)) {
        RECT d = pManager->GetDPIObj()->Scale(info.rcDest);
        dest = RECT{rcItem.left + d.left, rcItem.top + d.top, rcItem.left + d.right,
                    rcItem.top + d.bottom};
        dest.right = std::min(dest.right, rcItem.right);
        dest.bottom = std::min(dest.bottom, rcItem.bottom);
    }
    source = info.rcSource;
    if (IsRectEmpty(source)) {
        source = RECT{0, 0, image->nX, image->nY};
    }
    return true;
}

}  // namespace

bool CRenderEngine::DrawImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                              const RECT& rcPaint, const TDrawInfo* pDrawInfo) {
    if (hDC == nullptr || pManager == nullptr || pDrawInfo == nullptr) {
        return false;
    }
    const TImageInfo* image = nullptr;
    RECT dest;
    RECT source;
    if (!PlaceImage(pManager, rcItem, *pDrawInfo, image, dest, source)) {
        return false;
    }
    RECT clip;
    if (!IntersectRect(&clip, dest, rcPaint)) {
        return true;
    }
    cairo_save(hDC);
    cairo_rectangle(hDC, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(hDC);
    DrawImage(hDC, image, dest, source);
    cairo_restore(hDC);
    return true;
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                    const RECT& rcPaint, LPCTSTR pStrImage, LPCTSTR pStrModify,
                                    void*, DWORD dwColor, int nLevel, bool bOn) {
    if (hDC == nullptr || pManager == nullptr || pStrImage == nullptr || *pStrImage == 0) {
        return false;
    }
    TDrawInfo info;
    ParseDrawInfo(pStrImage, pStrModify, info);
    const TImageInfo* image = nullptr;
    RECT dest;
    RECT source;
    if (!PlaceImage(pManager, rcItem, info, image, dest, source)) {
        return false;
    }
    RECT clip;
    if (!IntersectRect(&clip, dest, rcPaint)) {
        return true;
    }
    cairo_save(hDC);
    cairo_rectangle(hDC, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(hDC);
    DrawImage(hDC, image, dest, source);
    if (bOn) {
        double sx = static_cast<double>(dest.right - dest.left) /
                    std::max<LONG>(1, source.right - source.left);
        double sy = static_cast<double>(dest.bottom - dest.top) /
                    std::max<LONG>(1, source.bottom - source.top);
        cairo_translate(hDC, dest.left, dest.top);
        cairo_scale(hDC, sx, sy);
        SetColor(hDC, dwColor | 0xFF000000u, std::clamp(nLevel, 0, 255) / 255.0);
        cairo_mask_surface(hDC, image->surface, -source.left, -source.top);
    }
    cairo_restore(hDC);
    return true;
}

void CRenderEngine::DrawImage(HDC hDC, const TImageInfo* image, const RECT& rcDest,
                              const RECT& rcSource) {
    if (hDC == nullptr || image == nullptr || image->surface == nullptr || IsRectEmpty(rcDest) ||
        IsRectEmpty(rcSource)) {
        return;
    }
    double sx = static_cast<double>(rcDest.right - rcDest.left) / (rcSource.right - rcSource.left);
    double sy = static_cast<double>(rcDest.bottom - rcDest.top) / (rcSource.bottom - rcSource.top);
    cairo_save(hDC);
    cairo_rectangle(hDC, rcDest.left, rcDest.top, rcDest.right - rcDest.left,
                    rcDest.bottom - rcDest.top);
    cairo_clip(hDC);
    cairo_translate(hDC, rcDest.left, rcDest.top);
    cairo_scale(hDC, sx, sy);
    cairo_set_source_surface(hDC, image->surface, -rcSource.left, -rcSource.top);
    cairo_paint(hDC);
    cairo_restore(hDC);
}

bool CRenderEngine::AddFontFile(const CDuiString& path) {
    std::string p = path.ToUtf8();
    if (FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(p.c_str())) ==
        FcFalse) {
        return false;
    }
    // A fresh font map sees the added face.
    pango_cairo_font_map_set_default(nullptr);
    return true;
}

cairo_surface_t* CRenderEngine::LoadPng(const CDuiString& path) {
    if (path.IsEmpty()) {
        return nullptr;
    }
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.ToUtf8().c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

bool CRenderEngine::SavePng(cairo_surface_t* surface, const CDuiString& path) {
    if (surface == nullptr) {
        return false;
    }
    return cairo_surface_write_to_png(surface, path.ToUtf8().c_str()) == CAIRO_STATUS_SUCCESS;
}

DWORD CRenderEngine::GetPixel(cairo_surface_t* surface, int x, int y) {
    if (surface == nullptr || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
        y >= cairo_image_surface_get_height(surface)) {
        return 0;
    }
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        return 0;
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    if (format == CAIRO_FORMAT_RGB24) {
        return 0xFF000000u | (px & 0x00FFFFFFu);  // opaque images load without alpha
    }
    std::uint32_t a = px >> 24;
    if (a == 0) {
        return 0;
    }
    auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((px >> 16) & 0xFF) << 16) | (un((px >> 8) & 0xFF) << 8) | un(px & 0xFF);
}

}  // namespace DuiLib
