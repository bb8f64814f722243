#include "platform/ui/SdlHost.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/input/Hooks.h"
#include "platform/input/KeyCodes.h"
#include "platform/msg/WinMessages.h"

// Last: the X headers define macros (None, Bool, Status) that other headers use as names.
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace DuiLib {
namespace sdl {

namespace {

bool g_init = false;
std::unordered_map<unsigned int, SdlWindow*>& Windows() {
    static std::unordered_map<unsigned int, SdlWindow*> w;
    return w;
}
constexpr int kCursorCount = static_cast<int>(UICursor::kNo) + 1;
SDL_Cursor* g_cursors[kCursorCount] = {};
UICursor g_cursor = UICursor::kArrow;

// Held while another thread wakes the UI thread's loop and while a window is destroyed: SDL's
// wake-up reads the window it wakes through, which must not be freed meanwhile.
std::mutex g_wakeMutex;

// SDL on X11 wakes a waiting loop by sending an event to one of the program's windows over a
// second connection to the X server. The UI thread may destroy that window on its own connection
// after the wake-up was written, and the server does not keep the order of two connections, so it
// can refuse the wake-up for a window that is gone. Xlib's default answer to an error ends the
// program. The refused wake-up is harmless: the loop it was meant to wake is running (it destroyed
// the window) and finds the posted event in SDL's queue. Every other error goes to the handler
// that was installed before (Xlib's default). It is in place from before SDL starts until after SDL
// has quit: SDL keeps the handler it found at its start and puts it back while it quits, before it
// closes the wake-up connection, where a refusal still pending is reported.
XErrorHandler g_previousXErrorHandler = nullptr;
bool g_xErrorHandlerInstalled = false;
// X_SendEvent of <X11/Xproto.h>, whose own BOOL clashes with the toolkit's.
constexpr unsigned char kSendEventRequest = 25;
int OnXError(Display* display, XErrorEvent* error) {
    if (error->request_code == kSendEventRequest && error->error_code == BadWindow) {
        return 0;
    }
    return g_previousXErrorHandler != nullptr ? g_previousXErrorHandler(display, error) : 0;
}

void InstallXErrorHandler() {
    if (!g_xErrorHandlerInstalled) {
        g_previousXErrorHandler = XSetErrorHandler(&OnXError);
        g_xErrorHandlerInstalled = true;
    }
}

void RemoveXErrorHandler() {
    if (!g_xErrorHandlerInstalled) {
        return;
    }
    XErrorHandler current = XSetErrorHandler(g_previousXErrorHandler);
    if (current != &OnXError) {
        XSetErrorHandler(current);  // replaced since by someone else: leave theirs in place
    }
    g_previousXErrorHandler = nullptr;
    g_xErrorHandlerInstalled = false;
}

// A connection to the X server that breaks (the server ended or crashed, or the window's client
// was killed) cannot be used again, and Xlib's own answer calls exit(): the static destructors
// then shut SDL down, which waits on the dead display for ever. Nothing is saved at exit (files
// are written whole when they change), so the program ends at once instead, without touching
// the connection or running any destructor, and says why in one line. Xlib calls this for every
// connection of the process, on whichever thread read the broken one.
constexpr int kDisplayLostStatus = 1;
int OnXIOError(Display*) {
    static const char kLine[] = "the connection to the X display was lost; ending\n";
    ssize_t written = write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
    (void)written;
    _exit(kDisplayLostStatus);
}

// The display holding a point, or the main one (0) when none does.
int DisplayAt(POINT pt) {
    const int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0 && pt.x >= b.x && pt.x < b.x + b.w && pt.y >= b.y &&
            pt.y < b.y + b.h) {
            return i;
        }
    }
    return 0;
}

// Snapped to the steps the windows accept (multiples of 24 from 96 to 192).
int DpiOf(int display) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (g_init && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0 && hdpi > 0) {
        int dpi = static_cast<int>(hdpi + 0.5f);
        return std::clamp((dpi + 12) / 24 * 24, 96, 192);
    }
    return 96;
}

LPARAM PointParam(int x, int y) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(static_cast<int16_t>(x)),
                                        static_cast<WORD>(static_cast<int16_t>(y))));
}

