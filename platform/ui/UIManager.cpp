/*
 * Manages one window's tree of controls. It keeps a process-wide list of managers, scales values
 * by DPI, searches the tree, and routes focus, timers and notifications. It paints dirty areas
 * into an off-screen cairo surface, which it then hands to the window's host. Invalidate gathers
 * dirty rectangles into a region and posts one WM_PAINT. PaintFromMessage throttles paints to a
 * frame interval; PaintIfNeeded lays out (sending the window-init notify once) and takes the
 * region; PaintRects paints each rectangle either through the single opaque control covering it or
 * in merged groups through the whole tree. Timers map a control and its local id to a window timer
 * id under a mutex and are dispatched outside that lock, while removed controls are detached and
 * deleted later from a posted task that, like other posted work, checks a weak pointer and does
 * nothing once the manager is gone.
 */
#include "platform/ui/UIManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UIWindow.h"

namespace DuiLib {

namespace {

// The list of every live manager: each constructor adds itself and each destructor removes itself;
// the function-local static is created on first use.
std::vector<CPaintManagerUI*>& Managers() {
    static std::vector<CPaintManagerUI*> list;
    return list;
}

// The notifier and filter lists: each listener at most once, null never.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* p) {
    if (p == nullptr || std::find(list.begin(), list.end(), p) != list.end()) {
        return false;
    }
    list.push_back(p);
    return true;
}

// Removes the first entry equal to p and reports whether there was one; a null p is never found
// because AddOnce never stores null.
template <typename T>
bool RemoveListed(std::vector<T*>& list, T* p) {
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

// Accepts each control the walk offers and ignores the data; which controls are offered for a
// point is decided by the flags the callers pass with it.
CControlUI* FindFromPoint(CControlUI* c, LPVOID) {
    return c;
}

// Exact name match against the wide string passed as data; the first match in walk order ends the
// search.
CControlUI* FindFromName(CControlUI* c, LPVOID data) {
    const wchar_t* name = static_cast<const wchar_t*>(data);
    return c->GetName() == name ? c : nullptr;
}

// A control of the name that belongs to one page (null: the top of the tree), or that page's root.
struct PageSearch {
    LPCTSTR name;
    CControlUI* page;
};

// With page null, c == s->page never holds, so only controls owned by no page match.
CControlUI* FindInPage(CControlUI* c, LPVOID data) {
    const auto* s = static_cast<const PageSearch*>(data);
    if (c->GetName() != s->name) {
        return nullptr;
    }
    return c == s->page || c->GetOwnerPage() == s->page ? c : nullptr;
}

// Follows parent links up to the control with no parent; a null argument comes back null.
CControlUI* TopOf(CControlUI* c) {
    while (c != nullptr && c->GetParent() != nullptr) {
        c = c->GetParent();
    }
    return c;
}

// index counts matches down to the one wanted; all, when set, collects every match instead.
struct ClassSearch {
    LPCTSTR cls;
    int index;
    std::vector<CControlUI*>* all;
};

// In single mode index 2 lets the first two matches pass (2 to 1, 1 to 0) and returns the third.
// In collect mode every match returns null, so the walk never stops early and sees the whole
// subtree.
CControlUI* FindFromClass(CControlUI* c, LPVOID data) {
    auto* s = static_cast<ClassSearch*>(data);
    if (std::wcscmp(c->GetClass(), s->cls) != 0) {
        return nullptr;
    }
    if (s->all != nullptr) {
        s->all->push_back(c);
        return nullptr;
    }
    return s->index-- == 0 ? c : nullptr;
}

}  // namespace

// Zero falls back to 96, the unscaled base, so a value set here never makes ScaleBack divide by
// zero.
void CDPI::SetScale(UINT uDPI) {
    m_nDPI = uDPI == 0 ? 96 : static_cast<int>(uDPI);
}
// Rounds half away from zero in 64-bit arithmetic so large values do not overflow: 3 at 120 DPI
// gives (360+48)/96 = 4 (3.75 rounded), -3 gives (-360-48)/96 = -4, and at 96 DPI the value passes
// through untouched.
int CDPI::Scale(int iValue) const {
    if (m_nDPI == 96) {
        return iValue;
    }
    return static_cast<int>((static_cast<long long>(iValue) * m_nDPI + (iValue >= 0 ? 48 : -48)) /
                            96);
}
// The inverse, rounding to nearest for non-negative values: 5 at 144 DPI gives (480+72)/144 = 3,
// since 5*96/144 is 3.33.
int CDPI::ScaleBack(int iValue) const {
    return static_cast<int>((static_cast<long long>(iValue) * 96 + m_nDPI / 2) / m_nDPI);
}
RECT CDPI::Scale(RECT rc) const {
    return RECT{Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)};
}
SIZE CDPI::Scale(SIZE sz) const {
    return SIZE{Scale(sz.cx), Scale(sz.cy)};
}
POINT CDPI::Scale(POINT pt) const {
    return POINT{Scale(pt.x), Scale(pt.y)};
}

// Posted tasks and notify loops watch m_alive through weak pointers, which expire when this member
// is destroyed along with the manager.
CPaintManagerUI::CPaintManagerUI() : m_alive(std::make_shared<bool>(true)) {
    Managers().push_back(this);
}

