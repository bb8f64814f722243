// The screen of an X display as the window tests see it: pixels read back from the X server,
// the toolkit's own drawing of a window to compare them with, and a click sent in through the
// X server (XTest). The toolkit's loop runs between the steps of a click so the window sees them.
//
// Header only. A test file that includes it is a window test: the build links it with Xlib and
// XTest and runs each of its tests on an X display of its own (tests/support/with_xvfb.sh).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

// Last: the X headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace xscreen {

// 0xRRGGBB pixels of a w x h rectangle, row by row.
struct Picture {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> px;
    std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    // The part of the picture in rc (inside it).
    Picture Part(const RECT& rc) const {
        Picture out;
        out.w = rc.right - rc.left;
        out.h = rc.bottom - rc.top;
        out.px.reserve(static_cast<std::size_t>(out.w) * out.h);
        for (int y = rc.top; y < rc.bottom; ++y) {
            for (int x = rc.left; x < rc.right; ++x) {
                out.px.push_back(At(x, y));
            }
        }
        return out;
    }
};

// The sum of the differences of the red, green and blue parts of two 0xRRGGBB colours.
inline int Distance(std::uint32_t a, std::uint32_t b) {
    if (a == b) {
        return 0;  // most pixels compared are alike; the screen tests compare whole windows
    }
    int d = 0;
    for (int shift : {16, 8, 0}) {
        d +=
            std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    }
    return d;
}

// Pixels of shown that differ from drawn (of the same size) by more than a rounding.
inline int Mismatches(const Picture& shown, const Picture& drawn) {
    int n = 0;
    for (int y = 0; y < shown.h; ++y) {
        for (int x = 0; x < shown.w; ++x) {
            n += Distance(shown.At(x, y), drawn.At(x, y)) > 24 ? 1 : 0;
        }
    }
    return n;
}

// Runs the UI thread's loop, and with it the X events, for ms milliseconds.
inline void PumpFor(int ms) {
    const std::uint64_t end = core::TickCount64() + static_cast<std::uint64_t>(ms);
    while (core::TickCount64() < end) {
        msg::PumpMessagesFor(10);
    }
}

// Runs the UI thread's loop until done() holds, for at most the seconds given.
inline bool PumpUntil(const std::function<bool()>& done, int seconds) {
    const std::uint64_t end = core::TickCount64() + static_cast<std::uint64_t>(seconds) * 1000;
    while (!done()) {
        if (core::TickCount64() > end) {
            return false;
        }
        msg::PumpMessagesFor(10);
    }
    return true;
}

// The screen under a rectangle, read from the X server; empty when it cannot be read.
inline Picture Grab(Display* display, const RECT& r) {
    Picture pic;
    XSync(display, False);
    XImage* img = XGetImage(display, DefaultRootWindow(display), r.left, r.top,
                            static_cast<unsigned>(r.right - r.left),
                            static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
    if (img == nullptr) {
        return pic;
    }
    pic.w = r.right - r.left;
    pic.h = r.bottom - r.top;
    pic.px.resize(static_cast<std::size_t>(pic.w) * pic.h);
    // The tests poll whole windows many times over: the usual 32-bit 0xRRGGBB layout of the
    // virtual screen is read row by row, any other through Xlib pixel by pixel.
    const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst &&
                        img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                        img->blue_mask == 0xFF;
    for (int y = 0; y < pic.h; ++y) {
        std::uint32_t* out = pic.px.data() + static_cast<std::size_t>(y) * pic.w;
        if (direct) {
            std::memcpy(out, img->data + static_cast<std::size_t>(y) * img->bytes_per_line,
                        static_cast<std::size_t>(pic.w) * 4);
            for (int x = 0; x < pic.w; ++x) {
                out[x] &= 0xFFFFFF;
            }
        } else {
            for (int x = 0; x < pic.w; ++x) {
                out[x] = static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
            }
        }
    }
    XDestroyImage(img);
    return pic;
}

// A window as the toolkit draws it by itself, no display involved.
inline Picture Drawn(HWND hwnd) {
    DuiLib::UiDriver::Paint(hwnd);
    cairo_surface_t* surface = DuiLib::UiDriver::Manager(hwnd)->GetSurface();
    Picture pic;
    if (surface == nullptr) {
        return pic;
    }
    pic.w = cairo_image_surface_get_width(surface);
    pic.h = cairo_image_surface_get_height(surface);
    pic.px.resize(static_cast<std::size_t>(pic.w) * pic.h);
    std::uint32_t* out = pic.px.data();
    for (int y = 0; y < pic.h; ++y) {
        for (int x = 0; x < pic.w; ++x) {
            *out++ = DuiLib::CRenderEngine::GetPixel(surface, x, y) & 0xFFFFFF;
        }
    }
    return pic;
}

// A left click at a point of the screen, through the X server.
inline void ClickAt(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    PumpFor(50);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    PumpFor(30);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    PumpFor(100);
}

}  // namespace xscreen
