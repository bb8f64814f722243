/*
 * Keeps a device's profile list (a JSON file in the profile folder naming each profile and its id)
 * in step with a combo box, and keeps the profile file that each id names. On the first load,
 * RepairList reads the list and rewrites a damaged or incomplete one after keeping a copy aside;
 * LoadProfiles then fills the combo from it and selects the stored profile. Each change re-reads
 * the list with its file stamp and checks through InStep that the combo item still matches the
 * entry at the same index. Adding writes the profile file before the list, and deleting writes the
 * list before removing the file. A default restore asked for off the UI thread is posted to it
 * through a shared lifetime record.
 */
#include "pages/DeviceProfileUI.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "link/Profiledata.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"
#include "platform/msg/Message.h"

namespace pages {

using namespace DuiLib;

namespace {

// Names of the bar's children; Child finds them anywhere beneath the bar.
constexpr const wchar_t* kComboName = L"device_profile_combo";
constexpr const wchar_t* kNameEditName = L"device_profile_name_edit";
constexpr const wchar_t* kMenuLayoutName = L"profile_menu_layout";
constexpr const wchar_t* kTabRowName = L"profile_op_tabs";
// SelectOpTab's tabs, number 1 first.
constexpr const wchar_t* kOpTabs[] = {L"deng_Op_tab",   L"key_Op_tab",       L"macro_Op_tab",
                                      L"system_Op_tab", L"cursor_Op_tab",    L"6533_voice_Op_tab",
                                      L"magic_Op_tab",  L"Virtual7.1_Op_tab"};
// The keyboards with dual functions have a ninth tab; other pages may lack it.
constexpr const wchar_t* kDualFunctionTab = L"dual_function_Op_tab";
// The number SelectOpTab takes for the dual-function tab; the eight tabs in kOpTabs take 1 to 8.
constexpr int kDualFunctionTabNumber = 9;

std::string Utf8(const CDuiString& s) {
    return JsonFromWide(s);
}

// A value that is not a string gives an empty name, so a missing or numeric name shows blank.
CDuiString Wide(const Json::Value& v) {
    return v.isString() ? JsonToDuiString(v.asString()) : CDuiString();
}

// Every operation that indexes entries checks this first, so a list whose "profilelist" is missing
// or not an array is never indexed.
bool IsUsableList(const Json::Value& list) {
    return list.isObject() && list.isMember("profilelist") && list["profilelist"].isArray();
}

// The entry's profile id when it is a usable file name, else empty.
std::string EntryId(const Json::Value& entry) {
    // A non-object entry, an empty id or an id that fails IsSafeFileStem gives an empty id, and an
    // empty id never becomes a file path.
    if (!entry.isObject()) {
        return {};
    }
    const Json::Value& id = entry["profileUUID"];
    if (!id.isString() || id.asString().empty() ||
        !CBasicProfiledata::IsSafeFileStem(id.asString())) {
        return {};
    }
    return id.asString();
}

}  // namespace

// The bar owns the lifetime record; a posted restore holds it only weakly, so a task that runs
// after the bar is gone finds nothing to lock and does nothing.
CDeviceProfileUI::CDeviceProfileUI() : m_life(std::make_shared<Life>()) {
    m_life->bar = this;
}

CDeviceProfileUI::~CDeviceProfileUI() = default;

CControlUI* CDeviceProfileUI::CreateControl() {
    return new CDeviceProfileUI;
}

// "DeviceProfile" answers with the bar itself; any other name goes to the base layout.
LPVOID CDeviceProfileUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"DeviceProfile") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

// Only stores the paths; they are read when LoadProfiles or an operation runs, so they must be set
// before LoadProfiles.
void CDeviceProfileUI::SetProfilePaths(const CDuiString& folder, const CDuiString& templatePath) {
    m_folder = folder;
    m_templatePath = templatePath;
}

// ---- children ----

CControlUI* CDeviceProfileUI::Child(const wchar_t* name) {
    // Searches the whole subtree, not only the direct children.
    return FindInSubtree(this, name);
}

// Cached once found; until then, each call searches again.
CComboUI* CDeviceProfileUI::Combo() {
    if (m_combo == nullptr) {
        m_combo = dynamic_cast<CComboUI*>(Child(kComboName));
    }
    return m_combo;
}

// An index out of range or a missing combo gives an empty name.
CDuiString CDeviceProfileUI::ItemText(int index) {
    CComboUI* combo = Combo();
    CControlUI* item = combo != nullptr ? combo->GetItemAt(index) : nullptr;
    return item != nullptr ? item->GetText() : CDuiString();
}

