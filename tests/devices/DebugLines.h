// The diagnostic lines of the process while an instance lives, from any thread, with a bounded
// wait for a line that holds a text (the device threads log how they stop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Debug.h"

namespace devtest {

class DebugLines {
public:
    DebugLines()
        : sink_(core::AddDebugSink([this](const std::string& line) {
              std::lock_guard<std::mutex> lock(lock_);
              lines_.push_back(line);
              changed_.notify_all();
          })) {}
    ~DebugLines() { core::RemoveDebugSink(sink_); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    bool Has(const std::string& text) {
        std::lock_guard<std::mutex> lock(lock_);
        return HasLocked(text);
    }
    // True once a line holds text; false when boundMs passed without one.
    bool WaitFor(const std::string& text, int boundMs = 5000) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::milliseconds(boundMs),
                                 [&] { return HasLocked(text); });
    }

private:
    bool HasLocked(const std::string& text) const {
        for (const std::string& line : lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    int sink_;
};

}  // namespace devtest
