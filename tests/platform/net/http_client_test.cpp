// The HTTP client against a loopback server of the test: the request as it arrives, refusals,
// an unreachable server, time-outs and the abort event, broken and oversized answers, error
// statuses, and the proxy taken from the environment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Event.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpClientTesting.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/ThreadWaits.h"

namespace {

using net::HttpClient;
using net::HttpError;
using net::HttpOptions;
using testhttp::Answer;
using testhttp::Connection;
using testhttp::HttpTestServer;
using testhttp::Request;

// Requests to the test's servers never go through a proxy of the machine running the tests.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                              "no_proxy", "NO_PROXY"}) {
            unsetenv(v);
        }
    }
    void TearDown() override { SetUp(); }
    std::vector<char> buffer_ = std::vector<char>(4096, 'x');
};

TEST_F(HttpClientTest, PostArrivesWithItsHeadersAndBodyAndTheAnswerComesBackWhole) {
    HttpTestServer server;
    server.AnswerWith(200, R"({"ok":true})");
    HttpClient client;
    const std::string body("a=1&b=2\0", 8);  // a zero byte travels as part of the body
    const auto r =
        client.Request("post", server.Url("/api/updates"),
                       {"Content-Type: application/x-www-form-urlencoded", "Accept: x/y"}, body,
                       buffer_.data(), buffer_.size());
    ASSERT_TRUE(r.received) << r.errorText;
    EXPECT_EQ(r.error, HttpError::None);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.length, 11u);
    EXPECT_EQ(std::string(buffer_.data()), R"({"ok":true})");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(), "POST /api/updates HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Content-Length"), "8");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("Accept"), "x/y");
    EXPECT_EQ(requests[0].Header("Expect"), "");
    EXPECT_EQ(requests[0].body, body);

    const auto g = client.Request("GET", server.Url("/x"), {}, "", buffer_.data(), buffer_.size());
    ASSERT_TRUE(g.received);
    EXPECT_EQ(server.Requests().back().RequestLine(), "GET /x HTTP/1.1");
}