// Index 2 is in step when entry 2's "profilename" equals the text of combo item 2; if another
// writer has inserted an entry before it, entry 2 names a different profile and the check fails.
bool CDeviceProfileUI::InStep(const Json::Value& list, int index) {
    // The combo and the file can drift apart when the file is changed behind the bar's back; an
    // operation then refuses rather than act on (or delete) another profile's file.
    return IsUsableList(list) && index >= 0 &&
           index < static_cast<int>(list["profilelist"].size()) &&
           Wide(list["profilelist"][index]["profilename"]) == ItemText(index);
}

// The comparison ignores case; the item at except is skipped, so renaming "Profile 2" at that
// index to "profile 2" is allowed. Without a combo, no name counts as taken.
bool CDeviceProfileUI::NameTaken(const CDuiString& name, int except) {
    CComboUI* combo = Combo();
    if (combo == nullptr) {
        return false;
    }
    for (int i = 0; i < combo->GetCount(); ++i) {
        if (i != except && ItemText(i).CompareNoCase(name) == 0) {
            return true;
        }
    }
    return false;
}

// The item's user data holds the name as well. Callers have found the combo before they append.
void CDeviceProfileUI::AppendItem(const CDuiString& name) {
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(kItemHeight);
    item->SetText(name);
    item->SetUserData(name);
    Combo()->Add(item);
}

// ---- files ----

std::filesystem::path CDeviceProfileUI::ListPath() const {
    // The list file sits in the profile folder.
    return core::ToPath(m_folder) / core::ToPath(kListFileName);
}

// An id "abc" gives "<folder>/abc.Json"; an empty id or one that fails the stem check gives an
// empty path, which callers test before they read, write or remove.
std::filesystem::path CDeviceProfileUI::ProfilePath(const std::string& id) const {
    if (id.empty() || !CBasicProfiledata::IsSafeFileStem(id)) {
        return {};
    }
    return core::ToPath(m_folder) / (id + ".Json");
}

// A template that cannot be read, or is not an object, gives an empty object, so a new profile
// still gets its name and id.
Json::Value CDeviceProfileUI::ReadTemplate() const {
    Json::Value doc = CJsonFileUtil::ReadJsonFile(m_templatePath);
    return doc.isObject() ? doc : Json::Value(Json::objectValue);
}

// damaged is true for an unreadable or unparsable file, or for one that parses to something other
// than an object; the result is then null. Any other read state is not damaged. read receives the
// stamp of the file as it was read, for the write that follows.
Json::Value CDeviceProfileUI::ReadList(bool* damaged, CJsonFileUtil::FileStamp* read) const {
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    Json::Value list = CJsonFileUtil::ReadJsonFileAt(ListPath(), state, nullptr, read);
    const bool bad = state == CJsonFileUtil::ReadState::Unreadable ||
                     state == CJsonFileUtil::ReadState::Unparsable ||
                     (state == CJsonFileUtil::ReadState::Ok && !list.isObject());
    if (damaged != nullptr) {
        *damaged = bad;
    }
    return bad ? Json::Value() : list;
}

// For reads that will be written back: a damaged list is noted as refused and comes back null,
// which IsUsableList and InStep reject, so no operation writes over it.
Json::Value CDeviceProfileUI::ReadListToChange(CJsonFileUtil::FileStamp* read) const {
    bool damaged = false;
    Json::Value list = ReadList(&damaged, read);
    if (damaged) {
        core::NoteSaveRefused(ListPath());
    }
    return list;
}

// The write is given the origin taken from the stamp of the read the list came from, and its
// result is reported through NoteSave.
bool CDeviceProfileUI::WriteList(const Json::Value& list,
                                 const CJsonFileUtil::FileStamp& read) const {
    const std::filesystem::path path = ListPath();
    return core::NoteSave(path, CJsonFileUtil::WriteJsonFileAt(path, list, nullptr, read.Origin()));
}

// readFrom is where doc came from: the file itself, a copy's source, or nothing for a new
// document.
bool CDeviceProfileUI::WriteProfileFile(const std::filesystem::path& file, const Json::Value& doc,
                                        const core::FileOrigin& readFrom) {
    return core::NoteSave(file, CJsonFileUtil::WriteJsonFileAt(file, doc, nullptr, readFrom));
}

