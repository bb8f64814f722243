/*
 * Publishes a tray icon as a StatusNotifierItem on the D-Bus session bus. SniTray opens a private
 * session connection, claims a per-item bus name, serves an object at kItemPath and registers that
 * name with the watcher. A background thread then dispatches incoming calls to OnMethodCall, which
 * answers introspection and property reads from state guarded by mutex_, and posts clicks to the
 * UI thread. Remove joins that thread before clearing the shared live flag and closing the
 * connection, so clicks already posted are dropped. SniTrayHost adapts this to ITrayHost: clicks
 * become posted callback messages, and a drawn glyph stands in when no icon is given.
 */
#include "platform/ui/SniTray.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/Debug.h"
#include "platform/msg/Message.h"

namespace DuiLib {
namespace sdl {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemIface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Returned verbatim by Introspect; the properties listed here must match kPropertyNames and the
// branches of AppendProperty, or clients would be told of properties that Get refuses.
constexpr const char* kIntrospection =
    "<node><interface name=\"org.kde.StatusNotifierItem\">"
    "<property name=\"Category\" type=\"s\" access=\"read\"/>"
    "<property name=\"Id\" type=\"s\" access=\"read\"/>"
    "<property name=\"Title\" type=\"s\" access=\"read\"/>"
    "<property name=\"Status\" type=\"s\" access=\"read\"/>"
    "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
    "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
    "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
    "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
    "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg name=\"y\" "
    "type=\"i\" direction=\"in\"/></method>"
    "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg "
    "name=\"y\" type=\"i\" direction=\"in\"/></method>"
    "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg name=\"y\" "
    "type=\"i\" direction=\"in\"/></method>"
    "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/><arg "
    "name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
    "<signal name=\"NewToolTip\"/><signal name=\"NewIcon\"/>"
    "</interface>"
    "<interface name=\"org.freedesktop.DBus.Properties\">"
    "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg "
    "type=\"v\" direction=\"out\"/></method>"
    "<method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" "
    "direction=\"out\"/></method>"
    "</interface>"
    "<interface name=\"org.freedesktop.DBus.Introspectable\">"
    "<method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method></interface></node>";

// The only names Get accepts and the entries GetAll returns, in this order; each needs a branch in
// AppendProperty.
const char* kPropertyNames[] = {"Category", "Id",         "Title",   "Status",    "WindowId",
                                "IconName", "IconPixmap", "ToolTip", "ItemIsMenu"};

// libdbus calls this for every message sent to kItemPath, with self being the SniTray given at
// registration; NOT_YET_HANDLED hands the message back to libdbus.
DBusHandlerResult Trampoline(DBusConnection*, DBusMessage* m, void* self) {
    return static_cast<SniTray*>(self)->OnMethodCall(m) ? DBUS_HANDLER_RESULT_HANDLED
                                                        : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// append_basic takes the address of a const char*, hence the local pointer.
void AppendString(DBusMessageIter* it, const std::string& s) {
    const char* p = s.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

// Property replies carry each value inside a variant; this one has the signature "s".
void AppendVariantString(DBusMessageIter* it, const std::string& s) {
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "s", &v);
    AppendString(&v, s);
    dbus_message_iter_close_container(it, &v);
}

}  // namespace

// Must run before the connection is shared: the bus thread dispatches on it while the UI thread
// sends NewToolTip.
SniTray::SniTray() {
    dbus_threads_init_default();
}

SniTray::~SniTray() {
    Remove();
}

// Asks the watcher, over a short-lived private connection of its own, whether any host is
// registered. False when there is no session bus, no watcher, no reply within 1000 ms, or the
// answer is not a boolean.
bool SniTray::HostAvailable() {
    dbus_threads_init_default();
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    if (!c) {
        dbus_error_free(&err);
        return false;
    }
    // Without this, libdbus would end the whole program when the bus goes away.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    bool available = false;
    DBusMessage* m = dbus_message_new_method_call(kWatcherName, kWatcherPath,
                                                  "org.freedesktop.DBus.Properties", "Get");
    const char* iface = kWatcherName;
    const char* prop = "IsStatusNotifierHostRegistered";
    dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                             DBUS_TYPE_INVALID);
    DBusMessage* r = dbus_connection_send_with_reply_and_block(c, m, 1000, &err);
    dbus_message_unref(m);
    if (r) {
        DBusMessageIter it, v;
        if (dbus_message_iter_init(r, &it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &v);
            if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BOOLEAN) {
                dbus_bool_t b = FALSE;
                dbus_message_iter_get_basic(&v, &b);
                available = b;
            }
        }
        dbus_message_unref(r);
    }
    dbus_error_free(&err);
    // A private connection must be closed before its last reference is dropped.
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return available;
}

