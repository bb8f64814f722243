#include "platform/shell/ProxyResolver.h"

#include <dbus/dbus.h>
#include <poll.h>

#include <chrono>
#include <memory>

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

std::vector<std::string> LookupDesktopProxies(const std::string& uri, core::Event* abort,
                                              DWORD timeoutMs, const std::string& busAddress) {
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
    Connection conn(dbus_connection_open_private(address.c_str(), &err));
    if (!conn || !dbus_bus_register(conn.get(), &err)) {
        Debug(err.message ? err.message : "cannot connect");
        dbus_error_free(&err);
        return {};
    }
    dbus_connection_set_exit_on_disconnect(conn.get(), FALSE);
    int fd = -1;
    if (!dbus_connection_get_unix_fd(conn.get(), &fd) || fd < 0) {
        return {};
    }
    Message call(dbus_message_new_method_call(kPortalName, kPortalPath, kResolverIface, "Lookup"));
    const char* text = uri.c_str();
    dbus_uint32_t serial = 0;
    if (!call ||
        !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) ||
        !dbus_connection_send(conn.get(), call.get(), &serial)) {
        return {};
    }
    dbus_connection_flush(conn.get());

    // The answer is waited for on the connection's descriptor, so the abort event ends the wait.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    core::Event* events[] = {abort};
    const std::size_t eventCount = abort != nullptr ? 1 : 0;
    for (;;) {
        while (Message m{dbus_connection_pop_message(conn.get())}) {
            const int type = dbus_message_get_type(m.get());
            if ((type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) ||
                dbus_message_get_reply_serial(m.get()) != serial) {
                continue;
            }
            if (type == DBUS_MESSAGE_TYPE_ERROR) {
                // No portal on the bus, or one without a proxy resolver.
                const char* name = dbus_message_get_error_name(m.get());
                Debug(name ? name : "error");
                return {};
            }
            return ReadProxies(m.get());
        }
        if (!dbus_connection_get_is_connected(conn.get())) {
            Debug("the bus went away");
            return {};
        }
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            Debug("no answer in time");
            return {};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        const int w =
            core::WaitFdOrEvents(fd, POLLIN, events, eventCount, static_cast<DWORD>(left));
        if (w == 0 || w == core::kWaitFailed) {
            return {};
        }
        dbus_connection_read_write(conn.get(), 0);
    }
}

}  // namespace shell
