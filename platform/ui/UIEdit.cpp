/*
 * A one-line edit control built on the label. It keeps the text in m_sText with a caret index and
 * an anchor index, and the span between them is the selection. Every edit path goes through
 * InsertText and DeleteSelection, so the line filter, number mode and length limit apply alike to
 * typing, pasting and SetReplaceSel. DoEvent turns mouse and key events into caret moves,
 * selections and edits, and only user edits reach NotifyChanged and its textchanged notification.
 * PaintText measures prefixes of ShownText to place the selection band and the caret, so password
 * mode masks the measuring as well as the drawing.
 */
#include "platform/ui/UIEdit.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIWindow.h"

namespace DuiLib {

namespace {
// Behind selected text: a translucent blue that reads on light and dark fields alike.
constexpr DWORD kSelectionColor = 0x803399FF;
}  // namespace

// Replaces the label's defaults: a white field, a small padding, single-line left-aligned text and
// the I-beam cursor.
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

// A disabled edit reports no flags, so it neither sets the cursor nor is reached by Tab.
UINT CEditUI::GetControlFlags() const {
    return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0;
}

// A nonzero m_uMaxChar truncates the text, while 0 leaves it unlimited. For example, max 5 turns
// "abcdefg" into "abcde" with caret and anchor both at 5. This assigns m_sText directly and sends
// no notification. It also skips the label's SetText, so no parent relayout is requested.
void CEditUI::SetText(LPCTSTR pstrText) {
    CDuiString text(pstrText);
    if (m_uMaxChar > 0 && static_cast<UINT>(text.GetLength()) > m_uMaxChar) {
        text = text.Left(static_cast<int>(m_uMaxChar));
    }
    m_sText = text;
    m_iCaret = m_iAnchor = m_sText.GetLength();
    Invalidate();
}

// Text already longer than the new limit is kept. Only later SetText calls and inserts honour the
// limit.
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

// A negative index means the end of the text, and any other value is clamped into [0, len]. With
// len 5, SetSel(2, -1) gives anchor 2 and caret 5. SetSel(7, 1) gives anchor 5 and caret 1, so the
// caret may lie before the anchor.
void CEditUI::SetSel(long nStartChar, long nEndChar) {
    const int len = m_sText.GetLength();
    auto clamp = [len](long v) {
        return v < 0 ? len : std::clamp<int>(static_cast<int>(v), 0, len);
    };
    m_iAnchor = clamp(nStartChar);
    m_iCaret = clamp(nEndChar);
    Invalidate();
}

void CEditUI::SetSelAll() {
    SetSel(0, -1);
}

void CEditUI::SetReplaceSel(LPCTSTR lpszReplace) {
    if (InsertText(lpszReplace != nullptr ? lpszReplace : L"")) {
        Invalidate();
    }
}

// Caret and anchor can be in either order, so the start is the smaller one and the length is their
// distance.
int CEditUI::GetSelStart() const {
    return std::min(m_iCaret, m_iAnchor);
}

int CEditUI::GetSelLength() const {
    return std::abs(m_iCaret - m_iAnchor);
}

CDuiString CEditUI::GetSelText() const {
    return m_sText.Mid(GetSelStart(), GetSelLength());
}

// The range is clamped to the text so that erase never runs past its end. Caret and anchor
// collapse to the start even when nothing was removed.
bool CEditUI::DeleteSelection() {
    std::wstring& s = m_sText.str();
    const int len = static_cast<int>(s.size());
    const int from = std::clamp(GetSelStart(), 0, len);
    const int count = std::clamp(GetSelLength(), 0, len - from);
    m_iCaret = m_iAnchor = from;
    if (count == 0) {
        return false;
    }
    s.erase(static_cast<size_t>(from), static_cast<size_t>(count));
    return true;
}

// The filter stops at the first CR or LF and drops control characters and DEL. In number mode it
// also drops everything but ASCII digits, so "12a\n34" becomes "12".
bool CEditUI::InsertText(const std::wstring& text) {
    std::wstring add;
    for (wchar_t ch : text) {
        // One line: a pasted line break ends what is taken.
        if (ch == L'\r' || ch == L'\n') {
            break;
        }
        if (ch < 0x20 || ch == 0x7F || (m_bNumberOnly && !(ch >= L'0' && ch <= L'9'))) {
            continue;
        }
        add += ch;
    }
    // The selection goes before the limit is checked, so freed space counts as room. Take max 5
    // and "abcde" with "bc" selected, then paste "xyz". Deleting leaves "ade" and a room of 2, so
    // "xy" goes in at index 1. The result is "axyde" with the caret at 3.
    const bool removed = DeleteSelection();
    std::wstring& s = m_sText.str();
    if (m_uMaxChar > 0) {
        size_t room = s.size() >= m_uMaxChar ? 0 : m_uMaxChar - s.size();
        if (add.size() > room) {
            add.resize(room);
        }
    }
    if (add.empty()) {
        // A pure deletion, such as filtered-away text pasted over a selection, still reports a
        // change.
        return removed;
    }
    m_iCaret = std::clamp<int>(m_iCaret, 0, static_cast<int>(s.size()));
    s.insert(static_cast<size_t>(m_iCaret), add);
    m_iCaret += static_cast<int>(add.size());
    m_iAnchor = m_iCaret;
    return true;
}

// Repaints the control and sends textchanged. Without a manager it only repaints.
void CEditUI::NotifyChanged() {
    Invalidate();
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    }
}

