// The macro page's row edits and inserts on the current keyboard or mouse, recording through the
// input hook, the hook messages handed to the macro page, and the controls that are switched off
// while a recording runs.
#include "devices/QuenmarkKeyboardDevice.h"
#include "link/HookMessages.h"
#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"
#include "mainwnd/MainWnd.h"
#include "pages/DeviceProfileUI.h"
#include "pages/PageDefs.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkUSBDevice;

namespace {

// Runs an edit of the macro page, then saves the selected macro.
template <typename Edit>
void EditAndSave(CMainWnd& w, Edit edit) {
    // When the current device has no macro page, nothing is edited and nothing is saved.
    // SaveSelectedMacro ignores its argument; it stores the page's macro and then lets pending key
    // edits follow the changed actions.
    if (macro::CMacroControlUI* page = CMainWnd::MacroPageOf(w.GetCurrentDevice())) {
        edit(*page);
        w.SaveSelectedMacro(0);
    }
}

// Unlike EditAndSave, this only adds the row. The macro stays unsaved here until a later row edit
// or the end of a recording saves it.
template <typename Insert>
void InsertRow(CMainWnd& w, Insert insert) {
    if (macro::CMacroControlUI* page = CMainWnd::MacroPageOf(w.GetCurrentDevice())) {
        insert(*page);
    }
}

}  // namespace

// Each of these six row edits saves at once, so a key that names the macro sees its new actions
// right away.
void CMainWnd::DeleteMacroAction() {
    EditAndSave(*this, [](macro::CMacroControlUI& p) { p.DeleteSelectedAction(); });
}
void CMainWnd::DeleteAllMacroActions() {
    EditAndSave(*this, [](macro::CMacroControlUI& p) { p.DeleteAllActions(); });
}
void CMainWnd::MoveMacroActionUp() {
    EditAndSave(*this, [](macro::CMacroControlUI& p) { p.MoveActionUp(); });
}
void CMainWnd::MoveMacroActionDown() {
    EditAndSave(*this, [](macro::CMacroControlUI& p) { p.MoveActionDown(); });
}
void CMainWnd::MoveMacroActionToTop() {
    EditAndSave(*this, [](macro::CMacroControlUI& p) { p.MoveActionToTop(); });
}
void CMainWnd::MoveMacroActionToBottom() {
    EditAndSave(*this, [](macro::CMacroControlUI& p) { p.MoveActionToBottom(); });
}

// These ten mouse-button inserts leave saving to a later step. A device without a macro page
// ignores them.
void CMainWnd::InsertMacroLeftDown() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertLeftDown(); });
}
void CMainWnd::InsertMacroLeftUp() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertLeftUp(); });
}
void CMainWnd::InsertMacroMiddleDown() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertMiddleDown(); });
}
void CMainWnd::InsertMacroMiddleUp() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertMiddleUp(); });
}
void CMainWnd::InsertMacroRightDown() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertRightDown(); });
}
void CMainWnd::InsertMacroRightUp() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertRightUp(); });
}
void CMainWnd::InsertMacroForwardDown() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertForwardDown(); });
}
void CMainWnd::InsertMacroForwardUp() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertForwardUp(); });
}
void CMainWnd::InsertMacroBackDown() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertBackDown(); });
}
void CMainWnd::InsertMacroBackUp() {
    InsertRow(*this, [](macro::CMacroControlUI& p) { p.InsertBackUp(); });
}

// A nonzero left inserts a leftward move and zero a rightward one. Only the step for that
// direction is copied from the side list. For example, with left = 1 on a keyboard, the page takes
// the side list's left step and then inserts with 1. A mouse has no side list, so MacroLeftOf
// returns null and the page's stored step is used.
void CMainWnd::MacroInsertMoveX(int left) {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    macro::CMacroControlUI* page = MacroPageOf(device);
    if (page == nullptr) {
        return;
    }
    // A keyboard types the distances into its side list; a mouse's page keeps its own.
    if (macro::CMacroControlLeftUI* side = MacroLeftOf(device)) {
        if (left != 0) {
            page->SetMoveXLeftStep(side->GetMoveXLeftStep());
        } else {
            page->SetMoveXRightStep(side->GetMoveXRightStep());
        }
    }
    page->InsertMoveX(left);
}

