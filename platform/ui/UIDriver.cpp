/*
 * Drives windows from tests by sending the mouse and key messages a user would produce, then
 * reading back paint output, tooltips and notifications. Name-based calls look a control up
 * through the window's paint manager after a layout pass and aim at the middle of its visible
 * part. They send messages synchronously through msg::SendMessage. A handler may close the window
 * mid-gesture, so each later message of a click, drag or keystroke is sent only while
 * msg::IsWindow still holds. Advance moves the virtual clock and pumps the queue so timers fire,
 * and NotifyRecorder hooks a paint manager and keeps each notification for later comparison.
 */
#include "platform/ui/UIDriver.h"

#include <algorithm>

#include "platform/core/Tick.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIToolTip.h"

namespace DuiLib {

namespace {

LPARAM Pt(POINT pt) {
    return MakePointParam(pt.x, pt.y);
}

void Send(HWND h, UINT m, WPARAM w, LPARAM l) {
    msg::SendMessage(h, m, w, l);
}

// Adds MK_CONTROL and MK_SHIFT when the toolkit's key table shows them down, so mouse messages
// carry modifiers that earlier key messages left pressed.
WPARAM MouseKeys(WPARAM buttons) {
    WPARAM k = buttons;
    if ((GetKeyState(static_cast<int>(VK_CONTROL)) & 0x8000) != 0) {
        k |= MK_CONTROL;
    }
    if ((GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) != 0) {
        k |= MK_SHIFT;
    }
    return k;
}

}  // namespace

CPaintManagerUI* UiDriver::Manager(HWND hWnd) {
    return CPaintManagerUI::FromWindow(hWnd);
}

void UiDriver::Paint(HWND hWnd) {
    if (CPaintManagerUI* pm = Manager(hWnd)) {
        pm->PaintNow();
    }
}

CControlUI* UiDriver::Find(HWND hWnd, LPCTSTR name) {
    CPaintManagerUI* pm = Manager(hWnd);
    if (pm == nullptr) {
        return nullptr;
    }
    // Laying out first gives controls added or resized since the last pass their current positions
    // before the search.
    pm->UpdateLayout();
    return pm->FindControl(name);
}

POINT UiDriver::CenterOf(const CControlUI* control) {
    // The middle of the part that shows: a row scrolled half out of its list is clicked where
    // it can be seen.
    RECT rc = control->GetPos();
    // Each ancestor trims the rectangle; an ancestor it does not overlap leaves it unchanged. A
    // row from y 100 to 140 in a list ending at 120 is aimed at y 110.
    for (const CControlUI* p = control->GetParent(); p != nullptr; p = p->GetParent()) {
        RECT clipped;
        if (IntersectRect(&clipped, rc, p->GetPos())) {
            rc = clipped;
        }
    }
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

void UiDriver::MoveTo(HWND hWnd, POINT pt) {
    if (CPaintManagerUI* pm = Manager(hWnd)) {
        pm->UpdateLayout();
    }
    Send(hWnd, WM_MOUSEMOVE, MouseKeys(0), Pt(pt));
}

void UiDriver::Click(HWND hWnd, POINT pt) {
    MoveTo(hWnd, pt);
    // If the press closes the window, the release is skipped.
    Send(hWnd, WM_LBUTTONDOWN, MouseKeys(MK_LBUTTON), Pt(pt));
    if (msg::IsWindow(hWnd)) {
        Send(hWnd, WM_LBUTTONUP, MouseKeys(0), Pt(pt));
    }
}

bool UiDriver::Click(HWND hWnd, LPCTSTR name) {
    CControlUI* c = Find(hWnd, name);
    if (c == nullptr) {
        return false;
    }
    Click(hWnd, CenterOf(c));
    return true;
}

void UiDriver::DoubleClick(HWND hWnd, POINT pt) {
    Click(hWnd, pt);
    if (!msg::IsWindow(hWnd)) {
        return;
    }
    // The double-click message follows a full click and is itself followed by a release, the order
    // a real double click produces.
    Send(hWnd, WM_LBUTTONDBLCLK, MouseKeys(MK_LBUTTON), Pt(pt));
    if (msg::IsWindow(hWnd)) {
        Send(hWnd, WM_LBUTTONUP, MouseKeys(0), Pt(pt));
    }
}

bool UiDriver::DoubleClick(HWND hWnd, LPCTSTR name) {
    CControlUI* c = Find(hWnd, name);
    if (c == nullptr) {
        return false;
    }
    DoubleClick(hWnd, CenterOf(c));
    return true;
}

void UiDriver::RightClick(HWND hWnd, POINT pt) {
    MoveTo(hWnd, pt);
    Send(hWnd, WM_RBUTTONDOWN, MouseKeys(MK_RBUTTON), Pt(pt));
    if (msg::IsWindow(hWnd)) {
        Send(hWnd, WM_RBUTTONUP, MouseKeys(0), Pt(pt));
    }
}

bool UiDriver::RightClick(HWND hWnd, LPCTSTR name) {
    CControlUI* c = Find(hWnd, name);
    if (c == nullptr) {
        return false;
    }
    RightClick(hWnd, CenterOf(c));
    return true;
}

void UiDriver::Drag(HWND hWnd, POINT from, POINT to, int steps) {
    MoveTo(hWnd, from);
    Send(hWnd, WM_LBUTTONDOWN, MouseKeys(MK_LBUTTON), Pt(from));
    // Zero or negative steps still give one move, straight to the end.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps && msg::IsWindow(hWnd); ++i) {
        // Integer steps toward the target: x from 0 to 10 in 3 steps gives 3, 6 and 10, so the
        // last move lands on to exactly.
        POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        Send(hWnd, WM_MOUSEMOVE, MouseKeys(MK_LBUTTON), Pt(p));
    }
    if (msg::IsWindow(hWnd)) {
        Send(hWnd, WM_LBUTTONUP, MouseKeys(0), Pt(to));
    }
}

void UiDriver::Wheel(HWND hWnd, POINT pt, int delta) {
    POINT screen = pt;
    // The wheel message's point goes out in screen coordinates, unlike the other mouse messages
    // here.
    ClientToScreen(hWnd, &screen);
    // The delta is cut to 16 bits and placed in the high word; the low word, the key flags, stays
    // 0.
    auto d = static_cast<std::int16_t>(delta);
    Send(hWnd, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, static_cast<WORD>(d))), Pt(screen));
}

