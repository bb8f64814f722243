// Stands in for an update program in the window tests: a plain X client that shows one top-level
// window of one colour at a place of its asking, with its process id in _NET_WM_PID as toolkits
// set it, and runs until it is ended. Its arguments are taken and not read (the launcher passes
// "On the upgrade"). Environment: STANDIN_GEOMETRY "x,y,w,h" (default 100,100,300,200) and
// STANDIN_COLOUR as 0xRRGGBB (default 0x2080C0).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "stand-in: no display\n");
        return 1;
    }
    int x = 100, y = 100, w = 300, h = 200;
    if (const char* g = std::getenv("STANDIN_GEOMETRY")) {
        std::sscanf(g, "%d,%d,%d,%d", &x, &y, &w, &h);
    }
    unsigned long colour = 0x2080C0;
    if (const char* c = std::getenv("STANDIN_COLOUR")) {
        colour = std::strtoul(c, nullptr, 16);
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = colour;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel, &attributes);
    XStoreName(display, window, "Update program stand-in");
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(display, window, &hints);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
