/*
 * Emulates desktop window handles on a pluggable window backend. Each CWindowWnd gets a message
 * handle, is registered in a handle-to-object map and owns a host window from the backend that
 * does the real showing, moving and sizing. The free functions in desktop style look the handle up
 * in that map, act on the host and send WM_MOVE, WM_SIZE, WM_ENABLE and similar messages
 * themselves when something changes. Dispatch routes each message: it blocks input to disabled
 * owners, hands keys to an open popup, closes popups on presses and defers OnFinalMessage until no
 * handler of the window runs. Modal boxes run a nested loop that ends when DestroyWindow marks the
 * shared modal state done.
 */
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/core/Debug.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

// ---- Backend choice ----

namespace {

// The backend given to SetWindowBackend; the headless backend is used until one is set and
// whenever headless mode is forced.
IWindowBackend* g_backend = nullptr;

// The environment is read on every GetWindowBackend call, so a change at run time takes effect.
bool HeadlessForced() {
    const char* v = std::getenv("KORVANE_UI");
    return v != nullptr && std::strcmp(v, "headless") == 0;
}

// Every live window by handle; a function-local static exists before the first window is created,
// whatever the order of static construction.
std::unordered_map<HWND, CWindowWnd*>& Windows() {
    static std::unordered_map<HWND, CWindowWnd*> map;
    return map;
}

// Rises with each Create, so a higher serial means a newer window; NewestOwnedWindow and OpenPopup
// use it to pick the last one opened.
std::uint64_t g_windowSerial = 0;

bool IsKeyInput(UINT m) {
    return m >= WM_KEYDOWN && m <= 0x0109;
}

// Presses and double clicks count; releases and moves do not.
bool IsPress(UINT m) {
    switch (m) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
            return true;
        default:
            return false;
    }
}

}  // namespace

IWindowBackend* GetWindowBackend() {
    if (g_backend != nullptr && !HeadlessForced()) {
        return g_backend;
    }
    return HeadlessBackend::Instance();
}

void SetWindowBackend(IWindowBackend* backend) {
    g_backend = backend;
}

bool IsHeadlessBackend() {
    // Compared by identity with the headless singleton, which also covers headless mode forced by
    // the environment.
    return GetWindowBackend() == HeadlessBackend::Instance();
}

bool SetClipboardText(const CDuiString& text) {
    return GetWindowBackend()->SetClipboardText(text);
}

CDuiString GetClipboardText() {
    return GetWindowBackend()->GetClipboardText();
}

// ---- Window functions ----

bool GetWindowRect(HWND hWnd, RECT* rc) {
    // Only handles made by CWindowWnd::Create with a live host are known; any other handle fails.
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    if (w == nullptr || w->GetHost() == nullptr || rc == nullptr) {
        return false;
    }
    *rc = w->GetHost()->GetRect();
    return true;
}

bool GetClientRect(HWND hWnd, RECT* rc) {
    RECT wr;
    if (rc == nullptr || !GetWindowRect(hWnd, &wr)) {
        return false;
    }
    *rc = RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    return true;
}

bool IsWindowVisible(HWND hWnd) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    return w != nullptr && w->GetHost() != nullptr && w->GetHost()->IsVisible();
}

bool IsWindowEnabled(HWND hWnd) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    return w != nullptr && w->GetHost() != nullptr && w->GetHost()->IsEnabled();
}

bool EnableWindow(HWND hWnd, bool bEnable) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    if (w == nullptr || w->GetHost() == nullptr) {
        return false;
    }
    // Returns true when the window was disabled before; WM_ENABLE goes out only on a real change.
    bool was = w->GetHost()->IsEnabled();
    if (was != bEnable) {
        w->GetHost()->SetEnabled(bEnable);
        w->SendMessage(WM_ENABLE, bEnable ? 1 : 0, 0);
    }
    return !was;
}

std::string PortalParentWindow(HWND hWnd) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    const unsigned long id =
        w != nullptr && w->GetHost() != nullptr ? w->GetHost()->XWindowId() : 0;
    // Id 0 means the host has no X window, as with the headless backend, and gives an empty
    // string; otherwise the hex id follows the prefix, such as x11:3a00007.
    if (id == 0) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "x11:%lx", id);
    return text;
}