// As with MacroInsertMoveX, a nonzero up inserts an upward move, zero a downward one, and only the
// matching step comes from a keyboard's side list.
void CMainWnd::MacroInsertMoveY(int up) {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    macro::CMacroControlUI* page = MacroPageOf(device);
    if (page == nullptr) {
        return;
    }
    if (macro::CMacroControlLeftUI* side = MacroLeftOf(device)) {
        if (up != 0) {
            page->SetMoveYUpStep(side->GetMoveYUpStep());
        } else {
            page->SetMoveYDownStep(side->GetMoveYDownStep());
        }
    }
    page->InsertMoveY(up);
}

// The fixed-delay checkbox chooses between fixed and real delays. The keyboard macro hook mode is
// asked for whatever the device is.
void CMainWnd::OnStartMacroRecording() {
    macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice());
    if (page == nullptr) {
        return;
    }
    StartMacroRecording(
        page->IsFixedDelayChecked() ? macro::MacroRecordTimeFixed : macro::MacroRecordTimeReal,
        HOOK_KEY_KBMACRO);
}

// The page is told the delay mode before the hook goes on. The hook is switched on even when there
// is no macro page to receive its events.
void CMainWnd::StartMacroRecording(int delayMode, int hookMode) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->StartRecording(delayMode);
    }
    SetHookActive(hookMode, true, 1, 1);
}

void CMainWnd::StopMacroRecording() {
    // The keys typed before the stop button's click, still on their way, belong to the recording.
    m_hook.DeliverPending();
    macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice());
    if (page != nullptr) {
        page->StopRecording();
    }
    // The hook is switched off after the page has stopped, so no event arrives at a page that has
    // finished recording.
    SetHookActive(HOOK_KEY_KBMACRO, false, 1, 1);
    // A save happens only when a page was there to stop. It comes last, so the saved macro holds
    // every delivered event.
    if (page != nullptr) {
        SaveSelectedMacro(0);
    }
}

// With no current device nothing changes. Otherwise the side list, the profile page, three window
// controls and two edits on the device's own page all take the same state. Controls that are not
// found are skipped.
void CMainWnd::EnableMacroControls(bool enable) {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (device == nullptr) {
        return;
    }
    if (macro::CMacroControlLeftUI* side = MacroLeftOf(device)) {
        side->SetEnabled(enable);
    }
    if (pages::CDeviceProfileUI* profiles = device->GetProfilePage()) {
        profiles->SetEnabled(enable);
    }
    // The window's own controls once, the macro page's edits on this device's page.
    for (const wchar_t* name : {L"WebLink_btn", L"profile_menu_layout1", L"Device_menu_layout"}) {
        if (CControlUI* c = m_pm.FindPageControl(nullptr, name)) {
            c->SetEnabled(enable);
        }
    }
    for (const wchar_t* name : {L"macro_tab_macrodelay_edit", L"macro_tab_macroaction_edit"}) {
        if (CControlUI* c = pages::FindInSubtree(device, name)) {
            c->SetEnabled(enable);
        }
    }
}

// These eight handlers are reached from HandleCustomMessage's hook table once the power gate is
// open. Each passes its message unchanged to the current device's macro page, and drops it when
// that device has none.
void CMainWnd::OnHookKbMacro(WPARAM wParam, LPARAM lParam) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->OnHookKbMacro(wParam, lParam);
    }
}
void CMainWnd::OnHookKbMacroLater(WPARAM wParam, LPARAM lParam) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->OnHookKbMacroLater(wParam, lParam);
    }
}
void CMainWnd::OnHookKbMacroPrevious(WPARAM wParam, LPARAM lParam) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->OnHookKbMacroPrevious(wParam, lParam);
    }
}
void CMainWnd::OnHookKbMacroSingle(WPARAM wParam, LPARAM lParam) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->OnHookKbMacroSingle(wParam, lParam);
    }
}
// The mouse-macro messages take the same path as the keyboard ones, to the same macro page of the
// current device.
void CMainWnd::OnHookMsMacro(WPARAM wParam, LPARAM lParam) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->OnHookMsMacro(wParam, lParam);
    }
}
void CMainWnd::OnHookMsMacroLater(WPARAM wParam, LPARAM lParam) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->OnHookMsMacroLater(wParam, lParam);
    }
}
void CMainWnd::OnHookMsMacroPrevious(WPARAM wParam, LPARAM lParam) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->OnHookMsMacroPrevious(wParam, lParam);
    }
}
void CMainWnd::OnHookMsMacroSingle(WPARAM wParam, LPARAM lParam) {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->OnHookMsMacroSingle(wParam, lParam);
    }
}

}  // namespace mainwnd
