// The update query against loopback servers of the test: the request on the wire, the answer
// table, every kind of failed query, a stop during a slow answer, certificates, the service
// address from the settings store, and the installed version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/Event.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpClientTesting.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "update/UpdateQuery.h"

namespace {

using testhttp::Answer;
using testhttp::Connection;
using testhttp::HttpTestServer;
using testhttp::Request;
using update::CheckUpdate;
using update::UpdateCheckResult;

class UpdateQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                              "no_proxy", "NO_PROXY"}) {
            unsetenv(v);
        }
    }
    void TearDown() override { net::test_only::SetTrustedCaFile(""); }
    void UseService(const HttpTestServer& server) {
        ASSERT_TRUE(core::SettingsSetString(L"UpdateService", CDuiString::FromUtf8(server.Url())));
    }
    testenv::TempXdg xdg_;
};

TEST_F(UpdateQueryTest, TheRequestOnTheWire) {
    HttpTestServer server;
    server.AnswerWith(200, R"({"version":"133"})");
    UseService(server);
    UpdateItem device{2, 1, 0x133, L"Vantrel", L"T410", L"US", L"Marvoni 1800", L""};
    CheckUpdate(update::MakeAppKey(device), 0x133, 2);
    UpdateItem program{0, 1, 1115, L"Vantrel", L"ALL", L"Korvane", L"AP", L"V1.1.1.5"};
    CheckUpdate(update::MakeAppKey(program), 1115, 0);
    UpdateItem absent = device;
    absent.Version = 0;
    EXPECT_EQ(update::MakeAppKey(absent), L"NULL");
    CheckUpdate(update::MakeAppKey(absent), 0, 1);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string bodies[] = {
        std::string("app_key=Vantrel_2_T410_US_1&version=133") + '\0',
        std::string("app_key=Vantrel_0_ALL_Korvane_1&version=1115") + '\0',
        std::string("app_key=NULL&version=0") + '\0',
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Request& r = requests[i];
        EXPECT_EQ(r.RequestLine(), "POST /api/updates HTTP/1.1");
        EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.Header("Accept"), "application/prs.Orvik.v1+json");
        EXPECT_EQ(r.body, bodies[i]);
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(bodies[i].size()))
            << "the length counts the final zero byte";
    }
}

TEST_F(UpdateQueryTest, TheAnswerTable) {
    HttpTestServer server;
    UseService(server);
    struct Case {
        const char* answer;
        int version;
        int hex;
        int state;
        const wchar_t* current;
        const wchar_t* newer;
        const wchar_t* name;
    };
    const Case cases[] = {
        // Device rows: the version is hexadecimal text.
        {R"({"version":"134","name":"T410","version_name":"V1.3.4","path":"p/x.exe"})", 0x133, 2, 1,
         L"V0133", L"V134", L"T410"},
        {R"({"version":"133","name":"T410"})", 0x133, 2, 7, L"V0133", L"V133", L"T410"},
        {R"({"version":134})", 0x133, 1, 1, L"V0133", L"V134", L""},
        {R"({"version":"12A"})", 0x129, 1, 1, L"V0129", L"V12A", L""},
        // The program row: decimal, and the new version shows the version name.
        {R"({"version":"1116","version_name":"V1.1.1.6"})", 1115, 0, 1, L"V1115", L"V1.1.1.6", L""},
        {R"({"version":1115,"version_name":"V1.1.1.5"})", 1115, 0, 7, L"V1115", L"V1.1.1.5", L""},
        // Missing members read as empty, a boolean device id as 1.
        {R"({"version":"200","device_id":true})", 0x133, 1, 1, L"V0133", L"V200", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        server.AnswerWith(200, c.answer);
        const UpdateCheckResult r = CheckUpdate(L"k", c.version, c.hex);
        EXPECT_TRUE(r.usable);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.currentVersionText, c.current);
        EXPECT_EQ(r.newVersionText, c.newer);
        EXPECT_EQ(r.name, c.name);
    }
    server.AnswerWith(200, R"({"version":"134","path":"T410/up.exe","device_id":7,
                               "version_name":"V1.3.4"})");
    const UpdateCheckResult r = CheckUpdate(L"k", 0x133, 2);
    EXPECT_EQ(r.downloadPath, L"T410/up.exe");
    EXPECT_EQ(r.deviceId, 7);
    EXPECT_EQ(r.versionName, L"V1.3.4");
}

