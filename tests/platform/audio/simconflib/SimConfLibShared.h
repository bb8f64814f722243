// The simulated audio configuration library as the audio tests share it: the one client of the
// build the test target names in SIM_CONFLIB_PATH, and its requests with the values left out.
#pragma once

#include <string>
#include <vector>

#include "tests/platform/audio/simconflib/SimConfLibClient.h"

#ifndef SIM_CONFLIB_PATH
#error "a test that reads the simulated library's calls names its build in SIM_CONFLIB_PATH"
#endif

namespace simconflib {

// The client of the library the binding loads too: one per test program.
inline Client& Sim() {
    static Client client(SIM_CONFLIB_PATH);
    return client;
}

// The library's requests as "R name" / "W name", values left out.
inline std::vector<std::string> Names(const std::vector<std::string>& requests) {
    std::vector<std::string> out;
    for (const std::string& r : requests) {
        out.push_back(r.substr(0, r.find('=')));
    }
    return out;
}

}  // namespace simconflib
