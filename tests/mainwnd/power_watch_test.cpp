// Suspend and resume from logind's PrepareForSleep signal reach the window as power messages;
// without a system bus the watch does not start and nothing is posted.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mainwnd/PowerWatch.h"
#include "platform/msg/Message.h"

namespace {

// A private dbus-daemon that stands in for the system bus.
class PrivateSystemBus {
public:
    // Starts a bus daemon with --fork, so popen's stream ends once it has printed its address line
    // and then its pid line. If either read fails, pid_ stays 0 and Ok() is false.
    PrivateSystemBus() {
        FILE* p =
            popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (p == nullptr) {
            return;
        }
        char addr[512] = {};
        char pid[64] = {};
        if (fgets(addr, sizeof addr, p) != nullptr && fgets(pid, sizeof pid, p) != nullptr) {
            address_ = addr;
            // fgets keeps the line ending, so it is stripped before the address goes into setenv
            // and dbus_connection_open_private.
            while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) {
                address_.pop_back();
            }
            pid_ = std::atoi(pid);
        }
        pclose(p);
        // The watch reads this variable when it connects to the system bus, so it reaches this
        // daemon instead.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateSystemBus() {
        // Only a pid read from the daemon is signalled, because kill with 0 would signal the whole
        // process group.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
        }
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    bool Ok() const { return pid_ > 0 && !address_.empty(); }
    const std::string& Address() const { return address_; }

private:
    std::string address_;
    int pid_ = 0;
};

// Sends PrepareForSleep(sleeping) as logind does.
void EmitPrepareForSleep(const std::string& address, bool sleeping) {
    DBusError err;
    dbus_error_init(&err);
    // A private connection may be closed and unreffed by its owner, which a shared connection may
    // not.
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
    ASSERT_NE(c, nullptr);
    // Registering gives the connection its unique name, which the bus requires before it routes
    // anything from it.
    ASSERT_TRUE(dbus_bus_register(c, &err));
    DBusMessage* m = dbus_message_new_signal("/org/freedesktop/login1",
                                             "org.freedesktop.login1.Manager", "PrepareForSleep");
    dbus_bool_t value = sleeping ? TRUE : FALSE;
    dbus_message_append_args(m, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
    dbus_connection_send(c, m, nullptr);
    // Flushing before the close sends the signal out before the connection goes away.
    dbus_connection_flush(c);
    dbus_message_unref(m);
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

TEST(PowerWatch, PrepareForSleepBecomesSuspendThenResume) {
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.Ok()) << "dbus-daemon could not be started";
    msg::SetUiThread();
    std::vector<WPARAM> got;
    const HWND target = msg::CreateWindowHandle([&got](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_POWERBROADCAST) {
            got.push_back(w);
        }
        return 0;
    });
    mainwnd::PowerWatch watch;
    ASSERT_TRUE(watch.Start(target));
    // The match rule is in place once Start returned; the signals arrive in order.
    EmitPrepareForSleep(bus.Address(), true);
    EmitPrepareForSleep(bus.Address(), false);
    // Pumps for at most 300 × 10 ms, about 3 s, and stops as soon as both messages have arrived.
    for (int i = 0; i < 300 && got.size() < 2; ++i) {
        msg::PumpMessagesFor(10);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], PBT_APMSUSPEND);
    EXPECT_EQ(got[1], PBT_APMRESUMEAUTOMATIC);
    watch.Stop();
    msg::DestroyWindowHandle(target);
}

TEST(PowerWatch, WithoutASystemBusNothingRuns) {
    // A socket path that does not exist makes the connection fail, so Start returns false before
    // the null window is ever used.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/korvane-no-bus", 1);
    mainwnd::PowerWatch watch;
    EXPECT_FALSE(watch.Start(nullptr));
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
