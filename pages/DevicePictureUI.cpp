#include "pages/DevicePictureUI.h"

#include <pixman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pages/KeyLegendFit.h"
#include "platform/ui/UIDefs.h"

namespace pages {

using namespace DuiLib;

// ---- CDeviceKeyButtonUI ----

CControlUI* CDeviceKeyButtonUI::CreateControl() {
    return new CDeviceKeyButtonUI;
}

LPVOID CDeviceKeyButtonUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"DeviceKeyButton") {
        return this;
    }
    return CButtonUI::GetInterface(pstrName);
}

void CDeviceKeyButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    const CDuiString name(pstrName != nullptr ? pstrName : L"");
    LPCTSTR value = pstrValue != nullptr ? pstrValue : L"";
    if (name.CompareNoCase(L"lightimage") == 0) {
        SetLightImage(value);
    } else if (name.CompareNoCase(L"keysetimage") == 0) {
        SetKeySetImage(value);
    } else if (name.CompareNoCase(L"keyunsetimage") == 0) {
        SetKeyUnsetImage(value);
    } else if (name.CompareNoCase(L"functionfont") == 0) {
        m_iFunctionFont = attr::ParseInt(value, -1);
    } else if (name.CompareNoCase(L"functiontextcolor") == 0) {
        m_dwFunctionTextColor = attr::ParseColor(value);
    } else if (name.CompareNoCase(L"chosenbkcolor") == 0) {
        m_dwChosenBkColor = attr::ParseColor(value);
    } else if (name.CompareNoCase(L"chosenbordercolor") == 0) {
        m_dwChosenBorderColor = attr::ParseColor(value);
    } else if (name.CompareNoCase(L"chosenbordersize") == 0) {
        m_nChosenBorderSize = std::max(0, attr::ParseInt(value, 2));
    } else if (name.CompareNoCase(L"gmnametextcolor") == 0) {
        // Skins of other models name a text colour for the game-mode key; nothing draws it.
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void CDeviceKeyButtonUI::SetLightImage(LPCTSTR image) {
    m_sLightImage = image != nullptr ? image : L"";
    m_tintKey = TintKey{};
    m_baseKey = TintKey{};
    Invalidate();
}

void CDeviceKeyButtonUI::SetKeySetImage(LPCTSTR image) {
    m_sKeySetImage = image != nullptr ? image : L"";
    Invalidate();
}

void CDeviceKeyButtonUI::SetKeyUnsetImage(LPCTSTR image) {
    m_sKeyUnsetImage = image != nullptr ? image : L"";
    Invalidate();
}

CDeviceKeyButtonUI::~CDeviceKeyButtonUI() {
    for (cairo_surface_t* s : {m_tint, m_lightBase, m_lit, m_light}) {
        if (s != nullptr) {
            cairo_surface_destroy(s);
        }
    }
}

bool CDeviceKeyButtonUI::SetLightColor(DWORD color, int level, bool on) {
    // What the overlay shows: nothing while it is off, whatever colour is stored.
    const bool changed =
        on != m_bLightOn || (on && (color != m_dwLightColor || level != m_nLightLevel));
    m_dwLightColor = color;
    m_nLightLevel = level;
    m_bLightOn = on;
    if (changed) {
        InvalidateLight();
    }
    return changed;
}

void CDeviceKeyButtonUI::InvalidateLight() {
    if (m_pManager == nullptr) {
        return;
    }
    m_pManager->CheckPaintThread(this, "Invalidate");
    if (IsVisible()) {
        m_pManager->Invalidate(m_rcItem);
    }
}

void CDeviceKeyButtonUI::SetKeySetHidden(int hidden) {
    const int value = hidden != 0 ? 1 : 0;
    if (value == m_nKeySetHidden) {
        return;
    }
    m_nKeySetHidden = value;
    Invalidate();
}

void CDeviceKeyButtonUI::SetFunctionText(const CDuiString& text) {
    if (text == m_sFunctionText) {
        return;
    }
    m_sFunctionText = text;
    Invalidate();
}

void CDeviceKeyButtonUI::SetChosen(bool chosen) {
    if (chosen == m_bChosen) {
        return;
    }
    m_bChosen = chosen;
    Invalidate();
}

bool CDeviceKeyButtonUI::PaintsOpaquely(const RECT& rc) const {
    if (rc.left < m_rcItem.left || rc.top < m_rcItem.top || rc.right > m_rcItem.right ||
        rc.bottom > m_rcItem.bottom) {
        return false;
    }
    // The colour PaintBkColor fills with; an alpha of 0 counts as opaque, as in the skins'
    // six-digit colours.
    auto opaque = [](DWORD c) { return c != 0 && ((c >> 24) == 0xFF || (c >> 24) == 0); };
    if (m_bChosen && m_dwChosenBkColor != 0) {
        return opaque(m_dwChosenBkColor);
    }
    const UINT state = GetButtonState();
    if ((state & UISTATE_PUSHED) != 0 && GetPushedBkColor() != 0) {
        return opaque(GetPushedBkColor());
    }
    if ((state & UISTATE_HOT) != 0 && GetHotBkColor() != 0) {
        return opaque(GetHotBkColor());
    }
    return opaque(GetBkColor()) && GetBkColor2() == 0;
}

void CDeviceKeyButtonUI::PaintBkColor(HDC hDC) {
    if (m_bChosen && m_dwChosenBkColor != 0) {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwChosenBkColor);
        return;
    }
    CButtonUI::PaintBkColor(hDC);
}