// A new entry is not linked and has an empty link name.
Json::Value CDeviceProfileUI::NewEntry(const CDuiString& name, const std::string& id) {
    Json::Value entry(Json::objectValue);
    entry["profilename"] = Utf8(name);
    entry["profileUUID"] = id;
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    return entry;
}

// Returns the list to show. The file is written only when something changed, and the profile files
// made for entries given new ids are written only after the list that names them.
Json::Value CDeviceProfileUI::RepairList() {
    core::EnsureDir(core::ToPath(m_folder));
    const std::filesystem::path listPath = ListPath();
    std::error_code ec;
    // symlink_status does not follow a link, so a link of the list's name is handled like a file
    // below.
    const std::filesystem::file_status kind = std::filesystem::symlink_status(listPath, ec);
    if (std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind) &&
        !std::filesystem::is_symlink(kind)) {
        // A folder (or a pipe) of the list's name cannot be read, kept aside or replaced: the bar
        // shows one profile and writes nothing, so no start leaves profile files that no list
        // names.
        core::DebugPrintf(L"profile list: %s is not a file; the profiles are not kept\n",
                          listPath.string());
        core::NoteSaveRefused(listPath);
        Json::Value list(Json::objectValue);
        // One entry with a new id, written nowhere, so only the bar shows it.
        list["profilelist"].append(NewEntry(L"Profile 1", CJsonFileUtil::MakeTimeStamp()));
        list["profileselect"] = 0;
        return list;
    }
    bool damaged = false;
    CJsonFileUtil::FileStamp read;
    Json::Value list = ReadList(&damaged, &read);
    // existed is true when the file was there, whether damaged or read as a value; only an
    // existing file is kept aside before it is replaced.
    const bool existed = damaged || !list.isNull();
    bool changed = damaged;
    if (!list.isObject()) {
        list = Json::Value(Json::objectValue);
    }
    // A "profilelist" that is not an array keeps no entry below, so the list ends up with one new
    // profile.
    if (list.isMember("profilelist") && !list["profilelist"].isArray()) {
        changed = true;
    }
    // The entries kept: objects only (nothing else has a name to show or a file to point at),
    // and no more than a device may have. The program never makes more; a longer list was made
    // elsewhere, and the whole of it stays in the ".bad" copy.
    std::vector<Json::Value> kept;
    // beyond counts the object entries past kMaxProfiles: with a limit of N and N + 3 objects, the
    // first N are kept and beyond is 3.
    std::size_t beyond = 0;
    if (IsUsableList(list)) {
        for (const Json::Value& entry : list["profilelist"]) {
            if (!entry.isObject()) {
                changed = true;
            } else if (kept.size() < static_cast<std::size_t>(kMaxProfiles)) {
                kept.push_back(entry);
            } else {
                ++beyond;
            }
        }
    }
    if (beyond != 0) {
        changed = true;
        core::DebugPrintf(L"profile list: %d profiles; the first %d are kept\n",
                          static_cast<int>(kept.size() + beyond), kMaxProfiles);
    }
    // Names first, so a repaired entry's new name does not clash with a later one.
    std::vector<CDuiString> names;
    for (const Json::Value& entry : kept) {
        if (entry["profilename"].isString()) {
            names.push_back(Wide(entry["profilename"]));
        }
    }
    // Case is ignored, as in NameTaken, so a repaired name never differs from a kept one only in
    // case.
    auto taken = [&names](const CDuiString& name) {
        for (const CDuiString& n : names) {
            if (n.CompareNoCase(name) == 0) {
                return true;
            }
        }
        return false;
    };
    // Uses the bar's own counter, so AddProfile goes on from here. With "Profile 1" and "Profile
    // 2" taken and the counter at 0, it tries 1 and 2 and returns "Profile 3" with the counter at
    // 3.
    auto freshName = [&] {
        CDuiString name;
        do {
            name = CDuiString::Formatted(L"Profile %d", ++m_nameCounter);
        } while (taken(name));
        names.push_back(name);
        return name;
    };
    // Profile files for entries given an id here; written once the list that names them is.
    std::vector<std::pair<std::string, Json::Value>> newFiles;
    // The template is read once, when the first new file needs it.
    Json::Value templateDoc;
    // The document for an entry that gets a new id: the template with that entry's name and id,
    // queued until the list is written.
    auto newFile = [&](const Json::Value& name, const std::string& id) {
        if (templateDoc.isNull()) {
            templateDoc = ReadTemplate();
        }
        Json::Value doc = templateDoc;
        doc["profilename"] = name;
        doc["profileUUID"] = id;
        newFiles.emplace_back(id, std::move(doc));
    };
    // The kept entries, repaired, in their original order.
    Json::Value fixed(Json::arrayValue);
    for (Json::Value& entry : kept) {
        // A name that is not a string gets a fresh name not used by any kept entry.
        if (!entry["profilename"].isString()) {
            entry["profilename"] = Utf8(freshName());
            changed = true;
        } else if (!IsValidUtf8(entry["profilename"].asString())) {
            // A name with bytes that are not UTF-8 is stored as it is shown (each bad part a
            // U+FFFD), so every later write keeps it; the list as it was stays in the copy.
            entry["profilename"] = Utf8(Wide(entry["profilename"]));
            changed = true;
        }
        if (EntryId(entry).empty()) {
            // A profile without a usable id would make every save go to a file named ".Json":
            // it gets an id and a profile file of its own.
            const std::string id = CJsonFileUtil::MakeTimeStamp();
            newFile(entry["profilename"], id);
            entry["profileUUID"] = id;
            changed = true;
        }
        fixed.append(std::move(entry));
    }
    if (fixed.empty()) {
        // First start of the device, or nothing usable left: one profile from the template.
        const std::string id = CJsonFileUtil::MakeTimeStamp();
        newFile(Json::Value("Profile 1"), id);
        fixed.append(NewEntry(L"Profile 1", id));
        list["profileselect"] = 0;
        changed = true;
    }
    // A selection that is not an int or is out of range becomes 0: for example, 5 with three
    // entries.
    const Json::Value& select = list["profileselect"];
    if (!select.isInt() || select.asInt() < 0 || select.asInt() >= static_cast<int>(fixed.size())) {
        list["profileselect"] = 0;
        changed = true;
    }
    // The array is replaced even when nothing changed; it then holds the same entries.
    list["profilelist"] = fixed;
    if (changed) {
        if (existed && !core::KeepAside(listPath)) {
            // Without a copy the list is not written over: the bar shows the repaired list and
            // the file stays as it is, the way a failed write leaves it.
            core::OutputDebugString(
                "the damaged profile list could not be kept aside; it is not replaced\n");
            core::NoteSaveRefused(listPath);
            return list;
        }
        // When the write fails, the repaired list is still shown but no profile file is made, so
        // no file is left that no list names.
        if (!WriteList(list, read)) {
            core::DebugPrintf(L"profile list: %s cannot be written; no profile file is made\n",
                              listPath.string());
            return list;
        }
    }
    // Every call to newFile also sets changed, so files are only queued when the list is written;
    // reaching this loop with files means the list was written.
    for (const auto& [id, doc] : newFiles) {
        WriteProfileFile(ProfilePath(id), doc);
    }
    return list;
}

