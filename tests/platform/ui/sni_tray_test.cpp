// The tray item against a private session bus with a stand-in tray watcher and host.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Paths.h"
#include "platform/msg/Message.h"
#include "platform/ui/SniTray.h"
#include "platform/ui/UIRender.h"
#include "tests/support/TestEnv.h"

using DuiLib::sdl::SniTray;

namespace {

// Starts a private dbus-daemon for the test and points the session bus at it.
class PrivateBus {
public:
    // dbus-daemon is started with --fork, so pclose waits only for the forking parent. The daemon
    // keeps running until the destructor signals it. Both the bus address and the pid go to
    // standard output, address line first, which is why the two fgets calls read them in that
    // order.
    PrivateBus() {
        FILE* p =
            popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!p) {
            return;
        }
        char addr[512] = {};
        char pid[64] = {};
        if (fgets(addr, sizeof addr, p) && fgets(pid, sizeof pid, p)) {
            address_ = addr;
            // fgets keeps the line end, and an address with a trailing '\n' or '\r' would reach
            // DBUS_SESSION_BUS_ADDRESS unchanged.
            while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) {
                address_.pop_back();
            }
            pid_ = std::atoi(pid);
        }
        pclose(p);
        // had_ tells an unset variable apart from one set to an empty string, so the destructor
        // can restore exactly what it found.
        const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        had_ = old != nullptr;
        saved_ = old ? old : "";
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        // Only a parsed positive pid is signalled; kill with pid 0 would signal the whole process
        // group, test runner included.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
        }
        if (had_) {
            setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    // Both the pid and the address must have been read; a failed popen or short output leaves pid_
    // at 0.
    bool Ok() const { return pid_ > 0 && !address_.empty(); }

private:
    std::string address_;
    std::string saved_;
    bool had_ = false;
    int pid_ = 0;
};

// One bus for the whole test program: the bus library keeps the session address it first used.
PrivateBus& TheBus() {
    // A function-local static is built on the first call, which each test makes before touching
    // the bus. It is destroyed at program exit, so one daemon serves every test.
    static PrivateBus bus;
    return bus;
}

