// The update query through the desktop's proxy: a stand-in proxy resolver (the portal's
// org.freedesktop.portal.ProxyResolver) on a private message bus names a loopback proxy of the
// test, which routes what it is asked for to the test's update service. A query that cannot
// connect directly is sent again through that proxy, with the service's certificate checked
// through the tunnel; "direct://", an unusable answer or no portal gives no second try.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpClientTesting.h"
#include "platform/shell/ProxyResolver.h"
#include "tests/platform/shell/PortalStandIn.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/MuteBus.h"
#include "tests/support/TestEnv.h"
#include "update/UpdateQuery.h"

namespace {

using testhttp::HttpTestServer;
using update::CheckUpdate;
using update::UpdateCheckResult;

// Answers Lookup on the bus with the list the test gives, and records the addresses asked for.
class StandInResolver {
public:
    StandInResolver(const std::string& address, std::vector<std::string> answer)
        : answer_(std::move(answer)) {
        dbus_threads_init_default();
        DBusError err;
        dbus_error_init(&err);
        conn_ = dbus_connection_open_private(address.c_str(), &err);
        if (conn_ != nullptr && dbus_bus_register(conn_, &err)) {
            dbus_connection_set_exit_on_disconnect(conn_, FALSE);
            // A stand-in of an earlier case may not have let go of the name yet.
            for (int i = 0; i < 250 && !ready_; ++i) {
                ready_ = dbus_bus_request_name(conn_, "org.freedesktop.portal.Desktop",
                                               DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                               nullptr) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
                if (!ready_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        }
        dbus_error_free(&err);
        if (ready_) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    ~StandInResolver() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (conn_ != nullptr) {
            dbus_connection_close(conn_);
            dbus_connection_unref(conn_);
        }
    }
    bool Ready() const { return ready_; }
    std::vector<std::string> Asked() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

private:
    void Run() {
        while (!stop_) {
            dbus_connection_read_write(conn_, 10);
            while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.portal.ProxyResolver",
                                                "Lookup")) {
                    const char* uri = nullptr;
                    dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &uri, DBUS_TYPE_INVALID);
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        asked_.push_back(uri != nullptr ? uri : "");
                    }
                    DBusMessage* reply = dbus_message_new_method_return(m);
                    DBusMessageIter it, list;
                    dbus_message_iter_init_append(reply, &it);
                    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &list);
                    for (const std::string& p : answer_) {
                        const char* s = p.c_str();
                        dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &s);
                    }
                    dbus_message_iter_close_container(&it, &list);
                    dbus_connection_send(conn_, reply, nullptr);
                    dbus_message_unref(reply);
                    dbus_connection_flush(conn_);
                }
                dbus_message_unref(m);
            }
        }
    }

    std::vector<std::string> answer_;
    DBusConnection* conn_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> asked_;
};

// A loopback HTTP proxy that takes both kinds of request (a plain one with the full address, and
// CONNECT for a tunnel) and carries the bytes to one server of the test, whatever address it
// was asked for. It records each request's first line.
class LoopbackProxy {
public:
    explicit LoopbackProxy(std::uint16_t target) : target_(target) {
        listen_ = testenv::BoundLoopbackSocket(&port_);
        listen(listen_, 8);
        thread_ = std::thread([this] { Accept(); });
    }
    ~LoopbackProxy() {
        stop_ = true;
        thread_.join();
        for (std::thread& t : connections_) {
            t.join();
        }
        close(listen_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Accept() {
        testenv::AcceptUntil(listen_, stop_, [this](int fd) {
            connections_.emplace_back([this, fd] { Serve(fd); });
        });
    }
    void Serve(int client) {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = recv(client, buf, sizeof buf, 0);
            if (n <= 0) {
                close(client);
                return;
            }
            head.append(buf, static_cast<std::size_t>(n));
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(line);
        }
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(target_);
        if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(server);
            close(client);
            return;
        }
        if (line.rfind("CONNECT ", 0) == 0) {
            const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
            send(client, ok.data(), ok.size(), MSG_NOSIGNAL);
            // Anything after the head belongs to the tunnel.
            const std::string rest = head.substr(head.find("\r\n\r\n") + 4);
            send(server, rest.data(), rest.size(), MSG_NOSIGNAL);
        } else {
            send(server, head.data(), head.size(), MSG_NOSIGNAL);
        }
        Relay(client, server);
        close(server);
        close(client);
    }
    // Carries bytes both ways until either side closes (or the proxy stops).
    void Relay(int a, int b) {
        char buf[4096];
        while (!stop_) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    return;
                }
                send(i == 0 ? b : a, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            }
        }
    }

    std::uint16_t target_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