void CDeviceKeyButtonUI::PaintBorder(HDC hDC) {
    if (m_bChosen && m_dwChosenBorderColor != 0 && m_nChosenBorderSize > 0) {
        CRenderEngine::DrawRect(hDC, m_rcItem, Scale(m_nChosenBorderSize), m_dwChosenBorderColor);
        return;
    }
    CButtonUI::PaintBorder(hDC);
}

void CDeviceKeyButtonUI::SetSelected(int selected) {
    const int value = selected != 0 ? 1 : 0;
    if (value != m_nSelected) {
        m_nSelected = value;
    }
}

void CDeviceKeyButtonUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_DBLCLICK) {
        if (IsEnabled() && PtInRect(m_rcItem, event.ptMouse)) {
            m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
            if (m_pManager != nullptr) {
                m_pManager->SendNotify(this, L"dbclick", 0, 0);
            }
            Invalidate();
        }
        return;
    }
    CButtonUI::DoEvent(event);
}

void CDeviceKeyButtonUI::PaintStatusImage(HDC hDC) {
    CButtonUI::PaintStatusImage(hDC);
    if (m_bLightOn) {
        PaintLightImage(hDC);
    }
    PaintKeySetMark(hDC);
}

void CDeviceKeyButtonUI::PaintKeySetMark(HDC hDC) {
    if (m_nKeySetHidden == 0 && !m_sKeySetImage.IsEmpty()) {
        CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, m_sKeySetImage,
                                       nullptr, nullptr, 0, 0, false);
    }
}

namespace {

// A surface's pixels as pixman takes them (flushed; null when it cannot).
pixman_image_t* PixelsOf(cairo_surface_t* s) {
    cairo_surface_flush(s);
    return pixman_image_create_bits(
        cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8,
        cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s)),
        cairo_image_surface_get_stride(s));
}

// Runs draw(images...) on the surfaces' pixels when pixman took them all, then lets cairo know
// the last one changed.
template <std::size_t N, typename Draw>
void OnPixels(const std::array<cairo_surface_t*, N>& surfaces, Draw draw) {
    std::array<pixman_image_t*, N> images{};
    bool all = true;
    for (std::size_t i = 0; i < N; ++i) {
        images[i] = PixelsOf(surfaces[i]);
        all = all && images[i] != nullptr;
    }
    if (all) {
        draw(images);
    }
    for (pixman_image_t* image : images) {
        if (image != nullptr) {
            pixman_image_unref(image);
        }
    }
    cairo_surface_mark_dirty(surfaces[N - 1]);
}

