// The desktop's file chooser portal (org.freedesktop.portal.FileChooser) through libdbus, on a
// private connection that lives for one request on the chooser's own thread.
//
// The portal answers a call with a request handle and later sends the user's answer as the
// Response signal of that handle. The handle's path is known before the call (it is made from our
// unique name and the handle token we pass), so the signal is subscribed to first and cannot be
// missed; only a Response from the peer that answered the call is taken.

#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/core/Debug.h"
#include "platform/shell/FileChooser.h"
#include "platform/shell/SessionBus.h"

namespace shell {

namespace {

using Kind = ChooserAnswer::Kind;

// The portal's well-known bus name and the one object that serves both the file chooser calls and
// the request handles; kRequestIface is the interface of each handle, whose Response signal
// carries the answer and whose Close method withdraws the dialog.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserIface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestIface = "org.freedesktop.portal.Request";

// Every result of Choose is built here; path stays empty for every kind but kChosen.
ChooserAnswer Answer(Kind kind, std::string detail, std::string path = {}) {
    ChooserAnswer a;
    a.kind = kind;
    a.path = std::move(path);
    a.detail = std::move(detail);
    return a;
}

// A private connection must be closed before its last reference goes, so the unique_ptr closes and
// then unrefs; every return from Choose therefore ends the connection and drops its match rules.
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

// libdbus refuses text that is not UTF-8; such text is sent as empty.
std::string Utf8OrEmpty(const std::string& s) {
    // A null error argument: only the yes or no matters here.
    return dbus_validate_utf8(s.c_str(), nullptr) ? s : std::string();
}

// libdbus takes the address of a const char* for a string argument, so p holds the pointer while
// safe keeps the text alive until the call returns.
void AppendString(DBusMessageIter* it, const std::string& s) {
    const std::string safe = Utf8OrEmpty(s);
    const char* p = safe.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

// One "key": variant entry of an a{sv} dictionary; fill writes the value inside the variant.
template <typename Fill>
void AppendOption(DBusMessageIter* dict, const char* key, const char* signature, Fill fill) {
    // Containers must be closed in the reverse order they were opened: first the variant, then the
    // entry. The signature must match what fill appends, for example "b" for the modal flag's
    // boolean.
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// A filter as the portal takes it: (name, [(0, glob)...]).
void AppendFilter(DBusMessageIter* it, const ChooserFilter& f) {
    // Every glob gets kind 0; for example a filter named "Images" with globs "*.png" and "*.jpg"
    // becomes ("Images", [(0, "*.png"), (0, "*.jpg")]).
    DBusMessageIter st, globs;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &st);
    AppendString(&st, f.name);
    dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "(us)", &globs);
    for (const std::string& g : f.globs) {
        DBusMessageIter pair;
        dbus_message_iter_open_container(&globs, DBUS_TYPE_STRUCT, nullptr, &pair);
        dbus_uint32_t kind = 0;  // a glob (1 would be a MIME type)
        dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &kind);
        AppendString(&pair, g);
        dbus_message_iter_close_container(&globs, &pair);
    }
    dbus_message_iter_close_container(&st, &globs);
    dbus_message_iter_close_container(it, &st);
}

// Arguments go in the order the method takes them: parent window, title, then the a{sv} options. A
// null message on allocation failure is returned as it is, and Choose reports it as out of memory.
Message BuildCall(const ChooserRequest& r, const std::string& token) {
    Message m(dbus_message_new_method_call(kPortalName, kPortalPath, kChooserIface,
                                           r.save ? "SaveFile" : "OpenFile"));
    if (!m) {
        return m;
    }
    DBusMessageIter it, dict;
    dbus_message_iter_init_append(m.get(), &it);
    // The window the chooser opens over and is modal to; empty: none.
    AppendString(&it, r.parentWindow);
    AppendString(&it, r.title);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // The token makes the request handle's path known in advance, which lets Choose subscribe to
    // its Response before sending.
    AppendOption(&dict, "handle_token", "s", [&](DBusMessageIter* v) { AppendString(v, token); });
    AppendOption(&dict, "modal", "b", [](DBusMessageIter* v) {
        dbus_bool_t yes = TRUE;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
    });
    // Filters with no globs are dropped. For example, {"Images", ["*.png"]} and {"All", []} send
    // only Images. The pointers point into r.filters, which outlives this call.
    std::vector<const ChooserFilter*> filters;
    for (const ChooserFilter& f : r.filters) {
        if (!f.globs.empty()) {
            filters.push_back(&f);
        }
    }
    // With no usable filter, neither "filters" nor "current_filter" is sent; otherwise the first
    // usable filter is preselected.
    if (!filters.empty()) {
        AppendOption(&dict, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
            DBusMessageIter arr;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &arr);
            for (const ChooserFilter* f : filters) {
                AppendFilter(&arr, *f);
            }
            dbus_message_iter_close_container(v, &arr);
        });
        AppendOption(&dict, "current_filter", "(sa(us))",
                     [&](DBusMessageIter* v) { AppendFilter(v, *filters.front()); });
    }
    // A suggested file name is only sent for a save.
    if (r.save && !r.currentName.empty()) {
        AppendOption(&dict, "current_name", "s",
                     [&](DBusMessageIter* v) { AppendString(v, r.currentName); });
    }
    // The folder to open in, for a save and (from version 4 of the portal on) an open.
    if (!r.currentFolder.empty()) {
        // A byte string with its terminating NUL: folder names need not be UTF-8.
        AppendOption(&dict, "current_folder", "ay", [&](DBusMessageIter* v) {
            DBusMessageIter bytes;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "y", &bytes);
            const char* data = r.currentFolder.c_str();
            // The length counts the NUL: "/home" is sent as 6 bytes. The array is passed as a
            // pointer to its data pointer, as the fixed-array call requires.
            dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                                 static_cast<int>(r.currentFolder.size() + 1));
            dbus_message_iter_close_container(v, &bytes);
        });
    }
    dbus_message_iter_close_container(&it, &dict);
    return m;
}