WPARAM ButtonState() {
    Uint32 b = SDL_GetMouseState(nullptr, nullptr);
    WPARAM w = 0;
    if (b & SDL_BUTTON_LMASK)
        w |= 0x0001;
    if (b & SDL_BUTTON_RMASK)
        w |= 0x0002;
    if (b & SDL_BUTTON_MMASK)
        w |= 0x0010;
    SDL_Keymod m = SDL_GetModState();
    if (m & KMOD_SHIFT)
        w |= 0x0004;
    if (m & KMOD_CTRL)
        w |= 0x0008;
    return w;
}

// The desktop virtual key of a key, from the input layer's table (0 for keys it does not know).
WPARAM VirtualKey(SDL_Scancode sc) {
    input::KeyCode code;
    return input::TranslateScancode(static_cast<int>(sc), &code) ? static_cast<WPARAM>(code.vk) : 0;
}

// Set while a key press was swallowed by a hook, so the text it types is dropped as well.
bool g_dropNextText = false;

POINT ScreenPoint(SDL_Window* w, int x, int y) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    return POINT{wx + x, wy + y};
}

}  // namespace

bool Init(std::string* why) {
    if (g_init) {
        return true;
    }
    // Without a display named in the environment there is nothing to try; asking SDL anyway only
    // makes its drivers print their own complaints.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        if (why) {
            *why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        }
        return false;
    }
    if (!set("SDL_VIDEODRIVER")) {
        // Only the desktop drivers whose display is named; SDL's fall-backs draw nowhere.
        std::string drivers;
        if (set("WAYLAND_DISPLAY")) {
            drivers = "wayland";
        }
        if (set("DISPLAY")) {
            drivers = drivers.empty() ? "x11" : "x11," + drivers;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A quit is the session asking the program to end. Closing the last window is that window's
    // own close, which it may refuse (a disabled owner) or turn into hiding.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Let SDL_Quit release the bus library's global state, so nothing is left at exit.
    SDL_SetHint("SDL_SHUTDOWN_DBUS_ON_QUIT", "1");
    // The toolkit draws in software; the window's pixels go straight to the display server
    // instead of through an OpenGL texture, so no GL driver is loaded for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    InstallXErrorHandler();
    XSetIOErrorHandler(&OnXIOError);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (why) {
            *why = SDL_GetError();
        }
        RemoveXErrorHandler();
        return false;
    }
    // Only a real desktop display will do: SDL falls back to drivers that draw nowhere.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        if (why) {
            *why = std::string("SDL found only its \"") + (driver ? driver : "none") +
                   "\" video driver";
        }
        SDL_Quit();
        RemoveXErrorHandler();
        return false;
    }
    // Again once SDL has opened its connections, whatever it set meanwhile.
    XSetIOErrorHandler(&OnXIOError);
    SDL_StartTextInput();
    // In the order of UICursor; the desktop's up-arrow has no system shape here: the arrow.
    const SDL_SystemCursor ids[kCursorCount] = {
        SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_WAIT,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZEWE,  SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_NO};
    for (int i = 0; i < kCursorCount; ++i) {
        g_cursors[i] = SDL_CreateSystemCursor(ids[i]);
    }
    g_cursor = UICursor::kArrow;
    g_init = true;
    return true;
}

bool IsInitialised() {
    return g_init;
}

bool OnWayland() {
    const char* driver = g_init ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver != nullptr && std::strcmp(driver, "wayland") == 0;
}

void Shutdown() {
    if (!g_init) {
        return;
    }
    for (auto*& c : g_cursors) {
        if (c) {
            SDL_FreeCursor(c);
            c = nullptr;
        }
    }
    SDL_Quit();
    RemoveXErrorHandler();
    g_init = false;
}

int DisplayDpi() {
    return DpiOf(0);
}

int DisplayDpiAt(POINT near) {
    return g_init ? DpiOf(DisplayAt(near)) : 96;
}

RECT DisplayBounds(POINT near) {
    SDL_Rect b;
    if (!g_init || SDL_GetDisplayBounds(DisplayAt(near), &b) != 0) {
        return RECT{0, 0, 1920, 1080};
    }
    return RECT{b.x, b.y, b.x + b.w, b.y + b.h};
}

