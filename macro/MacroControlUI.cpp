// The macro list and the macro files of the editor; the action rows are in MacroActions.cpp and
// the recording handlers in MacroRecording.cpp.
#include "macro/MacroControlUI.h"

#include <filesystem>

#include "link/JsonFileUtil.h"
#include "macro/MacroControls.h"
#include "macro/MacroFile.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"

namespace macro {

using namespace DuiLib;

namespace {

constexpr const wchar_t* kNameListName = L"macro_name_list";
constexpr const wchar_t* kNameEditName = L"macro_edit_macroname";
constexpr const wchar_t* kActionListName = L"macro_action_list";
// Enabled only while a macro is shown.
constexpr const wchar_t* kMacroControls[] = {L"macro_action_layout", L"mouse_move_layout",
                                             L"macro_btn_export", L"macro_btn_name_sub",
                                             L"macro_btn_name_edit"};

}  // namespace

CMacroControlUI::~CMacroControlUI() = default;

CControlUI* CMacroControlUI::CreateControl() {
    return new CMacroControlUI;
}

// Only the editor's own interface name returns this editor; anything else, null included, goes to
// the base layout.
LPVOID CMacroControlUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"MacroControl") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CMacroControlUI::DoEvent(TEventUI& event) {
    // Timer ids come in wParam and reach OnTimer before the base layout handles the event.
    if (event.Type == UIEVENT_TIMER) {
        OnTimer(static_cast<UINT>(event.wParam));
    }
    CHorizontalLayoutUI::DoEvent(event);
}

// ---- children ----

CControlUI* CMacroControlUI::Child(const wchar_t* name) {
    // Only the skin's own children are looked up by name; they live as long as the editor.
    auto it = m_children.find(name);
    // A cached pointer is returned without searching the subtree again.
    if (it != m_children.end()) {
        return it->second;
    }
    CControlUI* found = pages::FindInSubtree(this, name);
    if (found != nullptr) {
        // Only found controls are cached; a name not found now is searched for again on the next
        // call.
        m_children.emplace(name, found);
    }
    return found;
}

CListUI* CMacroControlUI::NameList() {
    return dynamic_cast<CListUI*>(Child(kNameListName));
}

CListUI* CMacroControlUI::ActionList() {
    return dynamic_cast<CListUI*>(Child(kActionListName));
}

void CMacroControlUI::SetEnabledDeep(CControlUI* control, bool enable) {
    if (control == nullptr) {
        return;
    }
    control->SetEnabled(enable);
    // Containers recurse into every item, so each descendant takes the same state; a non-container
    // ends the recursion.
    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
        for (int i = 0; i < container->GetCount(); ++i) {
            SetEnabledDeep(container->GetItemAt(i), enable);
        }
    }
}

void CMacroControlUI::EnableMacroControls(bool enable) {
    for (const wchar_t* name : kMacroControls) {
        SetEnabledDeep(Child(name), enable);
    }
}

void CMacroControlUI::ShowMessage(const wchar_t* key) {
    pages::ShowMessageOver(m_pManager, nullptr, key, pages::kConfirmOnly);
}

std::string CMacroControlUI::RowId(int row) {
    CListUI* list = NameList();
    CControlUI* item = list != nullptr ? list->GetItemAt(row) : nullptr;
    // An empty id results for a missing list or a row index out of range.
    return item != nullptr ? item->GetUserData().ToUtf8() : std::string();
}

// ---- the name list ----

void CMacroControlUI::LoadMacroList() {
    // Without a folder nothing is read, and the rows and names stay as they were.
    if (m_MacroDir.IsEmpty()) {
        return;
    }
    const MacroConfig config = ReadMacroConfig(m_MacroDir);
    CListUI* list = NameList();
    if (list == nullptr) {
        return;
    }
    list->RemoveAll();
    // The names are cleared together with the rows, so m_MacroNames mirrors the rows index for
    // index.
    m_MacroNames.clear();
    const Json::Value& entries = config.doc["MacroInfo"];
    const int count = entries.isArray() ? static_cast<int>(entries.size()) : 0;
    for (int i = 0; i < count; ++i) {
        auto* row = new CListTextElementUI;
        row->SetFixedHeight(kNameRowHeight);
        list->Add(row);
        row->SetAttribute(L"style", L"listex_item_style");
        const CDuiString name = EntryName(config.doc, i);
        row->SetText(name);
        m_MacroNames.push_back(name);
        row->SetUserData(CDuiString::FromUtf8(EntryId(config.doc, i)));
    }
    // An empty config leaves no selection and disables the macro controls.
    if (count == 0) {
        EnableMacroControls(false);
        return;
    }
    list->SelectItem(0, false);
}

