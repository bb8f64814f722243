// A small synchronous HTTP client on libcurl. One request at a time per object: GET or POST with
// the caller's headers and body, separate connect, send and receive time-outs, the proxy taken
// from the environment (http_proxy, https_proxy, no_proxy) or named by the caller, TLS with the
// peer's certificate chain and host name always verified, abortable by an event (the transfer
// ends within a poll step of the event being set), and an answer bounded by the caller's buffer:
// an answer that does not fit is a failure, never a silently cut text. Only http and https are
// spoken, redirects are not followed. The HTTP status and the reason of the last failure are kept
// for the caller.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Types.h"

namespace net {

// Why a request failed. The numbers are stable: callers keep them as "last error" values.
enum class HttpError : int {
    None = 0,
    EmptyAddress = 3,       // no address given
    BadMethod = 87,         // neither GET nor POST
    BadAddress = 1001,      // not an http or https address, or malformed
    CannotResolve = 1002,   // the host (or the proxy) has no address
    CannotConnect = 1003,   // refused, unreachable, or the connect time-out passed
    SecureFailure = 1004,   // TLS handshake failed, or the certificate or host name is not valid
    Timeout = 1005,         // the send or receive time-out passed
    Aborted = 1006,         // the abort event was set
    AnswerTooLarge = 1007,  // the answer did not fit in the caller's buffer
    Transfer = 1008,        // the connection broke or the answer was not valid HTTP
    Internal = 1009,        // libcurl could not be set up
};

struct HttpOptions {
    std::string userAgent = "Korvane/1.0";
    // Milliseconds. Connect covers name resolution, TCP and the TLS handshake (0: libcurl's own
    // limit of 300 s). Send and receive are the longest a transfer may stall while sending the
    // request or while waiting for and reading the answer (0: no limit).
    DWORD connectTimeoutMs = 60000;
    DWORD sendTimeoutMs = 30000;
    DWORD receiveTimeoutMs = 30000;
    // The longest the whole request may take, from the first step to the last byte (0: no
    // bound). The stall time-outs above restart with every byte; this one does not, so a server
    // that drips its answer cannot keep a request alive.
    DWORD totalTimeoutMs = 60000;
    // The proxy to go through ("http://host:port", "https://...", "socks5://..."), whatever
    // no_proxy says; empty: the environment's, as above. Through a proxy the server's
    // certificate is checked as without one (https goes through a tunnel), and an https proxy's
    // own certificate is checked too.
    std::string proxy;
};

struct HttpResponse {
    // True when a complete answer came back (whatever its status).
    bool received = false;
    long status = 0;         // the HTTP status, 0 when no answer came
    std::size_t length = 0;  // bytes of the body written to the buffer
    HttpError error = HttpError::None;
    std::string errorText;  // libcurl's own words, for the debug output
};

// The parts of an address as libcurl itself reads it (so a check made on them holds for the
// request that follows); false when libcurl does not take the text as an address. The scheme and
// host are in lower case; an IPv6 host keeps its brackets ("[::1]"). Absent parts are empty.
struct UrlParts {
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;
    std::string query;
    std::string fragment;
};
bool ParseUrl(const std::string& url, UrlParts* parts);

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});

    // Sends the request and collects the answer's body into answer (at most capacity - 1 bytes;
    // a zero byte always follows the body). headers are complete "Name: value" lines. abort may
    // be null. The answer's status is in the response whatever it is; received is false on every
    // failure, and error says why.
    HttpResponse Request(const std::string& method, const std::string& url,
                         const std::vector<std::string>& headers, const std::string& body,
                         char* answer, std::size_t capacity, core::Event* abort = nullptr);

    const HttpOptions& Options() const { return options_; }

private:
    HttpOptions options_;
};

}  // namespace net