// Only the first call while connected does any work; later calls return true without changing id,
// title, icon or callbacks. The icon's pixels are converted into iconArgb_ here, so the caller
// keeps ownership of the surface.
bool SniTray::Create(const std::string& id, const std::string& titleUtf8, cairo_surface_t* icon,
                     Callbacks cb) {
    if (conn_) {
        return true;
    }
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    if (!c) {
        core::DebugPrintf(L"tray: no session bus: %s\n",
                          std::string(err.message ? err.message : ""));
        dbus_error_free(&err);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id_ = id;
        title_ = titleUtf8;
        tooltip_ = titleUtf8;
        cb_ = std::move(cb);
        // A fresh flag per connection: clicks posted under an earlier Create still hold the old
        // flag, which Remove set to false.
        live_ = std::make_shared<std::atomic<bool>>(true);
        iconArgb_.clear();
        iconW_ = iconH_ = 0;
        // Any other format, or no icon, leaves the size at zero, and IconPixmap then goes out as
        // an empty array.
        if (icon && cairo_image_surface_get_format(icon) == CAIRO_FORMAT_ARGB32) {
            cairo_surface_flush(icon);
            iconW_ = cairo_image_surface_get_width(icon);
            iconH_ = cairo_image_surface_get_height(icon);
            const int stride = cairo_image_surface_get_stride(icon);
            const unsigned char* d = cairo_image_surface_get_data(icon);
            for (int y = 0; d && y < iconH_; ++y) {
                // Rows are stride bytes apart, which can exceed width * 4; each pixel is read as a
                // native 32-bit word, so the shifts pick the channels on any byte order.
                const auto* row = reinterpret_cast<const std::uint32_t*>(d + y * stride);
                for (int x = 0; x < iconW_; ++x) {
                    std::uint32_t p = row[x];
                    // cairo keeps premultiplied alpha; the protocol wants straight ARGB.
                    unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                    // Undoes the premultiplication: a = 128, r = 64 gives 64 * 255 / 128 = 127.
                    // Opaque and fully transparent pixels are kept unchanged.
                    if (a != 0 && a != 255) {
                        r = r * 255 / a;
                        g = g * 255 / a;
                        b = b * 255 / a;
                    }
                    // Each pixel is stored as the bytes A, R, G, B in that order.
                    iconArgb_.insert(
                        iconArgb_.end(),
                        {static_cast<unsigned char>(a), static_cast<unsigned char>(r),
                         static_cast<unsigned char>(g), static_cast<unsigned char>(b)});
                }
            }
        }
    }
    // The process id plus a per-process counter gives each Create its own name, so trays in
    // several processes, or several in one process, do not collide.
    static int counter = 0;
    busName_ =
        "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // With DO_NOT_QUEUE a taken name fails at once instead of queueing for it.
    if (dbus_bus_request_name(c, busName_.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        dbus_error_free(&err);
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return false;
    }
    DBusObjectPathVTable vt{};
    vt.message_function = &Trampoline;
    // Fails, rather than aborting, when the path already has a handler on this connection.
    if (!dbus_connection_try_register_object_path(c, kItemPath, &vt, this, &err)) {
        dbus_error_free(&err);
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return false;
    }
    // The watcher learns only the bus name. Without a watcher reply within 2000 ms, Create
    // unregisters the object and drops the connection, which also gives up the name.
    DBusMessage* m = dbus_message_new_method_call(kWatcherName, kWatcherPath, kWatcherName,
                                                  "RegisterStatusNotifierItem");
    const char* name = busName_.c_str();
    dbus_message_append_args(m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusMessage* r = dbus_connection_send_with_reply_and_block(c, m, 2000, &err);
    dbus_message_unref(m);
    if (!r) {
        core::DebugPrintf(L"tray: no watcher: %s\n", std::string(err.message ? err.message : ""));
        dbus_error_free(&err);
        dbus_connection_unregister_object_path(c, kItemPath);
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return false;
    }
    dbus_message_unref(r);
    // conn_ is set only once everything has succeeded, so Remove and SetTooltip see null before
    // then; stop_ is cleared before the thread can read it.
    conn_ = c;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// The order matters. The bus thread is joined first, so no OnMethodCall runs on a closing
// connection; then live_ is cleared, so clicks already posted to the UI thread do nothing.
void SniTray::Remove() {
    if (!conn_) {
        return;
    }
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (live_) {
            live_->store(false);
        }
    }
    dbus_connection_unregister_object_path(conn_, kItemPath);
    dbus_connection_close(conn_);
    dbus_connection_unref(conn_);
    conn_ = nullptr;
}

void SniTray::Run() {
    // The bounded wait lets Remove() end the thread; the bus wakes it at once for real traffic.
    while (!stop_.load()) {
        // False once the connection has been disconnected, which also ends the thread.
        if (!dbus_connection_read_write_dispatch(conn_, 200)) {
            break;
        }
    }
}

// tooltip_ is written under the lock because the bus thread reads it when answering property
// calls; the NewToolTip signal tells hosts to read ToolTip again.
void SniTray::SetTooltip(const std::string& textUtf8) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tooltip_ = textUtf8;
    }
    if (conn_) {
        // Queued only: the bus thread writes it on its next turn. Flushing here would wait,
        // on the UI thread, for the bus thread to leave its wait for traffic.
        DBusMessage* s = dbus_message_new_signal(kItemPath, kItemIface, "NewToolTip");
        if (s) {
            dbus_connection_send(conn_, s, nullptr);
            dbus_message_unref(s);
        }
    }
}