constexpr const char* kAnswer = R"({"version":"134","version_name":"V1.3.4"})";

class UpdateProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                              "no_proxy", "NO_PROXY"}) {
            unsetenv(v);
        }
        ASSERT_FALSE(bus_.Address().empty()) << "dbus-daemon did not start: " << bus_.Error();
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
    }
    void TearDown() override {
        net::test_only::SetTrustedCaFile("");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The service at an address nothing answers on directly.
    std::string UnreachableService(const char* scheme) {
        const std::string base = std::string(scheme) +
                                 "://127.0.0.1:" + std::to_string(testenv::ClosedLoopbackPort()) +
                                 "/api/";
        EXPECT_TRUE(core::SettingsSetString(L"UpdateService", CDuiString::FromUtf8(base)));
        return base + "updates";
    }

    testenv::TempXdg xdg_;
    portal::PrivateBus bus_;
};

TEST_F(UpdateProxyTest, AQueryThatCannotConnectDirectlyGoesThroughTheDesktopProxy) {
    HttpTestServer service;
    service.AnswerWith(200, kAnswer);
    LoopbackProxy proxy(service.Port());
    // The resolver's list in its order: a direct try first (which has just failed), then the
    // proxy.
    StandInResolver resolver(bus_.Address(), {"direct://", proxy.Url()});
    ASSERT_TRUE(resolver.Ready());
    const std::string address = UnreachableService("http");

    const UpdateCheckResult r = CheckUpdate(L"k", 0x133, 1);
    EXPECT_TRUE(r.usable);
    EXPECT_EQ(r.state, update::kStateNewer);
    EXPECT_EQ(r.newVersionText, L"V134");
    EXPECT_EQ(resolver.Asked(), std::vector<std::string>{address});
    // The proxy got the request with the service's full address, and passed it on.
    EXPECT_EQ(proxy.Requests(), std::vector<std::string>{"POST " + address + " HTTP/1.1"});
    ASSERT_EQ(service.Requests().size(), 1u);
    EXPECT_EQ(service.Requests()[0].body, std::string("app_key=k&version=133") + '\0');
}