// Removed from the list first so FromWindow and SetAllDPI no longer reach a manager being torn
// down.
CPaintManagerUI::~CPaintManagerUI() {
    auto& list = Managers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Timer entries are dropped before the tree goes, so a timer message arriving later finds no
    // entry and no control.
    RemoveAllTimers();
    FlushCleanup();
    // The root and every pointer into the tree are cleared before the delete, so nothing reached
    // during the tree's destruction finds half-deleted controls through this manager.
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    m_pFocus = nullptr;
    m_pEventHover = nullptr;
    m_pEventClick = nullptr;
    delete root;
    // Deleting the tree can queue more controls for cleanup; this second flush deletes them while
    // the manager still exists.
    FlushCleanup();
    if (m_surface != nullptr) {
        cairo_surface_destroy(m_surface);
    }
    if (m_dirty != nullptr) {
        cairo_region_destroy(m_dirty);
    }
    *m_alive = false;
}

// Timers, posted notifies and painting all do nothing or fall back while the window handle is
// null, so this must run before them.
void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
    m_hWndPaint = hWnd;
    // The thread that owns the window owns its controls.
    m_bThreadKnown = hWnd != nullptr && msg::IsWindowThread(hWnd);
    m_paintThread = std::this_thread::get_id();
    m_sName = pstrName;
    // A DPI other than 96 already set through SetDPI is kept; only the default takes the display's
    // value.
    if (GetWindowBackend() != nullptr && m_dpi.GetDPI() == 96) {
        m_dpi.SetScale(static_cast<UINT>(GetWindowBackend()->DisplayDpi()));
    }
}

// Runs on the calling thread, which becomes the UI thread; expects a window backend to be set, and
// installs its loop backend, if any, only for the loop's duration.
int CPaintManagerUI::MessageLoop() {
    msg::SetUiThread();
    msg::LoopBackend* lb = GetWindowBackend()->GetLoopBackend();
    if (lb != nullptr) {
        msg::SetLoopBackend(lb);
    }
    int code = msg::RunMessageLoop();
    if (lb != nullptr) {
        msg::SetLoopBackend(nullptr);
    }
    return code;
}

// Linear search through all managers; the first one painting into hWnd is returned.
CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hWnd) {
    if (hWnd == nullptr) {
        return nullptr;
    }
    for (CPaintManagerUI* pm : Managers()) {
        if (pm->GetPaintWindow() == hWnd) {
            return pm;
        }
    }
    return nullptr;
}

// Returns a copy, so callers may iterate it while managers are created or destroyed.
std::vector<CPaintManagerUI*> CPaintManagerUI::GetPaintManagers() {
    return Managers();
}

// Non-positive and unchanged values are ignored; otherwise the whole tree is marked for layout and
// the whole client area for repaint.
void CPaintManagerUI::SetDPI(int iDPI) {
    if (iDPI <= 0 || iDPI == m_dpi.GetDPI()) {
        return;
    }
    m_dpi.SetScale(static_cast<UINT>(iDPI));
    m_bUpdateNeeded = true;
    if (m_pRoot != nullptr) {
        m_pRoot->NeedUpdate();
    }
    Invalidate();
}

void CPaintManagerUI::SetAllDPI(int iDPI) {
    for (CPaintManagerUI* pm : Managers()) {
        pm->SetDPI(iDPI);
    }
}

// Drops the cached images and forces a full layout and repaint.
void CPaintManagerUI::ResetDPIAssets() {
    RemoveAllImages();
    m_bUpdateNeeded = true;
    if (m_pRoot != nullptr) {
        m_pRoot->NeedUpdate();
    }
    Invalidate();
}

// The initial size is stored in logical units and scaled on each read: 400x300 set through
// SetInitSize reads as 600x450 at 144 DPI.
SIZE CPaintManagerUI::GetInitSize() const {
    return m_dpi.Scale(m_szInitWindowSize);
}
void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInitWindowSize = SIZE{cx, cy};
}
// The client size is returned as stored, unscaled, unlike the initial size and the caption
// rectangle.
SIZE CPaintManagerUI::GetClientSize() const {
    return m_szClient;
}
RECT CPaintManagerUI::GetCaptionRect() const {
    return m_dpi.Scale(m_rcCaption);
}

// Negative sizes clamp to 0; a zero size makes Invalidate and PaintIfNeeded do nothing until a
// real size arrives.
void CPaintManagerUI::SetClientSize(int cx, int cy) {
    cx = std::max(0, cx);
    cy = std::max(0, cy);
    if (cx == m_szClient.cx && cy == m_szClient.cy) {
        return;
    }
    m_szClient = SIZE{cx, cy};
    m_bUpdateNeeded = true;
    if (m_pRoot != nullptr) {
        m_pRoot->NeedUpdate();
    }
    Invalidate();
}

