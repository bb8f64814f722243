// Windows: the window-system backend boundary, CWindowWnd (a window handle with a message
// procedure, modal loop and placement) and WindowImplBase (a skinned window: builds its skin
// file into a paint manager and dispatches notifications through a message map). The window
// functions and CWindowWnd are in UIWindow.cpp, WindowImplBase in UIWindowImpl.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/Message.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIResource.h"

namespace DuiLib {

// ---- Backend boundary ----

// The system window that shows one toolkit window. Input arrives as window messages sent to the
// toolkit window's handle (WM_LBUTTONDOWN with the client point in lParam, WM_KEYDOWN with a
// virtual key, WM_CHAR per character ...).
class IHostWindow {
public:
    virtual ~IHostWindow() = default;
    virtual void Show(bool activate) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual void Move(int x, int y, int cx, int cy) = 0;
    virtual RECT GetRect() const = 0;
    virtual void SetTitle(const CDuiString& title) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    virtual bool IsMinimized() const = 0;
    virtual void SetTopmost(bool topmost) = 0;
    virtual void BringToFront() = 0;
    // Shows the window's surface; dirty lists the changed rectangles (none: all of it).
    virtual void Present(cairo_surface_t* surface, const std::vector<RECT>& dirty) = 0;
    // Whether what the window paints can be seen now: shown and not minimised. The paint
    // manager paints nothing while it cannot.
    virtual bool IsShownOnScreen() const { return IsVisible() && !IsMinimized(); }
    // The mouse pointer shape while the pointer is over the window.
    virtual void SetCursor(UICursor cursor) = 0;
    // The picture the window system shows for the window (task bar, window switcher): an
    // ARGB32 image surface, read during the call and not kept.
    virtual void SetIcon(cairo_surface_t* icon) = 0;
    // The window's id on an X display; 0 where it has none (headless, a Wayland surface).
    virtual unsigned long XWindowId() const { return 0; }
    // Which of minimise and maximise the window system offers the user for the window (its
    // window manager's menus and buttons). Both are offered unless said otherwise.
    virtual void OfferMinimizeMaximize(bool, bool) {}
};

struct HostWindowParams {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    CDuiString title;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    bool toolWindow = false;
    bool topmost = false;
    // A popup of its owner (a menu, a drop-down list, a tip): the window system places it and
    // never manages it, so it takes no focus. Every other window, small dialogs included, is
    // one the window manager manages: it gets the keyboard focus and can be minimised.
    bool popup = false;
};

// The tray entry of a window: clicks come back as the callback message with the icon id in
// wParam and the mouse message (WM_LBUTTONUP, WM_RBUTTONUP ...) in lParam.
class ITrayHost {
public:
    virtual ~ITrayHost() = default;
    virtual bool Show(const CDuiString& tooltip) = 0;
    virtual void SetTooltip(const CDuiString& tooltip) = 0;
    virtual void Remove() = 0;
    virtual bool IsShown() const = 0;
};

struct TrayParams {
    HWND receiver = nullptr;
    UINT iconId = 0;
    UINT callbackMessage = 0;
    // The picture of the entry (ARGB32); null: the backend's own. A tray that keeps it takes its
    // own reference.
    cairo_surface_t* icon = nullptr;
};

class IWindowBackend {
public:
    virtual ~IWindowBackend() = default;
    virtual const char* Name() const = 0;
    virtual std::unique_ptr<IHostWindow> CreateHostWindow(const HostWindowParams& params) = 0;
    virtual std::unique_ptr<ITrayHost> CreateTray(const TrayParams& params) = 0;
    // The hook of the UI thread's message loop (null: the plain loop).
    virtual msg::LoopBackend* GetLoopBackend() = 0;
    // The DPI of the main display, and of the display holding a point.
    virtual int DisplayDpi() = 0;
    virtual int DisplayDpiAt(POINT) { return DisplayDpi(); }
    // The usable part (without panels and docks) and the whole of the display holding a point,
    // or of the main display when none holds it.
    virtual RECT WorkArea(POINT near) = 0;
    virtual RECT ScreenRect(POINT near) = 0;
    virtual POINT CursorPos() = 0;
    // The desktop's clipboard text (cut, copy and paste of the edits). This default keeps it
    // within the program, as a backend without a desktop does.
    virtual bool SetClipboardText(const CDuiString& text) {
        m_clipboard = text;
        return true;
    }
    virtual CDuiString GetClipboardText() { return m_clipboard; }

private:
    CDuiString m_clipboard;
};

// The backend in use: the one installed with SetWindowBackend, or the headless one when none is
// installed or KORVANE_UI=headless is set.
IWindowBackend* GetWindowBackend();
// Installs a backend (not owned; null goes back to the default choice).
void SetWindowBackend(IWindowBackend* backend);
bool IsHeadlessBackend();
// The clipboard's text through the backend in use.
bool SetClipboardText(const CDuiString& text);
CDuiString GetClipboardText();

// ---- Window functions on handles ----

bool GetWindowRect(HWND hWnd, RECT* rc);
bool GetClientRect(HWND hWnd, RECT* rc);
bool IsWindowVisible(HWND hWnd);
bool IsWindowEnabled(HWND hWnd);
bool EnableWindow(HWND hWnd, bool bEnable);
// The window as the desktop's portals name the window their dialog belongs to: "x11:" and its
// X id in hexadecimal for a window on an X display; empty where there is none to give.
std::string PortalParentWindow(HWND hWnd);
bool IsZoomed(HWND hWnd);
bool IsIconic(HWND hWnd);
bool DestroyWindow(HWND hWnd);
bool MoveWindow(HWND hWnd, int x, int y, int cx, int cy);
bool ClientToScreen(HWND hWnd, POINT* pt);
bool ScreenToClient(HWND hWnd, POINT* pt);
void InvalidateWindow(HWND hWnd);
// Gives the window the icon the window system shows for it (task bar, window switcher): a PNG
// named as skins name images (below the resource folder, in any letter case, or an absolute
// path). False when the handle is no toolkit window or the image cannot be read.
bool SetWindowIcon(HWND hWnd, LPCTSTR imageFile);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
bool ShowWindow(HWND hWnd, int nCmdShow);

// ---- Screen and work area ----

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
// The width (SM_CXSCREEN) or height (SM_CYSCREEN) of the main display; 0 for other indices.
int GetSystemMetrics(int nIndex);
// The usable area of the main display (what SPI_GETWORKAREA answers).
RECT GetWorkArea();
struct MONITORINFO {
    RECT rcMonitor{};
    RECT rcWork{};
    int dpi = 96;
};
// The display nearest to the window: its bounds, its usable area and its DPI.
bool GetMonitorInfo(HWND hWnd, MONITORINFO* info);
// Backends call this when a display was added, removed or changed. Every window whose display
// now has another DPI or another usable area gets WM_DPICHANGED: the display's DPI in both words
// of wParam and, in lParam, a pointer to the suggested window rectangle (valid while the message
// is handled): the window's size scaled to the new DPI, moved inside the usable area. A window
// whose display changed size also gets WM_DISPLAYCHANGE (32 bits per pixel in wParam, the width
// and height in the words of lParam).
void NotifyDisplayChange();

inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;

// ---- CWindowWnd ----

class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    static CWindowWnd* FromHandle(HWND hWnd);
    IHostWindow* GetHost() const { return m_host.get(); }
    HWND GetOwner() const { return m_hOwner; }

