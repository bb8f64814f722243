#include "pages/DevicePictureUI.h"

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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
    for (cairo_surface_t* s : {m_tint, m_lightBase}) {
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
        Invalidate();
    }
    return changed;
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
    if (m_nKeySetHidden == 0 && !m_sKeySetImage.IsEmpty()) {
        CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, m_sKeySetImage,
                                       nullptr, nullptr, 0, 0, false);
    }
}

namespace {

// The light image tinted as the renderer tints an image: each pixel moves towards the colour by
// level / 255 and keeps its alpha. That is the colour at that alpha laid "atop" the image
// (premultiplied: colour x level x alpha + pixel x (255 - level)), done by pixman on the two
// surfaces' pixels: a light frame tints every key, and a drawing context per key cost more than
// the pixels. The image's fade is applied when the tint is drawn.
void Tint(cairo_surface_t* base, cairo_surface_t* out, DWORD colour, int level) {
    cairo_surface_flush(base);
    cairo_surface_flush(out);
    const int w = std::min(cairo_image_surface_get_width(base), cairo_image_surface_get_width(out));
    const int h =
        std::min(cairo_image_surface_get_height(base), cairo_image_surface_get_height(out));
    auto bits = [](cairo_surface_t* s) {
        return pixman_image_create_bits(
            PIXMAN_a8r8g8b8, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
            reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s)),
            cairo_image_surface_get_stride(s));
    };
    pixman_image_t* from = bits(base);
    pixman_image_t* to = bits(out);
    // The colour at the level, premultiplied, in pixman's 16 bits a channel.
    const auto l = static_cast<std::uint32_t>(std::clamp(level, 0, 255));
    auto channel = [l](DWORD c) { return static_cast<std::uint16_t>(c * l * 0x101 / 255); };
    const pixman_color_t tint{channel((colour >> 16) & 0xFF), channel((colour >> 8) & 0xFF),
                              channel(colour & 0xFF), static_cast<std::uint16_t>(l * 0x101)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&tint);
    if (from != nullptr && to != nullptr && solid != nullptr) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_composite32(PIXMAN_OP_ATOP, solid, nullptr, to, 0, 0, 0, 0, 0, 0, w, h);
    }
    for (pixman_image_t* image : {from, to, solid}) {
        if (image != nullptr) {
            pixman_image_unref(image);
        }
    }
    cairo_surface_mark_dirty(out);
}

// The font ids of the smaller sizes a function's name may take on a key (kept by each paint
// manager; made again after the font table was rebuilt).
constexpr int kFittedFontBase = 9000;
// Below this a name is no longer read; a word wider than the key at this size is cut.
constexpr int kSmallestFittedSize = 7;

// The widest word of a text at a font.
int WidestWord(CPaintManagerUI* pm, const CDuiString& text, int font) {
    int widest = 0;
    const std::wstring& s = text.str();
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find_first_of(L" \t\n", start);
        if (end == std::wstring::npos) {
            end = s.size();
        }
        if (end > start) {
            const std::wstring word = s.substr(start, end - start);
            widest = std::max<int>(
                widest, CRenderEngine::GetTextSize(pm, word.c_str(), font, DT_SINGLELINE, 0).cx);
        }
        start = end + 1;
    }
    return widest;
}

// The font a text takes in a box width wide: its own when every word fits, else the largest
// smaller size of the same face at which every word fits, so wrapped text breaks between words
// only. fits is false when no size down to the smallest does: the text is then cut at that size,
// never broken inside a word.
struct FittedFont {
    int font;
    bool fits;
};
FittedFont FittingFont(CPaintManagerUI* pm, const CDuiString& text, int font, int width) {
    if (pm == nullptr || WidestWord(pm, text, font) <= width) {
        return {font, true};
    }
    const TFontInfo base = *(font >= 0 ? pm->GetFontInfo(font) : pm->GetDefaultFontInfo());
    FittedFont fitted{font, false};
    for (int size = base.iSize - 1; size >= kSmallestFittedSize; --size) {
        const int id = kFittedFontBase + size * 4 + (base.bBold ? 1 : 0) + (base.bItalic ? 2 : 0);
        const TFontInfo* have = pm->GetFontInfo(id);
        if (have->iSize != size || have->sFontName != base.sFontName || have->bBold != base.bBold ||
            have->bItalic != base.bItalic) {
            pm->AddFont(id, base.sFontName.GetData(), size, base.bBold, false, base.bItalic);
        }
        fitted.font = id;
        if (WidestWord(pm, text, id) <= width) {
            fitted.fits = true;
            break;
        }
    }
    return fitted;
}

}  // namespace

void CDeviceKeyButtonUI::PaintText(HDC hDC) {
    if (m_sFunctionText.IsEmpty()) {
        CButtonUI::PaintText(hDC);
        return;
    }
    DWORD color = m_dwFunctionTextColor != 0 ? m_dwFunctionTextColor : m_dwTextColor;
    if (!IsEnabled() && m_dwDisabledTextColor != 0) {
        color = m_dwDisabledTextColor;
    }
    // A function's name is longer than a legend: it takes every line the key holds, smaller
    // where one of its words would not fit the key, and never broken inside a word.
    const RECT pad = GetTextPadding();
    RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
            m_rcItem.bottom - pad.bottom};
    const int own = m_iFunctionFont >= 0 ? m_iFunctionFont : m_iFont;
    const FittedFont fitted = FittingFont(m_pManager, m_sFunctionText, own, rc.right - rc.left);
    const UINT style = fitted.fits ? DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS
                                   : DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    CRenderEngine::DrawText(hDC, m_pManager, rc, m_sFunctionText.GetData(),
                            color != 0 ? color : 0xFF000000, fitted.font, style);
}

void CDeviceKeyButtonUI::PaintLightImage(HDC hDC) {
    if (m_sLightImage.IsEmpty() || m_pManager == nullptr) {
        return;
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
        return;
    }
    const TintKey key{image,
                      image->surface,
                      w,
                      h,
                      m_pManager->GetDPIObj()->GetDPI(),
                      RendererColor(m_dwLightColor),
                      m_nLightLevel};
    TintKey baseKey = key;
    baseKey.colour = 0;
    baseKey.level = 0;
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
    if (m_tint == nullptr || cairo_image_surface_get_width(m_tint) != w ||
        cairo_image_surface_get_height(m_tint) != h) {
        if (m_tint != nullptr) {
            cairo_surface_destroy(m_tint);
        }
        m_tint = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        m_tintKey = TintKey{};
    }
    if (!(key == m_tintKey)) {
        Tint(m_lightBase, m_tint, key.colour, key.level);
        m_tintKey = key;
    }
    // The paint is clipped to the key's part being painted already (DoPaint).
    cairo_set_source_surface(hDC, m_tint, m_rcItem.left, m_rcItem.top);
    if (info->uFade < 255) {
        cairo_paint_with_alpha(hDC, info->uFade / 255.0);
    } else {
        cairo_paint(hDC);
    }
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
