// The device watch's reading of HID interface paths: each parser finds its marker without regard
// to case ("vid_", "pid_", "&mi_", "&col") and reads the hexadecimal number right behind it as 16
// bits; 0 when the marker is missing or no digit follows. The watch's pacing is here too.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/Types.h"

namespace mainwnd {

std::uint16_t ParseHidPathVid(std::wstring_view path);
std::uint16_t ParseHidPathPid(std::wstring_view path);
std::uint16_t ParseHidPathMi(std::wstring_view path);
std::uint16_t ParseHidPathCol(std::wstring_view path);

// Between passes the watch sleeps until the HID layer tells of interfaces coming or going, or for
// at most the idle time (a look that a missed event cannot delay for long). A listing that failed,
// an interface that could not be opened yet, or a layer that tells nothing brings the next look
// sooner.
inline constexpr DWORD kDeviceWatchIdleMs = 2000;
inline constexpr DWORD kDeviceWatchRetryMs = 250;

}  // namespace mainwnd
