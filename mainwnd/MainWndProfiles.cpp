// The profile bar's actions of the main window: add, copy, delete, rename, export and import of a
// device's named profiles, the factory profile and the restore of a profile's defaults, and the
// delayed switch to the profile chosen in the combo box. The profile bar changes the list and the
// files; the main window asks first, tells refusals, brings the device in line and tells what
// part of a profile switched to the device did not take.
#include <string>
#include <utility>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/CommandReport.h"
#include "link/JsonFileUtil.h"
#include "mainwnd/KeyDeviceCall.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "pages/DesktopRequests.h"
#include "pages/DeviceProfileUI.h"
#include "pages/KeySetControlUI.h"
#include "pages/MsgWnd.h"
#include "platform/shell/FileDialog.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkUSBDevice;
using pages::CDeviceProfileUI;

namespace {

constexpr int kKeyboardKind = 1;
constexpr int kMouseKind = 2;

shell::FileFilter ProfileFilter() {
    return shell::FileFilter{L"Profile Files(*.json)", L"*.json;"};
}

std::vector<std::string> MacroGuidsOf(CQuenmarkUSBDevice* device) {
    std::vector<std::string> out;
    for (const CDuiString& guid : device->GetMacroGuids()) {
        out.push_back(guid.ToUtf8());
    }
    return out;
}

}  // namespace

UINT CMainWnd::ShowMessage(LPCTSTR title, LPCTSTR textKey, int buttonMode) {
    return pages::ShowMessageBox(m_hWnd, title, textKey, m_dpi, 1, buttonMode);
}

int CMainWnd::WriteSettings(CQuenmarkUSBDevice* device) {
    return device->WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight());
}

devices::KeyTableWrite CMainWnd::WriteKeysTelling(CQuenmarkUSBDevice* device) {
    const devices::KeyTableWrite w =
        OnKeyDevice(device, [](auto* d) { return d->WriteKeyList(0, d->GetKeyMap()); });
    TellMacroWrite(w);
    return w;
}

// ---- add, copy, delete, rename ----
//
// The "..." row of profile actions is a menu: picking one of its actions closes it before the
// action asks anything, so the tabs it covers are back whatever the question, the file chooser
// or the action itself comes to (confirmed, cancelled, refused or failed).

void CMainWnd::AddProfile() {
    CloseProfileRow();
    if (ShowMessage(nullptr, L"message_text_27", pages::kConfirmOnly) != 1) {
        return;
    }
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (device != nullptr && device->GetProfilePage() != nullptr) {
        device->GetProfilePage()->AddProfile();
    }
}

void CMainWnd::CopyProfile() {
    CloseProfileRow();
    if (ShowMessage(nullptr, L"message_text_26", pages::kConfirmOnly) != 1) {
        return;
    }
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (device != nullptr && device->GetProfilePage() != nullptr) {
        device->GetProfilePage()->CopyProfile();
    }
}

void CMainWnd::DeleteProfile() {
    CloseProfileRow();
    if (ShowMessage(nullptr, L"message_text_29", pages::kConfirmAndCancel) != 1) {
        return;
    }
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    CDeviceProfileUI* page = device != nullptr ? device->GetProfilePage() : nullptr;
    if (page == nullptr) {
        return;
    }
    // The delete selects the profile before the one deleted (the next for the first), which is
    // applied after the switch's delay: until then the device holds the profile deleted. The
    // neighbour's file says so before the selection names it, so that a program ended meanwhile
    // reads nothing of the device into it at its next start.
    const int sel = page->GetSelectedProfileIndex();
    if (sel >= 0 && page->GetProfileCount() > 1) {
        const CDuiString neighbour = page->ProfileIdAt(sel == 0 ? 1 : sel - 1);
        if (!neighbour.IsEmpty()) {
            device->MarkProfileUnknown(neighbour);
        }
    }
    // From the delete on, the device holds a profile no list names: nothing it holds is read
    // into the neighbour the page now shows.
    if (page->DeleteProfile()) {
        device->ProfileSwitchBegins();
    }
}