TEST_F(UpdateQueryTest, EveryUnusableAnswerIsAFailedQueryNeverUpToDate) {
    HttpTestServer server;
    UseService(server);
    struct Case {
        const char* name;
        std::string wire;
        bool noLink;  // no complete answer came back
    };
    const std::string huge = "{\"version\":\"1\",\"pad\":\"" + std::string(200000, 'x') + "\"}";
    const Case cases[] = {
        {"malformed JSON", Answer(200, R"({"version":"134",)"), false},
        {"HTML page with 500", Answer(500, "<html><body>Error</body></html>", "text/html"), false},
        {"JSON with 500", Answer(500, R"({"version":"999","name":"x"})"), false},
        {"JSON with 404", Answer(404, R"({"version":"999"})"), false},
        {"empty body", Answer(200, ""), false},
        {"not an object", Answer(200, R"(["version","134"])"), false},
        {"version is an object", Answer(200, R"({"version":{"v":134}})"), false},
        {"name is an array", Answer(200, R"({"version":"134","name":[1]})"), false},
        {"device id is text", Answer(200, R"({"version":"134","device_id":"7"})"), false},
        {"no version", Answer(200, R"({"name":"T410"})"), false},
        {"version without digits", Answer(200, R"({"version":"new"})"), false},
        {"closes mid-answer", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"version\":\"134\"",
         true},
        {"larger than the buffer", Answer(200, huge), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wire = c.wire;
        server.SetHandler([wire](Connection& conn, const Request&) { conn.Write(wire); });
        const UpdateCheckResult r = CheckUpdate(L"k", 0x133, 1);
        EXPECT_FALSE(r.usable);
        EXPECT_EQ(r.state, update::kStateUnknown);
        EXPECT_EQ(r.name, c.noLink ? update::kNoLinkServer : L"");
        EXPECT_TRUE(r.newVersionText.IsEmpty());
    }
}

TEST_F(UpdateQueryTest, AnUnreachableServiceGivesNoLinkServerAndAStopAbortsASlowOne) {
    std::string closed;
    {
        HttpTestServer gone;
        closed = gone.Url();
    }
    ASSERT_TRUE(core::SettingsSetString(L"UpdateService", CDuiString::FromUtf8(closed)));
    UpdateCheckResult r = CheckUpdate(L"k", 0x133, 1);
    EXPECT_EQ(r.name, update::kNoLinkServer);
    EXPECT_FALSE(r.usable);
    EXPECT_EQ(update::GetHttpLastError(), static_cast<int>(net::HttpError::CannotConnect));

    HttpTestServer slow;
    slow.SetHandler([&slow](Connection&, const Request&) { slow.WaitForStop(60000); });
    UseService(slow);
    core::Event stop(true);
    std::thread setter([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.Set();
    });
    r = CheckUpdate(L"k", 0x133, 1, &stop);
    setter.join();
    EXPECT_EQ(r.name, update::kNoLinkServer);
    EXPECT_EQ(update::GetHttpLastError(), static_cast<int>(net::HttpError::Aborted));
    slow.Stop();
}

TEST_F(UpdateQueryTest, TheQueryGoesThroughTheProxyOfTheEnvironment) {
    // The proxy of the test is asked for a tunnel to the service; it refuses, so the query fails
    // after the proxy has seen it (nothing leaves the machine).
    HttpTestServer proxy;
    proxy.SetHandler([](Connection& c, const Request&) {
        c.Write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    });
    setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    ASSERT_TRUE(core::SettingsSetString(L"UpdateService", L"https://update.example.test/api/"));
    const UpdateCheckResult r = CheckUpdate(L"k", 0x133, 1);
    unsetenv("https_proxy");
    EXPECT_EQ(r.name, update::kNoLinkServer);
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(), "CONNECT update.example.test:443 HTTP/1.1");
}

