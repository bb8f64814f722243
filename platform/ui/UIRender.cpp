#include "platform/ui/UIRender.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// The font table's entry of a font id (the default font for -1; a plain sans face without a
// paint manager).
const TFontInfo* FontInfoOf(CPaintManagerUI* pm, int iFont) {
    static const TFontInfo fallback{L"Sans", 12, false, false, false};
    return pm != nullptr ? (iFont >= 0 ? pm->GetFontInfo(iFont) : pm->GetDefaultFontInfo())
                         : &fallback;
}

PangoFontDescription* MakeFont(CPaintManagerUI* pm, int iFont) {
    const TFontInfo* info = FontInfoOf(pm, iFont);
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

// A zero-width space: a place to break a line that draws nothing.
constexpr char kBreakHere[] = "\xE2\x80\x8B";

// Names joined by underscores ("keyboard_T410_T60_US") are words to a reader but one word to
// the line breaker, which would then cut them anywhere; wrapped text may break after each
// underscore before it breaks inside a word.
std::string BreakableUnderscores(const std::string& utf8) {
    if (utf8.find('_') == std::string::npos) {
        return utf8;
    }
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        out += utf8[i];
        if (utf8[i] == '_' && i + 1 < utf8.size()) {
            out += kBreakHere;
        }
    }
    return out;
}

// A single line cut with an ellipsis shows only the start of its text. A line of thousands of
// characters (a name from a hand-edited file) is laid out only as far as could ever show in the
// width, so it costs what a short one does: the start kept is far wider than the width for any
// text with visible letters, ends at a letter (never inside a letter and its marks or joined
// characters), and ends with an ellipsis, which the layout then moves to where the width ends.
std::size_t VisibleLength(int width) {
    return 256 + 4 * static_cast<std::size_t>(std::max(width, 0));
}

std::string VisibleStart(const std::string& utf8, int width) {
    const std::size_t keep = VisibleLength(width);
    if (utf8.size() <= keep) {
        return utf8;
    }
    const char* begin = utf8.c_str();
    const char* end = begin + utf8.size();
    const char* cut = begin;
    for (std::size_t n = 0; n < keep && cut < end; ++n) {
        cut = g_utf8_next_char(cut);
    }
    if (cut >= end) {
        return utf8;
    }
    // Marks, joiners and variation selectors belong to the letter before them: the cut goes
    // before that letter too.
    auto joins = [](gunichar c) {
        return g_unichar_ismark(c) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
               (c >= 0xE0100 && c <= 0xE01EF);
    };
    while (cut > begin &&
           (joins(g_utf8_get_char(cut)) || joins(g_utf8_get_char(g_utf8_prev_char(cut))))) {
        cut = g_utf8_prev_char(cut);
    }
    return std::string(begin, cut) + "\xE2\x80\xA6";
}