void CMainWnd::RenameProfile() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    CDeviceProfileUI* page = device != nullptr ? device->GetProfilePage() : nullptr;
    if (page == nullptr) {
        return;
    }
    const CDuiString name = page->GetEditedProfileName();
    LPCTSTR refusal = nullptr;
    if (name.IsEmpty()) {
        refusal = L"message_text_5_1";
    } else if (name.GetLength() > kMaxProfileNameLength) {
        refusal = L"message_text_33";
    } else {
        switch (page->RenameProfile(name)) {
            case CDeviceProfileUI::kRenameDuplicate:
                refusal = L"message_text_5";
                break;
            case CDeviceProfileUI::kRenameBlank:
                refusal = L"message_text_25";
                break;
            case CDeviceProfileUI::kRenameAmpersand:
                refusal = L"message_text_5_3";
                break;
            case CDeviceProfileUI::kRenameWriteFailed:
                // The list file kept the old name: the edit shows it again.
                page->ShowSelectedProfileName();
                break;
            default:
                break;
        }
    }
    if (refusal != nullptr) {
        ShowMessage(nullptr, refusal, pages::kConfirmOnly);
        page->ShowSelectedProfileName();
    }
}

// ---- export and import ----

void CMainWnd::ExportProfile() {
    CloseProfileRow();
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    CDeviceProfileUI* page = device != nullptr ? device->GetProfilePage() : nullptr;
    if (page == nullptr || page->GetSelectedProfileIndex() == -1) {
        return;
    }
    CDuiString path;
    if (!pages::AskForFile(&m_pm, pages::FileAsk::kSave, ProfileFilter(), path)) {
        return;
    }
    page->ExportProfile(path, MacroGuidsOf(device));
}

void CMainWnd::ImportProfile() {
    CloseProfileRow();
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    CDeviceProfileUI* page = device != nullptr ? device->GetProfilePage() : nullptr;
    if (page == nullptr || page->GetSelectedProfileIndex() == -1) {
        return;
    }
    CDuiString path;
    if (!pages::AskForFile(&m_pm, pages::FileAsk::kOpen, ProfileFilter(), path)) {
        return;
    }
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(path);
    if (!doc.isObject() || doc["profilename"].isNull() || doc["profileUUID"].isNull()) {
        return;
    }
    // The new profile is named after the file, as the profile bar names it: the file's name
    // without its folder and its extension, whatever dots the folders hold.
    if (CJsonFileUtil::GetFileTitle(path).GetLength() > kMaxProfileNameLength) {
        ShowMessage(nullptr, L"message_text_33", pages::kConfirmOnly);
        return;
    }
    page->ImportProfile(path, MacroGuidsOf(device));
}

// ---- factory profile and defaults ----

void CMainWnd::LoadDefaultProfileToDevice() {
    if (ShowMessage(nullptr, L"message_text_22", pages::kConfirmAndCancel) != 1) {
        return;
    }
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (device == nullptr) {
        return;
    }
    // One user action, one operation: however slowly the device answers, it is waited on for
    // one command time-out in all.
    CHidCommandChannel::Operation operation;
    device->LoadDefaultProfile();
    device->WriteCurrentKeyAssignments(0);
    WriteSettings(device);
    // The factory keys replaced whatever edit waited.
    FollowPendingKeyEdits(device);
}