// The light image tinted as the renderer tints an image: each pixel moves towards the colour by
// level / 255 and keeps its alpha. That is the colour at that alpha laid "atop" the image
// (premultiplied: colour x level x alpha + pixel x (255 - level)), done by pixman on the two
// surfaces' pixels: a light frame tints every key, and a drawing context per key cost more than
// the pixels. The image's fade is applied when the tint is drawn.
void Tint(cairo_surface_t* base, cairo_surface_t* out, DWORD colour, int level) {
    const int w = std::min(cairo_image_surface_get_width(base), cairo_image_surface_get_width(out));
    const int h =
        std::min(cairo_image_surface_get_height(base), cairo_image_surface_get_height(out));
    // The colour at the level, premultiplied, in pixman's 16 bits a channel.
    const auto l = static_cast<std::uint32_t>(std::clamp(level, 0, 255));
    auto channel = [l](DWORD c) { return static_cast<std::uint16_t>(c * l * 0x101 / 255); };
    const pixman_color_t tint{channel((colour >> 16) & 0xFF), channel((colour >> 8) & 0xFF),
                              channel(colour & 0xFF), static_cast<std::uint16_t>(l * 0x101)};
    OnPixels(std::array{base, out}, [&](const auto& px) {
        pixman_image_t* solid = pixman_image_create_solid_fill(&tint);
        if (solid != nullptr) {
            pixman_image_composite32(PIXMAN_OP_SRC, px[0], nullptr, px[1], 0, 0, 0, 0, 0, 0, w, h);
            pixman_image_composite32(PIXMAN_OP_ATOP, solid, nullptr, px[1], 0, 0, 0, 0, 0, 0, w, h);
            pixman_image_unref(solid);
        }
    });
}