bool IsZoomed(HWND hWnd) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    // The zoomed state is the object's own flag set by SC_MAXIMIZE, not something asked of the
    // host.
    return w != nullptr && w->IsZoomed();
}

bool IsIconic(HWND hWnd) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    return w != nullptr && w->GetHost() != nullptr && w->GetHost()->IsMinimized();
}

bool DestroyWindow(HWND hWnd) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    if (w == nullptr) {
        return false;
    }
    // True whenever the handle is known, even when destruction is already under way and the call
    // does nothing.
    w->DestroyWindow();
    return true;
}

bool MoveWindow(HWND hWnd, int x, int y, int cx, int cy) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    if (w == nullptr || w->GetHost() == nullptr) {
        return false;
    }
    // The old rectangle is read before the move, so each message goes out only for what changed: a
    // pure move sends WM_MOVE only, a pure resize WM_SIZE only.
    RECT old = w->GetHost()->GetRect();
    w->GetHost()->Move(x, y, cx, cy);
    if (old.left != x || old.top != y) {
        w->SendMessage(WM_MOVE, 0, MakePointParam(x, y));
    }
    if (old.right - old.left != cx || old.bottom - old.top != cy) {
        // Width in the low word, height in the high word.
        w->SendMessage(WM_SIZE, 0,
                       static_cast<LPARAM>(MAKELONG(static_cast<WORD>(cx), static_cast<WORD>(cy))));
    }
    return true;
}

bool ClientToScreen(HWND hWnd, POINT* pt) {
    RECT rc;
    if (pt == nullptr || !GetWindowRect(hWnd, &rc)) {
        return false;
    }
    // The window origin is the client origin here, so converting is a plain offset by the window's
    // top-left corner.
    pt->x += rc.left;
    pt->y += rc.top;
    return true;
}

bool ScreenToClient(HWND hWnd, POINT* pt) {
    RECT rc;
    if (pt == nullptr || !GetWindowRect(hWnd, &rc)) {
        return false;
    }
    pt->x -= rc.left;
    pt->y -= rc.top;
    return true;
}

void InvalidateWindow(HWND hWnd) {
    if (hWnd != nullptr) {
        // Posted, so painting happens when the queue reaches it, after the current handler
        // returns.
        msg::PostMessage(hWnd, WM_PAINT, 0, 0);
    }
}

bool SetWindowIcon(HWND hWnd, LPCTSTR imageFile) {
    CWindowWnd* wnd = CWindowWnd::FromHandle(hWnd);
    if (wnd == nullptr || wnd->GetHost() == nullptr || imageFile == nullptr) {
        return false;
    }
    cairo_surface_t* icon = CRenderEngine::LoadSkinImage(imageFile);
    if (icon == nullptr) {
        return false;
    }
    // The host gets the picture for this call only; the loaded surface is released right after.
    wnd->GetHost()->SetIcon(icon);
    cairo_surface_destroy(icon);
    return true;
}

bool ShowWindow(HWND hWnd, int nCmdShow) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    if (w == nullptr || w->GetHost() == nullptr) {
        return false;
    }
    // Returns whether the window was visible before the command.
    bool was = w->GetHost()->IsVisible();
    switch (nCmdShow) {
        case SW_HIDE:
            w->ShowWindow(false, false);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            // Minimising changes only the host; visibility and WM_SHOWWINDOW are left alone.
            w->GetHost()->Minimize();
            break;
        case SW_RESTORE:
            w->GetHost()->Restore();
            w->ShowWindow(true, true);
            break;
        case SW_SHOWNOACTIVATE:
            w->ShowWindow(true, false);
            break;
        default:
            // Every other command shows and activates.
            w->ShowWindow(true, true);
            break;
    }
    return was;
}

// ---- Screen and work area ----

int GetSystemMetrics(int nIndex) {
    // The metrics come from the screen at the origin; only the two screen sizes are known, and
    // every other index gives 0.
    const RECT screen = GetWindowBackend()->ScreenRect(POINT{0, 0});
    switch (nIndex) {
        case SM_CXSCREEN:
            return screen.right - screen.left;
        case SM_CYSCREEN:
            return screen.bottom - screen.top;
        default:
            return 0;
    }
}