// ---- operations ----

void CDeviceProfileUI::LoadProfiles() {
    // Runs once per bar; later calls do nothing, even if the combo was missing the first time.
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    // The repair runs before the combo is looked up, so the list is repaired even when there is no
    // combo.
    const Json::Value list = RepairList();
    CComboUI* combo = Combo();
    if (combo == nullptr) {
        return;
    }
    // Items follow the list's order, so combo index and list index match; InStep relies on this.
    for (const Json::Value& entry : list["profilelist"]) {
        AppendItem(Wide(entry["profilename"]));
    }
    // The first selection is not announced to listeners; SelectProfile still writes
    // "profileselect" back.
    SelectProfile(list["profileselect"].asInt(), false);
    ApplyTabVisibility();
}

// Device kinds 1, 3 and 7 hide tabs, and kind 7 also shows three; any other kind leaves every tab
// as the skin set it. Tabs that are not found are skipped.
void CDeviceProfileUI::ApplyTabVisibility() {
    std::vector<const wchar_t*> hide;
    std::vector<const wchar_t*> show;
    switch (m_deviceKind) {
        case 1:
            hide = {L"cursor_Op_tab"};
            break;
        case 3:
            hide = {L"cursor_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"};
            break;
        case 7:
            hide = {L"cursor_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"};
            show = {L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"};
            break;
        default:
            break;
    }
    for (const wchar_t* name : hide) {
        if (CControlUI* tab = Child(name)) {
            tab->SetVisible(false);
        }
    }
    for (const wchar_t* name : show) {
        if (CControlUI* tab = Child(name)) {
            tab->SetVisible(true);
        }
    }
}

// Writes the new "profileselect" only when the entry is in step and has a usable id. When it
// cannot, the combo is put back on the stored selection and false is returned. An index outside
// the combo writes nothing.
bool CDeviceProfileUI::SelectProfile(int index, bool notify) {
    CComboUI* combo = Combo();
    if (combo == nullptr || index < 0 || index >= combo->GetCount()) {
        return false;
    }
    CJsonFileUtil::FileStamp read;
    Json::Value list = ReadListToChange(&read);
    const std::string id = InStep(list, index) ? EntryId(list["profilelist"][index]) : "";
    bool stored = false;
    if (!id.empty()) {
        list["profileselect"] = index;
        stored = WriteList(list, read);
    }
    if (!stored) {
        // The user may have moved the combo already: it shows the profile the list still selects.
        ShowStoredSelection();
        return false;
    }
    // The id is in place before the combo tells anyone about the new selection.
    m_selectedId = CDuiString::FromUtf8(id);
    combo->SelectItem1(index, false, notify);
    ShowSelectedProfileName();
    return true;
}

// Moves the combo, without notifying, to the first entry whose id is the remembered one and that
// is still in step. Nothing happens when no id is remembered, the list is unusable or no such
// entry is found.
void CDeviceProfileUI::ShowStoredSelection() {
    CComboUI* combo = Combo();
    const Json::Value list = ReadList();
    if (combo == nullptr || !IsUsableList(list) || m_selectedId.IsEmpty()) {
        return;
    }
    const std::string selected = m_selectedId.ToUtf8();
    const Json::Value& entries = list["profilelist"];
    for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
        const int index = static_cast<int>(i);
        if (EntryId(entries[i]) == selected && InStep(list, index)) {
            if (combo->GetCurSel() != index) {
                combo->SelectItem1(index, false, false);
            }
            ShowSelectedProfileName();
            return;
        }
    }
}

