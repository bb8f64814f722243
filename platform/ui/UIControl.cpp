/*
 * Implements the base control. It stores the fields for look, layout and state, and turns each
 * change into either a repaint request (Invalidate) or a re-layout request
 * (NeedParentUpdate/NeedUpdate) sent to the owning paint manager. Size getters scale the stored
 * logical values through the manager's DPI object, so a value read back can differ from the value
 * set once a manager is attached. Skin text reaches the setters through SetAttribute's name table,
 * where the "style" entry can pull in a whole named attribute list. Painting goes through DoPaint,
 * which clips to the dirty rectangle and runs the Paint* steps in a fixed order, background first
 * and border last. SetManager must come before Init, and Init runs DoInit at most once per
 * control.
 */
#include "platform/ui/UIControl.h"

#include <algorithm>
#include <cwchar>

#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIResource.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

// Tells the manager to drop every pointer it keeps to this control; a control that never joined a
// manager has nothing to reap.
CControlUI::~CControlUI() {
    if (m_pManager != nullptr) {
        m_pManager->ReapObjects(this);
    }
}

// Answers only the exact name "Control", and a null name yields null. Derived classes test their
// own name first and fall back here, so a query walks up the class chain.
LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"Control") == 0) {
        return this;
    }
    return nullptr;
}

// Derived Activate overrides call this check before notifying. A control that is disabled, or
// hidden by itself or by a container above, does nothing.
bool CControlUI::Activate() {
    return IsVisible() && IsEnabled();
}

// Moving to a different manager first ends hover and reaps the control from the old one, so the
// old manager keeps no pointer to it. Attaching again to the same manager leaves its registrations
// alone. Init runs only when bInit is set and a manager is given, and Init's guard stops repeated
// attachments from rerunning DoInit.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    if (m_pManager != nullptr && m_pManager != pManager) {
        m_pManager->EndHover(this);
        m_pManager->ReapObjects(this);
    }
    m_pManager = pManager;
    m_pParent = pParent;
    if (bInit && m_pManager != nullptr) {
        Init();
    }
}

// With the resource flag on, m_sText is a key looked up in the resource manager. An empty key, or
// a lookup that returns null, falls back to the stored text itself.
CDuiString CControlUI::GetText() const {
    if (!m_bResourceText || m_sText.IsEmpty()) {
        return m_sText;
    }
    LPCTSTR text = CResourceManager::GetInstance()->GetText(m_sText);
    return text != nullptr ? CDuiString(text) : m_sText;
}

void CControlUI::SetText(LPCTSTR pstrText) {
    CDuiString text(pstrText);
    // Setting equal text returns early, so repeated sets cause no repaint.
    if (m_sText == text) {
        return;
    }
    m_sText = text;
    Invalidate();
}

void CControlUI::SetResourceText(bool bResource) {
    if (m_bResourceText == bResource) {
        return;
    }
    m_bResourceText = bResource;
    Invalidate();
}

// This setter and the ones below it repaint only when the value actually changes.
void CControlUI::SetBkColor(DWORD c) {
    if (m_dwBackColor != c) {
        m_dwBackColor = c;
        Invalidate();
    }
}
void CControlUI::SetBkColor2(DWORD c) {
    if (m_dwBackColor2 != c) {
        m_dwBackColor2 = c;
        Invalidate();
    }
}
void CControlUI::SetBkImage(LPCTSTR s) {
    if (m_sBkImage != CDuiString(s)) {
        m_sBkImage = s;
        Invalidate();
    }
}
void CControlUI::SetForeImage(LPCTSTR s) {
    if (m_sForeImage != CDuiString(s)) {
        m_sForeImage = s;
        Invalidate();
    }
}
void CControlUI::SetForeColor(DWORD c) {
    if (m_dwForeColor != c) {
        m_dwForeColor = c;
        Invalidate();
    }
}
void CControlUI::SetBorderColor(DWORD c) {
    if (m_dwBorderColor != c) {
        m_dwBorderColor = c;
        Invalidate();
    }
}
void CControlUI::SetFocusBorderColor(DWORD c) {
    if (m_dwFocusBorderColor != c) {
        m_dwFocusBorderColor = c;
        Invalidate();
    }
}
// The width is stored as a logical value and scaled on every read through Scale, so painting
// always uses the current DPI.
int CControlUI::GetBorderSize() const {
    return Scale(m_nBorderSize);
}
void CControlUI::SetBorderSize(int n) {
    if (m_nBorderSize != n) {
        m_nBorderSize = n;
        Invalidate();
    }
}
// Unlike the other look setters, this one repaints even when the size is unchanged.
void CControlUI::SetBorderRound(SIZE cxy) {
    m_cxyBorderRound = cxy;
    Invalidate();
}

bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
    // A control's own image strings are few and fixed: their parsed form is kept by the paint
    // manager, so a repaint does not take the string apart again.
    if (m_pManager != nullptr && pStrModify == nullptr && pStrImage != nullptr && *pStrImage != 0) {
        return CRenderEngine::DrawImage(hDC, m_pManager, m_rcItem, m_rcPaint,
                                        m_pManager->GetDrawInfo(pStrImage));
    }
    // Any other case (no manager, a modifier string, or a null or empty image) parses the string
    // for this one draw. m_rcPaint is the clip set by the current DoPaint.
    return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage,
                                          pStrModify);
}

// Without a manager there is no DPI object, so the logical value is returned unchanged.
int CControlUI::Scale(int logical) const {
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(logical) : logical;
}

// Gives the position relative to the parent's top-left corner. For example, item {110,40,210,70}
// under a parent at {100,20,...} gives {10,20,110,50}. With no parent, the absolute rectangle is
// returned.
RECT CControlUI::GetRelativePos() const {
    RECT rc = m_rcItem;
    if (m_pParent != nullptr) {
        const RECT& p = m_pParent->GetPos();
        rc.left -= p.left;
        rc.right -= p.left;
        rc.top -= p.top;
        rc.bottom -= p.top;
    }
    return rc;
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // An inverted rectangle is collapsed to zero width or height, keeping left and top; for
    // example {50,0,30,10} becomes {50,0,50,10}.
    if (rc.right < rc.left) {
        rc.right = rc.left;
    }
    if (rc.bottom < rc.top) {
        rc.bottom = rc.top;
    }
    // A control that moves or changes size is repainted where it was and where it is; a layout
    // pass that leaves it in place repaints nothing.
    const bool moved = rc.left != m_rcItem.left || rc.top != m_rcItem.top ||
                       rc.right != m_rcItem.right || rc.bottom != m_rcItem.bottom;
    if (bNeedInvalidate || moved) {
        // This first repaint covers the old rectangle, because m_rcItem has not changed yet.
        Invalidate();
    }
    m_rcItem = rc;
    // Layout has now placed the control, so its pending-update flag is cleared.
    m_bUpdateNeeded = false;
    if (bNeedInvalidate || moved) {
        // This second repaint covers the new rectangle.
        Invalidate();
    }
}

