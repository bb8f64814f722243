// Messages with the user's other programs over sockets in the runtime folder: the production
// tool's model list, the audio companion's colour and commands, the six external values, game
// events and what other programs may ask of the window. Every send is bounded by a time-out.
#include <algorithm>
#include <utility>
#include <vector>

#include "link/HookMessages.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "pages/LightControlUI.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/msg/Message.h"

namespace mainwnd {

using devices::CQuenmarkUSBDevice;

namespace {

std::filesystem::path PeerSocket(const char* name) {
    return ipc::PeerPath(core::RuntimeDir(), name);
}

// The mode a game event may show: one of the device's light modes.
bool IsDeviceMode(CQuenmarkUSBDevice* d, int mode) {
    return mode >= 0 && mode < static_cast<int>(d->GetModeCodes().size());
}

// The messages other programs may send, with the window's message each becomes.
std::vector<std::pair<const wchar_t*, UINT>> AcceptedPeerMessages() {
    return {
        {kBringToFrontName, WM_BRING_TO_FRONT_MSG},
        {kUpdateProgressName, WM_UPDATE_PROGRESS_MSG},
        {kLightControlRequestName, WM_LIGHT_CONTROL_REQUEST_MSG},
        {kWorkToolQueryName, WM_WORKTOOL_QUERY_MSG},
        {L"Game_Start", Game_Start},
        {L"Game_End", Game_End},
        {L"Game_Kill", Game_Kill},
        {L"Game_Death", Game_Death},
    };
}

}  // namespace

ipc::Server::Names CMainWnd::PeerMessageNames() {
    ipc::Server::Names names;
    names.known.push_back(ipc::kCopyDataName);
    for (const auto& [text, id] : AcceptedPeerMessages()) {
        if (id != 0) {
            names.known.push_back(CDuiString(text).ToUtf8());
        }
    }
    // A second start asks again and again for the same thing: one request that waits does it.
    names.coalesced.push_back(CDuiString(kBringToFrontName).ToUtf8());
    return names;
}

void CMainWnd::DeliverPeerMessage(HWND hwnd, const ipc::Message& m) {
    if (m.name == ipc::kCopyDataName) {
        if (m.data.empty()) {
            return;
        }
        COPYDATASTRUCT block{};
        block.dwData = static_cast<decltype(block.dwData)>(m.lParam);
        block.cbData = static_cast<DWORD>(m.data.size());
        block.lpData = const_cast<std::uint8_t*>(m.data.data());
        msg::SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
        return;
    }
    // What other programs may send; the names compare as registered names do (ASCII case).
    const CDuiString name = CDuiString::FromUtf8(m.name);
    for (const auto& [text, id] : AcceptedPeerMessages()) {
        if (id != 0 && name.CompareNoCase(text) == 0) {
            msg::PostMessage(hwnd, id, static_cast<WPARAM>(m.wParam),
                             static_cast<LPARAM>(m.lParam));
            return;
        }
    }
    core::DebugPrintf(L"peer message %s ignored\n", name);
}

void CMainWnd::ReplyToWorkTool() {
    const std::filesystem::path tool = PeerSocket(kWorkToolName);
    if (!ipc::PeerPresent(tool)) {
        return;
    }
    m_peerSender.Post(tool, ipc::MakeCopyData(kCopyModelList, ModelListBlock()), kPeerTimeoutMs);
    core::DebugPrintf("model list posted to the work tool\n");
}

void CMainWnd::SendAudioLightData(AudioStyleInfo style) {
    // Looked up before each send: the companion may start or end at any time.
    const std::filesystem::path peer = PeerSocket(kAudioPeerName);
    if (!ipc::PeerPresent(peer)) {
        return;
    }
    m_peerSender.Post(peer, ipc::MakeCopyData(kCopyAudioColour, AudioColourBlock(style)),
                      kPeerTimeoutMs);
    core::DebugPrintf("2222222222\n");
}

void CMainWnd::SendAudioPeerCommand(int command, int value) {
    const std::filesystem::path peer = PeerSocket(kAudioPeerName);
    if (!ipc::PeerPresent(peer)) {
        return;
    }
    ipc::Message m;
    m.name = CDuiString(kAudioPeerCommandName).ToUtf8();
    m.wParam = static_cast<std::uint64_t>(command);
    m.lParam = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    m_peerSender.Post(peer, std::move(m), kPeerTimeoutMs);
}

void CMainWnd::NotifyAudioRecordPeer() {
    if (m_audioPeerNotified) {
        return;
    }
    m_audioPeerNotified = true;
    for (int command : {2, 4, 5}) {
        SendAudioPeerCommand(command, 0);
    }
}

CQuenmarkUSBDevice* CMainWnd::FirstOpenKeyboard() const {
    for (CQuenmarkUSBDevice* k : DevicesOf(kKeyboards)) {
        if (k->CommandChannel().IsOpen() != 0) {
            return k;
        }
    }
    return nullptr;
}

void CMainWnd::ForwardCopyDataBlock() {
    if (CQuenmarkUSBDevice* kb = FirstOpenKeyboard()) {
        kb->SetExternalColour(m_copyValues.data(), static_cast<int>(m_copyValues.size()));
    }
}

void CMainWnd::OnGameEvent(int wParam, int lParam) {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    if (d != nullptr && wParam >= 0 && wParam <= 2 && IsDeviceMode(d, lParam)) {
        // Another device's game mode ends before this one begins.
        if (m_gameEventDevice != nullptr && m_gameEventDevice != d) {
            RestoreLightAfterGameEvent();
        }
        d->CommandChannel().m_bLightSync.store(0);
        if (pages::CLightControlUI* page = d->GetLightPage()) {
            page->SetMode(lParam);
        }
        LightInfo info = d->GetLightInfo();
        // The first event of a burst remembers the mode to go back to.
        if (m_gameEventDevice != d) {
            int back = info.SelectItem;
            if (wParam == 0) {
                back = info.SelectItem == 0 || info.SelectItem > 20 ? 1 : info.SelectItem;
                info.OldLedmode = static_cast<BYTE>(back);
            }
            m_gameEventDevice = d;
            m_gameEventMode = back;
        }
        info.SelectItem = static_cast<BYTE>(lParam & 0xFF);
        CommitLight(d, info);
    }
    SetTimer(m_hWnd, TIMER_GAME_EVENT, 5000);
}

void CMainWnd::RestoreLightAfterGameEvent() {
    CQuenmarkUSBDevice* d = m_gameEventDevice;
    const int mode = m_gameEventMode;
    m_gameEventDevice = nullptr;
    m_gameEventMode = -1;
    if (d == nullptr || mode < 0 || !IsKnownDevice(reinterpret_cast<WPARAM>(d))) {
        return;
    }
    d->CommandChannel().m_bLightSync.store(0);
    LightInfo info = d->GetLightInfo();
    if (pages::CLightControlUI* page = d->GetLightPage()) {
        page->SetMode(mode);
    }
    info.SelectItem = static_cast<BYTE>(mode);
    CommitLight(d, info);
}

}  // namespace mainwnd
