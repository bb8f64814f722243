// The key assignment page (skin element "KeySetControl", layout
// "XML\CustomControlXML\KeySetControl.xml"): a view of one key's KeyAssignmentEntry. It turns the
// current assignment's type code and value bytes into a selected function (0 default, 1 mouse
// button, 2 horizontal scroll, 3 wheel, 4 resolution step, 5 rapid fire, 6 keyboard key, 7 media,
// 8 system, 9 macro, 10 recoil macro, 11 shortcut, 12 extra key) and the state of that function's
// controls, and builds a new assignment from the controls when the user saves.
//
// Showing never sends a notification, so it never runs the main window's handlers. Reading keeps
// the current assignment when the chosen function's combo box or direction has nothing valid
// selected, and clamps typed numbers to their field (writing the clamped number back into the
// edit). The page finds its children below its own root, so any number of pages may share a
// window. It never touches a file or a device; UI thread only.
#pragma once

#include <span>
#include <vector>

#include "link/ProfileRecords.h"
#include "pages/KeyFunctionTables.h"
#include "platform/ui/UIlib.h"

namespace pages {

class CKeySetControlUI : public DuiLib::CHorizontalLayoutUI {
public:
    static constexpr int kFunctionCount = 13;
    static constexpr int kMacroItemHeight = 27;
    static constexpr int kModifierCheckCount = 5;
    // The repeat mode whose count comes from the repeat-count edit (type 0x71).
    static constexpr int kMacroRepeatCountMode = 4;

    enum Function {
        kFunctionDefault = 0,
        kFunctionMouseKey = 1,
        kFunctionMouseSwing = 2,
        kFunctionMouseWheel = 3,
        kFunctionMouseDpi = 4,
        kFunctionMouseFire = 5,
        kFunctionKeyboard = 6,
        kFunctionMedia = 7,
        kFunctionSystem = 8,
        kFunctionMacro = 9,
        kFunctionRecoil = 10,
        kFunctionShortcut = 11,
        kFunctionExtra = 12,
    };

    // The page's combo boxes.
    enum class Combo {
        Function,    // "keyset_function_combo"
        MouseKey,    // "keyset_mousekey_combo"
        MouseSwing,  // "keyset_mouseswing_combo" (direction: 0 left, 1 right)
        MouseWheel,  // "keyset_mousewheel_combo" (direction: 0 up, 1 down)
        MouseDpi,    // "keyset_mousedpi_combo"
        Media,       // "keyset_media_combo"
        System,      // "keyset_system_combo"
        Macro,       // "keyset_macro_combo"
        MacroOver,   // "keyset_macro_over_combo" (repeat mode)
        Gun,         // "keyset_gunkey_combo"
        Shortcut,    // "keyset_combokey_combo"
        Extra,       // "keyset_extrakey_combo"
        Count,
    };
    // The page's edits, with the range a number typed into each is clamped to.
    enum class Field {
        SwingDelay,    // "keyset_mouseswing_delay_edit" 0-15
        SwingSpeed,    // "keyset_mouseswing_speed_edit" 0-15
        SwingAmount,   // "keyset_mouseswing_num_edit" 0-127
        WheelDelay,    // "keyset_mousewheel_delay_edit" 0-15
        WheelSpeed,    // "keyset_mousewheel_speed_edit" 0-15
        WheelAmount,   // "keyset_mousewheel_num_edit" 1-127
        FireInterval,  // "keyset_mousefire_interval_edit" 10-255
        FireCount,     // "keyset_mousefire_num_edit" 0-255
        MacroCycle,    // "keyset_macro_cycle_edit" 0-255
        KeyboardText,  // "keyset_keyboard_text_edit" (the captured key's name, no number)
        Count,
    };
    struct FieldRange {
        int min;
        int max;
    };
    static FieldRange RangeOf(Field field);

    CKeySetControlUI();
    ~CKeySetControlUI() override;
    static DuiLib::CControlUI* CreateControl();

