// The real window system: SDL2 windows that show a cairo image surface, and the translation of
// SDL events into the window messages the toolkit handles. One borderless SDL window per toolkit
// window; the toolkit draws into its own surface and hands it over with Present().
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDefs.h"

struct SDL_Window;

namespace DuiLib {
namespace sdl {

// Starts SDL's video subsystem once. False, with the reason in *why, when there is no display.
bool Init(std::string* why);
bool IsInitialised();
// True when the windows are on a Wayland compositor itself (not on an X server or XWayland).
bool OnWayland();
void Shutdown();

// The DPI (96 when unknown) of the main display or of the display holding a point, and the
// usable and the whole bounds of the display holding a point (the main one when none does).
int DisplayDpi();
int DisplayDpiAt(POINT near);
RECT DisplayWorkArea(POINT near);
RECT DisplayBounds(POINT near);
POINT CursorPos();
// The desktop's clipboard text (UTF-8); empty when it holds none.
bool SetClipboardText(const std::string& utf8);
std::string GetClipboardText();
// The pointer shape last set (by any window: the pointer is one for the whole program).
UICursor CurrentCursor();

// What a host window reports to its toolkit window.
struct HostEvents {
    // Mouse, key, wheel, focus and activation as window messages (WM_LBUTTONDOWN with the client
    // point in lParam, WM_KEYDOWN with a virtual key in wParam, WM_CHAR per character, ...).
    std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> message;
    // True when the client point belongs to the caption area (the window can be dragged there).
    std::function<bool(int x, int y)> isCaption;
    // The window needs its surface shown again (exposed, restored).
    std::function<void()> expose;
    // The window was shown, hidden, minimised, restored, or got or lost the keyboard focus.
    std::function<void()> stateChanged;
};

class SdlWindow {
public:
    SdlWindow();
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Creates a hidden, borderless window. toolWindow: no task-bar entry. popup: a menu, list
    // or tip the window manager leaves alone (it takes no focus); other windows are managed.
    bool Create(const std::string& titleUtf8, int x, int y, int cx, int cy, bool toolWindow,
                bool popup, HostEvents events);
    void Destroy();
    bool IsCreated() const { return window_ != nullptr; }
    unsigned int WindowId() const { return id_; }

    void Show(bool activate);
    void Hide();
    void Minimize();
    void Restore();
    void BringToFront();
    void SetTopmost(bool topmost);
    bool IsVisible() const;
    bool IsMinimized() const;
    // The window has the keyboard focus.
    bool HasFocus() const;
    // The X window that shows it; 0 on Wayland.
    unsigned long XWindow() const { return xWindow_; }
    // While on, the compositor is asked to pass the keys it keeps for its shortcuts to the window
    // when it has the focus (Wayland's keyboard-shortcuts inhibition).
    void KeepDesktopShortcutsOff(bool on);
    void Move(int x, int y, int cx, int cy);
    RECT GetRect() const;
    void SetTitle(const std::string& titleUtf8);
    void SetCursor(UICursor c);
    // The icon the window system shows for the window (cairo ARGB32 or RGB24; copied).
    void SetIcon(cairo_surface_t* icon);
    // Keeps this window above owner (the display server is told it belongs to it), as an
    // owned window (a modal box, a page opened from a window) is expected to stay.
    void SetOwner(const SdlWindow& owner);
    // A window enabled again takes its hover from where the pointer is now: what the pointer did
    // while the window was disabled (under a modal box or chooser) never reached it.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    // Which of minimise and maximise the window manager offers for the window (on X11 the
    // window's Motif hints, which keep it without a frame). Both are offered unless said
    // otherwise; call it before the window is shown.
    void OfferMinimizeMaximize(bool minimize, bool maximize);

    // Shows the surface (cairo ARGB32) in the window: only the rectangles given are copied to
    // the window and sent to the display server (none given: the whole surface).
    void Present(cairo_surface_t* surface, const std::vector<RECT>& dirty);

    // Routes one SDL event that belongs to this window; returns true when handled.
    bool HandleEvent(const void* sdlEvent);

private:
    static int HitTest(SDL_Window* win, const void* area, void* data);
    // On X11, the window's WM_NAME in Latin-1 when it can be, else in UTF-8, whatever the locale.
    void NameXWindow(const std::string& titleUtf8);
    void Deliver(UINT message, WPARAM wParam, LPARAM lParam);

    SDL_Window* window_ = nullptr;
    unsigned int id_ = 0;
    unsigned long xWindow_ = 0;
    bool enabled_ = true;
    bool tracking_ = false;
    HostEvents events_;
    // Expires with the object, so an event that delivers several messages stops when one of
    // them destroyed the window.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

// The message loop backend of the UI thread: sleeps in SDL until an SDL event, a post from
// another thread (Wake) or the next timer; then hands the SDL events to their windows in order, an
// input only once the messages posted by the last input's handler have been handled (until then
// it and every event behind it wait in SDL's queue).
class SdlLoopBackend : public msg::LoopBackend {
public:
    SdlLoopBackend();
    ~SdlLoopBackend() override;
    void Wait(int timeoutMs) override;
    void Wake() override;
    void DispatchPlatformEvents() override;

    static void Register(SdlWindow* w);
    static void Unregister(SdlWindow* w);
    // Called for SDL_QUIT (the session asks the program to end).
    std::function<void()> onQuit;
    // Called when a display may have changed its scale, size or usable area: after a display
    // event, a window moving to another display, and every few seconds while events arrive
    // (a panel that changes the usable area sends no event of its own).
    std::function<void()> onDisplayChange;

private:
    unsigned int wakeEvent_;
    std::uint64_t lastDisplayCheck_ = 0;
    // What had been posted when the last press, release, wheel turn or key was handled: the
    // next input waits until all of it has been (msg::PostedWaitingThrough).
    std::uint64_t inputMark_ = 0;
};

}  // namespace sdl
}  // namespace DuiLib