// A minimal tray watcher with a registered host: records the item that registers.
class FakeWatcher {
public:
    // A private connection is used so that closing it cannot close a shared connection held by the
    // item under test. Exit-on-disconnect is turned off so that a dying daemon does not end the
    // test process. With DO_NOT_QUEUE, the name request fails rather than waits if another
    // connection holds the watcher name. The error is freed without being checked.
    FakeWatcher() {
        DBusError err;
        dbus_error_init(&err);
        conn_ = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
        dbus_connection_set_exit_on_disconnect(conn_, FALSE);
        dbus_bus_request_name(conn_, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              &err);
        dbus_error_free(&err);
        // Only message_function is set. Every call to /StatusNotifierWatcher goes to Handle, with
        // this object as its user data.
        DBusObjectPathVTable vt{};
        vt.message_function = &FakeWatcher::Handle;
        dbus_connection_register_object_path(conn_, "/StatusNotifierWatcher", &vt, this);
        // The 50 ms timeout bounds how long the loop can go without checking stop_, so the
        // destructor's join returns promptly.
        thread_ = std::thread([this] {
            while (!stop_ && dbus_connection_read_write_dispatch(conn_, 50)) {
            }
        });
    }
    // The dispatch thread must be joined before the connection is closed. Otherwise it could still
    // be reading from or dispatching on a closed connection.
    ~FakeWatcher() {
        stop_ = true;
        thread_.join();
        dbus_connection_close(conn_);
        dbus_connection_unref(conn_);
    }
    // registered_ is written by Handle on the dispatch thread, so reads take the same mutex and
    // return a copy.
    std::string Registered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return registered_;
    }

    // Calls a method of the item the way a tray host does on a click.
    bool Click(const std::string& item, const char* method, int x, int y) {
        // Each click uses its own short-lived connection, just as a separate host process would.
        // send_with_reply_and_block waits up to 2000 ms.
        DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        DBusMessage* m = dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem",
                                                      "org.kde.StatusNotifierItem", method);
        // The item's Activate and ContextMenu methods take two int32 arguments, x then y.
        dbus_int32_t px = x, py = y;
        dbus_message_append_args(m, DBUS_TYPE_INT32, &px, DBUS_TYPE_INT32, &py, DBUS_TYPE_INVALID);
        DBusMessage* r = dbus_connection_send_with_reply_and_block(c, m, 2000, nullptr);
        dbus_message_unref(m);
        // An error reply or a timeout (a null reply) both count as failure. Only a method return
        // counts as success.
        bool ok = r != nullptr && dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        if (r) {
            dbus_message_unref(r);
        }
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return ok;
    }

    // Properties.Get answers with one variant. The value is returned only if that variant holds a
    // string, so a missing property, error or timeout all yield "". For example, "Id" on a tray
    // created as "korvane" yields "korvane".
    std::string GetStringProperty(const std::string& item, const char* name) {
        DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        DBusMessage* m = dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
        const char* iface = "org.kde.StatusNotifierItem";
        dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name,
                                 DBUS_TYPE_INVALID);
        DBusMessage* r = dbus_connection_send_with_reply_and_block(c, m, 2000, nullptr);
        dbus_message_unref(m);
        std::string out;
        DBusMessageIter it, v;
        if (r && dbus_message_iter_init(r, &it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &v);
            if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
                const char* s = nullptr;
                dbus_message_iter_get_basic(&v, &s);
                // A null string pointer is turned into an empty result rather than used to
                // construct the string.
                out = s ? s : "";
            }
        }
        if (r) {
            dbus_message_unref(r);
        }
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return out;
    }

    // The first picture of IconPixmap: width, height and the ARGB bytes in network order.
    struct Pixmap {
        int w = 0;
        int h = 0;
        std::vector<unsigned char> argb;
    };
    // IconPixmap is an array of (width, height, bytes) structs. Only the first struct is read. Any
    // other reply shape, an error or a timeout leaves w and h at 0 and argb empty.
    Pixmap GetIconPixmap(const std::string& item) {
        DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        DBusMessage* m = dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
        const char* iface = "org.kde.StatusNotifierItem";
        const char* name = "IconPixmap";
        dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name,
                                 DBUS_TYPE_INVALID);
        DBusMessage* r = dbus_connection_send_with_reply_and_block(c, m, 2000, nullptr);
        dbus_message_unref(m);
        Pixmap out;
        DBusMessageIter it, v, arr, st, bytes;
        if (r && dbus_message_iter_init(r, &it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &v);
            if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_ARRAY) {
                dbus_message_iter_recurse(&v, &arr);
                if (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT) {
                    dbus_message_iter_recurse(&arr, &st);
                    dbus_int32_t w = 0, h = 0;
                    dbus_message_iter_get_basic(&st, &w);
                    dbus_message_iter_next(&st);
                    dbus_message_iter_get_basic(&st, &h);
                    dbus_message_iter_next(&st);
                    // The third struct member is a byte array, read in one piece as a fixed array.
                    // n is its byte count, which the last test checks against width × height × 4.
                    dbus_message_iter_recurse(&st, &bytes);
                    const unsigned char* data = nullptr;
                    int n = 0;
                    dbus_message_iter_get_fixed_array(&bytes, &data, &n);
                    out.w = w;
                    out.h = h;
                    out.argb.assign(data, data + n);
                }
            }
        }
        if (r) {
            dbus_message_unref(r);
        }
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return out;
    }

private:
    // Only two calls are answered. RegisterStatusNotifierItem stores the service string the item
    // sends. Properties.Get is answered with boolean true whatever property is asked, which is
    // what an item sees when it asks whether a host is registered. Anything else is left unhandled
    // for libdbus to deal with.
    static DBusHandlerResult Handle(DBusConnection* c, DBusMessage* m, void* data) {
        auto* self = static_cast<FakeWatcher*>(data);
        DBusMessage* reply = nullptr;
        if (dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher",
                                        "RegisterStatusNotifierItem")) {
            const char* name = nullptr;
            // A null DBusError ignores argument mismatches. If the string is absent, name stays
            // null and an empty name is recorded.
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                self->registered_ = name ? name : "";
            }
            reply = dbus_message_new_method_return(m);
        } else if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
            reply = dbus_message_new_method_return(m);
            DBusMessageIter it, v;
            dbus_message_iter_init_append(reply, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &v);
            dbus_bool_t yes = TRUE;
            dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &yes);
            dbus_message_iter_close_container(&it, &v);
        } else {
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        }
        // The reply goes out from the dispatch thread, the same thread that runs this handler.
        dbus_connection_send(c, reply, nullptr);
        dbus_message_unref(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    DBusConnection* conn_ = nullptr;
    std::thread thread_;
    // stop_ is written by the destructor's thread and read by the dispatch thread, so it is
    // atomic.
    std::atomic<bool> stop_{false};
    // This mutex guards registered_ between Handle and Registered.
    std::mutex mutex_;
    std::string registered_;
};