// A lit key is its part under the light, the light image tinted atop at level l and faded by f,
// and its part over the light on top. With light colour C, light image pixel b (alpha ab),
// under u and over o (alpha ao), all premultiplied and in [0, 1]:
//   key = o + (1 - ao) x (f x (b x (1 - l) + C x l x ab) + u x (1 - f x ab))
//       = lit + (1 - l) x light + l x C x light.alpha
// where lit = o + (1 - ao) x u x (1 - f x ab) is the key in a black light at full level, and
// light = (1 - ao) x f x b, whose alpha is (1 - ao) x f x ab. Both are made once per look; a
// light frame, which moves the colour and the level of every key, then costs one pass over the
// key's pixels.
void MakeLitLayers(cairo_surface_t* under, cairo_surface_t* base, BYTE fade, cairo_surface_t* over,
                   cairo_surface_t* lit, cairo_surface_t* light) {
    const int w = cairo_image_surface_get_width(lit);
    const int h = cairo_image_surface_get_height(lit);
    cairo_surface_t* black = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    Tint(base, black, 0, 255);
    const pixman_color_t faded{0, 0, 0, static_cast<std::uint16_t>(fade * 0x101)};
    OnPixels(std::array{under, black, over, lit}, [&](const auto& px) {
        pixman_image_t* alpha = fade < 255 ? pixman_image_create_solid_fill(&faded) : nullptr;
        pixman_image_composite32(PIXMAN_OP_SRC, px[0], nullptr, px[3], 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_composite32(PIXMAN_OP_OVER, px[1], alpha, px[3], 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_composite32(PIXMAN_OP_OVER, px[2], nullptr, px[3], 0, 0, 0, 0, 0, 0, w, h);
        if (alpha != nullptr) {
            pixman_image_unref(alpha);
        }
    });
    cairo_surface_destroy(black);
    OnPixels(std::array{base, over, light}, [&](const auto& px) {
        pixman_image_t* alpha = pixman_image_create_solid_fill(&faded);
        pixman_image_composite32(PIXMAN_OP_SRC, px[0], alpha, px[2], 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, px[1], nullptr, px[2], 0, 0, 0, 0, 0, 0, w,
                                 h);
        if (alpha != nullptr) {
            pixman_image_unref(alpha);
        }
    });
}

// out = lit + (1 - l) x light + l x colour x light.alpha, per channel, in one pass over the
// pixels. Each product is taken as (x x weight x 257) >> 16, so a multiply gives the product
// over 255 (one step low at worst); the sum saturates at 255. Where SSE2 is there, four pixels
// go at a time, each channel in a 16-bit lane (cairo's pixels are B, G, R, A in memory here),
// with the same results as one by one. The part w x h at (sx, sy) of the layers goes to out,
// whose rows are stride bytes apart.
void AddLight(cairo_surface_t* lit, cairo_surface_t* light, DWORD colour, int level, int sx, int sy,
              int w, int h, unsigned char* out, int stride) {
    static_assert(std::endian::native == std::endian::little);
    const auto l = static_cast<unsigned>(std::clamp(level, 0, 255));
    // The light's colour at its level, over 255 and rounded, then as a weight.
    auto weight = [l](DWORD c) {
        const unsigned t = (c & 0xFF) * l + 128;
        return static_cast<std::uint16_t>(((t + (t >> 8)) >> 8) * 257);
    };
    const std::uint16_t k[4] = {weight(colour), weight(colour >> 8), weight(colour >> 16), 0};
    const auto dim = static_cast<std::uint16_t>((255 - l) * 257);
    auto row = [sx](cairo_surface_t* s, int y) {
        return cairo_image_surface_get_data(s) +
               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s) + 4 * sx;
    };
#if defined(__SSE2__)
    const __m128i dv = _mm_setr_epi16(dim, dim, dim, 0, dim, dim, dim, 0);
    const __m128i kv = _mm_setr_epi16(k[0], k[1], k[2], 0, k[0], k[1], k[2], 0);
    const __m128i opaque = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
    const __m128i zero = _mm_setzero_si128();
    // Two pixels' lanes: lit + light x dim + alpha x colour, alpha lanes made opaque.
    auto two = [&](__m128i q, __m128i p) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
        const __m128i added = _mm_add_epi16(_mm_mulhi_epu16(p, dv), _mm_mulhi_epu16(alpha, kv));
        return _mm_or_si128(_mm_add_epi16(q, added), opaque);
    };
#endif
    for (int y = 0; y < h; ++y) {
        const unsigned char* q = row(lit, sy + y);
        const unsigned char* p = row(light, sy + y);
        unsigned char* o = out + static_cast<std::ptrdiff_t>(y) * stride;
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= w; x += 4) {
            const __m128i qb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 4 * x));
            const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x));
            const __m128i low = two(_mm_unpacklo_epi8(qb, zero), _mm_unpacklo_epi8(pb, zero));
            const __m128i high = two(_mm_unpackhi_epi8(qb, zero), _mm_unpackhi_epi8(pb, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < w; ++x) {
            const unsigned char* qp = q + 4 * x;
            const unsigned char* pp = p + 4 * x;
            for (int c = 0; c < 3; ++c) {
                const unsigned v =
                    qp[c] + ((pp[c] * unsigned{dim}) >> 16) + ((pp[3] * unsigned{k[c]}) >> 16);
                o[4 * x + c] = static_cast<unsigned char>(std::min(v, 255u));
            }
            o[4 * x + 3] = 255;
        }
    }
}

}  // namespace