    // Creates the window and sends it WM_CREATE. A size of CW_USEDEFAULT (or 0) is taken from
    // the skin when the window has one. Null when WM_CREATE refused (-1).
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
                int cy = CW_USEDEFAULT, void* hMenu = nullptr);
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                void* hMenu = nullptr);

    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Shows the window and runs a nested loop that dispatches every message, task and timer of
    // the thread until the window is destroyed; the owner is disabled meanwhile. Returns the
    // value given to Close, or 0 when the window went away any other way (including a quit
    // posted while it ran, which ends only this loop).
    UINT ShowModal();
    // Ends the window (through WM_CLOSE) with the given result.
    void Close(UINT nRet = 0);
    // Centres on the owner, or on the work area when there is none.
    void CenterWindow();
    void SetIcon(UINT nRes) { m_nIcon = nRes; }
    UINT GetIcon() const { return m_nIcon; }
    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    void ResizeClient(int cx = -1, int cy = -1);
    bool IsZoomed() const { return m_bZoomed; }
    bool IsModal() const { return m_modal != nullptr; }
    DWORD GetStyle() const { return m_dwStyle; }
    DWORD GetExStyle() const { return m_dwExStyle; }
    const CDuiString& GetTitle() const { return m_sTitle; }
    // The window's class ("MainWnd", "DuiMenuWnd"): what diagnostics name the window by, the
    // same in every language.
    LPCTSTR WindowClassName() const { return GetWindowClassName(); }
    // The title the window system shows for the window (window lists, task bars).
    void SetTitle(const CDuiString& title);
    // Which of minimise and maximise the window system offers for the window; call it before
    // the window is shown.
    void OfferMinimizeMaximize(bool minimize, bool maximize);
    // Makes the window its owner's open popup while it is shown (a drop-down list, a menu), as
    // the focused window it would be on the desktop: the keys the owner receives go to it, and a
    // press in the owner closes it (by WM_CLOSE, posted). The window system leaves the keyboard
    // with the owner: a popup is not a managed window. (The owner's loss of the activation is no
    // sign here: showing the popup itself may take it.)
    void SetOwnerPopup(bool bPopup) { m_bOwnerPopup = bPopup; }
    bool IsOwnerPopup() const { return m_bOwnerPopup; }
    // Destroys the window now: owned windows first, then WM_DESTROY, then OnFinalMessage (which
    // may delete the object). Called from inside the window's own message handling, the final
    // message waits until that handling has returned.
    void DestroyWindow();

