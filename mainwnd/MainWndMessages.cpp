// The main window's message contract (in its fixed order, behind the power gate), its timers,
// the routing of skin notifications and the title bar's clicks.
#include <algorithm>
#include <cstring>

#include "devices/QuenmarkKeyboardDevice.h"
#include "link/HookMessages.h"
#include "macro/MacroControls.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/SkinSetup.h"
#include "pages/MsgWnd.h"
#include "pages/PageControls.h"
#include "platform/core/Debug.h"
#include "platform/core/SaveRefusals.h"
#include "platform/ui/UIMenu.h"

namespace mainwnd {

using namespace DuiLib;

namespace {

// Resume notices other than the automatic one also reopen the gate.
constexpr WPARAM kPbtResumeSuspend = 0x0007;
constexpr WPARAM kPbtResumeCritical = 0x0006;

bool IsHookMessage(UINT m) {
    for (UINT id : g_HookMessageIds) {
        if (id != 0 && id == m) {
            return true;
        }
    }
    return false;
}

bool IsGameMessage(UINT m) {
    return m != 0 && (m == Game_Start || m == Game_End || m == Game_Kill || m == Game_Death);
}

}  // namespace

LRESULT CMainWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    m_tray.DeleteTrayIcon();
    bHandled = FALSE;
    return 0;
}

LRESULT CMainWnd::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    return 0;
}

LRESULT CMainWnd::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT CMainWnd::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT CMainWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Each message is one action: the devices it talks to wait for one command time-out each.
    CHidCommandChannel::Operation action;
    // 1 to 3: activation and the pointer entering or leaving feed the devices' active flag.
    if (uMsg == WM_ACTIVATE) {
        m_windowActive = m_active = (wParam & 0xFFFF) != 0;
        SetActiveOnAllDevices(m_active);
        bHandled = FALSE;
        return 0;
    }
    if (uMsg == WM_MOUSELEAVE || uMsg == WM_MOUSEHOVER) {
        core::DebugPrintf(uMsg == WM_MOUSELEAVE ? "鼠标移出\n" : "鼠标移入\n");
        if (!m_windowActive) {
            m_active = uMsg == WM_MOUSEHOVER;
            SetActiveOnAllDevices(m_active);
        }
        bHandled = FALSE;
        return 0;
    }
    // 4: messages of other programs and of the program's second copy.
    if (uMsg != 0 && uMsg == WM_BRING_TO_FRONT_MSG) {
        core::DebugPrintf(L"软件标示 %d，%x %x\n", static_cast<int>(uMsg),
                          static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
        BringToFront(static_cast<int>(lParam));
        bHandled = FALSE;
        return 0;
    }
    if (uMsg != 0 && uMsg == WM_LIGHT_CONTROL_REQUEST_MSG) {
        if (wParam == 1) {
            if (lParam == 0 || lParam == 1) {
                m_lightingControl = lParam == 1;
                if (CControlUI* status = m_pm.FindControl(L"control_light_status")) {
                    status->SetText(m_lightingControl ? L"light_control_on" : L"light_control_off");
                }
            }
            SetLightingOnAllDevices(m_lightingControl);
        }
        bHandled = FALSE;
        return 0;
    }
    if (uMsg != 0 && uMsg == WM_UPDATE_PROGRESS_MSG) {
        m_settings.RelayUpdateProgress(wParam, lParam);
        bHandled = FALSE;
        return 0;
    }
    if (uMsg != 0 && uMsg == WM_WORKTOOL_QUERY_MSG) {
        ReplyToWorkTool();
        bHandled = FALSE;
        return 0;
    }
    // 5: the end of the window.
    if (uMsg == WM_DESTROY) {
        core::DebugPrintf("退出测试\n");
        core::SetSaveRefusalListener(nullptr);
        StopWorkerThreads();
        DestroyAllDevicePages();
        PostQuitMessage(0);
        bHandled = TRUE;
        return 0;
    }
    // 6: suspend closes the gate, any resume opens it.
    if (uMsg == WM_POWERBROADCAST) {
        if (wParam == PBT_APMSUSPEND) {
            m_powerGateOpen = false;
            SetLightingOnAllDevices(false);
        } else if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == kPbtResumeSuspend ||
                   wParam == kPbtResumeCritical) {
            m_powerGateOpen = true;
            SetLightingOnAllDevices(m_lightingControl);
        }
        bHandled = FALSE;
        return 0;
    }
    // Devices that come and go while the system sleeps, and the menu (its "exit" above all),
    // are never held back: a dropped arrival or removal would leave a device half attached.
    if (uMsg == WM_DEVICE_ARRIVED_MSG || uMsg == WM_DEVICE_REMOVED_MSG ||
        uMsg == WM_DEVICE_WATCH_FIRST_PASS_MSG || uMsg == WM_DEVICE_LINK_CHECKED_MSG ||
        uMsg == WM_MENU_COMMAND_MSG || uMsg == WM_SAVE_REFUSED_MSG) {
        DispatchPrivate(uMsg, wParam, lParam, bHandled);
        return 0;
    }
    // 7: the gate.
    if (!m_powerGateOpen) {
        return 0;
    }
    // 8: hook and game messages: a captured key goes to the key page, recorded events to the
    // current device's macro page.
    if (IsGameMessage(uMsg)) {
        OnGameEvent(static_cast<int>(wParam), static_cast<int>(lParam));
        bHandled = FALSE;
        return 0;
    }
    if (IsHookMessage(uMsg)) {
        if (uMsg == WM_HOOK_KEY_MSMACRO_MSG) {
            core::DebugPrintf("WM_HOOK_KEY_MSMACRO\n");
        }
        using Handler = void (CMainWnd::*)(WPARAM, LPARAM);
        const struct {
            UINT id;
            Handler handler;
        } hooks[] = {
            {WM_HOOK_KEY_SINGLEKEY_MSG, &CMainWnd::OnHookSingleKey},
            {WM_HOOK_KEY_KBMACRO_MSG, &CMainWnd::OnHookKbMacro},
            {WM_HOOK_KEY_KBMACROLATER_MSG, &CMainWnd::OnHookKbMacroLater},
            {WM_HOOK_KEY_KBMACROPREVIOUS_MSG, &CMainWnd::OnHookKbMacroPrevious},
            {WM_HOOK_KEY_KBMACROSINGLE_MSG, &CMainWnd::OnHookKbMacroSingle},
            {WM_HOOK_KEY_MSMACRO_MSG, &CMainWnd::OnHookMsMacro},
            {WM_HOOK_KEY_MSMACROLATER_MSG, &CMainWnd::OnHookMsMacroLater},
            {WM_HOOK_KEY_MSMACROPREVIOUS_MSG, &CMainWnd::OnHookMsMacroPrevious},
            {WM_HOOK_KEY_MSMACROSINGLE_MSG, &CMainWnd::OnHookMsMacroSingle},
        };
        for (const auto& h : hooks) {
            if (h.id != 0 && h.id == uMsg) {
                (this->*h.handler)(wParam, lParam);
                break;
            }
        }
        bHandled = FALSE;
        return 0;
    }
    // 9: the dispatch by id.
    DispatchPrivate(uMsg, wParam, lParam, bHandled);
    return 0;
}

