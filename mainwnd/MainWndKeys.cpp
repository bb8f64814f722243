// The key assignment actions of a keyboard's or mouse's key page: choosing a key of the picture,
// storing, cancelling and restoring the page's assignment, writing the keys and the macros they
// use to the device (never while the page waits for a choice), the modifier boxes and the function
// list, and the single-key capture. Each choice is stored into the device's shown key list as a
// pending edit (KeyLists.h): it reaches the device and the profile only with Save to device, or,
// for a keyboard key put back to its default, with the write of that key alone. A cancel drops
// every pending edit and, after a write that failed, makes the device hold the written keys again.
// Apply, Cancel and Save to device are offered while something waits to be written (a pending
// edit, keys the device may not hold, a macro the keys name that was edited since the device was
// given it) or the page's function waits for its choice, and only then; every action that may
// change one of these follows it.
#include <string>
#include <vector>

#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/HookMessages.h"
#include "link/JsonFileUtil.h"
#include "mainwnd/KeyDeviceCall.h"
#include "mainwnd/MainWnd.h"
#include "pages/KeySetControlUI.h"
#include "platform/input/InputRecords.h"
#include "tables/KeyTables.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkKeyboardDevice;
using devices::CQuenmarkMouseDevice;
using devices::CQuenmarkUSBDevice;

namespace {

constexpr int kKeyPageFunction = 2;
constexpr int kLightPageFunction = 1;

bool IsLeftButton(const KeyAssignment& a) {
    return a.Type == pages::kKeyTypeMouseButton && a.Value1 == 1 && a.Value2 == 0;
}

// Stores the page's assignment into the device's key list and redraws the key labels.
void StoreSelectedKey(CQuenmarkUSBDevice* device, pages::CKeySetControlUI* page) {
    const KeyAssignmentEntry entry = page->ReadAssignment();
    OnKeyDevice(device, [&](auto* d) {
        d->SetSelectedKeyAssignment(entry);
        d->RefreshKeyLabels();
    });
}

}  // namespace

void CMainWnd::ClearKeyWriteResults() {
    for (DeviceClass cls : {kKeyboards, kMice}) {
        for (CQuenmarkUSBDevice* device : DevicesOf(cls)) {
            if (pages::CKeySetControlUI* page = KeyPageOf(device)) {
                page->ClearWriteResult();
            }
        }
    }
}

bool CMainWnd::WaitsForDevice(CQuenmarkUSBDevice* device) {
    return OnKeyDevice(device, [](auto* d) {
        return d->HasPendingKeyEdits() || d->KeysUnknown() || d->MacrosWaiting();
    });
}

void CMainWnd::FollowPendingKeyEdits(CQuenmarkUSBDevice* device) {
    if (device == nullptr) {
        return;
    }
    // A function on the page still waiting for its choice (a media key without the key, ...) is
    // offered too: Save to device names the choice, Cancel shows the stored key again.
    pages::CKeySetControlUI* page = KeyPageOf(device);
    const bool waiting =
        WaitsForDevice(device) || (page != nullptr && page->MissingChoice() != nullptr);
    if (device == GetCurrentDevice()) {
        EnableDeviceSelection(false, !waiting);
    } else if (page != nullptr) {
        page->SetButtonsEnabled(waiting);
    }
}

pages::CKeySetControlUI* CMainWnd::KeyPageOf(CQuenmarkUSBDevice* device) {
    return OnKeyDevice(device, [](auto* d) { return d->GetKeySetPage(); });
}

CDuiString CMainWnd::TextWithNumber(LPCTSTR key, int number) {
    LPCTSTR found = CResourceManager::GetInstance()->GetText(key);
    std::wstring text = found != nullptr ? found : key;
    const std::size_t at = text.find(L"%d");
    if (at != std::wstring::npos) {
        text.replace(at, 2, std::to_wstring(number));
    }
    return CDuiString(text);
}

void CMainWnd::OnKeyButtonClick(int key) {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (device == nullptr) {
        return;
    }
    const int mode = device->GetFunctionMode();
    if (mode == kKeyPageFunction) {
        // A profile that cannot be read gives nothing to show the key from.
        if (CJsonFileUtil::ReadJsonFile(device->GetProfilePath()).isNull()) {
            return;
        }
        if (auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(device)) {
            const std::vector<KeyAssignmentEntry>& keys = ms->GetKeyMap();
            if (key >= 0 && key < static_cast<int>(keys.size()) &&
                IsLeftButton(keys[static_cast<std::size_t>(key)].Current)) {
                int lefts = 0;
                for (const KeyAssignmentEntry& e : keys) {
                    lefts += IsLeftButton(e.Current) ? 1 : 0;
                }
                // The mouse's only left button stays one: without it the mouse could not click.
                if (lefts == 1) {
                    Tell(L"message_text_6");
                    return;
                }
            }
        }
        device->SetSelectedItem(key);
    } else if (mode == kLightPageFunction) {
        if (auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(device)) {
            kb->ToggleKeyCustomColour(key);
        }
    }
}

