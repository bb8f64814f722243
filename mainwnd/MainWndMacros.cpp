// The macro page's actions on the current keyboard or mouse: adding, renaming, deleting (with the
// repair of every key that names the deleted macro, in every profile of the device), export and
// import. A keyboard shows its macros in two lists, the macro page's and the side list, kept on
// the same rows; a mouse has the macro page only.
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"
#include "mainwnd/KeyDeviceCall.h"
#include "mainwnd/MainWnd.h"
#include "pages/DesktopRequests.h"
#include "pages/DeviceProfileUI.h"
#include "pages/KeySetControlUI.h"
#include "platform/core/Debug.h"
#include "platform/shell/FileDialog.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkKeyboardDevice;
using devices::CQuenmarkMouseDevice;
using devices::CQuenmarkUSBDevice;

namespace {

const shell::FileFilter kMacroFilter{L"Macro Files(*.mac)", L"*.mac;"};

bool IsMacroKey(const KeyAssignment& a) {
    return a.Type == kKeyTypeMacro || a.Type == kKeyTypeMacroRepeat;
}

// The macro at index is gone: keys on it get their default back, keys on later macros move down
// by one. True when a key changed.
bool RepairKeys(std::vector<KeyAssignmentEntry>& keys, int index) {
    bool changed = false;
    for (KeyAssignmentEntry& e : keys) {
        if (!IsMacroKey(e.Current)) {
            continue;
        }
        if (e.Current.Value1 == index) {
            e.Current = e.Default;
            changed = true;
        } else if (e.Current.Value1 > index) {
            --e.Current.Value1;
            changed = true;
        }
    }
    return changed;
}

bool UsesMacro(const std::vector<KeyAssignmentEntry>& keys, int index) {
    for (const KeyAssignmentEntry& e : keys) {
        if (IsMacroKey(e.Current) && e.Current.Value1 == index) {
            return true;
        }
    }
    return false;
}

void RefreshLabels(CQuenmarkUSBDevice* device) {
    OnKeyDevice(device, [](auto* d) { d->RefreshKeyLabels(); });
}

// Every profile of the device but the selected one: keys naming the deleted macro are repaired
// in the profile's file.
void RepairOtherProfiles(CQuenmarkUSBDevice* device, int index) {
    pages::CDeviceProfileUI* profiles = device->GetProfilePage();
    if (profiles == nullptr) {
        return;
    }
    auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(device);
    auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(device);
    CBasicProfiledata* data = kb != nullptr ? static_cast<CBasicProfiledata*>(&kb->Profile())
                                            : static_cast<CBasicProfiledata*>(&ms->Profile());
    const int count = static_cast<int>(profiles->GetProfileCount());
    const int selected = profiles->GetSelectedProfileIndex();
    for (int j = 0; j < count; ++j) {
        if (j == selected) {
            continue;
        }
        const CDuiString path = profiles->GetProfileFilePath(j);
        if (path.IsEmpty()) {
            continue;
        }
        data->LoadConfig(path);
        std::vector<KeyAssignmentEntry> keys = data->GetConfigKeyAssignments();
        if (!RepairKeys(keys, index)) {
            continue;
        }
        if (kb != nullptr) {
            kb->SetAuxKeyMap(std::move(keys));
        } else {
            ms->SetConfigKeyMap(std::move(keys));
        }
        if (!data->SaveConfig(path)) {
            core::DebugPrintf("macro repair: a profile could not be written\n");
        }
    }
}

}  // namespace

macro::CMacroControlUI* CMainWnd::MacroPageOf(CQuenmarkUSBDevice* device) {
    return OnKeyDevice(device, [](auto* d) { return d->GetMacroPage(); });
}

macro::CMacroControlLeftUI* CMainWnd::MacroLeftOf(CQuenmarkUSBDevice* device) {
    auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(device);
    return kb != nullptr ? kb->GetMacroLeftPage() : nullptr;
}

void CMainWnd::AddMacro() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    macro::CMacroControlUI* page = MacroPageOf(device);
    if (page == nullptr || !Ask(L"message_text_28")) {
        return;
    }
    // The macro page writes the new entry; the side list then takes that entry's id.
    CDuiString name = page->AddMacro();
    if (name.IsEmpty()) {
        return;
    }
    if (macro::CMacroControlLeftUI* left = MacroLeftOf(device)) {
        name = left->AddMacro();
        if (name.IsEmpty()) {
            return;
        }
    }
    if (pages::CKeySetControlUI* keys = KeyPageOf(device)) {
        keys->AddMacroItem(name);
    }
    device->LoadConfigFiles();
    FollowPendingKeyEdits(device);
}

void CMainWnd::RenameMacro() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    macro::CMacroControlUI* page = MacroPageOf(device);
    if (page == nullptr) {
        return;
    }
    macro::CMacroControlLeftUI* left = MacroLeftOf(device);
    int index = -1;
    const CDuiString result = left != nullptr ? left->RenameMacro(index) : page->RenameMacro(index);
    if (index == -1) {
        return;
    }
    const bool refused = result == L"IsEmpty" || result == L"message_text_5_3" ||
                         result == L"message_text_5" || result == L"message_text_25" ||
                         result.IsEmpty();
    if (refused) {
        Tell(result == L"IsEmpty" || result.IsEmpty() ? L"message_text_5_1" : result.GetData());
        if (left != nullptr) {
            left->SetNameEditText(page->BeginRenameMacro());
        }
        return;
    }
    if (pages::CKeySetControlUI* keys = KeyPageOf(device)) {
        keys->SetMacroItemText(index, result);
    }
    device->LoadConfigFiles();
    RefreshLabels(device);
}

