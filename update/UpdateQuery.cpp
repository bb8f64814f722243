/*
 * Builds update-service queries, sends them, and reads their answers, along with the installed
 * program version. Client settings and the last error live in one process-wide record guarded by a
 * mutex. HttpRequest takes a snapshot of that record, tries the address directly, and retries once
 * through the desktop's proxy when it cannot connect or resolve. CheckUpdate resets the settings,
 * posts the key and version, rejects answers without a 2xx status, and hands the text to
 * ParseUpdateAnswer, which gives a usable result only when every member has an accepted type and
 * the version has digits.
 */
#include "update/UpdateQuery.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "link/JsonFileUtil.h"
#include "platform/core/Debug.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/shell/ProxyResolver.h"

#ifndef KORVANE_UPDATE_SERVICE
// The compiled-in base address; a build can define its own, and at run time UpdateServiceBase may
// replace it with the stored "UpdateService" setting.
#define KORVANE_UPDATE_SERVICE "https://update.korvane.invalid/api/"
#endif

namespace update {

namespace {

// Every read and write of g_settings, lastError included, goes through this mutex, so
// InitHttpClient also clears the last error.
std::mutex g_settingsMutex;
HttpClientSettings g_settings;

void SetLastError(int error) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings.lastError = error;
}

// Plain http only to this machine. The host is the one the URL parser finds (the one the
// request goes to), not a text prefix: "http://localhost:x@192.0.2.2/" names 192.0.2.2. User
// information, a query or a fragment has no place in the service's address and is refused.
bool IsLoopbackHttp(const std::string& url) {
    net::UrlParts parts;
    if (!net::ParseUrl(url, &parts) || parts.scheme != "http" || !parts.user.empty() ||
        !parts.password.empty() || !parts.query.empty() || !parts.fragment.empty() ||
        url.find('@') != std::string::npos) {
        return false;
    }
    // An exact string comparison against three host forms; any other loopback spelling is refused.
    return parts.host == "127.0.0.1" || parts.host == "localhost" || parts.host == "[::1]";
}

// The text of an answer member: a string as it is, a number or boolean as its text, missing as
// empty. False for an object or an array (a malformed answer).
bool MemberText(const Json::Value& root, const char* key, std::string& out) {
    // On a const Json::Value a missing member reads as null, so an absent key gives empty text
    // rather than failing.
    const Json::Value& v = root[key];
    if (v.isNull()) {
        out.clear();
        return true;
    }
    if (v.isString() || v.isNumeric() || v.isBool()) {
        // Numbers and booleans come out as their text, e.g. a numeric version 260 becomes "260".
        out = v.asString();
        return true;
    }
    return false;
}

// The leading number of the text in the base (blanks and a sign accepted), clamped to int; false
// when it has no digit at all.
bool LeadingNumber(const std::string& text, int base, int& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoll skips leading blanks and takes a sign; in base 16 it also accepts a "0x" prefix. For
    // example, "1a2 beta" gives 418, while "v2" has no leading digit and returns false.
    const long long v = std::strtoll(s, &end, base);
    if (end == s) {
        return false;
    }
    // strtoll saturates at the long long bounds, so "99999999999" ends up as INT_MAX.
    out = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
    return true;
}

// The first proxy the desktop's settings give for the address that the client can go through;
// empty when they give none ("direct://" only), or there is no portal to ask.
std::string DesktopProxyFor(const std::string& url, core::Event* abort) {
    for (const std::string& proxy : shell::LookupDesktopProxies(url, abort)) {
        net::UrlParts parts;
        // Direct, unparsable or hostless entries are skipped and the search moves to the next
        // candidate.
        if (proxy == "direct://" || !net::ParseUrl(proxy, &parts) || parts.host.empty()) {
            continue;
        }
        for (const char* scheme : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
            if (parts.scheme == scheme) {
                return proxy;
            }
        }
    }
    return {};
}

// Hex rows print four padded digits (0x0102 gives "V0102"); decimal rows print plainly (1115 gives
// "V1115").
CDuiString CurrentVersionText(int version, int hexFlag) {
    return hexFlag != 0 ? CDuiString::Formatted(L"V%04x", static_cast<unsigned>(version))
                        : CDuiString::Formatted(L"V%d", version);
}

}  // namespace

HttpClientSettings GetHttpClientSettings() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    // A copy is returned so callers read a consistent snapshot without holding the lock.
    return g_settings;
}

void SetHttpClientSettings(const HttpClientSettings& settings) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings = settings;
}