    LPCTSTR GetClass() const override { return L"KeySetControl"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // ---- Set-up (device objects) ----
    // Binds the children. A wired-only keyboard layout shows the wired pair of key light items
    // of the extra keys instead of the pair of keyboards with three links.
    void InitControls(LPCTSTR layoutName = nullptr);
    // Device type 1 (keyboard) hides the resolution step and recoil functions.
    void SetDeviceMode(int deviceType);
    // The key being edited, as the device names it when it sets the page up (-1 for none); the
    // page only keeps it.
    void SetKeyIndex(int index) { m_keyIndex = index; }
    int GetKeyIndex() const { return m_keyIndex; }
    // Replaces the macro items (item i = macro i of the device) and selects none.
    void FillMacroCombo(const std::vector<CDuiString>& names);
    void AddMacroItem(LPCTSTR name);
    // Nothing for index -1 or an empty name.
    void SetMacroItemText(int index, LPCTSTR name);
    // Nothing for index -1.
    void RemoveMacroItem(int index);
    int GetMacroCount() const;

    // ---- Showing ----
    void SetAssignment(const KeyAssignmentEntry& entry);
    void StoreAssignment(const KeyAssignment& assignment) { m_current = assignment; }
    void ShowCurrentAssignment() { ShowAssignment(m_current); }
    void ShowDefaultAssignment() { ShowAssignment(m_default); }
    void ShowAssignment(const KeyAssignment& assignment);
    const KeyAssignment& GetCurrentAssignment() const { return m_current; }
    const KeyAssignment& GetDefaultAssignment() const { return m_default; }

    // The language text of the key in the key edit; an empty key empties it.
    void SetKeyboardText(LPCTSTR languageKey);
    // Clears the five modifier options and selects option n (none for -1), without
    // notifications.
    void SetComboKeyCheck(int n);
    void SelectFunctionTab(int n);
    void ShowKeySetLayout(bool show);
    void ShowKeyInputLayout(bool show);
    void ShowMacroCycleLayout(bool show);
    void ShowWheelFunction(bool show);
    void SetButtonsEnabled(bool enabled);
    // What became of the last write to the device: "keyset_write_done" shows that the keys are on
    // the device, "keyset_write_failed" that the device did not answer, "keyset_write_refused"
    // that it answered with an error. ClearWriteResult hides them, and every other note in their
    // place.
    enum class WriteResult { Written, NoAnswer, Refused };
    void ShowWriteResult(WriteResult result);
    void ClearWriteResult();
    // Shows "keyset_write_kept" in place of the write's outcome: edits are kept for Save to
    // device and are not on the device yet.
    void ShowEditsKept();
    // Shows "keyset_write_default_done" in place of the write's outcome: the selected key's
    // default, written alone, is on the device, and other edits still wait for Save to device.
    void ShowDefaultWritten();
    // The choice the selected function still waits for, as the language key of the note that
    // asks for it: a combo box of the function with nothing valid selected (the macro, then its
    // playback, for a macro key). Null when the page shows a whole assignment or no function at
    // all (it edits no key); a keyboard key with neither key nor modifier is whole (it disables
    // the key).
    const wchar_t* MissingChoice() const;
    // Shows that note ("keyset_write_missing") in place of the write's outcome.
    void ShowMissingChoice(const wchar_t* languageKey);

    // Selects item index of a combo box without a notification (-1 selects none).
    void SelectComboItem(Combo combo, int index);
    int GetComboIndex(Combo combo) const;
    void SetFieldText(Field field, LPCTSTR text);
    CDuiString GetFieldText(Field field) const;

    // ---- Reading ----
    // Builds the assignment of the selected function from the controls; it becomes the current
    // assignment and is returned with the unchanged default.
    KeyAssignmentEntry ReadAssignment();
    int GetFunctionIndex() const { return GetComboIndex(Combo::Function); }
    // The function number in the item's user data; -1 when it is empty or there is no item.
    int GetFunctionItemData(int index) const;
    // The function combo's item whose user data is the number; -1 when none.
    int FindFunctionItem(int number) const;
    // Index 0-4 of the first selected modifier option; -1 when none.
    int GetComboKeyCheck() const;
    int GetMacroOverIndex() const { return GetComboIndex(Combo::MacroOver); }

private:
    DuiLib::CControlUI* Child(const wchar_t* name) const;
    DuiLib::CComboUI* ComboOf(Combo combo) const;
    DuiLib::CEditUI* EditOf(Field field) const;
    DuiLib::COptionUI* ModifierCheck(int n) const;
    void Bind();
    void SetVisibleIfPresent(const wchar_t* name, bool visible);
    void SetEditNumber(Field field, int value);
    // The number in the edit, clamped to its range; a number out of range is written back.
    int ReadField(Field field);
    // Selects the table row with the assignment's codes in the combo; false when none matches.
    bool SelectTableRow(Combo combo, std::span<const KeyFunctionRow> table, const KeyAssignment& a);
    int ShowKeyboardKey(const KeyAssignment& a);

    KeyAssignment m_current{};
    KeyAssignment m_default{};
    int m_keyIndex = 0;
    bool m_bound = false;
    DuiLib::CComboUI* m_combos[static_cast<int>(Combo::Count)] = {};
    DuiLib::CEditUI* m_edits[static_cast<int>(Field::Count)] = {};
    DuiLib::CControlUI* m_keySetLayout = nullptr;
    DuiLib::CControlUI* m_keyInputLayout = nullptr;
    DuiLib::CControlUI* m_macroCycleLayout = nullptr;
    DuiLib::CTabLayoutUI* m_functionTabs = nullptr;
};

}  // namespace pages