RECT CControlUI::GetPadding() const {
    if (m_pManager == nullptr) {
        return m_rcPadding;
    }
    // Padding is stored logical and returned scaled to the manager's DPI.
    return m_pManager->GetDPIObj()->Scale(m_rcPadding);
}
void CControlUI::SetPadding(RECT rc) {
    // Padding, offset and size limits change how the parent arranges its children, so these
    // setters ask the parent to re-layout rather than only repaint.
    m_rcPadding = rc;
    NeedParentUpdate();
}
SIZE CControlUI::GetFixedXY() const {
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(m_cXY) : m_cXY;
}
void CControlUI::SetFixedXY(SIZE sz) {
    m_cXY = sz;
    NeedParentUpdate();
}
// The float rectangle sets both the offset and the fixed size, in logical units. For example,
// {10,20,110,50} gives XY {10,20} and size {100,30}.
void CControlUI::SetFloatPos(RECT rc) {
    m_rcFloat = rc;
    m_cXY = SIZE{rc.left, rc.top};
    m_cxyFixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const {
    return Scale(m_cxyFixed.cx);
}
void CControlUI::SetFixedWidth(int cx) {
    // A negative width is rejected and an equal width is skipped, so neither triggers a re-layout.
    if (cx < 0 || m_cxyFixed.cx == cx) {
        return;
    }
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const {
    return Scale(m_cxyFixed.cy);
}
void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0 || m_cxyFixed.cy == cy) {
        return;
    }
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}
int CControlUI::GetMinWidth() const {
    return Scale(m_cxyMin.cx);
}
void CControlUI::SetMinWidth(int cx) {
    // A negative limit is ignored. Unlike the fixed-size setters, an equal value still triggers a
    // parent update.
    if (cx >= 0) {
        m_cxyMin.cx = cx;
        NeedParentUpdate();
    }
}
int CControlUI::GetMaxWidth() const {
    return Scale(m_cxyMax.cx);
}
void CControlUI::SetMaxWidth(int cx) {
    if (cx >= 0) {
        m_cxyMax.cx = cx;
        NeedParentUpdate();
    }
}
int CControlUI::GetMinHeight() const {
    return Scale(m_cxyMin.cy);
}
void CControlUI::SetMinHeight(int cy) {
    if (cy >= 0) {
        m_cxyMin.cy = cy;
        NeedParentUpdate();
    }
}
int CControlUI::GetMaxHeight() const {
    return Scale(m_cxyMax.cy);
}
void CControlUI::SetMaxHeight(int cy) {
    if (cy >= 0) {
        m_cxyMax.cy = cy;
        NeedParentUpdate();
    }
}
// The base estimate ignores the available space and answers the scaled fixed size, which is 0 on
// each axis that is not fixed.
SIZE CControlUI::EstimateSize(SIZE) {
    return SIZE{GetFixedWidth(), GetFixedHeight()};
}
void CControlUI::SetFloat(bool bFloat) {
    if (m_bFloat != bFloat) {
        m_bFloat = bFloat;
        NeedParentUpdate();
    }
}

CDuiString CControlUI::GetToolTip() const {
    // Looked up in the resource manager like the text; an empty key or a null lookup gives the raw
    // tooltip.
    if (m_bResourceText && !m_sToolTip.IsEmpty()) {
        LPCTSTR text = CResourceManager::GetInstance()->GetText(m_sToolTip);
        if (text != nullptr) {
            return text;
        }
    }
    return m_sToolTip;
}

void CControlUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) {
        return;
    }
    // Visibility is measured before and after the change because effective visibility also depends
    // on the flag that containers set.
    bool wasVisible = IsVisible();
    m_bVisible = bVisible;
    // Focus is dropped only when this control had it and is now effectively hidden.
    if (m_bFocused && !IsVisible() && m_pManager != nullptr) {
        m_pManager->SetFocus(nullptr);
    }
    // A parent update is requested only when effective visibility actually changes, so hiding a
    // control whose container is already hidden causes no re-layout.
    if (IsVisible() != wasVisible) {
        NeedParentUpdate();
    }
}

// Containers call this to pass their visibility down. It requests no layout or repaint; it only
// clears the manager's focus when this control holds it.
void CControlUI::SetInternVisible(bool bVisible) {
    m_bInternVisible = bVisible;
    if (!bVisible && m_bFocused && m_pManager != nullptr && m_pManager->GetFocus() == this) {
        m_pManager->SetFocus(nullptr);
    }
}

void CControlUI::SetEnabled(bool bEnable) {
    if (m_bEnabled == bEnable) {
        return;
    }
    m_bEnabled = bEnable;
    Invalidate();
}

void CControlUI::SetFocus() {
    if (m_pManager != nullptr) {
        m_pManager->SetFocus(this);
    }
}