// Focus, hover and click are cleared before the swap so none of them points into the outgoing
// tree.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    if (pControl == nullptr) {
        return false;
    }
    SetFocus(nullptr, false);
    m_pEventHover = nullptr;
    m_pEventClick = nullptr;
    // The old root is detached and deleted later through delayed cleanup, not within this call;
    // attaching the current root again keeps it.
    if (m_pRoot != nullptr && m_pRoot != pControl) {
        CControlUI* old = m_pRoot;
        m_pRoot = nullptr;
        AddDelayedCleanup(old);
    }
    m_pRoot = pControl;
    m_bUpdateNeeded = true;
    // m_bFirstLayout makes the next LayOutAndInit consider the window-init notify, but
    // m_bWindowInitSent stays set, so it is sent once per manager, not once per attached tree.
    m_bFirstLayout = true;
    InitControls(pControl, nullptr);
    Invalidate();
    return true;
}

// Hands the manager to the whole subtree; without an explicit parent the control keeps its own
// parent.
bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (pControl == nullptr) {
        return false;
    }
    pControl->SetManager(this, pParent != nullptr ? pParent : pControl->GetParent(), true);
    return true;
}

// Clears every reference this manager keeps to a control that is going away: focus, hover, click
// (with the mouse capture), its timers and its option-group memberships.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (pControl == nullptr) {
        return;
    }
    if (m_pFocus == pControl) {
        m_pFocus = nullptr;
    }
    if (m_pEventHover == pControl) {
        m_pEventHover = nullptr;
    }
    if (m_pEventClick == pControl) {
        m_pEventClick = nullptr;
        m_bMouseCapture = false;
    }
    KillTimer(pControl);
    for (auto it = m_mOptionGroups.begin(); it != m_mOptionGroups.end();) {
        auto& group = it->second;
        group.erase(std::remove(group.begin(), group.end(), pControl), group.end());
        // A group left empty is erased, so GetOptionGroup reports it as absent rather than empty.
        it = group.empty() ? m_mOptionGroups.erase(it) : std::next(it);
    }
}

// Reports on stderr which call broke the thread rule, naming the control or the manager, then
// aborts the process; it never returns.
void CPaintManagerUI::FailPaintThread(const CControlUI* pControl, const char* what) const {
    std::fprintf(
        stderr,
        "UI thread rule broken: %s called on %s \"%s\" from a thread that does not own "
        "window %p; post the work to the window's thread instead\n",
        what, pControl != nullptr ? "control" : "the paint manager of",
        pControl != nullptr ? pControl->GetName().ToUtf8().c_str() : m_sName.ToUtf8().c_str(),
        static_cast<void*>(m_hWndPaint));
    std::fflush(stderr);
    std::abort();
}

// Searches visible, hit-testable controls with the topmost first, so overlapping controls resolve
// to the one drawn on top.
CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (m_pRoot == nullptr) {
        return nullptr;
    }
    return m_pRoot->FindControl(FindFromPoint, &pt,
                                UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Searches with UIFIND_ALL starting at the root itself; the first control in walk order with
// exactly this name is returned.
CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
    if (m_pRoot == nullptr || pstrName == nullptr) {
        return nullptr;
    }
    return m_pRoot->FindControl(FindFromName, const_cast<wchar_t*>(pstrName),
                                UIFIND_ALL | UIFIND_ME_FIRST);
}

// A null parent searches from the root.
CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
    if (pParent == nullptr) {
        return FindControl(pt);
    }
    return pParent->FindControl(FindFromPoint, &pt,
                                UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
    if (pParent == nullptr) {
        return FindControl(pstrName);
    }
    if (pstrName == nullptr) {
        return nullptr;
    }
    return pParent->FindControl(FindFromName, const_cast<wchar_t*>(pstrName),
                                UIFIND_ALL | UIFIND_ME_FIRST);
}

// Looks a name up from the innermost page outward. For a control inside page B, which lies inside
// page A, the search covers B's controls, then A's, then the controls in no page from the top of
// pFrom's tree. A null pFrom searches only the root's controls outside any page.
CControlUI* CPaintManagerUI::FindPageControl(CControlUI* pFrom, LPCTSTR pstrName) const {
    if (pstrName == nullptr) {
        return nullptr;
    }
    // The top comes from pFrom's own tree, so a control not attached under this root is searched
    // in the tree it belongs to.
    CControlUI* top = pFrom != nullptr ? TopOf(pFrom) : m_pRoot;
    if (top == nullptr) {
        return nullptr;
    }
    CControlUI* page = nullptr;
    if (pFrom != nullptr) {
        // A page root searches its own page; any other control starts at the page that owns it.
        page = pFrom->IsPageRoot() ? pFrom : pFrom->GetOwnerPage();
    }
    for (;;) {
        PageSearch s{pstrName, page};
        // Each round searches from the page root alone, so controls of sibling pages never match.
        CControlUI* base = page != nullptr ? page : top;
        if (CControlUI* c = base->FindControl(FindInPage, &s, UIFIND_ALL | UIFIND_ME_FIRST)) {
            return c;
        }
        // The round with page null, which searched from the top, is the last one.
        if (page == nullptr) {
            return nullptr;
        }
        page = page->GetOwnerPage();
    }
}