void CMainWnd::DispatchPrivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = FALSE;
    switch (uMsg) {
        case WM_LANGUAGE_CHANGED_MSG:
            OnLanguageMessage(static_cast<int>(wParam), true);
            break;
        case WM_SET_LANGUAGE_MSG:
            OnLanguageMessage(static_cast<int>(wParam), false);
            break;
        case WM_DPICHANGED: {
            m_pm.SetDPI(static_cast<int>(wParam & 0xFFFF));
            m_pm.ResetDPIAssets();
            if (const RECT* r = reinterpret_cast<const RECT*>(lParam)) {
                MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top);
            }
            CenterWindow();
            if (CControlUI* root = m_pm.GetRoot()) {
                root->NeedUpdate();
            }
            core::DebugPrintf("界面 DPI 发生变化\n");
            break;
        }
        case WM_DISPLAYCHANGE:
            core::DebugPrintf("显示器分辨率发生变化\n");
            m_displayChangeRefit = true;
            OnDisplayChange(wParam, lParam);
            break;
        case WM_TIMER:
            OnTimer(uMsg, wParam, lParam, bHandled);
            break;
        case WM_TRAY_ICON_MSG:
            if (lParam == WM_LBUTTONUP) {
                ToggleFromTray();
            } else if (lParam == WM_RBUTTONUP) {
                SetTimer(m_hWnd, TIMER_TRAY_MENU, 10);
            }
            break;
        case WM_HOOK_CONTROL_MSG:
            if (wParam == 1) {
                m_hookActive = m_hook.Install(1, m_hWnd, 1, 1) != 0;
            } else if (wParam == 0) {
                m_hook.Uninstall();
                m_hookActive = false;
            }
            break;
        case WM_MENU_COMMAND_MSG: {
            // The record belongs to the menu and lives while this runs; only its texts are kept.
            if (const auto* cmd = reinterpret_cast<const MenuCmd*>(lParam)) {
                const CDuiString name(std::wstring(cmd->szName, wcsnlen(cmd->szName, 256)));
                if (name == L"exit") {
                    Exit();
                } else {
                    OnMenuCommand(name);
                }
            }
            bHandled = TRUE;
            break;
        }
        case WM_SHOW_SETTING_PROGRESS_MSG:
            if (CControlUI* c = m_pm.FindControl(L"setting_progress")) {
                c->SetVisible(true);
            }
            break;
        case WM_SHOW_SETTINGS_MSG:
            ShowSettingsWindow(true);
            break;
        case WM_DEVICE_FIRMWARE_MSG:
            OnFirmwareMessage(wParam, lParam);
            break;
        case WM_UPDATE_IS_LATEST_MSG:
            if (auto* set = dynamic_cast<CButtonUI*>(m_setBtn)) {
                set->SetForeImage(L"");
            }
            break;
        case WM_SHOW_DUAL_FUNCTION_TAB_MSG:
            if (CControlUI* c = m_pm.FindControl(L"dual_function_Op_tab_top")) {
                c->SetVisible(true);
            }
            break;
        case WM_COPYDATA:
            ReceiveCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            break;
        case WM_DEVICE_ARRIVED_MSG:
            OnDeviceInterfaceArrived(wParam, lParam);
            bHandled = TRUE;
            break;
        case WM_DEVICE_REMOVED_MSG:
            OnDeviceInterfaceRemoved(wParam, lParam);
            bHandled = TRUE;
            break;
        case WM_DEVICE_LINK_MODE_MSG:
            OnDeviceLinkModeChanged(wParam, lParam);
            bHandled = TRUE;
            break;
        case WM_DEVICE_WATCH_FIRST_PASS_MSG:
            OnFirstWatchPass();
            bHandled = TRUE;
            break;
        case WM_SAVE_REFUSED_MSG:
            TellRefusedSaves();
            bHandled = TRUE;
            break;
        case WM_DEVICE_LINK_CHECKED_MSG:
            // Posted: the device is only compared, never called; it may have gone since.
            OnLinkAnswered(reinterpret_cast<const devices::CQuenmarkUSBDevice*>(wParam));
            bHandled = TRUE;
            break;
        case WM_DEVICE_PROFILE_NOT_HELD_MSG:
            OnProfileNotHeld(wParam, lParam);
            bHandled = TRUE;
            break;
        case WM_DEVICE_NOTIFY_MSG:
        case WM_DEVICE_PRESET_COLOR_MSG:
        case WM_DEVICE_LIGHT_ENABLED_MSG:
            OnKeyboardNotice(uMsg, wParam, lParam);
            break;
        default:
            // Device arrival and removal, link mode, firmware, settings and the copy-data blocks
            // are answered by the device bar, the update service and the audio light.
            break;
    }
}

