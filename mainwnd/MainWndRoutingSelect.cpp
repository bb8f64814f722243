// The selection, value and drag routing tables of the device pages: the keyboard's and the
// mouse's system settings (stored in the profile's "SystemStages", some also written to the
// device), the keyboard's dual functions, the mouse's resolution stages and settings pages, the
// option tab headers, the key page's modifier boxes, the recoil page and the headset's audio
// pages, and the row of tabs on each device page. Numbers taken from control names are checked
// against the model before they index or grow anything.
#include <string>

#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "mainwnd/MainWndRoutes.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIProgress.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkKeyboardDevice;
using devices::CQuenmarkMouseDevice;
using namespace routes;

namespace {

// The keyboard offers four polling rates and four repeat delays; the mouse five report rates.
constexpr int kKeyboardRateOptions = 4;
constexpr int kKeyboardRepeatDelays = 4;
constexpr int kMouseRateOptions = 5;

CQuenmarkKeyboardDevice* Keyboard(const Args& a) {
    return dynamic_cast<CQuenmarkKeyboardDevice*>(a.device);
}
CQuenmarkMouseDevice* Mouse(const Args& a) {
    return dynamic_cast<CQuenmarkMouseDevice*>(a.device);
}

// Changes the keyboard's system stages and stores them whole; then saves (and writes).
template <typename Edit>
void KeyboardStages(const Args& a, bool write, Edit edit) {
    CQuenmarkKeyboardDevice* kb = Keyboard(a);
    if (kb == nullptr) {
        return;
    }
    KeyboardSystemSettings s = kb->GetSystemStages();
    edit(*kb, s);
    kb->SetSystemStages(s);
    if (write) {
        CMainWnd::SaveAndWriteSettings(kb);
    } else {
        kb->SaveProfile();
    }
}

template <typename Edit>
void MouseStages(const Args& a, bool write, Edit edit) {
    CQuenmarkMouseDevice* ms = Mouse(a);
    if (ms == nullptr) {
        return;
    }
    MouseSystemSettings s = ms->GetSystemStages();
    edit(*ms, s);
    ms->SetSystemStages(s);
    if (write) {
        CMainWnd::SaveAndWriteSettings(ms);
    } else {
        ms->SaveProfile();
    }
}

// One of the keyboard's four dual functions: picture bit, flag, and for the W key also the
// system stages' WFlag and a refresh of the pages.
void DualFunction(const Args& a, int bit, bool selected) {
    CQuenmarkKeyboardDevice* kb = Keyboard(a);
    if (kb == nullptr) {
        return;
    }
    kb->SetDualFunctionMaskBit(bit, selected);
    kb->ShowDualFunctionPicture(kb->GetDualFunctionMask());
    DualFunctionSettings d = kb->GetDualFunctionFlags();
    const WORD v = selected ? 1 : 0;
    switch (bit) {
        case 0:
            d.Key1ToF1 = v;
            break;
        case 1:
            d.KeyYToPrint = v;
            break;
        case 2:
            d.KeyWToLeft = v;
            break;
        default:
            d.AltRToLeft = v;
            break;
    }
    if (bit == 2) {
        KeyboardSystemSettings s = kb->GetSystemStages();
        s.WFlag = v;
        kb->SetSystemStages(s);
    }
    kb->SetDualFunctionFlags(d);
    CMainWnd::SaveAndWriteSettings(kb);
    if (bit == 2) {
        kb->RefreshDeviceUI();
    }
}

// Stage n of the mouse's resolution list (grown to n + 1 entries when shorter) takes a change;
// the list is stored whole. n is below the stages the mouse holds.
template <typename Edit>
void StoreStage(CQuenmarkMouseDevice& ms, int n, Edit edit) {
    std::vector<DpiStage> stages = ms.GetDpiStages();
    if (static_cast<int>(stages.size()) < n + 1) {
        stages.resize(static_cast<std::size_t>(n) + 1, DpiStage{});
    }
    edit(stages[static_cast<std::size_t>(n)]);
    ms.SetDpiStages(std::move(stages));
}

bool IsStage(int n) {
    return n >= 0 && n < devices::kMouseStages;
}

// The key page's layout flag and its pictures, then the tab.
void KeyLayoutTab(CMainWnd& w, const Args& a, int variant, int tab) {
    if (CQuenmarkKeyboardDevice* kb = Keyboard(a)) {
        kb->SetLayoutVariant(variant);
        kb->SelectKeyLayout();
        kb->RefreshKeyLabels();
    }
    w.OnOptionTabSelected(tab);
}

// A tab of the row on top of each device page: it acts once the user has selected it, and only
// on the current device's own page (the other pages are hidden, their tabs out of reach).
bool PageTabChosen(const Args& a) {
    auto* tab = a.msg.pSender != nullptr
                    ? static_cast<COptionUI*>(a.msg.pSender->GetInterface(L"Option"))
                    : nullptr;
    if (tab == nullptr || !tab->IsSelected() || a.device == nullptr) {
        return false;
    }
    for (CControlUI* c = tab; c != nullptr; c = c->GetParent()) {
        if (c == a.device) {
            return true;
        }
    }
    return false;
}

// The page tab of function group n: as the tab headers, with the keyboard's key pictures for
// the lighting (1) and key (2) groups.
template <int Group>
void PageTab(CMainWnd& w, const Args& a) {
    if (!PageTabChosen(a)) {
        return;
    }
    if constexpr (Group == 1 || Group == 2) {
        KeyLayoutTab(w, a, Group == 1 ? 1 : 0, Group);
    } else {
        w.OnOptionTabSelected(Group);
    }
}

void StageSliderReleased(CMainWnd&, const Args& a) {
    CQuenmarkMouseDevice* ms = Mouse(a);
    if (ms == nullptr || !IsStage(a.n)) {
        return;
    }
    const int v = ms->GetStageSliderValue(a.n);
    ms->UpdateStageSliders(a.n, v);
    StoreStage(*ms, a.n, [v](DpiStage& s) { s.StageDPIX = static_cast<WORD>(v); });
    CMainWnd::SaveAndWriteSettings(ms);
}

void StageEnabled(CMainWnd&, const Args& a) {
    CQuenmarkMouseDevice* ms = Mouse(a);
    if (ms == nullptr || !IsStage(a.n)) {
        return;
    }
    const int e = ms->IsStageEnabled(a.n);
    ms->UpdateStageLayout(a.n, e);
    StoreStage(*ms, a.n, [e](DpiStage& s) { s.StageActive = static_cast<BYTE>(e); });
    CMainWnd::SaveAndWriteSettings(ms);
}

void StageSelected(CMainWnd&, const Args& a) {
    CQuenmarkMouseDevice* ms = Mouse(a);
    if (ms == nullptr || !IsStage(a.n)) {
        return;
    }
    ms->UpdateStageSelection(a.n);
    for (int i = 0; i < devices::kMouseStages; ++i) {
        const int v = ms->GetStageSliderValue(i);
        ms->UpdateStageSliders(i, v);
        StoreStage(*ms, i, [v](DpiStage& s) { s.StageDPIX = static_cast<WORD>(v); });
    }
    CMainWnd::SaveAndWriteSettings(ms);
}

void PollingRate(CMainWnd&, const Args& a) {
    if (Mouse(a) != nullptr && a.n >= 0 && a.n < kMouseRateOptions) {
        MouseStages(a, true, [&a](CQuenmarkMouseDevice& ms, MouseSystemSettings& s) {
            ms.SetPollingRateOption(a.n);
            s.ReportRate = static_cast<WORD>(a.n);
        });
    } else if (Keyboard(a) != nullptr && a.n >= 0 && a.n < kKeyboardRateOptions) {
        // The options run from the highest rate down; the block holds the rate's code.
        KeyboardStages(a, true, [&a](CQuenmarkKeyboardDevice& kb, KeyboardSystemSettings& s) {
            kb.SetPollingRateOption(a.n);
            s.PollingRate = static_cast<WORD>(kKeyboardRateOptions - 1 - a.n);
        });
    }
}

void RepeatDelay(CMainWnd&, const Args& a) {
    if (a.n < 0 || a.n >= kKeyboardRepeatDelays) {
        return;
    }
    KeyboardStages(a, false, [&a](CQuenmarkKeyboardDevice& kb, KeyboardSystemSettings& s) {
        kb.SetRepeatDelayCheck(a.n);
        s.RepeatDelay = static_cast<WORD>(a.n);
    });
}

// Only the option's own setting: the lines per step stay as the profile holds them, also a
// number the slider can show only at its end.
void ScrollByPage(CMainWnd&, const Args& a) {
    MouseStages(a, false, [](CQuenmarkMouseDevice& ms, MouseSystemSettings& s) {
        s.ScorllPage = static_cast<WORD>(ms.IsScrollByPage());
    });
}

void ScrollSpeed(CMainWnd&, const Args& a) {
    MouseStages(a, false, [](CQuenmarkMouseDevice& ms, MouseSystemSettings& s) {
        const int speed = ms.GetScrollSpeed();
        ms.SetScrollControls(0, speed);
        s.WheelScorlllinse = static_cast<WORD>(speed);
        s.ScorllPage = 0;
    });
}

// The pointer precision lives in the mouse's system stages; the window hears the option's state.
void PointerPrecision(CMainWnd& w, const Args& a) {
    int on = 0;
    MouseStages(a, false, [&on](CQuenmarkMouseDevice& ms, MouseSystemSettings& s) {
        on = ms.IsPointerPrecisionOn();
        s.PointerPrecision = static_cast<WORD>(on);
    });
    w.OnPointerPrecisionCheck(on);
}

// The pointer speed is stored; the mouse settings' thread takes its value (2 v + 2).
void PointerSpeed(CMainWnd& w, const Args& a) {
    int v = 0;
    MouseStages(a, false, [&v](CQuenmarkMouseDevice& ms, MouseSystemSettings& s) {
        v = ms.GetPointerSpeed();
        s.MouseSpeed = static_cast<WORD>(v);
    });
    SetPointerSpeedByte(static_cast<BYTE>(2 * v + 2));
    w.StartShortThread(PointerSpeedThreadProc);
}

// While a resolution slider of the stand-alone resolution page moves, its edit follows.
void OrvikSliderMoving(CMainWnd& w, const Args& a) {
    auto* slider = dynamic_cast<CSliderUI*>(a.msg.pSender);
    const std::wstring editName = L"orvik_DPI_edit_" + std::to_wstring(a.n);
    CControlUI* edit = w.FindOnCurrentPage(editName.c_str());
    if (slider != nullptr && edit != nullptr) {
        edit->SetText(std::to_wstring(slider->GetValue()).c_str());
    }
}

void StageSliderMoving(CMainWnd&, const Args& a) {
    CQuenmarkMouseDevice* ms = Mouse(a);
    if (ms != nullptr && IsStage(a.n)) {
        ms->UpdateStageSliders(a.n, ms->GetStageSliderValue(a.n));
    }
}

}  // namespace