// The Response signal's answer: (u code, a{sv} results) with the chosen URIs in "uris".
ChooserAnswer ReadResponse(DBusMessage* signal) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(signal, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) {
        return Answer(Kind::kFailed, "malformed response");
    }
    // Code 1 is the user's cancel and any other code but 0 is a failure; a success with no file
    // chosen is also reported as cancelled, below.
    dbus_uint32_t code = 2;
    dbus_message_iter_get_basic(&it, &code);
    if (code == 1) {
        return Answer(Kind::kCancelled, "cancelled");
    }
    if (code != 0) {
        return Answer(Kind::kFailed, "the portal ended the request");
    }
    std::string uri;
    // A response without a results dictionary leaves uri empty and ends as "no file chosen".
    if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
        DBusMessageIter dict;
        dbus_message_iter_recurse(&it, &dict);
        // Entries are skipped one by one when the key is not a string, is not "uris", or its value
        // is not a variant holding an array.
        for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&dict)) {
            DBusMessageIter entry, variant, uris;
            dbus_message_iter_recurse(&dict, &entry);
            if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) {
                continue;
            }
            const char* key = nullptr;
            dbus_message_iter_get_basic(&entry, &key);
            if (std::string(key) != "uris" || !dbus_message_iter_next(&entry) ||
                dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
                continue;
            }
            dbus_message_iter_recurse(&entry, &variant);
            if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) {
                continue;
            }
            dbus_message_iter_recurse(&variant, &uris);
            // Only the first URI of the array is kept. If "uris" appeared twice, the later entry
            // would overwrite the earlier one.
            if (dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING) {
                const char* s = nullptr;
                dbus_message_iter_get_basic(&uris, &s);
                uri = s;
            }
        }
    }
    if (uri.empty()) {
        return Answer(Kind::kCancelled, "no file chosen");
    }
    // An empty result from PathFromFileUri is reported as a failure that names the URI.
    std::string path = PathFromFileUri(uri);
    if (path.empty()) {
        return Answer(Kind::kFailed, "not a local file: " + uri);
    }
    return Answer(Kind::kChosen, {}, path);
}