void CMainWnd::OnKeyboardNotice(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // wParam names a device object: only one of the window's own is acted on, never a value
    // taken on trust (the message may have been posted just before the device went).
    if (!IsKnownDevice(wParam)) {
        return;
    }
    auto* sender = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(
        reinterpret_cast<devices::CQuenmarkUSBDevice*>(wParam));
    if (sender == nullptr) {
        return;
    }
    if (uMsg == WM_DEVICE_NOTIFY_MSG) {
        // Profile-slot switches and key presses made on the keyboard itself.
        sender->OnDeviceNotifyCode(static_cast<WORD>(lParam & 0xFFFF));
        return;
    }
    // A preview or a light switch shows on the page of the keyboard it came from, and only
    // while that page is the one shown: another keyboard's picture is never touched.
    if (GetCurrentDevice() != sender) {
        return;
    }
    if (uMsg == WM_DEVICE_PRESET_COLOR_MSG) {
        sender->PreviewPresetColor(static_cast<BYTE>(lParam & 0xFF));
    } else {
        sender->SetDeviceLightEnabled((lParam & 0xFFFF) == 0x0801 ? 1 : 0);
    }
}

void CMainWnd::ReceiveCopyData(const COPYDATASTRUCT* block) {
    if (block == nullptr || block->cbData == 0 || block->lpData == nullptr) {
        return;
    }
    // A block longer than the buffer is cut to it; a shorter one leaves the rest zero.
    auto take = [block](auto& buffer) {
        const std::size_t bytes = sizeof(buffer);
        const std::size_t n = std::min<std::size_t>(block->cbData, bytes);
        std::memset(buffer.data(), 0, bytes);
        std::memcpy(buffer.data(), block->lpData, n);
    };
    if (block->dwData == 1) {
        take(m_audioSamples);
        OnAudioSpectrum();
    } else if (block->dwData == 2) {
        take(m_copyValues);
        ForwardCopyDataBlock();
    }
}