protected:
    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual LPCTSTR GetSuperClassName() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    // The default window procedure: WM_CLOSE destroys, WM_SYSCOMMAND closes, minimises,
    // maximises and restores.
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);

    HWND m_hWnd = nullptr;

private:
    struct ModalState {
        bool done = false;
        UINT result = 0;
    };
    LRESULT Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The newest shown and enabled window this one owns that is not a popup (a modal box), or
    // null.
    CWindowWnd* NewestOwnedWindow() const;
    // The newest shown popup of this window (SetOwnerPopup), or null.
    CWindowWnd* OpenPopup() const;
    // Posts WM_CLOSE to every popup of this window.
    void ClosePopups();

    // What the window last knew of its display, to tell it when that changes.
    struct DisplayState {
        int dpi = 0;
        RECT work{};
        RECT screen{};
    };
    friend void NotifyDisplayChange();
    DisplayState ReadDisplay() const;

    std::unique_ptr<IHostWindow> m_host;
    DisplayState m_display;
    HWND m_hOwner = nullptr;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    CDuiString m_sTitle;
    UINT m_nIcon = 0;
    bool m_bZoomed = false;
    bool m_bDestroying = false;
    bool m_bOwnerPopup = false;
    // Orders the popups of one owner: the newest takes the keys.
    std::uint64_t m_nSerial = 0;
    RECT m_rcRestore{};
    UINT m_nCloseResult = 0;
    int m_nDispatchDepth = 0;
    HWND m_hFinalPending = nullptr;
    std::shared_ptr<ModalState> m_modal;
    std::shared_ptr<bool> m_alive;
};

// ---- Notification dispatch ----

class CNotifyPump;
struct TNotifyMapEntry {
    const wchar_t* sMsgType;
    const wchar_t* sCtrlName;  // empty: any control
    void (*pfn)(CNotifyPump*, TNotifyUI&);
};
struct TNotifyMap {
    const TNotifyMap* pBase;
    std::vector<TNotifyMapEntry> entries;
};