PangoLayout* MakeLayout(cairo_t* cr, CPaintManagerUI* pm, LPCTSTR text, int iFont, UINT uStyle,
                        int width, int height = 0) {
    EnsureTextCacheRelease();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = MakeFont(pm, iFont);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // Text wraps only with DT_WORDBREAK on a multi-line layout and is cut with an ellipsis only
    // when asked; otherwise it stays on its lines and the caller clips it, so the layout gets a
    // width only in those two cases (alignment without a width is done by the caller).
    const bool wrap = width > 0 && (uStyle & DT_WORDBREAK) != 0 && (uStyle & DT_SINGLELINE) == 0;
    const bool ellipsis = width > 0 && !wrap && (uStyle & DT_END_ELLIPSIS) != 0;
    std::string utf8;
    if (ellipsis) {
        // Only the start is converted: the rest could not show.
        const std::wstring_view all(text != nullptr ? text : L"");
        utf8 = VisibleStart(WideToUtf8(all.substr(0, VisibleLength(width) + 1)), width);
    } else {
        utf8 = CDuiString(text).ToUtf8();
    }
    if (wrap) {
        utf8 = BreakableUnderscores(utf8);
    }
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    if (IsUnderlined(pm, iFont)) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    if (wrap || ellipsis) {
        // Pango counts in 1/1024 pixels; wider than that can hold is as good as unbounded.
        pango_layout_set_width(layout, std::min(width, INT_MAX / PANGO_SCALE) * PANGO_SCALE);
        if (wrap) {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            // Wrapped text asked for an ellipsis keeps to the lines its box holds and ends with
            // one where it is cut.
            if ((uStyle & DT_END_ELLIPSIS) != 0 && height > 0) {
                pango_layout_set_height(layout,
                                        std::min(height, INT_MAX / PANGO_SCALE) * PANGO_SCALE);
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            }
        } else {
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

CTextLayoutCache::~CTextLayoutCache() {
    Clear();
}

void CTextLayoutCache::Clear() {
    if (m_layout != nullptr) {
        g_object_unref(static_cast<PangoLayout*>(m_layout));
        m_layout = nullptr;
    }
    if (m_mask != nullptr) {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(m_mask));
        m_mask = nullptr;
    }
}

// The font a text is drawn with, as a key: what MakeFont and IsUnderlined read.
bool CRenderEngine::SameFont(CPaintManagerUI* pm, int iFont, const CTextLayoutCache::Font& have) {
    const TFontInfo* info = FontInfoOf(pm, iFont);
    return have.px == std::max(1, DpiScale(pm, info->iSize)) && have.bold == info->bBold &&
           have.italic == info->bItalic && have.underline == (pm != nullptr && info->bUnderline) &&
           have.name == info->sFontName.str();
}

CTextLayoutCache::Font CRenderEngine::FontOf(CPaintManagerUI* pm, int iFont) {
    const TFontInfo* info = FontInfoOf(pm, iFont);
    return CTextLayoutCache::Font{info->sFontName.str(), std::max(1, DpiScale(pm, info->iSize)),
                                  info->bBold, info->bItalic, pm != nullptr && info->bUnderline};
}

// The layout's coverage drawn once into an A8 surface, at the fractions of a pixel (fx, fy) it is
// drawn at, so later paints of the same text lay the colour through it: the same pixels as
// drawing the glyphs, without walking the layout again.
void CTextLayoutCache::MakeMask(void* shaped, double fx, double fy) {
    auto* layout = static_cast<PangoLayout*>(shaped);
    if (m_mask != nullptr) {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(m_mask));
        m_mask = nullptr;
    }
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // A pixel of room around the ink for its antialiased edges.
    const int left = std::min(ink.x, logical.x) - 1;
    const int top = std::min(ink.y, logical.y) - 1;
    const int right = std::max(ink.x + ink.width, logical.x + logical.width) + 2;
    const int bottom = std::max(ink.y + ink.height, logical.y + logical.height) + 2;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_t* cr = cairo_create(mask);
    cairo_move_to(cr, fx - left, fy - top);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    m_mask = mask;
    m_maskFx = fx;
    m_maskFy = fy;
    m_maskX = left;
    m_maskY = top;
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                             DWORD dwTextColor, int iFont, UINT uStyle, CTextLayoutCache* cache) {
    if (hDC == nullptr || pstrText == nullptr || *pstrText == 0 || IsRectEmpty(rc)) {
        return;
    }
    int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    PangoLayout* layout = nullptr;
    if (cache != nullptr) {
        if (cache->m_layout != nullptr && cache->m_text == pstrText &&
            CRenderEngine::SameFont(pManager, iFont, cache->m_font) && cache->m_style == uStyle &&
            cache->m_width == width && cache->m_height == height) {
            // Every target is an image surface drawn without a transformation, so the shaping
            // made for one serves them all (asking pango to check the target would make it
            // shape the text again on every paint).
            layout = static_cast<PangoLayout*>(cache->m_layout);
        } else {
            cache->Clear();
            layout = MakeLayout(hDC, pManager, pstrText, iFont, uStyle, width, height);
            cache->m_layout = layout;
            cache->m_text = pstrText;
            cache->m_font = CRenderEngine::FontOf(pManager, iFont);
            cache->m_style = uStyle;
            cache->m_width = width;
            cache->m_height = height;
            ++cache->m_shapes;
        }
        g_object_ref(layout);
    } else {
        layout = MakeLayout(hDC, pManager, pstrText, iFont, uStyle, width, height);
    }
    int tw = 0;
    int th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    double y = rc.top;
    if ((uStyle & DT_VCENTER) != 0) {
        y = rc.top + ((rc.bottom - rc.top) - th) / 2.0;
    } else if ((uStyle & DT_BOTTOM) != 0) {
        y = rc.bottom - th;
    }
    double x = rc.left;
    if (pango_layout_get_width(layout) < 0) {
        // Unbounded layout: place the block; pango aligns the lines within it.
        if ((uStyle & DT_CENTER) != 0) {
            x = rc.left + (width - tw) / 2;  // whole pixels keep glyph edges crisp
        } else if ((uStyle & DT_RIGHT) != 0) {
            x = rc.right - tw;
        }
    }
    cairo_save(hDC);
    cairo_rectangle(hDC, rc.left, rc.top, width, rc.bottom - rc.top);
    cairo_clip(hDC);
    SetColor(hDC, dwTextColor);
    if (cache != nullptr) {
        // A label repaints the same text over and over (a key of a light frame, each frame).
        const double wx = std::floor(x);
        const double wy = std::floor(y);
        if (cache->m_mask == nullptr || cache->m_maskFx != x - wx || cache->m_maskFy != y - wy) {
            cache->MakeMask(layout, x - wx, y - wy);
        }
    }
    if (cache != nullptr && cache->m_mask != nullptr) {
        cairo_mask_surface(hDC, static_cast<cairo_surface_t*>(cache->m_mask),
                           std::floor(x) + cache->m_maskX, std::floor(y) + cache->m_maskY);
    } else {
        cairo_move_to(hDC, x, y);
        pango_cairo_show_layout(hDC, layout);
    }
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

TTextLines CRenderEngine::GetTextLines(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont,
                                       UINT uStyle, int width, int height) {
    TTextLines out;
    if (pstrText == nullptr || *pstrText == 0) {
        return out;
    }
    PangoLayout* layout =
        MakeLayout(MeasureContext(), pManager, pstrText, iFont, uStyle, width, height);
    PangoRectangle ink{};
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    out.size = SIZE{logical.width, logical.height};
    out.ink = RECT{ink.x, ink.y, ink.x + ink.width, ink.y + ink.height};
    out.ellipsized = pango_layout_is_ellipsized(layout) != FALSE;
    const char* text = pango_layout_get_text(layout);
    int attrCount = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &attrCount);
    const std::string breakHere = kBreakHere;
    bool first = true;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(l->data);
        std::string part(text + line->start_index, static_cast<std::size_t>(line->length));
        for (std::size_t at = part.find(breakHere); at != std::string::npos;
             at = part.find(breakHere, at)) {
            part.erase(at, breakHere.size());
        }
        out.lines.push_back(CDuiString::FromUtf8(part));
        const long offset = g_utf8_pointer_to_offset(text, text + line->start_index);
        if (!first && offset < attrCount && !attrs[offset].is_line_break) {
            out.brokenInWord = true;
        }
        first = false;
    }
    g_object_unref(layout);
    return out;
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
    auto apply = [&info](const std::wstring& part) {
        if (part.find(L'=') == std::wstring::npos) {
            if (!part.empty()) {
                info.sImageName = part;
            }
            return;
        }
        size_t pos = 0;
        std::wstring key;
        std::wstring value;
        while (NextPair(part, pos, key, value)) {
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

double DpiFactor(CPaintManagerUI* pm) {
    return pm != nullptr ? pm->GetDPIObj()->GetScale() / 100.0 : 1.0;
}

// A colour-keyed copy of an image hangs on the image's surface, so it is made once per mask and
// goes away with the image.
struct KeyedCopy {
    DWORD mask;
    cairo_surface_t* surface;
};
const cairo_user_data_key_t kKeyedCopy{};

void FreeKeyedCopy(void* p) {
    auto* k = static_cast<KeyedCopy*>(p);
    cairo_surface_destroy(k->surface);
    delete k;
}

// The image with every opaque pixel of the mask's RGB made transparent.
cairo_surface_t* ColourKeyed(cairo_surface_t* source, DWORD mask) {
    if (auto* k = static_cast<KeyedCopy*>(cairo_surface_get_user_data(source, &kKeyedCopy));
        k != nullptr && k->mask == mask) {
        return k->surface;
    }
    const int w = cairo_image_surface_get_width(source);
    const int h = cairo_image_surface_get_height(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    unsigned char* data = cairo_image_surface_get_data(copy);
    const int stride = cairo_image_surface_get_stride(copy);
    const std::uint32_t key = 0xFF000000u | (mask & 0x00FFFFFFu);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            if (row[x] == key) {  // opaque, so premultiplied equals the plain colour
                row[x] = 0;
            }
        }
    }
    cairo_surface_mark_dirty(copy);
    auto* k = new KeyedCopy{mask, copy};
    if (cairo_surface_set_user_data(source, &kKeyedCopy, k, FreeKeyedCopy) !=
        CAIRO_STATUS_SUCCESS) {
        FreeKeyedCopy(k);  // out of memory: draw the image as it is
        return source;
    }
    return copy;
}

// One rectangle of the image drawn into one rectangle of the target, stretched, or repeated at
// the given scale along a tiled direction.
struct Piece {
    RECT dest;
    RECT source;
    bool tileX;
    bool tileY;
};

// The pattern of a piece: only the piece's own pixels are sampled, so stretched edges do not
// blend with their neighbours or with transparency beyond the image.
cairo_pattern_t* PiecePattern(cairo_surface_t* surface, const Piece& p, double tileScale) {
    const int sw = p.source.right - p.source.left;
    const int sh = p.source.bottom - p.source.top;
    const int dw = p.dest.right - p.dest.left;
    const int dh = p.dest.bottom - p.dest.top;
    cairo_surface_t* sub =
        cairo_surface_create_for_rectangle(surface, p.source.left, p.source.top, sw, sh);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
    cairo_surface_destroy(sub);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, p.tileX ? 1.0 / tileScale : static_cast<double>(sw) / dw,
                            p.tileY ? 1.0 / tileScale : static_cast<double>(sh) / dh);
    cairo_matrix_translate(&m, -p.dest.left, -p.dest.top);
    cairo_pattern_set_matrix(pat, &m);
    if (p.tileX || p.tileY) {
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
        // Repeating in one direction only must not sample the opposite edge in the other.
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    } else {
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    }
    return pat;
}

// Draws the pieces with the given opacity.
void PaintPieces(cairo_t* cr, cairo_surface_t* surface, const std::vector<Piece>& pieces,
                 double tileScale, double alpha) {
    for (const Piece& p : pieces) {
        if (IsRectEmpty(p.dest) || IsRectEmpty(p.source)) {
            continue;
        }
        cairo_pattern_t* pat = PiecePattern(surface, p, tileScale);
        cairo_save(cr);
        cairo_rectangle(cr, p.dest.left, p.dest.top, p.dest.right - p.dest.left,
                        p.dest.bottom - p.dest.top);
        cairo_clip(cr);
        cairo_set_source(cr, pat);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
        cairo_pattern_destroy(pat);
    }
}

// An image drawn stretched or in nine-slice pieces is laid out at its destination's size once,
// and each paint copies from that: a light frame repaints the window's stretched background
// under every key that changed, and sampling the scaled image anew for each of them cost more
// than the rest of the frame. The laid-out copies hang on the image's surface (they go with the
// image), the last few sizes each; drawing the copy samples the same pixels at the same places,
// so the picture does not change.
struct LaidOut {
    std::vector<Piece> pieces;  // relative to the destination's top left corner
    double tileScale = 1.0;
    int width = 0;
    int height = 0;
    cairo_surface_t* surface = nullptr;
};
struct LaidOutCopies {
    std::vector<LaidOut> copies;  // the most recently used first
    ~LaidOutCopies() {
        for (LaidOut& c : copies) {
            cairo_surface_destroy(c.surface);
        }
    }
};
const cairo_user_data_key_t kLaidOutCopies{};
// Sizes kept per image: a window being resized makes a new one at each step.
constexpr std::size_t kLaidOutPerImage = 3;

void FreeLaidOutCopies(void* p) {
    delete static_cast<LaidOutCopies*>(p);
}

bool SamePieces(const std::vector<Piece>& a, const std::vector<Piece>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Piece& x, const Piece& y) {
        return EqualRect(x.dest, y.dest) && EqualRect(x.source, y.source) && x.tileX == y.tileX &&
               x.tileY == y.tileY;
    });
}

