// Shared definitions of the skinned UI toolkit: event and notification records, control state
// bits, key and mouse constants, and small geometry and parsing helpers.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/DuiString.h"
#include "platform/core/Types.h"
#include "platform/msg/WinMessages.h"

namespace DuiLib {

// Drawing happens on a cairo context; the name keeps the painting signatures readable.
using HDC = cairo_t*;
using STRINGorID = const wchar_t*;

class CControlUI;
class CPaintManagerUI;

// Event numbers handed to CControlUI::DoEvent. Custom controls compare them by value: key down 3,
// mouse move 9, leave 10, enter 11, button down 13, up 14, double click 19, context menu 20,
// timer 27; the mouse events are 9 to 21.
enum EVENTTYPE_UI {
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN = 2,
    UIEVENT_KEYDOWN = 3,
    UIEVENT_KEYUP = 4,
    UIEVENT_CHAR = 5,
    UIEVENT_SYSKEY = 6,
    UIEVENT__KEYEND = 7,
    UIEVENT__MOUSEBEGIN = 8,
    UIEVENT_MOUSEMOVE = 9,
    UIEVENT_MOUSELEAVE = 10,
    UIEVENT_MOUSEENTER = 11,
    UIEVENT_MOUSEHOVER = 12,
    UIEVENT_BUTTONDOWN = 13,
    UIEVENT_BUTTONUP = 14,
    UIEVENT_RBUTTONDOWN = 15,
    UIEVENT_RBUTTONUP = 16,
    UIEVENT_MBUTTONDOWN = 17,
    UIEVENT_MBUTTONUP = 18,
    UIEVENT_DBLCLICK = 19,
    UIEVENT_CONTEXTMENU = 20,
    UIEVENT_SCROLLWHEEL = 21,
    UIEVENT__MOUSEEND = 22,
    UIEVENT_KILLFOCUS = 23,
    UIEVENT_SETFOCUS = 24,
    UIEVENT_WINDOWSIZE = 25,
    UIEVENT_SETCURSOR = 26,
    UIEVENT_TIMER = 27,
    UIEVENT__LAST = 28,
};

static_assert(UIEVENT_KEYDOWN == 3 && UIEVENT_MOUSEMOVE == 9 && UIEVENT_MOUSELEAVE == 10 &&
                  UIEVENT_MOUSEENTER == 11 && UIEVENT_BUTTONDOWN == 13 && UIEVENT_BUTTONUP == 14 &&
                  UIEVENT_DBLCLICK == 19 && UIEVENT_CONTEXTMENU == 20 &&
                  UIEVENT_SCROLLWHEEL == 21 && UIEVENT_TIMER == 27,
              "custom controls compare these event numbers by value");

// Control state bits (button state and the like). The hot bit is 8.
inline constexpr UINT UISTATE_FOCUSED = 0x00000001;
inline constexpr UINT UISTATE_SELECTED = 0x00000002;
inline constexpr UINT UISTATE_DISABLED = 0x00000004;
inline constexpr UINT UISTATE_HOT = 0x00000008;
inline constexpr UINT UISTATE_PUSHED = 0x00000010;
inline constexpr UINT UISTATE_READONLY = 0x00000020;
inline constexpr UINT UISTATE_CAPTURED = 0x00000040;

// Mouse pointer shapes a control asks for (its "cursor" attribute); the host window shows the
// shape of the control under the mouse, or of the one holding the mouse while a button is down.
enum class UICursor {
    kArrow,
    kHand,
    kIBeam,
    kWait,
    kCross,
    kUpArrow,
    kSizeAll,
    kSizeNWSE,
    kSizeNESW,
    kSizeWE,
    kSizeNS,
    kNo,
};
// The shape of a "cursor" value ("arrow", "hand", "ibeam", "sizewe", ... without regard to case);
// false, with nothing set, for a name that is none of them.
bool ParseCursorName(const wchar_t* name, UICursor* cursor);

// Flags of CControlUI::GetControlFlags.
inline constexpr UINT UIFLAG_TABSTOP = 0x00000001;
inline constexpr UINT UIFLAG_SETCURSOR = 0x00000002;
inline constexpr UINT UIFLAG_WANTRETURN = 0x00000004;

// Flags of the tree search (CControlUI::FindControl).
inline constexpr UINT UIFIND_ALL = 0x00000000;
inline constexpr UINT UIFIND_VISIBLE = 0x00000001;
inline constexpr UINT UIFIND_ENABLED = 0x00000002;
inline constexpr UINT UIFIND_HITTEST = 0x00000004;
inline constexpr UINT UIFIND_UPDATETEST = 0x00000008;
inline constexpr UINT UIFIND_TOP_FIRST = 0x00000010;
inline constexpr UINT UIFIND_ME_FIRST = 0x80000000;

// Text styles of CRenderEngine::DrawText (the desktop's DT_ values).
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Virtual keys and mouse-message key flags used by the controls and the test driver.
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// Scroll-wheel direction in the low word of a UIEVENT_SCROLLWHEEL's wParam.
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINEDOWN = 1;

inline constexpr UINT WM_CONTEXTMENU = 0x007B;
// Answers to WM_NCHITTEST: the window host drags the window where the answer is the caption.
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr UINT WM_ENABLE = 0x000A;
// Posted by a window's manager to itself when the window is disabled during a press: the press
// ends without the release the window will not see.
inline constexpr UINT WM_CANCELMODE = 0x001F;
// In the wParam of a UIEVENT_BUTTONUP that ends such a press: the release never came, so the
// event's point is nowhere and a control that acts on the point keeps what it has instead.
inline constexpr WPARAM kPressCancelled = 0x00010000;
// The record of a chosen menu item reaches the owner window with this message.
inline constexpr UINT WM_MENUCLICK = WM_USER + 121;  // 0x0479

// Window styles the callers pass; only visibility and the tool-window flag change anything here.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
inline constexpr DWORD UI_WNDSTYLE_FRAME = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD UI_WNDSTYLE_DIALOG = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
inline constexpr UINT CS_DBLCLKS = 0x0008;

// What a control's DoEvent receives.
struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse{};
    wchar_t chKey = 0;
    WORD wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// What notifiers receive from CPaintManagerUI::SendNotify.
struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse{};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees every window message before the paint manager handles it.
class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// Type names of the common notifications.
inline constexpr const wchar_t* DUI_MSGTYPE_WINDOWINIT = L"windowinit";
inline constexpr const wchar_t* DUI_MSGTYPE_WINDOWSIZE = L"windowsize";
inline constexpr const wchar_t* DUI_MSGTYPE_CLICK = L"click";
inline constexpr const wchar_t* DUI_MSGTYPE_SELECTCHANGED = L"selectchanged";
inline constexpr const wchar_t* DUI_MSGTYPE_ITEMSELECT = L"itemselect";
inline constexpr const wchar_t* DUI_MSGTYPE_ITEMCLICK = L"itemclick";
inline constexpr const wchar_t* DUI_MSGTYPE_ITEMACTIVATE = L"itemactivate";
inline constexpr const wchar_t* DUI_MSGTYPE_VALUECHANGED = L"valuechanged";
inline constexpr const wchar_t* DUI_MSGTYPE_MOVEVALUECHANGED = L"movevaluechanged";
inline constexpr const wchar_t* DUI_MSGTYPE_TEXTCHANGED = L"textchanged";
inline constexpr const wchar_t* DUI_MSGTYPE_SETFOCUS = L"setfocus";
inline constexpr const wchar_t* DUI_MSGTYPE_KILLFOCUS = L"killfocus";
inline constexpr const wchar_t* DUI_MSGTYPE_RETURN = L"return";
inline constexpr const wchar_t* DUI_MSGTYPE_MENU = L"menu";
inline constexpr const wchar_t* DUI_MSGTYPE_TIMER = L"timer";
inline constexpr const wchar_t* DUI_MSGTYPE_COLORCHANGED = L"colorchanged";
inline constexpr const wchar_t* DUI_MSGTYPE_TABSELECT = L"tabselect";
inline constexpr const wchar_t* DUI_MSGTYPE_DROPDOWN = L"dropdown";
inline constexpr const wchar_t* DUI_MSGTYPE_MOUSEENTER = L"msenter";
inline constexpr const wchar_t* DUI_MSGTYPE_MOUSELEAVE = L"msleave";

// Geometry helpers with the desktop's meaning (right and bottom are exclusive).
inline bool PtInRect(const RECT& rc, POINT pt) {
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}
inline bool IsRectEmpty(const RECT& rc) {
    return rc.right <= rc.left || rc.bottom <= rc.top;
}
inline bool EqualRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// The intersection in *out; false (and *out emptied) when it is empty.
bool IntersectRect(RECT* out, const RECT& a, const RECT& b);
void UnionRect(RECT* out, const RECT& a, const RECT& b);
inline RECT MakeRect(LONG l, LONG t, LONG r, LONG b) {
    return RECT{l, t, r, b};
}
// Skin sizes, paddings and insets can each be near a billion (or minus that): layout arithmetic
// on them is done in 64 bits and brought back to int through this, which saturates at the ends
// of the range instead of wrapping.
inline int SaturateInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

inline LPARAM MakePointParam(int x, int y) {
    return static_cast<LPARAM>(
        static_cast<std::int32_t>(MAKELONG(static_cast<WORD>(static_cast<std::int16_t>(x)),
                                           static_cast<WORD>(static_cast<std::int16_t>(y)))));
}
inline POINT PointFromParam(LPARAM lParam) {
    POINT pt;
    pt.x = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam)));
    pt.y = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam)));
    return pt;
}

// Attribute value parsers. Malformed input gives the parsed prefix or the default, never throws.
namespace attr {
// "#FF112233", "0xFF112233", "FF112233" (ARGB); six digits get an opaque alpha.
DWORD ParseColor(const wchar_t* value);
// "l,t,r,b" (missing numbers are 0).
RECT ParseRect(const wchar_t* value);
// "cx,cy".
SIZE ParseSize(const wchar_t* value);
bool ParseBool(const wchar_t* value);
int ParseInt(const wchar_t* value, int def = 0);
// One name="value" pair of an attribute list: where its name and its value start in the text.
struct ListItem {
    std::size_t name;
    std::size_t value;
};
// Splits an attribute list (name="value" name2='value2') in place: each name and value is ended
// by a terminator written where it stops, and the pairs come back in order. At the first thing
// that is not such a pair the list ends; the pairs before it stay.
std::vector<ListItem> SplitList(std::wstring& text);
}  // namespace attr

// The current state of a key as the toolkit saw it (high bit set while down), from the key and
// mouse messages of this process's windows.
short GetKeyState(int vk);
// Records a key going down or up (the paint managers call it for key and mouse messages).
void UpdateKeyState(int vk, bool down);

}  // namespace DuiLib
