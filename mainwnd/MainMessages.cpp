/*
 * Holds the ids registered by name, each 0 until its registration runs; RegisterProgramMessages
 * must run before any of its five ids is compared with an incoming message.
 */
#include "mainwnd/MainMessages.h"

#include "platform/core/Debug.h"
#include "platform/msg/Message.h"

namespace mainwnd {

UINT WM_BRING_TO_FRONT_MSG = 0;
UINT WM_UPDATE_PROGRESS_MSG = 0;
UINT WM_LIGHT_CONTROL_TAKEN_MSG = 0;
UINT WM_LIGHT_CONTROL_REQUEST_MSG = 0;
UINT WM_WORKTOOL_QUERY_MSG = 0;
UINT WM_AUDIO_PEER_COMMAND_MSG = 0;

bool RegisterBringToFrontMessage() {
    WM_BRING_TO_FRONT_MSG = msg::RegisterWindowMessage(kBringToFrontName);
    core::DebugPrintf(L"软件标示：%d\n", static_cast<int>(WM_BRING_TO_FRONT_MSG));
    // A registered id lies in 0xC000 to 0xFFFF, so 0 or any id outside that range means the
    // registration failed.
    return WM_BRING_TO_FRONT_MSG >= 0xC000 && WM_BRING_TO_FRONT_MSG <= 0xFFFF;
}

void RegisterProgramMessages() {
    WM_UPDATE_PROGRESS_MSG = msg::RegisterWindowMessage(kUpdateProgressName);
    WM_LIGHT_CONTROL_TAKEN_MSG = msg::RegisterWindowMessage(kLightControlTakenName);
    WM_LIGHT_CONTROL_REQUEST_MSG = msg::RegisterWindowMessage(kLightControlRequestName);
    WM_WORKTOOL_QUERY_MSG = msg::RegisterWindowMessage(kWorkToolQueryName);
    WM_AUDIO_PEER_COMMAND_MSG = msg::RegisterWindowMessage(kAudioPeerCommandName);
}

}  // namespace mainwnd