UICursor CurrentCursor() {
    return g_cursor;
}

RECT DisplayWorkArea(POINT near) {
    RECT r{0, 0, 1920, 1080};
    if (!g_init) {
        return r;
    }
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayUsableBounds(i, &b) == 0) {
            if (i == 0 ||
                (near.x >= b.x && near.x < b.x + b.w && near.y >= b.y && near.y < b.y + b.h)) {
                r = RECT{b.x, b.y, b.x + b.w, b.y + b.h};
                if (i != 0) {
                    break;
                }
            }
        }
    }
    return r;
}

POINT CursorPos() {
    int x = 0, y = 0;
    if (g_init) {
        SDL_GetGlobalMouseState(&x, &y);
    }
    return POINT{x, y};
}

bool SetClipboardText(const std::string& utf8) {
    return g_init && SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::string GetClipboardText() {
    if (!g_init) {
        return {};
    }
    char* text = SDL_GetClipboardText();
    std::string out = text != nullptr ? text : "";
    SDL_free(text);
    return out;
}

SdlWindow::SdlWindow() = default;

SdlWindow::~SdlWindow() {
    Destroy();
}

bool SdlWindow::Create(const std::string& titleUtf8, int x, int y, int cx, int cy, bool toolWindow,
                       bool popup, HostEvents events) {
    if (!g_init || window_) {
        return false;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    if (toolWindow) {
        flags |= SDL_WINDOW_SKIP_TASKBAR;
    }
    if (popup) {
        // Left to itself by the window manager (override-redirect on X11).
        flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU;
    }
    window_ = SDL_CreateWindow(titleUtf8.c_str(), x, y, std::max(cx, 1), std::max(cy, 1), flags);
    if (!window_) {
        core::DebugPrintf(L"SDL window failed: %s\n", std::string(SDL_GetError()));
        return false;
    }
    id_ = SDL_GetWindowID(window_);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        xWindow_ = static_cast<unsigned long>(info.info.x11.window);
    }
    NameXWindow(titleUtf8);
    events_ = std::move(events);
    SDL_SetWindowHitTest(window_, reinterpret_cast<SDL_HitTest>(&SdlWindow::HitTest), this);
    SdlLoopBackend::Register(this);
    return true;
}

void SdlWindow::Destroy() {
    if (!window_) {
        return;
    }
    SdlLoopBackend::Unregister(this);
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        SDL_DestroyWindow(window_);
    }
    window_ = nullptr;
    id_ = 0;
    xWindow_ = 0;
}

void SdlWindow::SetEnabled(bool enabled) {
    const bool again = enabled && !enabled_;
    enabled_ = enabled;
    if (!again || !window_) {
        return;
    }
    // SDL keeps the pointer's window and place from every event it read, delivered or not.
    if (SDL_GetMouseFocus() == window_) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        tracking_ = true;
        Deliver(WM_MOUSEMOVE, ButtonState(), PointParam(x, y));
    } else {
        tracking_ = false;
        Deliver(WM_MOUSELEAVE, 0, 0);
    }
}

int SdlWindow::HitTest(SDL_Window*, const void* area, void* data) {
    auto* self = static_cast<SdlWindow*>(data);
    const auto* p = static_cast<const SDL_Point*>(area);
    if (self->enabled_ && self->events_.isCaption && self->events_.isCaption(p->x, p->y)) {
        return SDL_HITTEST_DRAGGABLE;
    }
    return SDL_HITTEST_NORMAL;
}

void SdlWindow::Show(bool activate) {
    if (!window_)
        return;
    SDL_ShowWindow(window_);
    if (activate) {
        SDL_RaiseWindow(window_);
    }
}

void SdlWindow::Hide() {
    if (window_)
        SDL_HideWindow(window_);
}

void SdlWindow::Minimize() {
    if (window_)
        SDL_MinimizeWindow(window_);
}

void SdlWindow::Restore() {
    if (window_) {
        SDL_ShowWindow(window_);
        SDL_RestoreWindow(window_);
    }
}

void SdlWindow::BringToFront() {
    if (window_) {
        SDL_ShowWindow(window_);
        SDL_RestoreWindow(window_);
        SDL_RaiseWindow(window_);
    }
}