// This counter is shared by every chooser in the process; fetch_add keeps tokens distinct across
// threads, and the first token ends in "_1".
std::atomic<unsigned> g_tokenCounter{0};

// Each Choose opens its own private connection, so one object can serve requests on several
// threads without shared bus state; only the token counter is shared.
class PortalChooser : public IFileChooser {
public:
    explicit PortalChooser(std::string address) : address_(std::move(address)) {}

    std::string Name() const override { return "portal"; }

    ChooserAnswer Choose(const ChooserRequest& request, core::Event& cancel) override {
        // libdbus must have thread support set up before its objects are used from more than one
        // thread; repeated calls are harmless.
        dbus_threads_init_default();
        const std::string address = address_.empty() ? SessionBusAddress() : address_;
        if (address.empty()) {
            return Answer(Kind::kUnavailable, "no session bus");
        }
        DBusError err;
        dbus_error_init(&err);
        Connection conn(dbus_connection_open_private(address.c_str(), &err));
        if (!conn) {
            std::string why = err.message ? err.message : "cannot connect";
            dbus_error_free(&err);
            return Answer(Kind::kUnavailable, why);
        }
        // This lets a lost bus end the request with an answer rather than end the whole process.
        dbus_connection_set_exit_on_disconnect(conn.get(), FALSE);
        // Registration sends the bus greeting and waits for the unique name, which the handle path
        // below is built from.
        if (!dbus_bus_register(conn.get(), &err)) {
            std::string why = err.message ? err.message : "cannot register";
            dbus_error_free(&err);
            return Answer(Kind::kUnavailable, why);
        }
        // The socket is polled together with the cancel event, so the loop below never blocks
        // inside libdbus.
        int fd = -1;
        if (!dbus_connection_get_unix_fd(conn.get(), &fd) || fd < 0) {
            return Answer(Kind::kUnavailable, "no descriptor to wait on");
        }
        // The handle the portal will give: .../request/<unique name without ':', '.' as
        // '_'>/<token>.
        std::string sender = dbus_bus_get_unique_name(conn.get());
        // For example, a unique name ":1.42" becomes "1_42", and with token "korvane1234_1" the
        // handle is ".../request/1_42/korvane1234_1".
        if (!sender.empty() && sender[0] == ':') {
            sender.erase(0, 1);
        }
        for (char& c : sender) {
            if (c == '.') {
                c = '_';
            }
        }
        const std::string token = "korvane" + std::to_string(getpid()) + "_" +
                                  std::to_string(g_tokenCounter.fetch_add(1) + 1);
        std::string handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;
        // The subscription is made before the call goes out, so a Response that follows the reply
        // at once is already routed to us.
        dbus_bus_add_match(conn.get(), MatchRule(handle).c_str(), &err);
        if (dbus_error_is_set(&err)) {
            std::string why = err.message ? err.message : "cannot subscribe";
            dbus_error_free(&err);
            return Answer(Kind::kUnavailable, why);
        }

        Message call = BuildCall(request, token);
        dbus_uint32_t serial = 0;
        // serial identifies the reply to this call among everything popped later.
        if (!call || !dbus_connection_send(conn.get(), call.get(), &serial)) {
            return Answer(Kind::kFailed, "out of memory");
        }
        // Flushing sends the call now; otherwise it would wait in the outgoing queue, because the
        // loop only writes inside read_write after a wakeup.
        dbus_connection_flush(conn.get());

        // portalPeer stays empty until the reply arrives; it decides whether a Response is
        // buffered or checked.
        std::string portalPeer;      // the unique name that answered the call
        std::vector<Message> early;  // Response signals that came before the call's answer
        core::Event* events[] = {&cancel};
        for (;;) {
            // Every queued message is drained before the next wait. A Message not moved into early
            // is released at the end of its iteration.
            while (Message m{dbus_connection_pop_message(conn.get())}) {
                const int type = dbus_message_get_type(m.get());
                if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
                    dbus_message_get_reply_serial(m.get()) == serial) {
                    if (type == DBUS_MESSAGE_TYPE_ERROR) {
                        const char* name = dbus_message_get_error_name(m.get());
                        return Answer(Kind::kUnavailable, name ? name : "error");
                    }
                    const char* returned = nullptr;
                    // returned belongs to m and is only used while m lives.
                    if (!dbus_message_get_args(m.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &returned,
                                               DBUS_TYPE_INVALID)) {
                        return Answer(Kind::kUnavailable, "the portal gave no request handle");
                    }
                    // Only Responses from the peer that answered the call are accepted, so another
                    // client emitting a Response on the same path is ignored.
                    const char* from = dbus_message_get_sender(m.get());
                    portalPeer = from ? from : "";
                    if (handle != returned) {
                        // An older portal chose its own handle: follow that one.
                        handle = returned;
                        // Errors are ignored here; the first match stays in place and does no
                        // harm, since IsResponse filters by path.
                        dbus_bus_add_match(conn.get(), MatchRule(handle).c_str(), nullptr);
                    }
                    // Buffered signals can only be judged now that both the final handle and the
                    // peer are known; those that do not match are discarded.
                    for (Message& s : early) {
                        if (IsResponse(s.get(), handle, portalPeer)) {
                            return ReadResponse(s.get());
                        }
                    }
                    early.clear();
                } else if (type == DBUS_MESSAGE_TYPE_SIGNAL &&
                           dbus_message_is_signal(m.get(), kRequestIface, "Response")) {
                    // Before the reply, a signal's sender cannot be checked, so it is kept rather
                    // than lost.
                    if (portalPeer.empty()) {
                        early.push_back(std::move(m));
                    } else if (IsResponse(m.get(), handle, portalPeer)) {
                        return ReadResponse(m.get());
                    }
                }
            }
            // A lost bus before the portal answered means no portal service, so the result is
            // kUnavailable; after it answered, the request itself failed.
            if (!dbus_connection_get_is_connected(conn.get())) {
                return Answer(portalPeer.empty() ? Kind::kUnavailable : Kind::kFailed,
                              "the bus went away");
            }
            // There is no time-out: the wait ends only on socket input, on the cancel event
            // (result 0), or on a failed wait.
            int w = core::WaitFdOrEvents(fd, POLLIN, events, 1, INFINITE);
            if (w == 0) {
                // If cancelled before the reply, portalPeer is empty and Close goes to the
                // well-known name.
                CloseRequest(conn.get(), handle, portalPeer);
                return Answer(Kind::kCancelled, "closed by the caller");
            }
            if (w == core::kWaitFailed) {
                return Answer(Kind::kFailed, "wait failed");
            }
            // A zero time-out only moves whatever bytes are ready in both directions; the messages
            // parsed from them are popped at the top of the loop.
            dbus_connection_read_write(conn.get(), 0);
        }
    }