TEST(SniTray, WithoutATrayHostTheItemIsNotCreated) {
    // No FakeWatcher holds the watcher name at this point, so nothing answers the availability
    // query. Create must then refuse and leave nothing shown.
    ASSERT_TRUE(TheBus().Ok()) << "dbus-daemon could not be started";
    EXPECT_FALSE(SniTray::HostAvailable());
    SniTray tray;
    EXPECT_FALSE(tray.Create("korvane", "Korvane", nullptr, {}));
    EXPECT_FALSE(tray.IsShown());
}

TEST(SniTray, RegistersWithTheWatcherAndDeliversClicksOnTheUiThread) {
    ASSERT_TRUE(TheBus().Ok()) << "dbus-daemon could not be started";
    FakeWatcher watcher;
    EXPECT_TRUE(SniTray::HostAvailable());

    msg::SetUiThread();
    // The surface is destroyed right after Create, so the item must keep its own reference to the
    // icon.
    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    // The -1 sentinel lets the pump loop below tell whether Activate has run yet.
    int leftX = -1, leftY = -1, rightClicks = 0;
    std::thread::id calledOn;
    SniTray tray;
    SniTray::Callbacks cb;
    cb.activate = [&](int x, int y) {
        leftX = x;
        leftY = y;
        calledOn = std::this_thread::get_id();
    };
    cb.contextMenu = [&](int, int) { ++rightClicks; };
    ASSERT_TRUE(tray.Create("korvane", "Korvane", icon, cb));
    cairo_surface_destroy(icon);
    EXPECT_EQ(watcher.Registered(), tray.BusName());
    EXPECT_EQ(watcher.GetStringProperty(tray.BusName(), "Id"), "korvane");
    EXPECT_EQ(watcher.GetStringProperty(tray.BusName(), "Title"), "Korvane");

    // Click returns only after the item has replied, so both calls have reached the item before
    // any UI pumping happens.
    ASSERT_TRUE(watcher.Click(tray.BusName(), "Activate", 10, 20));
    ASSERT_TRUE(watcher.Click(tray.BusName(), "ContextMenu", 1, 2));
    // The calls were queued for the UI thread; nothing ran on the bus thread.
    for (int i = 0; i < 100 && (leftX < 0 || rightClicks == 0); ++i) {
        msg::PumpMessagesFor(20);
    }
    EXPECT_EQ(leftX, 10);
    EXPECT_EQ(leftY, 20);
    EXPECT_EQ(rightClicks, 1);
    // This checks that the activate callback ran on the thread that called SetUiThread and pumped
    // messages, not on the item's bus thread.
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    tray.Remove();
    EXPECT_FALSE(tray.IsShown());
}

// A click that reached the bus before the item was removed is not handed on afterwards: whoever
// gave the callbacks may be gone with the item.
TEST(SniTray, ClickQueuedBeforeRemoveDoesNotRunAfterIt) {
    ASSERT_TRUE(TheBus().Ok()) << "dbus-daemon could not be started";
    FakeWatcher watcher;
    msg::SetUiThread();
    int clicks = 0;
    {
        SniTray tray;
        SniTray::Callbacks cb;
        cb.activate = [&clicks](int, int) { ++clicks; };
        cb.contextMenu = [&clicks](int, int) { ++clicks; };
        ASSERT_TRUE(tray.Create("korvane", "Korvane", nullptr, cb));
        // Both calls were answered before Remove, so they are queued on the UI side. Only the pump
        // after Remove could run them.
        ASSERT_TRUE(watcher.Click(tray.BusName(), "Activate", 1, 1));
        ASSERT_TRUE(watcher.Click(tray.BusName(), "ContextMenu", 1, 1));
        tray.Remove();
    }
    // The tray object is already destroyed here, so any callback that ran now would touch a
    // capture outside the item's lifetime.
    msg::PumpMessagesFor(50);
    EXPECT_EQ(clicks, 0);
}