CDuiString CMacroControlUI::AddMacro() {
    CListUI* list = NameList();
    if (list == nullptr) {
        return {};
    }
    const int c = list->GetCount();
    // At kMaxMacros rows, a message is shown and nothing is written.
    if (c >= kMaxMacros) {
        ShowMessage(L"message_text_30");
        return {};
    }
    if (auto* ex = dynamic_cast<CListExUI*>(list)) {
        ex->InitListCtrl();
    }
    CDuiString name;
    // Unlike the side panel, this loop compares row texts and uses this editor's own counter,
    // which is never lowered.
    for (bool taken = true; taken;) {
        name = DefaultMacroName(++m_NameCounter);
        taken = false;
        for (int i = 0; i < c && !taken; ++i) {
            taken = list->GetItemAt(i)->GetText().CompareNoCase(name) == 0;
        }
    }
    MacroConfig config = ReadMacroConfig(m_MacroDir);
    const std::string id = CJsonFileUtil::MakeTimeStamp();
    // The entry goes to the row's index, so the two stay aligned even when the file was shorter.
    Json::Value& entry = config.doc["MacroInfo"][c];
    entry["MacroName"] = JsonFromWide(name);
    entry["Guid"] = id;
    // A failed write adds no row; the counter has still advanced.
    if (!WriteMacroConfig(m_MacroDir, config)) {
        core::OutputDebugString(L"macro: macro.config cannot be written, no macro added\n");
        return {};
    }
    // The row is added and selected only after the file holds its entry.
    auto* row = new CListTextElementUI;
    row->SetFixedHeight(kNameRowHeight);
    list->Add(row);
    row->SetText(name);
    row->SetUserData(CDuiString::FromUtf8(id));
    list->SelectItem(list->GetCount() - 1, false);
    return name;
}

CDuiString CMacroControlUI::BeginRenameMacro() {
    CListUI* list = NameList();
    if (list == nullptr || list->GetCount() == 0) {
        return {};
    }
    // With no selection, GetCurSel is -1, the row is null, and an empty name is copied into the
    // edit.
    CControlUI* row = list->GetItemAt(list->GetCurSel());
    const CDuiString name = row != nullptr ? row->GetText() : CDuiString();
    if (CControlUI* edit = Child(kNameEditName)) {
        edit->SetText(name);
    }
    return name;
}

CDuiString CMacroControlUI::RenameMacro(int& index) {
    CListUI* list = NameList();
    const int s = list != nullptr ? list->GetCurSel() : -1;
    if (s < 0 || s >= list->GetCount()) {
        index = -1;
        return {};
    }
    CControlUI* edit = Child(kNameEditName);
    const CDuiString text = edit != nullptr ? edit->GetText() : CDuiString();
    // A name the file cannot take leaves the list with the name the file holds.
    CDuiString answer;
    if (RenameMacroRow(m_MacroDir, list, s, text, index, answer)) {
        // On success the edit is emptied, unlike on the side panel, which keeps the entered name.
        edit->SetText(L"");
    }
    return answer;
}

int CMacroControlUI::GetSelectedMacroIndex() {
    CListUI* list = NameList();
    if (list == nullptr || list->GetCount() == 0) {
        return -1;
    }
    return list->GetCurSel();
}

void CMacroControlUI::SelectMacroByIndex(int index) {
    if (CListUI* list = NameList()) {
        // The index is passed to SelectItem unchecked.
        list->SelectItem(index, false);
    }
}

void CMacroControlUI::ShowSelectedMacro() {
    CListUI* list = NameList();
    const int s = list != nullptr ? list->GetCurSel() : -1;
    // With no selection, the name is blanked and the action rows are removed; the enabled state is
    // left as it is.
    if (s < 0) {
        if (CControlUI* edit = Child(kNameEditName)) {
            edit->SetText(L" ");
        }
        if (CListUI* actions = ActionList()) {
            actions->RemoveAll();
        }
        return;
    }
    CControlUI* row = list->GetItemAt(s);
    if (row == nullptr) {
        // A selection beyond the rows falls back to row 0.
        row = list->GetItemAt(0);
    }
    if (row == nullptr || row->GetUserData().IsEmpty()) {
        return;
    }
    const std::string id = row->GetUserData().ToUtf8();
    // The controls are enabled before the actions load, so they are enabled even when the file has
    // no usable events.
    EnableMacroControls(true);
    // An id that is not a plain file name has no file: the macro shows without actions.
    LoadMacroEvents(core::FromPath(MacroFilePath(m_MacroDir, id)));
    const MacroConfig config = ReadMacroConfig(m_MacroDir);
    if (CControlUI* edit = Child(kNameEditName)) {
        // The name comes from config entry s, not from the row text.
        edit->SetText(EntryName(config.doc, s));
    }
}

