#include "platform/ui/UIEdit.h"

#include <algorithm>
#include <cwctype>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

CEditUI::CEditUI() {
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    m_rcTextPadding = RECT{4, 3, 4, 3};
    m_dwBackColor = 0xFFFFFFFF;
    m_cursor = UICursor::kIBeam;  // text is typed here
}

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Edit")) {
        return static_cast<CEditUI*>(this);
    }
    return CLabelUI::GetInterface(pstrName);
}

UINT CEditUI::GetControlFlags() const {
    return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0;
}

void CEditUI::SetText(LPCTSTR pstrText) {
    CDuiString text(pstrText);
    if (m_uMaxChar > 0 && static_cast<UINT>(text.GetLength()) > m_uMaxChar) {
        text = text.Left(static_cast<int>(m_uMaxChar));
    }
    m_sText = text;
    m_iCaret = m_sText.GetLength();
    Invalidate();
}

void CEditUI::SetMaxChar(UINT uMax) {
    m_uMaxChar = uMax;
}
void CEditUI::SetReadOnly(bool bReadOnly) {
    m_bReadOnly = bReadOnly;
    Invalidate();
}
void CEditUI::SetPasswordMode(bool bPasswordMode) {
    m_bPasswordMode = bPasswordMode;
    Invalidate();
}

void CEditUI::SetSel(long nStartChar, long nEndChar) {
    int len = m_sText.GetLength();
    m_bSelectAll = (nStartChar == 0 && (nEndChar < 0 || nEndChar >= len) && len > 0);
    m_iCaret = nEndChar < 0 ? len : std::clamp<int>(static_cast<int>(nEndChar), 0, len);
}

void CEditUI::SetSelAll() {
    SetSel(0, -1);
}

void CEditUI::SetReplaceSel(LPCTSTR lpszReplace) {
    if (InsertText(lpszReplace != nullptr ? lpszReplace : L"")) {
        Invalidate();
    }
}

bool CEditUI::InsertText(const std::wstring& text) {
    std::wstring& s = m_sText.str();
    if (m_bSelectAll) {
        s.clear();
        m_iCaret = 0;
        m_bSelectAll = false;
    }
    std::wstring add;
    for (wchar_t ch : text) {
        if (m_bNumberOnly && !(ch >= L'0' && ch <= L'9')) {
            continue;
        }
        add += ch;
    }
    if (m_uMaxChar > 0) {
        size_t room = s.size() >= m_uMaxChar ? 0 : m_uMaxChar - s.size();
        if (add.size() > room) {
            add.resize(room);
        }
    }
    if (add.empty()) {
        return false;
    }
    m_iCaret = std::clamp<int>(m_iCaret, 0, static_cast<int>(s.size()));
    s.insert(static_cast<size_t>(m_iCaret), add);
    m_iCaret += static_cast<int>(add.size());
    return true;
}

void CEditUI::NotifyChanged() {
    Invalidate();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    }
}

void CEditUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent != nullptr) {
            m_pParent->DoEvent(event);
        } else {
            CLabelUI::DoEvent(event);
        }
        return;
    }
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            m_bFocused = true;
            m_iCaret = m_sText.GetLength();
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            m_bSelectAll = false;
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                m_uButtonState |= UISTATE_CAPTURED;
                m_iCaret = m_sText.GetLength();
                m_bSelectAll = (event.Type == UIEVENT_DBLCLICK && !m_sText.IsEmpty());
            }
            return;
        case UIEVENT_BUTTONUP:
            m_uButtonState &= ~UISTATE_CAPTURED;
            return;
        case UIEVENT_MOUSEMOVE:
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHover(this, m_uButtonState, event.Type);
            return;
        case UIEVENT_CHAR:
            if (IsEnabled() && !m_bReadOnly && event.chKey >= 0x20 && event.chKey != 0x7F) {
                if (InsertText(std::wstring(1, event.chKey))) {
                    NotifyChanged();
                }
            }
            return;
        case UIEVENT_KEYDOWN: {
            if (!IsEnabled()) {
                return;
            }
            std::wstring& s = m_sText.str();
            m_iCaret = std::clamp<int>(m_iCaret, 0, static_cast<int>(s.size()));
            // Backspace and Delete take the whole text while all of it is selected.
            const auto eraseAllSelected = [&] {
                if (!m_bSelectAll || s.empty()) {
                    return false;
                }
                s.clear();
                m_iCaret = 0;
                m_bSelectAll = false;
                NotifyChanged();
                return true;
            };
            switch (event.chKey) {
                case VK_RETURN:
                    if (m_pManager != nullptr) {
                        m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
                    }
                    return;
                case VK_BACK:
                    if (m_bReadOnly) {
                        return;
                    }
                    if (!eraseAllSelected() && m_iCaret > 0) {
                        s.erase(static_cast<size_t>(m_iCaret - 1), 1);
                        --m_iCaret;
                        NotifyChanged();
                    }
                    return;
                case VK_DELETE:
                    if (m_bReadOnly) {
                        return;
                    }
                    if (!eraseAllSelected() && m_iCaret < static_cast<int>(s.size())) {
                        s.erase(static_cast<size_t>(m_iCaret), 1);
                        NotifyChanged();
                    }
                    return;
                case VK_LEFT:
                    m_bSelectAll = false;
                    m_iCaret = std::max(0, m_iCaret - 1);
                    return;
                case VK_RIGHT:
                    m_bSelectAll = false;
                    m_iCaret = std::min(static_cast<int>(s.size()), m_iCaret + 1);
                    return;
                case VK_HOME:
                    m_bSelectAll = false;
                    m_iCaret = 0;
                    return;
                case VK_END:
                    m_bSelectAll = false;
                    m_iCaret = static_cast<int>(s.size());
                    return;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    constexpr attr::Setter<CEditUI> setMin = [](CEditUI& c, LPCTSTR v) {
        c.SetMinValue(attr::ParseInt(v));
    };
    constexpr attr::Setter<CEditUI> setMax = [](CEditUI& c, LPCTSTR v) {
        c.SetMaxValue(attr::ParseInt(v));
    };
    static const attr::Table<CEditUI> table = {
        {L"readonly", [](CEditUI& c, LPCTSTR v) { c.SetReadOnly(attr::ParseBool(v)); }},
        {L"numberonly", [](CEditUI& c, LPCTSTR v) { c.SetNumberOnly(attr::ParseBool(v)); }},
        {L"password", [](CEditUI& c, LPCTSTR v) { c.SetPasswordMode(attr::ParseBool(v)); }},
        {L"passwordchar", [](CEditUI& c, LPCTSTR v) { c.m_cPasswordChar = *v != 0 ? *v : L'*'; }},
        {L"maxchar",
         [](CEditUI& c, LPCTSTR v) {
             c.SetMaxChar(static_cast<UINT>(std::max(0, attr::ParseInt(v))));
         }},
        {L"minvalue", setMin},
        {L"minnumber", setMin},
        {L"maxvalue", setMax},
        {L"maxnumber", setMax},
        {L"tipvalue", [](CEditUI& c, LPCTSTR v) { c.SetTipValue(v); }},
        {L"tipvaluecolor",
         [](CEditUI& c, LPCTSTR v) { c.m_dwTipValueColor = attr::ParseColor(v); }},
        {L"nativebkcolor",
         [](CEditUI& c, LPCTSTR v) { c.SetNativeEditBkColor(attr::ParseColor(v)); }},
        {L"normalimage", [](CEditUI& c, LPCTSTR v) { c.m_sNormalImage = v; }},
        {L"hotimage", [](CEditUI& c, LPCTSTR v) { c.m_sHotImage = v; }},
        {L"focusedimage", [](CEditUI& c, LPCTSTR v) { c.m_sFocusedImage = v; }},
        {L"disabledimage", [](CEditUI& c, LPCTSTR v) { c.m_sDisabledImage = v; }},
    };
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CEditUI::PaintStatusImage(HDC hDC) {
    const CDuiString* img = &m_sNormalImage;
    if (!IsEnabled() && !m_sDisabledImage.IsEmpty()) {
        img = &m_sDisabledImage;
    } else if (IsFocused() && !m_sFocusedImage.IsEmpty()) {
        img = &m_sFocusedImage;
    } else if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotImage.IsEmpty()) {
        img = &m_sHotImage;
    }
    if (!img->IsEmpty()) {
        DrawImage(hDC, *img);
    }
}

void CEditUI::PaintText(HDC hDC) {
    RECT pad = GetTextPadding();
    RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
            m_rcItem.bottom - pad.bottom};
    if (m_sText.IsEmpty()) {
        if (!m_sTipValue.IsEmpty() && !IsFocused()) {
            CRenderEngine::DrawText(hDC, m_pManager, rc, m_sTipValue, m_dwTipValueColor, m_iFont,
                                    m_uTextStyle);
        }
    } else {
        CDuiString shown = m_bPasswordMode
                               ? CDuiString(std::wstring(static_cast<size_t>(m_sText.GetLength()),
                                                         m_cPasswordChar))
                               : m_sText;
        DWORD color = IsEnabled()
                          ? m_dwTextColor
                          : (m_dwDisabledTextColor != 0 ? m_dwDisabledTextColor : m_dwTextColor);
        CRenderEngine::DrawText(hDC, m_pManager, rc, shown, color != 0 ? color : 0xFF000000,
                                m_iFont, m_uTextStyle);
    }
    if (IsFocused()) {
        // The caret: a thin line after the text before it.
        CDuiString before =
            (m_bPasswordMode
                 ? CDuiString(std::wstring(static_cast<size_t>(m_iCaret), m_cPasswordChar))
                 : m_sText.Left(m_iCaret));
        SIZE sz = CRenderEngine::GetTextSize(m_pManager, before, m_iFont, DT_SINGLELINE);
        int x = std::min<int>(rc.left + sz.cx, rc.right - 1);
        RECT caret{x, rc.top + 1, x + 1, rc.bottom - 1};
        CRenderEngine::DrawColor(hDC, caret, m_dwTextColor != 0 ? m_dwTextColor : 0xFF000000);
    }
}

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"RichEdit")) {
        return static_cast<CRichEditUI*>(this);
    }
    return CEditUI::GetInterface(pstrName);
}

}  // namespace DuiLib
