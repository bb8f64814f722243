/*
 * Adapts SDL windows to the toolkit's host-window interface and picks the program's window
 * backend. SdlHostWindow wraps one sdl::SdlWindow for a toolkit window handle: the events it hands
 * SDL become messages sent to that handle, caption hit tests are answered by the toolkit through
 * WM_NCHITTEST, and exposes show again the last surface it keeps a reference to. Each change of
 * visibility, minimizing or focus is reported to the input layer, which learns of the window on
 * creation and forgets it on destruction. SdlWindowBackend starts SDL in Create and shuts it down
 * in its destructor; InstallDefaultWindowBackend chooses between it and the headless backend.
 */
#include "platform/ui/SdlBackend.h"

#include <cstdlib>
#include <cstring>

#include "platform/core/Debug.h"
#include "platform/input/DesktopCapture.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/SniTray.h"

namespace DuiLib {

namespace {

class SdlHostWindow : public IHostWindow {
public:
    explicit SdlHostWindow(const HostWindowParams& p) : hwnd_(p.hwnd) {
        sdl::HostEvents ev;
        HWND hwnd = hwnd_;
        // Sent, not posted: the toolkit window handles each input before SDL's next event is read.
        ev.message = [hwnd](UINT m, WPARAM w, LPARAM l) { msg::SendMessage(hwnd, m, w, l); };
        ev.isCaption = [this](int x, int y) {
            // The toolkit's hit test decides, from the skin's caption area and its controls.
            RECT r = win_.GetRect();
            // SDL gives window-relative points; the window's origin makes them screen points
            // packed as two signed 16-bit words. A window at (100, 50) and a point (10, 5) gives
            // (110, 55).
            LPARAM pt =
                static_cast<LPARAM>(MAKELONG(static_cast<WORD>(static_cast<int16_t>(r.left + x)),
                                             static_cast<WORD>(static_cast<int16_t>(r.top + y))));
            return msg::SendMessage(hwnd_, WM_NCHITTEST, 0, pt) == HTCAPTION;
        };
        ev.expose = [this, hwnd] {
            if (last_) {
                // An empty list shows the whole kept frame at once.
                win_.Present(last_, {});
            }
            // What was invalidated while the window could not be seen is painted now.
            msg::PostMessage(hwnd, WM_PAINT, 0, 0);
        };
        ev.stateChanged = [this] { NoteState(); };
        // When this fails, nothing below runs and CreateHostWindow returns null.
        created_ = win_.Create(p.title.ToUtf8(), p.x, p.y, p.cx, p.cy, p.toolWindow, p.popup,
                               std::move(ev));
        if (created_) {
            // The capture learns which windows are the program's, and keeps the desktop's
            // shortcuts off the one it captures for where the desktop is Wayland.
            std::function<void(bool)> inhibit;
            // On X11 the callback stays empty, so the input layer has no keyboard grab to use
            // there.
            if (sdl::OnWayland()) {
                inhibit = [this](bool on) { win_.KeepDesktopShortcutsOff(on); };
            }
            input::NoteWindow(hwnd_, win_.XWindow(), std::move(inhibit));
        }
        if (created_ && p.topmost) {
            win_.SetTopmost(true);
        }
        if (created_ && p.owner != nullptr) {
            CWindowWnd* owner = CWindowWnd::FromHandle(p.owner);
            // Only an owner that is itself an SDL host is linked; any other owner leaves the
            // window without one.
            auto* host = owner ? dynamic_cast<SdlHostWindow*>(owner->GetHost()) : nullptr;
            if (host) {
                win_.SetOwner(host->win_);
            }
        }
    }
    ~SdlHostWindow() override {
        // Forgotten only when it was noted, that is when the window was created.
        if (created_) {
            input::ForgetWindow(hwnd_);
        }
        if (last_) {
            cairo_surface_destroy(last_);
        }
    }
    bool Created() const { return created_; }

