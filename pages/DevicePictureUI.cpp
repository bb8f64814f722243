#include "pages/DevicePictureUI.h"

#include <algorithm>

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
    } else if (name.CompareNoCase(L"gmnametextcolor") == 0) {
        // Skins of other models name a text colour for the game-mode key; nothing draws it.
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void CDeviceKeyButtonUI::SetLightImage(LPCTSTR image) {
    m_sLightImage = image != nullptr ? image : L"";
    m_tintKey = TintKey{};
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
    if (m_tint != nullptr) {
        cairo_surface_destroy(m_tint);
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

void CDeviceKeyButtonUI::PaintLightImage(HDC hDC) {
    if (m_sLightImage.IsEmpty() || m_pManager == nullptr) {
        return;
    }
    // The tinted image is made once per colour and level (and image and size) and then only
    // laid down: a frame repaints a key only when its colour changed, and a key repainted for
    // its neighbour's sake costs one copy.
    const TDrawInfo* info = m_pManager->GetDrawInfo(m_sLightImage);
    const TImageInfo* image =
        info != nullptr
            ? m_pManager->GetImageEx(info->sImageName,
                                     info->sResType.IsEmpty() ? nullptr : info->sResType.GetData(),
                                     info->dwMask)
            : nullptr;
    const int w = m_rcItem.right - m_rcItem.left;
    const int h = m_rcItem.bottom - m_rcItem.top;
    if (image == nullptr || w <= 0 || h <= 0) {
        return;
    }
    const TintKey key{image,
                      image->surface,
                      w,
                      h,
                      m_pManager->GetDPIObj()->GetDPI(),
                      RendererColor(m_dwLightColor),
                      m_nLightLevel};
    if (m_tint == nullptr || !(key == m_tintKey)) {
        if (m_tint != nullptr) {
            cairo_surface_destroy(m_tint);
        }
        m_tint = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(m_tint);
        const RECT local{0, 0, w, h};
        CRenderEngine::DrawImageString(cr, m_pManager, local, local, m_sLightImage, nullptr,
                                       nullptr, key.colour, key.level, true);
        cairo_destroy(cr);
        cairo_surface_flush(m_tint);
        m_tintKey = key;
    }
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, m_rcPaint.right - m_rcPaint.left,
                    m_rcPaint.bottom - m_rcPaint.top);
    cairo_clip(hDC);
    cairo_set_source_surface(hDC, m_tint, m_rcItem.left, m_rcItem.top);
    cairo_paint(hDC);
    cairo_restore(hDC);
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