RECT GetWorkArea() {
    return GetWindowBackend()->WorkArea(POINT{0, 0});
}

bool GetMonitorInfo(HWND hWnd, MONITORINFO* info) {
    CWindowWnd* w = CWindowWnd::FromHandle(hWnd);
    if (w == nullptr || w->GetHost() == nullptr || info == nullptr) {
        return false;
    }
    const RECT rc = w->GetHost()->GetRect();
    // The monitor reported is the one under the window's centre.
    const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    IWindowBackend* backend = GetWindowBackend();
    info->rcMonitor = backend->ScreenRect(centre);
    info->rcWork = backend->WorkArea(centre);
    info->dpi = backend->DisplayDpiAt(centre);
    return true;
}

CWindowWnd::DisplayState CWindowWnd::ReadDisplay() const {
    DisplayState d;
    // Without a host the state keeps its defaults.
    if (!m_host) {
        return d;
    }
    const RECT rc = m_host->GetRect();
    const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    IWindowBackend* backend = GetWindowBackend();
    d.dpi = backend->DisplayDpiAt(centre);
    d.work = backend->WorkArea(centre);
    d.screen = backend->ScreenRect(centre);
    return d;
}

void NotifyDisplayChange() {
    // Handles of the windows now: a handler may close windows (or open new ones) meanwhile.
    std::vector<HWND> handles;
    for (const auto& [h, w] : Windows()) {
        handles.push_back(h);
    }
    for (HWND h : handles) {
        CWindowWnd* w = CWindowWnd::FromHandle(h);
        if (w == nullptr || w->GetHost() == nullptr) {
            continue;
        }
        // The stored state changes before any message goes out, so a handler that asks again sees
        // the new values and a nested call finds no change.
        const CWindowWnd::DisplayState was = w->m_display;
        const CWindowWnd::DisplayState now = w->ReadDisplay();
        w->m_display = now;
        const bool sameWork = EqualRect(was.work, now.work);
        const bool sameScreen = EqualRect(was.screen, now.screen);
        if (was.dpi == now.dpi && sameWork && sameScreen) {
            continue;
        }
        if (!sameScreen) {
            const int cx = now.screen.right - now.screen.left;
            const int cy = now.screen.bottom - now.screen.top;
            // The new screen size goes in the low and high words; wParam holds a fixed 32 where
            // the desktop message has the bits per pixel.
            w->SendMessage(
                WM_DISPLAYCHANGE, 32,
                static_cast<LPARAM>(MAKELONG(static_cast<WORD>(cx), static_cast<WORD>(cy))));
            if (CWindowWnd::FromHandle(h) != w || w->GetHost() == nullptr) {
                continue;  // the handler ended the window
            }
        }
        // A screen change alone, with the same DPI and work area, needs no new placement.
        if (was.dpi == now.dpi && sameWork) {
            continue;
        }
        // The suggestion: the same place, the size scaled to the new DPI, kept on the usable area.
        const RECT rc = w->GetHost()->GetRect();
        // Without a known earlier DPI the ratio is 1 and the size is kept.
        const int oldDpi = was.dpi > 0 ? was.dpi : now.dpi;
        // Example: 800x600 going from 96 to 144 DPI gives 1200x900. The product is taken in 64
        // bits before the division.
        int cx = static_cast<int>(static_cast<long long>(rc.right - rc.left) * now.dpi / oldDpi);
        int cy = static_cast<int>(static_cast<long long>(rc.bottom - rc.top) * now.dpi / oldDpi);
        const RECT& wa = now.work;
        // The size is cut to the work area, then the corner is clamped so the rectangle stays
        // inside. With a work area of 0..1920, cx 1200 and left 1000, x becomes clamp(1000, 0,
        // 720) = 720.
        cx = std::min<int>(cx, wa.right - wa.left);
        cy = std::min<int>(cy, wa.bottom - wa.top);
        const int x = std::clamp<int>(rc.left, wa.left, std::max<int>(wa.left, wa.right - cx));
        const int y = std::clamp<int>(rc.top, wa.top, std::max<int>(wa.top, wa.bottom - cy));
        RECT suggested{x, y, x + cx, y + cy};
        // Both DPI words carry the new DPI; lParam points at a local rectangle that is valid only
        // during the send.
        w->SendMessage(
            WM_DPICHANGED,
            static_cast<WPARAM>(MAKELONG(static_cast<WORD>(now.dpi), static_cast<WORD>(now.dpi))),
            reinterpret_cast<LPARAM>(&suggested));
    }
}

