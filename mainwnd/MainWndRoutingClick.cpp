// The click routing table of the device pages' buttons: key picture, profile bar, key page, macro
// page, recoil page, headset equaliser, the stage colours, the desktop's input settings and the
// keyboard's scroll-wheel picture. The title bar, the device bar and the lighting buttons route
// in MainWndMessages.cpp, MainWndDeviceBar.cpp and MainWndLightingRoutes.cpp.
#include "devices/QuenmarkKeyboardDevice.h"
#include "mainwnd/MainWndRoutes.h"
#include "pages/DesktopRequests.h"
#include "pages/PageDefs.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkKeyboardDevice;
using namespace routes;

namespace {

// Null when no device is current or the device is not a CQuenmarkKeyboardDevice, so every caller
// checks the result before use.
CQuenmarkKeyboardDevice* Keyboard(const Args& a) {
    return dynamic_cast<CQuenmarkKeyboardDevice*>(a.device);
}

// A key of the picture: the function list offers macros again (a keyboard key may take one).
void KeyClicked(CMainWnd& w, const Args& a) {
    // The combo is looked up only on the current device's page. When the combo or its Combo
    // interface is missing, the item step is skipped but the key click still goes on.
    if (CControlUI* c = w.FindOnCurrentPage(L"keyset_function_combo")) {
        if (auto* combo = static_cast<CComboUI*>(c->GetInterface(L"Combo"))) {
            // Every item named key_set_macro is made visible, not only the first; nothing is
            // hidden here.
            for (int i = 0; i < combo->GetCount(); ++i) {
                // A null item is skipped.
                CControlUI* item = combo->GetItemAt(i);
                if (item != nullptr && item->GetName() == L"key_set_macro") {
                    item->SetVisible(true);
                }
            }
        }
    }
    // a.n is the index that RunRoutes parsed from the key_ name.
    w.OnKeyButtonClick(a.n);
}

// Acts only for a keyboard in function mode 2. Any other mode or device leaves both the picture
// and the key-set mode as they are.
void IdlerWheel(CMainWnd& w, const Args& a) {
    CQuenmarkKeyboardDevice* kb = Keyboard(a);
    // The row's Device::Keyboard check compared only the reported type, while this cast checks the
    // object's class. So a null result is handled here too.
    if (kb == nullptr || kb->GetFunctionMode() != 2) {
        return;
    }
    // The picture changes only when the control is found, while SetKeySetMode(1) runs whenever the
    // mode check passed.
    if (CControlUI* picture = w.FindOnCurrentPage(L"idler_wheel_function")) {
        picture->SetBkImage(L"file='common/blueprint_Kelpa_Kelpa.png'");
    }
    kb->SetKeySetMode(1);
}

// The wheel rows share item numbers: up and right pass 120, left and down 121, and the push 122.
void SelectWheelItem(const Args& a, int item) {
    // The wheel rows are Device::Keyboard, so RunRoutes has already required a device for them.
    // This check covers any other caller.
    if (a.device != nullptr) {
        a.device->SetSelectedItem(item);
    }
}

}  // namespace

