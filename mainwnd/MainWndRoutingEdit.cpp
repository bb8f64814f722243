// The edit, list and menu routing of the device pages: leaving an edit (the delay and resolution
// edits are checked there, the recoil page's edits saved), choosing an item of a key-page combo,
// a macro list, the profile combo or the headset's equaliser list, and the macro action menu's
// items.
#include <string>

#include "devices/QuenmarkMouseDevice.h"
#include "link/HookMessages.h"
#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWndRoutes.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIProgress.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkMouseDevice;
using devices::CQuenmarkUSBDevice;
using namespace routes;

namespace {

// A typed resolution of the stand-alone resolution page: clamped silently, shown, and given to
// the slider of the same number.
void OrvikEditLeft(CMainWnd& w, const Args& a) {
    CControlUI* edit = a.msg.pSender;
    long long v = 0;
    const std::wstring text = edit->GetText().str();
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i++] == L'-';
    }
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && v <= CMainWnd::kMaxOrvikDpi;
         ++i) {
        v = v * 10 + (text[i] - L'0');
    }
    if (negative) {
        v = -v;
    }
    const int clamped = static_cast<int>(
        v < CMainWnd::kMinOrvikDpi ? CMainWnd::kMinOrvikDpi
                                   : (v > CMainWnd::kMaxOrvikDpi ? CMainWnd::kMaxOrvikDpi : v));
    edit->SetText(std::to_wstring(clamped).c_str());
    const std::wstring sliderName = L"orvik_DPI_slider_" + std::to_wstring(a.n);
    if (auto* slider = dynamic_cast<CSliderUI*>(w.FindOnCurrentPage(sliderName.c_str()))) {
        slider->SetValue(clamped);
    }
}

// A typed resolution of a mouse stage: the index of that resolution goes to the stage.
void StageEditLeft(CMainWnd&, const Args& a) {
    auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(a.device);
    if (ms == nullptr || a.n < 0 || a.n >= devices::kMouseStages) {
        return;
    }
    const int v = ms->GetStageDpiIndex(a.n);
    ms->UpdateStageSliders(a.n, v);
    std::vector<DpiStage> stages = ms->GetDpiStages();
    if (static_cast<int>(stages.size()) < a.n + 1) {
        stages.resize(static_cast<std::size_t>(a.n) + 1, DpiStage{});
    }
    stages[static_cast<std::size_t>(a.n)].StageDPIX = static_cast<WORD>(v);
    ms->SetDpiStages(std::move(stages));
    CMainWnd::SaveAndWriteSettings(ms);
}

// The device whose page holds the control. A list selects its first macro while its page is
// built, before that device is the one shown: the selection belongs to the list's own device,
// whichever device the window shows when it is made.
CQuenmarkUSBDevice* OwnDevice(CControlUI* control) {
    for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        if (auto* device = dynamic_cast<CQuenmarkUSBDevice*>(c)) {
            return device;
        }
    }
    return nullptr;
}

// The macro page of the list's own device shows the macro selected in it.
void NameListSelected(CMainWnd&, const Args& a) {
    if (macro::CMacroControlUI* page = CMainWnd::MacroPageOf(OwnDevice(a.msg.pSender))) {
        page->ShowSelectedMacro();
    }
}

// The side list of a keyboard shows its selected macro, the macro page the same row; a mouse's
// macro page shows its own.
void LeftListSelected(CMainWnd&, const Args& a) {
    CQuenmarkUSBDevice* device = OwnDevice(a.msg.pSender);
    macro::CMacroControlUI* page = CMainWnd::MacroPageOf(device);
    if (page == nullptr) {
        return;
    }
    if (macro::CMacroControlLeftUI* left = CMainWnd::MacroLeftOf(device)) {
        page->SelectMacroByIndex(left->GetSelectedMacroIndex());
        left->ShowSelectedMacro();
    } else {
        page->ShowSelectedMacro();
    }
}

}  // namespace

const std::vector<CMainWnd::Route>& CMainWnd::KillFocusRoutes() {
    // One row per line, so rows can be added where they belong.
    // clang-format off
    static const std::vector<Route> routes = {
        // Indexed names.
        Prefix(L"orvik_DPI_edit_", Device::Any, L"SetText", OrvikEditLeft),
        Prefix(L"DPI_edit_", Device::Mouse, L"GetStageDpiIndex", StageEditLeft),
        // Exact names.
        Exact(L"keyset_keyboard_text_edit", Device::Any, L"WM_HOOK_CONTROL_MSG", [](CMainWnd& w, const Args&) { w.SendMessage(WM_HOOK_CONTROL_MSG, 0, 0); }),
        Exact(L"bullet_x_eidt", Device::Any, L"SaveShootBullet", [](CMainWnd& w, const Args&) { w.SaveShootBullet(); }),
        Exact(L"bullet_y_eidt", Device::Any, L"SaveShootBullet", [](CMainWnd& w, const Args&) { w.SaveShootBullet(); }),
        Exact(L"bullet_delay_eidt", Device::Any, L"SaveShootBullet", [](CMainWnd& w, const Args&) { w.SaveShootBullet(); }),
        Exact(L"macro_delay", Device::Any, L"SaveSelectedMacro", [](CMainWnd& w, const Args& a) { w.CheckMacroDelayEdit(a.msg.pSender); w.SaveSelectedMacro(0); }),
        Exact(L"macro_fixed_time_edit", Device::Any, L"CheckMacroDelayEdit", [](CMainWnd& w, const Args& a) { w.CheckMacroDelayEdit(a.msg.pSender); }),
    };
    // clang-format on
    return routes;
}