// Clamping keeps Left at 0 and Right at the end in place.
void CEditUI::MoveCaret(int to, bool extend) {
    m_iCaret = std::clamp(to, 0, m_sText.GetLength());
    if (!extend) {
        m_iAnchor = m_iCaret;
    }
    Invalidate();
}

// This is the item rect less the DPI-scaled padding. Drawing and hit-testing share it, so clicks
// land where the characters appear.
RECT CEditUI::TextRect() const {
    RECT pad = GetTextPadding();
    return RECT{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
                m_rcItem.bottom - pad.bottom};
}

// Password mode puts one mask character in place of each real one. Lengths are kept, so caret
// indices mean the same in both forms.
CDuiString CEditUI::ShownText() const {
    return m_bPasswordMode
               ? CDuiString(std::wstring(static_cast<size_t>(m_sText.GetLength()), m_cPasswordChar))
               : m_sText;
}

// Measures each prefix and keeps the boundary whose width is nearest to x, stopping at the first
// prefix wider than x. With widths 7, 14 and 21 and x = 10, prefix 1 gives distance 3. Prefix 2
// gives distance 4, is wider than x and stops the loop, so the result is 1. A point left of the
// text gives 0.
int CEditUI::CaretFromPoint(POINT pt) {
    const CDuiString shown = ShownText();
    const int x = pt.x - TextRect().left;
    int best = 0;
    int bestDistance = std::abs(x);
    for (int i = 1; i <= shown.GetLength(); ++i) {
        const int w =
            CRenderEngine::GetTextSize(m_pManager, shown.Left(i), m_iFont, DT_SINGLELINE).cx;
        if (std::abs(x - w) < bestDistance) {
            best = i;
            bestDistance = std::abs(x - w);
        }
        if (w > x) {
            break;
        }
    }
    return best;
}

// C and X return true even when nothing was copied, so those keys go no further. Password mode
// copies nothing. A read-only edit copies on cut but keeps its text. Paste goes through
// InsertText, so only the first line is taken, filtered and cut to the limit.
bool CEditUI::HandleShortcut(wchar_t key) {
    switch (key) {
        case L'A':
            SetSelAll();
            return true;
        case L'C':
            if (!m_bPasswordMode && GetSelLength() > 0) {
                SetClipboardText(GetSelText());
            }
            return true;
        case L'X':
            if (!m_bPasswordMode && GetSelLength() > 0) {
                SetClipboardText(GetSelText());
                if (!m_bReadOnly && DeleteSelection()) {
                    NotifyChanged();
                }
            }
            return true;
        case L'V':
            if (!m_bReadOnly && InsertText(GetClipboardText().str())) {
                NotifyChanged();
            }
            return true;
        default:
            return false;
    }
}