    void Show(bool activate) override {
        win_.Show(activate);
        // Each state change is reported so the input layer's view of visibility and focus follows
        // it.
        NoteState();
    }
    void Hide() override {
        win_.Hide();
        NoteState();
    }
    bool IsVisible() const override { return win_.IsVisible(); }
    void Move(int x, int y, int cx, int cy) override {
        win_.Move(x, y, cx, cy);
        // A display server without backing store may drop what a moved window showed and not
        // always say so; the toolkit repaints only what changed, so show the last frame again.
        if (last_) {
            win_.Present(last_, {});
        }
    }
    RECT GetRect() const override { return win_.GetRect(); }
    void SetTitle(const CDuiString& title) override { win_.SetTitle(title.ToUtf8()); }
    void SetEnabled(bool enabled) override { win_.SetEnabled(enabled); }
    bool IsEnabled() const override { return win_.IsEnabled(); }
    void Minimize() override {
        win_.Minimize();
        NoteState();
    }
    void Restore() override {
        win_.Restore();
        NoteState();
    }
    bool IsMinimized() const override { return win_.IsMinimized(); }
    void SetTopmost(bool topmost) override { win_.SetTopmost(topmost); }
    void BringToFront() override { win_.BringToFront(); }
    void Present(cairo_surface_t* surface, const std::vector<RECT>& dirty) override {
        // Presenting the same surface again keeps the one reference; a new one releases the old
        // and takes its own, so the frame stays valid for exposes and moves. A null surface drops
        // the kept frame.
        if (surface != last_) {
            if (last_) {
                cairo_surface_destroy(last_);
            }
            last_ = surface ? cairo_surface_reference(surface) : nullptr;
        }
        win_.Present(surface, dirty);
    }
    void SetCursor(UICursor cursor) override { win_.SetCursor(cursor); }
    void SetIcon(cairo_surface_t* icon) override { win_.SetIcon(icon); }
    unsigned long XWindowId() const override { return win_.XWindow(); }
    void OfferMinimizeMaximize(bool minimize, bool maximize) override {
        win_.OfferMinimizeMaximize(minimize, maximize);
    }

private:
    void NoteState() {
        if (created_) {
            // Counts as shown only when visible and not minimized.
            input::NoteWindowState(hwnd_, win_.IsVisible() && !win_.IsMinimized(), win_.HasFocus());
        }
    }

    HWND hwnd_;
    sdl::SdlWindow win_;
    bool created_ = false;
    cairo_surface_t* last_ = nullptr;
};

}  // namespace

std::unique_ptr<SdlWindowBackend> SdlWindowBackend::Create(std::string* why) {
    if (!sdl::Init(why)) {
        return nullptr;
    }
    std::unique_ptr<SdlWindowBackend> backend(new SdlWindowBackend());
    // Display changes the loop finds go to the toolkit as a display change.
    backend->loop_.onDisplayChange = [] { NotifyDisplayChange(); };
    // The input layer learns which desktop the windows are on.
    input::SetDesktop(sdl::OnWayland() ? input::Desktop::kWayland : input::Desktop::kX11);
    return backend;
}

SdlWindowBackend::~SdlWindowBackend() {
    // The desktop is cleared before SDL goes away.
    input::SetDesktop(input::Desktop::kNone);
    sdl::Shutdown();
}

std::unique_ptr<IHostWindow> SdlWindowBackend::CreateHostWindow(const HostWindowParams& params) {
    auto w = std::make_unique<SdlHostWindow>(params);
    // A window SDL could not make is destroyed here, never handed out.
    if (!w->Created()) {
        return nullptr;
    }
    return w;
}

std::unique_ptr<ITrayHost> SdlWindowBackend::CreateTray(const TrayParams& params) {
    return sdl::CreateSniTrayHost(params);
}

int SdlWindowBackend::DisplayDpi() {
    return sdl::DisplayDpi();
}

int SdlWindowBackend::DisplayDpiAt(POINT near) {
    return sdl::DisplayDpiAt(near);
}

RECT SdlWindowBackend::WorkArea(POINT near) {
    return sdl::DisplayWorkArea(near);
}

RECT SdlWindowBackend::ScreenRect(POINT near) {
    return sdl::DisplayBounds(near);
}

POINT SdlWindowBackend::CursorPos() {
    return sdl::CursorPos();
}

bool SdlWindowBackend::SetClipboardText(const CDuiString& text) {
    return sdl::SetClipboardText(text.ToUtf8());
}

CDuiString SdlWindowBackend::GetClipboardText() {
    return CDuiString::FromUtf8(sdl::GetClipboardText());
}

bool InstallDefaultWindowBackend(std::string* why) {
    const char* ui = std::getenv("KORVANE_UI");
    if (ui && std::strcmp(ui, "headless") == 0) {
        // No backend object is installed, and the headless one is marked as showing nothing, so no
        // window is painted; this never fails.
        SetWindowBackend(nullptr);
        HeadlessBackend::Instance()->SetShowsNothing(true);
        return true;
    }
    // Created once per process; later calls install the same object again. A failed attempt leaves
    // it null, so the next call tries again.
    static std::unique_ptr<SdlWindowBackend> backend;
    if (!backend) {
        std::string reason;
        backend = SdlWindowBackend::Create(&reason);
        if (!backend) {
            if (why) {
                *why = "no display could be opened (" + reason +
                       "); set KORVANE_UI=headless to run without a window";
            }
            return false;
        }
    }
    SetWindowBackend(backend.get());
    return true;
}

}  // namespace DuiLib