// The text of the current item; empty when nothing is selected.
CDuiString CDeviceProfileUI::GetSelectedProfileName() {
    return ItemText(GetSelectedProfileIndex());
}

// Reads the list each time; nothing is cached.
CDuiString CDeviceProfileUI::ProfileIdAt(int index) {
    const Json::Value list = ReadList();
    return InStep(list, index) ? CDuiString::FromUtf8(EntryId(list["profilelist"][index]))
                               : CDuiString();
}

int CDeviceProfileUI::GetSelectedProfileIndex() {
    CComboUI* combo = Combo();
    return combo != nullptr ? combo->GetCurSel() : -1;
}

// The name goes into both the edit's text and its tooltip, so a long name can still be read whole.
void CDeviceProfileUI::ShowSelectedProfileName() {
    const int sel = GetSelectedProfileIndex();
    CControlUI* edit = Child(kNameEditName);
    if (sel < 0 || edit == nullptr) {
        return;
    }
    const CDuiString name = ItemText(sel);
    edit->SetText(name);
    edit->SetToolTip(name);
}

// The text as typed, unchecked; RenameProfile checks it.
CDuiString CDeviceProfileUI::GetEditedProfileName() {
    CControlUI* edit = Child(kNameEditName);
    return edit != nullptr ? edit->GetText() : CDuiString();
}

// The new profile file is written first. If the list then cannot be written, that file is removed,
// so no file is left without an entry. The combo gains the item only after both writes succeed,
// and a non-object doc becomes an empty object carrying the name and id.
CDeviceProfileUI::AddResult CDeviceProfileUI::AddFromDocument(Json::Value doc,
                                                              const CDuiString& name,
                                                              const core::FileOrigin& copiedFrom) {
    CJsonFileUtil::FileStamp read;
    Json::Value list = ReadListToChange(&read);
    if (!IsUsableList(list)) {
        return AddResult::WriteFailed;
    }
    const std::string id = CJsonFileUtil::MakeTimeStamp();
    const std::filesystem::path file = ProfilePath(id);
    if (!doc.isObject()) {
        doc = Json::Value(Json::objectValue);
    }
    doc["profilename"] = Utf8(name);
    doc["profileUUID"] = id;
    if (!WriteProfileFile(file, doc, copiedFrom)) {
        return AddResult::WriteFailed;
    }
    list["profilelist"].append(NewEntry(name, id));
    if (!WriteList(list, read)) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return AddResult::WriteFailed;
    }
    AppendItem(name);
    return AddResult::Added;
}