// IconPixmap is an array of (width, height, bytes) entries: a 22x22 icon gives one entry holding
// 22, 22 and 22 * 22 * 4 = 1936 bytes; no icon gives an empty array. Callers hold mutex_.
void SniTray::AppendPixmap(void* iterp) {
    auto* it = static_cast<DBusMessageIter*>(iterp);
    DBusMessageIter arr, st, bytes;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(iiay)", &arr);
    if (iconW_ > 0 && iconH_ > 0) {
        dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &st);
        dbus_int32_t w = iconW_, h = iconH_;
        dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &w);
        dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &h);
        dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "y", &bytes);
        const unsigned char* data = iconArgb_.data();
        dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                             static_cast<int>(iconArgb_.size()));
        dbus_message_iter_close_container(&st, &bytes);
        dbus_message_iter_close_container(&arr, &st);
    }
    dbus_message_iter_close_container(it, &arr);
}

// Callers hold mutex_, since id_, title_, tooltip_ and the icon bytes are shared with the UI
// thread. Each variant's signature matches the type declared in kIntrospection.
void SniTray::AppendProperty(void* iterp, const std::string& name) {
    auto* it = static_cast<DBusMessageIter*>(iterp);
    DBusMessageIter v;
    if (name == "Category") {
        AppendVariantString(it, "Hardware");
    } else if (name == "Id") {
        AppendVariantString(it, id_);
    } else if (name == "Title") {
        AppendVariantString(it, title_);
    } else if (name == "Status") {
        AppendVariantString(it, "Active");
    } else if (name == "IconName") {
        AppendVariantString(it, "");
    } else if (name == "WindowId") {
        // Zero: no window is tied to the item.
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "i", &v);
        dbus_int32_t zero = 0;
        dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &zero);
        dbus_message_iter_close_container(it, &v);
    } else if (name == "ItemIsMenu") {
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "b", &v);
        dbus_bool_t no = FALSE;
        dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &no);
        dbus_message_iter_close_container(it, &v);
    } else if (name == "IconPixmap") {
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "a(iiay)", &v);
        AppendPixmap(&v);
        dbus_message_iter_close_container(it, &v);
    } else if (name == "ToolTip") {
        DBusMessageIter st;
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &v);
        dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &st);
        AppendString(&st, "");
        AppendPixmap(&st);
        AppendString(&st, tooltip_);
        AppendString(&st, "");
        dbus_message_iter_close_container(&v, &st);
        dbus_message_iter_close_container(it, &v);
    }
}