// Whether drawing the pieces samples the image at another scale than its own (or in several
// pieces): only then is a laid-out copy worth its memory.
bool NeedsLayOut(const std::vector<Piece>& pieces) {
    if (pieces.size() != 1) {
        return true;
    }
    const Piece& p = pieces.front();
    return p.tileX || p.tileY || p.dest.right - p.dest.left != p.source.right - p.source.left ||
           p.dest.bottom - p.dest.top != p.source.bottom - p.source.top;
}

// The image laid out over dest as the pieces say, as a surface of dest's size; null when it
// cannot be made (the caller then draws the pieces itself).
cairo_surface_t* LaidOutImage(cairo_surface_t* surface, const std::vector<Piece>& pieces,
                              const RECT& dest, double tileScale) {
    const int w = dest.right - dest.left;
    const int h = dest.bottom - dest.top;
    std::vector<Piece> local = pieces;
    for (Piece& p : local) {
        p.dest = RECT{p.dest.left - dest.left, p.dest.top - dest.top, p.dest.right - dest.left,
                      p.dest.bottom - dest.top};
    }
    auto* copies =
        static_cast<LaidOutCopies*>(cairo_surface_get_user_data(surface, &kLaidOutCopies));
    if (copies != nullptr) {
        for (std::size_t i = 0; i < copies->copies.size(); ++i) {
            LaidOut& c = copies->copies[i];
            if (c.width == w && c.height == h && c.tileScale == tileScale &&
                SamePieces(c.pieces, local)) {
                std::rotate(copies->copies.begin(), copies->copies.begin() + static_cast<long>(i),
                            copies->copies.begin() + static_cast<long>(i) + 1);
                return copies->copies.front().surface;
            }
        }
    } else {
        copies = new LaidOutCopies;
        if (cairo_surface_set_user_data(surface, &kLaidOutCopies, copies, FreeLaidOutCopies) !=
            CAIRO_STATUS_SUCCESS) {
            delete copies;
            return nullptr;
        }
    }
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_t* cr = cairo_create(out);
    PaintPieces(cr, surface, local, tileScale, 1.0);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    if (copies->copies.size() >= kLaidOutPerImage) {
        cairo_surface_destroy(copies->copies.back().surface);
        copies->copies.pop_back();
    }
    copies->copies.insert(copies->copies.begin(), LaidOut{std::move(local), tileScale, w, h, out});
    return out;
}

