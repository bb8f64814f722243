// A loopback HTTP(S) server for tests, on raw sockets so a test can answer anything, including
// faults: it reads each request (head and body by Content-Length), records it, and hands the
// connection to the test's handler, which writes bytes as it likes (a proper answer, half an
// answer, nothing, slowly). With a TlsIdentity it speaks TLS (OpenSSL) with that certificate.
// TestCertificates makes a CA and server certificates at run time (no files from elsewhere).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

// ---- certificates ----

struct KeyPair {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

inline EVP_PKEY* NewKey() {
    return EVP_EC_gen("P-256");
}

// A certificate for key with the common name and the subject alternative name (e.g.
// "IP:127.0.0.1"), signed by issuer (itself when issuer has no certificate yet).
inline X509* NewCert(EVP_PKEY* key, const std::string& cn, const std::string& san, bool ca,
                     const KeyPair* issuer) {
    X509* x = X509_new();
    X509_set_version(x, 2);
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509* issuerCert = issuer != nullptr ? issuer->cert : x;
    X509_set_issuer_name(x, X509_get_subject_name(issuerCert));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuerCert, x, nullptr, nullptr, 0);
    auto add = [&](int nid, const std::string& value) {
        if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str())) {
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
    };
    add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    add(NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    if (!ca) {
        add(NID_ext_key_usage, "serverAuth");
        add(NID_subject_alt_name, san);
    }
    add(NID_subject_key_identifier, "hash");
    X509_sign(x, issuer != nullptr ? issuer->key : key, EVP_sha256());
    return x;
}

// A CA the test trusts and three server identities: one it signed for 127.0.0.1, one it signed
// for another host, and one signed by nobody but itself.
class TestCertificates {
public:
    explicit TestCertificates(const std::filesystem::path& dir) {
        ca_.key = NewKey();
        ca_.cert = NewCert(ca_.key, "Korvane Test CA", "", true, nullptr);
        good_.key = NewKey();
        good_.cert = NewCert(good_.key, "127.0.0.1", "IP:127.0.0.1", false, &ca_);
        wrongHost_.key = NewKey();
        wrongHost_.cert =
            NewCert(wrongHost_.key, "other.example", "DNS:other.example", false, &ca_);
        selfSigned_.key = NewKey();
        selfSigned_.cert = NewCert(selfSigned_.key, "127.0.0.1", "IP:127.0.0.1", false, nullptr);
        caFile_ = dir / "test-ca.pem";
        if (FILE* f = std::fopen(caFile_.c_str(), "w")) {
            PEM_write_X509(f, ca_.cert);
            std::fclose(f);
        }
    }
    ~TestCertificates() {
        for (KeyPair* k : {&ca_, &good_, &wrongHost_, &selfSigned_}) {
            X509_free(k->cert);
            EVP_PKEY_free(k->key);
        }
    }
    const std::filesystem::path& CaFile() const { return caFile_; }
    const KeyPair& Good() const { return good_; }
    const KeyPair& WrongHost() const { return wrongHost_; }
    const KeyPair& SelfSigned() const { return selfSigned_; }

private:
    KeyPair ca_, good_, wrongHost_, selfSigned_;
    std::filesystem::path caFile_;
};

// ---- server ----