// iIndex picks the n-th match in walk order, counting from 0.
CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass,
                                                   int iIndex) {
    CControlUI* base = pParent != nullptr ? pParent : m_pRoot;
    if (base == nullptr || pstrClass == nullptr) {
        return nullptr;
    }
    ClassSearch s{pstrClass, iIndex, nullptr};
    return base->FindControl(FindFromClass, &s, UIFIND_ALL | UIFIND_ME_FIRST);
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent,
                                                                 LPCTSTR pstrClass) {
    std::vector<CControlUI*> out;
    CControlUI* base = pParent != nullptr ? pParent : m_pRoot;
    if (base == nullptr || pstrClass == nullptr) {
        return out;
    }
    ClassSearch s{pstrClass, 0, &out};
    base->FindControl(FindFromClass, &s, UIFIND_ALL | UIFIND_ME_FIRST);
    return out;
}

// The second argument is ignored.
void CPaintManagerUI::SetFocus(CControlUI* pControl, bool) {
    if (pControl == m_pFocus) {
        return;
    }
    // A hidden control may take the focus (pages park it on a hidden label); a disabled one not.
    if (pControl != nullptr && (pControl->GetManager() != this || !pControl->IsEnabled())) {
        return;
    }
    if (m_pFocus != nullptr) {
        CControlUI* old = m_pFocus;
        // m_pFocus is cleared before the events, so code run from them does not see the outgoing
        // control as focused.
        m_pFocus = nullptr;
        TEventUI ev;
        ev.Type = UIEVENT_KILLFOCUS;
        // The kill-focus event carries the control that gains the focus as its sender, or null
        // when the focus is only cleared.
        ev.pSender = pControl;
        ev.dwTimestamp = core::GetTickCount();
        old->Event(ev);
        SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
    }
    // The kill-focus handlers may have detached pControl; it then gets no focus.
    if (pControl == nullptr || pControl->GetManager() != this) {
        return;
    }
    m_pFocus = pControl;
    TEventUI ev;
    ev.Type = UIEVENT_SETFOCUS;
    ev.pSender = pControl;
    ev.dwTimestamp = core::GetTickCount();
    pControl->Event(ev);
    // A SETFOCUS handler that moves the focus elsewhere suppresses the notify for this control.
    if (m_pFocus == pControl) {
        SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
    }
}

// Capture is only a flag here; ReleaseCapture clears it, as does ReapObjects when the click
// control goes.
void CPaintManagerUI::SetCapture() {
    m_bMouseCapture = true;
}
void CPaintManagerUI::ReleaseCapture() {
    m_bMouseCapture = false;
}

// Returns the window timer id for a control and its local id, reusing the existing entry; a new
// pair gets the next id above kControlTimerBase. Once any call asks for the next paint,
// m_bTimersWaitForPaint stays set until FireTimersAtPaint clears it. The caller must not hold
// m_timerLock.
UINT_PTR CPaintManagerUI::TimerOf(CControlUI* pControl, UINT nTimerID, bool atNextPaint) {
    std::lock_guard<std::mutex> lock(m_timerLock);
    m_bTimersWaitForPaint = m_bTimersWaitForPaint || atNextPaint;
    for (TimerInfo& t : m_aTimers) {
        if (t.control == pControl && t.localId == nTimerID) {
            t.atNextPaint = atNextPaint;
            return t.winId;
        }
    }
    const UINT_PTR winId = kControlTimerBase + (++m_nextTimerId);
    m_aTimers.push_back(TimerInfo{pControl, nTimerID, winId, atNextPaint});
    return winId;
}

// Setting the same control and local id again yields the same window id.
bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
    if (pControl == nullptr || m_hWndPaint == nullptr) {
        return false;
    }
    return msg::SetTimer(m_hWndPaint, TimerOf(pControl, nTimerID, false), uElapse) != 0;
}

// The entry is flagged to fire at the next shown paint, and the window timer under its id is
// killed.
bool CPaintManagerUI::SetTimerAtNextPaint(CControlUI* pControl, UINT nTimerID) {
    if (pControl == nullptr || m_hWndPaint == nullptr) {
        return false;
    }
    msg::KillTimer(m_hWndPaint, TimerOf(pControl, nTimerID, true));
    return true;
}

// The ids are collected under the lock and dispatched after it is released: a handler that sets or
// kills timers takes m_timerLock again, which a non-recursive std::mutex would deadlock on.
void CPaintManagerUI::FireTimersAtPaint() {
    std::vector<UINT_PTR> ids;
    {
        std::lock_guard<std::mutex> lock(m_timerLock);
        if (!m_bTimersWaitForPaint) {
            return;
        }
        m_bTimersWaitForPaint = false;
        for (TimerInfo& t : m_aTimers) {
            if (t.atNextPaint) {
                t.atNextPaint = false;
                ids.push_back(t.winId);
            }
        }
    }
    // Each is looked up again: a handler may remove another control.
    for (UINT_PTR id : ids) {
        DispatchTimer(id);
    }
}

// The entry is erased under the lock and the window timer killed after it; returns false when no
// such timer was registered.
bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
    UINT_PTR winId = 0;
    {
        std::lock_guard<std::mutex> lock(m_timerLock);
        for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
            if (it->control == pControl && it->localId == nTimerID) {
                winId = it->winId;
                m_aTimers.erase(it);
                break;
            }
        }
    }
    if (winId == 0) {
        return false;
    }
    if (m_hWndPaint != nullptr) {
        msg::KillTimer(m_hWndPaint, winId);
    }
    return true;
}