const std::vector<CMainWnd::Route>& CMainWnd::SelectRoutes() {
    // One row per line, so rows can be added where they belong.
    // clang-format off
    static const std::vector<Route> routes = {
        // Indexed names.
        Prefix(L"DPI_enable_check_", Device::Mouse, L"UpdateStageLayout", StageEnabled),
        Prefix(L"DPI_select_check_", Device::Mouse, L"UpdateStageSelection", StageSelected),
        Prefix(L"polling_rate_option_", Device::Any, L"SetPollingRateOption", PollingRate),
        Prefix(L"repeat_delay_check_", Device::Keyboard, L"SetRepeatDelayCheck", RepeatDelay),
        Prefix(L"mouse_device_seting_option_", Device::Any, L"OnMouseSettingOptionSelected", [](CMainWnd& w, const Args& a) { w.OnMouseSettingOptionSelected(a.n); }),
        Prefix(L"shoot_gun_op_", Device::Any, L"SelectShootGun", [](CMainWnd& w, const Args& a) { w.SelectShootGun(a.n); }),
        Prefix(L"bullet_op_", Device::Any, L"OnBulletOptionSelected", [](CMainWnd& w, const Args& a) { w.OnBulletOptionSelected(a.n); }),
        Prefix(L"magic_option_", Device::Any, L"OnHeadsetMagicVoiceSelect", [](CMainWnd& w, const Args& a) { w.OnHeadsetMagicVoiceSelect(a.n); }),
        Prefix(L"6533_eq_option_", Device::Any, L"OnHeadsetEqOptionSelected", [](CMainWnd& w, const Args& a) { w.OnHeadsetEqOptionSelected(a.n); }),
        Prefix(L"key_ComBox_check_", Device::Any, L"OnKeyComboCheck", [](CMainWnd& w, const Args& a) { w.OnKeyComboCheck(a.n); }),
        // Exact names.
        Exact(L"pointer_precision_check", Device::Mouse, L"IsPointerPrecisionOn", PointerPrecision),
        Exact(L"scrolls_page_check", Device::Mouse, L"IsScrollByPage", [](CMainWnd& w, const Args& a) { ScrollByPage(w, a); w.StartShortThread(OptionBusyThreadProc); }),
        Exact(L"winlockflag_option", Device::Keyboard, L"IsWinLockFlagSelected", [](CMainWnd&, const Args& a) { KeyboardStages(a, true, [](CQuenmarkKeyboardDevice& kb, KeyboardSystemSettings& s) { s.WinFlag = static_cast<WORD>(kb.IsWinLockFlagSelected()); }); }),
        Exact(L"wflag_option", Device::Keyboard, L"IsWFlagSelected", [](CMainWnd&, const Args& a) { if (auto* kb = Keyboard(a)) DualFunction(a, 2, kb->IsWFlagSelected() != 0); }),
        Exact(L"DualFunction_0", Device::Keyboard, L"IsDualFunctionSelected", [](CMainWnd&, const Args& a) { if (auto* kb = Keyboard(a)) DualFunction(a, 0, kb->IsDualFunctionSelected(0) != 0); }),
        Exact(L"DualFunction_1", Device::Keyboard, L"IsDualFunctionSelected", [](CMainWnd&, const Args& a) { if (auto* kb = Keyboard(a)) DualFunction(a, 1, kb->IsDualFunctionSelected(1) != 0); }),
        Exact(L"DualFunction_2", Device::Keyboard, L"IsDualFunctionSelected", [](CMainWnd&, const Args& a) { if (auto* kb = Keyboard(a)) DualFunction(a, 2, kb->IsDualFunctionSelected(2) != 0); }),
        Exact(L"DualFunction_3", Device::Keyboard, L"IsDualFunctionSelected", [](CMainWnd&, const Args& a) { if (auto* kb = Keyboard(a)) DualFunction(a, 3, kb->IsDualFunctionSelected(3) != 0); }),
        Exact(L"6flag_option", Device::Keyboard, L"IsKey6FlagSelected", [](CMainWnd&, const Args& a) { KeyboardStages(a, true, [](CQuenmarkKeyboardDevice& kb, KeyboardSystemSettings& s) { s.Key6Flag = static_cast<WORD>(kb.IsKey6FlagSelected()); }); }),
        Exact(L"deng_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args& a) { KeyLayoutTab(w, a, 1, 1); }),
        Exact(L"key_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args& a) { KeyLayoutTab(w, a, 0, 2); }),
        Exact(L"macro_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args&) { w.OnOptionTabSelected(3); }),
        Exact(L"system_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args&) { w.OnOptionTabSelected(4); }),
        Exact(L"cursor_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args&) { w.OnOptionTabSelected(5); }),
        Exact(L"6533_voice_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args&) { w.OnOptionTabSelected(6); }),
        Exact(L"magic_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args&) { w.OnOptionTabSelected(7); }),
        Exact(L"Virtual7.1_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args&) { w.OnOptionTabSelected(8); }),
        Exact(L"dual_function_Op_tab_top", Device::Any, L"OnOptionTabSelected", [](CMainWnd& w, const Args&) { w.OnOptionTabSelected(9); }),
        // The row of tabs on each device page, the one the user sees.
        Exact(L"deng_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<1>),
        Exact(L"key_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<2>),
        Exact(L"macro_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<3>),
        Exact(L"system_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<4>),
        Exact(L"cursor_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<5>),
        Exact(L"6533_voice_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<6>),
        Exact(L"magic_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<7>),
        Exact(L"Virtual7.1_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<8>),
        Exact(L"dual_function_Op_tab", Device::Any, L"OnOptionTabSelected", PageTab<9>),
        Exact(L"bullet_x_check", Device::Any, L"ToggleShootX", [](CMainWnd& w, const Args&) { w.ToggleShootX(); }),
        Exact(L"bullet_y_check", Device::Any, L"ToggleShootY", [](CMainWnd& w, const Args&) { w.ToggleShootY(); }),
        Exact(L"magic_enable_option", Device::Any, L"OnHeadsetMagicVoiceToggle", [](CMainWnd& w, const Args&) { w.OnHeadsetMagicVoiceToggle(); }),
        Exact(L"6533_MicIn_option", Device::Any, L"OnHeadsetMicInToggle", [](CMainWnd& w, const Args&) { w.OnHeadsetMicInToggle(); }),
        Exact(L"6533_MicMoniter_option", Device::Any, L"OnHeadsetMicMonitorToggle", [](CMainWnd& w, const Args&) { w.OnHeadsetMicMonitorToggle(); }),
    };
    // clang-format on
    return routes;
}

const std::vector<CMainWnd::Route>& CMainWnd::ValueRoutes() {
    // clang-format off
    static const std::vector<Route> routes = {
        // Indexed names.
        Prefix(L"DPI_slider_", Device::Mouse, L"UpdateStageSliders", StageSliderReleased),
        Prefix(L"6533_eq_hz_slider_", Device::Any, L"OnHeadsetEqBandChanged", [](CMainWnd& w, const Args& a) { w.OnHeadsetEqBandChanged(a.n); }),
        // Exact names.
        Exact(L"pointer_speed_slider", Device::Mouse, L"GetPointerSpeed", PointerSpeed),
        Exact(L"scroll_speed_slider", Device::Mouse, L"SetScrollControls", [](CMainWnd& w, const Args& a) { ScrollSpeed(w, a); w.StartShortThread(OptionBusyThreadProc); }),
        Exact(L"double_click_slider", Device::Mouse, L"GetDoubleClickSpeed", [](CMainWnd&, const Args& a) { MouseStages(a, false, [](CQuenmarkMouseDevice& ms, MouseSystemSettings& s) { s.DoubleClickTime = static_cast<WORD>(ms.GetDoubleClickSpeed()); }); }),
        Exact(L"repeat_rate_slider", Device::Keyboard, L"GetRepeatRate", [](CMainWnd&, const Args& a) { KeyboardStages(a, false, [](CQuenmarkKeyboardDevice& kb, KeyboardSystemSettings& s) { s.Repeat = static_cast<WORD>(kb.GetRepeatRate()); }); }),
        Exact(L"6533_MicIn_slider", Device::Any, L"OnHeadsetMicInLevelChanged", [](CMainWnd& w, const Args&) { w.OnHeadsetMicInLevelChanged(); }),
        Exact(L"6533_MicMoniter_slider", Device::Any, L"OnHeadsetMicMonitorLevelChanged", [](CMainWnd& w, const Args&) { w.OnHeadsetMicMonitorLevelChanged(); }),
    };
    // clang-format on
    return routes;
}

const std::vector<CMainWnd::Route>& CMainWnd::MoveValueRoutes() {
    // clang-format off
    static const std::vector<Route> routes = {
        Prefix(L"orvik_DPI_slider_", Device::Any, L"SetText", OrvikSliderMoving),
        Prefix(L"DPI_slider_", Device::Mouse, L"UpdateStageSliders", StageSliderMoving),
    };
    // clang-format on
    return routes;
}

}  // namespace mainwnd
