// Diagnostics: printed to stderr only when KORVANE_DEBUG is set. Tests can add a sink to read them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/DuiString.h"

namespace core {

bool DebugEnabled();
// Writes text as it is (UTF-8). Never used as a format.
void OutputDebugString(std::string_view utf8);
void OutputDebugString(std::wstring_view wide);

// Formats with a literal format (see CDuiString::Format) and writes the result.
template <typename... Args>
void DebugPrintf(FormatLiteral fmt, const Args&... args) {
    if (!DebugEnabled()) {
        return;
    }
    CDuiString s;
    if (s.Format(fmt, args...)) {
        OutputDebugString(std::wstring_view(s.str()));
    } else {
        OutputDebugString(std::wstring_view(fmt.c_str()));
    }
}

// Narrow-literal convenience: DebugPrintf("...") for texts without placeholders.
void DebugPrintf(const char* literalText);

// A sink that receives every diagnostic line even when KORVANE_DEBUG is not set (for tests).
// Returns an id for RemoveDebugSink.
int AddDebugSink(std::function<void(const std::string&)> sink);
void RemoveDebugSink(int id);

}  // namespace core