// Counts combo items, not list entries; at or above the limit, the user is told and the caller
// gets LimitReached.
bool CDeviceProfileUI::AtProfileLimit(CComboUI* combo) {
    if (combo->GetCount() < kMaxProfiles) {
        return false;
    }
    ShowMessageOver(m_pManager, nullptr, L"message_text_32", kConfirmOnly);
    return true;
}

CDeviceProfileUI::AddResult CDeviceProfileUI::AddProfile() {
    CComboUI* combo = Combo();
    if (combo == nullptr) {
        return AddResult::NothingToDo;
    }
    if (AtProfileLimit(combo)) {
        return AddResult::LimitReached;
    }
    // Shares the counter with RepairList's fresh names.
    CDuiString name;
    do {
        name = CDuiString::Formatted(L"Profile %d", ++m_nameCounter);
    } while (NameTaken(name));
    return AddFromDocument(ReadTemplate(), name);
}

CDeviceProfileUI::AddResult CDeviceProfileUI::CopyProfile() {
    CComboUI* combo = Combo();
    const int sel = GetSelectedProfileIndex();
    if (combo == nullptr || sel < 0) {
        return AddResult::NothingToDo;
    }
    if (AtProfileLimit(combo)) {
        return AddResult::LimitReached;
    }
    // "Work" becomes "Work copy", then "Work copy copy" if that is taken.
    CDuiString name = ItemText(sel);
    do {
        name += L" copy";
    } while (NameTaken(name));
    // If the source file path is empty, or the source cannot be read, the copy is built from null,
    // which AddFromDocument turns into an empty object with the new name and id.
    const Json::Value list = ReadList();
    if (!InStep(list, sel)) {
        return AddResult::NothingToDo;
    }
    Json::Value source;
    CJsonFileUtil::FileStamp read;
    const std::filesystem::path file = ProfilePath(EntryId(list["profilelist"][sel]));
    if (!file.empty()) {
        CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
        source = CJsonFileUtil::ReadJsonFileAt(file, state, nullptr, &read);
    }
    return AddFromDocument(source, name, read.Origin().AsCopy());
}

CDeviceProfileUI::AddResult CDeviceProfileUI::ImportProfile(
    const CDuiString& path, const std::vector<std::string>& macroGuids) {
    CComboUI* combo = Combo();
    if (combo == nullptr) {
        return AddResult::NothingToDo;
    }
    if (AtProfileLimit(combo)) {
        return AddResult::LimitReached;
    }
    // The file must parse to an object. When RestoreMacroIndexes returns false, the user is asked,
    // and only answer 1 goes on with the import.
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    CJsonFileUtil::FileStamp read;
    Json::Value doc = CJsonFileUtil::ReadJsonFileAt(core::ToPath(path), state, nullptr, &read);
    if (!doc.isObject()) {
        return AddResult::Unreadable;
    }
    if (!RestoreMacroIndexes(doc, macroGuids)) {
        const UINT answer =
            ShowMessageOver(m_pManager, L"tips_text_1", L"message_text_35", kConfirmAndCancel);
        if (answer != 1) {
            return AddResult::Cancelled;
        }
    }
    // The name is the file's title. The suffix is added to the grown name, so with "Game" and
    // "Game(1)" both taken, the result is "Game(1)(2)".
    CDuiString name = CJsonFileUtil::GetFileTitle(path);
    for (int counter = 1; NameTaken(name); ++counter) {
        name += CDuiString::Formatted(L"(%d)", counter);
    }
    return AddFromDocument(doc, name, read.Origin().AsCopy());
}

// Checks run in this order: missing combo or no selection (reported as kRenameDuplicate), blank,
// taken by another item, ampersand, then the list being in step.
int CDeviceProfileUI::RenameProfile(const CDuiString& newName) {
    CComboUI* combo = Combo();
    const int sel = GetSelectedProfileIndex();
    if (combo == nullptr || sel < 0) {
        return kRenameDuplicate;
    }
    if (IsBlankString(newName)) {
        return kRenameBlank;
    }
    if (NameTaken(newName, sel)) {
        return kRenameDuplicate;
    }
    if (newName.Find(L'&') >= 0) {
        return kRenameAmpersand;
    }
    CJsonFileUtil::FileStamp listRead;
    Json::Value list = ReadListToChange(&listRead);
    if (!InStep(list, sel)) {
        return kRenameWriteFailed;
    }
    Json::Value& entry = list["profilelist"][sel];
    entry["profilename"] = Utf8(newName);
    if (!WriteList(list, listRead)) {
        return kRenameWriteFailed;
    }
    // The combo shows the new name once the list is written. A failure to write the profile file
    // afterwards returns kRenameWriteFailed while the list and combo keep the new name.
    CControlUI* item = combo->GetItemAt(sel);
    item->SetText(newName);
    item->SetUserData(newName);
    ShowSelectedProfileName();
    combo->NeedUpdate();
    // The list is where names live; the profile file repeats it. A file that does not read as a
    // profile is left for the profile data to deal with.
    const std::filesystem::path file = ProfilePath(EntryId(entry));
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    CJsonFileUtil::FileStamp read;
    Json::Value doc =
        file.empty() ? Json::Value() : CJsonFileUtil::ReadJsonFileAt(file, state, nullptr, &read);
    if (doc.isObject()) {
        doc["profilename"] = Utf8(newName);
        if (!WriteProfileFile(file, doc, read.Origin())) {
            return kRenameWriteFailed;
        }
    }
    return kRenameDone;
}

