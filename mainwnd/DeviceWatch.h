// The device watch's reading of HID interface paths: each parser finds its marker without regard
// to case ("vid_", "pid_", "&mi_", "&col") and reads the hexadecimal number right behind it as 16
// bits; 0 when the marker is missing or no digit follows. The watch's period is here too.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/Types.h"

namespace mainwnd {

std::uint16_t ParseHidPathVid(std::wstring_view path);
std::uint16_t ParseHidPathPid(std::wstring_view path);
std::uint16_t ParseHidPathMi(std::wstring_view path);
std::uint16_t ParseHidPathCol(std::wstring_view path);

// The watch waits this long on its stop event before each pass, and this long after it.
inline constexpr DWORD kDeviceWatchWaitMs = 1;
inline constexpr DWORD kDeviceWatchSleepMs = 40;

}  // namespace mainwnd
