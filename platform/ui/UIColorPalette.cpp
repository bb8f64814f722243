/*
 * Holds a colour as hue 0..359 plus saturation and brightness 0..200, turns it into opaque ARGB
 * through HsbToArgb, and turns ARGB back into that form in SetSelectColor. A button press in the
 * upper field or the lower bar sets a capture mode that mouse moves follow until the button is
 * released. Each pick that changes a value invalidates the control and sends "colorchanged", while
 * SetSelectColor only invalidates. Painting keeps a cairo image of the hue/saturation field that
 * is rebuilt only when its size or the brightness it was drawn with changes, and draws the bar as
 * a gradient from black.
 */
#include "platform/ui/UIColorPalette.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

namespace {

// Sextant HSV to RGB. Hue picks one of six 60-degree sectors, and f is the position inside it. For
// example h=120, s=200, b=200 gives hh=2, i=2, f=0, p=0, t=0, so r=0, g=1, bl=0, which is
// 0xFF00FF00.
DWORD HsbToArgb(int h, int s, int b) {
    // h 0..359, s and b 0..200.
    double hh = h / 60.0;
    double ss = s / 200.0;
    double vv = b / 200.0;
    // For hue 0..359, floor(hh) is 0..5, so the modulo keeps the index inside the six cases.
    int i = static_cast<int>(std::floor(hh)) % 6;
    double f = hh - std::floor(hh);
    double p = vv * (1 - ss);
    double q = vv * (1 - ss * f);
    double t = vv * (1 - ss * (1 - f));
    double r = 0;
    double g = 0;
    double bl = 0;
    switch (i) {
        case 0:
            r = vv;
            g = t;
            bl = p;
            break;
        case 1:
            r = q;
            g = vv;
            bl = p;
            break;
        case 2:
            r = p;
            g = vv;
            bl = t;
            break;
        case 3:
            r = p;
            g = q;
            bl = vv;
            break;
        case 4:
            r = t;
            g = p;
            bl = vv;
            break;
        default:
            r = vv;
            g = p;
            bl = q;
            break;
    }
    auto c = [](double x) {
        // Each channel is clamped to 0..1 before scaling, so rounding can never push a channel
        // past 255 into its neighbour's byte.
        return static_cast<DWORD>(std::lround(std::clamp(x, 0.0, 1.0) * 255));
    };
    // The alpha byte is always 0xFF, whatever the inputs.
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(bl);
}

}  // namespace

CColorPaletteUI::CColorPaletteUI() = default;

CColorPaletteUI::~CColorPaletteUI() {
    if (m_cache != nullptr) {
        cairo_surface_destroy(m_cache);
    }
}

LPVOID CColorPaletteUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ColorPalette")) {
        return static_cast<CColorPaletteUI*>(this);
    }
    return CControlUI::GetInterface(pstrName);
}

DWORD CColorPaletteUI::GetSelectColor() const {
    return HsbToArgb(m_nCurH, m_nCurS, m_nCurB);
}

// The alpha byte of dwColor is ignored. For 0xFF00FF00: r=0, g=1, b=0, so mx=1, d=1, and the green
// branch gives h=60*(0+2)=120, S=200 and B=200, which round-trips through GetSelectColor.
void CColorPaletteUI::SetSelectColor(DWORD dwColor) {
    double r = ((dwColor >> 16) & 0xFF) / 255.0;
    double g = ((dwColor >> 8) & 0xFF) / 255.0;
    double b = (dwColor & 0xFF) / 255.0;
    double mx = std::max({r, g, b});
    double mn = std::min({r, g, b});
    double d = mx - mn;
    double h = 0;
    // Greys (d == 0) keep hue 0, because the division by d below would fail.
    if (d > 0) {
        if (mx == r) {
            // fmod keeps the sign of its argument. For r=1, g=0, b=0.5 this gives -30, which the
            // check below turns into 330.
            h = 60 * std::fmod((g - b) / d, 6.0);
        } else if (mx == g) {
            h = 60 * ((b - r) / d + 2);
        } else {
            h = 60 * ((r - g) / d + 4);
        }
    }
    if (h < 0) {
        h += 360;
    }
    // A hue such as 359.6 rounds to 360, and the modulo folds it to 0, keeping the 0..359 range.
    m_nCurH = static_cast<int>(std::lround(h)) % 360;
    // Black (mx == 0) gets saturation 0 instead of dividing by zero.
    m_nCurS = mx > 0 ? static_cast<int>(std::lround(d / mx * 200)) : 0;
    m_nCurB = static_cast<int>(std::lround(mx * 200));
    Invalidate();
}

RECT CColorPaletteUI::PalletRect() const {
    RECT rc = m_rcItem;
    // The field takes the top Scale(m_nPalletHeight) pixels but never extends below the control.
    rc.bottom = std::min<LONG>(rc.bottom, rc.top + Scale(m_nPalletHeight));
    return rc;
}

RECT CColorPaletteUI::BarRect() const {
    RECT rc = m_rcItem;
    // The bar starts where the field ends. If the control is shorter than the field, top equals
    // bottom and the bar is empty.
    rc.top = std::min<LONG>(rc.bottom, m_rcItem.top + Scale(m_nPalletHeight));
    rc.bottom = std::min<LONG>(m_rcItem.bottom, rc.top + Scale(m_nBarHeight));
    return rc;
}