void SdlWindow::SetOwner(const SdlWindow& owner) {
    if (window_ && owner.window_ && &owner != this) {
        SDL_SetWindowModalFor(window_, owner.window_);
    }
}

void SdlWindow::SetTopmost(bool topmost) {
    if (window_)
        SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE);
}

bool SdlWindow::IsVisible() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN);
}

bool SdlWindow::IsMinimized() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED);
}

bool SdlWindow::HasFocus() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS);
}

void SdlWindow::KeepDesktopShortcutsOff(bool on) {
    if (window_) {
        SDL_SetWindowKeyboardGrab(window_, on ? SDL_TRUE : SDL_FALSE);
    }
}

void SdlWindow::Move(int x, int y, int cx, int cy) {
    if (!window_)
        return;
    SDL_SetWindowPosition(window_, x, y);
    if (cx > 0 && cy > 0) {
        SDL_SetWindowSize(window_, cx, cy);
    }
}

RECT SdlWindow::GetRect() const {
    int x = 0, y = 0, w = 0, h = 0;
    if (window_) {
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
    }
    return RECT{x, y, x + w, y + h};
}

void SdlWindow::OfferMinimizeMaximize(bool minimize, bool maximize) {
    if (!window_ || xWindow_ == 0) {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    // The Motif hints: the functions listed are the ones offered, and no decoration (the window
    // draws its own caption, as SDL's borderless hints say too).
    constexpr long kFunctions = 1L << 0;
    constexpr long kDecorations = 1L << 1;
    constexpr long kMove = 1L << 2;
    constexpr long kMinimize = 1L << 3;
    constexpr long kMaximize = 1L << 4;
    constexpr long kClose = 1L << 5;
    long hints[5] = {kFunctions | kDecorations,
                     kMove | kClose | (minimize ? kMinimize : 0) | (maximize ? kMaximize : 0), 0, 0,
                     0};
    Display* display = info.info.x11.display;
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, static_cast<::Window>(xWindow_), motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(display);
}

void SdlWindow::SetTitle(const std::string& titleUtf8) {
    if (!window_) {
        return;
    }
    SDL_SetWindowTitle(window_, titleUtf8.c_str());
    NameXWindow(titleUtf8);
}

void SdlWindow::NameXWindow(const std::string& titleUtf8) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (xWindow_ == 0 || !SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    // SDL writes the older name, WM_NAME, in the locale's bytes but types them Latin-1, so a
    // window list that reads it shows any other letters garbled. It is written again: in
    // Latin-1 when every character has one (what every reader of the name understands), else
    // as UTF-8, as _NET_WM_NAME is.
    const std::wstring wide = Utf8ToWide(titleUtf8);
    bool inLatin1 = !wide.empty() || titleUtf8.empty();  // "" is what bad UTF-8 gives
    std::string latin1;
    for (const wchar_t c : wide) {
        if (static_cast<std::uint32_t>(c) > 0xFF) {
            inLatin1 = false;
            break;
        }
        latin1.push_back(static_cast<char>(c));
    }
    Display* display = info.info.x11.display;
    const std::string& bytes = inLatin1 ? latin1 : titleUtf8;
    XChangeProperty(display, static_cast<::Window>(xWindow_), XA_WM_NAME,
                    inLatin1 ? XA_STRING : XInternAtom(display, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    XFlush(display);
}

void SdlWindow::SetCursor(UICursor c) {
    // The pointer is one for the whole program: only a change is passed on.
    const int i = static_cast<int>(c);
    if (c == g_cursor || i < 0 || i >= kCursorCount || !g_cursors[i]) {
        return;
    }
    g_cursor = c;
    SDL_SetCursor(g_cursors[i]);
}

void SdlWindow::SetIcon(cairo_surface_t* icon) {
    if (!window_ || !icon || cairo_surface_status(icon) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    const cairo_format_t format = cairo_image_surface_get_format(icon);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        return;
    }
    cairo_surface_flush(icon);
    const int w = cairo_image_surface_get_width(icon);
    const int h = cairo_image_surface_get_height(icon);
    const int stride = cairo_image_surface_get_stride(icon);
    const unsigned char* data = cairo_image_surface_get_data(icon);
    if (!data || w <= 0 || h <= 0) {
        return;
    }
    // cairo keeps premultiplied alpha; the window system wants it straight.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = row[x];
            std::uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : p >> 24;
            std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a != 0 && a != 255) {
                r = r * 255 / a;
                g = g * 255 / a;
                b = b * 255 / a;
            }
            pixels[std::size_t(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }
}

void SdlWindow::Present(cairo_surface_t* surface, const std::vector<RECT>& dirty) {
    if (!window_ || !surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The window's own pixels (shared memory with the display server where it offers it): only
    // the changed rectangles are copied there and sent on, not the whole window.
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!data || w <= 0 || h <= 0 || !target) {
        return;
    }
    const int tw = std::min(w, target->w);
    const int th = std::min(h, target->h);
    std::vector<SDL_Rect> rects;
    if (dirty.empty()) {
        rects.push_back(SDL_Rect{0, 0, tw, th});
    }
    for (const RECT& d : dirty) {
        SDL_Rect r;
        r.x = std::clamp<int>(d.left, 0, tw);
        r.y = std::clamp<int>(d.top, 0, th);
        r.w = std::clamp<int>(d.right, 0, tw) - r.x;
        r.h = std::clamp<int>(d.bottom, 0, th) - r.y;
        if (r.w > 0 && r.h > 0) {
            rects.push_back(r);
        }
    }
    if (rects.empty()) {
        return;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    // cairo's ARGB32 is native-endian 32-bit ARGB; the window's format is usually the same
    // layout (ARGB8888 or RGB888, whose alpha byte nobody reads).
    const Uint32 format = target->format->format;
    const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    for (const SDL_Rect& r : rects) {
        const unsigned char* from =
            data + static_cast<std::size_t>(r.y) * stride + static_cast<std::size_t>(r.x) * 4;
        auto* to = static_cast<unsigned char*>(target->pixels) +
                   static_cast<std::size_t>(r.y) * target->pitch +
                   static_cast<std::size_t>(r.x) * target->format->BytesPerPixel;
        if (sameLayout) {
            for (int y = 0; y < r.h; ++y) {
                std::memcpy(to + static_cast<std::size_t>(y) * target->pitch,
                            from + static_cast<std::size_t>(y) * stride,
                            static_cast<std::size_t>(r.w) * 4);
            }
        } else {
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, stride, format, to,
                              target->pitch);
        }
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

void SdlWindow::Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
    if (events_.message) {
        events_.message(message, wParam, lParam);
    }
}

bool SdlWindow::HandleEvent(const void* ev) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
    const bool inputAllowed = enabled_;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (!inputAllowed)
                return true;
            if (!tracking_) {
                tracking_ = true;
            }
            Deliver(WM_MOUSEMOVE, ButtonState(), PointParam(e.motion.x, e.motion.y));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!inputAllowed)
                return true;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            UINT m = 0;
            WPARAM extra = 0;
            // Recording hooks see every raw press in screen coordinates; the window still gets it.
            static const input::MouseButton kFeed[] = {
                input::MouseButton::kLeft, input::MouseButton::kMiddle, input::MouseButton::kRight,
                input::MouseButton::kX1, input::MouseButton::kX2};
            if (e.button.button >= 1 && e.button.button <= 5) {
                // The recording window's handler may end this window.
                std::weak_ptr<char> alive = alive_;
                input::FeedMouseButton(kFeed[e.button.button - 1], down,
                                       ScreenPoint(window_, e.button.x, e.button.y));
                if (alive.expired()) {
                    return true;
                }
            }
            // SDL counts every press of a quick run; the desktop makes pairs of them, so the
            // third press is a plain press again and only every second one a double click.
            const bool dbl = e.button.clicks >= 2 && e.button.clicks % 2 == 0;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT:
                    m = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
                    break;
                case SDL_BUTTON_RIGHT:
                    m = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
                    break;
                case SDL_BUTTON_MIDDLE:
                    m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                    break;
                case SDL_BUTTON_X1:
                    m = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
                    extra = static_cast<WPARAM>(1) << 16;
                    break;
                case SDL_BUTTON_X2:
                    m = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
                    extra = static_cast<WPARAM>(2) << 16;
                    break;
                default:
                    return false;
            }
            Deliver(m, ButtonState() | extra, PointParam(e.button.x, e.button.y));
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (!inputAllowed)
                return true;
            // A sideways tilt has no vertical amount: it is no scroll up or down.
            if (e.wheel.y == 0) {
                return true;
            }
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            // 120 per notch, held to what the 16-bit delta word can say, so a large amount
            // neither overflows nor wraps round to the other direction.
            std::int64_t amount = static_cast<std::int64_t>(e.wheel.y) * 120;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                amount = -amount;
            }
            const int delta = static_cast<int>(std::clamp<std::int64_t>(amount, -32768, 32767));
            // The wheel's point is on the screen, as the window's handler expects it.
            const POINT screen = ScreenPoint(window_, mx, my);
            std::weak_ptr<char> alive = alive_;
            input::FeedMouseWheel(delta, screen);
            if (alive.expired()) {
                return true;  // the recording window's handler ended this window
            }
            Deliver(WM_MOUSEWHEEL,
                    (static_cast<WPARAM>(static_cast<WORD>(static_cast<int16_t>(delta))) << 16) |
                        ButtonState(),
                    PointParam(screen.x, screen.y));
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (!inputAllowed)
                return true;
            // Hooks (macro recording, key capture) see the key first and may swallow it, together
            // with the text it would type.
            std::weak_ptr<char> alive = alive_;
            if (input::FeedKeyEvent(static_cast<int>(e.key.keysym.scancode),
                                    e.type == SDL_KEYDOWN)) {
                g_dropNextText = e.type == SDL_KEYDOWN;
                return true;
            }
            g_dropNextText = false;
            if (alive.expired()) {
                return true;  // a hook ended this window while it looked at the key
            }
            // The toolkit's own key state answers "is Ctrl (Shift, Alt) held" whichever of the
            // two keys it is, and also after a modifier was let go in another window.
            const Uint16 mod = e.key.keysym.mod;
            UpdateKeyState(static_cast<int>(VK_CONTROL), (mod & KMOD_CTRL) != 0);
            UpdateKeyState(static_cast<int>(VK_SHIFT), (mod & KMOD_SHIFT) != 0);
            UpdateKeyState(static_cast<int>(VK_MENU), (mod & KMOD_ALT) != 0);
            WPARAM vk = VirtualKey(e.key.keysym.scancode);
            LPARAM lp = static_cast<LPARAM>(e.key.keysym.scancode) << 16;
            if (e.type == SDL_KEYUP) {
                lp |= static_cast<LPARAM>(0xC0000000u);
            }
            const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            UINT m = e.type == SDL_KEYDOWN ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                           : (alt ? WM_SYSKEYUP : WM_KEYUP);
            if (vk != 0) {
                Deliver(m, vk, lp);
            }
            return true;
        }
        case SDL_TEXTINPUT: {
            if (!inputAllowed)
                return true;
            if (g_dropNextText) {
                g_dropNextText = false;
                return true;
            }
            std::wstring text = Utf8ToWide(e.text.text);
            // A character's handler may end the window (and this object with it): the rest of
            // the text then has nobody to go to.
            std::weak_ptr<char> alive = alive_;
            for (wchar_t c : text) {
                if (alive.expired()) {
                    break;
                }
                Deliver(WM_CHAR, static_cast<WPARAM>(c), 0);
            }
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    if (events_.stateChanged)
                        events_.stateChanged();
                    [[fallthrough]];
                case SDL_WINDOWEVENT_EXPOSED:
                    if (events_.expose)
                        events_.expose();
                    return true;
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (events_.stateChanged)
                        events_.stateChanged();
                    return true;
                case SDL_WINDOWEVENT_ENTER: {
                    // The pointer coming in is reported just as its going out is, so a window
                    // that is not the active one still learns the user is back over it.
                    tracking_ = true;
                    int mx = 0, my = 0;
                    SDL_GetMouseState(&mx, &my);
                    Deliver(WM_MOUSEHOVER, ButtonState(), PointParam(mx, my));
                    return true;
                }
                case SDL_WINDOWEVENT_LEAVE:
                    tracking_ = false;
                    Deliver(WM_MOUSELEAVE, 0, 0);
                    return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (events_.stateChanged)
                        events_.stateChanged();
                    Deliver(WM_ACTIVATE, WA_ACTIVE, 0);
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    input::ResetKeyState();
                    if (events_.stateChanged)
                        events_.stateChanged();
                    Deliver(WM_ACTIVATE, WA_INACTIVE, 0);
                    return true;
                case SDL_WINDOWEVENT_CLOSE:
                    // A disabled window (the owner of a modal box) is not closed from outside:
                    // the box and its caller still run on it.
                    if (enabled_) {
                        Deliver(WM_SYSCOMMAND, SC_CLOSE, 0);
                    }
                    return true;
                case SDL_WINDOWEVENT_MOVED:
                    Deliver(WM_MOVE, 0, PointParam(e.window.data1, e.window.data2));
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

namespace {
std::mutex g_backendMutex;
}

SdlLoopBackend::SdlLoopBackend() : wakeEvent_(SDL_RegisterEvents(1)) {}

SdlLoopBackend::~SdlLoopBackend() = default;

void SdlLoopBackend::Wait(int timeoutMs) {
    // Peek only: the events stay queued for DispatchPlatformEvents.
    if (timeoutMs < 0) {
        SDL_WaitEvent(nullptr);
    } else {
        SDL_WaitEventTimeout(nullptr, timeoutMs);
    }
}

void SdlLoopBackend::Wake() {
    SDL_Event e{};
    e.type = wakeEvent_;
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    SDL_PushEvent(&e);
}

namespace {

bool IsInput(Uint32 type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP ||
           type == SDL_MOUSEWHEEL || type == SDL_KEYDOWN || type == SDL_KEYUP ||
           type == SDL_TEXTINPUT;
}

// Input that acts (a press, a release, a wheel turn, a key): what its handler posts is handled
// before the next input is read.
bool IsAction(Uint32 type) {
    return IsInput(type) && type != SDL_MOUSEMOTION;
}

}  // namespace

void SdlLoopBackend::DispatchPlatformEvents() {
    SDL_Event e;
    bool displayEvent = false;
    for (;;) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
            break;
        }
        // The desktop hands a window its next input only once the messages posted before it
        // were handled: what the last press or key posted (a question's close, which gives its
        // owner the input back) comes first. Read all at once, a click that followed the click
        // closing a modal box would reach its owner while the box still held it disabled, and be
        // dropped. The input waits in SDL's queue, and everything behind it with it.
        if (IsInput(e.type) && msg::PostedWaitingThrough(inputMark_)) {
            break;
        }
        if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
            break;
        }
        if (e.type == wakeEvent_) {
            continue;
        }
        if (e.type == SDL_DISPLAYEVENT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)) {
            displayEvent = true;
        }
        if (e.type == SDL_QUIT) {
            if (onQuit)
                onQuit();
            continue;
        }
        Uint32 id = 0;
        switch (e.type) {
            case SDL_WINDOWEVENT:
                id = e.window.windowID;
                break;
            case SDL_MOUSEMOTION:
                id = e.motion.windowID;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                id = e.button.windowID;
                break;
            case SDL_MOUSEWHEEL:
                id = e.wheel.windowID;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                id = e.key.windowID;
                break;
            case SDL_TEXTINPUT:
                id = e.text.windowID;
                break;
            default:
                continue;
        }
        SdlWindow* w = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_backendMutex);
            auto it = Windows().find(id);
            if (it != Windows().end())
                w = it->second;
        }
        if (w) {
            w->HandleEvent(&e);
        }
        if (IsAction(e.type)) {
            inputMark_ = msg::PostedMark();
        }
    }
    const std::uint64_t now = SDL_GetTicks64();
    if (onDisplayChange && (displayEvent || now - lastDisplayCheck_ >= 2000)) {
        lastDisplayCheck_ = now;
        onDisplayChange();
    }
}

void SdlLoopBackend::Register(SdlWindow* w) {
    std::lock_guard<std::mutex> lock(g_backendMutex);
    Windows()[w->WindowId()] = w;
}

void SdlLoopBackend::Unregister(SdlWindow* w) {
    std::lock_guard<std::mutex> lock(g_backendMutex);
    Windows().erase(w->WindowId());
}

}  // namespace sdl
}  // namespace DuiLib