// https goes through the proxy in a tunnel, and the service's certificate is checked at its end
// as on a direct connection: one the client trusts works, a self-signed one is refused.
TEST_F(UpdateProxyTest, CertificatesAreCheckedThroughTheProxy) {
    testhttp::TestCertificates certs(xdg_.Root());
    net::test_only::SetTrustedCaFile(certs.CaFile().string());
    struct Case {
        const char* name;
        const testhttp::KeyPair* identity;
        bool usable;
    };
    const Case cases[] = {
        {"trusted", &certs.Good(), true},
        {"self-signed", &certs.SelfSigned(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer service(c.identity);
        service.AnswerWith(200, kAnswer);
        LoopbackProxy proxy(service.Port());
        StandInResolver resolver(bus_.Address(), {proxy.Url()});
        ASSERT_TRUE(resolver.Ready());
        const std::string address = UnreachableService("https");
        const std::string hostPort = address.substr(8, address.find("/api/") - 8);

        const UpdateCheckResult r = CheckUpdate(L"k", 0x133, 1);
        EXPECT_EQ(r.usable, c.usable);
        EXPECT_EQ(proxy.Requests(), std::vector<std::string>{"CONNECT " + hostPort + " HTTP/1.1"});
        EXPECT_EQ(service.Requests().size(), c.usable ? 1u : 0u);
        if (!c.usable) {
            EXPECT_EQ(r.name, update::kNoLinkServer);
            EXPECT_EQ(update::GetHttpLastError(), static_cast<int>(net::HttpError::SecureFailure));
        }
    }
}

// No second try where the desktop gives no proxy to use: "direct://" alone, an address of no
// scheme the client speaks, an empty list, or no portal on the bus at all. The query fails as
// any unreachable service does.
TEST_F(UpdateProxyTest, NoProxyToUseGivesNoSecondTry) {
    HttpTestServer service;
    service.AnswerWith(200, kAnswer);
    LoopbackProxy proxy(service.Port());
    struct Case {
        const char* name;
        bool portal;
        std::vector<std::string> answer;
    };
    const Case cases[] = {
        {"direct", true, {"direct://"}},
        {"unknown scheme", true, {"ftp://127.0.0.1:21"}},
        {"empty list", true, {}},
        {"no portal", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StandInResolver> resolver;
        if (c.portal) {
            resolver = std::make_unique<StandInResolver>(bus_.Address(), c.answer);
            ASSERT_TRUE(resolver->Ready());
        }
        UnreachableService("http");
        const UpdateCheckResult r = CheckUpdate(L"k", 0x133, 1);
        EXPECT_FALSE(r.usable);
        EXPECT_EQ(r.name, update::kNoLinkServer);
        EXPECT_EQ(update::GetHttpLastError(), static_cast<int>(net::HttpError::CannotConnect));
        if (resolver) {
            EXPECT_EQ(resolver->Asked().size(), 1u);
        }
    }
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_TRUE(service.Requests().empty());
}

// A service that answers directly is never looked up; neither is one that answered with an
// error (it was reached).
TEST_F(UpdateProxyTest, AReachableServiceIsNotLookedUp) {
    HttpTestServer service;
    LoopbackProxy proxy(service.Port());
    StandInResolver resolver(bus_.Address(), {proxy.Url()});
    ASSERT_TRUE(resolver.Ready());
    ASSERT_TRUE(core::SettingsSetString(L"UpdateService", CDuiString::FromUtf8(service.Url())));
    service.AnswerWith(200, kAnswer);
    EXPECT_TRUE(CheckUpdate(L"k", 0x133, 1).usable);
    service.AnswerWith(500, "oops");
    EXPECT_FALSE(CheckUpdate(L"k", 0x133, 1).usable);
    EXPECT_TRUE(resolver.Asked().empty());
    EXPECT_TRUE(proxy.Requests().empty());
}

// The resolver's own answers, and an abort that ends a lookup the portal does not answer.
TEST_F(UpdateProxyTest, TheLookupReadsTheListAndEndsOnAbort) {
    {
        StandInResolver resolver(bus_.Address(), {"http://a:1", "socks5://b:2", "direct://"});
        ASSERT_TRUE(resolver.Ready());
        EXPECT_EQ(shell::LookupDesktopProxies("https://x.example/"),
                  (std::vector<std::string>{"http://a:1", "socks5://b:2", "direct://"}));
    }
    // A peer that owns the name and never answers: the abort ends the wait.
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* mute = dbus_connection_open_private(bus_.Address().c_str(), &err);
    ASSERT_NE(mute, nullptr);
    ASSERT_TRUE(dbus_bus_register(mute, &err));
    ASSERT_EQ(dbus_bus_request_name(mute, "org.freedesktop.portal.Desktop",
                                    DBUS_NAME_FLAG_DO_NOT_QUEUE, &err),
              DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
    core::Event abort(true);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort.Set();
    });
    EXPECT_TRUE(shell::LookupDesktopProxies("https://x.example/", &abort, 60000).empty());
    setter.join();
    // Unanswered within its time-out: nothing either.
    EXPECT_TRUE(shell::LookupDesktopProxies("https://x.example/", nullptr, 300).empty());
    dbus_connection_close(mute);
    dbus_connection_unref(mute);
    dbus_error_free(&err);
}

// A bus that takes the connection and never answers, not even the greeting every client owes
// it: the lookup still ends at its own deadline, and at once when it is aborted, instead of
// waiting out the 25 s the bus library gives its registration.
TEST_F(UpdateProxyTest, ABusThatNeverAnswersHoldsTheLookupNoLongerThanItsDeadline) {
    testenv::MuteBus mute(xdg_.Root() / "mute-bus");
    ASSERT_TRUE(mute.Ready());
    auto ended = [](std::future<std::vector<std::string>>& f) {
        // Well below the library's 25 s, well above the deadlines given here.
        return f.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    auto timed = std::async(std::launch::async, [&] {
        return shell::LookupDesktopProxies("https://x.example/", nullptr, 300, mute.Address());
    });
    ASSERT_TRUE(ended(timed)) << "the lookup outlived its deadline";
    EXPECT_TRUE(timed.get().empty());
    EXPECT_EQ(mute.Connections(), 1);

    core::Event abort(true);
    auto aborted = std::async(std::launch::async, [&] {
        return shell::LookupDesktopProxies("https://x.example/", &abort, 600000, mute.Address());
    });
    while (mute.Connections() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    abort.Set();
    ASSERT_TRUE(ended(aborted)) << "the abort did not end the lookup";
    EXPECT_TRUE(aborted.get().empty());
}

}  // namespace