// An empty virtual-window name is inherited from the nearest ancestor that has one; with none, the
// result is empty.
CDuiString CControlUI::GetVirtualWnd() const {
    if (!m_sVirtualWnd.IsEmpty()) {
        return m_sVirtualWnd;
    }
    return m_pParent != nullptr ? m_pParent->GetVirtualWnd() : CDuiString();
}

// The filters run in the order visible, enabled, hit test, and only a control that passes every
// requested filter reaches Proc. With UIFIND_HITTEST, pData must point to a POINT, and controls
// with mouse input off are skipped.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) {
        return nullptr;
    }
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) {
        return nullptr;
    }
    if ((uFlags & UIFIND_HITTEST) != 0 &&
        (!m_bMouseEnabled || !PtInRect(m_rcItem, *static_cast<const POINT*>(pData)))) {
        return nullptr;
    }
    return Proc(this, pData);
}

CControlUI* CControlUI::GetOwnerPage() const {
    // The search starts at the parent, so a page root is never its own owner page.
    for (CControlUI* p = m_pParent; p != nullptr; p = p->m_pParent) {
        if (p->m_bPageRoot) {
            return p;
        }
    }
    return nullptr;
}

void CControlUI::Invalidate() {
    // The serial is bumped even without a manager or while hidden, so a cached picture still
    // learns of the change.
    ++m_uPaintSerial;
    if (m_pManager == nullptr) {
        return;
    }
    // The thread check comes before the visibility test, so a call from another thread is caught
    // even on a hidden control.
    m_pManager->CheckPaintThread(this, "Invalidate");
    if (!IsVisible()) {
        return;
    }
    m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
    if (m_pManager != nullptr) {
        m_pManager->CheckPaintThread(this, "NeedUpdate");
    }
    // A hidden control neither marks itself nor repaints.
    if (!IsVisible()) {
        return;
    }
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager != nullptr) {
        m_pManager->NeedUpdate();
    }
}

// The parent is marked, not the control, because a change in this control's size or place can move
// its siblings. A control without a parent marks itself instead. The manager is asked for an
// update in both cases.
void CControlUI::NeedParentUpdate() {
    if (m_pParent != nullptr) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    if (m_pManager != nullptr) {
        m_pManager->NeedUpdate();
    }
}

void CControlUI::Init() {
    // Makes Init idempotent: DoInit runs only on the first call.
    if (m_bInited) {
        return;
    }
    m_bInited = true;
    DoInit();
}

void CControlUI::Event(TEventUI& event) {
    DoEvent(event);
}

// Focus events only update the flag and repaint, which serves the focus border and focused images.
// A context menu becomes a notification when the control uses menus. Otherwise the menu event,
// like the wheel, goes to the parent, which applies the same rule, so it climbs until a control
// takes it or the root is reached.
void CControlUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_CONTEXTMENU) {
        if (IsContextMenuUsed() && m_pManager != nullptr) {
            m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
            return;
        }
    }
    // Events a control does not use go to its parent (wheel over a list row scrolls the list).
    if (m_pParent != nullptr &&
        (event.Type == UIEVENT_SCROLLWHEEL || event.Type == UIEVENT_CONTEXTMENU)) {
        m_pParent->DoEvent(event);
    }
}