// Splits source over dest into the nine-slice pieces (or one piece without corners).
std::vector<Piece> LayOutPieces(const TDrawInfo& info, const RECT& source, const RECT& dest,
                                double dpi) {
    const RECT& c = info.rcCorner;
    const bool corners = c.left > 0 || c.top > 0 || c.right > 0 || c.bottom > 0;
    if (!corners) {
        return {Piece{dest, source, info.bTiledX, info.bTiledY}};
    }
    // Borders wider than the part of the image shrink to fit, on the image and on the target.
    auto fit = [](int a, int b, int room, int& outA, int& outB) {
        a = std::max(0, a);
        b = std::max(0, b);
        // A skin's borders can be far wider than the image: the products need 64 bits.
        const long long sum = static_cast<long long>(a) + b;
        if (sum > room) {
            outA = sum > 0 ? static_cast<int>(static_cast<long long>(room) * a / sum) : 0;
            outB = room - outA;
        } else {
            outA = a;
            outB = b;
        }
    };
    int sl;
    int sr;
    int st;
    int sb;
    fit(c.left, c.right, source.right - source.left, sl, sr);
    fit(c.top, c.bottom, source.bottom - source.top, st, sb);
    auto scaled = [dpi](int v) { return static_cast<int>(v * dpi + 0.5); };
    int dl;
    int dr;
    int dt;
    int db;
    fit(scaled(sl), scaled(sr), dest.right - dest.left, dl, dr);
    fit(scaled(st), scaled(sb), dest.bottom - dest.top, dt, db);
    const LONG sx[4] = {source.left, source.left + sl, source.right - sr, source.right};
    const LONG sy[4] = {source.top, source.top + st, source.bottom - sb, source.bottom};
    const LONG dx[4] = {dest.left, dest.left + dl, dest.right - dr, dest.right};
    const LONG dy[4] = {dest.top, dest.top + dt, dest.bottom - db, dest.bottom};
    std::vector<Piece> pieces;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && info.bHole) {
                continue;
            }
            // Edges repeat along their length, the centre both ways; corners never.
            const bool tileX = col == 1 && info.bTiledX;
            const bool tileY = row == 1 && info.bTiledY;
            pieces.push_back(Piece{RECT{dx[col], dy[row], dx[col + 1], dy[row + 1]},
                                   RECT{sx[col], sy[row], sx[col + 1], sy[row + 1]}, tileX, tileY});
        }
    }
    return pieces;
}