void CMainWnd::RestoreDeviceDefaults() {
    CloseProfileRow();
    if (ShowMessage(L"tips_text_1", L"message_text_22", pages::kConfirmAndCancel) != 1) {
        return;
    }
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    if (device == nullptr) {
        EnableDeviceSelection(false, true);
        return;
    }
    const auto restore = [this, device] {
        CHidCommandChannel::Operation operation;
        if (CDeviceProfileUI* page = device->GetProfilePage()) {
            page->RestoreDefaultProfile();
        }
        device->ApplyProfileData();
        device->RefreshDeviceUI();
        WriteSettings(device);
        LoadAudioLightFile();
        const int kind = device->GetDeviceType();
        if (kind == kKeyboardKind) {
            auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(device);
            // The defaults replace every key: no key stays chosen for editing.
            device->ClearSelectedItem();
            if (WriteKeysTelling(device).MacrosTooLarge()) {
                return;
            }
            if (kb != nullptr) {
                kb->WriteCustomColours();
            }
            CControlUI* header = m_pm.FindControl(L"deng_Op_tab_top");
            auto* option = header != nullptr
                               ? static_cast<COptionUI*>(header->GetInterface(L"Option"))
                               : nullptr;
            if (option == nullptr) {
                return;
            }
            if (kb != nullptr) {
                kb->SetLayoutVariant(option->IsSelected() ? 1 : 0);
                kb->SelectKeyLayout();
                kb->RefreshKeyLabels();
            }
        } else if (kind == kMouseKind) {
            if (WriteKeysTelling(device).MacrosTooLarge()) {
                return;
            }
            device->ClearSelectedItem();
        }
    };
    restore();
    // The defaults replaced every key edit; what their write left waiting stays offered.
    if (OnKeyDevice(device, [](auto*) { return true; })) {
        FollowPendingKeyEdits(device);
    } else {
        EnableDeviceSelection(false, true);
    }
}

void CMainWnd::ToggleProfileFlag() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    CDeviceProfileUI* page = device != nullptr ? device->GetProfilePage() : nullptr;
    if (page != nullptr) {
        page->ShowProfileMenu(!page->IsProfileMenuVisible());
    }
}

bool CMainWnd::CloseProfileRow() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    CDeviceProfileUI* page = device != nullptr ? device->GetProfilePage() : nullptr;
    if (page == nullptr || !page->IsProfileMenuVisible()) {
        return false;
    }
    page->ShowProfileMenu(false);
    return true;
}

void CMainWnd::CloseProfileRows() {
    for (CQuenmarkUSBDevice* device : AllDevices()) {
        // Also on pages not shown, whose row counts as hidden while its page is.
        if (CDeviceProfileUI* page = device->GetProfilePage()) {
            page->ShowProfileMenu(false);
        }
    }
}

// ---- the profile chosen in the combo box ----

void CMainWnd::ScheduleSelectedProfile() {
    CQuenmarkUSBDevice* device = GetCurrentDevice();
    // The switch belongs to the device whose list was chosen in, whatever page shows when it
    // runs. Another device's choice that still waits goes first, at once.
    if (m_switchPending != nullptr && m_switchPending != device) {
        KillTimer(m_hWnd, TIMER_APPLY_PROFILE);
        ApplySelectedProfile();
    }
    m_switchPending = device;
    // Arming again restarts the delay: a quick series of choices applies only the last.
    SetTimer(m_hWnd, TIMER_APPLY_PROFILE, kApplyProfileDelayMs);
}

