// Another program's window made a dialog of a window of ours, on an X display of its own: which
// window of the process is taken (its own top-level window, not a box it opened over that window,
// not a window of another client that claims its process id), and that a window naming the owner
// already is left as it is. The windows here are the test's own, so the process is this one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/shell/WindowRaise.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

#include <X11/Xatom.h>

namespace {

using shell::AttachResult;

class WindowAttach : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::RequireDisplay());
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        DestroyMade();
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    // A top-level window; with pid, carrying it in _NET_WM_PID; shown unless said otherwise.
    ::Window Make(long pid, ::Window transientFor = 0, bool shown = true) {
        XSetWindowAttributes a{};
        const ::Window w = XCreateWindow(display_, DefaultRootWindow(display_), 10, 10, 50, 40, 0,
                                         CopyFromParent, InputOutput, CopyFromParent, 0, &a);
        if (pid != 0) {
            XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        if (transientFor != 0) {
            XSetTransientForHint(display_, w, transientFor);
        }
        if (shown) {
            XMapWindow(display_, w);
        }
        XSync(display_, False);
        windows_.push_back(w);
        return w;
    }
    void DestroyMade() {
        for (::Window w : windows_) {
            XDestroyWindow(display_, w);
        }
        windows_.clear();
        if (display_ != nullptr) {
            XSync(display_, False);
        }
    }
    // The window WM_TRANSIENT_FOR names; 0 when none.
    ::Window TransientFor(::Window w) {
        ::Window parent = 0;
        return XGetTransientForHint(display_, w, &parent) != 0 ? parent : 0;
    }

    Display* display_ = nullptr;
    std::vector<::Window> windows_;
};

// Each case: the windows there before the process started, then the process's, and what the
// owner's window is asked to take.
TEST_F(WindowAttach, TheProcesssOwnWindowBecomesADialogOfTheOwner) {
    const long me = getpid();
    struct Made {
        ::Window owner = 0;
        ::Window window = 0;  // the window that should name the owner afterwards; 0: none
        std::vector<std::pair<::Window, ::Window>> keep;  // windows whose WM_TRANSIENT_FOR stays
    };
    struct Case {
        const char* what;
        // Makes the windows there before the process; then, after they were noted, the
        // process's own.
        std::function<void(Made&)> before;
        std::function<void(Made&)> after;
        AttachResult result;
    } cases[] = {
        {"a window that names no other", [&](Made& m) { m.owner = Make(0); },
         [&](Made& m) { m.window = Make(me); }, AttachResult::kAttached},
        {"a window that took up the owner by itself", [&](Made& m) { m.owner = Make(0); },
         [&](Made& m) { m.window = Make(me, m.owner); }, AttachResult::kAttachedAlready},
        {"a window transient for a hidden window of its own (its group)",
         [&](Made& m) { m.owner = Make(0); },
         [&](Made& m) { m.window = Make(me, Make(me, 0, false)); }, AttachResult::kAttached},
        {"a box over the process's window stays over it, whichever the lists name first",
         [&](Made& m) { m.owner = Make(0); },
         [&](Made& m) {
             m.window = Make(me);
             const ::Window box = Make(me, m.window);
             XRaiseWindow(display_, m.window);
             XSync(display_, False);
             m.keep.push_back({box, m.window});
         },
         AttachResult::kAttached},
        {"a window of another client there before, claiming the process id",
         [&](Made& m) {
             m.owner = Make(0);
             m.keep.push_back({Make(me), 0});
         },
         [&](Made&) {}, AttachResult::kNoWindow},
        {"a window of the process not shown (yet)", [&](Made& m) { m.owner = Make(0); },
         [&](Made& m) {
             m.keep.push_back({Make(me, 0, false), 0});
         },
         AttachResult::kNoWindow},
        {"another process's window", [&](Made& m) { m.owner = Make(0); },
         [&](Made& m) {
             m.keep.push_back({Make(me + 1), 0});
         },
         AttachResult::kNoWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Made m;
        c.before(m);
        shell::WindowRaiser raiser;
        raiser.NoteExistingWindows();
        c.after(m);
        EXPECT_EQ(c.result, raiser.AttachProcessWindow(static_cast<pid_t>(me), m.owner));
        if (m.window != 0) {
            EXPECT_EQ(m.owner, TransientFor(m.window));
            // Once it names the owner it is left alone.
            EXPECT_EQ(AttachResult::kAttachedAlready,
                      raiser.AttachProcessWindow(static_cast<pid_t>(me), m.owner));
        }
        for (const auto& [w, parent] : m.keep) {
            EXPECT_EQ(parent, TransientFor(w)) << "a window that was not the process's changed";
        }
        DestroyMade();
    }
}

TEST_F(WindowAttach, NothingIsAttachedWithoutADisplayOrAnOwner) {
    EXPECT_EQ(AttachResult::kNoDisplay, shell::WindowRaiser(":").AttachProcessWindow(1, 5));
    const ::Window owner = Make(0);
    shell::WindowRaiser raiser;
    raiser.NoteExistingWindows();
    const ::Window mine = Make(getpid());
    EXPECT_EQ(AttachResult::kNoWindow, raiser.AttachProcessWindow(getpid(), 0));
    EXPECT_EQ(AttachResult::kNoWindow, raiser.AttachProcessWindow(0, owner));
    EXPECT_EQ(0u, TransientFor(mine));
}

}  // namespace
