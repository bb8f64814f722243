// Asks the update service whether a newer version exists for one row of the update catalogue (the
// program itself or one device model), and reads the installed program version.
//
// The request is a POST of "app_key=<key>&version=<v>" followed by one zero byte (which the
// Content-Length counts) to "<service>/updates". The answer is JSON: "version" (text or number),
// "version_name", "name", "path", "device_id". An answer only counts when it came back whole
// with a 2xx status, fits the answer buffer, is a JSON object whose members have the types above,
// and carries a version with digits; everything else is a failed query, never "up to date".
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/DuiString.h"
#include "platform/core/Event.h"
#include "platform/core/Types.h"
#include "tables/DeviceTables.h"

namespace update {

// The state of one row of the update list.
enum UpdateState : int {
    kStateUnknown = 0,       // no usable answer
    kStateNewer = 1,         // the service has a newer version
    kStateNewer2 = 2,        // treated like 1
    kStateDownloadWait = 3,  // chosen for updating
    kStateDownloading = 4,
    kStateDownloaded = 5,
    kStateUpdating = 6,
    kStateUpToDate = 7,
    kStateUpdateFailed = 8,
};

// The name a result gets when no complete answer came back.
inline constexpr const wchar_t* kNoLinkServer = L"NO_LINK_SERVER";
// The answer buffer of one query; the answer must fit with its terminating zero.
inline constexpr std::size_t kAnswerBufferSize = 102400;

struct UpdateCheckResult {
    int state = kStateUnknown;  // 1 or 7, set only from a usable answer
    int deviceId = 0;
    CDuiString name;  // the answer's "name"; kNoLinkServer when no complete answer came back
    CDuiString currentVersionText;  // "V%04x" (hexadecimal rows) or "V%d"
    CDuiString versionName;
    CDuiString newVersionText;
    CDuiString downloadPath;
    CDuiString localFile;  // where a download would go; empty, as nothing is downloaded
    // True when the answer was usable (see the top of this file); state is then 1 or 7.
    bool usable = false;
};

// The engine's settings, reset by InitHttpClient before every query. Process-wide; the one
// update-check thread uses them, the lock keeps other readers safe.
struct HttpClientSettings {
    std::string userAgent = "Korvane/1.0";
    DWORD connectTimeoutMs = 60000;
    DWORD sendTimeoutMs = 30000;
    DWORD receiveTimeoutMs = 30000;
    DWORD totalTimeoutMs = 60000;  // the whole query, however the service paces its answer
    int lastError = 0;
};
HttpClientSettings GetHttpClientSettings();
void SetHttpClientSettings(const HttpClientSettings& settings);

void InitHttpClient();

// The desktop's proxy for the service, asked of the portal at most once for all the queries of
// one check: a portal or a bus that does not answer costs the check one lookup's time-out, not
// one per row. Used by one thread at a time.
class DesktopProxyMemo {
public:
    // The first proxy the desktop gives for the address that the client can go through; empty
    // for none. Looked up on the first call (again only for another address).
    std::string For(const std::string& url, core::Event* abort);
    int Lookups() const { return lookups_; }

private:
    bool known_ = false;
    std::string url_;
    std::string proxy_;
    int lookups_ = 0;
};
// The reason of the engine's last failure (net::HttpError as a number), 0 after a success.
int GetHttpLastError();

// One request. When it cannot connect directly (no connection, or the host has no address), it
// is sent once more through the proxy the desktop's settings give for the address (the portal's
// proxy resolver); none, "direct://" or no portal: no second try. The environment's proxy
// variables apply to the first try as to any request. Returns the number of answer bytes in
// answer (always zero-terminated within capacity), 0 when no complete answer came back (answer
// then starts with "NO_LINK_SERVER"), or -1 when the request cannot be prepared (empty address,
// method other than GET and POST).
// *status gets the HTTP status (0 without an answer). abort may be null; so may proxies (the
// request then looks the proxy up for itself).
int HttpRequest(const wchar_t* method, const wchar_t* address, const BYTE* data, int length,
                char* answer, std::size_t capacity, long* status = nullptr,
                core::Event* abort = nullptr, DesktopProxyMemo* proxies = nullptr);

// The address of the service, ending in "/": the build's https constant, or the settings store's
// "UpdateService" when that is an https address (or an http address on the loopback host).
CDuiString UpdateServiceBase();

// "<Maker>_<Family>_<Project>_<ProductName>_<LinkMode>", or "NULL" for a row without a version.
CDuiString MakeAppKey(const UpdateItem& item);

// One query. hexFlag non-zero: the version is sent and compared as a hexadecimal number (device
// rows); 0: decimal (the program row). stop, when set, aborts the transfer. proxies: the
// check's memo of the desktop's proxy, shared by its queries (may be null).
UpdateCheckResult CheckUpdate(const CDuiString& appKey, int version, int hexFlag,
                              core::Event* stop = nullptr, DesktopProxyMemo* proxies = nullptr);

// Reads an answer (the text up to its first zero byte) as CheckUpdate does.
UpdateCheckResult ParseUpdateAnswer(const std::string& answer, int version, int hexFlag);

// The installed program version as an integer: the dots of core::ProgramVersion removed, the
// leading digits read ("1.1.1.5" gives 1115, "V1" gives 0).
int ReadInstalledVersion();
int VersionNumberFromText(const CDuiString& text);

}  // namespace update