// ---- CWindowWnd ----

CWindowWnd::CWindowWnd() : m_alive(std::make_shared<bool>(true)) {}

CWindowWnd::~CWindowWnd() {
    *m_alive = false;
    if (m_hWnd != nullptr) {
        // The object goes away with its window still open: end it without calling back into the
        // half-destroyed object.
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        // Removed from the map first, so no lookup finds the dying object.
        Windows().erase(h);
        if (m_modal) {
            // A modal loop waiting on this window ends; the state is shared, so the loop can still
            // read it after the object is gone.
            m_modal->done = true;
        }
        m_host.reset();
        msg::DestroyWindowHandle(h);
    }
}

CWindowWnd* CWindowWnd::FromHandle(HWND hWnd) {
    auto it = Windows().find(hWnd);
    return it == Windows().end() ? nullptr : it->second;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle,
                        const RECT rc, void* hMenu) {
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left,
                  rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x,
                        int y, int cx, int cy, void*) {
    // A second Create returns the existing handle unchanged.
    if (m_hWnd != nullptr) {
        return m_hWnd;
    }
    // The procedure holds only a weak reference, so messages that arrive once the object is gone
    // are dropped instead of reaching freed memory.
    std::weak_ptr<bool> alive = m_alive;
    HWND h = msg::CreateWindowHandle(
        [this, alive](HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (alive.expired()) {
                return 0;
            }
            return Dispatch(uMsg, wParam, lParam);
        });
    if (h == nullptr) {
        return nullptr;
    }
    m_hWnd = h;
    m_nSerial = ++g_windowSerial;
    m_hOwner = hwndParent;
    m_dwStyle = dwStyle;
    m_dwExStyle = dwExStyle;
    m_sTitle = pstrName;
    // Registered before the host is made and WM_CREATE is sent, so FromHandle works inside
    // WM_CREATE handlers.
    Windows()[h] = this;
    IWindowBackend* backend = GetWindowBackend();
    HostWindowParams p;
    p.hwnd = h;
    p.owner = hwndParent;
    p.title = m_sTitle;
    // CW_USEDEFAULT positions and unusable sizes become 0 for the backend.
    p.x = x == CW_USEDEFAULT ? 0 : x;
    p.y = y == CW_USEDEFAULT ? 0 : y;
    p.cx = (cx == CW_USEDEFAULT || cx <= 0) ? 0 : cx;
    p.cy = (cy == CW_USEDEFAULT || cy <= 0) ? 0 : cy;
    p.toolWindow = (dwExStyle & WS_EX_TOOLWINDOW) != 0;
    p.topmost = (dwExStyle & WS_EX_TOPMOST) != 0;
    // Owner popups and no-activate windows become popup hosts.
    p.popup = m_bOwnerPopup || (dwExStyle & WS_EX_NOACTIVATE) != 0;
    m_host = backend->CreateHostWindow(p);
    // A failed host undoes the registration and the handle, and no message is sent.
    if (!m_host) {
        Windows().erase(h);
        msg::DestroyWindowHandle(h);
        m_hWnd = nullptr;
        return nullptr;
    }
    // Read once here, so NotifyDisplayChange has a baseline to compare against.
    m_display = ReadDisplay();
    // A WM_CREATE handler returning -1 refuses the window: it is destroyed and Create fails.
    if (SendMessage(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return nullptr;
    }
    // A handler may have destroyed the window, or deleted the object, during WM_CREATE.
    if (alive.expired() || m_hWnd == nullptr) {
        return nullptr;
    }
    RECT rc = m_host->GetRect();
    // The first WM_SIZE reports the size the host actually got.
    SendMessage(WM_SIZE, 0,
                static_cast<LPARAM>(MAKELONG(static_cast<WORD>(rc.right - rc.left),
                                             static_cast<WORD>(rc.bottom - rc.top))));
    if ((dwStyle & WS_VISIBLE) != 0) {
        ShowWindow(true, true);
    }
    return m_hWnd;
}

LRESULT CWindowWnd::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A disabled window (the owner of an open modal box) takes no mouse or keyboard input; made
    // active, it hands the focus on to the box, so the keys reach the box.
    if (m_host && !m_host->IsEnabled()) {
        if (uMsg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
            if (CWindowWnd* box = NewestOwnedWindow()) {
                box->m_host->BringToFront();
            }
        }
        bool input = (uMsg >= WM_KEYDOWN && uMsg <= 0x0109) ||
                     (uMsg >= WM_MOUSEMOVE && uMsg <= WM_XBUTTONUP) || uMsg == WM_CONTEXTMENU;
        if (input) {
            return 0;
        }
    }
    // Keys go to the newest open popup of this window instead of to this window.
    if (IsKeyInput(uMsg)) {
        if (CWindowWnd* popup = OpenPopup()) {
            return popup->SendMessage(uMsg, wParam, lParam);
        }
    } else if (IsPress(uMsg)) {
        // Posted, so the popup is still there while the press is handled: a press on the control
        // that opened it closes it rather than opening it again.
        ClosePopups();
    }
    // Counts nested dispatches of this window, so DestroyWindow can tell that a handler of it is
    // running.
    ++m_nDispatchDepth;
    LRESULT result = HandleMessage(uMsg, wParam, lParam);
    if (--m_nDispatchDepth == 0 && m_hFinalPending != nullptr) {
        // The window was destroyed from inside its own procedure: the object goes only now that
        // no handler of it is running any more.
        HWND h = m_hFinalPending;
        m_hFinalPending = nullptr;
        OnFinalMessage(h);  // may delete this
    }
    return result;
}

