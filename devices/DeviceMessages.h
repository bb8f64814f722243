// The window messages a device object sends to its notify window (the main window), and the
// timer ids of the device-bar entry. The notify window answers 0x0D05 to 0x0D07 by calling back
// into the device named in wParam; the others are information only.
#pragma once

#include "platform/core/Types.h"

namespace devices {

// wParam the on-board profile number, lParam 0.
inline constexpr UINT WM_DEVICE_PROFILE_MSG = 0x0D00;
// wParam the power record's status byte (byte 4), lParam 0.
inline constexpr UINT WM_DEVICE_POWER_MSG = 0x0D01;
// Not sent by the device objects; kept so the range has no hole.
inline constexpr UINT WM_DEVICE_RESERVED_MSG = 0x0D02;
// Sent synchronously: wParam the device's row, lParam 1 linked (show the entry) or 0 (hide it).
inline constexpr UINT WM_DEVICE_LINK_MODE_MSG = 0x0D03;
// A keyboard's firmware report, sent when it first connects: wParam the product id, lParam the
// firmware version. The vendor is the reporting keyboard's own (the window asks the keyboard
// whose report it handles); the window queues the update decision, so a blocking send returns
// before any question is asked or program started.
inline constexpr UINT WM_DEVICE_FIRMWARE_MSG = 0x0D04;
// wParam the device, lParam a 16-bit notification code for the keyboard to act on.
inline constexpr UINT WM_DEVICE_NOTIFY_MSG = 0x0D05;
// wParam the device, lParam the preset colour index 0-16 (previewed while that keyboard is
// the current device).
inline constexpr UINT WM_DEVICE_PRESET_COLOR_MSG = 0x0D06;
// wParam the device, lParam 0x0800 (light off) or 0x0801 (light on); shown while that keyboard
// is the current device.
inline constexpr UINT WM_DEVICE_LIGHT_ENABLED_MSG = 0x0D07;
// Posted by a device-bar entry once its link check has the receiver's answer (or its time-out):
// wParam the device, lParam 1 linked, 0 not. The entry of a linked device is shown by then.
inline constexpr UINT WM_DEVICE_LINK_CHECKED_MSG = 0x0D08;
// Posted by a connection that could not give the device its whole profile
// (CQuenmarkUSBDevice::MendProfile): wParam the device, lParam by how many actions its macros are
// too large for the device's memory when that is why, else 0.
inline constexpr UINT WM_DEVICE_PROFILE_NOT_HELD_MSG = 0x0D09;

// Timers of the device-bar entry (all on the UI thread).
inline constexpr UINT TIMER_DEVICE_FRAME = 1000;       // light frame, 10 ms wired / 20 ms receiver
inline constexpr UINT TIMER_DEVICE_LINK_CHECK = 1001;  // link check and first connection
inline constexpr UINT TIMER_DEVICE_SYNC = 1002;        // re-read the settings after a notification
inline constexpr UINT TIMER_DEVICE_1003 = 1003;        // handed to the device; nothing arms it
inline constexpr UINT TIMER_DEVICE_1004 = 1004;        // likewise
inline constexpr UINT TIMER_DEVICE_STATUS = 1005;      // power poll every 5000 ms
inline constexpr UINT TIMER_RECEIVER_WATCH = 1007;     // receiver link watch every 1000 ms

}  // namespace devices