struct Request {
    std::string head;  // request line and headers, up to the blank line
    std::string body;
    std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
    // The value of a header (name compared exactly as written), empty when missing.
    std::string Header(const std::string& name) const {
        const std::string key = "\r\n" + name + ":";
        const auto at = head.find(key);
        if (at == std::string::npos) {
            return {};
        }
        auto start = at + key.size();
        while (start < head.size() && head[start] == ' ') {
            ++start;
        }
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

class Connection {
public:
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    bool Write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const int n =
                ssl_ != nullptr
                    ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                    : static_cast<int>(
                          ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    int Read(char* buf, int size) {
        return ssl_ != nullptr
                   ? SSL_read(ssl_, buf, size)
                   : static_cast<int>(::recv(fd_, buf, static_cast<std::size_t>(size), 0));
    }
    int Fd() const { return fd_; }
    // Bytes TLS has decrypted already (a poll on the socket does not see them).
    bool Pending() const { return ssl_ != nullptr && SSL_pending(ssl_) > 0; }

private:
    int fd_;
    SSL* ssl_;
};

// A full answer with a status, a content type and the body.
inline std::string Answer(int status, const std::string& body,
                          const std::string& type = "application/json") {
    return "HTTP/1.1 " + std::to_string(status) + (status < 300 ? " OK" : " Error") +
           "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class HttpTestServer {
public:
    using Handler = std::function<void(Connection&, const Request&)>;

    // identity: serve TLS with it; null: plain HTTP.
    explicit HttpTestServer(const KeyPair* identity = nullptr) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listen_, 16);
        socklen_t len = sizeof addr;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        if (identity != nullptr) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(ctx_, identity->cert);
            SSL_CTX_use_PrivateKey(ctx_, identity->key);
        }
        handler_ = [](Connection& c, const Request&) { c.Write(Answer(200, "{}")); };
        thread_ = std::thread([this] { Run(); });
    }
    ~HttpTestServer() {
        Stop();
        thread_.join();
        close(listen_);
        if (ctx_ != nullptr) {
            SSL_CTX_free(ctx_);
        }
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Url(const std::string& path = "/api/") const {
        return std::string(ctx_ != nullptr ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(port_) + path;
    }
    void SetHandler(Handler handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = std::move(handler);
    }
    // Answers every request with this status and body.
    void AnswerWith(int status, const std::string& body) {
        SetHandler(
            [status, body](Connection& c, const Request&) { c.Write(Answer(status, body)); });
    }
    std::vector<Request> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Hangs up right after the TLS handshake, before reading anything.
    void HangUpAfterHandshake() { hangUpAfterHandshake_ = true; }
    // Connections accepted, including those whose TLS handshake failed.
    int Accepted() const { return accepted_; }
    // Ends handlers that wait (see WaitForStop) and accepts nothing more.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        cv_.notify_all();
    }
    // For handlers: waits up to ms for Stop; true when stopped.
    bool WaitForStop(int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
    }

private:
    bool Stopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }
    void Run() {
        // TLS writes to a client that has gone (one that refused the certificate) must not end
        // the test program; the signal is blocked on this thread only, so the client side of a
        // test still meets SIGPIPE as a program would.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!Stopped()) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            ++accepted_;
            Serve(fd);
            close(fd);
        }
    }
    void Serve(int fd) {
        SSL* ssl = nullptr;
        if (ctx_ != nullptr) {
            ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1 || hangUpAfterHandshake_) {
                SSL_free(ssl);
                return;  // the client refused the certificate (or spoke no TLS)
            }
        }
        Connection conn(fd, ssl);
        Request req;
        if (ReadRequest(conn, req)) {
            Handler handler;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(req);
                handler = handler_;
            }
            handler(conn, req);
        }
        if (ssl != nullptr) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
    }
    static bool ReadRequest(Connection& conn, Request& req) {
        std::string data;
        char buf[4096];
        std::size_t headEnd = std::string::npos;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            pollfd p{conn.Fd(), POLLIN, 0};
            if (!conn.Pending() && poll(&p, 1, 5000) <= 0) {
                return false;
            }
            const int n = conn.Read(buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            data.append(buf, static_cast<std::size_t>(n));
        }
        req.head = data.substr(0, headEnd + 2);
        std::size_t length = 0;
        const std::string cl = req.Header("Content-Length");
        if (!cl.empty()) {
            length = std::stoul(cl);
        }
        req.body = data.substr(headEnd + 4);
        while (req.body.size() < length) {
            const int n = conn.Read(buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            req.body.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    int listen_ = -1;
    std::uint16_t port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    Handler handler_;
    std::vector<Request> requests_;
    std::atomic<int> accepted_{0};
    std::atomic<bool> hangUpAfterHandshake_{false};
    std::thread thread_;
};

}  // namespace testhttp
