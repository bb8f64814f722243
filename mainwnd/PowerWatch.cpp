/*
 * Watches the system bus for logind's PrepareForSleep signal and posts WM_POWERBROADCAST to one
 * window for it. Start opens a private system-bus connection, subscribes to the signal and hands
 * the connection to a worker thread, which owns it from then on and closes it when its loop ends.
 * Stop, which Start and the destructor also call, stops and drops that worker.
 */
#include "mainwnd/PowerWatch.h"

#include <dbus/dbus.h>

#include "platform/core/Debug.h"
#include "platform/core/Worker.h"
#include "platform/msg/Message.h"

namespace mainwnd {

PowerWatch::PowerWatch() = default;

PowerWatch::~PowerWatch() {
    Stop();
}

bool PowerWatch::Start(HWND target) {
    // A restart drops the earlier worker and its connection first, so only one watch runs.
    Stop();
    DBusError err;
    dbus_error_init(&err);
    // The connection must be private because the worker closes it; libdbus forbids closing a
    // shared one.
    DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
    if (conn == nullptr) {
        dbus_error_free(&err);
        core::DebugPrintf("no system bus: suspend and resume are not seen\n");
        return false;
    }
    // Without this, libdbus ends the whole process when the bus disconnects.
    dbus_connection_set_exit_on_disconnect(conn, FALSE);
    dbus_bus_add_match(conn,
                       "type='signal',interface='org.freedesktop.login1.Manager',"
                       "member='PrepareForSleep'",
                       &err);
    if (dbus_error_is_set(&err)) {
        dbus_error_free(&err);
        dbus_connection_close(conn);
        dbus_connection_unref(conn);
        return false;
    }
    m_worker = std::make_unique<core::Worker>("power-watch");
    m_worker->Start([conn, target](core::Event& stop) {
        while (!stop.IsSet()) {
            // Waits at most 200 ms, so a stop request is seen within about that time; false means
            // the connection is gone.
            if (!dbus_connection_read_write(conn, 200)) {
                break;  // the bus went away
            }
            while (DBusMessage* m = dbus_connection_pop_message(conn)) {
                if (dbus_message_is_signal(m, "org.freedesktop.login1.Manager",
                                           "PrepareForSleep")) {
                    dbus_bool_t sleeping = FALSE;
                    // The boolean is true before sleep and false after resume; a signal without it
                    // posts nothing.
                    if (dbus_message_get_args(m, nullptr, DBUS_TYPE_BOOLEAN, &sleeping,
                                              DBUS_TYPE_INVALID)) {
                        msg::PostMessage(target, WM_POWERBROADCAST,
                                         sleeping ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
                    }
                }
                dbus_message_unref(m);
            }
        }
        dbus_connection_close(conn);
        dbus_connection_unref(conn);
    });
    return true;
}

void PowerWatch::Stop() {
    if (m_worker) {
        // Gives the loop up to 1000 ms to see the stop, which it checks between reads of at most
        // 200 ms.
        m_worker->Stop(1000);
        m_worker.reset();
    }
}

}  // namespace mainwnd