// Draws parsed image information; the tint variant covers the drawn image with a colour.
bool DrawInfo(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
              const TDrawInfo& info, const DWORD* tint, int level) {
    if (info.sImageName.IsEmpty()) {
        return false;
    }
    const TImageInfo* image = pManager->GetImageEx(
        info.sImageName, info.sResType.IsEmpty() ? nullptr : info.sResType.GetData(), info.dwMask);
    if (image == nullptr || image->surface == nullptr) {
        return false;
    }
    RECT dest = rcItem;
    if (!IsRectEmpty(info.rcDest)) {
        RECT d = pManager->GetDPIObj()->Scale(info.rcDest);
        dest = RECT{rcItem.left + d.left, rcItem.top + d.top, rcItem.left + d.right,
                    rcItem.top + d.bottom};
        dest.right = std::min(dest.right, rcItem.right);
        dest.bottom = std::min(dest.bottom, rcItem.bottom);
    }
    RECT source = info.rcSource;
    if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0) {
        source = RECT{0, 0, image->nX, image->nY};
    }
    // A source reaching beyond the image draws the part that exists.
    source.left = std::clamp<LONG>(source.left, 0, image->nX);
    source.right = std::clamp<LONG>(source.right, 0, image->nX);
    source.top = std::clamp<LONG>(source.top, 0, image->nY);
    source.bottom = std::clamp<LONG>(source.bottom, 0, image->nY);
    RECT clip;
    if (IsRectEmpty(dest) || IsRectEmpty(source) || !IntersectRect(&clip, dest, rcPaint)) {
        return true;
    }
    cairo_surface_t* surface = image->surface;
    if (info.dwMask != 0) {
        surface = ColourKeyed(surface, info.dwMask);
    }
    const double dpi = DpiFactor(pManager);
    const std::vector<Piece> pieces = LayOutPieces(info, source, dest, dpi);
    const double fade = info.uFade / 255.0;
    cairo_save(hDC);
    cairo_rectangle(hDC, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(hDC);
    if (tint == nullptr) {
        cairo_surface_t* laidOut =
            NeedsLayOut(pieces) ? LaidOutImage(surface, pieces, dest, dpi) : nullptr;
        if (laidOut != nullptr) {
            cairo_set_source_surface(hDC, laidOut, dest.left, dest.top);
            cairo_paint_with_alpha(hDC, fade);
        } else {
            PaintPieces(hDC, surface, pieces, dpi, fade);
        }
    } else {
        // The image is tinted on its own before it is laid over what is below: each pixel moves
        // towards the colour by level/255 and keeps its alpha, so the background behind
        // translucent pixels is not coloured.
        cairo_push_group(hDC);
        PaintPieces(hDC, surface, pieces, dpi, 1.0);
        cairo_set_operator(hDC, CAIRO_OPERATOR_ATOP);
        SetColor(hDC, *tint | 0xFF000000u, std::clamp(level, 0, 255) / 255.0);
        cairo_paint(hDC);
        cairo_pop_group_to_source(hDC);
        cairo_paint_with_alpha(hDC, fade);
    }
    cairo_restore(hDC);
    return true;
}

}  // namespace

