// Test-only controls of the HTTP client. Nothing in the program calls these and no environment
// variable reaches them: only test programs that include this header.
#pragma once

#include <string>

namespace net::test_only {

// The certificate authorities (a PEM file) the client trusts instead of the system's; empty
// returns to the system's. Verification itself stays on.
void SetTrustedCaFile(const std::string& path);

}  // namespace net::test_only