// Routes notifications: a sender inside a virtual window goes to the pump registered under that
// name first; otherwise (or when that pump has no entry for it) the message map chain applies.
class CNotifyPump {
public:
    virtual ~CNotifyPump() = default;
    bool AddVirtualWnd(CDuiString strName, CNotifyPump* pObject);
    bool RemoveVirtualWnd(CDuiString strName);
    void NotifyPump(TNotifyUI& msg);
    // Runs the first entry of the map chain that matches; true when one did.
    bool LoopDispatch(TNotifyUI& msg);
    virtual const TNotifyMap* GetMessageMap() const;

private:
    std::map<CDuiString, CNotifyPump*> m_VirtualWndMap;
};

// Message maps:
//   DUI_DECLARE_MESSAGE_MAP()                 in the class
//   DUI_BEGIN_MESSAGE_MAP(CMyWnd, WindowImplBase)
//       DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
//       DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_CLICK, L"okbtn", OnOk)
//   DUI_END_MESSAGE_MAP()                     in the source
#define DUI_DECLARE_MESSAGE_MAP() \
public:                           \
    const ::DuiLib::TNotifyMap* GetMessageMap() const override;

#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                \
    const ::DuiLib::TNotifyMap* theClass::GetMessageMap() const { \
        using DuiThisClass = theClass;                            \
        static const ::DuiLib::TNotifyMap duiMap {                \
            baseClass::GetMessageMap(), {
#define DUI_ON_MSGTYPE_CTRNAME(msgtype, ctrname, memberFxn)                          \
    ::DuiLib::TNotifyMapEntry{msgtype, ctrname,                                      \
                              [](::DuiLib::CNotifyPump* p, ::DuiLib::TNotifyUI& m) { \
                                  static_cast<DuiThisClass*>(p)->memberFxn(m);       \
                              }},

#define DUI_ON_MSGTYPE(msgtype, memberFxn) DUI_ON_MSGTYPE_CTRNAME(msgtype, L"", memberFxn)
#define DUI_ON_CLICK_CTRNAME(ctrname, memberFxn) \
    DUI_ON_MSGTYPE_CTRNAME(L"click", ctrname, memberFxn)
#define DUI_ON_SELECTCHANGED_CTRNAME(ctrname, memberFxn) \
    DUI_ON_MSGTYPE_CTRNAME(L"selectchanged", ctrname, memberFxn)

#define DUI_END_MESSAGE_MAP() \
    }                         \
    }                         \
    ;                         \
    return &duiMap;           \
    }

// ---- WindowImplBase ----

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    virtual void InitWindow() {}
    void OnFinalMessage(HWND hWnd) override;
    void Notify(TNotifyUI& msg) override;
    DUI_DECLARE_MESSAGE_MAP()
    // The caption buttons: "closebtn" closes with 0, "minbtn", "maxbtn" and "restorebtn" send
    // the matching system command.
    virtual void OnClick(TNotifyUI& msg);

    CPaintManagerUI* GetPaintManager() { return &m_pm; }

protected:
    virtual CDuiString GetSkinType() { return CDuiString(); }
    virtual CDuiString GetSkinFile() = 0;
    LPCTSTR GetWindowClassName() const override = 0;
    virtual LPCTSTR GetManagerName() { return nullptr; }
    // Enter does nothing; Esc closes the window with 0 (cancel).
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

    CPaintManagerUI m_pm;

public:
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LPCTSTR QueryControlText(LPCTSTR lpstrId, LPCTSTR lpstrType) override;
    // The window's pre-message filter: Enter and Esc key-downs go to ResponseDefaultKeyEvent.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // HTCAPTION inside the skin's caption area where no control that takes input lies (the window
    // is dragged there), HTCLIENT elsewhere. The point is in screen coordinates.
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Every message the base does not handle comes here first; set bHandled to stop it.
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
};

}  // namespace DuiLib
