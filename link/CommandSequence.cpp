#include "link/CommandSequence.h"

#include "link/CommandReport.h"

namespace cmd {

bool CommandSequence::EndOwedBefore(Owner owner) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ && owner_ == owner;
}

bool CommandSequence::Began(Owner owner, bool written, int result) {
    // A refusal, or the receiver's word that the device is out of reach, began nothing.
    if (!written || result == kResultStatusError || result == kResultStatusBusy ||
        result == kResultOffline) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    owner_ = owner;
    return result != kResultOk;
}

bool CommandSequence::MustEnd() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void CommandSequence::Ended(bool written, int result) {
    if (!written || result == kResultOffline) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
}

void CommandSequence::DeviceGone() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
}

}  // namespace cmd
