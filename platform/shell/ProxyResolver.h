// The proxies the desktop's settings give for an address, from the desktop portal's proxy
// resolver (org.freedesktop.portal.ProxyResolver.Lookup) on the session bus. The answer is the
// portal's list in its order of preference: proxy addresses such as "http://proxy:3128" or
// "socks5://proxy:1080", and "direct://" where no proxy is to be used. No portal, no session bus,
// an error answer, or no answer within the time-out all give an empty list; so does a set abort
// event. A private connection lives for one lookup; the time-out and the abort event bound all of
// it, the bus's greeting and authentication included.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Types.h"

namespace shell {

inline constexpr DWORD kProxyLookupTimeoutMs = 10000;

// busAddress: empty takes the session bus (SessionBus.h). abort may be null. timeoutMs 0: the
// default, kProxyLookupTimeoutMs.
std::vector<std::string> LookupDesktopProxies(const std::string& uri, core::Event* abort = nullptr,
                                              DWORD timeoutMs = 0,
                                              const std::string& busAddress = {});

namespace test_only {
// The default time-out in its place (0 restores it), for tests of a bus that never answers.
void SetDefaultLookupTimeout(DWORD ms);
}  // namespace test_only

}  // namespace shell