// The newest visible, enabled window owned by this one, leaving out popups and no-activate
// windows; this is the modal box that is brought forward.
CWindowWnd* CWindowWnd::NewestOwnedWindow() const {
    CWindowWnd* newest = nullptr;
    for (const auto& [h, w] : Windows()) {
        if (w != this && !w->m_bOwnerPopup && (w->m_dwExStyle & WS_EX_NOACTIVATE) == 0 &&
            w->m_hOwner == m_hWnd && w->m_host && w->m_host->IsVisible() &&
            w->m_host->IsEnabled() && (newest == nullptr || w->m_nSerial > newest->m_nSerial)) {
            newest = w;
        }
    }
    return newest;
}

// The newest visible popup owned by this window, or null.
CWindowWnd* CWindowWnd::OpenPopup() const {
    CWindowWnd* newest = nullptr;
    for (const auto& [h, w] : Windows()) {
        if (w != this && w->m_bOwnerPopup && w->m_hOwner == m_hWnd && w->m_host &&
            w->m_host->IsVisible() && (newest == nullptr || w->m_nSerial > newest->m_nSerial)) {
            newest = w;
        }
    }
    return newest;
}

// Posts WM_CLOSE to each popup of this window, shown or not; posting leaves the map unchanged
// while it is walked.
void CWindowWnd::ClosePopups() {
    for (const auto& [h, w] : Windows()) {
        if (w != this && w->m_bOwnerPopup && w->m_hOwner == m_hWnd) {
            w->PostMessage(WM_CLOSE);
        }
    }
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (uMsg) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_SYSCOMMAND: {
            // The low four bits of the command are ignored.
            WPARAM cmd = wParam & 0xFFF0;
            if (cmd == SC_CLOSE) {
                // Closing goes through WM_CLOSE, so an overriding handler sees it first.
                SendMessage(WM_CLOSE);
            } else if (cmd == SC_MINIMIZE) {
                if (m_host) {
                    m_host->Minimize();
                }
            } else if (cmd == SC_MAXIMIZE) {
                if (m_host && !m_bZoomed) {
                    // The rectangle is saved only when the window is not yet zoomed, so a second
                    // SC_MAXIMIZE keeps the size to restore.
                    m_rcRestore = m_host->GetRect();
                    m_bZoomed = true;
                    RECT wa =
                        GetWindowBackend()->WorkArea(POINT{m_rcRestore.left, m_rcRestore.top});
                    // Maximising fills the work area of the screen that holds the window's
                    // top-left corner.
                    DuiLib::MoveWindow(m_hWnd, wa.left, wa.top, wa.right - wa.left,
                                       wa.bottom - wa.top);
                }
            } else if (cmd == SC_RESTORE) {
                // A restore first undoes minimising; only a window that is not minimised returns
                // from maximised.
                if (m_host && m_host->IsMinimized()) {
                    m_host->Restore();
                    // What changed while it was minimised is painted now.
                    InvalidateWindow(m_hWnd);
                } else if (m_bZoomed) {
                    m_bZoomed = false;
                    DuiLib::MoveWindow(m_hWnd, m_rcRestore.left, m_rcRestore.top,
                                       m_rcRestore.right - m_rcRestore.left,
                                       m_rcRestore.bottom - m_rcRestore.top);
                }
            }
            return 0;
        }
        default:
            return 0;
    }
}

