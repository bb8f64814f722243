#include "platform/shell/WindowRaise.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace shell {

namespace {

// Replies of XCB are malloc'd; this frees them.
template <typename T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A request's reply, its error (a window gone meanwhile) freed rather than left in the event
// queue, which nobody reads here.
template <typename T, typename Cookie>
T* Answer(T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* c,
          Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    T* r = reply(c, cookie, &error);
    std::free(error);
    return r;
}

// The source indication and stack mode of an EWMH restack request.
constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kStackAbove = XCB_STACK_MODE_ABOVE;

// One top-level window: the client's own window (which carries its process id) and the window
// that takes its place among the root's children (the manager's frame, or the client's window).
struct TopLevel {
    xcb_window_t client;
    xcb_window_t stacked;
};

}  // namespace

struct WindowRaiser::Impl {
    std::string display;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t wmCheck = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t restackWindow = XCB_ATOM_NONE;
    // Windows there were before the program started: none of them is its window.
    std::set<xcb_window_t> before;
    std::size_t asked = 0;

    ~Impl() { Disconnect(); }

    void Disconnect() {
        if (conn != nullptr) {
            xcb_disconnect(conn);
            conn = nullptr;
        }
    }

    xcb_atom_t Atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> r(
            Answer(xcb_intern_atom_reply, conn,
                   xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name)));
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    bool Connect() {
        if (conn != nullptr && xcb_connection_has_error(conn) == 0) {
            return true;
        }
        Disconnect();
        const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
        if (name == nullptr || *name == '\0') {
            return false;
        }
        int screenIndex = 0;
        conn = xcb_connect(name, &screenIndex);
        if (xcb_connection_has_error(conn) != 0) {
            Disconnect();
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screenIndex && it.rem > 0; ++i) {
            xcb_screen_next(&it);
        }
        if (it.rem == 0) {
            Disconnect();
            return false;
        }
        root = it.data->root;
        clientList = Atom("_NET_CLIENT_LIST");
        clientListStacking = Atom("_NET_CLIENT_LIST_STACKING");
        wmPid = Atom("_NET_WM_PID");
        wmState = Atom("WM_STATE");
        wmCheck = Atom("_NET_SUPPORTING_WM_CHECK");
        supported = Atom("_NET_SUPPORTED");
        restackWindow = Atom("_NET_RESTACK_WINDOW");
        return xcb_connection_has_error(conn) == 0;
    }

    // The last (topmost) kMaxWindowsRead entries of a 32-bit list property of a window (atoms or
    // windows): any client may write such a list, of any length. False when it is not there.
    bool ListTail(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  std::vector<std::uint32_t>* out) {
        out->clear();
        if (property == XCB_ATOM_NONE) {
            return false;
        }
        Reply<xcb_get_property_reply_t> size(Answer(
            xcb_get_property_reply, conn, xcb_get_property(conn, 0, window, property, type, 0, 0)));
        if (!size || size->format != 32 || size->type != type) {
            return false;
        }
        const std::uint32_t count = size->bytes_after / 4;
        const std::uint32_t from = count > kMaxWindowsRead ? count - kMaxWindowsRead : 0;
        Reply<xcb_get_property_reply_t> r(
            Answer(xcb_get_property_reply, conn,
                   xcb_get_property(conn, 0, window, property, type, from,
                                    static_cast<std::uint32_t>(kMaxWindowsRead))));
        if (!r || r->format != 32 || r->type != type) {
            return false;
        }
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.p));
        const int n = std::min<int>(xcb_get_property_value_length(r.p) / 4,
                                    static_cast<int>(kMaxWindowsRead));
        out->assign(v, v + n);
        return true;
    }

    // The window a _NET_SUPPORTING_WM_CHECK property names, or none.
    xcb_window_t CheckWindowOf(xcb_window_t window) {
        std::vector<std::uint32_t> named;
        return ListTail(window, wmCheck, XCB_ATOM_WINDOW, &named) && named.size() == 1
                   ? named.front()
                   : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }

    // True while a window manager runs: the root names a window that exists and names itself. A
    // manager that died leaves its lists on the root, stale, and its window gone.
    bool ManagerAlive() {
        const xcb_window_t check = CheckWindowOf(root);
        return check != XCB_WINDOW_NONE && CheckWindowOf(check) == check;
    }

    // The window manager's list of its clients, bottom of the stack first (when stackOrder).
    bool ManagerList(std::vector<TopLevel>* out, bool* stackOrder) {
        std::vector<std::uint32_t> windows;
        *stackOrder = true;
        if (!ListTail(root, clientListStacking, XCB_ATOM_WINDOW, &windows)) {
            *stackOrder = false;
            if (!ListTail(root, clientList, XCB_ATOM_WINDOW, &windows)) {
                return false;
            }
        }
        out->clear();
        for (std::uint32_t w : windows) {
            out->push_back(TopLevel{w, w});
        }
        return true;
    }

    // The root's children, bottom first (the topmost kMaxWindowsRead), each with its client: the
    // child itself where it has WM_STATE or nothing below it does (no manager), else the window
    // below it that has WM_STATE (a manager's frame).
    std::vector<TopLevel> RootChildren() {
        std::vector<TopLevel> out;
        Reply<xcb_query_tree_reply_t> tree(
            Answer(xcb_query_tree_reply, conn, xcb_query_tree(conn, root)));
        if (!tree) {
            return out;
        }
        const xcb_window_t* c = xcb_query_tree_children(tree.p);
        const int n = xcb_query_tree_children_length(tree.p);
        const int first = std::max(0, n - static_cast<int>(kMaxWindowsRead));
        struct Ask {
            xcb_window_t window;
            xcb_get_property_cookie_t state;
            xcb_query_tree_cookie_t below;
        };
        std::vector<Ask> asks;
        for (int i = first; i < n; ++i) {
            asks.push_back(Ask{c[i], xcb_get_property(conn, 0, c[i], wmState, wmState, 0, 0),
                               xcb_query_tree(conn, c[i])});
        }
        // Frames (no WM_STATE, children below): their children's WM_STATE, all asked at once.
        struct Inner {
            std::size_t topLevel;
            xcb_window_t window;
            xcb_get_property_cookie_t state;
        };
        std::vector<Inner> inner;
        for (const Ask& a : asks) {
            Reply<xcb_get_property_reply_t> state(Answer(xcb_get_property_reply, conn, a.state));
            Reply<xcb_query_tree_reply_t> below(Answer(xcb_query_tree_reply, conn, a.below));
            if (!(state && state->type == wmState) && below) {
                // Of the first few children: a frame holds its decorations and one client.
                const xcb_window_t* k = xcb_query_tree_children(below.p);
                const int kn = std::min(xcb_query_tree_children_length(below.p), 64);
                for (int j = 0; j < kn; ++j) {
                    inner.push_back(Inner{out.size(), k[j],
                                          xcb_get_property(conn, 0, k[j], wmState, wmState, 0, 0)});
                }
            }
            out.push_back(TopLevel{a.window, a.window});
        }
        for (const Inner& i : inner) {
            Reply<xcb_get_property_reply_t> state(Answer(xcb_get_property_reply, conn, i.state));
            TopLevel& t = out[i.topLevel];
            if (state && state->type == wmState && t.client == t.stacked) {
                t.client = i.window;
            }
        }
        return out;
    }

    // A window of the process: its place in the list, and the window its WM_TRANSIENT_FOR names
    // (the window a dialog belongs to); none when it names none.
    struct ProcessWindow {
        std::size_t index;
        xcb_window_t transientFor;
    };

    // The windows of the list that are the process's own top-level windows, in the list's order:
    // mapped, carrying the process id, and not one of the windows there were before the program
    // started; each with the window it is transient for, if any. The questions for all windows go
    // out before the first answer is read.
    std::vector<ProcessWindow> ProcessWindows(const std::vector<TopLevel>& windows, pid_t pid) {
        struct Ask {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t pidProperty;
            xcb_get_property_cookie_t transientFor;
        };
        std::vector<Ask> asks;
        asks.reserve(windows.size());
        for (const TopLevel& t : windows) {
            const xcb_window_t w = t.client;
            asks.push_back(Ask{
                xcb_get_window_attributes(conn, w),
                xcb_get_property(conn, 0, w, wmPid, XCB_ATOM_CARDINAL, 0, 1),
                xcb_get_property(conn, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1)});
        }
        asked += windows.size();
        std::vector<ProcessWindow> out;
        // Every answer is collected.
        for (std::size_t i = 0; i < asks.size(); ++i) {
            const Ask& a = asks[i];
            Reply<xcb_get_window_attributes_reply_t> attributes(
                Answer(xcb_get_window_attributes_reply, conn, a.attributes));
            Reply<xcb_get_property_reply_t> pidProperty(
                Answer(xcb_get_property_reply, conn, a.pidProperty));
            Reply<xcb_get_property_reply_t> transientFor(
                Answer(xcb_get_property_reply, conn, a.transientFor));
            if (!attributes || !pidProperty || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                attributes->override_redirect != 0 || pidProperty->format != 32 ||
                xcb_get_property_value_length(pidProperty.p) < 4 ||
                before.count(windows[i].client) != 0) {
                continue;
            }
            const auto owner =
                *static_cast<const std::uint32_t*>(xcb_get_property_value(pidProperty.p));
            if (owner != static_cast<std::uint32_t>(pid)) {
                continue;
            }
            xcb_window_t parent = XCB_WINDOW_NONE;
            if (transientFor && transientFor->format == 32 &&
                xcb_get_property_value_length(transientFor.p) >= 4) {
                parent = *static_cast<const xcb_window_t*>(xcb_get_property_value(transientFor.p));
                // A property that names no window still marks a dialog (of its group).
                if (parent == XCB_WINDOW_NONE) {
                    parent = root;
                }
            }
            out.push_back(ProcessWindow{i, parent});
        }
        return out;
    }

    // The first window of the list that is the process's own top-level window and not transient
    // for another window.
    int FindWindow(const std::vector<TopLevel>& windows, pid_t pid) {
        for (const ProcessWindow& w : ProcessWindows(windows, pid)) {
            if (w.transientFor == XCB_WINDOW_NONE) {
                return static_cast<int>(w.index);
            }
        }
        return -1;
    }

    // The topmost window of the root's children that is shown.
    xcb_window_t TopmostShown(const std::vector<TopLevel>& windows) {
        std::vector<xcb_get_window_attributes_cookie_t> asks;
        for (const TopLevel& t : windows) {
            asks.push_back(xcb_get_window_attributes(conn, t.stacked));
        }
        xcb_window_t top = XCB_WINDOW_NONE;
        for (std::size_t i = 0; i < asks.size(); ++i) {
            Reply<xcb_get_window_attributes_reply_t> a(
                Answer(xcb_get_window_attributes_reply, conn, asks[i]));
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) {
                top = windows[i].stacked;
            }
        }
        return top;
    }

    bool ManagerRestacks() {
        std::vector<std::uint32_t> atoms;
        return restackWindow != XCB_ATOM_NONE && ListTail(root, supported, XCB_ATOM_ATOM, &atoms) &&
               std::find(atoms.begin(), atoms.end(), restackWindow) != atoms.end();
    }

    void Raise(const TopLevel& window, bool managed) {
        if (managed && ManagerRestacks()) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window.client;
            event.type = restackWindow;
            event.data.data32[0] = kSourcePager;
            event.data.data32[1] = XCB_WINDOW_NONE;  // no sibling: above every other window
            event.data.data32[2] = kStackAbove;
            xcb_send_event(
                conn, 0, root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&event));
        } else {
            // A running manager turns this into a request of its own; without one the window
            // among the root's children goes up.
            const std::uint32_t mode = kStackAbove;
            xcb_configure_window(conn, managed ? window.client : window.stacked,
                                 XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        }
        xcb_flush(conn);
    }

    // Events (errors of requests sent without a reply among them) are of no use here.
    void DropEvents() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
            std::free(e);
        }
    }

    RaiseResult RaiseProcessWindow(pid_t pid) {
        asked = 0;
        const bool managed = ManagerAlive();
        std::vector<TopLevel> windows;
        bool stackOrder = false;
        int found = -1;
        // A manager's lists are taken only while it runs, and only as far as they name the
        // window: any client may write them.
        if (managed && ManagerList(&windows, &stackOrder)) {
            found = FindWindow(windows, pid);
        }
        bool fromTree = false;
        if (found < 0) {
            windows = RootChildren();
            found = FindWindow(windows, pid);
            fromTree = true;
        }
        RaiseResult result = RaiseResult::kNoWindow;
        if (found >= 0) {
            const TopLevel window = windows[static_cast<std::size_t>(found)];
            const bool onTop = fromTree ? TopmostShown(windows) == window.stacked
                                        : stackOrder && windows.back().client == window.client;
            if (onTop) {
                result = RaiseResult::kOnTop;
            } else {
                Raise(window, managed);
                result = RaiseResult::kRaised;
            }
        }
        DropEvents();
        return result;
    }

    // The process's windows, from the manager's list while it runs and names one, else from the
    // root's children.
    std::vector<ProcessWindow> ListedProcessWindows(pid_t pid, std::vector<TopLevel>* windows) {
        bool stackOrder = false;
        if (ManagerAlive() && ManagerList(windows, &stackOrder)) {
            std::vector<ProcessWindow> mine = ProcessWindows(*windows, pid);
            if (!mine.empty()) {
                return mine;
            }
        }
        *windows = RootChildren();
        return ProcessWindows(*windows, pid);
    }

    AttachResult AttachProcessWindow(pid_t pid, xcb_window_t owner) {
        asked = 0;
        std::vector<TopLevel> windows;
        const std::vector<ProcessWindow> mine = ListedProcessWindows(pid, &windows);
        AttachResult result = AttachResult::kNoWindow;
        for (const ProcessWindow& w : mine) {
            if (w.transientFor == owner) {
                result = AttachResult::kAttachedAlready;
            }
        }
        for (std::size_t i = 0; i < mine.size() && result == AttachResult::kNoWindow; ++i) {
            // A box the process opened over its own window belongs there.
            const bool overItsOwn = std::any_of(mine.begin(), mine.end(), [&](const auto& o) {
                return windows[o.index].client == mine[i].transientFor;
            });
            if (overItsOwn) {
                continue;
            }
            // Checked: once the answer is here the window names the owner for every client (or
            // has gone meanwhile).
            xcb_generic_error_t* error = xcb_request_check(
                conn, xcb_change_property_checked(
                          conn, XCB_PROP_MODE_REPLACE, windows[mine[i].index].client,
                          XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner));
            if (error == nullptr) {
                result = AttachResult::kAttached;
            }
            std::free(error);
        }
        DropEvents();
        return result;
    }

    void NoteExistingWindows() {
        before.clear();
        for (const TopLevel& t : RootChildren()) {
            before.insert(t.client);
            before.insert(t.stacked);
        }
        std::vector<TopLevel> listed;
        bool stackOrder = false;
        if (ManagerAlive() && ManagerList(&listed, &stackOrder)) {
            for (const TopLevel& t : listed) {
                before.insert(t.client);
            }
        }
        DropEvents();
    }
};

