// Drives windows of the headless backend the way a user would: clicks, double and right clicks
// on a control (by name) or a point, drags, resting the mouse on a control, typing, keys and the
// wheel, all delivered as window messages on the calling (UI) thread; advancing the virtual
// clock; reading the hover tip; recording notifications; and saving a window's surface as PNG.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/UIWindow.h"

namespace DuiLib {

class UiDriver {
public:
    // Lays the window out and paints it now (also when hidden).
    static void Paint(HWND hWnd);
    static CPaintManagerUI* Manager(HWND hWnd);
    // The first control of the name, laid out; null when there is none.
    static CControlUI* Find(HWND hWnd, LPCTSTR name);
    static POINT CenterOf(const CControlUI* control);

    static bool Click(HWND hWnd, LPCTSTR name);
    static void Click(HWND hWnd, POINT pt);
    static bool DoubleClick(HWND hWnd, LPCTSTR name);
    static void DoubleClick(HWND hWnd, POINT pt);
    static bool RightClick(HWND hWnd, LPCTSTR name);
    static void RightClick(HWND hWnd, POINT pt);
    static void MoveTo(HWND hWnd, POINT pt);
    // Press at from, move in steps to to, release there.
    static void Drag(HWND hWnd, POINT from, POINT to, int steps = 4);
    static void Wheel(HWND hWnd, POINT pt, int delta);
    // Moves the mouse onto the control and lets it rest for the hover delay (the virtual clock
    // moves on): its tip shows, if it has one.
    static bool Hover(HWND hWnd, LPCTSTR name);
    // The hover tip the window shows now: false when none.
    static bool ShownTip(HWND hWnd, CDuiString* title, CDuiString* text);
    // One WM_CHAR per character, to the focused control.
    static void TypeText(HWND hWnd, const std::wstring& text);
    // Key down and up of a virtual key.
    static void Key(HWND hWnd, UINT vk);
    // A key with a modifier held (VK_CONTROL, VK_SHIFT): Ctrl+A is KeyWith(h, VK_CONTROL, 'A').
    static void KeyWith(HWND hWnd, UINT modifier, UINT vk);
    // Gives a control the keyboard focus as a click would.
    static bool Focus(HWND hWnd, LPCTSTR name);

    // Moves the virtual clock and runs what became due.
    static void Advance(DWORD ms);
    // Runs everything ready now; returns how much ran.
    static int Pump();

    static bool SavePng(HWND hWnd, const std::string& path);
    // ARGB of a window pixel after painting (0 when outside).
    static DWORD PixelAt(HWND hWnd, int x, int y);
    // Clicks the first shown tray icon (mouseMessage: WM_LBUTTONUP, WM_RBUTTONUP ...).
    static bool ClickTray(UINT mouseMessage);
};

// Records every notification of a paint manager.
class NotifyRecorder : public INotifyUI {
public:
    struct Entry {
        CDuiString type;
        CDuiString sender;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    explicit NotifyRecorder(CPaintManagerUI* pm);
    ~NotifyRecorder() override;
    void Notify(TNotifyUI& msg) override;
    const std::vector<Entry>& Entries() const { return m_entries; }
    // "type:sender" of every entry, skipping the types given.
    std::vector<std::wstring> Summary(const std::vector<std::wstring>& skip = {L"timer"}) const;
    void Clear() { m_entries.clear(); }

private:
    CPaintManagerUI* m_pm;
    std::vector<Entry> m_entries;
};

}  // namespace DuiLib
