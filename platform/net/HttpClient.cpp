/*
 * Runs one HTTP GET or POST on a libcurl multi handle, driving it in short steps so an abort event
 * and the client's own time-outs are checked between steps. Request checks method, address and
 * buffer, sets up the easy handle, then loops on perform, message read and poll. The write
 * callback copies the body into the caller's buffer, and the progress callback notes when bytes
 * last moved, which the loop reads for its stall time-outs. The trusted certificate file is shared
 * by all clients under a mutex and is set only through test_only. Handles tears down in an order
 * that unhooks the callbacks before the transfer ends.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/net/HttpClientTesting.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// Guards g_caFile: requests on any thread read it while a test may set it.
std::mutex g_caMutex;
std::string g_caFile;

// Returns a copy taken under the lock, so a later change does not touch a request already set up.
std::string TrustedCaFile() {
    std::lock_guard<std::mutex> lock(g_caMutex);
    return g_caFile;
}

// call_once runs the global set-up exactly once, even when several threads make their first
// request at the same time.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the transfer callbacks see.
struct Transfer {
    // The caller's buffer; length stays at most capacity - 1 while capacity > 0, which keeps room
    // for the zero byte.
    char* answer = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;
    // Set when OnBody refuses data, so the resulting write error is reported as AnswerTooLarge and
    // not as a transfer failure.
    bool tooLarge = false;
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    // The last moment either byte count changed; it starts at construction, so a transfer with no
    // progress yet counts from then.
    Clock::time_point lastProgress = Clock::now();
};

// libcurl may call this many times per answer, with size * count bytes each time. Example:
// capacity 10, length 6, n 4: room is 10 - 1 - 6 = 3, so the chunk is refused. The subtraction
// cannot wrap, because capacity 0 is tested first and length never passes capacity - 1.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // One byte stays free for the terminating zero.
    if (t->capacity == 0 || n > t->capacity - 1 - t->length) {
        t->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    std::memcpy(t->answer + t->length, data, n);
    t->length += n;
    // The buffer is a C string after every chunk, so wherever the transfer stops, the text written
    // so far ends in a zero byte.
    t->answer[t->length] = '\0';
    return n;
}

// Only the "now" counts matter, and the totals are ignored. Returning 0 always lets the transfer
// go on; the loop in Request applies the time-outs instead.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (dlnow != t->downloaded || ulnow != t->uploaded) {
        t->downloaded = dlnow;
        t->uploaded = ulnow;
        t->lastProgress = Clock::now();
    }
    return 0;
}

// connected decides a time-out: before a connection exists, it is the connect limit that ran out.
// Any other code, the write error of a full buffer included, becomes Transfer, so Request tests
// tooLarge before calling this.
HttpError ErrorOf(CURLcode code, bool connected) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
            return HttpError::BadAddress;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::CannotResolve;
        case CURLE_COULDNT_CONNECT:
            return HttpError::CannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return connected ? HttpError::Timeout : HttpError::CannotConnect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
            return HttpError::SecureFailure;
        default:
            return HttpError::Transfer;
    }
}

// Owns the handles of one request. libcurl may still call back while the handle is taken off
// (a transfer cut short by a time-out or an abort): the callbacks are unhooked first, and what
// they wrote to is declared before the handles, so it outlives them.
struct Handles {
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    // True only after curl_multi_add_handle succeeded, so the destructor removes only a handle
    // that is in the multi.
    bool added = false;
    ~Handles() {
        if (easy != nullptr) {
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, nullptr);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, nullptr);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
        }
        // libcurl requires an easy handle to be taken off its multi before it is cleaned up.
        if (added) {
            curl_multi_remove_handle(multi, easy);
        }
        curl_slist_free_all(headers);
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }
};

// libcurl reports the connect time, or for TLS the time the handshake finished, in microseconds,
// and 0 until it is reached. So on https a TCP connection whose handshake is still pending counts
// as not connected.
bool Connected(CURL* easy, bool secure) {
    curl_off_t at = 0;
    curl_easy_getinfo(easy, secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &at);
    return at > 0;
}

}  // namespace

namespace test_only {

// Request reads the file once during set-up, so a change affects only requests started after it.
void SetTrustedCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_caMutex);
    g_caFile = path;
}

}  // namespace test_only

bool ParseUrl(const std::string& url, UrlParts* parts) {
    if (url.find('\0') != std::string::npos) {
        return false;
    }
    CURLU* u = curl_url();
    if (u == nullptr) {
        return false;
    }
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    // out is cleared before the lookup, so a part libcurl reports absent leaves it empty.
    auto part = [u](CURLUPart which, std::string& out) {
        char* text = nullptr;
        out.clear();
        if (curl_url_get(u, which, &text, 0) == CURLUE_OK && text != nullptr) {
            out = text;
        }
        curl_free(text);
    };
    if (ok && parts != nullptr) {
        part(CURLUPART_SCHEME, parts->scheme);
        part(CURLUPART_USER, parts->user);
        part(CURLUPART_PASSWORD, parts->password);
        part(CURLUPART_HOST, parts->host);
        part(CURLUPART_QUERY, parts->query);
        part(CURLUPART_FRAGMENT, parts->fragment);
        for (std::string* s : {&parts->scheme, &parts->host}) {
            for (char& c : *s) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
    }
    curl_url_cleanup(u);
    return ok;
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {}

HttpResponse HttpClient::Request(const std::string& method, const std::string& url,
                                 const std::vector<std::string>& headers, const std::string& body,
                                 char* answer, std::size_t capacity, core::Event* abort) {
    HttpResponse response;
    // Clearing the buffer up front leaves an empty string even on the early returns below.
    if (answer != nullptr && capacity > 0) {
        answer[0] = '\0';
    }
    // A failed request leaves no partial answer behind.
    auto fail = [&response, answer, capacity](HttpError error, std::string text) {
        if (answer != nullptr && capacity > 0) {
            answer[0] = '\0';
        }
        response.length = 0;
        response.received = false;
        response.error = error;
        response.errorText = std::move(text);
        return response;
    };
    if (url.empty()) {
        return fail(HttpError::EmptyAddress, "no address");
    }
    // Both methods are matched without regard to case, so "get" is taken as GET.
    const bool isGet = strcasecmp(method.c_str(), "GET") == 0;
    const bool isPost = strcasecmp(method.c_str(), "POST") == 0;
    if (!isGet && !isPost) {
        return fail(HttpError::BadMethod, "method " + method);
    }
    const bool secure = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
    const bool plain = url.size() >= 7 && strncasecmp(url.c_str(), "http://", 7) == 0;
    if (!secure && !plain) {
        return fail(HttpError::BadAddress, "not an http or https address");
    }
    // With no buffer or a capacity of 0, not even the zero byte fits.
    if (answer == nullptr || capacity == 0) {
        return fail(HttpError::AnswerTooLarge, "no room for an answer");
    }

    GlobalInit();
    // Declared before the handles: the handles go first, and nothing of libcurl's reaches these
    // once they are gone.
    Transfer t;
    t.answer = answer;
    t.capacity = capacity;
    // libcurl writes its message here during the transfer; it is declared before h so it outlives
    // the handle that points to it.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Handles h;
    if (h.easy == nullptr || h.multi == nullptr) {
        return fail(HttpError::Internal, "libcurl could not be set up");
    }

    CURL* e = h.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    // This keeps libcurl from using signals, for name look-ups among other things, which a program
    // with several threads needs.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
    curl_easy_setopt(e, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
    // A redirect answer comes back as its own status and body.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // The certificate chain and the host name are always checked; nothing turns this off.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    const std::string ca = TrustedCaFile();
    if (!ca.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
        // Without a path, only the given file is trusted and not also a system folder.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    if (!options_.proxy.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXY, options_.proxy.c_str());
        // An empty no-proxy list overrides the environment's no_proxy, so the named proxy is used
        // for every host.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    }
    if (!options_.userAgent.empty()) {
        curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // Without this the progress callback never runs, lastProgress would stay at its start, and the
    // stall time-outs would count from the connection alone.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    if (isPost) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else if (!body.empty()) {
        // Setting POSTFIELDS below turns libcurl to POST; this keeps the verb GET for a GET that
        // carries a body.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
    }
    if (isPost || !body.empty()) {
        // The body may hold zero bytes: its size is given, it is not read as a C string.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // libcurl does not copy POSTFIELDS; body is a parameter of this call, so it lives until
        // the transfer ends.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    }
    for (const std::string& line : headers) {
        h.headers = curl_slist_append(h.headers, line.c_str());
    }
    // No "100 Continue" round trip: the body is small and goes out with the request.
    h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);

    if (curl_multi_add_handle(h.multi, e) != CURLM_OK) {
        return fail(HttpError::Internal, "libcurl could not start the transfer");
    }
    // From here on the destructor takes the easy handle off the multi.
    h.added = true;

    CURLcode result = CURLE_OK;
    bool done = false;
    bool wasConnected = false;
    Clock::time_point connectedAt{};
    // The whole request, however the server paces its bytes, ends within this bound.
    const Clock::time_point started = Clock::now();
    // Each pass performs, collects a finished message, then checks abort, the total bound, the
    // connection and the stall limits before a poll of at most 50 ms.
    while (!done) {
        int running = 0;
        if (curl_multi_perform(h.multi, &running) != CURLM_OK) {
            return fail(HttpError::Internal, "libcurl transfer failed");
        }
        int queued = 0;
        while (CURLMsg* m = curl_multi_info_read(h.multi, &queued)) {
            if (m->msg == CURLMSG_DONE) {
                result = m->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            break;
        }
        // Abort is checked after the finished test, so a transfer that completed in this pass is
        // not thrown away.
        if (abort != nullptr && abort->IsSet()) {
            return fail(HttpError::Aborted, "aborted");
        }
        const Clock::time_point now = Clock::now();
        // Example: with totalTimeoutMs 60000, the request fails at 60 s, as Timeout if connected
        // and as CannotConnect if not.
        if (options_.totalTimeoutMs != 0 &&
            now - started >= std::chrono::milliseconds(options_.totalTimeoutMs)) {
            return fail(Connected(e, secure) ? HttpError::Timeout : HttpError::CannotConnect,
                        "the request took longer than its bound");
        }
        // The stall clock starts at the connection, so time spent connecting is never charged to
        // the send or receive limit.
        if (!wasConnected && Connected(e, secure)) {
            wasConnected = true;
            connectedAt = now;
        }
        if (wasConnected) {
            // Example: a body of 1000 bytes with 400 uploaded uses the send limit; once all 1000
            // are out, waiting for the answer uses the receive limit. A GET without a body always
            // uses receive.
            const bool sending = t.uploaded < static_cast<curl_off_t>(body.size());
            const DWORD limit = sending ? options_.sendTimeoutMs : options_.receiveTimeoutMs;
            // Example: connected at 1 s and last byte at 5 s, with a receive limit of 30000: the
            // request fails at 35 s if nothing moves.
            const Clock::time_point since = std::max(connectedAt, t.lastProgress);
            if (limit != 0 && now - since >= std::chrono::milliseconds(limit)) {
                return fail(HttpError::Timeout, sending ? "send time-out" : "receive time-out");
            }
        }
        curl_waitfd extra{};
        unsigned extraCount = 0;
        if (abort != nullptr) {
            // With the event's descriptor in the wait, setting the event ends the poll at once
            // rather than after up to 50 ms.
            extra.fd = abort->Fd();
            extra.events = CURL_WAIT_POLLIN;
            extraCount = 1;
        }
        // Short steps, so the time-outs above are checked often.
        curl_multi_poll(h.multi, extraCount != 0 ? &extra : nullptr, extraCount, 50, nullptr);
    }

    // The status is read even for a failure, and stays 0 when no answer arrived.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    if (result != CURLE_OK) {
        // OnBody's refusal reaches here as a write error, which ErrorOf alone would report as
        // Transfer.
        if (t.tooLarge) {
            return fail(HttpError::AnswerTooLarge, "the answer is larger than the buffer");
        }
        return fail(ErrorOf(result, wasConnected || Connected(e, secure)),
                    errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result));
    }
    // length counts only the body's bytes, not the zero byte that follows them.
    response.length = t.length;
    response.received = true;
    return response;
}

}  // namespace net