void CDeviceKeyButtonUI::PaintText(HDC hDC) {
    const bool function = !m_sFunctionText.IsEmpty();
    // A function's name is not copied at each paint: it may be a long one.
    const CDuiString legend = function ? CDuiString() : GetText();
    const CDuiString& text = function ? m_sFunctionText : legend;
    if (text.IsEmpty()) {
        return;
    }
    // A function's name keeps its own colour whatever the pointer does; a disabled key is
    // drawn disabled either way.
    DWORD color = StateTextColor();
    if (function && IsEnabled()) {
        color = m_dwFunctionTextColor != 0 ? m_dwFunctionTextColor : m_dwTextColor;
    }
    const int font = function && m_iFunctionFont >= 0 ? m_iFunctionFont : m_iFont;
    const KeyLegendFit& fit = LegendFit(text, font);
    RECT rc = fit.rc;
    CRenderEngine::DrawText(hDC, m_pManager, rc, fit.text.GetData(),
                            color != 0 ? color : 0xFF000000, fit.font, fit.style, &m_textLayout);
}

RECT CDeviceKeyButtonUI::LegendBox() const {
    // The text keeps inside the key's frame (the chosen one while the key is chosen).
    const RECT pad = GetTextPadding();
    int frame = Scale(m_nBorderSize);
    if (m_bChosen && m_dwChosenBorderColor != 0) {
        frame = std::max(frame, Scale(m_nChosenBorderSize));
    }
    return RECT{m_rcItem.left + pad.left + frame, m_rcItem.top + pad.top + frame,
                m_rcItem.right - pad.right - frame, m_rcItem.bottom - pad.bottom - frame};
}

const KeyLegendFit& CDeviceKeyButtonUI::LegendFit(const CDuiString& text, int font) {
    const RECT box = LegendBox();
    const SIZE size{box.right - box.left, box.bottom - box.top};
    LegendMemo& m = m_legendMemo;
    if (m_pManager == nullptr || m.text != text || m.size.cx != size.cx || m.size.cy != size.cy ||
        !CRenderEngine::SameFont(m_pManager, font, m.font) ||
        !CRenderEngine::SameFont(m_pManager, m.fit.font, m.fitFont)) {
        m.text = text;
        m.size = size;
        m.fit = FitKeyLegend(m_pManager, text, font, box);
        m.font = CRenderEngine::FontOf(m_pManager, font);
        m.fitFont = CRenderEngine::FontOf(m_pManager, m.fit.font);
        m.box = box;
    }
    // The same fit serves the key wherever it stands.
    const int dx = box.left - m.box.left;
    const int dy = box.top - m.box.top;
    m.fit.rc =
        RECT{m.fit.rc.left + dx, m.fit.rc.top + dy, m.fit.rc.right + dx, m.fit.rc.bottom + dy};
    m.box = box;
    return m.fit;
}

bool CDeviceKeyButtonUI::MakeLightBase(BYTE& fade) {
    if (m_sLightImage.IsEmpty() || m_pManager == nullptr) {
        return false;
    }
    // The light image is drawn at the key's size once, and tinted once per colour and level:
    // a frame repaints a key only when its colour changed, and a key repainted for its
    // neighbour's sake costs one copy.
    const TDrawInfo* info = m_pManager->GetDrawInfo(m_sLightImage);
    const TImageInfo* image =
        info != nullptr
            ? m_pManager->GetImageEx(info->sImageName,
                                     info->sResType.IsEmpty() ? nullptr : info->sResType.GetData(),
                                     info->dwMask)
            : nullptr;
    const int w = m_rcItem.right - m_rcItem.left;
    const int h = m_rcItem.bottom - m_rcItem.top;
    if (info == nullptr || image == nullptr || w <= 0 || h <= 0) {
        return false;
    }
    const TintKey baseKey{image, image->surface, w, h, m_pManager->GetDPIObj()->GetDPI(), 0, 0};
    if (m_lightBase == nullptr || !(baseKey == m_baseKey)) {
        if (m_lightBase != nullptr) {
            cairo_surface_destroy(m_lightBase);
        }
        // The image as the skin places it in the key (its dest, corners and source), untinted
        // and without its fade, which the tint applies.
        TDrawInfo plain = *info;
        plain.uFade = 255;
        m_lightBase = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(m_lightBase);
        const RECT local{0, 0, w, h};
        CRenderEngine::DrawImage(cr, m_pManager, local, local, &plain);
        cairo_destroy(cr);
        m_baseKey = baseKey;
        m_tintKey = TintKey{};
    }
    fade = info->uFade;
    return true;
}