// Removes every timer of the control; ReapObjects uses this when a control goes away.
void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    std::vector<UINT_PTR> ids;
    {
        std::lock_guard<std::mutex> lock(m_timerLock);
        for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
            if (it->control == pControl) {
                ids.push_back(it->winId);
                it = m_aTimers.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (m_hWndPaint != nullptr) {
        for (UINT_PTR id : ids) {
            msg::KillTimer(m_hWndPaint, id);
        }
    }
}

// The list is swapped out whole, so the lock is held only for the swap and the kills happen
// outside it.
void CPaintManagerUI::RemoveAllTimers() {
    std::vector<TimerInfo> all;
    {
        std::lock_guard<std::mutex> lock(m_timerLock);
        all.swap(m_aTimers);
    }
    if (m_hWndPaint != nullptr) {
        for (const TimerInfo& t : all) {
            msg::KillTimer(m_hWndPaint, t.winId);
        }
    }
}

bool CPaintManagerUI::HasTimer(CControlUI* pControl, UINT nTimerID) const {
    std::lock_guard<std::mutex> lock(m_timerLock);
    return std::any_of(m_aTimers.begin(), m_aTimers.end(), [&](const TimerInfo& t) {
        return t.control == pControl && t.localId == nTimerID;
    });
}

// Timers are matched by window id; an id whose entry was removed, for instance by reaping its
// control, is dropped silently. The local id travels in wParam.
void CPaintManagerUI::DispatchTimer(UINT_PTR winId) {
    CControlUI* control = nullptr;
    UINT localId = 0;
    {
        std::lock_guard<std::mutex> lock(m_timerLock);
        for (const TimerInfo& t : m_aTimers) {
            if (t.winId == winId) {
                control = t.control;
                localId = t.localId;
                break;
            }
        }
    }
    if (control == nullptr) {
        return;
    }
    TEventUI ev;
    ev.Type = UIEVENT_TIMER;
    ev.pSender = control;
    ev.wParam = localId;
    ev.dwTimestamp = core::GetTickCount();
    control->Event(ev);
}

// Returns false for null or for a notifier already present.
bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
    return AddOnce(m_aNotifiers, pNotifier);
}

// Removal during a notify is safe: the delivery walks a copy and skips who has left.
bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
    return RemoveListed(m_aNotifiers, pNotifier);
}

// The mouse position is reset to zero on every message, and the virtual window is taken from the
// sender unless the caller set one.
void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
    Msg.ptMouse = POINT{};
    Msg.dwTimestamp = core::GetTickCount();
    if (Msg.pSender != nullptr && Msg.sVirtualWnd.IsEmpty()) {
        Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
    }
    // Without a window an async request is delivered at once, synchronously.
    if (bAsync && m_hWndPaint != nullptr) {
        std::weak_ptr<bool> alive = m_alive;
        TNotifyUI copy = Msg;
        // The message is copied into the task; the weak pointer stops it if the manager is gone
        // before it runs.
        msg::PostTask(m_hWndPaint, [this, alive, copy]() mutable {
            if (alive.expired()) {
                return;
            }
            // Deliver only when the sender is still part of this window.
            if (copy.pSender != nullptr && m_pRoot != nullptr) {
                // A full-tree walk compares each control's address with the sender; a removed
                // sender is not found and the message is dropped. With no root the message is
                // delivered without this check.
                bool found = m_pRoot->FindControl(
                                 [](CControlUI* c, LPVOID d) { return c == d ? c : nullptr; },
                                 copy.pSender, UIFIND_ALL) != nullptr;
                if (!found) {
                    return;
                }
            }
            SendNotify(copy, false);
        });
        return;
    }
    // Iterates a copy: a handler may add or remove notifiers, and one added during delivery does
    // not get this message.
    std::vector<INotifyUI*> notifiers = m_aNotifiers;
    std::weak_ptr<bool> alive = m_alive;
    for (INotifyUI* n : notifiers) {
        if (alive.expired()) {
            return;  // a handler ended the window and this manager with it
        }
        if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) != m_aNotifiers.end()) {
            n->Notify(Msg);
        }
    }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam,
                                 LPARAM lParam, bool bAsync) {
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = pstrMessage;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
    return AddOnce(m_aPreMessageFilters, pFilter);
}
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
    return RemoveListed(m_aPreMessageFilters, pFilter);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
    return AddOnce(m_aMessageFilters, pFilter);
}
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
    return RemoveListed(m_aMessageFilters, pFilter);
}

// The group is created on first use; a control already in it is refused with false.
bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    auto& group = m_mOptionGroups[CDuiString(pStrGroupName)];
    if (std::find(group.begin(), group.end(), pControl) != group.end()) {
        return false;
    }
    group.push_back(pControl);
    return true;
}

// The pointer refers into the map and is null when the group does not exist; RemoveOptionGroup and
// ReapObjects erase a group once it is empty.
std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
    auto it = m_mOptionGroups.find(CDuiString(pStrGroupName));
    return it == m_mOptionGroups.end() ? nullptr : &it->second;
}