// Does nothing here; every caller treats it as possibly deleting the object.
void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::SetTitle(const CDuiString& title) {
    m_sTitle = title;
    if (m_host) {
        m_host->SetTitle(title);
    }
}

void CWindowWnd::OfferMinimizeMaximize(bool minimize, bool maximize) {
    if (m_host) {
        m_host->OfferMinimizeMaximize(minimize, maximize);
    }
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!m_host) {
        return;
    }
    if (bShow) {
        // WM_SHOWWINDOW goes out only when visibility changes, but every show posts a repaint.
        bool was = m_host->IsVisible();
        m_host->Show(bTakeFocus);
        if (!was) {
            SendMessage(WM_SHOWWINDOW, 1, 0);
        }
        InvalidateWindow(m_hWnd);
    } else if (m_host->IsVisible()) {
        m_host->Hide();
        SendMessage(WM_SHOWWINDOW, 0, 0);
    }
}

UINT CWindowWnd::ShowModal() {
    if (m_hWnd == nullptr) {
        return 0;
    }
    // The state is shared with the loop's condition, so the loop can still read it if the object
    // is deleted while the loop runs.
    auto state = std::make_shared<ModalState>();
    m_modal = state;
    m_nCloseResult = 0;
    HWND owner = m_hOwner;
    // The owner is disabled only if it was enabled, and only then enabled again, so an owner that
    // was already disabled stays so.
    bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) {
        EnableWindow(owner, false);
    }
    std::weak_ptr<bool> alive = m_alive;
    ShowWindow(true, true);
    // Runs until DestroyWindow marks the state done; false means something else ended the loop.
    bool ended = msg::RunModalLoop([state] { return state->done; });
    if (ownerWasEnabled) {
        EnableWindow(owner, true);
    }
    // The result is 0 unless the window was destroyed; it is then the value given to Close, or 0.
    UINT result = state->done ? state->result : 0;
    if (!ended && !alive.expired()) {
        // A quit ended the loop: the box goes away and counts as cancelled.
        m_modal.reset();
        if (m_hWnd != nullptr) {
            DestroyWindow();
        }
        return 0;
    }
    // m_modal is touched only while the object lives; a box deleted meanwhile still returns its
    // result.
    if (!alive.expired()) {
        m_modal.reset();
    }
    return result;
}

void CWindowWnd::Close(UINT nRet) {
    if (m_hWnd == nullptr) {
        return;
    }
    // Kept for DestroyWindow to store in the modal state; the close is posted, so the calling
    // handler finishes first.
    m_nCloseResult = nRet;
    PostMessage(WM_CLOSE, nRet, 0);
}

void CWindowWnd::CenterWindow() {
    if (!m_host) {
        return;
    }
    RECT rc = m_host->GetRect();
    int w = rc.right - rc.left;
    int h = rc.bottom - rc.top;
    RECT area;
    // Centres on the owner when it is shown and not minimised, otherwise on the work area of the
    // window's own screen.
    if (m_hOwner != nullptr && IsWindowVisible(m_hOwner) && !IsIconic(m_hOwner)) {
        GetWindowRect(m_hOwner, &area);
    } else {
        area = GetWindowBackend()->WorkArea(POINT{rc.left, rc.top});
    }
    RECT work = GetWindowBackend()->WorkArea(POINT{area.left, area.top});
    // Example: owner 100,100..900,700 and a 400x300 window give x = 100+(800-400)/2 = 300 and y =
    // 100+(600-300)/2 = 250, then both are clamped into the work area.
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    DuiLib::MoveWindow(m_hWnd, x, y, w, h);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // After destruction messages are dropped and 0 is returned.
    if (m_hWnd == nullptr) {
        return 0;
    }
    return msg::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return m_hWnd != nullptr && msg::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!m_host) {
        return;
    }
    RECT rc = m_host->GetRect();
    // A negative size keeps that dimension, and the top-left corner stays where it is.
    if (cx < 0) {
        cx = rc.right - rc.left;
    }
    if (cy < 0) {
        cy = rc.bottom - rc.top;
    }
    DuiLib::MoveWindow(m_hWnd, rc.left, rc.top, cx, cy);
}