// The table is built once on the first call and returned by reference for RunRoutes to walk in
// order, and the first matching row wins. Each row's third string is what onAction receives.
// Several buttons share one action, such as the device_, _btn1 and light_ profile buttons.
// Keyboard rows are taken without effect while another kind of device is current. A name that
// SplitIndexedName splits with prefix key_ is caught by the first row, so exact names starting
// with key_ reach their rows only when they are not split that way.
const std::vector<CMainWnd::Route>& CMainWnd::ClickRoutes() {
    // One row per line, so rows can be added where they belong.
    // clang-format off
    static const std::vector<Route> routes = {
        // Indexed names.
        Prefix(L"key_", Device::Any, L"OnKeyButtonClick", KeyClicked),
        Prefix(L"windowdeviceset_", Device::Any, L"ControlPanelThreadProc", [](CMainWnd& w, const Args& a) { w.StartControlPanel(a.n); }),
        Prefix(L"DPI_color_option_", Device::Any, L"ShowColorPicker", [](CMainWnd& w, const Args& a) { w.ShowColorPicker(a.n); }),
        // Exact names.
        Exact(L"default_btn", Device::Any, L"LoadDefaultProfileToDevice", [](CMainWnd& w, const Args&) { w.LoadDefaultProfileToDevice(); }),
        Exact(L"reset_repeat_btn", Device::Keyboard, L"ClearRepeatInput", [](CMainWnd&, const Args& a) { if (auto* kb = Keyboard(a)) kb->ClearRepeatInput(); }),
        Exact(L"idler_wheel", Device::Keyboard, L"SetKeySetMode", IdlerWheel),
        Exact(L"idler_wheel_push", Device::Keyboard, L"SetSelectedItem", [](CMainWnd&, const Args& a) { SelectWheelItem(a, 122); }),
        Exact(L"idler_wheel_right", Device::Keyboard, L"SetSelectedItem", [](CMainWnd&, const Args& a) { SelectWheelItem(a, 120); }),
        Exact(L"idler_wheel_up", Device::Keyboard, L"SetSelectedItem", [](CMainWnd&, const Args& a) { SelectWheelItem(a, 120); }),
        Exact(L"idler_wheel_left", Device::Keyboard, L"SetSelectedItem", [](CMainWnd&, const Args& a) { SelectWheelItem(a, 121); }),
        Exact(L"idler_wheel_down", Device::Keyboard, L"SetSelectedItem", [](CMainWnd&, const Args& a) { SelectWheelItem(a, 121); }),
        Exact(L"device_add_btn", Device::Any, L"AddProfile", [](CMainWnd& w, const Args&) { w.AddProfile(); }),
        Exact(L"light_add_btn", Device::Any, L"AddProfile", [](CMainWnd& w, const Args&) { w.AddProfile(); }),
        Exact(L"device_sub_btn", Device::Any, L"DeleteProfile", [](CMainWnd& w, const Args&) { w.DeleteProfile(); }),
        Exact(L"device_sub_btn1", Device::Any, L"DeleteProfile", [](CMainWnd& w, const Args&) { w.DeleteProfile(); }),
        Exact(L"light_sub_btn", Device::Any, L"DeleteProfile", [](CMainWnd& w, const Args&) { w.DeleteProfile(); }),
        Exact(L"device_export_btn", Device::Any, L"ExportProfile", [](CMainWnd& w, const Args&) { w.ExportProfile(); }),
        Exact(L"device_export_btn1", Device::Any, L"ExportProfile", [](CMainWnd& w, const Args&) { w.ExportProfile(); }),
        Exact(L"light_export_btn", Device::Any, L"ExportProfile", [](CMainWnd& w, const Args&) { w.ExportProfile(); }),
        Exact(L"device_import_btn", Device::Any, L"ImportProfile", [](CMainWnd& w, const Args&) { w.ImportProfile(); }),
        Exact(L"device_import_btn1", Device::Any, L"ImportProfile", [](CMainWnd& w, const Args&) { w.ImportProfile(); }),
        Exact(L"light_import_btn", Device::Any, L"ImportProfile", [](CMainWnd& w, const Args&) { w.ImportProfile(); }),
        Exact(L"device_copy_btn", Device::Any, L"CopyProfile", [](CMainWnd& w, const Args&) { w.CopyProfile(); }),
        Exact(L"device_copy_btn1", Device::Any, L"CopyProfile", [](CMainWnd& w, const Args&) { w.CopyProfile(); }),
        Exact(L"device_reset_btn", Device::Any, L"RestoreDeviceDefaults", [](CMainWnd& w, const Args&) { w.RestoreDeviceDefaults(); }),
        Exact(L"device_reset_btn1", Device::Any, L"RestoreDeviceDefaults", [](CMainWnd& w, const Args&) { w.RestoreDeviceDefaults(); }),
        Exact(L"device_profile_edit_save_btn", Device::Any, L"RenameProfile", [](CMainWnd& w, const Args&) { w.RenameProfile(); }),
        Exact(L"light_edit_btn", Device::Any, L"RenameProfile", [](CMainWnd& w, const Args&) { w.RenameProfile(); }),
        Exact(L"key_butt_keysave", Device::Any, L"SaveKeySettings", [](CMainWnd& w, const Args&) { w.SaveKeySettings(); }),
        Exact(L"key_butt_keydefalut", Device::Any, L"RestoreKeyAssignment", [](CMainWnd& w, const Args&) { w.RestoreKeyAssignment(); }),
        Exact(L"key_butt_keycancel", Device::Any, L"CancelKeyAssignment", [](CMainWnd& w, const Args&) { w.CancelKeyAssignment(); }),
        Exact(L"key_butt_prosave", Device::Any, L"WriteKeyPageToDevice", [](CMainWnd& w, const Args&) { w.WriteKeyPageToDevice(); }),
        Exact(L"macro_btn_starredio", Device::Any, L"OnStartMacroRecording", [](CMainWnd& w, const Args&) { w.OnStartMacroRecording(); }),
        Exact(L"macro_btn_stopredio", Device::Any, L"StopMacroRecording", [](CMainWnd& w, const Args&) { w.StopMacroRecording(); }),
        Exact(L"macro_btn_name_add", Device::Any, L"AddMacro", [](CMainWnd& w, const Args&) { w.AddMacro(); }),
        Exact(L"macro_btn_name_add_lift", Device::Any, L"AddMacro", [](CMainWnd& w, const Args&) { w.AddMacro(); }),
        Exact(L"macro_btn_name_sub", Device::Any, L"DeleteMacroEverywhere", [](CMainWnd& w, const Args&) { w.DeleteMacroEverywhere(); }),
        Exact(L"macro_btn_name_sub_lift", Device::Any, L"DeleteMacroEverywhere", [](CMainWnd& w, const Args&) { w.DeleteMacroEverywhere(); }),
        Exact(L"macro_btn_name_edit", Device::Any, L"RenameMacro", [](CMainWnd& w, const Args&) { w.RenameMacro(); }),
        Exact(L"macro_btn_name_edit_lift", Device::Any, L"RenameMacro", [](CMainWnd& w, const Args&) { w.RenameMacro(); w.SaveSelectedMacro(0); }),
        Exact(L"macro_btn_save", Device::Any, L"SaveSelectedMacro", [](CMainWnd& w, const Args&) { w.SaveSelectedMacro(0); }),
        Exact(L"macro_btn_cancel", Device::Any, L"CancelMacroEdit", [](CMainWnd& w, const Args&) { w.CancelMacroEdit(); }),
        Exact(L"macro_btn_export", Device::Any, L"ExportMacros", [](CMainWnd& w, const Args&) { w.ExportMacros(); }),
        Exact(L"macro_btn_export_lift", Device::Any, L"ExportMacros", [](CMainWnd& w, const Args&) { w.ExportMacros(); }),
        Exact(L"macro_btn_import", Device::Any, L"ImportMacros", [](CMainWnd& w, const Args&) { w.ImportMacros(); }),
        Exact(L"macro_btn_import_lift", Device::Any, L"ImportMacros", [](CMainWnd& w, const Args&) { w.ImportMacros(); }),
        Exact(L"macro_btn_up", Device::Any, L"MoveMacroActionUp", [](CMainWnd& w, const Args&) { w.MoveMacroActionUp(); }),
        Exact(L"macro_btn_down", Device::Any, L"MoveMacroActionDown", [](CMainWnd& w, const Args&) { w.MoveMacroActionDown(); }),
        Exact(L"macro_btn_uptop", Device::Any, L"MoveMacroActionToTop", [](CMainWnd& w, const Args&) { w.MoveMacroActionToTop(); }),
        Exact(L"macro_btn_downbottom", Device::Any, L"MoveMacroActionToBottom", [](CMainWnd& w, const Args&) { w.MoveMacroActionToBottom(); }),
        Exact(L"macro_btn_delete", Device::Any, L"DeleteMacroAction", [](CMainWnd& w, const Args&) { w.DeleteMacroAction(); }),
        Exact(L"macro_btn_deleteall", Device::Any, L"DeleteAllMacroActions", [](CMainWnd& w, const Args&) { w.DeleteAllMacroActions(); }),
        Exact(L"shootdate_save_btn", Device::Any, L"SaveShootData", [](CMainWnd& w, const Args&) { w.SaveShootData(); }),
        Exact(L"shootdate_reset_btn", Device::Any, L"ResetShootGun", [](CMainWnd& w, const Args&) { w.ResetShootGun(); }),
        Exact(L"shootdate_import_btn", Device::Any, L"ImportShootData", [](CMainWnd& w, const Args&) { w.ImportShootData(); }),
        Exact(L"shootdate_export_btn", Device::Any, L"ExportShootData", [](CMainWnd& w, const Args&) { w.ExportShootData(); }),
        Exact(L"bullet_selected_prev", Device::Any, L"SelectBullet", [](CMainWnd& w, const Args&) { w.SelectBullet(0); }),
        Exact(L"bullet_selected_next", Device::Any, L"SelectBullet", [](CMainWnd& w, const Args&) { w.SelectBullet(1); }),
        Exact(L"hs_EQ_btn_save", Device::Any, L"SaveHeadsetEq", [](CMainWnd& w, const Args&) { w.SaveHeadsetEq(); }),
        Exact(L"hs_EQ_btn_delete", Device::Any, L"DeleteHeadsetEqPreset", [](CMainWnd& w, const Args&) { w.DeleteHeadsetEqPreset(); }),
        ExactCase(L"profile_fun_spread_btn", Device::Any, L"ToggleProfileFlag", [](CMainWnd& w, const Args&) { w.ToggleProfileFlag(); }),
        ExactCase(L"macro_inset_moveleftkey_btn", Device::Any, L"MacroInsertMoveX", [](CMainWnd& w, const Args&) { w.MacroInsertMoveX(1); w.SaveSelectedMacro(0); }),
        ExactCase(L"macro_inset_moveleftkey_btn_left", Device::Any, L"MacroInsertMoveX", [](CMainWnd& w, const Args&) { w.MacroInsertMoveX(1); w.SaveSelectedMacro(0); }),
        ExactCase(L"macro_inset_moverightkey_btn", Device::Any, L"MacroInsertMoveX", [](CMainWnd& w, const Args&) { w.MacroInsertMoveX(0); w.SaveSelectedMacro(0); }),
        ExactCase(L"macro_inset_moverightkey_btn_left", Device::Any, L"MacroInsertMoveX", [](CMainWnd& w, const Args&) { w.MacroInsertMoveX(0); w.SaveSelectedMacro(0); }),
        ExactCase(L"macro_inset_moveupkey_btn", Device::Any, L"MacroInsertMoveY", [](CMainWnd& w, const Args&) { w.MacroInsertMoveY(1); w.SaveSelectedMacro(0); }),
        ExactCase(L"macro_inset_moveupkey_btn_left", Device::Any, L"MacroInsertMoveY", [](CMainWnd& w, const Args&) { w.MacroInsertMoveY(1); w.SaveSelectedMacro(0); }),
        ExactCase(L"macro_inset_movedownkey_btn", Device::Any, L"MacroInsertMoveY", [](CMainWnd& w, const Args&) { w.MacroInsertMoveY(0); w.SaveSelectedMacro(0); }),
        ExactCase(L"macro_inset_movedownkey_btn_left", Device::Any, L"MacroInsertMoveY", [](CMainWnd& w, const Args&) { w.MacroInsertMoveY(0); w.SaveSelectedMacro(0); }),
        Exact(L"WebLink_btn", Device::Any, L"OpenUrl", [](CMainWnd& w, const Args&) { pages::OpenWebPage(w.GetPaintManager(), pages::kWebSiteUrl); }),
    };
    // clang-format on
    return routes;
}

}  // namespace mainwnd