// Keeps only members owned by pPage; a null pPage keeps the members in no page.
std::vector<CControlUI*> CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName, CControlUI* pPage) {
    std::vector<CControlUI*> out;
    auto it = m_mOptionGroups.find(CDuiString(pStrGroupName));
    if (it == m_mOptionGroups.end()) {
        return out;
    }
    for (CControlUI* c : it->second) {
        if (c->GetOwnerPage() == pPage) {
            out.push_back(c);
        }
    }
    return out;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    auto it = m_mOptionGroups.find(CDuiString(pStrGroupName));
    if (it == m_mOptionGroups.end()) {
        return;
    }
    auto& g = it->second;
    g.erase(std::remove(g.begin(), g.end(), pControl), g.end());
    if (g.empty()) {
        m_mOptionGroups.erase(it);
    }
}

void CPaintManagerUI::RemoveAllOptionGroups() {
    m_mOptionGroups.clear();
}

// Marks the whole client area dirty.
void CPaintManagerUI::Invalidate() {
    Invalidate(RECT{0, 0, m_szClient.cx, m_szClient.cy});
}

void CPaintManagerUI::Invalidate(const RECT& rcItem) {
    // Only what lies in the window counts (a control far outside it, with a size no int holds,
    // invalidates nothing); a window not yet sized is painted whole at its first paint.
    RECT rc;
    if (!IntersectRect(&rc, rcItem, RECT{0, 0, m_szClient.cx, m_szClient.cy})) {
        return;
    }
    {
        // m_dirtyLock guards the region, which Invalidate adds to while PaintIfNeeded takes it.
        std::lock_guard<std::mutex> lock(m_dirtyLock);
        if (m_dirty == nullptr) {
            m_dirty = cairo_region_create();
        }
        // cairo wants an origin and a size: {10,20,30,50} becomes x 10, y 20, width 20, height 30.
        const cairo_rectangle_int_t r{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
        cairo_region_union_rectangle(m_dirty, &r);
    }
    PostPaint();
}

// compare_exchange lets only the first caller post, so further invalidations while a WM_PAINT is
// pending only grow the region; a failed post resets the flag so a later call can try again.
void CPaintManagerUI::PostPaint() {
    if (m_hWndPaint == nullptr) {
        return;
    }
    bool expected = false;
    if (m_bPaintPosted.compare_exchange_strong(expected, true)) {
        if (!msg::PostMessage(m_hWndPaint, WM_PAINT, 0, 0)) {
            m_bPaintPosted = false;
        }
    }
}

// With no window object or no host the window counts as shown, so painting goes ahead.
bool CPaintManagerUI::IsShownOnScreen() const {
    CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint);
    return wnd == nullptr || wnd->GetHost() == nullptr || wnd->GetHost()->IsShownOnScreen();
}

void CPaintManagerUI::PaintFromMessage() {
    if (!IsShownOnScreen()) {
        // Kept: the window paints what it missed when it is shown again. A shown window that
        // cannot be seen (minimised, or the program runs without a display) is still laid out
        // and told it is ready, as a painted one is.
        CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint);
        if (wnd != nullptr && wnd->GetHost() != nullptr && wnd->GetHost()->IsVisible()) {
            LayOutAndInit();
        }
        return;
    }
    // Timers waiting for a paint fire before the throttle check, so they run even when this paint
    // is deferred.
    FireTimersAtPaint();
    const std::uint64_t now = core::TickCount64();
    // Paints at most once per kFrameMs: if the last paint was 4 ms ago, one timer is armed for
    // kFrameMs minus 4 ms and the dirty region waits for it.
    if (m_bPainted && now - m_lastPaintTick < kFrameMs) {
        if (!m_bPaintTimerArmed && m_hWndPaint != nullptr) {
            m_bPaintTimerArmed =
                msg::SetTimer(m_hWndPaint, kPaintTimer,
                              static_cast<UINT>(kFrameMs - (now - m_lastPaintTick))) != 0;
        }
        return;
    }
    PaintIfNeeded();
}

// Lays out only when the manager or the root asks for it; the root always gets the full client
// rectangle.
void CPaintManagerUI::UpdateLayout() {
    if (m_pRoot == nullptr) {
        return;
    }
    if (m_bUpdateNeeded || m_pRoot->IsUpdateNeeded()) {
        m_bUpdateNeeded = false;
        m_pRoot->SetPos(RECT{0, 0, m_szClient.cx, m_szClient.cy}, false);
    }
}

// rcPaint is the bounding box of the clip rectangles; the tree is walked once for it while drawing
// stays inside their union.
void CPaintManagerUI::PaintInto(cairo_t* cr, const RECT& rcPaint, const RECT* clip,
                                std::size_t clipCount) {
    cairo_save(cr);
    // The controls meeting rcPaint draw, each clipped to the rectangles that are really dirty:
    // pixels between them keep what they show.
    for (std::size_t i = 0; i < clipCount; ++i) {
        cairo_rectangle(cr, clip[i].left, clip[i].top, clip[i].right - clip[i].left,
                        clip[i].bottom - clip[i].top);
    }
    cairo_clip(cr);
    // CLEAR makes the clipped pixels fully transparent before the controls draw; OVER is restored
    // for them.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (m_pRoot != nullptr) {
        m_pRoot->Paint(cr, rcPaint, nullptr);
    }
    cairo_restore(cr);
}