bool CDeviceKeyButtonUI::MakeTint(BYTE& fade) {
    if (!MakeLightBase(fade)) {
        return false;
    }
    const int w = m_baseKey.width;
    const int h = m_baseKey.height;
    if (m_tint == nullptr || cairo_image_surface_get_width(m_tint) != w ||
        cairo_image_surface_get_height(m_tint) != h) {
        if (m_tint != nullptr) {
            cairo_surface_destroy(m_tint);
        }
        m_tint = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        m_tintKey = TintKey{};
    }
    TintKey key = m_baseKey;
    key.colour = RendererColor(m_dwLightColor);
    key.level = m_nLightLevel;
    if (!(key == m_tintKey)) {
        Tint(m_lightBase, m_tint, key.colour, key.level);
        m_tintKey = key;
    }
    return true;
}

void CDeviceKeyButtonUI::PaintLightImage(HDC hDC) {
    BYTE fade = 255;
    if (!MakeTint(fade)) {
        return;
    }
    // The paint is clipped to the key's part being painted already (DoPaint).
    cairo_set_source_surface(hDC, m_tint, m_rcItem.left, m_rcItem.top);
    if (fade < 255) {
        cairo_paint_with_alpha(hDC, fade / 255.0);
    } else {
        cairo_paint(hDC);
    }
}

CDeviceKeyButtonUI::Look CDeviceKeyButtonUI::LookNow() const {
    Look look;
    look.serial = GetPaintSerial();
    look.colours = {m_dwBackColor,       m_dwBackColor2,        m_dwHotBkColor,
                    m_dwPushedBkColor,   m_dwChosenBkColor,     m_dwForeColor,
                    m_dwBorderColor,     m_dwFocusBorderColor,  m_dwChosenBorderColor,
                    m_dwTextColor,       m_dwDisabledTextColor, m_dwHotTextColor,
                    m_dwPushedTextColor, m_dwFocusedTextColor,  m_dwFunctionTextColor};
    const RECT pad = GetTextPadding();
    look.numbers = {m_rcItem.right - m_rcItem.left,
                    m_rcItem.bottom - m_rcItem.top,
                    m_pManager->GetDPIObj()->GetDPI(),
                    static_cast<int>(m_uButtonState),
                    IsEnabled() ? 1 : 0,
                    IsFocused() ? 1 : 0,
                    m_bChosen ? 1 : 0,
                    m_nKeySetHidden,
                    m_nBorderSize,
                    m_nChosenBorderSize,
                    static_cast<int>(m_cxyBorderRound.cx),
                    static_cast<int>(m_cxyBorderRound.cy),
                    m_iFont,
                    m_iFunctionFont,
                    static_cast<int>(m_uTextStyle),
                    static_cast<int>(pad.left + pad.right),
                    static_cast<int>(pad.top + pad.bottom)};
    look.text = GetText();
    return look;
}

void CDeviceKeyButtonUI::DropLayers() {
    for (cairo_surface_t** s : {&m_lit, &m_light}) {
        if (*s != nullptr) {
            cairo_surface_destroy(*s);
            *s = nullptr;
        }
    }
}