void CEditUI::DoEvent(TEventUI& event) {
    // When the mouse is disabled, mouse events go to the parent, or to the label when there is no
    // parent.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent != nullptr) {
            m_pParent->DoEvent(event);
        } else {
            CLabelUI::DoEvent(event);
        }
        return;
    }
    // Shift makes clicks, arrows, Home and End extend the selection from its anchor.
    const bool shift = (GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) != 0;
    const bool ctrl = (GetKeyState(static_cast<int>(VK_CONTROL)) & 0x8000) != 0;
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            m_bFocused = true;
            // Tabbing or clicking in puts the caret at the end (a click moves it next).
            m_iCaret = m_iAnchor = m_sText.GetLength();
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            // Collapses the selection onto the caret.
            m_iAnchor = m_iCaret;
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                // Capture makes the mouse moves that follow drag-select from the anchor. A
                // Shift-click extends the selection from the existing anchor.
                m_uButtonState |= UISTATE_CAPTURED;
                MoveCaret(CaretFromPoint(event.ptMouse), shift);
            }
            return;
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                // Selecting all sets the anchor to 0, so a drag while captured then reshapes the
                // selection from the start.
                m_uButtonState |= UISTATE_CAPTURED;
                SetSelAll();
            }
            return;
        case UIEVENT_BUTTONUP:
            m_uButtonState &= ~UISTATE_CAPTURED;
            return;
        case UIEVENT_MOUSEMOVE:
            // Dragging with the button held selects.
            if ((m_uButtonState & UISTATE_CAPTURED) != 0 && IsEnabled()) {
                const int to = CaretFromPoint(event.ptMouse);
                // The control repaints only when the nearest boundary actually changed.
                if (to != m_iCaret) {
                    MoveCaret(to, true);
                }
            }
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackHover(this, m_uButtonState, event.Type);
            return;
        case UIEVENT_CHAR:
            // Control characters and DEL are ignored here. Backspace and Delete are handled under
            // KEYDOWN.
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
            const int len = m_sText.GetLength();
            // Caret and anchor are clamped first, so the erases and moves below stay inside the
            // text.
            m_iCaret = std::clamp(m_iCaret, 0, len);
            m_iAnchor = std::clamp(m_iAnchor, 0, len);
            // Ctrl with A, C, X or V ends here. Other Ctrl combinations fall through, so Ctrl+Left
            // moves one character like Left.
            if (ctrl && HandleShortcut(static_cast<wchar_t>(event.chKey))) {
                return;
            }
            switch (event.chKey) {
                case VK_RETURN: {
                    // Enter takes the value as leaving the edit does. A control removed while
                    // the window handles a message is deleted only once that is over, and so is
                    // the window's manager: both are still there after the notification.
                    CPaintManagerUI* pm = m_pManager;
                    if (pm != nullptr) {
                        pm->SendNotify(this, DUI_MSGTYPE_RETURN);
                        if (pm->GetFocus() == this) {
                            pm->SetFocus(nullptr);
                        }
                    }
                    return;
                }
                case VK_BACK:
                case VK_DELETE: {
                    if (m_bReadOnly) {
                        return;
                    }
                    // An existing selection is removed first. Otherwise Backspace erases the
                    // character before the caret and Delete the one after it. In "abc" with the
                    // caret at 1, Backspace gives "bc" with the caret at 0, and Delete gives "ac"
                    // with the caret at 1. At the start or the end nothing changes and no
                    // notification is sent.
                    bool changed = DeleteSelection();
                    std::wstring& s = m_sText.str();
                    if (!changed && event.chKey == VK_BACK && m_iCaret > 0) {
                        s.erase(static_cast<size_t>(m_iCaret - 1), 1);
                        m_iAnchor = --m_iCaret;
                        changed = true;
                    } else if (!changed && event.chKey == VK_DELETE &&
                               m_iCaret < static_cast<int>(s.size())) {
                        s.erase(static_cast<size_t>(m_iCaret), 1);
                        changed = true;
                    }
                    if (changed) {
                        NotifyChanged();
                    }
                    return;
                }
                case VK_LEFT:
                    // Without Shift an arrow drops the selection at its own side.
                    if (!shift && GetSelLength() > 0) {
                        MoveCaret(GetSelStart(), false);
                    } else {
                        MoveCaret(m_iCaret - 1, shift);
                    }
                    return;
                case VK_RIGHT:
                    // Without Shift, a selection from 1 to 4 collapses to 4 here, as Left
                    // collapses it to 1.
                    if (!shift && GetSelLength() > 0) {
                        MoveCaret(GetSelStart() + GetSelLength(), false);
                    } else {
                        MoveCaret(m_iCaret + 1, shift);
                    }
                    return;
                case VK_HOME:
                    MoveCaret(0, shift);
                    return;
                case VK_END:
                    // len was read before the key was handled, and that is the current end of the
                    // text.
                    MoveCaret(len, shift);
                    return;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    // Keys and events not handled above reach the label.
    CLabelUI::DoEvent(event);
}