TEST_F(UpdateQueryTest, CertificatesAndHostNamesAreAlwaysVerified) {
    testhttp::TestCertificates certs(xdg_.Root());
    net::test_only::SetTrustedCaFile(certs.CaFile().string());
    struct Case {
        const char* name;
        const testhttp::KeyPair* identity;
        bool accepted;
    };
    const Case cases[] = {
        {"self-signed", &certs.SelfSigned(), false},
        {"signed for another host", &certs.WrongHost(), false},
        {"signed by the trusted CA for this host", &certs.Good(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server(c.identity);
        server.AnswerWith(200, R"({"version":"134"})");
        UseService(server);
        const UpdateCheckResult r = CheckUpdate(L"k", 0x133, 1);
        EXPECT_EQ(r.usable, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(r.state, update::kStateNewer);
            EXPECT_EQ(server.Requests().size(), 1u);
        } else {
            EXPECT_EQ(r.name, update::kNoLinkServer);
            EXPECT_EQ(update::GetHttpLastError(), static_cast<int>(net::HttpError::SecureFailure));
            EXPECT_EQ(server.Requests().size(), 0u) << "nothing is sent to an unverified server";
        }
    }
}

TEST_F(UpdateQueryTest, TheServiceAddressIsHttpsUnlessALoopbackOverride) {
    const std::string built = update::UpdateServiceBase().ToUtf8();
    EXPECT_EQ(built.rfind("https://", 0), 0u) << built;
    EXPECT_EQ(built.back(), '/');
    struct Case {
        const wchar_t* stored;
        std::string expected;
    };
    const Case cases[] = {
        {L"https://updates.example.test/api", "https://updates.example.test/api/"},
        {L"http://127.0.0.1:8080/api/", "http://127.0.0.1:8080/api/"},
        {L"http://updates.example.test/api/", built},
        {L"http://127.0.0.1.example.test/api/", built},
        {L"ftp://127.0.0.1/api/", built},
        {L"http://localhost/api/", "http://localhost/api/"},
        {L"http://[::1]:8080/api/", "http://[::1]:8080/api/"},
        // The host is the one the request would go to, not the text after "http://".
        {L"http://localhost:x@192.0.2.2:18090/", built},
        {L"http://127.0.0.1@192.0.2.2/", built},
        {L"http://127.0.0.1:8080#@192.0.2.2/", built},
        {L"http://127.0.0.1:8080/?x=@192.0.2.2", built},
        {L"http://[::1]@192.0.2.2/", built},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(core::SettingsSetString(L"UpdateService", c.stored));
        EXPECT_EQ(update::UpdateServiceBase().ToUtf8(), c.expected);
    }
}

TEST_F(UpdateQueryTest, InstalledVersionFromTheProgramVersion) {
    struct Case {
        const wchar_t* text;
        int expected;
    };
    const Case cases[] = {{L"1.1.1.5", 1115}, {L"2.0", 20},         {L"V1", 0},
                          {L"", 0},           {L"1.2.3-beta", 123}, {L"99999999999", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(update::VersionNumberFromText(c.text), c.expected) << c.text;
    }
    ASSERT_TRUE(core::SettingsSetString(L"DisplayVersion", L"1.1.1.7"));
    EXPECT_EQ(update::ReadInstalledVersion(), 1117);
}

TEST_F(UpdateQueryTest, TheEngineRefusesWhatItCannotPrepare) {
    char buf[64];
    EXPECT_EQ(update::HttpRequest(L"POST", L"", nullptr, 0, buf, sizeof buf), -1);
    EXPECT_EQ(update::GetHttpLastError(), 3);
    EXPECT_EQ(update::HttpRequest(L"DELETE", L"http://127.0.0.1:1/", nullptr, 0, buf, sizeof buf),
              -1);
    EXPECT_EQ(update::GetHttpLastError(), 87);
    update::InitHttpClient();
    EXPECT_EQ(update::GetHttpLastError(), 0);
}

}  // namespace