void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    using C = CControlUI;
    // "bkcolor" and "bkcolor1" share this setter, so either name sets the first background colour.
    constexpr attr::Setter<C> setBkColor = [](C& c, LPCTSTR v) {
        c.SetBkColor(attr::ParseColor(v));
    };
    // The table is built once, on the first call; each entry takes the control and the raw value
    // string.
    static const attr::Table<C> table = {
        {L"pos", [](C& c, LPCTSTR v) { c.SetFloatPos(attr::ParseRect(v)); }},
        {L"padding", [](C& c, LPCTSTR v) { c.SetPadding(attr::ParseRect(v)); }},
        {L"bkcolor", setBkColor},
        {L"bkcolor1", setBkColor},
        {L"bkcolor2", [](C& c, LPCTSTR v) { c.SetBkColor2(attr::ParseColor(v)); }},
        {L"bordercolor", [](C& c, LPCTSTR v) { c.SetBorderColor(attr::ParseColor(v)); }},
        {L"focusbordercolor", [](C& c, LPCTSTR v) { c.SetFocusBorderColor(attr::ParseColor(v)); }},
        {L"forecolor", [](C& c, LPCTSTR v) { c.SetForeColor(attr::ParseColor(v)); }},
        {L"bordersize", [](C& c, LPCTSTR v) { c.SetBorderSize(attr::ParseInt(v)); }},
        {L"borderround", [](C& c, LPCTSTR v) { c.SetBorderRound(attr::ParseSize(v)); }},
        {L"bkimage", [](C& c, LPCTSTR v) { c.SetBkImage(v); }},
        {L"foreimage", [](C& c, LPCTSTR v) { c.SetForeImage(v); }},
        {L"width", [](C& c, LPCTSTR v) { c.SetFixedWidth(attr::ParseInt(v)); }},
        {L"height", [](C& c, LPCTSTR v) { c.SetFixedHeight(attr::ParseInt(v)); }},
        {L"minwidth", [](C& c, LPCTSTR v) { c.SetMinWidth(attr::ParseInt(v)); }},
        {L"minheight", [](C& c, LPCTSTR v) { c.SetMinHeight(attr::ParseInt(v)); }},
        {L"maxwidth", [](C& c, LPCTSTR v) { c.SetMaxWidth(attr::ParseInt(v)); }},
        {L"maxheight", [](C& c, LPCTSTR v) { c.SetMaxHeight(attr::ParseInt(v)); }},
        {L"name", [](C& c, LPCTSTR v) { c.SetName(v); }},
        {L"text", [](C& c, LPCTSTR v) { c.SetText(v); }},
        {L"resourcetext", [](C& c, LPCTSTR v) { c.SetResourceText(attr::ParseBool(v)); }},
        {L"tooltip", [](C& c, LPCTSTR v) { c.SetToolTip(v); }},
        {L"userdata", [](C& c, LPCTSTR v) { c.SetUserData(v); }},
        {L"cursor",
         [](C& c, LPCTSTR v) {
             UICursor cursor;
             // An unknown cursor name leaves the current cursor unchanged.
             if (ParseCursorName(v, &cursor)) {
                 c.SetCursor(cursor);
             }
         }},
        {L"tag", [](C& c, LPCTSTR v) { c.SetTag(static_cast<UINT_PTR>(attr::ParseInt(v))); }},
        {L"enabled", [](C& c, LPCTSTR v) { c.SetEnabled(attr::ParseBool(v)); }},
        {L"mouse", [](C& c, LPCTSTR v) { c.SetMouseEnabled(attr::ParseBool(v)); }},
        {L"keyboard", [](C& c, LPCTSTR v) { c.SetKeyboardEnabled(attr::ParseBool(v)); }},
        {L"visible", [](C& c, LPCTSTR v) { c.SetVisible(attr::ParseBool(v)); }},
        {L"float", [](C& c, LPCTSTR v) { c.SetFloat(attr::ParseBool(v)); }},
        {L"menu", [](C& c, LPCTSTR v) { c.SetContextMenuUsed(attr::ParseBool(v)); }},
        {L"virtualwnd", [](C& c, LPCTSTR v) { c.SetVirtualWnd(v); }},
        {L"pageroot", [](C& c, LPCTSTR v) { c.SetPageRoot(attr::ParseBool(v)); }},
        {L"style",
         [](C& c, LPCTSTR v) {
             // The style name is stored even when no style of that name is found.
             c.m_sStyle = v;
             // A control made by code may get its style before it joins a window: then any
             // window's style (or a shared one) of that name serves.
             CDuiString style;
             if (c.m_pManager != nullptr) {
                 style = c.m_pManager->GetStyle(v);
             } else {
                 // The first manager that has a non-empty style of that name wins, in the order
                 // GetPaintManagers lists them.
                 for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
                     style = pm->GetStyle(v);
                     if (!style.IsEmpty()) {
                         break;
                     }
                 }
             }
             // A style may name other styles, but a style that leads back to itself must not
             // recurse without end.
             static thread_local int depth = 0;
             // Nesting is capped at 8 levels per thread, and deeper references are skipped without
             // notice. For example, a style that names itself is applied 8 times and then stops.
             if (!style.IsEmpty() && depth < 8) {
                 ++depth;
                 c.ApplyAttributeList(style);
                 --depth;
             }
         }},
    };
    // Names no class of the control knows are ignored; the strict builder hears of them.
    if (!attr::Apply(table, *this, pstrName, pstrValue)) {
        attr::MissedNames::Report(pstrName);
    }
}

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
    // The list is read from a copy of its own: a setter may change the string it came from (a
    // style, the control's own texts).
    std::wstring text(pstrList != nullptr ? pstrList : L"");
    for (const attr::ListItem& item : attr::SplitList(text)) {
        // item.name and item.value are offsets into the copy, so both pointers stay valid for the
        // whole loop.
        SetAttribute(text.c_str() + item.name, text.c_str() + item.value);
    }
    // Returns the control so calls can be chained.
    return this;
}

