/*
 * Shows one key's assignment in a panel of combo boxes, edit fields, modifier checks and layouts,
 * and reads an assignment back from them. Bind looks up the named children once and caches
 * pointers; the Combo and Edit accessors call it lazily, so they work even before InitControls.
 * SetAssignment stores the current and default assignments, and ShowAssignment turns the type and
 * value codes into a function item, a function tab and that function's selections. ReadAssignment
 * does the reverse. When the choice is incomplete it falls back to the assignment it kept, and
 * MissingChoice names the note for the choice that is still missing.
 */
#include "pages/KeySetControlUI.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>

#include "pages/PageDefs.h"
#include "tables/KeyTables.h"

namespace pages {

using namespace DuiLib;

// Linear search where the first row matching all three codes wins. It returns that row's Row
// field, which SelectTableRow selects as the combo item, rather than the row's position in the
// table; -1 when no row matches.
int FindKeyFunctionRow(std::span<const KeyFunctionRow> table, BYTE type, BYTE value1, BYTE value2) {
    for (const KeyFunctionRow& row : table) {
        if (row.Type == type && row.Value1 == value1 && row.Value2 == value2) {
            return row.Row;
        }
    }
    return -1;
}

namespace {

// Indexed by the Combo enum value, so the order must follow the enum; the static_assert checks
// only the count.
constexpr const wchar_t* kComboNames[] = {
    L"keyset_function_combo",   L"keyset_mousekey_combo", L"keyset_mouseswing_combo",
    L"keyset_mousewheel_combo", L"keyset_mousedpi_combo", L"keyset_media_combo",
    L"keyset_system_combo",     L"keyset_macro_combo",    L"keyset_macro_over_combo",
    L"keyset_gunkey_combo",     L"keyset_combokey_combo", L"keyset_extrakey_combo",
};
static_assert(std::size(kComboNames) == static_cast<size_t>(CKeySetControlUI::Combo::Count));

// An edit field's control name and the inclusive range that ReadField clamps its number into.
struct FieldInfo {
    const wchar_t* name;
    int min;
    int max;
};
// Indexed by the Field enum value in enum order. The keyboard text field's 0..0 range is never
// used in the code shown, since that field is only read as text through GetFieldText.
constexpr FieldInfo kFields[] = {
    {L"keyset_mouseswing_delay_edit", 0, 15},     {L"keyset_mouseswing_speed_edit", 0, 15},
    {L"keyset_mouseswing_num_edit", 0, 127},      {L"keyset_mousewheel_delay_edit", 0, 15},
    {L"keyset_mousewheel_speed_edit", 0, 15},     {L"keyset_mousewheel_num_edit", 1, 127},
    {L"keyset_mousefire_interval_edit", 10, 255}, {L"keyset_mousefire_num_edit", 0, 255},
    {L"keyset_macro_cycle_edit", 0, 255},         {L"keyset_keyboard_text_edit", 0, 0},
};
static_assert(std::size(kFields) == static_cast<size_t>(CKeySetControlUI::Field::Count));

// Modifier check n is named by this prefix followed by n in decimal, for n from 0 to
// kModifierCheckCount - 1.
constexpr const wchar_t* kModifierCheckPrefix = L"key_ComBox_check_";

// Keyboard layouts that only have the wired link; their key light steps are other codes.
constexpr const wchar_t* kWiredOnlyLayouts[] = {
    L"keyboard_T410_T52_US_WIRED", L"keyboard_T410_T52_CZ_WIRED", L"keyboard_T410_T52_GE_WIRED",
    L"keyboard_T410_T60_US_WIRED", L"keyboard_T410_T60_CZ_WIRED", L"keyboard_T410_T57_wired_us",
    L"keyboard_T410_T57_wired_de", L"keyboard_T410_T57_wired_jk", L"keyboard_T410_T59_wired_us",
};

// The number at the start of the text as a signed decimal (leading blanks allowed; no digits
// count 0), saturated to the int range.
long long LeadingNumber(const CDuiString& text) {
    // wcstoll skips leading whitespace and takes a sign. On overflow it returns the long long
    // limit, so each caller clamps into its own range.
    const wchar_t* s = text.GetData();
    wchar_t* end = nullptr;
    const long long v = std::wcstoll(s, &end, 10);
    // When no digit was read, end stays at s and the result is 0. For example "12abc" gives 12,
    // while "abc" and "" give 0.
    return end == s ? 0 : v;
}

// The plain keyboard key row (kind 0x20, no modifier) with the usage, or -1.
int PlainKeyRow(BYTE usage) {
    // Starts past the modifier rows so that a modifier row is never taken as a plain key; the
    // first matching row wins.
    for (int r = KeyModifierRowCount; r < KeyCodeTableCount; ++r) {
        const KeyCodeRecord& k = KeyCodeTable[r];
        if (k.Kind == KeyKindKeyboard && k.Value1 == 0 && k.Value2 == usage) {
            return r;
        }
    }
    return -1;
}

// The modifier row (0-7) whose bit is value, or -1.
int ModifierRow(BYTE value) {
    // Compares each modifier row's Value1 with the whole byte, so a byte with two bits set matches
    // no row.
    for (int r = 0; r < KeyModifierRowCount; ++r) {
        if (KeyCodeTable[r].Value1 == value) {
            return r;
        }
    }
    return -1;
}

// Copies base so its key index and any other fields survive; only the three code bytes come from
// the table row.
KeyAssignment WithCodes(const KeyAssignment& base, const KeyFunctionRow& row) {
    KeyAssignment a = base;
    a.Type = row.Type;
    a.Value1 = row.Value1;
    a.Value2 = row.Value2;
    return a;
}

}  // namespace

// field must be below Field::Count, since kFields is indexed without a check.
CKeySetControlUI::FieldRange CKeySetControlUI::RangeOf(Field field) {
    const FieldInfo& info = kFields[static_cast<int>(field)];
    return FieldRange{info.min, info.max};
}

CKeySetControlUI::CKeySetControlUI() = default;
CKeySetControlUI::~CKeySetControlUI() = default;

// Factory that the layout builder calls to make this control by name.
CControlUI* CKeySetControlUI::CreateControl() {
    return new CKeySetControlUI;
}

LPVOID CKeySetControlUI::GetInterface(LPCTSTR pstrName) {
    // Answers "KeySetControl" with this object and passes every other name to the horizontal
    // layout.
    if (pstrName != nullptr && CDuiString(pstrName) == L"KeySetControl") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

// ---- Children ----

CControlUI* CKeySetControlUI::Child(const wchar_t* name) const {
    // FindInSubtree takes a non-const control, hence the cast. It returns null when no child has
    // the name.
    return FindInSubtree(const_cast<CKeySetControlUI*>(this), name);
}

// dynamic_cast leaves a slot null when the named child is missing or of another class. Every user
// checks for null, so a layout without some control still works. Calling Bind again refreshes all
// the cached pointers.
void CKeySetControlUI::Bind() {
    for (int i = 0; i < static_cast<int>(Combo::Count); ++i) {
        m_combos[i] = dynamic_cast<CComboUI*>(Child(kComboNames[i]));
    }
    for (int i = 0; i < static_cast<int>(Field::Count); ++i) {
        m_edits[i] = dynamic_cast<CEditUI*>(Child(kFields[i].name));
    }
    m_keySetLayout = Child(L"keyset_layout");
    m_keyInputLayout = Child(L"keyinput_layout");
    m_macroCycleLayout = Child(L"keyset_macro_cycle_layout");
    m_functionTabs = dynamic_cast<CTabLayoutUI*>(Child(L"function_switch_tablayout"));
    // Set so that the lazy accessors bind only once.
    m_bound = true;
}

// Binds on first use, so a getter called before InitControls still finds the children; the
// const_cast is there because Bind fills the cache.
CComboUI* CKeySetControlUI::ComboOf(Combo combo) const {
    if (!m_bound) {
        const_cast<CKeySetControlUI*>(this)->Bind();
    }
    return m_combos[static_cast<int>(combo)];
}

CEditUI* CKeySetControlUI::EditOf(Field field) const {
    if (!m_bound) {
        const_cast<CKeySetControlUI*>(this)->Bind();
    }
    return m_edits[static_cast<int>(field)];
}

COptionUI* CKeySetControlUI::ModifierCheck(int n) const {
    CDuiString name;
    // For example n = 2 gives "key_ComBox_check_2".
    name.Format(L"%s%d", kModifierCheckPrefix, n);
    return dynamic_cast<COptionUI*>(Child(name));
}

// A control missing from the layout is skipped without error.
void CKeySetControlUI::SetVisibleIfPresent(const wchar_t* name, bool visible) {
    if (CControlUI* c = Child(name)) {
        c->SetVisible(visible);
    }
}

// ---- Set-up ----

void CKeySetControlUI::InitControls(LPCTSTR layoutName) {
    // Always binds again, so the pointers match the layout that is loaded now, even if an accessor
    // bound earlier.
    Bind();
    if (layoutName == nullptr) {
        return;
    }
    const CDuiString layout(layoutName);
    // For a wired-only layout the three-mode LED brightness items are hidden and the wired ones
    // shown. Any other layout keeps them as the markup has them.
    for (const wchar_t* wired : kWiredOnlyLayouts) {
        if (layout == wired) {
            SetVisibleIfPresent(L"extra_ledbright_de_3Mode", false);
            SetVisibleIfPresent(L"extra_ledbright_in_3Mode", false);
            SetVisibleIfPresent(L"extra_ledbright_de_wired", true);
            SetVisibleIfPresent(L"extra_ledbright_in_wired", true);
            return;
        }
    }
}

// Only device type 1 changes anything: its function list loses the DPI and recoil items.
void CKeySetControlUI::SetDeviceMode(int deviceType) {
    if (deviceType != 1) {
        return;
    }
    CComboUI* combo = ComboOf(Combo::Function);
    for (int number : {kFunctionMouseDpi, kFunctionRecoil}) {
        const int item = FindFunctionItem(number);
        if (combo != nullptr && item >= 0) {
            // Items are hidden rather than removed, so combo indices and FindFunctionItem still
            // line up with the item data.
            combo->GetItemAt(item)->SetVisible(false);
        }
    }
}

void CKeySetControlUI::FillMacroCombo(const std::vector<CDuiString>& names) {
    CComboUI* combo = ComboOf(Combo::Macro);
    if (combo == nullptr) {
        return;
    }
    // Clears the list, adds each name in order so that item index equals macro number, and leaves
    // nothing selected until ShowAssignment picks one.
    combo->RemoveAll();
    for (const CDuiString& name : names) {
        AddMacroItem(name);
    }
    combo->SelectItem1(-1, false, false);
}

void CKeySetControlUI::AddMacroItem(LPCTSTR name) {
    CComboUI* combo = ComboOf(Combo::Macro);
    if (combo == nullptr) {
        return;
    }
    // Each item gets the fixed macro item height; a null name becomes an empty text.
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(kMacroItemHeight);
    item->SetText(name != nullptr ? name : L"");
    combo->Add(item);
}

void CKeySetControlUI::SetMacroItemText(int index, LPCTSTR name) {
    CComboUI* combo = ComboOf(Combo::Macro);
    // Index -1 (no selection) and null or empty names are ignored, so the item keeps its old text.
    if (combo == nullptr || index == -1 || name == nullptr || *name == 0) {
        return;
    }
    if (CControlUI* item = combo->GetItemAt(index)) {
        item->SetText(name);
    }
}

void CKeySetControlUI::RemoveMacroItem(int index) {
    CComboUI* combo = ComboOf(Combo::Macro);
    // Index -1 is ignored; removing an item moves every later macro down one index.
    if (combo == nullptr || index == -1) {
        return;
    }
    combo->RemoveAt(index);
}

// 0 without a macro combo. ShowAssignment, MissingChoice and ReadAssignment use this count as the
// bound on a macro number.
int CKeySetControlUI::GetMacroCount() const {
    CComboUI* combo = ComboOf(Combo::Macro);
    return combo != nullptr ? combo->GetCount() : 0;
}

// ---- Small setters and getters ----

void CKeySetControlUI::SetKeyboardText(LPCTSTR languageKey) {
    CDuiString text;
    if (languageKey != nullptr && *languageKey != 0) {
        // The text_test control turns a language key into shown text: the key is set as its text
        // and read back. Without that control, the key itself is shown.
        if (CControlUI* resolver = Child(L"text_test")) {
            resolver->SetText(languageKey);
            text = resolver->GetText();
        } else {
            text = languageKey;
        }
    }
    // A null or empty key leaves the field empty. ReadAssignment then reads the key code as 0.
    SetFieldText(Field::KeyboardText, text);
}

void CKeySetControlUI::SetComboKeyCheck(int n) {
    // Clears every check first so that at most one is selected; a negative n leaves none.
    for (int i = 0; i < kModifierCheckCount; ++i) {
        if (COptionUI* check = ModifierCheck(i)) {
            check->Selected(false, false);
        }
    }
    if (n < 0) {
        return;
    }
    if (COptionUI* check = ModifierCheck(n)) {
        check->Selected(true, false);
    }
}

// Returns the first selected check, or -1 when none is.
int CKeySetControlUI::GetComboKeyCheck() const {
    for (int i = 0; i < kModifierCheckCount; ++i) {
        if (COptionUI* check = ModifierCheck(i); check != nullptr && check->IsSelected()) {
            return i;
        }
    }
    return -1;
}

// The tab index is the function number itself; ShowAssignment passes the function, so the tab
// order must follow the function numbers.
void CKeySetControlUI::SelectFunctionTab(int n) {
    if (!m_bound) {
        Bind();
    }
    if (m_functionTabs != nullptr) {
        m_functionTabs->SelectItem(n, false);
    }
}

// Binds lazily and skips a missing layout, like the other Show methods below.
void CKeySetControlUI::ShowKeySetLayout(bool show) {
    if (!m_bound) {
        Bind();
    }
    if (m_keySetLayout != nullptr) {
        m_keySetLayout->SetVisible(show);
    }
}

void CKeySetControlUI::ShowKeyInputLayout(bool show) {
    if (!m_bound) {
        Bind();
    }
    if (m_keyInputLayout != nullptr) {
        m_keyInputLayout->SetVisible(show);
    }
}

// Shown only for a macro repeated a counted number of times.
void CKeySetControlUI::ShowMacroCycleLayout(bool show) {
    if (!m_bound) {
        Bind();
    }
    if (m_macroCycleLayout != nullptr) {
        m_macroCycleLayout->SetVisible(show);
    }
}

void CKeySetControlUI::ShowWheelFunction(bool show) {
    SetVisibleIfPresent(L"idler_wheel_function", show);
}

// The two key-save buttons and the profile-save button are enabled or disabled together.
void CKeySetControlUI::SetButtonsEnabled(bool enabled) {
    for (const wchar_t* name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"}) {
        if (CControlUI* button = Child(name)) {
            button->SetEnabled(enabled);
        }
    }
}

// Clears all notes first so only one is visible. Any result other than Written or Refused shows
// the failure note.
void CKeySetControlUI::ShowWriteResult(WriteResult result) {
    ClearWriteResult();
    SetVisibleIfPresent(result == WriteResult::Written   ? L"keyset_write_done"
                        : result == WriteResult::Refused ? L"keyset_write_refused"
                                                         : L"keyset_write_failed",
                        true);
}

// Every write-result note; each Show method relies on this list to keep a single note visible.
void CKeySetControlUI::ClearWriteResult() {
    for (const wchar_t* note :
         {L"keyset_write_done", L"keyset_write_default_done", L"keyset_write_failed",
          L"keyset_write_refused", L"keyset_write_kept", L"keyset_write_missing"}) {
        SetVisibleIfPresent(note, false);
    }
}

void CKeySetControlUI::ShowDefaultWritten() {
    ClearWriteResult();
    SetVisibleIfPresent(L"keyset_write_default_done", true);
}

void CKeySetControlUI::ShowEditsKept() {
    ClearWriteResult();
    SetVisibleIfPresent(L"keyset_write_kept", true);
}

// A null key hides the note and empties its text; any other key is set as the note's text and
// shown.
void CKeySetControlUI::ShowMissingChoice(const wchar_t* languageKey) {
    ClearWriteResult();
    if (CControlUI* note = Child(L"keyset_write_missing")) {
        note->SetText(languageKey != nullptr ? languageKey : L"");
        note->SetVisible(languageKey != nullptr);
    }
}

// An index of -1 clears the selection; ShowAssignment uses that to reset the function lists.
void CKeySetControlUI::SelectComboItem(Combo combo, int index) {
    if (CComboUI* c = ComboOf(combo)) {
        c->SelectItem1(index, false, false);
    }
}

int CKeySetControlUI::GetComboIndex(Combo combo) const {
    CComboUI* c = ComboOf(combo);
    return c != nullptr ? c->GetCurSel() : -1;
}

// A null text is written as an empty one.
void CKeySetControlUI::SetFieldText(Field field, LPCTSTR text) {
    if (CEditUI* edit = EditOf(field)) {
        edit->SetText(text != nullptr ? text : L"");
    }
}

CDuiString CKeySetControlUI::GetFieldText(Field field) const {
    CEditUI* edit = EditOf(field);
    return edit != nullptr ? edit->GetText() : CDuiString();
}

void CKeySetControlUI::SetEditNumber(Field field, int value) {
    // Written in plain decimal, so ReadField finds the same text again and leaves the field alone.
    SetFieldText(field, std::to_wstring(value).c_str());
}

// Clamps the typed number into the field's range and writes it back when the text differs. With
// range 0..15, "20" becomes 15 and " 7" becomes 7, both rewritten; "abc" becomes 0; "9" is left as
// it is.
int CKeySetControlUI::ReadField(Field field) {
    const FieldRange range = RangeOf(field);
    const CDuiString text = GetFieldText(field);
    const long long typed = LeadingNumber(text);
    const int value = static_cast<int>(std::clamp<long long>(typed, range.min, range.max));
    if (text.str() != std::to_wstring(value)) {
        SetEditNumber(field, value);
    }
    return value;
}

// A function item's number is its user data read as a decimal. Empty data gives -1, and a huge
// value is clamped into int.
int CKeySetControlUI::GetFunctionItemData(int index) const {
    CComboUI* combo = ComboOf(Combo::Function);
    CControlUI* item = combo != nullptr ? combo->GetItemAt(index) : nullptr;
    if (item == nullptr || item->GetUserData().IsEmpty()) {
        return -1;
    }
    return static_cast<int>(
        std::clamp<long long>(LeadingNumber(item->GetUserData()), INT_MIN, INT_MAX));
}

// Linear search; the first item whose number matches wins. Hidden items are still found.
int CKeySetControlUI::FindFunctionItem(int number) const {
    CComboUI* combo = ComboOf(Combo::Function);
    if (combo == nullptr) {
        return -1;
    }
    for (int i = 0; i < combo->GetCount(); ++i) {
        if (GetFunctionItemData(i) == number) {
            return i;
        }
    }
    return -1;
}

// ---- Showing ----

void CKeySetControlUI::SetAssignment(const KeyAssignmentEntry& entry) {
    // Both are stored before showing, because ShowAssignment compares with m_default and may
    // rewrite m_current.
    m_current = entry.Current;
    m_default = entry.Default;
    ShowAssignment(m_current);
}

// Returns false when no table row matches, leaving the combo as it was; ShowAssignment has already
// cleared it to no selection.
bool CKeySetControlUI::SelectTableRow(Combo combo, std::span<const KeyFunctionRow> table,
                                      const KeyAssignment& a) {
    const int row = FindKeyFunctionRow(table, a.Type, a.Value1, a.Value2);
    if (row < 0) {
        return false;
    }
    SelectComboItem(combo, row);
    return true;
}

// Shows a keyboard key (type 0x20) and returns its function number.
int CKeySetControlUI::ShowKeyboardKey(const KeyAssignment& a) {
    // Value1 holds the modifier, Value2 the key usage. The function stays keyboard unless the
    // shortcut or extra branch takes it.
    int function = kFunctionKeyboard;
    BYTE modifier = a.Value1;
    if (modifier == 0) {
        // With no modifier, check 0 stands for a key without one.
        const int row = PlainKeyRow(a.Value2);
        if (row >= 0) {
            SetComboKeyCheck(0);
            SetKeyboardText(KeyNameTable[row]);
        } else {
            // A usage no key row names: nothing is shown and the page holds no key.
            SetComboKeyCheck(-1);
            SetKeyboardText(L"");
            // m_current is reset so that ReadAssignment does not write back the unnamed usage.
            m_current.Type = kKeyTypeKeyboard;
            m_current.Value1 = 0;
            m_current.Value2 = 0;
        }
    } else if (modifier == 0x10) {
        function = kFunctionShortcut;
        SelectTableRow(Combo::Shortcut, g_ShortcutKeyTable, a);
    } else if (modifier <= 0x80) {
        // A byte that is no single modifier row (two bits, for instance) shows check 0, and the
        // modifier is treated as 0 for the extra-key test below.
        const int j = ModifierRow(modifier);
        if (j >= 0) {
            // Left and right variants of a modifier select the same option (1 Ctrl ... 4 Win).
            SetComboKeyCheck((j + 1) % 5 + (j + 1) / 5);
        } else {
            SetComboKeyCheck(0);
            modifier = 0;
        }
        const int row = PlainKeyRow(a.Value2);
        if (row >= 0) {
            SetKeyboardText(KeyNameTable[row]);
        }
    }
    // Only these modifier and usage pairs are checked against the extra table, and only a matching
    // row moves the key to the extra function.
    if (modifier == 0x08 && (a.Value2 == 0x2B || a.Value2 == 0x08) &&
        SelectTableRow(Combo::Extra, g_ExtraKeyTable, a)) {
        function = kFunctionExtra;
    }
    return function;
}

// The test is on the key's own default, not on the assignment shown, so a volume key never offers
// the release modes whatever it is set to.
void CKeySetControlUI::ShowAssignment(const KeyAssignment& a) {
    // Volume keys have no use for the repeat modes that depend on the key's release.
    const bool volumeKey = m_default.Type == kKeyTypeMedia &&
                           (m_default.Value1 == 0xE9 || m_default.Value1 == 0xEA) &&
                           m_default.Value2 == 0;
    SetVisibleIfPresent(L"item_over_release", !volumeKey);
    SetVisibleIfPresent(L"item_over_release_stop", !volumeKey);

    // Every function's lists show this assignment's choice or none: a choice left from the key
    // shown before would otherwise become this key's the moment its function is picked.
    for (int c = static_cast<int>(Combo::Function) + 1; c < static_cast<int>(Combo::Count); ++c) {
        SelectComboItem(static_cast<Combo>(c), -1);
    }
    // Hidden here and shown again only by the macro-repeat case.
    ShowMacroCycleLayout(false);

    int function = -1;
    // An assignment equal to the default shows the default function, whatever its type.
    if (a.SameAssignment(m_default)) {
        function = kFunctionDefault;
    } else {
        switch (a.Type) {
            case kKeyTypeMouseButton:
                function = kFunctionMouseKey;
                SelectTableRow(Combo::MouseKey, g_MouseKeyFunctionTable, a);
                break;
            case kKeyTypeMouseSwing:
            case kKeyTypeMouseWheel: {
                const bool wheel = a.Type == kKeyTypeMouseWheel;
                function = wheel ? kFunctionMouseWheel : kFunctionMouseSwing;
                // Value1 holds the delay in its high nibble and the speed in its low one; for
                // example 0x3A gives delay 3 and speed 10.
                SetEditNumber(wheel ? Field::WheelDelay : Field::SwingDelay, a.Value1 >> 4);
                SetEditNumber(wheel ? Field::WheelSpeed : Field::SwingSpeed, a.Value1 & 15);
                // Bit 7 of Value2 selects the second direction (combo item 1). A wheel stores the
                // amount as 128 minus it. For example 0x85 shows 123 on a wheel and 5 on a swing;
                // ReadAssignment turns 123 back into (128-123)|0x80 = 0x85.
                const bool second = (a.Value2 & 0x80) != 0;
                int amount = a.Value2;
                if (second) {
                    amount = wheel ? 128 - (a.Value2 & 0x7F) : a.Value2 & 0x7F;
                }
                SetEditNumber(wheel ? Field::WheelAmount : Field::SwingAmount, amount);
                SelectComboItem(wheel ? Combo::MouseWheel : Combo::MouseSwing, second ? 1 : 0);
                break;
            }
            case kKeyTypeMouseDpi:
                function = kFunctionMouseDpi;
                SelectTableRow(Combo::MouseDpi, g_MouseDpiFunctionTable, a);
                break;
            case kKeyTypeMouseFire:
                function = kFunctionMouseFire;
                SetEditNumber(Field::FireInterval, a.Value1);
                SetEditNumber(Field::FireCount, a.Value2);
                break;
            case kKeyTypeKeyboard:
                function = ShowKeyboardKey(a);
                break;
            case kKeyTypeMedia:
                function = kFunctionMedia;
                // Media codes 0x70 and 0x6F are looked up in the extra table instead. When no row
                // matches, the function stays media with no media item selected.
                if (a.Value1 == 0x70 || a.Value1 == 0x6F) {
                    if (SelectTableRow(Combo::Extra, g_ExtraKeyTable, a)) {
                        function = kFunctionExtra;
                    }
                } else {
                    SelectTableRow(Combo::Media, g_MediaKeyTable, a);
                }
                break;
            case kKeyTypeSystem:
                function = kFunctionSystem;
                SelectTableRow(Combo::System, g_SystemKeyTable, a);
                break;
            case kKeyTypeMacro:
                function = kFunctionMacro;
                // Value1 is the macro's index in the list and Value2 the MacroOver item. A macro
                // number past the list clears both.
                if (a.Value1 < GetMacroCount()) {
                    SelectComboItem(Combo::Macro, a.Value1);
                    SelectComboItem(Combo::MacroOver, a.Value2);
                } else {
                    SelectComboItem(Combo::Macro, -1);
                    SelectComboItem(Combo::MacroOver, -1);
                }
                ShowMacroCycleLayout(false);
                break;
            case kKeyTypeMacroRepeat:
                function = kFunctionMacro;
                if (a.Value1 < GetMacroCount()) {
                    SelectComboItem(Combo::Macro, a.Value1);
                    ShowMacroCycleLayout(true);
                } else {
                    SelectComboItem(Combo::Macro, -1);
                    SelectComboItem(Combo::MacroOver, -1);
                    ShowMacroCycleLayout(false);
                }
                // The repeat count comes from Value2, and MacroOver is always set to the counted
                // mode, even after the clearing above.
                SetEditNumber(Field::MacroCycle, a.Value2);
                SelectComboItem(Combo::MacroOver, kMacroRepeatCountMode);
                break;
            case kKeyTypeRecoil:
                function = kFunctionRecoil;
                SelectComboItem(Combo::Gun, a.Value1);
                break;
            case kKeyTypeExtra:
                // Only these Value1 codes with a matching table row show as extra. Anything else
                // leaves the function at -1, which hides the layout below.
                if ((a.Value1 == 5 || a.Value1 == 6 || a.Value1 == 9 || a.Value1 == 10) &&
                    SelectTableRow(Combo::Extra, g_ExtraKeyTable, a)) {
                    function = kFunctionExtra;
                }
                break;
            // This type shows the shortcut function with no shortcut chosen.
            case kKeyTypeShortcutNone:
                function = kFunctionShortcut;
                SelectComboItem(Combo::Shortcut, -1);
                break;
            default:
                break;
        }
    }

    // A function of -1, or one with no item in the list, hides the settings layout. The function
    // list keeps its earlier selection.
    const int item = function >= 0 ? FindFunctionItem(function) : -1;
    if (item < 0) {
        ShowKeySetLayout(false);
        return;
    }
    ShowKeySetLayout(true);
    SelectComboItem(Combo::Function, item);
    SelectFunctionTab(function);
}

// ---- Reading ----

const wchar_t* CKeySetControlUI::MissingChoice() const {
    // No function selected: the page edits no key, and waits for nothing.
    const int item = GetFunctionIndex();
    // Returns the language key of the note to show with ShowMissingChoice, or null when nothing is
    // missing.
    if (item < 0) {
        return nullptr;
    }
    // Whether the combo box has a row of its table (or of its count) selected.
    auto chosen = [this](Combo combo, std::size_t rows) {
        // A row counts as chosen only when it lies within the bound given: a table's length or a
        // fixed count.
        const int row = GetComboIndex(combo);
        return row >= 0 && static_cast<std::size_t>(row) < rows;
    };
    switch (GetFunctionItemData(item)) {
        case kFunctionMouseKey:
            return chosen(Combo::MouseKey, std::size(g_MouseKeyFunctionTable))
                       ? nullptr
                       : L"keyset_missing_button_text";
        case kFunctionMouseSwing:
            // Swing and wheel have exactly two directions, combo items 0 and 1.
            return chosen(Combo::MouseSwing, 2) ? nullptr : L"keyset_missing_direction_text";
        case kFunctionMouseWheel:
            return chosen(Combo::MouseWheel, 2) ? nullptr : L"keyset_missing_direction_text";
        case kFunctionMouseDpi:
            return chosen(Combo::MouseDpi, std::size(g_MouseDpiFunctionTable))
                       ? nullptr
                       : L"keyset_missing_dpi_text";
        case kFunctionMedia:
            return chosen(Combo::Media, std::size(g_MediaKeyTable)) ? nullptr
                                                                    : L"keyset_missing_media_text";
        case kFunctionSystem:
            return chosen(Combo::System, std::size(g_SystemKeyTable))
                       ? nullptr
                       : L"keyset_missing_system_text";
        case kFunctionMacro:
            // The macro must be chosen first; only then is the mode checked, against items 0 up to
            // the counted repeat mode.
            if (!chosen(Combo::Macro, static_cast<std::size_t>(GetMacroCount()))) {
                return L"keyset_missing_macro_text";
            }
            return chosen(Combo::MacroOver, kMacroRepeatCountMode + 1)
                       ? nullptr
                       : L"keyset_missing_mode_text";
        case kFunctionRecoil:
            return chosen(Combo::Gun, std::size(g_GunNameTable)) ? nullptr
                                                                 : L"keyset_missing_gun_text";
        case kFunctionShortcut:
            return chosen(Combo::Shortcut, std::size(g_ShortcutKeyTable))
                       ? nullptr
                       : L"keyset_missing_shortcut_text";
        case kFunctionExtra:
            return chosen(Combo::Extra, std::size(g_ExtraKeyTable)) ? nullptr
                                                                    : L"keyset_missing_extra_text";
        // Mouse fire, keyboard and default need no list choice: their values come from fields,
        // checks or the default.
        default:
            return nullptr;
    }
}

KeyAssignmentEntry CKeySetControlUI::ReadAssignment() {
    // Snapshot of the current assignment. An invalid or incomplete choice falls back to it, so a
    // half-made choice never changes the key.
    const KeyAssignment kept = m_current;
    KeyAssignment a = m_current;
    const int item = GetFunctionIndex();
    const int function = item >= 0 ? GetFunctionItemData(item) : -1;
    // A table row of the function's combo box, or -1 when nothing valid is selected.
    auto rowOf = [this](Combo combo, std::span<const KeyFunctionRow> table) {
        const int row = GetComboIndex(combo);
        // The combo index is used directly as the table index, so a table-based combo's items must
        // follow its table's order.
        return row >= 0 && row < static_cast<int>(table.size()) ? row : -1;
    };
    // Nothing selected in the function combo box: there is nothing to build.
    bool valid = item >= 0;
    // With nothing selected, the switch takes the default branch but valid stays false, so the
    // kept assignment is restored below, not the default.
    switch (valid ? function : -1) {
        case kFunctionMouseKey:
        case kFunctionMouseDpi:
        case kFunctionMedia:
        case kFunctionSystem:
        case kFunctionShortcut:
        case kFunctionExtra: {
            // The six table-based functions share one lookup; mouse key is the starting pair and
            // each else-if swaps in its own combo and table.
            Combo combo = Combo::MouseKey;
            std::span<const KeyFunctionRow> table = g_MouseKeyFunctionTable;
            if (function == kFunctionMouseDpi) {
                combo = Combo::MouseDpi;
                table = g_MouseDpiFunctionTable;
            } else if (function == kFunctionMedia) {
                combo = Combo::Media;
                table = g_MediaKeyTable;
            } else if (function == kFunctionSystem) {
                combo = Combo::System;
                table = g_SystemKeyTable;
            } else if (function == kFunctionShortcut) {
                combo = Combo::Shortcut;
                table = g_ShortcutKeyTable;
            } else if (function == kFunctionExtra) {
                combo = Combo::Extra;
                table = g_ExtraKeyTable;
            }
            const int row = rowOf(combo, table);
            valid = row >= 0;
            if (valid) {
                a = WithCodes(a, table[row]);
            }
            break;
        }
        case kFunctionMouseSwing:
        case kFunctionMouseWheel: {
            const bool wheel = function == kFunctionMouseWheel;
            const int direction = GetComboIndex(wheel ? Combo::MouseWheel : Combo::MouseSwing);
            // Without a chosen direction, ReadField is never reached and the fields are left
            // unclamped.
            valid = direction == 0 || direction == 1;
            if (!valid) {
                break;
            }
            // ReadField clamps delay and speed to 0..15, so both fit a nibble. For example delay 3
            // and speed 10 pack to 0x3A.
            const int delay = ReadField(wheel ? Field::WheelDelay : Field::SwingDelay);
            const int speed = ReadField(wheel ? Field::WheelSpeed : Field::SwingSpeed);
            const int amount = ReadField(wheel ? Field::WheelAmount : Field::SwingAmount);
            a.Type = wheel ? kKeyTypeMouseWheel : kKeyTypeMouseSwing;
            a.Value1 = static_cast<BYTE>(delay << 4 | speed);
            if (direction == 0) {
                a.Value2 = static_cast<BYTE>(amount);
            } else {
                // A wheel stores 128 minus the amount, which is 1..127 after clamping, so bit 7
                // stays free for the direction flag.
                a.Value2 = static_cast<BYTE>((wheel ? 128 - amount : amount) | 0x80);
            }
            break;
        }
        case kFunctionMouseFire:
            a.Type = kKeyTypeMouseFire;
            // Interval is clamped to 10..255 and count to 0..255, so both fit a byte; ReadField
            // also rewrites any field whose text changed.
            a.Value1 = static_cast<BYTE>(ReadField(Field::FireInterval));
            a.Value2 = static_cast<BYTE>(ReadField(Field::FireCount));
            break;
        case kFunctionKeyboard: {
            const int check = GetComboKeyCheck();
            a.Type = kKeyTypeKeyboard;
            // Checks 1-4 give the bits 0x01, 0x02, 0x04 and 0x08. A key shown from a right-hand
            // modifier row therefore reads back with the same bit as the left-hand row that shares
            // its check.
            a.Value1 = check >= 1 && check <= 4 ? static_cast<BYTE>(1 << (check - 1)) : 0;
            // The key usage is not parsed from the field text; it is kept from m_current, and an
            // empty field gives 0.
            a.Value2 = GetFieldText(Field::KeyboardText).IsEmpty() ? 0 : m_current.Value2;
            break;
        }
        case kFunctionMacro: {
            const int macro = GetComboIndex(Combo::Macro);
            const int mode = GetMacroOverIndex();
            valid =
                macro >= 0 && macro < GetMacroCount() && mode >= 0 && mode <= kMacroRepeatCountMode;
            if (!valid) {
                break;
            }
            a.Value1 = static_cast<BYTE>(macro);
            // The counted mode turns the assignment into a macro repeat with the cycle count in
            // Value2. Every other mode is stored as the MacroOver index itself.
            if (mode == kMacroRepeatCountMode) {
                a.Type = kKeyTypeMacroRepeat;
                a.Value2 = static_cast<BYTE>(ReadField(Field::MacroCycle));
            } else {
                a.Type = kKeyTypeMacro;
                a.Value2 = static_cast<BYTE>(mode);
            }
            break;
        }
        case kFunctionRecoil: {
            const int gun = GetComboIndex(Combo::Gun);
            valid = gun >= 0 && gun < static_cast<int>(std::size(g_GunNameTable));
            if (valid) {
                a.Type = kKeyTypeRecoil;
                a.Value1 = static_cast<BYTE>(gun);
                // A recoil assignment takes the gun index in Value1 and always 0 in Value2.
                a.Value2 = 0;
            }
            break;
        }
        default:
            // The default function, and anything the page does not know, is the key's own.
            a.Type = m_default.Type;
            a.Value1 = m_default.Value1;
            a.Value2 = m_default.Value2;
            break;
    }
    if (!valid) {
        a = kept;
    }
    // The key index always comes from the kept assignment, whatever was built.
    a.KeyIndex = kept.KeyIndex;
    // m_current now holds what was read, so the next read starts from it; the returned entry pairs
    // it with the unchanged default.
    m_current = a;
    return KeyAssignmentEntry{m_current, m_default};
}

}  // namespace pages
