// The routing of the device pages' notifications by the sender's name: the table walk, the
// handlers of each notification type, the option tabs, the wheel and the action menu, and the
// lookups that keep every action on the current device's own page.
#include <cwctype>
#include <string>

#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/HookMessages.h"
#include "link/JsonFileUtil.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkUSBDevice;

namespace {

// Rows built by ExactCase reach the == branch, so a name that differs only in letter case fails
// there. Rows from Exact and Prefix match regardless of case through CompareNoCase.
bool SameName(const CDuiString& a, const wchar_t* b, bool exactCase) {
    return exactCase ? a == b : a.CompareNoCase(b) == 0;
}

// Any passes even while no device is current, so its actions can receive a null device. Keyboard
// and Mouse need a current device that reports that kind. A value outside the three cases falls
// through to the final false.
bool DeviceFits(CMainWnd::RouteDevice need, CQuenmarkUSBDevice* device) {
    switch (need) {
        case CMainWnd::RouteDevice::Any:
            return true;
        case CMainWnd::RouteDevice::Keyboard:
            return device != nullptr && device->GetDeviceType() == HidKindKeyboard;
        case CMainWnd::RouteDevice::Mouse:
            return device != nullptr && device->GetDeviceType() == HidKindMouse;
    }
    return false;
}

}  // namespace

// Rows are tried in table order, and the first row whose name matches decides, so a later row with
// the same name is never reached. Prefix rows compare only the prefix that SplitIndexedName
// produced, and they match nothing when the name is not split. Exact rows compare the whole name.
// False means no row matched, including when the sender is null.
bool CMainWnd::RunRoutes(const std::vector<Route>& routes, TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return false;
    }
    const CDuiString name = msg.pSender->GetName();
    CDuiString prefix;
    int n = 0;
    const bool indexed = SplitIndexedName(name, prefix, n);
    for (const Route& r : routes) {
        const bool match = r.prefix ? indexed && SameName(prefix, r.name, r.exactCase)
                                    : SameName(name, r.name, r.exactCase);
        if (!match) {
            continue;
        }
        CQuenmarkUSBDevice* device = GetCurrentDevice();
        // A matched row whose device need is not met still returns true. The notification is
        // taken, the action is skipped and no later row is tried, for example idler_wheel clicked
        // while a mouse is current.
        if (!DeviceFits(r.device, device)) {
            return true;
        }
        // When onAction is set, it is given the row's member string before the action runs.
        if (onAction) {
            onAction(r.member);
        }
        // Exact rows get n = 0; only prefix rows pass on the index parsed from the sender's name.
        r.action(*this, RouteArgs{msg, device, r.prefix ? n : 0});
        return true;
    }
    return false;
}

void CMainWnd::OnSelectChanged(TNotifyUI& msg) {
    RunRoutes(SelectRoutes(), msg);
}

void CMainWnd::OnValueChanged(TNotifyUI& msg) {
    RunRoutes(ValueRoutes(), msg);
}

void CMainWnd::OnMoveValueChanged(TNotifyUI& msg) {
    RunRoutes(MoveValueRoutes(), msg);
}

// The rows run first, then the edit list is checked whether or not a row matched. So one of these
// edits can both run a row and store the key settings.
void CMainWnd::OnControlKillFocus(TNotifyUI& msg) {
    RunRoutes(KillFocusRoutes(), msg);
    // Independently of the rows: the key page's number edits store the assignment they build.
    static const wchar_t* const kKeyEdits[] = {
        L"keyset_mouseswing_num_edit",     L"keyset_mouseswing_delay_edit",
        L"keyset_mouseswing_speed_edit",   L"keyset_mousewheel_num_edit",
        L"keyset_mousewheel_delay_edit",   L"keyset_mousewheel_speed_edit",
        L"keyset_mousefire_interval_edit", L"keyset_mousefire_num_edit",
        L"keyset_macro_cycle_edit",
    };
    // A null sender gives an empty name, which matches no listed edit.
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    for (const wchar_t* edit : kKeyEdits) {
        if (name.CompareNoCase(edit) == 0) {
            if (onAction) {
                onAction(L"SaveKeySettings");
            }
            SaveKeySettings();
            return;
        }
    }
}

void CMainWnd::OnItemSelect(TNotifyUI& msg) {
    RunRoutes(ItemSelectRoutes(), msg);
    // After the rows (and after their own action): the key page's combos store the assignment.
    static const wchar_t* const kKeyCombos[] = {
        L"keyset_function_combo",   L"keyset_mousekey_combo", L"keyset_mouseswing_combo",
        L"keyset_mousewheel_combo", L"keyset_mousedpi_combo", L"keyset_media_combo",
        L"keyset_system_combo",     L"keyset_macro_combo",    L"keyset_macro_over_combo",
        L"keyset_gunkey_combo",     L"keyset_combokey_combo", L"keyset_extrakey_combo",
    };
    // As with the edits, a combo in this list stores the key settings even when a row has already
    // handled it.
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    for (const wchar_t* combo : kKeyCombos) {
        if (name.CompareNoCase(combo) == 0) {
            if (onAction) {
                onAction(L"SaveKeySettings");
            }
            SaveKeySettings();
            return;
        }
    }
}