bool CDeviceKeyButtonUI::MakeLayers(int width, int height, BYTE fade) {
    if (m_lit == nullptr || cairo_image_surface_get_width(m_lit) != width ||
        cairo_image_surface_get_height(m_lit) != height) {
        DropLayers();
        m_lit = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        m_light = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_surface_t* under = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_t* over = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    bool made = true;
    for (cairo_surface_t* s : {m_lit, m_light, under, over}) {
        made = made && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    }
    if (made) {
        // The parts are drawn as DoPaint draws them, the key's rectangle at the layers' origin.
        const RECT painting = m_rcPaint;
        m_rcPaint = m_rcItem;
        cairo_t* cr = cairo_create(under);
        cairo_translate(cr, -m_rcItem.left, -m_rcItem.top);
        PaintBkColor(cr);
        PaintBkImage(cr);
        CButtonUI::PaintStatusImage(cr);
        cairo_destroy(cr);
        cr = cairo_create(over);
        cairo_translate(cr, -m_rcItem.left, -m_rcItem.top);
        PaintKeySetMark(cr);
        PaintForeColor(cr);
        PaintForeImage(cr);
        PaintText(cr);
        PaintBorder(cr);
        cairo_destroy(cr);
        m_rcPaint = painting;
        MakeLitLayers(under, m_lightBase, fade, over, m_lit, m_light);
    }
    cairo_surface_destroy(under);
    cairo_surface_destroy(over);
    cairo_surface_flush(m_lit);
    cairo_surface_flush(m_light);
    return made;
}

bool CDeviceKeyButtonUI::PaintLayers(HDC hDC) {
    std::vector<RECT> parts;
    int dx = 0;
    int dy = 0;
    BYTE fade = 255;
    if (!WritableParts(hDC, parts, dx, dy) || !MakeLightBase(fade)) {
        return false;
    }
    const int w = m_rcItem.right - m_rcItem.left;
    const int h = m_rcItem.bottom - m_rcItem.top;
    const Look look = LookNow();
    const int functionFont = m_iFunctionFont >= 0 ? m_iFunctionFont : m_iFont;
    if (m_lit == nullptr || !(look == m_look) || !(m_baseKey == m_layersBase) ||
        fade != m_layersFade || !CRenderEngine::SameFont(m_pManager, m_iFont, m_lookFont) ||
        !CRenderEngine::SameFont(m_pManager, functionFont, m_lookFunctionFont)) {
        if (!MakeLayers(w, h, fade)) {
            DropLayers();
            return false;
        }
        m_look = look;
        m_layersBase = m_baseKey;
        m_layersFade = fade;
        m_lookFont = CRenderEngine::FontOf(m_pManager, m_iFont);
        m_lookFunctionFont = CRenderEngine::FontOf(m_pManager, functionFont);
    }
    // The key's pixels are written where the paint goes, inside its clip.
    cairo_surface_t* target = cairo_get_target(hDC);
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const DWORD colour = RendererColor(m_dwLightColor);
    for (const RECT& part : parts) {
        AddLight(m_lit, m_light, colour, m_nLightLevel, part.left - m_rcItem.left,
                 part.top - m_rcItem.top, part.right - part.left, part.bottom - part.top,
                 data + static_cast<std::ptrdiff_t>(part.top + dy) * stride + 4 * (part.left + dx),
                 stride);
        cairo_surface_mark_dirty_rectangle(target, part.left + dx, part.top + dy,
                                           part.right - part.left, part.bottom - part.top);
    }
    return true;
}

bool CDeviceKeyButtonUI::WritableParts(HDC hDC, std::vector<RECT>& parts, int& dx, int& dy) const {
    // An image surface in cairo's 32-bit pixels, drawn on with whole-pixel moves only.
    cairo_surface_t* target = cairo_get_target(hDC);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        (cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 &&
         cairo_image_surface_get_format(target) != CAIRO_FORMAT_RGB24)) {
        return false;
    }
    double ox = 0;
    double oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    double scaleX = 1;
    double scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    cairo_matrix_t m;
    cairo_get_matrix(hDC, &m);
    if (ox != 0 || oy != 0 || scaleX != 1 || scaleY != 1 || m.xx != 1 || m.yy != 1 || m.xy != 0 ||
        m.yx != 0 || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0)) {
        return false;
    }
    dx = static_cast<int>(m.x0);
    dy = static_cast<int>(m.y0);
    // The clip as whole-pixel rectangles; a clip of any other shape is left to cairo.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(hDC);
    bool whole = clip->status == CAIRO_STATUS_SUCCESS;
    const RECT surface{-dx, -dy, cairo_image_surface_get_width(target) - dx,
                       cairo_image_surface_get_height(target) - dy};
    for (int i = 0; whole && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) &&
                r.width == std::floor(r.width) && r.height == std::floor(r.height);
        const RECT box{static_cast<LONG>(r.x), static_cast<LONG>(r.y),
                       static_cast<LONG>(r.x + r.width), static_cast<LONG>(r.y + r.height)};
        RECT part;
        RECT inside;
        if (whole && IntersectRect(&part, box, m_rcPaint) &&
            IntersectRect(&inside, part, surface)) {
            parts.push_back(inside);
        }
    }
    cairo_rectangle_list_destroy(clip);
    return whole;
}

