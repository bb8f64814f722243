// The paint manager: one per window. It owns the control tree of its window, turns window
// messages into control events, keeps focus, capture and hover, runs control timers, delivers
// notifications synchronously to its notifiers, and holds the fonts, images, styles and DPI.
// Sources: UIManager.cpp (control tree, focus, timers, notifications, painting),
// UIManagerInput.cpp (window messages to control events, one handler per message, the hover tip
// and the mouse pointer shape) and
// UIManagerResources.cpp (fonts, images, styles and resource files).
#pragma once

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/ui/UIControl.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

// Orders names as text (NameLess) or without regard to case (NameNoCaseLess), and finds a name
// given as a plain text without making a string of it.
struct NameLess {
    using is_transparent = void;
    static LPCTSTR Text(const CDuiString& s) { return s.GetData(); }
    static LPCTSTR Text(LPCTSTR s) { return s != nullptr ? s : L""; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return std::wcscmp(Text(a), Text(b)) < 0;
    }
};
struct NameNoCaseLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return CDuiString::CompareNoCase(NameLess::Text(a), NameLess::Text(b)) < 0;
    }
};

class CToolTipWnd;

struct TFontInfo {
    CDuiString sFontName;
    int iSize = 14;
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
};

// A loaded image; the surface belongs to the cache.
struct TImageInfo {
    cairo_surface_t* surface = nullptr;
    int nX = 0;
    int nY = 0;
    bool bAlpha = true;
    CDuiString sPath;
    TImageInfo() = default;
    TImageInfo(const TImageInfo&) = delete;
    TImageInfo& operator=(const TImageInfo&) = delete;
    ~TImageInfo();
};

// The DPI of one window: 96 is 100 %.
class CDPI {
public:
    int GetDPI() const { return m_nDPI; }
    // Scale in per cent (150 at DPI 144).
    int GetScale() const { return m_nDPI * 100 / 96; }
    void SetScale(UINT uDPI);
    int Scale(int iValue) const;
    RECT Scale(RECT rc) const;
    SIZE Scale(SIZE sz) const;
    POINT Scale(POINT pt) const;
    int ScaleBack(int iValue) const;

private:
    int m_nDPI = 96;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
    HWND GetPaintWindow() const { return m_hWndPaint; }
    const CDuiString& GetName() const { return m_sName; }

    // Process-wide resource settings.
    static void SetInstance(void* hInst);
    // The folder that holds the program's resources ("skin", "DefaultData", ...), with a slash.
    static CDuiString GetInstancePath();
    static CDuiString GetResourcePath();
    static void SetResourcePath(LPCTSTR pStrPath);
    static void SetResourceType(int nType);
    static int GetResourceType();
    // Runs the UI thread's message loop (with the window backend's loop hook) until a quit.
    static int MessageLoop();
    // The paint manager painting a window; null when none does.
    static CPaintManagerUI* FromWindow(HWND hWnd);
    // Every paint manager alive on this thread, in creation order.
    static std::vector<CPaintManagerUI*> GetPaintManagers();
    static void Term();

    CDPI* GetDPIObj() { return &m_dpi; }
    const CDPI* GetDPIObj() const { return &m_dpi; }
    void SetDPI(int iDPI);
    static void SetAllDPI(int iDPI);
    void ResetDPIAssets();

