/*
 * Lists the macros of a folder's config by name, keeps each entry's id as the row's user data, and
 * turns that id into a macro file path to show, delete, export or import. Rows pair with config
 * entries by index, and every operation acts on the list's current selection. The panel writes no
 * config entries. SetMacroDir and LoadMacroList must run before the other operations find any
 * rows. New rows take a default name from a counter shared by every panel in the program. Four
 * edits give the mouse-move distances, each clamped into the int range.
 */
#include "macro/MacroControlLeftUI.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "link/JsonFileUtil.h"
#include "macro/MacroControls.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"

namespace macro {

using namespace DuiLib;

namespace {

constexpr const wchar_t* kListName = L"macro_name_list_left";
constexpr const wchar_t* kNameEditName = L"macro_edit_macroname_left";
// Enabled while a macro is shown.
constexpr const wchar_t* kMacroControls[] = {L"mouse_move_layout_left", L"macro_btn_export_lift",
                                             L"macro_btn_name_sub_lift",
                                             L"macro_btn_name_edit_lift"};

// One counter for every panel of the program; it is never lowered.
int g_panelNameCounter = 0;

}  // namespace

CMacroControlLeftUI::~CMacroControlLeftUI() = default;

CControlUI* CMacroControlLeftUI::CreateControl() {
    return new CMacroControlLeftUI;
}

LPVOID CMacroControlLeftUI::GetInterface(LPCTSTR pstrName) {
    // Only the panel's own interface name returns this panel; a null or any other name goes to the
    // base layout.
    if (pstrName != nullptr && CDuiString(pstrName) == L"MacroControlLeft") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CMacroControlLeftUI::DoEvent(TEventUI& event) {
    // The timer id arrives in wParam; OnTimer does nothing here, and every event, timers included,
    // still reaches the base layout.
    if (event.Type == UIEVENT_TIMER) {
        OnTimer(static_cast<UINT>(event.wParam));
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void CMacroControlLeftUI::ResetNameCounter() {
    // The next AddMacro on any panel then tries DefaultMacroName(1) first.
    g_panelNameCounter = 0;
}

CControlUI* CMacroControlLeftUI::Child(const wchar_t* name) {
    // Each call searches the subtree again; nothing is cached.
    return pages::FindInSubtree(this, name);
}

CListUI* CMacroControlLeftUI::List() {
    return dynamic_cast<CListUI*>(Child(kListName));
}

void CMacroControlLeftUI::EnableMacroControls(bool enable) {
    for (const wchar_t* name : kMacroControls) {
        if (CControlUI* c = Child(name)) {
            c->SetEnabled(enable);
        }
    }
}

void CMacroControlLeftUI::LoadMacroList() {
    // Without a folder nothing is read, and the list keeps its current rows.
    if (m_MacroDir.IsEmpty()) {
        return;
    }
    const MacroConfig config = ReadMacroConfig(m_MacroDir);
    CListUI* list = List();
    if (list == nullptr) {
        return;
    }
    // The list is cleared only after it has been found. A config whose "MacroInfo" is not an array
    // leaves the list empty, with no selection.
    list->RemoveAll();
    const Json::Value& entries = config.doc["MacroInfo"];
    const int count = entries.isArray() ? static_cast<int>(entries.size()) : 0;
    for (int i = 0; i < count; ++i) {
        auto* row = new CListLabelElementUI;
        row->SetFixedHeight(kRowHeight);
        row->SetText(EntryName(config.doc, i));
        // The id is stored as a wide string and turned back into UTF-8 whenever a file path is
        // built from it.
        row->SetUserData(CDuiString::FromUtf8(EntryId(config.doc, i)));
        list->Add(row);
    }
    if (count > 0) {
        list->SelectItem(0, false);
    }
}

CDuiString CMacroControlLeftUI::AddMacro() {
    const MacroConfig config = ReadMacroConfig(m_MacroDir);
    CListUI* list = List();
    if (list == nullptr) {
        return {};
    }
    // n is the row count before adding, so the new row takes its id from config entry n.
    const int n = list->GetCount();
    if (n >= kMaxMacros) {
        return {};
    }
    CDuiString name;
    // Names are checked against the first n config entries, not against the row texts. For
    // example, with the counter at 2 and one entry equal to DefaultMacroName(3) ignoring case, 3
    // is rejected and 4 is used. The counter is left at 4, so skipped numbers never come back.
    for (bool taken = true; taken;) {
        name = DefaultMacroName(++g_panelNameCounter);
        taken = false;
        for (int i = 0; i < n && !taken; ++i) {
            taken = EntryName(config.doc, i).CompareNoCase(name) == 0;
        }
    }
    auto* row = new CListLabelElementUI;
    row->SetFixedHeight(kRowHeight);
    row->SetText(name);
    row->SetUserData(CDuiString::FromUtf8(EntryId(config.doc, n)));
    list->Add(row);
    list->SelectItem(list->GetCount() - 1, false);
    return name;
}

CDuiString CMacroControlLeftUI::RenameMacro(int& index) {
    CListUI* list = List();
    const int s = list != nullptr ? list->GetCurSel() : -1;
    // When the list is null, s is -1, so the count is never read.
    if (s < 0 || s >= list->GetCount()) {
        index = -1;
        return {};
    }
    CControlUI* edit = Child(kNameEditName);
    const CDuiString text = edit != nullptr ? edit->GetText() : CDuiString();
    // A leading blank is refused here, before RenameMacroRow runs. An empty text is not refused
    // here and is passed on.
    if (!text.IsEmpty() && text[0] == L' ') {
        index = -2;
        return L"message_text_25";
    }
    CDuiString answer;
    // RenameMacroRow sets index and answer. When it succeeds, the edit keeps the entered name.
    if (RenameMacroRow(m_MacroDir, list, s, text, index, answer)) {
        edit->SetText(text);
    }
    return answer;
}

int CMacroControlLeftUI::DeleteMacro() {
    CListUI* list = List();
    const int s = list != nullptr ? list->GetCurSel() : -1;
    if (s < 0 || s >= list->GetCount()) {
        return -1;
    }
    // The file is removed before the row, while the row's id can still be read. The config entry
    // is not touched here.
    RemoveMacroFile(m_MacroDir, list->GetItemAt(s)->GetUserData().ToUtf8());
    list->RemoveAt(s);
    // Selection always returns to row 0. When no rows remain, the controls are disabled and the
    // name edit shows a single blank.
    list->SelectItem(0, false);
    if (list->GetCount() == 0) {
        EnableMacroControls(false);
        SetNameEditText(L" ");
    }
    return s;
}

bool CMacroControlLeftUI::ExportMacro(const CDuiString& path) {
    const int s = GetSelectedMacroIndex();
    // GetSelectedMacroIndex is -1 both for an empty list and for no selection.
    if (path.IsEmpty() || s < 0) {
        return false;
    }
    const std::filesystem::path source =
        MacroFilePath(m_MacroDir, List()->GetItemAt(s)->GetUserData().ToUtf8());
    // On a failed copy, a confirm-only message is shown over the window, and false is returned.
    if (!CopyMacroFile(source, core::ToPath(path))) {
        pages::ShowMessageOver(m_pManager, nullptr, L"macro_export_failed_text",
                               pages::kConfirmOnly);
        return false;
    }
    return true;
}

CDuiString CMacroControlLeftUI::ImportMacro(const CDuiString& path) {
    if (path.IsEmpty()) {
        return {};
    }
    // AddMacro appends and selects the new row, so GetCurSel below returns that row.
    const CDuiString name = AddMacro();
    // At 50 rows no row was added: the selected row is an existing macro, whose file stays.
    if (name.IsEmpty()) {
        return {};
    }
    CListUI* list = List();
    const std::filesystem::path target =
        MacroFilePath(m_MacroDir, list->GetItemAt(list->GetCurSel())->GetUserData().ToUtf8());
    std::error_code ec;
    // A file already at the target is left as it is. An error from exists counts as absent, so the
    // copy is then attempted.
    if (!target.empty() && !std::filesystem::exists(target, ec)) {
        // The editor normally wrote the checked file already; otherwise only a file that passes
        // the same check is copied.
        Json::Value doc;
        std::string text;
        core::FileOrigin origin;
        // The source is read whole, up to 1 << 20 bytes (1 MiB). Only text that passes
        // CheckMacroText is written, atomically, with the source's origin marked as a copy.
        if (core::ReadWholeFile(core::ToPath(path), text, std::size_t{1} << 20, nullptr, &origin) &&
            CheckMacroText(text, &doc) == MacroFileCheck::Ok) {
            core::NoteSave(target, core::WriteFileAtomic(target, text, nullptr, origin.AsCopy()));
        }
    }
    // The new row is shown even when nothing was copied.
    ShowSelectedMacro();
    return name;
}

void CMacroControlLeftUI::ShowSelectedMacro() {
    CListUI* list = List();
    const int s = list != nullptr ? list->GetCurSel() : -1;
    CControlUI* row = s >= 0 ? list->GetItemAt(s) : nullptr;
    // With no selected row, the name edit is blanked and the controls keep their state.
    if (row == nullptr) {
        SetNameEditText(L" ");
        return;
    }
    const CDuiString id = row->GetUserData();
    // A row without an id changes nothing on screen.
    if (id.IsEmpty()) {
        return;
    }
    EnableMacroControls(true);
    SetNameEditText(row->GetText());
    // LoadMacroEvents loads nothing on this panel, so only the name and the enabled state change.
    LoadMacroEvents(core::FromPath(MacroFilePath(m_MacroDir, id.ToUtf8())));
}

int CMacroControlLeftUI::GetSelectedMacroIndex() {
    CListUI* list = List();
    if (list == nullptr || list->GetCount() == 0) {
        return -1;
    }
    // GetCurSel may itself be -1 when rows exist but none is selected.
    return list->GetCurSel();
}

void CMacroControlLeftUI::SetNameEditText(const CDuiString& text) {
    if (CControlUI* edit = Child(kNameEditName)) {
        edit->SetText(text);
    }
}

int CMacroControlLeftUI::StepOf(const wchar_t* editName) {
    CControlUI* edit = Child(editName);
    if (edit == nullptr) {
        return 0;
    }
    const long long v = LeadingNumber(edit->GetText().str());
    // The long long from LeadingNumber is clamped into int. For example, 3000000000 gives
    // 2147483647. A missing edit gives 0.
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

int CMacroControlLeftUI::GetMoveXLeftStep() {
    return StepOf(L"mouse_x_left_edit_left");
}

int CMacroControlLeftUI::GetMoveXRightStep() {
    return StepOf(L"mouse_x_right_edit_left");
}

int CMacroControlLeftUI::GetMoveYUpStep() {
    return StepOf(L"mouse_y_up_edit_left");
}

int CMacroControlLeftUI::GetMoveYDownStep() {
    return StepOf(L"mouse_y_down_edit_left");
}

}  // namespace macro
