// The window messages of the main window: the six registered by name (shared with other programs
// and with the program's own second copy), the private ids of the program's windows and devices,
// and the main window's timers.
#pragma once

#include "devices/DeviceMessages.h"
#include "pages/PageDefs.h"
#include "platform/core/Types.h"
#include "platform/msg/WinMessages.h"
#include "platform/ui/UIDefs.h"

namespace mainwnd {

// Registration names. The bring-to-front message is registered under the product name.
inline constexpr const wchar_t* kBringToFrontName = L"VANTREL Keyboards RQ";
inline constexpr const wchar_t* kUpdateProgressName = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
inline constexpr const wchar_t* kLightControlTakenName = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}";
inline constexpr const wchar_t* kLightControlRequestName =
    L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";
inline constexpr const wchar_t* kWorkToolQueryName = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
inline constexpr const wchar_t* kAudioPeerCommandName = L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}";

// The registered ids; 0 until registered. Written once at start-up, read on the UI thread.
extern UINT WM_BRING_TO_FRONT_MSG;
extern UINT WM_UPDATE_PROGRESS_MSG;
extern UINT WM_LIGHT_CONTROL_TAKEN_MSG;
extern UINT WM_LIGHT_CONTROL_REQUEST_MSG;
extern UINT WM_WORKTOOL_QUERY_MSG;
extern UINT WM_AUDIO_PEER_COMMAND_MSG;

// Registers the bring-to-front message; false when the id is not a registered one
// (outside 0xC000 to 0xFFFF).
bool RegisterBringToFrontMessage();
// Registers the five other messages, in their fixed order.
void RegisterProgramMessages();

// Private ids.
inline constexpr UINT WM_TRAY_ICON_MSG = 0x0401;
inline constexpr UINT WM_HOOK_CONTROL_MSG = 0x041E;
inline constexpr UINT WM_MENU_COMMAND_MSG = DuiLib::WM_MENUCLICK;  // 0x0479
inline constexpr UINT WM_SHOW_SETTING_PROGRESS_MSG = 0x0C00;
inline constexpr UINT WM_LANGUAGE_CHANGED_MSG = pages::WM_LANGUAGE_CHANGED_MSG;  // 0x0C11
inline constexpr UINT WM_DEVICE_ARRIVED_MSG = 0x0C12;
inline constexpr UINT WM_DEVICE_REMOVED_MSG = 0x0C13;
inline constexpr UINT WM_SHOW_SETTINGS_MSG = 0x0C15;
inline constexpr UINT WM_UPDATE_IS_LATEST_MSG = 0x0C16;
inline constexpr UINT WM_SET_LANGUAGE_MSG = 0x0C1A;
inline constexpr UINT WM_SHOW_DUAL_FUNCTION_TAB_MSG = 0x0C20;
// Posted by the device watch after its first pass, once that pass's arrivals are handled.
inline constexpr UINT WM_DEVICE_WATCH_FIRST_PASS_MSG = 0x0C21;
// Posted when a save of a file of the user's did not happen and the user has not been told yet.
inline constexpr UINT WM_SAVE_REFUSED_MSG = 0x0C22;
// The device objects' messages (0x0D00 to 0x0D09) are theirs.
using devices::WM_DEVICE_FIRMWARE_MSG;
using devices::WM_DEVICE_LIGHT_ENABLED_MSG;
using devices::WM_DEVICE_LINK_CHECKED_MSG;
using devices::WM_DEVICE_LINK_MODE_MSG;
using devices::WM_DEVICE_NOTIFY_MSG;
using devices::WM_DEVICE_POWER_MSG;
using devices::WM_DEVICE_PRESET_COLOR_MSG;
using devices::WM_DEVICE_PROFILE_NOT_HELD_MSG;
using devices::WM_DEVICE_PROFILE_MSG;

// Timers of the main window; each fires once unless its handler arms it again.
inline constexpr UINT_PTR TIMER_DPI_REFIT = 1011;
inline constexpr UINT_PTR TIMER_BAR_HOLD_LIMIT = 1013;
inline constexpr UINT_PTR TIMER_TRAY_MENU = 1032;
inline constexpr UINT_PTR TIMER_APPLY_PROFILE = 1055;
inline constexpr UINT_PTR TIMER_GAME_EVENT = 1066;
inline constexpr UINT_PTR TIMER_STOP_UPDATER = 1077;
inline constexpr UINT_PTR TIMER_UPDATER_WATCH = 1078;

// The icon id of the window and of the tray entry.
inline constexpr UINT kProgramIcon = 107;

}  // namespace mainwnd