LRESULT CMainWnd::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    switch (wParam) {
        case TIMER_DPI_REFIT:
            KillTimer(m_hWnd, TIMER_DPI_REFIT);
            AdjustWindowDpi();
            InvalidateWindow(m_hWnd);
            break;
        case TIMER_BAR_HOLD_LIMIT:
            ReleaseDeviceBar();
            break;
        case TIMER_TRAY_MENU:
            KillTimer(m_hWnd, TIMER_TRAY_MENU);
            ShowTrayMenu();
            break;
        case TIMER_APPLY_PROFILE:
            KillTimer(m_hWnd, TIMER_APPLY_PROFILE);
            ApplySelectedProfile();
            break;
        case TIMER_GAME_EVENT:
            KillTimer(m_hWnd, TIMER_GAME_EVENT);
            RestoreLightAfterGameEvent();
            break;
        case TIMER_STOP_UPDATER:
        case TIMER_UPDATER_WATCH:
            // The launcher kills the timer first and arms the watch again while its program runs.
            if (m_launcher) {
                m_launcher->OnTimer(wParam);
            }
            break;
        default:
            break;
    }
    return 0;
}

void CMainWnd::Exit() {
    m_exiting = true;
    // A message box runs a loop of its own: the end posted while it is open would end that loop
    // only, and the program would go on without its window. Each box closes first, as cancelled.
    std::vector<HWND> boxes;
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        if (dynamic_cast<pages::CMsgWnd*>(CWindowWnd::FromHandle(pm->GetPaintWindow()))) {
            boxes.push_back(pm->GetPaintWindow());
        }
    }
    for (HWND box : boxes) {
        if (msg::IsWindow(box)) {
            msg::SendMessage(box, WM_CLOSE, 0, 0);
        }
    }
    CloseOwnedWindows();
    Close(0);
}

void CMainWnd::OnMenuCommand(const CDuiString& name) {
    if (MacroMenuItem(name)) {
        return;
    }
    if (name == L"about_menu") {
        ShowAboutWindow();
    } else if (name == L"setwnd_menu") {
        ShowSettingsWindow(true);
    }
}

// ---- notifications ----

const std::vector<CMainWnd::NotifyRoute>& CMainWnd::NotifyRoutes() {
    static const std::vector<NotifyRoute> routes = {
        {L"windowinit", L"OnWindowInit", true},
        {L"windowsize", L"OnWindowSize", true},
        {L"colorchanged", L"OnColorChanged", true},
        {L"click", L"OnControlClick", true},
        {L"msleave", L"OnMouseLeaveControl", true},
        {L"msenter", L"OnMouseEnterControl", true},
        {L"selectchanged", L"OnSelectChanged", true},
        {L"valuechanged", L"OnValueChanged", true},
        {L"movevaluechanged", L"OnMoveValueChanged", true},
        {L"itemselect", L"OnItemSelect", true},
        {L"itemclick", L"OnItemClick", true},
        {L"textchanged", L"OnItemClick", true},
        {L"click_wpremove", L"", false},
        {L"click_wpadd", L"", true},
        {L"click_wpedit", L"", false},
        {L"click_wpselect", L"", true},
        {L"killfocus", L"OnControlKillFocus", true},
        {L"click_select_end", L"OnClickSelectEnd", true},
    };
    return routes;
}