// Invalidates everything and paints at once, bypassing the frame throttle of PaintFromMessage.
void CPaintManagerUI::PaintNow() {
    Invalidate();
    PaintIfNeeded();
}

// Returns false when there is no root, or when the window-init handler destroyed the manager or
// removed the root; callers must not touch the tree then.
bool CPaintManagerUI::LayOutAndInit() {
    if (m_pRoot == nullptr) {
        return false;
    }
    UpdateLayout();
    if (m_bFirstLayout) {
        m_bFirstLayout = false;
        if (!m_bWindowInitSent) {
            m_bWindowInitSent = true;
            std::weak_ptr<bool> alive = m_alive;
            SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT);
            if (alive.expired() || m_pRoot == nullptr) {
                return false;
            }
            // Init handlers may change the tree, so layout runs again before painting.
            UpdateLayout();
        }
    }
    return true;
}

// Returns true only when something was painted; an empty client area or an empty dirty region
// returns false.
bool CPaintManagerUI::PaintIfNeeded() {
    if (!LayOutAndInit()) {
        return false;
    }
    if (m_szClient.cx <= 0 || m_szClient.cy <= 0) {
        return false;
    }
    const RECT full{0, 0, m_szClient.cx, m_szClient.cy};
    // A missing surface or a changed client size makes a new blank surface, so the whole client
    // area is invalidated.
    if (m_surface == nullptr || cairo_image_surface_get_width(m_surface) != m_szClient.cx ||
        cairo_image_surface_get_height(m_surface) != m_szClient.cy) {
        if (m_surface != nullptr) {
            cairo_surface_destroy(m_surface);
        }
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_szClient.cx, m_szClient.cy);
        Invalidate(full);
    }
    // The region is taken whole: what a paint invalidates while it runs comes next time.
    std::vector<RECT> rects;
    {
        std::lock_guard<std::mutex> lock(m_dirtyLock);
        if (m_dirty != nullptr) {
            const cairo_rectangle_int_t clip{0, 0, m_szClient.cx, m_szClient.cy};
            // Dirty area outside the client area, left from before a shrink, is dropped here.
            cairo_region_intersect_rectangle(m_dirty, &clip);
            const int n = cairo_region_num_rectangles(m_dirty);
            rects.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(m_dirty, i, &r);
                rects.push_back(RECT{r.x, r.y, r.x + r.width, r.y + r.height});
            }
            cairo_region_destroy(m_dirty);
            m_dirty = nullptr;
        }
    }
    if (rects.empty()) {
        return false;  // the surface already shows the window as it is
    }
    PaintRects(std::move(rects));
    return true;
}

// Walks down from the root along the item painted last over rc and returns the deepest control on
// that path that paints rc opaquely, or null. The walk stops at a visible scroll bar meeting rc,
// at an item that does not hold all of rc within its container's clip, or at a control with no
// ordered items. Example: for rc inside a button that is the last item of an opaque panel, the
// panel is the first cover, and the button replaces it if it paints rc opaquely.
CControlUI* CPaintManagerUI::OpaqueCover(const RECT& rc) const {
    auto inside = [](const RECT& inner, const RECT& outer) {
        return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
               inner.bottom <= outer.bottom;
    };
    CControlUI* node = m_pRoot;
    if (node == nullptr || !node->IsVisible() || !inside(rc, node->GetPos())) {
        return nullptr;
    }
    CControlUI* cover = node->PaintsOpaquely(rc) ? node : nullptr;
    for (;;) {
        const CContainerUI* box = node->ItemsPaintedInOrder();
        if (box == nullptr || box->GetCount() == 0) {
            return cover;
        }
        // A container's scroll bars are painted after its items.
        RECT meet;
        for (CScrollBarUI* bar : {box->GetVerticalScrollBar(), box->GetHorizontalScrollBar()}) {
            if (bar != nullptr && bar->IsVisible() && IntersectRect(&meet, rc, bar->GetPos())) {
                return cover;
            }
        }
        // The item painted last over rc: the ones before it are painted below it.
        const RECT inner = box->GetInnerRect();
        CControlUI* top = nullptr;
        RECT topArea{};
        for (int i = box->GetCount() - 1; i >= 0 && top == nullptr; --i) {
            CControlUI* c = box->GetItemAt(i);
            if (c == nullptr || !IntersectRect(&meet, c->GetPos(), rc) || !c->IsVisible()) {
                continue;
            }
            // A floating item is clipped by its container's whole rectangle, any other item by the
            // container's inner rectangle.
            const RECT area = c->IsFloat() ? node->GetPos() : inner;
            RECT clip;
            if (IntersectRect(&clip, area, c->GetPos()) && IntersectRect(&meet, clip, rc)) {
                top = c;
                topArea = clip;
            }
        }
        // Only an item that holds all of rc, as its container clips it, can paint it alone.
        if (top == nullptr || !inside(rc, topArea)) {
            return cover;
        }
        node = top;
        if (node->PaintsOpaquely(rc)) {
            cover = node;
        }
    }
}