bool CDeviceKeyButtonUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    // Layers only hold where the key's colour hides what lies behind it.
    if (m_bLightOn && m_pManager != nullptr && PaintsOpaquely(m_rcItem)) {
        if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) {
            return true;
        }
        if (PaintLayers(hDC)) {
            return true;
        }
    }
    // A key painted part by part keeps no layers: an unlit keyboard holds no memory for them.
    DropLayers();
    return CButtonUI::DoPaint(hDC, rcPaint, pStopControl);
}

// ---- CSelectPanelUI ----

CControlUI* CSelectPanelUI::CreateControl() {
    return new CSelectPanelUI;
}

LPVOID CSelectPanelUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"SelectPanel") {
        return this;
    }
    return CVerticalLayoutUI::GetInterface(pstrName);
}

void CSelectPanelUI::DoEvent(TEventUI& event) {
    CVerticalLayoutUI::DoEvent(event);
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                m_nPressed = 1;
                m_ptStart = event.ptMouse;
            }
            break;
        case UIEVENT_MOUSEMOVE:
            if (m_nPressed != 0) {
                m_bDragging = true;
            }
            if (m_bDragging) {
                m_ptCurrent = event.ptMouse;
                m_rcSelect.left = std::min(m_ptStart.x, m_ptCurrent.x);
                m_rcSelect.right = std::max(m_ptStart.x, m_ptCurrent.x);
                m_rcSelect.top = std::min(m_ptStart.y, m_ptCurrent.y);
                m_rcSelect.bottom = std::max(m_ptStart.y, m_ptCurrent.y);
                NeedUpdate();
            }
            break;
        case UIEVENT_BUTTONUP:
            m_nPressed = 0;
            if (m_bDragging) {
                m_bDragging = false;
                m_ptStart = m_ptCurrent;
                FinishSelection();
            }
            break;
        default:
            break;
    }
}

void CSelectPanelUI::FinishSelection() {
    // The selection replaces the previous one: every key button is set or cleared. Only the
    // exact class counts; other children (labels, the picture itself) are left alone.
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (child == nullptr || CDuiString(child->GetClass()) != L"DeviceKeyButton") {
            continue;
        }
        auto* key = static_cast<CDeviceKeyButtonUI*>(child->GetInterface(L"DeviceKeyButton"));
        if (key == nullptr) {
            continue;
        }
        RECT meet{};
        key->SetSelected(IntersectRect(&meet, m_rcSelect, key->GetPos()) ? 1 : 0);
    }
    NeedUpdate();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, L"click_select_end", 0, 0);
    }
}

}  // namespace pages
