// What the window tests on an X display share: the check that a display is there (a window test
// fails rather than skips without one, so a run that lost its X server cannot pass unnoticed), the
// real window backend put in place and taken away again, a shown window read back from the screen
// and checked against the toolkit's own drawing, and pictures saved as PNG in the folder a test's
// environment names (else the working folder).
//
// Header only, and like XScreen.h (which it brings) included last. A test file still includes
// tests/support/XScreen.h by name: that is what makes the build run it on an X display.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/msg/Message.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/UIWindow.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/XScreen.h"

namespace onscreen {

// Another program's windows may go between being listed and being read (a list or a box
// closing): a request about a window that went fails, which must not end the test (Xlib's default
// handler exits the process) and leave that program running. Any other X error fails the test.
// The helpers that read other programs' windows install it; it stays for the process.
inline void TolerateWindowsThatGo() {
    static const bool installed = [] {
        XSetErrorHandler([](Display*, XErrorEvent* e) -> int {
            if (e->error_code != BadWindow && e->error_code != BadDrawable &&
                e->error_code != BadMatch) {
                ADD_FAILURE() << "X error " << static_cast<int>(e->error_code);
            }
            return 0;
        });
        return true;
    }();
    (void)installed;
}

// Writes a picture as a PNG file; false when it cannot be written.
inline bool SavePng(const xscreen::Picture& pic, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pic.w, pic.h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < pic.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < pic.w; ++x) {
            row[x] = pic.At(x, y);
        }
    }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Where a picture called name goes: the folder the environment variable folderVar names, else the
// working folder.
inline std::string ShotPath(const char* folderVar, const std::string& name) {
    const char* dir = std::getenv(folderVar);
    return std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/" + name;
}

// Fails the test when there is no X display.
inline void RequireDisplay() {
    ASSERT_NE(nullptr, std::getenv("DISPLAY"))
        << "no X display: ctest gives each window test an Xvfb of its own "
           "(tests/support/with_xvfb.sh <test program>)";
}

// Puts the real window backend in place (whatever KORVANE_UI says) with this thread as the UI
// thread, and opens a connection to the X display in *display. Call it through
// ASSERT_NO_FATAL_FAILURE: it fails the test when any step cannot be done.
inline void StartWindowBackend(Display** display) {
    RequireDisplay();
    unsetenv("KORVANE_UI");
    std::string why;
    ASSERT_TRUE(DuiLib::InstallDefaultWindowBackend(&why)) << why;
    msg::SetUiThread();
    msg::SetLoopBackend(DuiLib::GetWindowBackend()->GetLoopBackend());
    *display = XOpenDisplay(nullptr);
    ASSERT_NE(*display, nullptr);
}

// Closes the connection to the X display (when there is one) and lets the UI thread see the
// windows' last messages.
inline void CloseDisplay(Display*& display) {
    if (display != nullptr) {
        XCloseDisplay(display);
        display = nullptr;
    }
    msg::PumpMessages();
}

// Takes the window backend away again.
inline void StopWindowBackend() {
    msg::SetLoopBackend(nullptr);
    DuiLib::SetWindowBackend(nullptr);
}

// Reads a shown window back from the screen: it must not be blank and must match the toolkit's
// own drawing on all but a hundredth of its pixels. The screen's picture is saved at path.
inline void CheckAndSave(Display* display, HWND h, const std::string& what,
                         const std::string& path) {
    RECT r{};
    ASSERT_TRUE(DuiLib::GetWindowRect(h, &r));
    const xscreen::Picture screen = xscreen::Grab(display, r);
    ASSERT_GT(screen.w, 0) << what;
    std::set<std::uint32_t> colours(screen.px.begin(), screen.px.end());
    EXPECT_GT(colours.size(), 8u) << what << " is blank";
    const xscreen::Picture drawn = xscreen::Drawn(h);
    EXPECT_LT(xscreen::Mismatches(screen, drawn), screen.w * screen.h / 100)
        << what << ": the screen differs from the toolkit's drawing";
    EXPECT_TRUE(SavePng(screen, path)) << path;
}

// Shows the window at a known place of the screen (8, 40), lets it draw, and checks and saves it
// as CheckAndSave does.
inline void ShowCheckAndSave(Display* display, HWND h, const std::string& what,
                             const std::string& path) {
    RECT r{};
    ASSERT_TRUE(DuiLib::GetWindowRect(h, &r));
    DuiLib::MoveWindow(h, 8, 40, r.right - r.left, r.bottom - r.top);
    DuiLib::ShowWindow(h, DuiLib::SW_SHOW);
    xscreen::PumpFor(400);
    CheckAndSave(display, h, what, path);
}

}  // namespace onscreen
