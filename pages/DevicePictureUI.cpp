#include "pages/DevicePictureUI.h"

#include <algorithm>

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
    } else if (name.CompareNoCase(L"gmnametextcolor") == 0) {
        // Skins of other models name a text colour for the game-mode key; nothing draws it.
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void CDeviceKeyButtonUI::SetLightImage(LPCTSTR image) {
    m_sLightImage = image != nullptr ? image : L"";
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

void CDeviceKeyButtonUI::SetLightColor(DWORD color, int level, bool on) {
    m_dwLightColor = color;
    m_nLightLevel = level;
    m_bLightOn = on;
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

void CDeviceKeyButtonUI::PaintText(HDC hDC) {
    if (m_sFunctionText.IsEmpty()) {
        CButtonUI::PaintText(hDC);
        return;
    }
    DWORD color = m_dwFunctionTextColor != 0 ? m_dwFunctionTextColor : m_dwTextColor;
    if (!IsEnabled() && m_dwDisabledTextColor != 0) {
        color = m_dwDisabledTextColor;
    }
    // A function's name is longer than a legend: it takes every line the key holds.
    const RECT pad = GetTextPadding();
    RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
            m_rcItem.bottom - pad.bottom};
    CRenderEngine::DrawText(hDC, m_pManager, rc, m_sFunctionText.GetData(),
                            color != 0 ? color : 0xFF000000,
                            m_iFunctionFont >= 0 ? m_iFunctionFont : m_iFont,
                            DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS);
}

void CDeviceKeyButtonUI::PaintLightImage(HDC hDC) {
    if (m_sLightImage.IsEmpty()) {
        return;
    }
    CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, m_sLightImage, nullptr,
                                   nullptr, RendererColor(m_dwLightColor), m_nLightLevel,
                                   m_bLightOn);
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