void CMainWnd::ApplySelectedProfile() {
    CQuenmarkUSBDevice* device = std::exchange(m_switchPending, nullptr);
    if (device == nullptr) {
        device = GetCurrentDevice();
    } else if (!IsKnownDevice(reinterpret_cast<WPARAM>(device))) {
        // The device whose list was chosen in went with its page: nothing to switch.
        return;
    }
    CDeviceProfileUI* page = device != nullptr ? device->GetProfilePage() : nullptr;
    if (page == nullptr) {
        return;
    }
    const int index = page->GetSelectedProfileIndex();
    if (index < 0) {
        return;
    }
    CHidCommandChannel::Operation operation;
    // Until the device took the new profile whole it may hold any part of the old one. The new
    // profile's file says so before the selection names it and before anything is sent, so that
    // however the switch ends (the device pulled, out of reach, the program killed) the next
    // connection writes the profile whole instead of reading the device into it.
    const CDuiString target = page->ProfileIdAt(index);
    if (!target.IsEmpty()) {
        device->MarkProfileUnknown(target);
    }
    if (!page->SelectProfile(index, false)) {
        // The list still names the profile the device holds (its write was refused, and told):
        // the row shows that one again, and nothing changes.
        return;
    }
    // Key edits not written to the device belong to the profile left: they go (its file never
    // held them).
    if (DropKeyEdits(device)) {
        EnableDeviceSelection(false, true);
    }
    device->ProfileSwitchBegins();
    device->SetProfileName(page->GetSelectedProfileId());
    // Every part is written from the new profile as its file holds it, whatever the device
    // object kept of the profile left. The parts the device did not take, in the order they were
    // written: the page shows the new profile whatever the device answered, so the user is told
    // what it lacks.
    std::vector<CDuiString> notTaken;
    bool macrosTooLarge = false;
    const bool keyboard = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(device) != nullptr;
    const int colours = device->WriteCustomLightColours();
    // Only a keyboard has custom colours to write; the other kinds answer that they wrote none.
    if (keyboard && colours != cmd::kResultOk) {
        notTaken.push_back(LanguageText(L"profile_part_colours"));
    }
    device->ApplyProfileData();
    device->ValidateMacroKeys();
    device->RefreshDeviceUI();
    if (WriteSettings(device) != cmd::kResultOk) {
        notTaken.push_back(LanguageText(L"profile_part_settings"));
    }
    if (OnKeyDevice(device, [](auto*) { return true; })) {
        // Macros that did not reach the device are a part it lacks like any other; after a failed
        // macro write the keys are still written. When the macros do not fit, the device keeps
        // its previous key table (its macros would not match it): the keys are not taken either,
        // and the user learns by how much the macros are too large.
        const devices::KeyTableWrite keys =
            OnKeyDevice(device, [](auto* d) { return d->WriteKeyList(0, d->GetKeyMap()); });
        if (keys.MacrosTooLarge()) {
            macrosTooLarge = true;
            notTaken.push_back(TextWithNumber(L"profile_part_macros_too_large", keys.macros));
        } else if (keys.macros != devices::CKeyWire::kMacrosSent) {
            notTaken.push_back(LanguageText(L"profile_part_macros"));
        }
        if (keys.keys != cmd::kResultOk) {
            notTaken.push_back(
                LanguageText(keyboard ? L"profile_part_keys" : L"profile_part_buttons"));
        }
    }
    // Only a device that took every part holds the new profile; otherwise its file keeps saying
    // the device's state is unknown.
    device->ProfileWritten(notTaken.empty());
    // One message says it all, at once: nothing the window handles once a message is open (the
    // device found gone, its receiver taking over and giving it the profile, the device back in
    // reach) comes before it, so whether it is said depends on what the switch's writes did and
    // on nothing else.
    if (!notTaken.empty()) {
        Tell(NotTakenText(DeviceNameOf(device), notTaken, macrosTooLarge, !keyboard).GetData(),
             false);
    }
    // The profile applied replaced the keys and the macros they name: what waits now is what
    // that write left (a message it told may have let the user pick another device).
    for (DeviceClass cls : {kKeyboards, kMice}) {
        for (CQuenmarkUSBDevice* d : DevicesOf(cls)) {
            FollowPendingKeyEdits(d);
        }
    }
}

void CMainWnd::TellMacroWrite(const devices::KeyTableWrite& w) {
    if (w.macros == devices::CKeyWire::kMacrosFailed) {
        ShowMessage(nullptr, L"message_text_7", pages::kConfirmOnly);
    } else if (w.MacrosTooLarge()) {
        pages::ShowMessageBox(m_hWnd, nullptr,
                              TextWithNumber(L"message_text_16", w.macros).GetData(), m_dpi, 0,
                              pages::kConfirmOnly);
    }
}