// The table is built once and shared. minnumber and maxnumber are aliases of minvalue and
// maxvalue. An empty passwordchar falls back to '*'. A negative maxchar becomes 0, which removes
// the limit. Names not in the table go to the label.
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

// The order of preference is disabled, focused, hot, then normal. A state whose image is empty
// falls through to the next check.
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
    RECT rc = TextRect();
    // The tip shows only while the text is empty and the edit is unfocused.
    if (m_sText.IsEmpty()) {
        if (!m_sTipValue.IsEmpty() && !IsFocused()) {
            CRenderEngine::DrawText(hDC, m_pManager, rc, m_sTipValue, m_dwTipValueColor, m_iFont,
                                    m_uTextStyle);
        }
    } else {
        const CDuiString shown = ShownText();
        // The selection band is painted only while focused. It is drawn before the text so it sits
        // behind the glyphs, and its edges are clipped to the text rect's right side.
        const int selLength = IsFocused() ? GetSelLength() : 0;
        if (selLength > 0) {
            // The selection: a band behind the selected characters.
            const int from = GetSelStart();
            const int x0 =
                CRenderEngine::GetTextSize(m_pManager, shown.Left(from), m_iFont, DT_SINGLELINE).cx;
            const int x1 = CRenderEngine::GetTextSize(m_pManager, shown.Left(from + selLength),
                                                      m_iFont, DT_SINGLELINE)
                               .cx;
            RECT band{std::min<int>(rc.left + x0, rc.right), rc.top + 1,
                      std::min<int>(rc.left + x1, rc.right), rc.bottom - 1};
            CRenderEngine::DrawColor(hDC, band, kSelectionColor);
        }
        // The disabled colour is used when one is set. A colour of 0 means unset and paints opaque
        // black.
        DWORD color = IsEnabled()
                          ? m_dwTextColor
                          : (m_dwDisabledTextColor != 0 ? m_dwDisabledTextColor : m_dwTextColor);
        CRenderEngine::DrawText(hDC, m_pManager, rc, shown, color != 0 ? color : 0xFF000000,
                                m_iFont, m_uTextStyle);
    }
    if (IsFocused()) {
        // The caret: a thin line after the text before it.
        SIZE sz = CRenderEngine::GetTextSize(m_pManager, ShownText().Left(m_iCaret), m_iFont,
                                             DT_SINGLELINE);
        // Clamped to one pixel inside the right edge, so the caret stays visible at the end of
        // text that overflows.
        int x = std::min<int>(rc.left + sz.cx, rc.right - 1);
        RECT caret{x, rc.top + 1, x + 1, rc.bottom - 1};
        CRenderEngine::DrawColor(hDC, caret, m_dwTextColor != 0 ? m_dwTextColor : 0xFF000000);
    }
}

// Answers "RichEdit" itself and hands every other name to the edit.
LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"RichEdit")) {
        return static_cast<CRichEditUI*>(this);
    }
    return CEditUI::GetInterface(pstrName);
}

}  // namespace DuiLib