bool UiDriver::Hover(HWND hWnd, LPCTSTR name) {
    CControlUI* c = Find(hWnd, name);
    if (c == nullptr) {
        return false;
    }
    MoveTo(hWnd, CenterOf(c));
    // Advancing by the hover delay lets the tooltip's timer fire, so ShownTip can be checked right
    // after.
    Advance(CToolTipWnd::kHoverDelayMs);
    return true;
}

bool UiDriver::ShownTip(HWND hWnd, CDuiString* title, CDuiString* text) {
    CPaintManagerUI* pm = Manager(hWnd);
    CToolTipWnd* tip = pm != nullptr ? pm->GetToolTipWindow() : nullptr;
    // False when there is no manager, no tooltip window, or no tip showing; title and text are
    // then untouched.
    if (tip == nullptr || !tip->IsTipShown()) {
        return false;
    }
    if (title != nullptr) {
        *title = tip->GetTitle();
    }
    if (text != nullptr) {
        *text = tip->GetText();
    }
    return true;
}

void UiDriver::TypeText(HWND hWnd, const std::wstring& text) {
    for (wchar_t ch : text) {
        if (!msg::IsWindow(hWnd)) {
            return;
        }
        // One character message per wchar_t; typing stops as soon as the window is gone.
        Send(hWnd, WM_CHAR, static_cast<WPARAM>(ch), 1);
    }
}

void UiDriver::Key(HWND hWnd, UINT vk) {
    Send(hWnd, WM_KEYDOWN, vk, 1);
    if (msg::IsWindow(hWnd)) {
        Send(hWnd, WM_KEYUP, vk, 1);
    }
}

void UiDriver::KeyWith(HWND hWnd, UINT modifier, UINT vk) {
    // The modifier goes down before the key and up after it, so the key's handlers see it held
    // through GetKeyState.
    Send(hWnd, WM_KEYDOWN, modifier, 1);
    Key(hWnd, vk);
    if (msg::IsWindow(hWnd)) {
        Send(hWnd, WM_KEYUP, modifier, 1);
    }
}

bool UiDriver::Focus(HWND hWnd, LPCTSTR name) {
    CControlUI* c = Find(hWnd, name);
    if (c == nullptr) {
        return false;
    }
    c->SetFocus();
    // The result tells whether focus actually landed, since a control can decline it.
    return c->IsFocused();
}

void UiDriver::Advance(DWORD ms) {
    core::AdvanceVirtualClock(ms);
    msg::PumpMessages();
}

int UiDriver::Pump() {
    return msg::PumpMessages();
}

bool UiDriver::SavePng(HWND hWnd, const std::string& path) {
    CPaintManagerUI* pm = Manager(hWnd);
    if (pm == nullptr) {
        return false;
    }
    // Painting first makes the surface match the current state before it is saved.
    pm->PaintNow();
    return CRenderEngine::SavePng(pm->GetSurface(), CDuiString::FromUtf8(path));
}

DWORD UiDriver::PixelAt(HWND hWnd, int x, int y) {
    CPaintManagerUI* pm = Manager(hWnd);
    if (pm == nullptr) {
        return 0;
    }
    pm->PaintNow();
    return CRenderEngine::GetPixel(pm->GetSurface(), x, y);
}

bool UiDriver::ClickTray(UINT mouseMessage) {
    auto trays = HeadlessTray::ShownTrays();
    return !trays.empty() && trays.front()->Click(mouseMessage);
}

NotifyRecorder::NotifyRecorder(CPaintManagerUI* pm) : m_pm(pm) {
    if (m_pm != nullptr) {
        m_pm->AddNotifier(this);
    }
}

NotifyRecorder::~NotifyRecorder() {
    // The recorder unhooks only if its manager is still listed, so one that outlives its window
    // calls nothing on that manager.
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        if (pm == m_pm) {
            pm->RemoveNotifier(this);
        }
    }
}

void NotifyRecorder::Notify(TNotifyUI& msg) {
    // A notification without a sender is recorded with an empty name.
    m_entries.push_back(Entry{msg.sType,
                              msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString(),
                              msg.wParam, msg.lParam});
}

std::vector<std::wstring> NotifyRecorder::Summary(const std::vector<std::wstring>& skip) const {
    std::vector<std::wstring> out;
    for (const Entry& e : m_entries) {
        // Types in skip are left out; every other entry becomes "type:sender", such as "click:ok".
        if (std::find(skip.begin(), skip.end(), e.type.str()) != skip.end()) {
            continue;
        }
        out.push_back(e.type.str() + L":" + e.sender.str());
    }
    return out;
}

}  // namespace DuiLib