WindowRaiser::WindowRaiser(std::string display) : impl_(std::make_unique<Impl>()) {
    impl_->display = std::move(display);
}

WindowRaiser::~WindowRaiser() = default;

void WindowRaiser::NoteExistingWindows() {
    if (impl_->Connect()) {
        impl_->NoteExistingWindows();
    }
}

RaiseResult WindowRaiser::RaiseProcessWindow(pid_t pid) {
    if (pid <= 0) {
        impl_->asked = 0;
        return RaiseResult::kNoWindow;
    }
    if (!impl_->Connect()) {
        impl_->asked = 0;
        return RaiseResult::kNoDisplay;
    }
    return impl_->RaiseProcessWindow(pid);
}

AttachResult WindowRaiser::AttachProcessWindow(pid_t pid, unsigned long owner) {
    if (pid <= 0 || owner == 0 || owner > 0xFFFFFFFFul) {
        impl_->asked = 0;
        return AttachResult::kNoWindow;
    }
    if (!impl_->Connect()) {
        impl_->asked = 0;
        return AttachResult::kNoDisplay;
    }
    return impl_->AttachProcessWindow(pid, static_cast<xcb_window_t>(owner));
}

std::size_t WindowRaiser::WindowsAskedLast() const {
    return impl_->asked;
}

}  // namespace shell
