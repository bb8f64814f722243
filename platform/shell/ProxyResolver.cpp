#include "platform/shell/ProxyResolver.h"

#include <dbus/dbus.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/shell/SessionBus.h"

namespace shell {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kResolverIface = "org.freedesktop.portal.ProxyResolver";

struct ConnectionDeleter {
    void operator()(DBusConnection* c) const {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionDeleter>;

struct MessageDeleter {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

void Debug(const std::string& why) {
    core::OutputDebugString("proxy lookup: " + why + "\n");
}

// The answer's array of strings; empty when it has another shape.
std::vector<std::string> ReadProxies(DBusMessage* reply) {
    std::vector<std::string> proxies;
    DBusMessageIter it, list;
    if (!dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&it) != DBUS_TYPE_STRING) {
        Debug("malformed answer");
        return proxies;
    }
    dbus_message_iter_recurse(&it, &list);
    for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING;
         dbus_message_iter_next(&list)) {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&list, &s);
        if (s != nullptr && *s != '\0') {
            proxies.emplace_back(s);
        }
    }
    return proxies;
}

}  // namespace

namespace {

std::atomic<DWORD> g_defaultTimeoutMs{kProxyLookupTimeoutMs};

// The descriptors the bus library wants watched, and for what: it says so itself, also while
// it authenticates, when it may wait to write as well as to read.
struct Watches {
    std::vector<DBusWatch*> list;
    static dbus_bool_t Add(DBusWatch* w, void* data) {
        static_cast<Watches*>(data)->list.push_back(w);
        return TRUE;
    }
    static void Remove(DBusWatch* w, void* data) {
        auto& l = static_cast<Watches*>(data)->list;
        l.erase(std::remove(l.begin(), l.end(), w), l.end());
    }
    static void Toggled(DBusWatch*, void*) {}
};

// Waits for the answer to the call of that serial until the deadline or the abort event, the
// connection read and written as the library's watches ask, never blocking in the library: the
// authentication, the bus's greeting and the call itself all fall within the same wait. Null
// when none came.
Message WaitForReply(DBusConnection* conn, Watches& watches, dbus_uint32_t serial,
                     std::chrono::steady_clock::time_point until, core::Event* abort) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        while (Message m{dbus_connection_pop_message(conn)}) {
            const int type = dbus_message_get_type(m.get());
            if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
                dbus_message_get_reply_serial(m.get()) == serial) {
                return m;
            }
        }
        if (!dbus_connection_get_is_connected(conn)) {
            Debug("the bus went away");
            return nullptr;
        }
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            Debug("no answer in time");
            return nullptr;
        }
        std::vector<pollfd> fds;
        if (abort != nullptr) {
            fds.push_back({abort->Fd(), POLLIN, 0});
        }
        const std::size_t first = fds.size();
        const std::vector<DBusWatch*> shown = watches.list;
        for (DBusWatch* w : shown) {
            short events = 0;
            if (dbus_watch_get_enabled(w)) {
                const unsigned flags = dbus_watch_get_flags(w);
                events = static_cast<short>(((flags & DBUS_WATCH_READABLE) != 0 ? POLLIN : 0) |
                                            ((flags & DBUS_WATCH_WRITABLE) != 0 ? POLLOUT : 0));
            }
            // A disabled watch still holds its place, polled for nothing.
            fds.push_back({events != 0 ? dbus_watch_get_unix_fd(w) : -1, events, 0});
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        const int r = poll(fds.data(), fds.size(), static_cast<int>(left));
        if (r < 0 && errno != EINTR) {
            return nullptr;
        }
        if (abort != nullptr && abort->IsSet()) {
            return nullptr;
        }
        for (std::size_t i = 0; r > 0 && i < shown.size(); ++i) {
            const short got = fds[first + i].revents;
            if (got == 0 || std::find(watches.list.begin(), watches.list.end(), shown[i]) ==
                                watches.list.end()) {
                continue;
            }
            unsigned flags = 0;
            flags |= (got & POLLIN) != 0 ? DBUS_WATCH_READABLE : 0;
            flags |= (got & POLLOUT) != 0 ? DBUS_WATCH_WRITABLE : 0;
            flags |= (got & POLLHUP) != 0 ? DBUS_WATCH_HANGUP : 0;
            flags |= (got & (POLLERR | POLLNVAL)) != 0 ? DBUS_WATCH_ERROR : 0;
            dbus_watch_handle(shown[i], flags);
        }
    }
}

// Sends a call; its serial, 0 when it could not be queued.
dbus_uint32_t Send(DBusConnection* conn, DBusMessage* call) {
    dbus_uint32_t serial = 0;
    return call != nullptr && dbus_connection_send(conn, call, &serial) ? serial : 0;
}

}  // namespace

namespace test_only {
void SetDefaultLookupTimeout(DWORD ms) {
    g_defaultTimeoutMs = ms != 0 ? ms : kProxyLookupTimeoutMs;
}
}  // namespace test_only

std::vector<std::string> LookupDesktopProxies(const std::string& uri, core::Event* abort,
                                              DWORD timeoutMs, const std::string& busAddress) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until =
        Clock::now() +
        std::chrono::milliseconds(timeoutMs != 0 ? timeoutMs : g_defaultTimeoutMs.load());
    dbus_threads_init_default();
    if (!dbus_validate_utf8(uri.c_str(), nullptr)) {
        return {};
    }
    const std::string address = busAddress.empty() ? SessionBusAddress() : busAddress;
    if (address.empty()) {
        Debug("no session bus");
        return {};
    }
    DBusError err;
    dbus_error_init(&err);
    Watches watches;  // outlives the connection, which tells it of its watches to its end
    Connection conn(dbus_connection_open_private(address.c_str(), &err));
    if (!conn) {
        Debug(err.message ? err.message : "cannot connect");
        dbus_error_free(&err);
        return {};
    }
    dbus_connection_set_exit_on_disconnect(conn.get(), FALSE);
    if (!dbus_connection_set_watch_functions(conn.get(), &Watches::Add, &Watches::Remove,
                                             &Watches::Toggled, &watches, nullptr)) {
        return {};
    }
    // The greeting every client owes the bus, sent here rather than through the library's own
    // registration, which would wait for it 25 s whatever the deadline and the abort event say.
    Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                               DBUS_INTERFACE_DBUS, "Hello"));
    const dbus_uint32_t helloSerial = Send(conn.get(), hello.get());
    if (helloSerial == 0) {
        return {};
    }
    Message welcome = WaitForReply(conn.get(), watches, helloSerial, until, abort);
    if (!welcome || dbus_message_get_type(welcome.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
        if (welcome) {
            const char* name = dbus_message_get_error_name(welcome.get());
            Debug(name ? name : "the bus refused us");
        }
        return {};
    }
    Message call(dbus_message_new_method_call(kPortalName, kPortalPath, kResolverIface, "Lookup"));
    const char* text = uri.c_str();
    if (!call ||
        !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
        return {};
    }
    const dbus_uint32_t serial = Send(conn.get(), call.get());
    if (serial == 0) {
        return {};
    }
    Message m = WaitForReply(conn.get(), watches, serial, until, abort);
    if (!m) {
        return {};
    }
    if (dbus_message_get_type(m.get()) == DBUS_MESSAGE_TYPE_ERROR) {
        // No portal on the bus, or one without a proxy resolver.
        const char* name = dbus_message_get_error_name(m.get());
        Debug(name ? name : "error");
        return {};
    }
    return ReadProxies(m.get());
}

}  // namespace shell