void CWindowWnd::DestroyWindow() {
    // A second call during destruction, such as from a WM_DESTROY handler, returns at once.
    if (m_hWnd == nullptr || m_bDestroying) {
        return;
    }
    m_bDestroying = true;
    HWND h = m_hWnd;
    // Owned windows go first, as on the desktop.
    std::vector<CWindowWnd*> owned;
    // Owned windows are collected first, because destroying them erases entries from the map being
    // walked.
    for (auto& [hwnd, w] : Windows()) {
        if (w != this && w->m_hOwner == h) {
            owned.push_back(w);
        }
    }
    for (CWindowWnd* w : owned) {
        // Checked again, since destroying an earlier one may already have ended this one.
        if (FromHandle(w->m_hWnd) == w) {
            w->DestroyWindow();
        }
    }
    std::weak_ptr<bool> alive = m_alive;
    // WM_DESTROY goes out while the handle and host still exist; if a handler deletes the object,
    // nothing of it is touched afterwards.
    SendMessage(WM_DESTROY, 0, 0);
    if (alive.expired()) {
        return;
    }
    if (m_host) {
        m_host->Hide();
        m_host.reset();
    }
    // Ends a running modal loop with the result given to Close.
    if (m_modal) {
        m_modal->done = true;
        m_modal->result = m_nCloseResult;
    }
    Windows().erase(h);
    m_hWnd = nullptr;
    msg::DestroyWindowHandle(h);
    m_bDestroying = false;
    // Inside a handler of this window, OnFinalMessage waits until Dispatch unwinds.
    if (m_nDispatchDepth > 0) {
        m_hFinalPending = h;
        return;
    }
    OnFinalMessage(h);  // may delete this
}

// ---- CNotifyPump ----

bool CNotifyPump::AddVirtualWnd(CDuiString strName, CNotifyPump* pObject) {
    // Names are unique, and a null pump or a name already taken is refused.
    if (pObject == nullptr || m_VirtualWndMap.count(strName) != 0) {
        return false;
    }
    m_VirtualWndMap[strName] = pObject;
    return true;
}

bool CNotifyPump::RemoveVirtualWnd(CDuiString strName) {
    return m_VirtualWndMap.erase(strName) != 0;
}

const TNotifyMap* CNotifyPump::GetMessageMap() const {
    // The base map has no entries and no base, so it ends the walk in LoopDispatch.
    static const TNotifyMap empty{nullptr, {}};
    return &empty;
}

bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
    CDuiString senderName = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    // Walks this class's map, then each base map. The first entry whose type matches handles the
    // message and ends the search, provided that any control name it gives matches the sender's
    // name; an entry with an empty name matches any sender.
    for (const TNotifyMap* map = GetMessageMap(); map != nullptr; map = map->pBase) {
        for (const TNotifyMapEntry& e : map->entries) {
            if (msg.sType != e.sMsgType) {
                continue;
            }
            if (e.sCtrlName != nullptr && *e.sCtrlName != 0 && senderName != e.sCtrlName) {
                continue;
            }
            e.pfn(this, msg);
            return true;
        }
    }
    return false;
}

void CNotifyPump::NotifyPump(TNotifyUI& msg) {
    // A message for a named virtual window goes to that pump first. When the name is unknown or
    // that pump has no matching entry, this pump's own map gets it.
    if (!msg.sVirtualWnd.IsEmpty()) {
        auto it = m_VirtualWndMap.find(msg.sVirtualWnd);
        if (it != m_VirtualWndMap.end() && it->second != nullptr && it->second->LoopDispatch(msg)) {
            return;
        }
    }
    LoopDispatch(msg);
}

}  // namespace DuiLib