const std::vector<CMainWnd::Route>& CMainWnd::ItemSelectRoutes() {
    // clang-format off
    static const std::vector<Route> routes = {
        Exact(L"device_profile_combo", Device::Any, L"ScheduleSelectedProfile", [](CMainWnd& w, const Args&) { w.ScheduleSelectedProfile(); }),
        Exact(L"keyset_function_combo", Device::Any, L"OnKeySetComboSelected", [](CMainWnd& w, const Args&) { w.OnKeySetComboSelected(); }),
        Exact(L"keyset_macro_over_combo", Device::Any, L"UpdateKeySetPageState", [](CMainWnd& w, const Args&) { w.UpdateKeySetPageState(); }),
        Exact(L"macro_name_list", Device::Any, L"ShowSelectedMacro", NameListSelected),
        Exact(L"macro_name_list_left", Device::Any, L"ShowSelectedMacro", LeftListSelected),
        Exact(L"custom_eq_name_combo", Device::Any, L"OnHeadsetEqPresetSelected", [](CMainWnd& w, const Args&) { w.OnHeadsetEqPresetSelected(); }),
    };
    // clang-format on
    return routes;
}

// The macro action menu's items; true when the name was one of them.
bool CMainWnd::MacroMenuItem(const CDuiString& name) {
    struct Recording {
        const wchar_t* item;
        int delayMode;  // 0: the fixed-delay option decides (2 when set, else 1)
        int hookMode;
    };
    static const Recording kRecordings[] = {
        {L"redio_previous_record_time", 0, HOOK_KEY_KBMACROPREVIOUS},
        {L"redio_previous_constant_time", macro::MacroRecordTimeFixed, HOOK_KEY_KBMACROPREVIOUS},
        {L"redio_previous_ignore_time", macro::MacroRecordTimeNone, HOOK_KEY_KBMACROPREVIOUS},
        {L"redio_later_record_time", 0, HOOK_KEY_KBMACROLATER},
        {L"redio_later_constant_time", macro::MacroRecordTimeFixed, HOOK_KEY_KBMACROLATER},
        {L"redio_later_ignore_time", macro::MacroRecordTimeNone, HOOK_KEY_KBMACROLATER},
        {L"macro_action_edit", macro::MacroRecordTimeNone, HOOK_KEY_KBMACROSINGLE},
    };
    for (const Recording& r : kRecordings) {
        if (name.CompareNoCase(r.item) != 0) {
            continue;
        }
        int delay = r.delayMode;
        if (delay == 0) {
            macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice());
            if (page == nullptr) {
                return true;
            }
            delay = page->IsFixedDelayChecked() ? macro::MacroRecordTimeFixed
                                                : macro::MacroRecordTimeReal;
        }
        StartMacroRecording(delay, r.hookMode);
        return true;
    }
    using Insert = void (CMainWnd::*)();
    struct Button {
        const wchar_t* item;
        Insert first;
        Insert second;  // the release of a click; null for a single row
    };
    static const Button kButtons[] = {
        {L"left_down", &CMainWnd::InsertMacroLeftDown, nullptr},
        {L"left_up", &CMainWnd::InsertMacroLeftUp, nullptr},
        {L"left_click", &CMainWnd::InsertMacroLeftDown, &CMainWnd::InsertMacroLeftUp},
        {L"middle_down", &CMainWnd::InsertMacroMiddleDown, nullptr},
        {L"middle_up", &CMainWnd::InsertMacroMiddleUp, nullptr},
        {L"middle_click", &CMainWnd::InsertMacroMiddleDown, &CMainWnd::InsertMacroMiddleUp},
        {L"right_down", &CMainWnd::InsertMacroRightDown, nullptr},
        {L"right_up", &CMainWnd::InsertMacroRightUp, nullptr},
        {L"right_click", &CMainWnd::InsertMacroRightDown, &CMainWnd::InsertMacroRightUp},
        {L"forward_down", &CMainWnd::InsertMacroForwardDown, nullptr},
        {L"forward_up", &CMainWnd::InsertMacroForwardUp, nullptr},
        {L"forward_click", &CMainWnd::InsertMacroForwardDown, &CMainWnd::InsertMacroForwardUp},
        {L"back_down", &CMainWnd::InsertMacroBackDown, nullptr},
        {L"back_up", &CMainWnd::InsertMacroBackUp, nullptr},
        {L"back_click", &CMainWnd::InsertMacroBackDown, &CMainWnd::InsertMacroBackUp},
    };
    for (const Button& b : kButtons) {
        if (name.CompareNoCase(b.item) != 0) {
            continue;
        }
        (this->*b.first)();
        if (b.second != nullptr) {
            (this->*b.second)();
        }
        SaveSelectedMacro(0);
        return true;
    }
    return false;
}

}  // namespace mainwnd
