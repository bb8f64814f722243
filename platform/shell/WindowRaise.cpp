#include "platform/shell/WindowRaise.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

// The source indication and stack mode of an EWMH restack request.
constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kStackAbove = XCB_STACK_MODE_ABOVE;

}  // namespace

struct WindowRaiser::Impl {
    std::string display;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t restackWindow = XCB_ATOM_NONE;

    ~Impl() { Disconnect(); }

    void Disconnect() {
        if (conn != nullptr) {
            xcb_disconnect(conn);
            conn = nullptr;
        }
    }

    xcb_atom_t Atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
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
        supported = Atom("_NET_SUPPORTED");
        restackWindow = Atom("_NET_RESTACK_WINDOW");
        return xcb_connection_has_error(conn) == 0;
    }

    // A 32-bit list property of the root window (atoms or windows); false when it is not there.
    bool RootList(xcb_atom_t property, xcb_atom_t type, std::vector<std::uint32_t>* out) {
        out->clear();
        if (property == XCB_ATOM_NONE) {
            return false;
        }
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, root, property, type, 0, 1 << 16), nullptr));
        if (!r || r->format != 32 || r->type != type) {
            return false;
        }
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.p));
        out->assign(v, v + xcb_get_property_value_length(r.p) / 4);
        return true;
    }

    // The top-level windows from the bottom of the stack to its top (as far as it is known): the
    // window manager's lists where it keeps them, else the root's children (no manager).
    std::vector<std::uint32_t> TopLevels(bool* stackOrder) {
        std::vector<std::uint32_t> windows;
        *stackOrder = true;
        if (RootList(clientListStacking, XCB_ATOM_WINDOW, &windows)) {
            return windows;
        }
        if (RootList(clientList, XCB_ATOM_WINDOW, &windows)) {
            *stackOrder = false;
            return windows;
        }
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr));
        if (tree) {
            const xcb_window_t* c = xcb_query_tree_children(tree.p);
            windows.assign(c, c + xcb_query_tree_children_length(tree.p));
        }
        return windows;
    }

    // The first window of the list that is the process's own top-level window. The questions
    // for all windows go out before the first answer is read.
    xcb_window_t FindWindow(const std::vector<std::uint32_t>& windows, pid_t pid) {
        struct Ask {
            xcb_window_t window;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t pidProperty;
            xcb_get_property_cookie_t transientFor;
        };
        std::vector<Ask> asks;
        asks.reserve(windows.size());
        for (std::uint32_t w : windows) {
            asks.push_back(Ask{
                w, xcb_get_window_attributes(conn, w),
                xcb_get_property(conn, 0, w, wmPid, XCB_ATOM_CARDINAL, 0, 1),
                xcb_get_property(conn, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1)});
        }
        xcb_window_t found = XCB_WINDOW_NONE;
        // Every answer is collected, also after the window was found.
        for (const Ask& a : asks) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(conn, a.attributes, nullptr));
            Reply<xcb_get_property_reply_t> pidProperty(
                xcb_get_property_reply(conn, a.pidProperty, nullptr));
            Reply<xcb_get_property_reply_t> transientFor(
                xcb_get_property_reply(conn, a.transientFor, nullptr));
            if (found != XCB_WINDOW_NONE || !attributes || !pidProperty ||
                attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                attributes->override_redirect != 0 || pidProperty->format != 32 ||
                xcb_get_property_value_length(pidProperty.p) < 4) {
                continue;
            }
            const auto owner =
                *static_cast<const std::uint32_t*>(xcb_get_property_value(pidProperty.p));
            const bool transient = transientFor && transientFor->format == 32 &&
                                   xcb_get_property_value_length(transientFor.p) >= 4;
            if (owner == static_cast<std::uint32_t>(pid) && !transient) {
                found = a.window;
            }
        }
        return found;
    }

    bool ManagerRestacks() {
        std::vector<std::uint32_t> atoms;
        return restackWindow != XCB_ATOM_NONE && RootList(supported, XCB_ATOM_ATOM, &atoms) &&
               std::find(atoms.begin(), atoms.end(), restackWindow) != atoms.end();
    }

    void Raise(xcb_window_t window) {
        if (ManagerRestacks()) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = restackWindow;
            event.data.data32[0] = kSourcePager;
            event.data.data32[1] = XCB_WINDOW_NONE;  // no sibling: above every other window
            event.data.data32[2] = kStackAbove;
            xcb_send_event(
                conn, 0, root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&event));
        } else {
            const std::uint32_t mode = kStackAbove;
            xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        }
        xcb_flush(conn);
    }
};

WindowRaiser::WindowRaiser(std::string display) : impl_(std::make_unique<Impl>()) {
    impl_->display = std::move(display);
}

WindowRaiser::~WindowRaiser() = default;

RaiseResult WindowRaiser::RaiseProcessWindow(pid_t pid) {
    if (pid <= 0) {
        return RaiseResult::kNoWindow;
    }
    if (!impl_->Connect()) {
        return RaiseResult::kNoDisplay;
    }
    bool stackOrder = false;
    const std::vector<std::uint32_t> windows = impl_->TopLevels(&stackOrder);
    const xcb_window_t window = impl_->FindWindow(windows, pid);
    if (window == XCB_WINDOW_NONE) {
        return RaiseResult::kNoWindow;
    }
    if (stackOrder && !windows.empty() && windows.back() == window) {
        return RaiseResult::kOnTop;
    }
    impl_->Raise(window);
    return RaiseResult::kRaised;
}

}  // namespace shell