void CMainWnd::DeleteMacroEverywhere() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    macro::CMacroControlUI* page = MacroPageOf(device);
    if (page == nullptr || !Ask(L"message_text_4")) {
        return;
    }
    macro::CMacroControlLeftUI* left = MacroLeftOf(device);
    const int index =
        left != nullptr ? left->GetSelectedMacroIndex() : page->GetSelectedMacroIndex();
    if (index < 0) {
        return;
    }
    // A keyboard's two lists are put on the same row, so the macro deleted is the one repaired.
    if (left != nullptr) {
        page->SelectMacroByIndex(index);
        if (page->GetSelectedMacroIndex() != index) {
            return;
        }
    }
    // Keys on the macro: those the device holds, and those of pending edits.
    const bool used = OnKeyDevice(device, [index](auto* d) {
        return UsesMacro(d->GetWrittenKeyMap(), index) || UsesMacro(d->GetKeyMap(), index);
    });
    if (used && !Ask(L"message_text_2")) {
        return;
    }
    // The macro goes first: keys are renumbered only once it is gone, so a failed removal
    // leaves every profile pointing at the macros that still exist.
    if (page->DeleteMacro() != index) {
        return;
    }
    if (left != nullptr && left->DeleteMacro() != index) {
        core::DebugPrintf("macro delete: the side list was on another row\n");
        left->LoadMacroList();
    }
    RepairOtherProfiles(device, index);
    // The keys last written and the pending edits alike: none may stay on the macro that went,
    // or come to name the one that took its number. Pending edits stay pending; only the written
    // keys, repaired, go to the device (and the profile).
    const auto selectedShown = [device] {
        const std::vector<KeyAssignmentEntry>* shown =
            OnKeyDevice(device, [](auto* d) { return &d->GetKeyMap(); });
        const int key = device->SelectedItem();
        return shown != nullptr && key >= 0 && key < static_cast<int>(shown->size())
                   ? (*shown)[static_cast<std::size_t>(key)].Current
                   : KeyAssignment{};
    };
    const KeyAssignment selectedBefore = selectedShown();
    bool shownChanged = false;
    const bool writtenChanged = OnKeyDevice(device, [index, &shownChanged](auto* d) {
        return d->RepairKeyMaps(
            [index](std::vector<KeyAssignmentEntry>& keys) { return RepairKeys(keys, index); },
            &shownChanged);
    });
    pages::CKeySetControlUI* keys = KeyPageOf(device);
    if (keys != nullptr) {
        keys->RemoveMacroItem(index);
    }
    device->LoadConfigFiles();
    if (shownChanged || writtenChanged) {
        RefreshLabels(device);
        // The selected key's panel follows its key as the legends do: back at its default, or
        // on its macro's new number.
        if (keys != nullptr && !selectedShown().SameAssignment(selectedBefore)) {
            ShowStoredKey(device, keys);
        }
    }
    if (writtenChanged) {
        WriteKeysToDevice(
            device, OnKeyDevice(device, [](auto* d) { return d->GetWrittenKeyMap(); }), false);
    }
    // An edit that named the macro may have been the only one waiting.
    FollowPendingKeyEdits(device);
}

void CMainWnd::ExportMacros() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    macro::CMacroControlUI* page = MacroPageOf(device);
    if (page == nullptr) {
        return;
    }
    macro::CMacroControlLeftUI* left = MacroLeftOf(device);
    const int selected =
        left != nullptr ? left->GetSelectedMacroIndex() : page->GetSelectedMacroIndex();
    if (selected < 0) {
        return;
    }
    CDuiString path;
    if (!pages::AskForFile(&m_pm, pages::FileAsk::kSave, kMacroFilter, path)) {
        return;
    }
    if (left != nullptr) {
        left->ExportMacro(path);
    } else {
        page->ExportMacro(path);
    }
}

void CMainWnd::ImportMacros() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    macro::CMacroControlUI* page = MacroPageOf(device);
    if (page == nullptr) {
        return;
    }
    CDuiString path;
    if (!pages::AskForFile(&m_pm, pages::FileAsk::kOpen, kMacroFilter, path)) {
        return;
    }
    CDuiString name = page->ImportMacro(path);
    if (name.IsEmpty()) {
        return;
    }
    if (macro::CMacroControlLeftUI* left = MacroLeftOf(device)) {
        name = left->ImportMacro(path);
        if (name.IsEmpty()) {
            return;
        }
    }
    if (pages::CKeySetControlUI* keys = KeyPageOf(device)) {
        keys->AddMacroItem(name);
    }
    device->LoadConfigFiles();
    FollowPendingKeyEdits(device);
}

void CMainWnd::CancelMacroEdit() {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->ReloadSelectedMacro();
    }
}

void CMainWnd::ShowSelectedMacro() {
    if (macro::CMacroControlUI* page = MacroPageOf(GetCurrentDevice())) {
        page->ShowSelectedMacro();
    }
}

void CMainWnd::SaveSelectedMacro(int) {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (macro::CMacroControlUI* page = MacroPageOf(device)) {
        page->SaveMacro();
        // Every edit of a macro's actions ends here: a macro the keys name now waits for Save to
        // device, and one edited back to what the device holds waits no more.
        FollowPendingKeyEdits(device);
    }
}

}  // namespace mainwnd