void InitHttpClient() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    // Resets every field, so values from SetHttpClientSettings do not outlive the next
    // CheckUpdate.
    g_settings = HttpClientSettings{};
}

std::string DesktopProxyMemo::For(const std::string& url, core::Event* abort) {
    // An empty result is cached too, so a failed lookup is not repeated for the same address; only
    // a different address asks again.
    if (!known_ || url != url_) {
        ++lookups_;
        proxy_ = DesktopProxyFor(url, abort);
        url_ = url;
        known_ = true;
    }
    return proxy_;
}

int GetHttpLastError() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_settings.lastError;
}

int HttpRequest(const wchar_t* method, const wchar_t* address, const BYTE* data, int length,
                char* answer, std::size_t capacity, long* status, core::Event* abort,
                DesktopProxyMemo* proxies) {
    if (status != nullptr) {
        *status = 0;
    }
    // A missing or zero-size buffer fails with -1 before anything is sent, with *status already 0.
    if (answer == nullptr || capacity == 0) {
        SetLastError(static_cast<int>(net::HttpError::AnswerTooLarge));
        return -1;
    }
    answer[0] = '\0';
    // The same options serve both tries, so the proxy attempt keeps the agent and time-outs.
    const HttpClientSettings s = GetHttpClientSettings();
    net::HttpOptions options;
    options.userAgent = s.userAgent;
    options.connectTimeoutMs = s.connectTimeoutMs;
    options.sendTimeoutMs = s.sendTimeoutMs;
    options.receiveTimeoutMs = s.receiveTimeoutMs;
    options.totalTimeoutMs = s.totalTimeoutMs;
    net::HttpClient client(options);

    const std::string url = address != nullptr ? WideToUtf8(address) : std::string();
    const std::string verb = method != nullptr ? WideToUtf8(method) : std::string();
    std::string body;
    // A zero or negative length sends no body.
    if (data != nullptr && length > 0) {
        body.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    const std::vector<std::string> headers = {
        "Content-Type: application/x-www-form-urlencoded",
        "Accept: application/prs.Orvik.v1+json",
    };
    net::HttpResponse r = client.Request(verb, url, headers, body, answer, capacity, abort);
    // Only these two failures are retried; an error status or a time-out is not.
    if (r.error == net::HttpError::CannotConnect || r.error == net::HttpError::CannotResolve) {
        // Sent once more through the proxy the desktop's settings give for the address, where
        // they give one.
        DesktopProxyMemo own;
        // Without a shared memo the lookup is made for this call alone.
        const std::string proxy = (proxies != nullptr ? proxies : &own)->For(url, abort);
        if (!proxy.empty()) {
            net::UrlParts parts;
            // Only the scheme and host go to the log, never the proxy's credentials.
            net::ParseUrl(proxy, &parts);  // named without any user or password it may carry
            core::OutputDebugString("update request: no direct connection, trying the proxy " +
                                    parts.scheme + "://" + parts.host + "\n");
            options.proxy = proxy;
            // The second response replaces the first, so the error and return value come from it.
            r = net::HttpClient(options).Request(verb, url, headers, body, answer, capacity, abort);
        }
    }
    // Stored before any return so GetHttpLastError describes this call.
    SetLastError(static_cast<int>(r.error));
    if (r.error == net::HttpError::EmptyAddress || r.error == net::HttpError::BadMethod) {
        return -1;
    }
    if (!r.received) {
        core::OutputDebugString("update request failed: " + r.errorText + "\n");
        // The marker is cut to fit, e.g. capacity 5 leaves "NO_L".
        const std::size_t n = std::min(capacity - 1, std::strlen("NO_LINK_SERVER"));
        std::memcpy(answer, "NO_LINK_SERVER", n);
        answer[n] = '\0';
        return 0;
    }
    if (status != nullptr) {
        *status = r.status;
    }
    return static_cast<int>(r.length);
}

CDuiString UpdateServiceBase() {
    std::string base = KORVANE_UPDATE_SERVICE;
    if (auto stored = core::SettingsGetString(L"UpdateService"); stored && !stored->IsEmpty()) {
        const std::string url = stored->ToUtf8();
        if (url.rfind("https://", 0) == 0 || IsLoopbackHttp(url)) {
            base = url;
        } else {
            core::OutputDebugString("UpdateService ignored: not an https address\n");
        }
    }
    // Ensures "updates" can be appended directly; ".../api" becomes ".../api/".
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    return CDuiString::FromUtf8(base);
}

CDuiString MakeAppKey(const UpdateItem& item) {
    if (item.Version == 0) {
        return L"NULL";
    }
    return CDuiString::Formatted(L"%s_%d_%s_%s_%d", item.Maker, item.Family, item.Project,
                                 item.ProductName, item.LinkMode);
}

UpdateCheckResult ParseUpdateAnswer(const std::string& answer, int version, int hexFlag) {
    UpdateCheckResult result;
    Json::Value root;
    // Text that is not JSON, or not an object, gives the default unusable result.
    if (!CJsonFileUtil::ParseText(answer, root) || !root.isObject()) {
        return result;
    }
    std::string path, name, versionName, versionText;
    // device_id is read separately because it must be a number, a boolean or missing, never text.
    const Json::Value& id = root["device_id"];
    if (!MemberText(root, "path", path) || !MemberText(root, "name", name) ||
        !MemberText(root, "version_name", versionName) ||
        !MemberText(root, "version", versionText) ||
        !(id.isNull() || id.isNumeric() || id.isBool())) {
        return result;
    }
    int serverVersion = 0;
    // In hex mode "1a" reads as 26; in decimal mode it reads as 1.
    if (!LeadingNumber(versionText, hexFlag != 0 ? 16 : 10, serverVersion)) {
        return result;  // no version to compare with
    }
    result.downloadPath = JsonToDuiString(path);
    result.name = JsonToDuiString(name);
    result.versionName = JsonToDuiString(versionName);
    // For decimal rows this is later replaced by versionName.
    result.newVersionText = L"V" + JsonToDuiString(versionText).str();
    if (id.isBool()) {
        result.deviceId = id.asBool() ? 1 : 0;
    } else if (id.isNumeric()) {
        const double d = id.asDouble();
        result.deviceId = d > INT_MAX ? INT_MAX : (d < INT_MIN ? INT_MIN : static_cast<int>(d));
    }
    result.currentVersionText = CurrentVersionText(version, hexFlag);
    if (hexFlag == 0) {
        result.newVersionText = result.versionName;
    }
    // Only a strictly greater version counts as newer; an equal one is up to date.
    result.state = serverVersion > version ? kStateNewer : kStateUpToDate;
    result.usable = true;
    return result;
}

UpdateCheckResult CheckUpdate(const CDuiString& appKey, int version, int hexFlag, core::Event* stop,
                              DesktopProxyMemo* proxies) {
    const CDuiString address = UpdateServiceBase() + L"updates";
    CDuiString body = L"app_key=" + appKey.str();
    body += hexFlag != 0 ? CDuiString::Formatted(L"&version=%x", static_cast<unsigned>(version))
                         : CDuiString::Formatted(L"&version=%d", version);
    // The body goes out with its terminating zero, and the length counts it.
    std::string bytes = body.ToUtf8();
    // The zero byte is part of the payload, so the length passed below counts it.
    bytes.push_back('\0');

    // The buffer is zero-filled so the text below stops at the first zero even after a short
    // answer.
    std::vector<char> buffer(kAnswerBufferSize, '\0');
    InitHttpClient();
    long status = 0;
    const int n = HttpRequest(L"POST", address, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<int>(bytes.size()), buffer.data(), buffer.size(), &status,
                              stop, proxies);
    const std::string text(buffer.data());
    if (n <= 0) {
        UpdateCheckResult failed;
        // When no answer came back, the name carries the marker; a request that could not be
        // prepared (-1) leaves the name empty. The state stays unknown either way.
        failed.name = n == 0 ? JsonToDuiString(text) : CDuiString();
        return failed;
    }
    // A body with a non-2xx status is never parsed.
    if (status < 200 || status > 299) {
        core::OutputDebugString("update service answered with status " + std::to_string(status) +
                                "\n");
        return UpdateCheckResult{};
    }
    return ParseUpdateAnswer(text, version, hexFlag);
}

int VersionNumberFromText(const CDuiString& text) {
    std::string digits;
    for (wchar_t c : text.str()) {
        if (c == L'.') {
            continue;
        }
        if (c < L'0' || c > L'9') {
            break;
        }
        digits.push_back(static_cast<char>(c));
    }
    // Nine digits always fit in an int; more could overflow atoi.
    if (digits.empty() || digits.size() > 9) {
        return 0;  // nothing, or a number beyond int: unknown
    }
    return std::atoi(digits.c_str());
}

int ReadInstalledVersion() {
    return VersionNumberFromText(core::ProgramVersion());
}

}  // namespace update