bool CControlUI::PaintsOpaquely(const RECT&) const {
    return false;
}

bool CControlUI::Paint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    // When the stop control is reached, painting ends here and false is returned, so the caller
    // can tell.
    if (pStopControl == this) {
        return false;
    }
    return DoPaint(hDC, rcPaint, pStopControl);
}

bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
    // m_rcPaint is set here and serves as the clip for the Paint* steps and DrawImage. A control
    // outside the dirty area draws nothing but still returns true, so painting goes on.
    if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) {
        return true;
    }
    // Save and restore bracket the clip so it does not carry over to controls painted afterwards.
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, m_rcPaint.right - m_rcPaint.left,
                    m_rcPaint.bottom - m_rcPaint.top);
    cairo_clip(hDC);
    // Order matters: each step paints over the earlier ones, so text lies over the fore image and
    // the border ends on top.
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintForeColor(hDC);
    PaintForeImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
    cairo_restore(hDC);
    return true;
}

void CControlUI::PaintBkColor(HDC hDC) {
    // Zero means unset, so the background is skipped. With a second colour set, a gradient between
    // the two is drawn instead of a flat fill.
    if (m_dwBackColor == 0) {
        return;
    }
    if (m_dwBackColor2 != 0) {
        CRenderEngine::DrawGradient(hDC, m_rcItem, m_dwBackColor, m_dwBackColor2, true);
    } else {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwBackColor);
    }
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (!m_sBkImage.IsEmpty()) {
        DrawImage(hDC, m_sBkImage);
    }
}

// Empty in the base class; controls with state images override it.
void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintForeColor(HDC hDC) {
    if (m_dwForeColor != 0) {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwForeColor);
    }
}

void CControlUI::PaintForeImage(HDC hDC) {
    if (!m_sForeImage.IsEmpty()) {
        DrawImage(hDC, m_sForeImage);
    }
}

// Empty in the base class; controls that show text override it.
void CControlUI::PaintText(HDC) {}

// The focus colour is used only while focused and only when set. A zero chosen colour, or a scaled
// size of 0 or less, draws nothing. Corner radii are scaled like the border width.
void CControlUI::PaintBorder(HDC hDC) {
    int size = GetBorderSize();
    if (size <= 0) {
        return;
    }
    DWORD color =
        (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (color == 0) {
        return;
    }
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
        CRenderEngine::DrawRoundRect(hDC, m_rcItem, Scale(m_cxyBorderRound.cx),
                                     Scale(m_cxyBorderRound.cy), size, color);
    } else {
        CRenderEngine::DrawRect(hDC, m_rcItem, size, color);
    }
}

}  // namespace DuiLib
