// Suspend and resume of the system, from logind's PrepareForSleep signal on the system bus:
// a worker thread listens and posts WM_POWERBROADCAST (PBT_APMSUSPEND before sleep,
// PBT_APMRESUMEAUTOMATIC after) to a window. Without a system bus or logind nothing is posted.
#pragma once

#include <memory>

#include "platform/core/Types.h"

namespace core {
class Worker;
}

namespace mainwnd {

class PowerWatch {
public:
    PowerWatch();
    ~PowerWatch();  // Stop()
    // False when the system bus cannot be reached (the watch does not run then).
    bool Start(HWND target);
    void Stop();

private:
    std::unique_ptr<core::Worker> m_worker;
};

}  // namespace mainwnd