// The last profile is never deleted. Deleting index 0 selects the item that moves into index 0;
// deleting index 3 selects index 2.
bool CDeviceProfileUI::DeleteProfile() {
    CComboUI* combo = Combo();
    const int sel = GetSelectedProfileIndex();
    if (combo == nullptr || sel < 0 || combo->GetCount() <= 1) {
        return false;
    }
    const int newSel = sel == 0 ? 0 : sel - 1;
    CJsonFileUtil::FileStamp read;
    Json::Value list = ReadListToChange(&read);
    if (!InStep(list, sel)) {
        return false;
    }
    const std::filesystem::path file = ProfilePath(EntryId(list["profilelist"][sel]));
    Json::Value removed;
    // The list is written before the file is removed, so a failed list write leaves both the entry
    // and its file.
    list["profilelist"].removeIndex(static_cast<Json::ArrayIndex>(sel), &removed);
    list["profileselect"] = newSel;
    if (!WriteList(list, read)) {
        return false;
    }
    if (!file.empty()) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    combo->RemoveAt(sel);
    // The page must not go on saving into the file just removed: the stored neighbour becomes
    // the selection and its "itemselect" makes the page apply it.
    SelectProfile(newSel, true);
    return true;
}

// Off the UI thread, the restore is posted and true is returned before it has run. The pending
// flag is set before posting and cleared when the task runs, so several calls in between post a
// single restore.
bool CDeviceProfileUI::RestoreDefaultProfile() {
    if (!msg::IsUiThread()) {
        if (!m_life->restorePending.exchange(true)) {
            std::weak_ptr<Life> weak = m_life;
            msg::PostToUiThread([weak] {
                if (std::shared_ptr<Life> life = weak.lock()) {
                    life->restorePending = false;
                    life->bar->RestoreDefaultNow();
                }
            });
        }
        return true;
    }
    return RestoreDefaultNow();
}

// Rebuilds the selected profile's file from the template, keeping the name and id from the list
// entry.
bool CDeviceProfileUI::RestoreDefaultNow() {
    const int sel = GetSelectedProfileIndex();
    if (sel < 0) {
        return false;
    }
    const Json::Value list = ReadList();
    if (!InStep(list, sel)) {
        return false;
    }
    const Json::Value& entry = list["profilelist"][sel];
    const std::filesystem::path file = ProfilePath(EntryId(entry));
    if (file.empty()) {
        return false;
    }
    Json::Value doc = ReadTemplate();
    doc["profilename"] = entry["profilename"];
    doc["profileUUID"] = entry["profileUUID"];
    // Kept from the file: the headset's own equaliser settings, which are the user's, not the
    // factory's; and the mark of a device whose keys are unknown, which the defaults in a file
    // do not change (the device's owner writes them next).
    std::vector<const char*> kept{CBasicProfiledata::kKeysUnknownMember};
    if (m_deviceKind == 7) {
        kept.insert(kept.end(), {"CustomEQNameInfo", "CustomEQHzValueInfo"});
    }
    // The file the profile keeps something of, when it keeps anything.
    CJsonFileUtil::FileStamp read;
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    const Json::Value current = CJsonFileUtil::ReadJsonFileAt(file, state, nullptr, &read);
    // The current file's first "Device" object is copied from only when it exists and the device
    // is kind 7, or the object carries the keys-unknown member. Each kept member is copied only
    // when it is present.
    if (current.isObject() && current["Device"].isArray() && current["Device"].size() > 0 &&
        current["Device"][0].isObject() &&
        (m_deviceKind == 7 ||
         current["Device"][0].isMember(CBasicProfiledata::kKeysUnknownMember))) {
        // A template without a usable first "Device" object gets one empty object to receive the
        // kept members.
        if (!doc["Device"].isArray() || doc["Device"].empty() || !doc["Device"][0].isObject()) {
            doc["Device"] = Json::Value(Json::arrayValue);
            doc["Device"].append(Json::Value(Json::objectValue));
        }
        for (const char* key : kept) {
            if (current["Device"][0].isMember(key)) {
                doc["Device"][0][key] = current["Device"][0][key];
            }
        }
    }
    // The file is written even when nothing was kept.
    return WriteProfileFile(file, doc, read.Origin());
}