bool CMacroControlUI::LoadMacroEvents(const CDuiString& path) {
    CListUI* list = ActionList();
    if (list == nullptr) {
        // Every path returns true, including a missing list, an empty path and a damaged file.
        return true;
    }
    list->RemoveAll();
    // The shown file and its origin are cleared first, so they never describe a previously shown
    // macro.
    m_shownFile.clear();
    m_shownOrigin = {};
    if (path.IsEmpty()) {
        return true;
    }
    // Read as the import check reads it, so an imported file shows the actions it holds.
    Json::Value doc;
    // The path is kept even when the read fails below; the origin is filled only by
    // ReadMacroDocument.
    m_shownFile = core::ToPath(path);
    if (ReadMacroDocument(m_shownFile, &doc, &m_shownOrigin) != MacroFileCheck::Ok ||
        !doc.isObject() || !doc["Events"].isArray()) {
        return true;
    }
    // Each object event becomes one row, in file order.
    for (const Json::Value& event : doc["Events"]) {
        // Nulls and other non-objects (left by older writers) are no actions.
        if (event.isObject()) {
            list->Add(BuildActionRow(event));
        }
    }
    return true;
}

bool CMacroControlUI::ExportMacro(const CDuiString& path) {
    const int s = GetSelectedMacroIndex();
    if (path.IsEmpty() || s < 0) {
        return false;
    }
    if (!CopyMacroFile(MacroFilePath(m_MacroDir, RowId(s)), core::ToPath(path))) {
        ShowMessage(L"macro_export_failed_text");
        return false;
    }
    return true;
}

CDuiString CMacroControlUI::ImportMacro(const CDuiString& path) {
    if (path.IsEmpty()) {
        return {};
    }
    CListUI* list = NameList();
    if (list == nullptr) {
        return {};
    }
    // The limit is checked before the file is read, so a full list never opens the file.
    if (list->GetCount() >= kMaxMacros) {
        ShowMessage(L"message_text_30");
        return {};
    }
    // The file is checked whole before anything is added: a refused import leaves no trace.
    std::string text;
    Json::Value doc;
    core::FileOrigin origin;
    // The file is read whole, capped at 1 << 20 bytes (1 MiB).
    if (!core::ReadWholeFile(core::ToPath(path), text, std::size_t{1} << 20, nullptr, &origin) ||
        CheckMacroText(text, &doc) != MacroFileCheck::Ok) {
        ShowMessage(L"macro_import_bad_text");
        return {};
    }
    // AddMacro returns empty when the config cannot be written; no message is shown for that case
    // here.
    const CDuiString name = AddMacro();
    if (name.IsEmpty()) {
        return {};
    }
    // AddMacro selected the new row, so the target is named by the new row's id.
    const std::filesystem::path target = MacroFilePath(m_MacroDir, RowId(list->GetCurSel()));
    std::string error;
    // The bytes that were checked are the ones written.
    if (target.empty() || !core::WriteFileAtomic(target, text, &error, origin.AsCopy())) {
        core::OutputDebugString(L"macro: import not written: " + CDuiString::FromUtf8(error).str() +
                                L"\n");
        // The new row is still selected, so DeleteMacro removes that row together with its config
        // entry and any file.
        DeleteMacro();
        ShowMessage(L"macro_import_bad_text");
        return {};
    }
    ShowSelectedMacro();
    return name;
}

int CMacroControlUI::DeleteMacro() {
    CListUI* list = NameList();
    const int s = list != nullptr ? list->GetCurSel() : -1;
    if (s < 0 || s >= list->GetCount()) {
        return -1;
    }
    // The file goes first, while RowId(s) can still read the row.
    RemoveMacroFile(m_MacroDir, RowId(s));
    list->RemoveAt(s);
    if (CListUI* actions = ActionList()) {
        actions->RemoveAll();
    }
    MacroConfig config = ReadMacroConfig(m_MacroDir);
    Json::Value& entries = config.doc["MacroInfo"];
    // The entry is removed only when s lies inside the array, and only then is the config
    // rewritten.
    if (entries.isArray() && s < static_cast<int>(entries.size())) {
        Json::Value removed;
        entries.removeIndex(static_cast<Json::ArrayIndex>(s), &removed);
        WriteMacroConfig(m_MacroDir, config);
    }
    // Selection always returns to row 0; with no rows left, the controls are disabled.
    list->SelectItem(0, false);
    if (list->GetCount() == 0) {
        EnableMacroControls(false);
    }
    return s;
}

bool CMacroControlUI::SaveMacro() {
    const int s = GetSelectedMacroIndex();
    if (s < 0) {
        return false;
    }
    const std::filesystem::path file = MacroFilePath(m_MacroDir, RowId(s));
    // An empty path means the row's id names no file, so nothing is written.
    if (file.empty()) {
        return false;
    }
    return WriteMacroFile(core::FromPath(file));
}

}  // namespace macro