// Runs on the bus thread. Returns false for calls it does not recognise and for a Get whose
// arguments cannot be read, leaving those to libdbus; every other call is answered here.
bool SniTray::OnMethodCall(void* message) {
    auto* m = static_cast<DBusMessage*>(message);
    DBusMessage* reply = nullptr;
    if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Introspectable", "Introspect")) {
        reply = dbus_message_new_method_return(m);
        const char* x = kIntrospection;
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &x, DBUS_TYPE_INVALID);
    } else if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
        const char* iface = nullptr;
        const char* prop = nullptr;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                                   DBUS_TYPE_INVALID)) {
            return false;
        }
        // Only the property name is checked; the interface argument is ignored.
        bool known = false;
        for (const char* n : kPropertyNames) {
            known = known || std::strcmp(n, prop) == 0;
        }
        if (!known) {
            reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
        } else {
            reply = dbus_message_new_method_return(m);
            DBusMessageIter it;
            dbus_message_iter_init_append(reply, &it);
            // The lock is held only while the reply is built and is released before the send
            // below.
            std::lock_guard<std::mutex> lock(mutex_);
            AppendProperty(&it, prop);
        }
    } else if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "GetAll")) {
        reply = dbus_message_new_method_return(m);
        DBusMessageIter it, dict, entry;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        std::lock_guard<std::mutex> lock(mutex_);
        for (const char* n : kPropertyNames) {
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            AppendString(&entry, n);
            AppendProperty(&entry, n);
            dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&it, &dict);
    } else if (dbus_message_is_method_call(m, kItemIface, "Activate") ||
               dbus_message_is_method_call(m, kItemIface, "SecondaryActivate") ||
               dbus_message_is_method_call(m, kItemIface, "ContextMenu")) {
        // Missing or mistyped arguments leave x and y at 0, and the call is still honoured.
        dbus_int32_t x = 0, y = 0;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                              DBUS_TYPE_INVALID);
        const bool menu = dbus_message_is_method_call(m, kItemIface, "ContextMenu");
        // Activate and SecondaryActivate both use cb_.activate. The callback and flag are copied
        // under the lock; the posted lambda holds its own copies and never touches SniTray, so it
        // stays valid after Remove.
        std::function<void(int, int)> fn;
        std::shared_ptr<std::atomic<bool>> live;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fn = menu ? cb_.contextMenu : cb_.activate;
            live = live_;
        }
        // With no callback set, nothing is posted, but the call is still answered.
        if (fn && live) {
            const int px = x, py = y;
            // Clicks are handled on the UI thread, like every other input.
            msg::PostToUiThread([fn, live, px, py] {
                if (live->load()) {
                    fn(px, py);
                }
            });
        }
        reply = dbus_message_new_method_return(m);
    } else if (dbus_message_is_method_call(m, kItemIface, "Scroll")) {
        // Acknowledged; scrolling does nothing.
        reply = dbus_message_new_method_return(m);
    } else {
        return false;
    }
    if (reply) {
        // Only queued here; this runs inside read_write_dispatch, whose next turn writes it out.
        dbus_connection_send(conn_, reply, nullptr);
        dbus_message_unref(reply);
    }
    return true;
}

namespace {

// Holds its own reference to params_.icon for as long as it lives.
class SniTrayHost : public ITrayHost {
public:
    explicit SniTrayHost(const TrayParams& p) : params_(p) {
        if (params_.icon != nullptr) {
            cairo_surface_reference(params_.icon);
        }
    }
    ~SniTrayHost() override {
        if (params_.icon != nullptr) {
            cairo_surface_destroy(params_.icon);
        }
    }
    SniTrayHost(const SniTrayHost&) = delete;
    SniTrayHost& operator=(const SniTrayHost&) = delete;

    // When the item is already shown, only the tooltip changes. Otherwise no item is made while no
    // host is registered; the false return lets a later Show try again.
    bool Show(const CDuiString& tooltip) override {
        if (tray_.IsShown()) {
            tray_.SetTooltip(tooltip.ToUtf8());
            return true;
        }
        if (!SniTray::HostAvailable()) {
            return false;
        }
        // Either way this function owns one reference, dropped after Create, which has already
        // copied the pixels.
        cairo_surface_t* icon =
            params_.icon != nullptr ? cairo_surface_reference(params_.icon) : MakeIcon();
        SniTray::Callbacks cb;
        const HWND receiver = params_.receiver;
        const UINT message = params_.callbackMessage;
        const UINT id = params_.iconId;
        // Click coordinates are dropped; the receiver gets callbackMessage with iconId in wParam
        // and the button-up message in lParam, as with a Windows tray notification.
        cb.activate = [receiver, message, id](int, int) {
            msg::PostMessage(receiver, message, id, WM_LBUTTONUP);
        };
        cb.contextMenu = [receiver, message, id](int, int) {
            msg::PostMessage(receiver, message, id, WM_RBUTTONUP);
        };
        bool ok = tray_.Create("korvane", tooltip.ToUtf8(), icon, cb);
        cairo_surface_destroy(icon);
        return ok;
    }
    void SetTooltip(const CDuiString& tooltip) override { tray_.SetTooltip(tooltip.ToUtf8()); }
    void Remove() override { tray_.Remove(); }
    bool IsShown() const override { return tray_.IsShown(); }

private:
    // A plain keyboard-key glyph, so the tray shows something recognisable without an image file.
    static cairo_surface_t* MakeIcon() {
        // A 22x22 dark key body, with two rows of four orange 3 px squares at x = 4, 8, 12 and 16
        // and y = 7 and 11. A single cairo_fill paints all eight.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 22, 22);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
        cairo_rectangle(cr, 2, 5, 18, 12);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.95, 0.36, 0.10);
        for (int i = 0; i < 4; ++i) {
            cairo_rectangle(cr, 4 + i * 4, 7, 3, 3);
            cairo_rectangle(cr, 4 + i * 4, 11, 3, 3);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
        return s;
    }
    TrayParams params_;
    SniTray tray_;
};

}  // namespace

std::unique_ptr<ITrayHost> CreateSniTrayHost(const TrayParams& params) {
    return std::make_unique<SniTrayHost>(params);
}

}  // namespace sdl
}  // namespace DuiLib