// A missing or unreadable profile file exports as an empty object that holds only the macro GUIDs.
// Stored-selection checks match RenameProfile's: the entry must be in step.
bool CDeviceProfileUI::ExportProfile(const CDuiString& path,
                                     const std::vector<std::string>& macroGuids) {
    const int sel = GetSelectedProfileIndex();
    if (sel < 0) {
        return false;
    }
    const Json::Value list = ReadList();
    if (!InStep(list, sel)) {
        return false;
    }
    const std::filesystem::path file = ProfilePath(EntryId(list["profilelist"][sel]));
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    CJsonFileUtil::FileStamp read;
    Json::Value doc =
        file.empty() ? Json::Value() : CJsonFileUtil::ReadJsonFileAt(file, state, nullptr, &read);
    if (!doc.isObject()) {
        doc = Json::Value(Json::objectValue);
    }
    // Whether this device's keys are unknown says nothing of the device the file is taken to.
    if (doc.isMember("Device") && doc["Device"].isArray()) {
        for (Json::Value& device : doc["Device"]) {
            if (device.isObject()) {
                device.removeMember(CBasicProfiledata::kKeysUnknownMember);
            }
        }
    }
    StoreMacroGuids(doc, macroGuids);
    return CJsonFileUtil::ExportJsonFile(core::ToPath(path), doc, read.Origin().AsCopy());
}

// The list read here is kept in m_countDocument, and GetProfileFilePath indexes that copy; so call
// this first. A count of 3 makes paths 0 to 2 valid until the next count.
unsigned CDeviceProfileUI::GetProfileCount() {
    m_countDocument = ReadList();
    return IsUsableList(m_countDocument) ? m_countDocument["profilelist"].size() : 0;
}

CDuiString CDeviceProfileUI::GetProfileFilePath(int index) {
    if (!IsUsableList(m_countDocument) || index < 0 ||
        index >= static_cast<int>(m_countDocument["profilelist"].size())) {
        return CDuiString();
    }
    const std::filesystem::path file = ProfilePath(EntryId(m_countDocument["profilelist"][index]));
    return file.empty() ? CDuiString() : core::FromPath(file);
}

// If any of the eight tabs is missing, nothing changes. Otherwise tab 1 selects "deng_Op_tab", tab
// 9 clears all eight and selects the dual-function tab if it exists, and 0 clears every tab.
void CDeviceProfileUI::SelectOpTab(int tab) {
    COptionUI* options[std::size(kOpTabs)] = {};
    for (size_t i = 0; i < std::size(kOpTabs); ++i) {
        options[i] = dynamic_cast<COptionUI*>(Child(kOpTabs[i]));
        if (options[i] == nullptr) {
            return;
        }
    }
    for (size_t i = 0; i < std::size(kOpTabs); ++i) {
        options[i]->Selected(static_cast<int>(i) + 1 == tab, false);
    }
    if (auto* dual = dynamic_cast<COptionUI*>(Child(kDualFunctionTab))) {
        dual->Selected(tab == kDualFunctionTabNumber, false);
    }
}

// False when the menu is not found.
bool CDeviceProfileUI::IsProfileMenuVisible() {
    CControlUI* menu = Child(kMenuLayoutName);
    return menu != nullptr && menu->IsVisible();
}

void CDeviceProfileUI::ShowProfileMenu(bool visible) {
    CControlUI* menu = Child(kMenuLayoutName);
    if (menu == nullptr) {
        return;
    }
    menu->SetVisible(visible);
    // The menu takes the tabs' place in the bar's row: the bar keeps its height, so the page
    // below stays where it is however often the menu opens and closes.
    if (CControlUI* tabs = Child(kTabRowName)) {
        tabs->SetVisible(!visible);
    }
}

}  // namespace pages
