// A private message bus (dbus-daemon with a configuration of our own: no service activation, so
// no real portal can start on it) and a stand-in file chooser portal on it. The stand-in serves
// org.freedesktop.portal.FileChooser OpenFile and SaveFile at /org/freedesktop/portal/desktop,
// records what each call asked for, answers with a request handle and sends the Response signal
// the test scripted: at once, or held until the test releases it. Request.Close is recorded.
#pragma once

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/FileChooser.h"
#include "platform/shell/Process.h"
#include "tests/support/TestEnv.h"

namespace portal {

// Runs a dbus-daemon on a unix socket inside a temporary XDG root and keeps the address it prints;
// the destructor stops it. It is not copyable because it owns the child process.
class PrivateBus {
public:
    PrivateBus() {
        // The configuration is written before the daemon starts. It listens at <root>/bus, uses
        // EXTERNAL auth, and lets any client own any name and send to any destination.
        const auto conf = xdg_.Root() / "bus.conf";
        std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                               "Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/"
                               "busconfig.dtd\">\n"
                               "<busconfig>\n"
                               "  <type>session</type>\n"
                               "  <listen>unix:path="
                            << (xdg_.Root() / "bus").string()
                            << "</listen>\n"
                               "  <auth>EXTERNAL</auth>\n"
                               "  <policy context=\"default\">\n"
                               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                               "    <allow eavesdrop=\"true\"/>\n"
                               "    <allow own=\"*\"/>\n"
                               "  </policy>\n"
                               "</busconfig>\n";
        // The pipe carries the daemon's stdout. If it cannot be made, the constructor returns with
        // started_ false and the address empty.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        shell::StartOptions options;
        options.stdoutFd = fds[1];
        options.quietInput = true;
        options.quietErrors = true;  // it complains that it may not raise its fd limit
        // --nofork keeps the daemon as the direct child that Terminate reaches; --print-address
        // writes its address to stdout, which is the pipe.
        started_ = daemon_.Start("dbus-daemon",
                                 {"--config-file=" + conf.string(), "--nofork", "--print-address"},
                                 options, &error_);
        // The parent closes its copy of the write end right away. Once the daemon's end closes, a
        // read returns 0, which ends the wait.
        close(fds[1]);
        // The daemon prints its address once it listens.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The address may come in several chunks, which are appended until a newline, the end of
        // the pipe or 20 s. Each poll waits at most 100 ms so the deadline is still checked.
        while (started_ && address_.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[256];
                ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                address_.append(buf, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        // Only the first line counts, without its newline. Without a newline, the bytes read so
        // far are dropped and the address is empty.
        const std::size_t nl = address_.find('\n');
        address_ = nl == std::string::npos ? std::string() : address_.substr(0, nl);
    }
    // The wait lets the daemon exit first; members are then destroyed in reverse order, so xdg_,
    // which holds its socket, goes last.
    ~PrivateBus() {
        if (daemon_.Started()) {
            daemon_.Terminate();
            daemon_.WaitForExit(10000);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not come up (Error says why).
    const std::string& Address() const { return address_; }
    // Once the daemon has started, the only failure left is that no full address line arrived.
    std::string Error() const { return started_ ? "no address printed" : error_; }
    const std::filesystem::path& Root() const { return xdg_.Root(); }

private:
    // Declared first, so it exists before daemon_ starts and is destroyed after it.
    testenv::TempXdg xdg_;
    shell::ChildProcess daemon_;
    bool started_ = false;
    std::string error_;
    std::string address_;
};

// What one OpenFile or SaveFile call asked for.
struct Call {
    // Set by Handle from the member that was called, not read from the arguments.
    std::string method;
    std::string parentWindow;
    std::string title;
    std::string handleToken;
    // The object path given back to the caller, built from the caller's unique name and
    // handleToken.
    std::string handle;
    bool modal = false;
    std::string currentName;
    // The bytes of current_folder, without one trailing NUL.
    std::string currentFolder;
    std::vector<shell::ChooserFilter> filters;
    std::vector<shell::ChooserFilter> currentFilter;  // zero or one
};

// One scripted answer. Each OpenFile or SaveFile takes the next one in Script order; uris go into
// the results only when non-empty.
struct Response {
    unsigned code = 0;  // 0 chosen, 1 cancelled, 2 ended otherwise
    std::vector<std::string> uris;
    bool hold = false;         // sent only by Release()
    bool beforeReply = false;  // the signal overtakes the call's answer
};

// Owns org.freedesktop.portal.Desktop on the given bus and serves it from its own thread. Run
// polls the connection, Handle records each call and replies, and SendResponse emits the signal.
// The test queues answers with Script before a call, reads Calls and Closed, and frees held
// answers with Release. mutex_ guards the lists shared with the thread; stop_ and release_ are
// atomics.
class StandInPortal {
public:
    explicit StandInPortal(const std::string& address) {
        // Makes libdbus thread-aware before any connection exists; the connection is later used by
        // the worker thread.
        dbus_threads_init_default();
        DBusError err;
        dbus_error_init(&err);
        // A private connection is not shared with other libdbus users in the process, so this
        // class closes and releases it itself.
        conn_ = dbus_connection_open_private(address.c_str(), &err);
        if (conn_ && dbus_bus_register(conn_, &err)) {
            // Keeps libdbus from ending the test process when the bus goes away.
            dbus_connection_set_exit_on_disconnect(conn_, FALSE);
            // DO_NOT_QUEUE makes the request fail at once if the name is taken. Only primary
            // ownership counts as ready; otherwise no thread starts and Ready() is false.
            int r = dbus_bus_request_name(conn_, "org.freedesktop.portal.Desktop",
                                          DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
            ready_ = r == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        }
        dbus_error_free(&err);
        if (ready_) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    // Run sees stop_ within about one 10 ms read_write round. The connection is closed only after
    // the join, so the thread has finished using it.
    ~StandInPortal() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (conn_) {
            dbus_connection_close(conn_);
            dbus_connection_unref(conn_);
        }
    }
    StandInPortal(const StandInPortal&) = delete;
    StandInPortal& operator=(const StandInPortal&) = delete;

    bool Ready() const { return ready_; }
    // Answers are taken first in, first out, so they must be queued before the call they are meant
    // for.
    void Script(Response r) {
        std::lock_guard<std::mutex> lock(mutex_);
        script_.push_back(std::move(r));
    }
    // Sends the held responses.
    // Answers the held requests (the next one to arrive, if none is held yet).
    void Release() { release_ = true; }
    // Returns a copy made under the lock, so the caller can read it while the thread appends.
    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<std::string> Closed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }
    // Waits up to 10 s for the stand-in to have seen n Close calls.
    bool WaitForClosed(std::size_t n) const {
        // Polls every 5 ms. The final check runs after the deadline, so a Close that came at the
        // last moment still counts.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Closed().size() < n && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Closed().size() >= n;
    }

private:
    struct Held {
        std::string handle;
        Response response;
    };

    // Each round sends pending output, waits up to 10 ms for input, handles every queued message,
    // then looks at a release. held is used only on this thread, so it needs no lock.
    void Run() {
        std::vector<Held> held;
        while (!stop_) {
            dbus_connection_read_write(conn_, 10);
            while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
                Handle(m, held);
                dbus_message_unref(m);
            }
            // A release waits for a held request: one asked for before the request arrived
            // (a loaded machine) still answers it.
            if (!held.empty() && release_.exchange(false)) {
                // A held request whose handle the client has already closed gets no Response; each
                // of the others gets its own scripted one.
                for (const Held& h : held) {
                    bool closed = false;
                    for (const std::string& c : Closed()) {
                        closed = closed || c == h.handle;
                    }
                    if (!closed) {
                        SendResponse(h.handle, h.response);
                    }
                }
                // One release answers every request held at that moment; requests held later need
                // another Release.
                held.clear();
            }
        }
    }

    // Signals and replies are ignored. A Request.Close is recorded by its object path and answered
    // empty; any method other than OpenFile or SaveFile gets an UnknownMethod error.
    void Handle(DBusMessage* m, std::vector<Held>& held) {
        if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
            return;
        }
        if (dbus_message_is_method_call(m, "org.freedesktop.portal.Request", "Close")) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                closed_.push_back(dbus_message_get_path(m));
            }
            ReplyEmpty(m);
            return;
        }
        const bool open =
            dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "OpenFile");
        const bool save =
            dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "SaveFile");
        if (!open && !save) {
            DBusMessage* e = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
            dbus_connection_send(conn_, e, nullptr);
            dbus_message_unref(e);
            return;
        }
        // ReadCall reads only the arguments, so method is filled in here.
        Call call = ReadCall(m);
        call.method = open ? "OpenFile" : "SaveFile";
        // A unique name such as :1.42 becomes 1_42: the colon is dropped and dots become
        // underscores.
        std::string sender = dbus_message_get_sender(m) + 1;  // without ':'
        for (char& c : sender) {
            c = c == '.' ? '_' : c;
        }
        // For example, token t1 from :1.42 gives .../request/1_42/t1. Close calls arrive on this
        // path, which is how Run matches them to held requests.
        call.handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + call.handleToken;
        Response response{1, {}, false};  // nothing scripted: the user cancels
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(call);
            if (!script_.empty()) {
                response = script_.front();
                script_.pop_front();
            }
        }
        // With beforeReply the signal is queued on the connection ahead of the method return, so
        // the client sees the Response before it learns the handle.
        if (response.beforeReply) {
            SendResponse(call.handle, response);
        }
        DBusMessage* reply = dbus_message_new_method_return(m);
        const char* path = call.handle.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
        dbus_connection_send(conn_, reply, nullptr);
        dbus_message_unref(reply);
        // hold parks the response until Release. Without hold, the response goes out now unless
        // beforeReply has already sent it.
        if (response.hold) {
            held.push_back(Held{call.handle, response});
        } else if (!response.beforeReply) {
            SendResponse(call.handle, response);
        }
        // Pushes the reply, and any signal, out before Run waits in the next read_write.
        dbus_connection_flush(conn_);
    }

    void ReplyEmpty(DBusMessage* m) {
        DBusMessage* reply = dbus_message_new_method_return(m);
        dbus_connection_send(conn_, reply, nullptr);
        dbus_message_unref(reply);
    }

    // Emits Response on the request's path with body (u code, a{sv} results). The results stay
    // empty without uris; otherwise they hold one entry, uris, as a variant of as.
    void SendResponse(const std::string& handle, const Response& r) {
        DBusMessage* s =
            dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
        DBusMessageIter it, dict, entry, variant, arr;
        dbus_message_iter_init_append(s, &it);
        dbus_uint32_t code = r.code;
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &code);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        if (!r.uris.empty()) {
            const char* key = "uris";
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &arr);
            for (const std::string& u : r.uris) {
                const char* p = u.c_str();
                dbus_message_iter_append_basic(&arr, DBUS_TYPE_STRING, &p);
            }
            dbus_message_iter_close_container(&variant, &arr);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&it, &dict);
        dbus_connection_send(conn_, s, nullptr);
        dbus_message_unref(s);
        dbus_connection_flush(conn_);
    }

    // Returns an empty string when the iterator is not on a string, including past the end, so an
    // absent argument yields an empty field.
    static std::string GetString(DBusMessageIter* it) {
        const char* s = "";
        if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(it, &s);
        }
        return s;
    }

    // (s name, a(us) globs)
    static shell::ChooserFilter ReadFilter(DBusMessageIter* st) {
        shell::ChooserFilter f;
        DBusMessageIter fields, globs;
        dbus_message_iter_recurse(st, &fields);
        f.name = GetString(&fields);
        dbus_message_iter_next(&fields);
        dbus_message_iter_recurse(&fields, &globs);
        for (; dbus_message_iter_get_arg_type(&globs) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next(&globs)) {
            DBusMessageIter pair;
            dbus_message_iter_recurse(&globs, &pair);
            dbus_uint32_t kind = 99;
            dbus_message_iter_get_basic(&pair, &kind);
            dbus_message_iter_next(&pair);
            // Kind 0 keeps the pattern as it is; any other kind gets a mime: prefix. For example,
            // (1, text/plain) becomes mime:text/plain.
            f.globs.push_back((kind == 0 ? "" : "mime:") + GetString(&pair));
        }
        return f;
    }

    // Reads the parent window and title strings, then walks the options dictionary. Unknown keys
    // are skipped, and each known key fills its field of Call.
    static Call ReadCall(DBusMessage* m) {
        Call call;
        DBusMessageIter it, dict;
        dbus_message_iter_init(m, &it);
        call.parentWindow = GetString(&it);
        dbus_message_iter_next(&it);
        call.title = GetString(&it);
        dbus_message_iter_next(&it);
        dbus_message_iter_recurse(&it, &dict);
        for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&dict)) {
            DBusMessageIter entry, v;
            dbus_message_iter_recurse(&dict, &entry);
            const std::string key = GetString(&entry);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &v);
            if (key == "handle_token") {
                call.handleToken = GetString(&v);
            } else if (key == "current_name") {
                call.currentName = GetString(&v);
            } else if (key == "modal") {
                dbus_bool_t b = FALSE;
                dbus_message_iter_get_basic(&v, &b);
                call.modal = b;
            } else if (key == "current_folder") {
                DBusMessageIter bytes;
                dbus_message_iter_recurse(&v, &bytes);
                const char* data = nullptr;
                int n = 0;
                // current_folder is a byte array inside the variant, taken in one piece.
                dbus_message_iter_get_fixed_array(&bytes, &data, &n);
                call.currentFolder.assign(data, static_cast<std::size_t>(n));
                if (!call.currentFolder.empty() && call.currentFolder.back() == '\0') {
                    call.currentFolder.pop_back();  // sent with its terminating NUL
                }
            } else if (key == "filters") {
                DBusMessageIter arr;
                dbus_message_iter_recurse(&v, &arr);
                for (; dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT;
                     dbus_message_iter_next(&arr)) {
                    call.filters.push_back(ReadFilter(&arr));
                }
            } else if (key == "current_filter") {
                // current_filter is a single filter held straight in the variant, while filters is
                // an array of them.
                call.currentFilter.push_back(ReadFilter(&v));
            }
        }
        return call;
    }

    // The owned private connection; null when opening failed.
    DBusConnection* conn_ = nullptr;
    bool ready_ = false;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> release_{false};
    // Mutable so the const readers Calls and Closed can lock it.
    mutable std::mutex mutex_;
    std::deque<Response> script_;
    std::vector<Call> calls_;
    std::vector<std::string> closed_;
};

}  // namespace portal
