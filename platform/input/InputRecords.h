// The records of a captured key or mouse event, and how a window message refers to one.
//
// A hook message carries its record by value inside this process: the sender publishes a copy
// of the record for as long as it delivers the message and puts a token in lParam. A handler
// copies the record out with GetKeyRecord or GetMouseRecord. An lParam that is not the token of
// a record being delivered right now (a stale value, or anything that did not come from the
// capture layer) finds nothing, so no handler ever follows a pointer it was handed.
#pragma once

#include "platform/core/Types.h"

namespace input {

// Flags of a key record (the low-level keyboard hook's meaning).
inline constexpr DWORD LLKHF_EXTENDED = 0x01;  // the key has the E0 prefix in scan-code set 1
inline constexpr DWORD LLKHF_ALTDOWN = 0x20;   // an Alt key is held
inline constexpr DWORD LLKHF_UP = 0x80;        // the key is being released

// One key event: the key's virtual-key code, its set-1 scan code (without the E0 prefix, which
// is bit 0 of flags), flags, the tick count when it happened and a value the sender may set.
struct KeyHookRecord {
    DWORD vkCode = 0;
    DWORD scanCode = 0;
    DWORD flags = 0;
    DWORD time = 0;
    std::uintptr_t extra = 0;
};

// One mouse event: the pointer in screen coordinates, the mouse data (for the X buttons the high
// word is the button, 1 back or 2 forward; for the wheel the high word is the signed distance),
// flags, tick count and a value the sender may set.
struct MouseHookRecord {
    POINT pt;
    DWORD mouseData = 0;
    DWORD flags = 0;
    DWORD time = 0;
    std::uintptr_t extra = 0;
};

// Copies the record published under lParam. False (and *out untouched) when lParam is not the
// token of a record of that kind being delivered now.
bool GetKeyRecord(LPARAM lParam, KeyHookRecord* out);
bool GetMouseRecord(LPARAM lParam, MouseHookRecord* out);

// Publishes a copy of a record for the lifetime of the scope; Param() is the lParam to send.
// Tokens are never reused within the process. Scopes may nest and may be used on any thread.
class KeyRecordScope {
public:
    explicit KeyRecordScope(const KeyHookRecord& record);
    ~KeyRecordScope();
    KeyRecordScope(const KeyRecordScope&) = delete;
    KeyRecordScope& operator=(const KeyRecordScope&) = delete;
    LPARAM Param() const { return token_; }

private:
    LPARAM token_;
};

class MouseRecordScope {
public:
    explicit MouseRecordScope(const MouseHookRecord& record);
    ~MouseRecordScope();
    MouseRecordScope(const MouseRecordScope&) = delete;
    MouseRecordScope& operator=(const MouseRecordScope&) = delete;
    LPARAM Param() const { return token_; }

private:
    LPARAM token_;
};

}  // namespace input