void CMainWnd::SaveKeySettings() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    pages::CKeySetControlUI* page = KeyPageOf(device);
    if (page == nullptr) {
        EnableDeviceSelection(false, false);
        return;
    }
    StoreSelectedKey(device, page);
    // The edit is kept for Save to device and is not on the device yet; a choice that gave the
    // key what the device holds leaves nothing to say, nor to save.
    if (OnKeyDevice(device, [](auto* d) { return d->HasPendingKeyEdits(); })) {
        page->ShowEditsKept();
    } else {
        page->ClearWriteResult();
    }
    FollowPendingKeyEdits(device);
}

void CMainWnd::ShowStoredKey(CQuenmarkUSBDevice* device, pages::CKeySetControlUI* page) {
    const std::vector<KeyAssignmentEntry>& keys =
        *OnKeyDevice(device, [](auto* d) { return &d->GetKeyMap(); });
    const int selected = device->SelectedItem();
    if (selected >= 0 && selected < static_cast<int>(keys.size())) {
        page->SetAssignment(keys[static_cast<std::size_t>(selected)]);
    } else {
        page->ShowCurrentAssignment();
    }
}

bool CMainWnd::DropKeyEdits(CQuenmarkUSBDevice* device) {
    pages::CKeySetControlUI* page = KeyPageOf(device);
    if (page == nullptr) {
        return false;
    }
    // Every choice since the last write went into the shown list: what comes back is the list
    // last written to the device, not only the page's view of one key.
    const bool dropped = OnKeyDevice(device, [](auto* d) { return d->RevertKeyEdits(); });
    ShowStoredKey(device, page);
    // A note on the last write or on a missing choice spoke of the edits that went.
    page->ClearWriteResult();
    return dropped;
}

void CMainWnd::CancelKeyAssignment() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (KeyPageOf(device) == nullptr) {
        EnableDeviceSelection(false, true);
        return;
    }
    DropKeyEdits(device);
    // After a write that failed in part or whole the device may hold any part of it: it is made
    // to hold the written keys again, or, failing that, the user is told.
    if (OnKeyDevice(device, [](auto* d) { return d->KeysUnknown(); })) {
        CHidCommandChannel::Operation operation;
        if (!OnKeyDevice(device, [](auto* d) { return d->RestoreWrittenKeys(); })) {
            Tell(L"keyset_keys_unknown_text");
            // Cancel and Save to device stay offered: either tries again.
            FollowPendingKeyEdits(device);
            return;
        }
        // A keyboard may have given its table back instead: the page shows what it holds.
        if (pages::CKeySetControlUI* page = KeyPageOf(device)) {
            ShowStoredKey(device, page);
        }
    }
    // Macros edited since the keys were written cannot be taken back: the device keeps its own,
    // and the next write of the keys carries the edited ones.
    OnKeyDevice(device, [](auto* d) { d->DeclineMacroWrite(); });
    FollowPendingKeyEdits(device);
}

void CMainWnd::RestoreKeyAssignment() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    pages::CKeySetControlUI* page = KeyPageOf(device);
    if (page == nullptr) {
        EnableDeviceSelection(false, false);
        return;
    }
    page->ShowDefaultAssignment();
    // A keyboard takes the default at once; a mouse shows it until it is saved.
    if (auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(device)) {
        SaveKeySettings();
        if (m_keyWriteRetrying) {
            // The retry of a Save to device whose macros did not fit: every edit again.
            WriteKeySettingsToDevice();
        } else if (WriteKeysToDevice(device, kb->WrittenKeyMapWithSelected(), false) &&
                   kb->HasPendingKeyEdits()) {
            // That key's default alone went: the other keys as last written, their edits
            // pending.
            page->ShowDefaultWritten();
        }
        return;
    }
    // The mouse's default waits for Apply when the button holds something else; otherwise it
    // leaves nothing to store.
    const std::vector<KeyAssignmentEntry>& keys =
        *OnKeyDevice(device, [](auto* d) { return &d->GetKeyMap(); });
    const int selected = device->SelectedItem();
    const bool other = selected >= 0 && selected < static_cast<int>(keys.size()) &&
                       !keys[static_cast<std::size_t>(selected)].Current.SameAssignment(
                           keys[static_cast<std::size_t>(selected)].Default);
    if (other) {
        EnableDeviceSelection(false, false);
    } else {
        FollowPendingKeyEdits(device);
    }
}

void CMainWnd::WriteKeySettingsToDevice() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (device == nullptr) {
        EnableDeviceSelection(false, true);
        return;
    }
    WriteKeysToDevice(device, OnKeyDevice(device, [](auto* d) { return d->GetKeyMap(); }), true);
}