bool CRenderEngine::DrawImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                              const RECT& rcPaint, const TDrawInfo* pDrawInfo) {
    if (hDC == nullptr || pManager == nullptr || pDrawInfo == nullptr) {
        return false;
    }
    return DrawInfo(hDC, pManager, rcItem, rcPaint, *pDrawInfo, nullptr, 0);
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                    const RECT& rcPaint, LPCTSTR pStrImage, LPCTSTR pStrModify,
                                    void*, DWORD dwColor, int nLevel, bool bOn) {
    if (hDC == nullptr || pManager == nullptr || pStrImage == nullptr || *pStrImage == 0) {
        return false;
    }
    // Parsed each time: callers build modifiers with positions that change from paint to paint.
    TDrawInfo info;
    ParseDrawInfo(pStrImage, pStrModify, info);
    return DrawInfo(hDC, pManager, rcItem, rcPaint, info, bOn ? &dwColor : nullptr, nLevel);
}

void CRenderEngine::DrawImage(HDC hDC, const TImageInfo* image, const RECT& rcDest,
                              const RECT& rcSource) {
    if (hDC == nullptr || image == nullptr || image->surface == nullptr || IsRectEmpty(rcDest) ||
        IsRectEmpty(rcSource)) {
        return;
    }
    RECT source = rcSource;
    source.left = std::clamp<LONG>(source.left, 0, image->nX);
    source.right = std::clamp<LONG>(source.right, 0, image->nX);
    source.top = std::clamp<LONG>(source.top, 0, image->nY);
    source.bottom = std::clamp<LONG>(source.bottom, 0, image->nY);
    PaintPieces(hDC, image->surface, {Piece{rcDest, source, false, false}}, 1.0, 1.0);
}