    // Window sizes from the skin (logical; GetInitSize answers in pixels).
    SIZE GetInitSize() const;
    void SetInitSize(int cx, int cy);
    SIZE GetClientSize() const;
    RECT GetCaptionRect() const;
    void SetCaptionRect(RECT rcCaption) { m_rcCaption = rcCaption; }
    SIZE GetMinInfo() const { return m_dpi.Scale(m_szMinWindow); }
    void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
    SIZE GetMaxInfo() const { return m_dpi.Scale(m_szMaxWindow); }
    void SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
    SIZE GetRoundCorner() const { return m_szRoundCorner; }
    void SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }

    // The control tree. AttachDialog makes the control the root (the previous root is deleted).
    bool AttachDialog(CControlUI* pControl);
    // Gives the subtree this manager (children first, then the control; DoInit runs once).
    bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
    // Forgets every reference to a control that is going away (focus, hover, timers, groups).
    void ReapObjects(CControlUI* pControl);
    // A control taken out of this window while the mouse is over it gets its leave now: no move
    // of this window reaches it any more, and it must not come back lit (a combo's items going
    // back from its closed list to the combo, a row moved to another list).
    void EndHover(CControlUI* pControl);
    CControlUI* GetRoot() const { return m_pRoot; }
    CControlUI* FindControl(POINT pt) const;
    // The first control of the name in tree order.
    CControlUI* FindControl(LPCTSTR pstrName) const;
    CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
    // The control of the name in pFrom's page (see CControlUI::IsPageRoot): first among the
    // controls of that page (its root included; controls of pages nested in it are not looked
    // at, though a nested page's root is), then likewise in the page around it, and so on out to
    // the window's own controls. So a page finds its own children, a page's control finds one of
    // the page it sits in, and no lookup ever lands in another copy of the same page. With a null
    // pFrom: the window's own controls.
    CControlUI* FindPageControl(CControlUI* pFrom, LPCTSTR pstrName) const;
    CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
    std::vector<CControlUI*> FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass);

    CControlUI* GetFocus() const { return m_pFocus; }
    void SetFocus(CControlUI* pControl, bool bFocusWnd = true);
    CControlUI* GetHover() const { return m_pEventHover; }
    CControlUI* GetEventClick() const { return m_pEventClick; }
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const { return m_bMouseCapture; }

    // Control timers: UIEVENT_TIMER with wParam = id reaches the control on the window's thread.
    // Any thread may arm or kill; arming an armed id restarts its delay.
    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    // The timer fires once, when the window next paints on screen (something in it changed, or
    // it was shown or restored), just before that paint; nothing wakes the loop meanwhile. It
    // counts as armed; SetTimer or KillTimer of the id replace it.
    bool SetTimerAtNextPaint(CControlUI* pControl, UINT nTimerID);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();
    bool HasTimer(CControlUI* pControl, UINT nTimerID) const;

    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    // Synchronous: every notifier has handled it when this returns. bAsync posts it to the
    // window's thread instead (dropped when the sender is gone by then).
    void SendNotify(TNotifyUI& Msg, bool bAsync = false);
    void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool bAsync = false);

    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
    bool AddMessageFilter(IMessageFilterUI* pFilter);
    bool RemoveMessageFilter(IMessageFilterUI* pFilter);

    // Option groups. Options register under their group name; a group works within one page:
    // selecting an option clears only the options of the same name whose page
    // (CControlUI::GetOwnerPage) is its own. The page is looked up when the group is used, so
    // options may join before their page is complete and keep working when moved. An option that
    // leaves the window or is destroyed leaves its group.
    bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    // Every option of the name in the window, across all pages (null when there is none).
    std::vector<CControlUI*>* GetOptionGroup(LPCTSTR pStrGroupName);
    // The options of the name that belong to one page (null: the window's own controls).
    std::vector<CControlUI*> GetOptionGroup(LPCTSTR pStrGroupName, CControlUI* pPage);
    void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    void RemoveAllOptionGroups();

    // Fonts: a table per manager and a shared one for every window; ids not in the manager's
    // table come from the shared one, and -1 (or an unknown id) is the default font.
    void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                        bool bShared = false);
    const TFontInfo* GetDefaultFontInfo() const;
    void AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                 bool bShared = false);
    const TFontInfo* GetFontInfo(int id) const;
    void RemoveAllFonts(bool bShared = false);
    // Adds a font file (TrueType/OpenType) for this process only. False when it cannot be used.
    static bool AddFontFile(const CDuiString& path);
    // Adds every font file of a folder (the program's "Font" folder at start-up); returns how
    // many were added. A missing folder adds none.
    static int AddFontFolder(const CDuiString& folder);

    // Images by name: a name under the resource path, or a file path when it is absolute or
    // carries a drive colon, or when no file of that name is under the resource path.
    const TImageInfo* GetImage(LPCTSTR bitmap);
    const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
    // The parsed form of an image string (kept while the manager lives).
    const TDrawInfo* GetDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);
    void RemoveImage(LPCTSTR bitmap);
    void RemoveAllImages();
    // Records handed over by the toolkit (menu commands) are owned by the sender and valid while
    // the handler runs; this accepts them and does nothing, so a receiver never frees them twice.
    static void DeletePtr(void* ptr);
    // Hides the hover tip (and forgets a pending hover).
    void DestoryCustomTipWnd();
    // The window of the hover tip; null until a tip was first due.
    CToolTipWnd* GetToolTipWindow() const { return m_pToolTip.get(); }

    void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList,
                                 bool bShared = false);
    // The class defaults of a control class (its name without regard to case) and the style of a
    // name: this window's, else the shared one, else empty. The text stays valid until the next
    // Add of the same name.
    const CDuiString& GetDefaultAttributeList(LPCTSTR pStrControlName) const;
    void AddStyle(LPCTSTR pName, LPCTSTR pStyle, bool bShared = false);
    const CDuiString& GetStyle(LPCTSTR pName) const;

    // Invalidate(rect) may be called from any thread (it posts the paint); NeedUpdate and the
    // controls' Invalidate/NeedUpdate only from the window's thread. What was invalidated is kept
    // as a region (a list of rectangles), not as one rectangle around all of it.
    void Invalidate();
    void Invalidate(const RECT& rcItem);
    void NeedUpdate() {
        CheckPaintThread(nullptr, "NeedUpdate");
        m_bUpdateNeeded = true;
    }
    // The window's controls belong to the thread that owns the window (the one that called Init).
    // In builds with assertions a call from another thread ends the program with a message naming
    // what was called on which control; release builds do not check.
    void CheckPaintThread(const CControlUI* pControl, const char* what) const {
#ifndef NDEBUG
        if (m_bThreadKnown && std::this_thread::get_id() != m_paintThread) {
            FailPaintThread(pControl, what);
        }
#else
        (void)pControl;
        (void)what;
#endif
    }
    bool IsUpdateNeeded() const {
        return m_bUpdateNeeded;
    }
    // Lays out and paints the whole window now into its surface (also for a hidden window), and
    // shows it. For screenshots and pixel checks; the message loop paints only what changed.
    void PaintNow();
    // Lays the tree out and, the first time, tells the window it is ready ("windowinit"), as
    // the first paint does; a window built hidden is made ready so before it is first shown.
    // False when there is no tree (or the notification ended the window).
    bool LayOutAndInit();
    // Lays out, then paints only what was invalidated (the whole window for a new or resized
    // surface): the controls that meet each invalidated rectangle, clipped to it, and shows
    // those rectangles. True when it painted; false (no work at all) when nothing was
    // invalidated.
    bool PaintIfNeeded();
    // Lays the tree out for the current client size when something changed. A control that
    // moves or changes size invalidates where it was and where it is.
    void UpdateLayout();
    cairo_surface_t* GetSurface() const {
        return m_surface;
    }
    int GetPaintCount() const {
        return m_nPaintCount;
    }
    // The rectangles the last paint painted and showed.
    const std::vector<RECT>& GetLastPaintRects() const {
        return m_lastPaintRects;
    }
    // The window's paints arrive as one posted WM_PAINT: at most one per display frame of this
    // many milliseconds however many invalidations come in; a paint asked for sooner waits for
    // the end of the frame. None while the window is hidden or minimised, or while the window
    // system shows nothing (the headless program): what was invalidated is kept for later.
    static constexpr DWORD kFrameMs = 16;
    // Whether the window system shows the window now (visible, not minimised, a display there).
    bool IsShownOnScreen() const;
    bool IsWindowInitSent() const {
        return m_bWindowInitSent;
    }
    // Sets the pixel size of the client area (the window layer calls it on WM_SIZE).
    void SetClientSize(int cx, int cy);

    // Handles a window message; true when it was consumed (lRes holds the result).
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Deletes a removed control later from the message loop, so a control may be removed from
    // inside its own event handling.
    void AddDelayedCleanup(CControlUI* pControl);

    // The deepest control from which a repaint of rc gives the same pixels as one from the root:
    // it paints rc opaquely and nothing painted after it reaches into rc. Null when there is none.
    CControlUI* OpaqueCover(const RECT& rc) const;

