// bench-deps: plat_ui
// How long the UI thread spends in a tray tooltip change while the item's bus thread is waiting
// for traffic: the change must only queue its signal, never wait for the bus thread's turn.
// Runs against a private dbus-daemon with a stand-in tray watcher.
#include <benchmark/benchmark.h>
#include <dbus/dbus.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/msg/Message.h"
#include "platform/ui/SniTray.h"

namespace {

// A private session bus with a watcher that accepts every item.
class Rig {
public:
    Rig() {
        FILE* p =
            popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!p) {
            return;
        }
        char addr[512] = {};
        char pid[64] = {};
        if (fgets(addr, sizeof addr, p) && fgets(pid, sizeof pid, p)) {
            std::string a = addr;
            while (!a.empty() && (a.back() == '\n' || a.back() == '\r')) {
                a.pop_back();
            }
            setenv("DBUS_SESSION_BUS_ADDRESS", a.c_str(), 1);
            pid_ = std::atoi(pid);
        }
        pclose(p);
        if (pid_ <= 0) {
            return;
        }
        conn_ = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
        if (!conn_) {
            return;
        }
        dbus_connection_set_exit_on_disconnect(conn_, FALSE);
        dbus_bus_request_name(conn_, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              nullptr);
        DBusObjectPathVTable vt{};
        vt.message_function = &Rig::Handle;
        dbus_connection_register_object_path(conn_, "/StatusNotifierWatcher", &vt, nullptr);
        thread_ = std::thread([this] {
            while (!stop_ && dbus_connection_read_write_dispatch(conn_, 50)) {
            }
        });
    }
    ~Rig() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (conn_) {
            dbus_connection_close(conn_);
            dbus_connection_unref(conn_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
        }
    }
    bool Ok() const { return conn_ != nullptr; }

private:
    static DBusHandlerResult Handle(DBusConnection* c, DBusMessage* m, void*) {
        if (!dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher",
                                         "RegisterStatusNotifierItem")) {
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        }
        DBusMessage* reply = dbus_message_new_method_return(m);
        dbus_connection_send(c, reply, nullptr);
        dbus_message_unref(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    int pid_ = 0;
    DBusConnection* conn_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

void BM_TooltipChange(benchmark::State& state) {
    Rig rig;
    if (!rig.Ok()) {
        state.SkipWithError("no private dbus-daemon");
        return;
    }
    msg::SetUiThread();
    DuiLib::sdl::SniTray tray;
    if (!tray.Create("korvane", "Korvane", nullptr, {})) {
        state.SkipWithError("the item could not be created");
        return;
    }
    // Let the bus thread settle into its wait for traffic.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int n = 0;
    for (auto _ : state) {
        tray.SetTooltip("Korvane " + std::to_string(++n));
    }
    tray.Remove();
}
BENCHMARK(BM_TooltipChange)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