// m_surface must exist; PaintIfNeeded creates it before calling.
void CPaintManagerUI::PaintRects(std::vector<RECT> rects) {
    cairo_t* cr = cairo_create(m_surface);
    // A rectangle an opaque control covers (a key of a light frame) is painted by that control
    // alone: what lies behind it would be painted only to be covered.
    std::vector<RECT> behind;
    behind.reserve(rects.size());
    for (const RECT& r : rects) {
        CControlUI* cover = OpaqueCover(r);
        // The root as cover saves nothing over a walk of the tree, so its rectangles join the
        // rest.
        if (cover == nullptr || cover == m_pRoot) {
            behind.push_back(r);
            continue;
        }
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr);
        cover->Paint(cr, r, nullptr);
        cairo_restore(cr);
    }
    // Rectangles close together (a row of keys of a light frame) are painted in one walk of the
    // controls, clipped to each of them, while their bounding box is not much larger than they
    // are: the walk and the controls behind them cost once, and no pixel outside them changes.
    // The region's rectangles come in rows, each row from left to right.
    std::size_t first = 0;
    // Merging is greedy over consecutive rectangles: two 10x10 rectangles 2 px apart in a row join
    // (box 22x10 = 220, and 2*220 <= 3*200), but 20 px apart they do not (box 40x10 = 400, and 800
    // > 600), so a new group starts there.
    while (first < behind.size()) {
        RECT box = behind[first];
        long long area = static_cast<long long>(box.right - box.left) * (box.bottom - box.top);
        std::size_t end = first + 1;
        for (; end < behind.size(); ++end) {
            const RECT& r = behind[end];
            const RECT joined{std::min(box.left, r.left), std::min(box.top, r.top),
                              std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
            const long long rArea = static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
            const long long joinedArea =
                static_cast<long long>(joined.right - joined.left) * (joined.bottom - joined.top);
            // Keeps the box at most 1.5 times the summed area of its rectangles; the sum counts
            // only the rectangles, not the gaps between them.
            if (2 * joinedArea > 3 * (area + rArea)) {
                break;
            }
            box = joined;
            area += rArea;
        }
        PaintInto(cr, box, behind.data() + first, end - first);
        first = end;
    }
    cairo_destroy(cr);
    cairo_surface_flush(m_surface);
    // The count, the time read by the throttle in PaintFromMessage, and all painted rectangles,
    // covered ones included, are recorded before the host presents them.
    ++m_nPaintCount;
    m_bPainted = true;
    m_lastPaintTick = core::TickCount64();
    m_lastPaintRects = std::move(rects);
    DebugCountPaint(*this);
    if (CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint)) {
        if (wnd->GetHost() != nullptr) {
            wnd->GetHost()->Present(m_surface, m_lastPaintRects);
        }
    }
}

// With KORVANE_DEBUG set, the number of paints of each window so far, once a second at most
// while the window paints: a measurement reads how often the program paints from the program
// itself. The window is named by its class ("MainWnd", "SetWnd", "DuiMenuWnd"), which does not
// change with the language as a title does.
void CPaintManagerUI::DebugCountPaint(const CPaintManagerUI& pm) {
    // lastLine is static and shared by every manager, so across all windows at most one line is
    // printed per second.
    if (!core::DebugEnabled()) {
        return;
    }
    static std::uint64_t lastLine = 0;
    const std::uint64_t now = core::TickCount64();
    if (lastLine != 0 && now - lastLine < 1000) {
        return;
    }
    lastLine = now;
    CDuiString name;
    if (const CWindowWnd* wnd = CWindowWnd::FromHandle(pm.m_hWndPaint)) {
        const LPCTSTR cls = wnd->WindowClassName();
        name = cls != nullptr ? cls : L"";
    }
    if (name.IsEmpty()) {
        name = pm.m_sName.IsEmpty() ? CDuiString(L"(unnamed)") : pm.m_sName;
    }
    core::DebugPrintf(L"paint: %s %d at %llu ms\n", name, pm.m_nPaintCount,
                      static_cast<unsigned long long>(now));
}

// The control is detached from this manager at once and deleted later. At most one flush task is
// pending, and m_bCleanupPosted is set only when posting succeeded.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
    if (pControl == nullptr) {
        return;
    }
    pControl->SetManager(nullptr, nullptr, false);
    if (m_pEventClick == pControl) {
        m_pEventClick = nullptr;
    }
    m_aDelayedCleanup.push_back(pControl);
    if (!m_bCleanupPosted && m_hWndPaint != nullptr) {
        std::weak_ptr<bool> alive = m_alive;
        if (msg::PostTask(m_hWndPaint, [this, alive]() {
                if (!alive.expired()) {
                    FlushCleanup();
                }
            })) {
            m_bCleanupPosted = true;
        }
    }
    // Without a window nothing can be posted, so the queue is deleted now.
    if (m_hWndPaint == nullptr) {
        FlushCleanup();
    }
}

// Loops because deleting a control can queue more controls; clearing the flag first lets a control
// queued during the flush post a new task, though the loop deletes it anyway.
void CPaintManagerUI::FlushCleanup() {
    m_bCleanupPosted = false;
    while (!m_aDelayedCleanup.empty()) {
        std::vector<CControlUI*> items;
        items.swap(m_aDelayedCleanup);
        for (CControlUI* c : items) {
            delete c;
        }
    }
}

}  // namespace DuiLib