// A tooltip change reaches the tray host as the item's NewToolTip signal, sent from the bus
// thread without the UI thread waiting for it.
TEST(SniTray, TooltipChangeIsSignalledToTheHost) {
    ASSERT_TRUE(TheBus().Ok()) << "dbus-daemon could not be started";
    FakeWatcher watcher;
    msg::SetUiThread();
    // This connection plays the host. The match rule makes the daemon route StatusNotifierItem
    // signals to it.
    DBusConnection* host = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    ASSERT_NE(host, nullptr);
    dbus_connection_set_exit_on_disconnect(host, FALSE);
    // With a null error, libdbus sends the match request without waiting for an answer. The flush
    // pushes it out before the item exists to emit anything.
    dbus_bus_add_match(host, "type='signal',interface='org.kde.StatusNotifierItem'", nullptr);
    dbus_connection_flush(host);
    SniTray tray;
    ASSERT_TRUE(tray.Create("korvane", "Korvane", nullptr, {}));
    tray.SetTooltip("Korvane: 2 devices");
    bool signalled = false;
    for (int i = 0; i < 100 && !signalled; ++i) {
        // Each round reads for up to 50 ms and then drains every queued message. It stops after
        // about five seconds, or as soon as NewToolTip is seen.
        dbus_connection_read_write(host, 50);
        while (DBusMessage* m = dbus_connection_pop_message(host)) {
            signalled =
                signalled || dbus_message_is_signal(m, "org.kde.StatusNotifierItem", "NewToolTip");
            dbus_message_unref(m);
        }
    }
    EXPECT_TRUE(signalled);
    tray.Remove();
    dbus_connection_close(host);
    dbus_connection_unref(host);
}

// The tray entry of a window shows the picture it was given: the program's icon, pixel for pixel
// with straight (not premultiplied) alpha, as the protocol has it.
TEST(SniTray, TheEntryShowsThePictureItWasGiven) {
    ASSERT_TRUE(TheBus().Ok()) << "dbus-daemon could not be started";
    FakeWatcher watcher;
    msg::SetUiThread();
    const std::string png =
        (testenv::SourceDir() / "resources" / "skin" / "common" / "korvane.png").string();
    // The icon is loaded through the skin loader, while the expected pixels below come straight
    // from the PNG. Comparing the two shows what the entry sends.
    cairo_surface_t* icon = DuiLib::CRenderEngine::LoadSkinImage(core::FromPath(png));
    ASSERT_NE(icon, nullptr);
    DuiLib::TrayParams params;
    params.icon = icon;
    auto tray = DuiLib::sdl::CreateSniTrayHost(params);
    // The entry keeps its own reference: the caller's may go at once.
    cairo_surface_destroy(icon);
    ASSERT_TRUE(tray->Show(L"Korvane"));
    // The entry's bus name is read back from the watcher, because the host object is reached only
    // through the TrayParams factory.
    ASSERT_FALSE(watcher.Registered().empty());
    const FakeWatcher::Pixmap shown = watcher.GetIconPixmap(watcher.Registered());
    tray->Remove();

    // The reference is decoded independently by cairo from the same file.
    cairo_surface_t* file = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(file), CAIRO_STATUS_SUCCESS);
    const int w = cairo_image_surface_get_width(file);
    const int h = cairo_image_surface_get_height(file);
    ASSERT_EQ(shown.w, w);
    ASSERT_EQ(shown.h, h);
    // Each pixel is 4 bytes, so the byte count must be exactly w × h × 4.
    ASSERT_EQ(shown.argb.size(), static_cast<std::size_t>(w) * h * 4);
    int translucent = 0;
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const DWORD want = DuiLib::CRenderEngine::GetPixel(file, x, y);  // straight ARGB
            // Pixels are in row-major order, 4 bytes each: alpha first, then red, green and blue.
            const unsigned char* got = &shown.argb[(static_cast<std::size_t>(y) * w + x) * 4];
            // want packs alpha in bits 24–31 and red, green, blue in the bytes below it.
            const unsigned a = want >> 24;
            translucent += (a != 0 && a != 255) ? 1 : 0;
            if (got[0] != a) {
                ++wrong;
                continue;
            }
            if (a == 0) {
                continue;  // no colour to compare
            }
            // Premultiplied storage rounds the colour of faint pixels; opaque ones are exact.
            const int slack = a == 255 ? 0 : 255 / static_cast<int>(a) + 1;
            for (int i = 0; i < 3; ++i) {
                // i = 0, 1, 2 shifts by 16, 8 and 0, picking red, green and blue. Each is compared
                // with got[1], got[2] and got[3].
                const int c = static_cast<int>((want >> (16 - 8 * i)) & 0xFF);
                if (std::abs(static_cast<int>(got[1 + i]) - c) > slack) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    cairo_surface_destroy(file);
    EXPECT_EQ(wrong, 0);
    // Without soft-edged pixels, straight and premultiplied alpha would give identical bytes and
    // the check would prove nothing.
    EXPECT_GT(translucent, 0) << "the icon has soft edges, so straight alpha is checked";
}

}  // namespace