void CColorPaletteUI::PickPallet(POINT pt) {
    RECT rc = PalletRect();
    // One is subtracted so that the last pixel column maps exactly to hue 359, and the max keeps
    // the divisor from being zero. With a width of 360, w=359, so x=0 gives hue 0 and x=359 gives
    // 359.
    int w = std::max<int>(1, rc.right - rc.left - 1);
    int h = std::max<int>(1, rc.bottom - rc.top - 1);
    int x = std::clamp<int>(pt.x - rc.left, 0, w);
    int y = std::clamp<int>(pt.y - rc.top, 0, h);
    int hue = x * 359 / w;
    // The top row is full saturation and the bottom row is 0. With a height of 201, h=200, so
    // y=100 gives saturation 100.
    int sat = 200 - y * 200 / h;
    // Dragging within the same cell sends no repeated notification.
    if (hue == m_nCurH && sat == m_nCurS) {
        return;
    }
    m_nCurH = hue;
    m_nCurS = sat;
    Invalidate();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED);
    }
}

void CColorPaletteUI::PickBar(POINT pt) {
    RECT rc = BarRect();
    int w = std::max<int>(1, rc.right - rc.left - 1);
    int x = std::clamp<int>(pt.x - rc.left, 0, w);
    // Brightness runs from 0 at the left edge to 200 at the right edge, using the same
    // width-minus-one mapping as the field.
    int bright = x * 200 / w;
    if (bright == m_nCurB) {
        return;
    }
    m_nCurB = bright;
    Invalidate();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED);
    }
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (!IsEnabled()) {
                return;
            }
            // The field is tested first. The capture mode it records decides which picker mouse
            // moves drive, even after the pointer leaves that rectangle.
            if (PtInRect(PalletRect(), event.ptMouse)) {
                m_nCapture = 1;
                PickPallet(event.ptMouse);
            } else if (PtInRect(BarRect(), event.ptMouse)) {
                m_nCapture = 2;
                PickBar(event.ptMouse);
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_nCapture == 1) {
                PickPallet(event.ptMouse);
            } else if (m_nCapture == 2) {
                PickBar(event.ptMouse);
            }
            return;
        case UIEVENT_BUTTONUP:
            // Release ends any capture, whether or not the control is enabled.
            m_nCapture = 0;
            return;
        default:
            break;
    }
    // Press, move and release are consumed above, and every other event goes to the base control.
    CControlUI::DoEvent(event);
}

void CColorPaletteUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    static const attr::Table<CColorPaletteUI> table = {
        {L"palletheight",
         [](CColorPaletteUI& c, LPCTSTR v) { c.SetPalletHeight(attr::ParseInt(v)); }},
        {L"barheight", [](CColorPaletteUI& c, LPCTSTR v) { c.SetBarHeight(attr::ParseInt(v)); }},
        {L"thumbimage", [](CColorPaletteUI& c, LPCTSTR v) { c.SetThumbImage(v); }},
    };
    // Names not in the table fall through to the base control's attributes.
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CColorPaletteUI::PaintBkImage(HDC hDC) {
    RECT pr = PalletRect();
    int w = pr.right - pr.left;
    int h = pr.bottom - pr.top;
    if (w > 0 && h > 0) {
        // Hue and saturation are not part of the cache key, because the field always shows every
        // hue and saturation. Only brightness and size force a rebuild.
        if (m_cache == nullptr || m_cacheB != m_nCurB ||
            cairo_image_surface_get_width(m_cache) != w ||
            cairo_image_surface_get_height(m_cache) != h) {
            if (m_cache != nullptr) {
                cairo_surface_destroy(m_cache);
            }
            m_cache = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            if (cairo_surface_status(m_cache) != CAIRO_STATUS_SUCCESS) {
                // Larger than cairo can hold (or out of memory): the field stays unpainted.
                cairo_surface_destroy(m_cache);
                m_cache = nullptr;
            } else {
                // The surface is flushed before its pixels are written directly and marked dirty
                // afterwards, as cairo requires around direct access to image data.
                cairo_surface_flush(m_cache);
                unsigned char* data = cairo_image_surface_get_data(m_cache);
                const auto stride =
                    static_cast<std::size_t>(cairo_image_surface_get_stride(m_cache));
                for (int y = 0; y < h; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(
                        data + static_cast<std::size_t>(y) * stride);
                    // Rows use the same mapping as PickPallet, so the colour under the pointer is
                    // the colour picked.
                    int sat = 200 - y * 200 / std::max(1, h - 1);
                    for (int x = 0; x < w; ++x) {
                        // Cairo ARGB32 holds each pixel as a native 32-bit value with alpha in the
                        // top byte, which is the layout HsbToArgb returns. Alpha 0xFF means no
                        // premultiplication is needed.
                        row[x] = HsbToArgb(x * 359 / std::max(1, w - 1), sat, m_nCurB);
                    }
                }
                cairo_surface_mark_dirty(m_cache);
                // Recording the brightness here means a failed surface leaves m_cacheB stale and
                // the next paint retries.
                m_cacheB = m_nCurB;
            }
        }
        if (m_cache != nullptr) {
            cairo_set_source_surface(hDC, m_cache, pr.left, pr.top);
            cairo_rectangle(hDC, pr.left, pr.top, w, h);
            cairo_fill(hDC);
        }
    }
    RECT br = BarRect();
    if (br.right > br.left && br.bottom > br.top) {
        // The bar runs from black to the current hue and saturation at full brightness, so it
        // previews every brightness the bar can pick.
        CRenderEngine::DrawGradient(hDC, br, 0xFF000000, HsbToArgb(m_nCurH, m_nCurS, 200), false);
    }
}

}  // namespace DuiLib
