// The program's debug output collected while a test looks: everything written to the debug
// sinks between the capture's construction and its end.
#pragma once

#include <string>

#include "platform/core/Debug.h"

namespace testenv {

class DebugCapture {
public:
    DebugCapture() {
        id_ = core::AddDebugSink([this](const std::string& s) { text_ += s; });
    }
    ~DebugCapture() { core::RemoveDebugSink(id_); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    const std::string& Text() const { return text_; }

private:
    int id_ = 0;
    std::string text_;
};

}  // namespace testenv
