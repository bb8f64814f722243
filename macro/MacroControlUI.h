// The macro editor of a device page: the device's macros by name ("macro_name_list", one row per
// entry of "macro.config", in the same order) and, for the selected macro, its actions
// ("macro_action_list", one row per event of the macro's "<id>.mac" file), with the operations
// that add, rename, delete, import, export and save macros, edit the action rows, and record keys
// and mouse buttons into them from the input hook's messages.
//
// Row i of the name list and entry i of "MacroInfo" describe the same macro: adding appends,
// renaming changes in place, deleting removes by index. At most 50 macros can be added or
// imported and at most 250 actions are saved. An imported file is checked whole before anything
// is added; a file it would copy from or to is read whole first and replaced atomically, so a
// failure leaves every existing file as it was. A damaged "macro.config" is kept aside as
// "macro.config.bad" before a new one is written.
//
// The editor never talks to a device. It runs on the UI thread, driven by the main window (which
// saves the selected macro after every edit) and by the device object that builds its page; its
// children are found below its own root, so several device pages may each hold one. The recording
// handlers act only between StartRecording and StopRecording; they read the hook's records by
// value (input::GetKeyRecord, input::GetMouseRecord) and follow no pointer.
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "macro/MacroFile.h"
#include "platform/ui/UIlib.h"

namespace macro {

// How a recording measures the delay of its actions.
enum MacroRecordDelayMode : int {
    MacroRecordTimeReal = 1,   // the time until the next recorded action (at most 65535 ms)
    MacroRecordTimeFixed = 2,  // the fixed delay of "macro_fixed_time_edit"
    MacroRecordTimeNone = 3,   // none (saved as the 10 ms minimum)
};

class CMacroControlUI : public DuiLib::CHorizontalLayoutUI {
public:
    static constexpr int kNameRowHeight = 30;
    static constexpr int kActionRowHeight = 30;
    static constexpr UINT kEnsureVisibleTimer = 4101;
    static constexpr UINT kEnsureVisibleElapse = 50;
    static constexpr int kDefaultFixedDelay = 50;
    static constexpr int kInsertDelay = 50;

    CMacroControlUI() = default;
    ~CMacroControlUI() override;
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"MacroControlUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DoEvent(DuiLib::TEventUI& event) override;

    // ---- Macro list and files ----
    void SetMacroDir(const CDuiString& folder) { m_MacroDir = folder; }
    CDuiString GetMacroDir() const { return m_MacroDir; }
    // Rebuilds the name list from "macro.config" and selects row 0.
    void LoadMacroList();
    // The names as the last LoadMacroList read them.
    std::vector<CDuiString> GetMacroNames() const { return m_MacroNames; }
    // Appends a macro with a default name ("Macro#n", never one a row holds, ignoring case) and
    // selects it; empty (with "message_text_30") at 50 macros, or when "macro.config" cannot be
    // written.
    CDuiString AddMacro();
    CDuiString BeginRenameMacro();
    // Validates the name in "macro_edit_macroname" and renames the selected macro. index: -1 no
    // selection; -2 with "IsEmpty" (blank) or "message_text_5_3" ('&'); the selected index with
    // "message_text_5" (a row already has the name, ignoring case) or with the new name.
    CDuiString RenameMacro(int& index);
    int GetSelectedMacroIndex();
    void SelectMacroByIndex(int index);
    void ShowSelectedMacro();
    void ReloadSelectedMacro() { ShowSelectedMacro(); }
    // Replaces the action rows by the file's events (none when it is missing or damaged).
    bool LoadMacroEvents(const CDuiString& path);
    // Copies the selected macro's file to path. False, with the target untouched and a message
    // shown, when there is nothing to copy or the copy failed; an empty path or no selection does
    // nothing (false).
    bool ExportMacro(const CDuiString& path);
    // Checks the file, then adds a macro with a default name holding its content and shows it.
    // Empty when refused: at 50 macros ("message_text_30"), or a file that is not a macro file
    // ("macro_import_bad_text"); nothing is added then.
    CDuiString ImportMacro(const CDuiString& path);
    // Deletes the selected macro's row, entry and file; its index, or -1.
    int DeleteMacro();
    // Writes the selected macro's file from the action rows.
    bool SaveMacro();