namespace {

// Adds the path of the inscribed ellipse of rc (or the pie of it) to the current path.
void EllipsePath(cairo_t* cr, const RECT& rc, double startDeg, double sweepDeg, bool pie) {
    const double cx = (rc.left + rc.right) / 2.0;
    const double cy = (rc.top + rc.bottom) / 2.0;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, (rc.right - rc.left) / 2.0, (rc.bottom - rc.top) / 2.0);
    cairo_new_sub_path(cr);
    if (!pie) {
        cairo_arc(cr, 0, 0, 1, 0, 2 * G_PI);
    } else {
        const double a0 = startDeg * G_PI / 180.0;
        const double a1 = (startDeg + sweepDeg) * G_PI / 180.0;
        cairo_move_to(cr, 0, 0);
        if (sweepDeg >= 0) {
            cairo_arc(cr, 0, 0, 1, a0, a1);
        } else {
            cairo_arc_negative(cr, 0, 0, 1, a0, a1);
        }
    }
    cairo_close_path(cr);
    cairo_restore(cr);
}

}  // namespace

void CRenderEngine::FillPie(HDC hDC, const RECT& rc, double startAngle, double sweepAngle,
                            DWORD color, bool bAntiAlias) {
    if (hDC == nullptr || IsRectEmpty(rc) || sweepAngle == 0.0 || std::isnan(sweepAngle) ||
        std::isnan(startAngle)) {
        return;
    }
    cairo_save(hDC);
    cairo_set_antialias(hDC, bAntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    const bool whole = std::fabs(sweepAngle) >= 360.0;
    EllipsePath(hDC, rc, startAngle, sweepAngle, !whole);
    SetColor(hDC, color);
    cairo_fill(hDC);
    cairo_restore(hDC);
}

void CRenderEngine::FillEllipse(HDC hDC, const RECT& rc, DWORD color, bool bAntiAlias) {
    FillPie(hDC, rc, 0, 360, color, bAntiAlias);
}

void CRenderEngine::DrawEllipse(HDC hDC, const RECT& rc, int nSize, DWORD color, bool bAntiAlias) {
    if (hDC == nullptr || IsRectEmpty(rc) || nSize <= 0) {
        return;
    }
    const double half = nSize / 2.0;
    const double w = rc.right - rc.left - nSize;
    const double h = rc.bottom - rc.top - nSize;
    cairo_save(hDC);
    cairo_set_antialias(hDC, bAntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    if (w <= 0 || h <= 0) {
        EllipsePath(hDC, rc, 0, 360, false);
        SetColor(hDC, color);
        cairo_fill(hDC);
    } else {
        cairo_translate(hDC, rc.left + half + w / 2.0, rc.top + half + h / 2.0);
        cairo_scale(hDC, w / 2.0, h / 2.0);
        cairo_new_sub_path(hDC);
        cairo_arc(hDC, 0, 0, 1, 0, 2 * G_PI);
        cairo_identity_matrix(hDC);
        cairo_set_line_width(hDC, nSize);
        SetColor(hDC, color);
        cairo_stroke(hDC);
    }
    cairo_restore(hDC);
}

int CRenderEngine::CountMissingGlyphs(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont) {
    if (pstrText == nullptr || *pstrText == 0) {
        return 0;
    }
    PangoLayout* layout = MakeLayout(MeasureContext(), pManager, pstrText, iFont, 0, 0);
    const int missing = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return missing;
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

int CRenderEngine::AddFontFolder(const CDuiString& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder.ToUtf8()), ec);
    if (ec) {
        return 0;
    }
    int added = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if ((ext != ".ttf" && ext != ".otf" && ext != ".ttc") || !it->is_regular_file(ec)) {
            continue;
        }
        // fontconfig refuses files it cannot read as fonts.
        if (FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(
                                                             it->path().c_str())) != FcFalse) {
            ++added;
        }
    }
    if (added > 0) {
        pango_cairo_font_map_set_default(nullptr);  // a fresh font map sees the added faces
    }
    return added;
}

void CRenderEngine::RemoveAddedFonts() {
    FcConfigAppFontClear(FcConfigGetCurrent());
    pango_cairo_font_map_set_default(nullptr);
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

cairo_surface_t* CRenderEngine::LoadSkinImage(const CDuiString& file) {
    if (file.IsEmpty()) {
        return nullptr;
    }
    const bool absolute = file[0] == L'/' || (file.GetLength() > 1 && file[1] == L':');
    const CDuiString path = absolute ? file : ResolveResourceFile(file);
    cairo_surface_t* loaded = LoadPng(path);
    if (loaded == nullptr || cairo_image_surface_get_format(loaded) == CAIRO_FORMAT_ARGB32) {
        return loaded;
    }
    // A PNG without alpha loads as RGB24: painted over nothing it becomes opaque ARGB32.
    cairo_surface_t* argb =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(loaded),
                                   cairo_image_surface_get_height(loaded));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, loaded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(loaded);
    if (cairo_surface_status(argb) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(argb);
        return nullptr;
    }
    return argb;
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