private:
    // For example, handle H gives
    // "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='H'".
    static std::string MatchRule(const std::string& handle) {
        return "type='signal',interface='" + std::string(kRequestIface) +
               "',member='Response',path='" + handle + "'";
    }

    // A signal without a path or sender never matches.
    static bool IsResponse(DBusMessage* m, const std::string& handle, const std::string& peer) {
        const char* path = dbus_message_get_path(m);
        const char* from = dbus_message_get_sender(m);
        return path && handle == path && from && peer == from;
    }

    // Asks the portal to close its chooser; nothing waits for the answer.
    static void CloseRequest(DBusConnection* conn, const std::string& handle,
                             const std::string& peer) {
        // The Close call is addressed to the peer that answered when it is known.
        Message m(dbus_message_new_method_call(peer.empty() ? kPortalName : peer.c_str(),
                                               handle.c_str(), kRequestIface, "Close"));
        if (!m) {
            return;
        }
        // No reply is wanted. The flush matters because the connection is closed as soon as Choose
        // returns.
        dbus_message_set_no_reply(m.get(), TRUE);
        dbus_connection_send(conn, m.get(), nullptr);
        dbus_connection_flush(conn);
    }

    std::string address_;
};

}  // namespace

// An empty busAddress means the session bus address is looked up again at each Choose.
std::shared_ptr<IFileChooser> MakePortalChooser(std::string busAddress) {
    return std::make_shared<PortalChooser>(std::move(busAddress));
}

}  // namespace shell