void CMainWnd::Notify(TNotifyUI& msg) {
    // A click, a choice or a value is one user action: however slowly a device answers, the
    // action waits on it for one command time-out in all.
    CHidCommandChannel::Operation action;
    const CDuiString sender = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (msg.sType.CompareNoCase(L"timer") != 0) {
        core::OutputDebugString(msg.sType.str() + L"\n");
        core::OutputDebugString(sender.str() + L"\n");
    }
    // The lighting actions' rows (light sync, lighting page, audio light, lighting switch).
    RouteLightingNotify(msg);
    bool toBase = true;
    for (const NotifyRoute& route : NotifyRoutes()) {
        if (msg.sType != route.type) {
            continue;
        }
        toBase = route.toBase;
        const std::wstring_view handler = route.handler;
        if (handler == L"OnWindowInit") {
            OnWindowInit();
        } else if (handler == L"OnWindowSize") {
            OnWindowSize(msg.pSender);
        } else if (handler == L"OnControlClick") {
            OnControlClick(msg);
        } else if (handler == L"OnSelectChanged" && sender == L"device_select") {
            OnDeviceOptionSelected();
        } else if (handler == L"OnSelectChanged") {
            OnSelectChanged(msg);
        } else if (handler == L"OnValueChanged") {
            OnValueChanged(msg);
        } else if (handler == L"OnMoveValueChanged") {
            OnMoveValueChanged(msg);
        } else if (handler == L"OnItemSelect") {
            OnItemSelect(msg);
        } else if (handler == L"OnControlKillFocus") {
            OnControlKillFocus(msg);
        } else if (handler == L"OnClickSelectEnd") {
            OnClickSelectEnd(msg);
        }
        // Tests follow the dispatch here.
        if (onRoute) {
            onRoute(route.handler, msg);
        }
        break;
    }
    if (toBase) {
        WindowImplBase::Notify(msg);
    }
}

CControlUI* CMainWnd::CreateControl(LPCTSTR pstrClass) {
    if (CControlUI* device = CreateDeviceControl(pstrClass)) {
        return device;
    }
    if (CControlUI* page = pages::CreatePageControl(pstrClass, &m_pm)) {
        return page;
    }
    return macro::CreateMacroControl(pstrClass, &m_pm);
}

void CMainWnd::OnClick(TNotifyUI& msg) {
    // The close button hides the window (OnControlClick); the base must never close it.
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"closebtn") {
        return;
    }
    WindowImplBase::OnClick(msg);
}

void CMainWnd::PutAway() {
    CloseOwnedWindows();
    SetStatusPollPausedOnAllDevices(1);
    if (HasTrayIcon()) {
        DuiLib::ShowWindow(m_hWnd, SW_HIDE);
    } else {
        // Without a tray entry a hidden window could not be brought back.
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
}

LRESULT CMainWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam != VK_ESCAPE) {
        return FALSE;
    }
    // Escape closes the innermost thing open, one at a time. (An open list or menu is a window of
    // its own and takes Escape before it gets here.) The typing in an edit ends first: the edit
    // keeps its text, which it hands on as a click elsewhere would.
    CControlUI* focus = m_pm.GetFocus();
    if (focus != nullptr && focus->GetInterface(L"Edit") != nullptr) {
        m_pm.SetFocus(nullptr);
        return TRUE;
    }
    if (CloseProfileRow()) {
        return TRUE;
    }
    // With nothing open it puts the window away as the close button does: the program lives on
    // in the tray and Escape never ends it.
    PutAway();
    return TRUE;
}

void CMainWnd::OnControlClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) {
        return;
    }
    const CDuiString name = sender->GetName();
    if (name == L"closebtn") {
        PutAway();
        return;
    }
    if (name == L"device_select_next") {
        SelectNextDevice();
        return;
    }
    if (name == L"device_select_prev") {
        SelectPreviousDevice();
        return;
    }
    if (name == L"nodevice_ok_btn") {
        if (HasTrayIcon()) {
            DuiLib::ShowWindow(m_hWnd, SW_HIDE);
        } else {
            // Without a tray entry a hidden window could not be brought back: it minimises, as
            // the close button does.
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        }
        return;
    }
    if (sender == m_minBtn) {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (sender == m_maxBtn) {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (sender == m_restoreBtn) {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (sender == m_skinBtn) {
        new CSkinFrame(m_hWnd, m_skinBtn);
    } else if (sender == m_setBtn) {
        ShowSettingsWindow(false);
    } else if (sender == m_menuBtn) {
        ShowMainMenu();
    } else {
        // The device pages' buttons.
        RunRoutes(ClickRoutes(), msg);
    }
}

}  // namespace mainwnd