    // ---- Action rows ----
    void InsertMouseAction(UINT message, int subCode);
    void InsertLeftDown() { InsertMouseAction(0x201, 0); }
    void InsertLeftUp() { InsertMouseAction(0x202, 0); }
    void InsertRightDown() { InsertMouseAction(0x204, 0); }
    void InsertRightUp() { InsertMouseAction(0x205, 0); }
    void InsertMiddleDown() { InsertMouseAction(0x207, 0); }
    void InsertMiddleUp() { InsertMouseAction(0x208, 0); }
    void InsertForwardDown() { InsertMouseAction(0x20B, 0); }
    void InsertForwardUp() { InsertMouseAction(0x20C, 0); }
    void InsertBackDown() { InsertMouseAction(0x20B, 1); }
    void InsertBackUp() { InsertMouseAction(0x20C, 1); }
    // left non-zero: a move to the left, else to the right.
    void InsertMoveX(int left) { InsertMouseAction(0x200, left != 0 ? 0 : 1); }
    // up non-zero: a move up, else down.
    void InsertMoveY(int up) { InsertMouseAction(0x200, up != 0 ? 2 : 3); }
    void MoveActionUp();
    void MoveActionDown();
    void MoveActionToTop();
    void MoveActionToBottom();
    void DeleteSelectedAction();
    void DeleteAllActions();
    bool IsFixedDelayChecked();
    void ReadFixedDelay();
    int GetFixedDelay() const { return m_FixedDelay; }
    // Move distances, kept within 1 to 255 (one byte on the device).
    void SetMoveXLeftStep(int step) { m_MoveXLeftStep = ClampStep(step); }
    void SetMoveXRightStep(int step) { m_MoveXRightStep = ClampStep(step); }
    void SetMoveYUpStep(int step) { m_MoveYUpStep = ClampStep(step); }
    void SetMoveYDownStep(int step) { m_MoveYDownStep = ClampStep(step); }
    void StartRecording(int delayMode);
    void StopRecording();
    bool IsRecording() const { return m_recording; }
    // The delay mode of the running or last recording (MacroRecordDelayMode).
    int GetRecordDelayMode() const { return m_MacroRedioTime; }
    void SetEditingEnabled(bool enable);
    // Writes the action rows as the selected macro's file at path: at most 250 rows (the rest
    // are removed with "message_text_17"), delays within 10 to 65535, rows without a usable event
    // left out. The file the rows were loaded from keeps its permissions (see
    // core::WriteFileAtomic). False when nothing was written.
    bool WriteMacroFile(const CDuiString& path);
    void OnTimer(UINT id);

    // ---- Recording (the hook messages, wParam and lParam as the hook sent them) ----
    void OnHookKbMacro(WPARAM wParam, LPARAM lParam);
    void OnHookKbMacroLater(WPARAM wParam, LPARAM lParam);
    void OnHookKbMacroPrevious(WPARAM wParam, LPARAM lParam);
    void OnHookKbMacroSingle(WPARAM wParam, LPARAM lParam);
    void OnHookMsMacro(WPARAM wParam, LPARAM lParam);
    void OnHookMsMacroLater(WPARAM wParam, LPARAM lParam);
    void OnHookMsMacroPrevious(WPARAM wParam, LPARAM lParam);
    void OnHookMsMacroSingle(WPARAM wParam, LPARAM lParam);
    // Routes one of the eight registered recording messages to its handler; false for any
    // other id.
    bool HandleHookMessage(UINT id, WPARAM wParam, LPARAM lParam);

    // Builds an action row for an event object ("macro_action": name label, action label and the
    // "macro_delay" edit); the row's user data is the event as styled JSON text.
    static DuiLib::CListContainerElementUI* BuildActionRow(const Json::Value& event);

private:
    enum class Place { End, After, Before, Replace };
    // A recorded event: its object (without "Delay"), the name's style and key.
    struct Recorded {
        Json::Value event;
        const wchar_t* nameStyle = nullptr;
        const wchar_t* nameKey = nullptr;
    };

    static int ClampStep(int step);
    // Enables or disables a control and everything below it, so a disabled panel also looks it.
    static void SetEnabledDeep(DuiLib::CControlUI* control, bool enable);
    DuiLib::CControlUI* Child(const wchar_t* name);
    DuiLib::CListUI* NameList();
    DuiLib::CListUI* ActionList();
    void EnableMacroControls(bool enable);
    void ShowMessage(const wchar_t* key);
    std::string RowId(int row);
    void MoveAction(int from, int to);
    void StartEnsureVisibleTimer();

    bool KeyEvent(int handler, WPARAM wParam, LPARAM lParam, Recorded* out);
    bool MouseEvent(int handler, WPARAM wParam, LPARAM lParam, Recorded* out);
    void PlaceRecorded(Place place, const Recorded& rec);
    void ReplaceRecorded(const Recorded& rec);
    // While recording: a key (key) or mouse event made by the handler, placed as place says;
    // Place::Replace replaces the selected row and needs one.
    void Record(bool key, int handler, Place place, WPARAM wParam, LPARAM lParam);

    int m_MacroRedioTime = MacroRecordTimeReal;
    int m_MoveXLeftStep = 1;
    int m_MoveXRightStep = 1;
    int m_MoveYUpStep = 1;
    int m_MoveYDownStep = 1;
    bool m_EventAdded = false;
    int m_FixedDelay = kDefaultFixedDelay;
    DWORD m_LastEventTick = 0;
    CDuiString m_MacroDir;
    // The macro file the action rows were loaded from, as it was read.
    std::filesystem::path m_shownFile;
    core::FileOrigin m_shownOrigin;
    std::vector<CDuiString> m_MacroNames;
    int m_NameCounter = 0;
    bool m_recording = false;
    // The skin's children by name, found once: a search would also walk every action row.
    std::map<std::wstring, DuiLib::CControlUI*> m_children;
};

// Clears the repeat filters of the eight recording handlers (shared by every editor of the
// program). StartRecording does it; tests start from a clean state with it.
void ResetRecordingFilters();

}  // namespace macro