bool CMainWnd::WriteKeysToDevice(CQuenmarkUSBDevice* device,
                                 const std::vector<KeyAssignmentEntry>& keys, bool saveToDevice) {
    // Macros and keys are one user action, so one operation: however slowly the device answers,
    // it is waited on for one command time-out in all, not one for each of its commands.
    CHidCommandChannel::Operation operation;
    const devices::KeyTableWrite w =
        OnKeyDevice(device, [&keys](auto* d) { return d->WriteKeyList(0, keys); });
    if (w.macros == devices::CKeyWire::kMacrosFailed) {
        Tell(L"message_text_7");
    } else if (w.MacrosTooLarge()) {
        if (m_keyWriteRetrying) {
            // The selected key's default did not make room either: the macros still do not
            // fit, nothing more is tried and the edits stay pending.
            FollowPendingKeyEdits(device);
            return false;
        }
        Tell(TextWithNumber(L"message_text_16", w.macros), false);
        if (saveToDevice) {
            // One retry with the selected key back at its default; a keyboard stores and writes
            // again inside the restore, and that write does not come back here a second time.
            m_keyWriteRetrying = true;
            RestoreKeyAssignment();
            m_keyWriteRetrying = false;
        } else {
            // Nothing was sent; the profile still takes the keys as last written (a repair of
            // them may have come before).
            device->SaveProfile();
            FollowPendingKeyEdits(device);
        }
        return false;
    }
    // The profile holds the keys last written: these keys when the device took them and their
    // macros, the earlier ones otherwise.
    device->SaveProfile();
    const bool pending = OnKeyDevice(device, [](auto* d) { return d->HasPendingKeyEdits(); });
    if (pages::CKeySetControlUI* page = KeyPageOf(device)) {
        using Result = pages::CKeySetControlUI::WriteResult;
        if (w.Whole() && pending) {
            page->ShowEditsKept();  // written; other edits still wait for Save to device
        } else {
            // A device that answered with an error is not said to have been silent.
            page->ShowWriteResult(w.Whole()     ? Result::Written
                                  : w.Refused() ? Result::Refused
                                                : Result::NoAnswer);
        }
    }
    // What the device did not take stays pending, so the user can write it again; after a
    // failed write Cancel stays offered too, to put the device's keys back.
    FollowPendingKeyEdits(device);
    return w.Whole();
}

void CMainWnd::WriteKeyPageToDevice() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (pages::CKeySetControlUI* page = KeyPageOf(device)) {
        if (const wchar_t* missing = page->MissingChoice()) {
            page->ShowMissingChoice(missing);
            return;
        }
        // Offered only while something waits: a click that comes after the last of it went
        // (a write or a cancel just before) writes nothing and says nothing.
        if (!WaitsForDevice(device)) {
            FollowPendingKeyEdits(device);
            return;
        }
    }
    WriteKeySettingsToDevice();
}

void CMainWnd::OnKeyComboCheck(int index) {
    if (pages::CKeySetControlUI* page = KeyPageOf(GetCurrentDevice())) {
        page->SetComboKeyCheck(index);
    }
    SaveKeySettings();
}

void CMainWnd::OnKeySetComboSelected() {
    pages::CKeySetControlUI* page = KeyPageOf(GetCurrentDevice());
    if (page == nullptr) {
        return;
    }
    const int function = page->GetFunctionItemData(page->GetFunctionIndex());
    page->SelectFunctionTab(function);
    if (function == pages::CKeySetControlUI::kFunctionKeyboard) {
        page->SetKeyboardText(L"");
        page->SetComboKeyCheck(-1);
    }
}

void CMainWnd::UpdateKeySetPageState() {
    if (pages::CKeySetControlUI* page = KeyPageOf(GetCurrentDevice())) {
        page->ShowMacroCycleLayout(page->GetMacroOverIndex() ==
                                   pages::CKeySetControlUI::kMacroRepeatCountMode);
    }
}

void CMainWnd::OnHookSingleKey(WPARAM, LPARAM lParam) {
    input::KeyHookRecord record;
    if (!input::GetKeyRecord(lParam, &record)) {
        return;
    }
    const int row = FindKeyScanRow(static_cast<int>(record.scanCode),
                                   static_cast<int>(record.flags & input::LLKHF_EXTENDED));
    // Only plain keyboard keys can be assigned this way (not media, system or macro keys).
    if (row < 0 || KeyCodeTable[row].Kind != KeyKindKeyboard) {
        return;
    }
    KeyAssignment captured;
    captured.Type = KeyCodeTable[row].Kind;
    captured.Value1 = KeyCodeTable[row].Value1;
    captured.Value2 = KeyCodeTable[row].Value2;
    if (pages::CKeySetControlUI* page = KeyPageOf(GetCurrentDevice())) {
        if (row < KeyModifierRowCount) {
            // Both Ctrl keys tick box 1, the Shift keys 2, the Alt keys 3, the Win keys 4.
            page->SetComboKeyCheck((row + 1) % 5 + (row + 1) / 5);
            page->SetKeyboardText(L"");
        } else {
            if (page->GetComboKeyCheck() == -1) {
                page->SetComboKeyCheck(0);
                captured.Value1 = 0;
            } else {
                captured.Value1 = page->ReadAssignment().Current.Value1;
            }
            page->SetKeyboardText(KeyNameTable[row]);
        }
        captured.KeyIndex = page->GetCurrentAssignment().KeyIndex;
        page->StoreAssignment(captured);
    }
    SaveKeySettings();
}

}  // namespace mainwnd