void CMainWnd::TellProfileNotHeld(CQuenmarkUSBDevice* device, const CDuiString& text) {
    // Said only while it is true: a device that took its profile meanwhile (plugged again or back
    // in reach, its connection wrote it whole) is not spoken of.
    if (!IsKnownDevice(reinterpret_cast<WPARAM>(device)) || device->HoldsProfile()) {
        return;
    }
    Tell(text.GetData(), false);
}

void CMainWnd::OnProfileNotHeld(WPARAM wParam, LPARAM lParam) {
    // Posted: only a device of the window's own is spoken of, and only while it still lacks its
    // profile.
    if (!IsKnownDevice(wParam)) {
        return;
    }
    auto* device = reinterpret_cast<CQuenmarkUSBDevice*>(wParam);
    const CDuiString profile = device->GetProfilePage() != nullptr
                                   ? device->GetProfilePage()->GetSelectedProfileName()
                                   : CDuiString();
    const int macrosTooLarge = static_cast<int>(lParam);
    if (macrosTooLarge <= 0) {
        TellProfileNotHeld(device, FillText(L"profile_not_on_device_text",
                                            {profile.str(), DeviceNameOf(device).str()}));
        return;
    }
    // Macros too large fail again at every connection until they are shortened: the user is told
    // by how much, and that the device keeps its keys meanwhile, not that a connection mends it.
    const bool keyboard = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(device) != nullptr;
    const CDuiString sentence = FillText(keyboard ? L"profile_not_on_device_too_large_text"
                                                  : L"profile_not_on_device_too_large_buttons_text",
                                         {profile.str(), DeviceNameOf(device).str()});
    std::wstring text = sentence.str();
    if (const std::size_t at = text.find(L"%d"); at != std::wstring::npos) {
        text.replace(at, 2, std::to_wstring(macrosTooLarge));
    }
    TellProfileNotHeld(device, CDuiString(text));
}

CDuiString CMainWnd::DeviceNameOf(CQuenmarkUSBDevice* device) {
    // The name the device bar shows for it (its tool tip holds it whole).
    if (devices::CDeviceOptionUI* entry = device->GetDeviceOption()) {
        const CDuiString name = entry->GetToolTip();
        if (!name.IsEmpty()) {
            return name;
        }
    }
    return device->GetModelName();
}

CDuiString CMainWnd::FillText(LPCTSTR key, const std::vector<std::wstring>& values) {
    LPCTSTR found = CResourceManager::GetInstance()->GetText(key);
    std::wstring sentence(found != nullptr ? found : key);
    // Each "%s" in turn takes the next value; the sentence is never read as a format, and a value
    // is never searched for another "%s".
    std::size_t from = 0;
    for (const std::wstring& value : values) {
        const std::size_t at = sentence.find(L"%s", from);
        if (at == std::wstring::npos) {
            break;
        }
        sentence.replace(at, 2, value);
        from = at + value.size();
    }
    return CDuiString(sentence);
}

CDuiString CMainWnd::NotTakenText(const CDuiString& deviceName,
                                  const std::vector<CDuiString>& parts, bool macrosTooLarge,
                                  bool buttons) {
    std::wstring list;
    for (const CDuiString& part : parts) {
        if (!list.empty()) {
            list += LanguageText(L"profile_part_join").str();
        }
        list += part.str();
    }
    // Macros too large for the device fail again at every connection until they are shortened:
    // the user is told that, not that the next connection mends it.
    const wchar_t* key = !macrosTooLarge ? L"profile_apply_failed_text"
                         : buttons       ? L"profile_apply_too_large_buttons_text"
                                         : L"profile_apply_too_large_text";
    return FillText(key, {deviceName.str(), list});
}

CDuiString CMainWnd::LanguageText(LPCTSTR key) {
    LPCTSTR found = CResourceManager::GetInstance()->GetText(key);
    return CDuiString(found != nullptr ? found : key);
}

}  // namespace mainwnd