TEST_F(HttpClientTest, RequestsThatCannotBePreparedOrSent) {
    HttpTestServer server;
    HttpClient client;
    struct Case {
        std::string method;
        std::string url;
        HttpError error;
    };
    // A port nothing listens on: the server's own, after it is gone.
    std::string closed;
    {
        HttpTestServer gone;
        closed = gone.Url("/");
    }
    const Case cases[] = {
        {"POST", "", HttpError::EmptyAddress},
        {"PUT", server.Url("/"), HttpError::BadMethod},
        {"POST", "ftp://127.0.0.1/x", HttpError::BadAddress},
        {"POST", "file:///etc/passwd", HttpError::BadAddress},
        {"POST", closed, HttpError::CannotConnect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.url);
        const auto r = client.Request(c.method, c.url, {}, "x", buffer_.data(), buffer_.size());
        EXPECT_FALSE(r.received);
        EXPECT_EQ(r.error, c.error) << r.errorText;
        EXPECT_EQ(buffer_[0], '\0') << "no partial answer is left behind";
    }
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(HttpClientTest, BrokenOversizedAndErrorAnswers) {
    HttpTestServer server;
    HttpClient client;
    const std::string big(5000, 'a');
    const std::string fits(buffer_.size() - 1, 'b');
    struct Case {
        const char* name;
        std::string wire;
        bool received;
        HttpError error;
        long status;
    };
    const Case cases[] = {
        {"closes mid-answer",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"name\":", false,
         HttpError::Transfer, 200},
        {"no HTTP at all", "garbage\r\n\r\n", false, HttpError::Transfer, 0},
        {"larger than the buffer", Answer(200, big), false, HttpError::AnswerTooLarge, 200},
        {"exactly fills the buffer", Answer(200, fits), true, HttpError::None, 200},
        {"error status", Answer(500, "<html>oops</html>", "text/html"), true, HttpError::None, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wire = c.wire;
        server.SetHandler([wire](Connection& conn, const Request&) { conn.Write(wire); });
        const auto r =
            client.Request("POST", server.Url("/"), {}, "x", buffer_.data(), buffer_.size());
        EXPECT_EQ(r.received, c.received) << r.errorText;
        EXPECT_EQ(r.error, c.error) << r.errorText;
        if (c.received) {
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(std::string(buffer_.data()).size(), r.length);
        } else {
            EXPECT_EQ(buffer_[0], '\0');
        }
    }
}

TEST_F(HttpClientTest, ASilentServerRunsIntoTheReceiveTimeOutAndTheAbortEventEndsAWait) {
    HttpTestServer server;
    server.SetHandler([&server](Connection&, const Request&) { server.WaitForStop(60000); });
    HttpOptions quick;
    quick.receiveTimeoutMs = 200;
    const auto r =
        HttpClient(quick).Request("POST", server.Url("/"), {}, "x", buffer_.data(), buffer_.size());
    EXPECT_FALSE(r.received);
    EXPECT_EQ(r.error, HttpError::Timeout);

    // Long time-outs: only the event can end this one.
    core::Event stop(true);
    std::thread setter([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.Set();
    });
    const auto a = HttpClient().Request("POST", server.Url("/"), {}, "x", buffer_.data(),
                                        buffer_.size(), &stop);
    setter.join();
    EXPECT_FALSE(a.received);
    EXPECT_EQ(a.error, HttpError::Aborted);
    server.Stop();
}

// A server that drips its answer, one byte every 2 s: each byte restarts the receive time-out,
// but not the bound of the whole request (shortened here); a stop ends a request that waits for
// the rest of its answer.
// Nothing of a request cut short this way outlives it (AddressSanitizer watches the callbacks
// libcurl runs while the transfer is taken down).
TEST_F(HttpClientTest, ADrippingServerEndsWithinTheWholeRequestsBound) {
    HttpTestServer server;
    // Set once the answer's head is written, when given.
    std::atomic<core::Event*> stopOnceDripping{nullptr};
    server.SetHandler([&server, &stopOnceDripping](Connection& c, const Request&) {
        if (!c.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) {
            return;
        }
        if (core::Event* stop = stopOnceDripping.load()) {
            // Nothing more comes: only the stop can end the request before its bounds.
            stop->Set();
            server.WaitForStop(120000);
            return;
        }
        while (!server.WaitForStop(2000) && c.Write("x")) {
        }
    });
    HttpOptions bounded;
    bounded.totalTimeoutMs = 3000;
    // The bound is the request's own: it ends no sooner (a loaded machine only makes it later)
    // and waits no longer (the time the machine kept the thread from running is not waiting).
    const auto began = std::chrono::steady_clock::now();
    net::HttpResponse r;
    const std::optional<std::chrono::milliseconds> waited = threadwaits::WaitedFor([&] {
        r = HttpClient(bounded).Request("POST", server.Url("/"), {}, "x", buffer_.data(),
                                        buffer_.size());
    });
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(waited.has_value()) << "no scheduler statistics (/proc/thread-self/schedstat)";
    EXPECT_FALSE(r.received);
    EXPECT_EQ(r.error, HttpError::Timeout);
    EXPECT_EQ(buffer_[0], '\0');
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    EXPECT_LT(*waited, std::chrono::milliseconds(4500)) << waited->count() << " ms waited";

    // The default bound is a minute; the stop event ends a drip long before.
    EXPECT_EQ(HttpOptions().totalTimeoutMs, 60000u);
    core::Event stop(true);
    stopOnceDripping = &stop;
    // The stop comes while the request waits for more of the answer, which never comes: the
    // request ends aborted, not by its receive time-out or its bound.
    const auto a = HttpClient().Request("POST", server.Url("/"), {}, "x", buffer_.data(),
                                        buffer_.size(), &stop);
    EXPECT_EQ(a.error, HttpError::Aborted);
    server.Stop();
}

TEST_F(HttpClientTest, AddressesArePartedAsTheRequestReadsThem) {
    net::UrlParts p;
    ASSERT_TRUE(net::ParseUrl("http://localhost:x@192.0.2.2:18090/a?q#f", &p));
    EXPECT_EQ(p.scheme, "http");
    EXPECT_EQ(p.user, "localhost");
    EXPECT_EQ(p.password, "x");
    EXPECT_EQ(p.host, "192.0.2.2");
    EXPECT_EQ(p.query, "q");
    EXPECT_EQ(p.fragment, "f");
    ASSERT_TRUE(net::ParseUrl("HTTP://[::1]:8080/", &p));
    EXPECT_EQ(p.scheme, "http");
    EXPECT_EQ(p.host, "[::1]");
    EXPECT_TRUE(p.user.empty());
    EXPECT_FALSE(net::ParseUrl(std::string("http://127.0.0.1\0.evil/", 23), &p));
    EXPECT_FALSE(net::ParseUrl("http://", &p));
}

TEST_F(HttpClientTest, TheProxyFromTheEnvironmentCarriesTheRequest) {
    HttpTestServer proxy;
    proxy.AnswerWith(200, R"({"via":"proxy"})");
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    const auto r = HttpClient().Request("POST", "http://update.example.test/api/updates", {}, "x",
                                        buffer_.data(), buffer_.size());
    ASSERT_TRUE(r.received) << r.errorText;
    EXPECT_EQ(std::string(buffer_.data()), R"({"via":"proxy"})");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(), "POST http://update.example.test/api/updates HTTP/1.1");

    // A host on no_proxy is asked directly.
    HttpTestServer direct;
    setenv("no_proxy", "127.0.0.1", 1);
    ASSERT_TRUE(HttpClient()
                    .Request("POST", direct.Url("/"), {}, "x", buffer_.data(), buffer_.size())
                    .received);
    EXPECT_EQ(direct.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(HttpClientTest, APeerThatHangsUpDuringATlsUploadFailsTheRequestWithoutEndingTheProgram) {
    // A TLS write to a closed connection raises SIGPIPE, whose default ends the program.
    testenv::TempXdg xdg;
    testhttp::TestCertificates certs(xdg.Root());
    net::test_only::SetTrustedCaFile(certs.CaFile().string());
    HttpTestServer server(&certs.Good());
    server.HangUpAfterHandshake();
    const std::string body(8 << 20, 'x');
    const auto r =
        HttpClient().Request("POST", server.Url("/"), {}, body, buffer_.data(), buffer_.size());
    net::test_only::SetTrustedCaFile("");
    EXPECT_FALSE(r.received);
    EXPECT_NE(r.error, HttpError::None);
    EXPECT_EQ(server.Accepted(), 1);
}

}  // namespace