// Only the key page's text edit sends WM_HOOK_CONTROL_MSG with wParam 1. SendMessage returns only
// after the window has handled it.
void CMainWnd::OnControlSetFocus(TNotifyUI& msg) {
    if (msg.pSender != nullptr &&
        msg.pSender->GetName().CompareNoCase(L"keyset_keyboard_text_edit") == 0) {
        SendMessage(WM_HOOK_CONTROL_MSG, 1, 0);
    }
}

void CMainWnd::OnItemActivate(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender->GetName().CompareNoCase(L"macro_action") == 0) {
        ShowMacroActionMenu(msg);
    }
}

void CMainWnd::ShowMacroActionMenu(TNotifyUI&) {
    // One menu object at a time: the earlier one (closed, or still open) goes first.
    m_macroMenu.reset();
    m_macroMenu = std::make_unique<CMenuWnd>();
    // The menu opens at where the cursor is at this moment, not at where the notification came
    // from, aligned by its left and top edges.
    const POINT pt = GetWindowBackend()->CursorPos();
    m_macroMenu->Init(nullptr, L"XML\\Menus\\macro_action_menu.xml", pt, &m_pm, nullptr,
                      eMenuAlignment_Left | eMenuAlignment_Top);
}

void CMainWnd::OnClickSelectEnd(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    const CDuiString name = msg.pSender->GetName();
    if (name.CompareNoCase(L"device_key_light") == 0) {
        OnKeyLightSelectionEnd(msg.pSender);
    } else if (name.CompareNoCase(L"mouse_device_key_light") == 0) {
        OnMouseKeyLightSelectionEnd(msg.pSender);
    }
}

LRESULT CMainWnd::OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = FALSE;
    // A delay being typed is committed (checked and saved) before the wheel scrolls its row away.
    CControlUI* focus = m_pm.GetFocus();
    // The name is compared exactly with ==, unlike the routes. Focus then moves to str_test when
    // the layout has that control, and is cleared otherwise.
    if (focus != nullptr && focus->GetName() == L"macro_delay") {
        if (CControlUI* sink = m_pm.FindControl(L"str_test")) {
            sink->SetFocus();
        } else {
            m_pm.SetFocus(nullptr);
        }
    }
    return WindowImplBase::OnMouseWheel(uMsg, wParam, lParam, bHandled);
}

// The function mode is set only while a device is current, but the tabs for n are shown either
// way.
void CMainWnd::OnOptionTabSelected(int n) {
    ClearKeyWriteResults();  // another function page is shown
    if (CQuenmarkUSBDevice* device = GetCurrentDevice()) {
        device->SetFunctionMode(n);
        core::DebugPrintf(L"function page %d of %s\n", n, device->GetModelName().GetData());
    }
    ShowOptionTabs(n);
}

// The search stays inside the current device's subtree, so a same-named control on another
// device's page is never returned. The result is null when no device is current.
CControlUI* CMainWnd::FindOnCurrentPage(const wchar_t* name) {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    return device != nullptr ? pages::FindInSubtree(device, name) : nullptr;
}

// The profile is saved before the settings are written to the device, together with the screen's
// width and height.
void CMainWnd::SaveAndWriteSettings(CQuenmarkUSBDevice* device) {
    if (device == nullptr) {
        return;
    }
    device->SaveProfile();
    device->WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight());
}

// True only when the box returns 1; any other result counts as a refusal.
bool CMainWnd::Ask(LPCTSTR key) {
    return pages::ShowMessageBox(m_hWnd, nullptr, key, pages::DialogDpiFor(&m_pm), 1,
                                 pages::kConfirmAndCancel) == 1;
}

void CMainWnd::Tell(LPCTSTR text, bool isKey) {
    pages::ShowMessageBox(m_hWnd, nullptr, text, pages::DialogDpiFor(&m_pm), isKey ? 1 : 0,
                          pages::kConfirmOnly);
}

// Parsing is lenient: leading spaces, one sign, then digits up to the first non-digit, so "12ms"
// reads 12 and "abc" reads 0. A value already within both ends leaves the edit untouched.
void CMainWnd::CheckMacroDelayEdit(CControlUI* edit) {
    if (edit == nullptr) {
        return;
    }
    // Text that is no number counts as 0; the delay travels as 16 bits, so it stays within both
    // ends.
    const std::wstring text = edit->GetText().str();
    long long v = 0;
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        // Capping at kMaxMacroDelay+1 keeps a long digit string from overflowing long long while
        // still counting as too large. A leading minus then makes that cap negative.
        if (v > kMaxMacroDelay) {
            v = kMaxMacroDelay + 1LL;  // anything above the top is simply too large
        }
    }
    if (negative) {
        v = -v;
    }
    if (v >= g_MinMacroDelay && v <= kMaxMacroDelay) {
        return;
    }
    // Out of range, the message comes first, then the edit gets the nearer end. Below
    // g_MinMacroDelay it becomes that minimum; anything else becomes kMaxMacroDelay, so
    // "99999999999" ends as kMaxMacroDelay.
    Tell(L"message_text_34");
    const long long corrected = v < g_MinMacroDelay ? g_MinMacroDelay : kMaxMacroDelay;
    edit->SetText(std::to_wstring(corrected).c_str());
}

}  // namespace mainwnd
