// One run of the tool without its window: the update is asked for at once in silent mode, or when
// a line arrives on the input otherwise; the run ends with the transfer, or in silent mode when no
// keyboard turned up, so a hidden tool never stays behind (the suite can start another later).
#pragma once

#include <cstdio>

#include "fwtool/FirmwareUpdater.h"

namespace fentrix {

enum RunExit : int {
    kExitUpdated = 0,       // the update completed, or nobody asked for it
    kExitResource = 1,      // a resource was refused
    kExitNoDevice = 2,      // silent mode: no keyboard
    kExitUpdateFailed = 3,  // the transfer ended with an error
    kExitNotSimulated = 4   // made-up firmware and a real keyboard: nothing was written
};

struct RunIo {
    int inputFd = 0;          // a line here asks for the update; its end declines it
    std::FILE* out = stdout;  // progress and texts
    std::FILE* err = stderr;  // errors
};

int RunUpdate(const UpdateParamBlock& params, const FirmwareImageBuffer& image,
              ProgressReporter& reporter, const UpdaterOptions& options, const RunIo& io);

}  // namespace fentrix