private:
    // Window timers of this number and above are control timers (below are the window's own).
    static constexpr UINT_PTR kControlTimerBase = 0x7F000000;
    // The window timer of a paint held back to the end of its display frame (no control timer
    // takes the base itself).
    static constexpr UINT_PTR kPaintTimer = kControlTimerBase;

    struct TimerInfo {
        CControlUI* control;
        UINT localId;
        UINT_PTR winId;
        bool atNextPaint = false;  // waits for the window's next paint
    };
    // The window timer of a control's timer (made on first use), marked as waiting for the next
    // paint or not.
    UINT_PTR TimerOf(CControlUI* pControl, UINT nTimerID, bool atNextPaint);
    // Fires the timers that wait for the next paint.
    void FireTimersAtPaint();
    [[noreturn]] void FailPaintThread(const CControlUI* pControl, const char* what) const;
    void DispatchTimer(UINT_PTR winId);
    void PaintInto(cairo_t* cr, const RECT& rcPaint, const RECT* clip, std::size_t clipCount);
    // Paints the rectangles (the whole window when empty is false and none are given).
    void PaintRects(std::vector<RECT> rects);
    void PostPaint();
    // The paint posted by the message loop: paced to one per display frame.
    void PaintFromMessage();
    static void DebugCountPaint(const CPaintManagerUI& pm);
    void FlushCleanup();

    // Input dispatch: one handler per window message, each true when it consumed the message.
    bool OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnMouseLeave(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnEnable(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnCancelMode(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnRButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnRButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnShowWindow(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool OnDpiChanged(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    // The hover tip and the pointer shape of the control under the mouse.
    void StartHover();
    void ShowHoverTip();
    void UpdateCursor();
    struct ToolTipDeleter {
        void operator()(CToolTipWnd* p) const;
    };

    HWND m_hWndPaint = nullptr;
    std::thread::id m_paintThread;
    bool m_bThreadKnown = false;
    CDuiString m_sName;
    CDPI m_dpi;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    bool m_bMouseCapture = false;
    bool m_bUpdateNeeded = true;
    bool m_bFirstLayout = true;
    bool m_bWindowInitSent = false;
    int m_nPaintCount = 0;
    std::atomic<bool> m_bPaintPosted{false};
    std::mutex m_dirtyLock;
    // What was invalidated since the last paint (client coordinates); guarded by m_dirtyLock.
    cairo_region_t* m_dirty = nullptr;
    std::vector<RECT> m_lastPaintRects;
    std::uint64_t m_lastPaintTick = 0;
    bool m_bPaintTimerArmed = false;
    bool m_bPainted = false;
    SIZE m_szInitWindowSize{};
    SIZE m_szMinWindow{};
    SIZE m_szMaxWindow{};
    SIZE m_szRoundCorner{};
    SIZE m_szClient{};
    RECT m_rcCaption{};
    cairo_surface_t* m_surface = nullptr;
    std::vector<INotifyUI*> m_aNotifiers;
    std::vector<IMessageFilterUI*> m_aPreMessageFilters;
    std::vector<IMessageFilterUI*> m_aMessageFilters;
    std::map<CDuiString, std::vector<CControlUI*>> m_mOptionGroups;
    mutable std::mutex m_timerLock;
    std::vector<TimerInfo> m_aTimers;
    bool m_bTimersWaitForPaint = false;  // some timer waits for the next paint
    UINT_PTR m_nextTimerId = 0;
    std::map<int, TFontInfo> m_fonts;
    std::unique_ptr<TFontInfo> m_defaultFont;
    std::unordered_map<std::wstring, std::unique_ptr<TImageInfo>> m_images;
    std::unordered_map<std::wstring, std::unique_ptr<TDrawInfo>> m_drawInfos;
    std::map<CDuiString, CDuiString, NameNoCaseLess> m_defaultAttrs;
    std::map<CDuiString, CDuiString, NameLess> m_styles;
    std::vector<CControlUI*> m_aDelayedCleanup;
    bool m_bCleanupPosted = false;
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<CToolTipWnd, ToolTipDeleter> m_pToolTip;
    POINT m_ptLastMouse{-1, -1};
};

// Resolves a path below the resource folder, matching each component without regard to case
// when the exact name does not exist. Backslashes count as separators. Empty when not found.
CDuiString ResolveResourceFile(const CDuiString& relative);

}  // namespace DuiLib
