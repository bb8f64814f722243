// The keyboard page's side macro panel: the keyboard's macros by name ("macro_name_list_left",
// row i is entry i of "macro.config"), with rename, delete, export and import, and the four
// distance edits of the mouse-move inserts. It shows no actions; the macro editor beside it does.
//
// The panel does not own "macro.config": the editor adds and removes its entries and the main
// window calls the editor first and the panel afterwards, so both lists stay aligned with the
// file. The panel renames entries, deletes macro files and copies files for export and import;
// copies read the source whole and replace the target atomically, and an id that is not a plain
// file name names no file. It never talks to a device and runs on the UI thread.
#pragma once

#include "macro/MacroFile.h"
#include "platform/ui/UIlib.h"

namespace macro {

class CMacroControlLeftUI : public DuiLib::CHorizontalLayoutUI {
public:
    static constexpr int kRowHeight = 30;

    CMacroControlLeftUI() = default;
    ~CMacroControlLeftUI() override;
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"MacroControlLeftUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DoEvent(DuiLib::TEventUI& event) override;

    void SetMacroDir(const CDuiString& folder) { m_MacroDir = folder; }
    CDuiString GetMacroDir() const { return m_MacroDir; }
    // Rebuilds the list from "macro.config" (every entry) and selects row 0.
    void LoadMacroList();
    // Appends a row for the entry the editor has just added (its "Guid" at the panel's row count)
    // with the panel's own default name; empty at 50 rows.
    CDuiString AddMacro();
    // Checks and applies the name in "macro_edit_macroname_left". index: -1 without a selection;
    // -2 with "message_text_25" (starts with a blank), "IsEmpty" or "message_text_5_3"; the
    // selected index with "message_text_5" (taken, ignoring case) or with the new name.
    CDuiString RenameMacro(int& index);
    // Deletes the selected macro's file and row; its index, or -1.
    int DeleteMacro();
    // Copies the selected macro's file to path; false (target untouched) when there is nothing
    // to copy or the copy failed (with "macro_export_failed_text"), or without a path or selection.
    bool ExportMacro(const CDuiString& path);
    // Adds a row for the macro the editor has just imported and copies the file at path to it
    // when the editor has not already written it. Empty, with nothing copied, at 50 rows.
    CDuiString ImportMacro(const CDuiString& path);
    void ShowSelectedMacro();
    // The panel shows no actions: loads nothing.
    bool LoadMacroEvents(const CDuiString&) { return false; }
    int GetSelectedMacroIndex();
    void SetNameEditText(const CDuiString& text);
    int GetMoveXLeftStep();
    int GetMoveXRightStep();
    int GetMoveYUpStep();
    int GetMoveYDownStep();

    // The program-wide default-name counter of the panels (for tests that start afresh).
    static void ResetNameCounter();

private:
    DuiLib::CControlUI* Child(const wchar_t* name);
    DuiLib::CListUI* List();
    void EnableMacroControls(bool enable);
    int StepOf(const wchar_t* editName);
    void OnTimer(UINT) {}

    CDuiString m_MacroDir;
};

}  // namespace macro
