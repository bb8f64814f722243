// Stands in for zenity or kdialog in the window tests: a plain X client that writes its arguments
// to $STANDIN_ARGV (each ended by a NUL, so a blank inside one shows), shows one top-level window
// of one colour with its process id in _NET_WM_PID as toolkits set it, and ends at a click in
// that window, printing $STANDIN_ANSWER as a chooser prints the chosen file. With STANDIN_ATTACH
// set it takes up the chooser's option and makes its window transient for the window that
// "--attach=<id>" or "--attach <id>" names. Environment: STANDIN_GEOMETRY "x,y,w,h" (default
// 40,40,240,160).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WriteArguments(int argc, char** argv) {
    const char* file = std::getenv("STANDIN_ARGV");
    if (file == nullptr || *file == '\0') {
        return;
    }
    // Written whole under another name first, so a reader never sees a part of the list.
    const std::string part = std::string(file) + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (out == nullptr) {
        return;
    }
    for (int i = 1; i < argc; ++i) {
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
    }
    std::fclose(out);
    std::rename(part.c_str(), file);
}

// The window "--attach=<id>" or "--attach <id>" names (decimal or 0x hex); 0 when none.
unsigned long AttachedTo(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--attach=", 9) == 0) {
            return std::strtoul(argv[i] + 9, nullptr, 0);
        }
        if (std::strcmp(argv[i], "--attach") == 0 && i + 1 < argc) {
            return std::strtoul(argv[i + 1], nullptr, 0);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    WriteArguments(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "stand-in chooser: no display\n");
        return 2;
    }
    int x = 40, y = 40, w = 240, h = 160;
    if (const char* g = std::getenv("STANDIN_GEOMETRY")) {
        std::sscanf(g, "%d,%d,%d,%d", &x, &y, &w, &h);
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x30A050;
    attributes.event_mask = ButtonPressMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, window, "Chooser stand-in");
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
    const unsigned long owner = AttachedTo(argc, argv);
    if (std::getenv("STANDIN_ATTACH") != nullptr && owner != 0) {
        XSetTransientForHint(display, window, owner);
    }
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ButtonPress) {
            break;
        }
    }
    if (const char* answer = std::getenv("STANDIN_ANSWER")) {
        std::printf("%s\n", answer);
    }
    XCloseDisplay(display);
    return 0;
}
