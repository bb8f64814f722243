// The action rows of the macro editor: building a row from an event, the mouse inserts, moving
// and deleting rows, the fixed delay, the recording state and saving the rows as a macro file.
#include <algorithm>

#include "link/JsonFileUtil.h"
#include "macro/MacroControlUI.h"
#include "platform/core/Paths.h"
#include "platform/core/Tick.h"
#include "tables/KeyTables.h"

namespace macro {

using namespace DuiLib;

namespace {

// Each action row carries this name, and the three names after it are the controls this file looks
// up by name.
constexpr const wchar_t* kRowName = L"macro_action";
constexpr const wchar_t* kDelayEditName = L"macro_delay";
constexpr const wchar_t* kFixedDelayEditName = L"macro_fixed_time_edit";
constexpr const wchar_t* kFixedDelayCheckName = L"macro_check_time";
constexpr const wchar_t* kTextStyle = L"macro_label_text_style";
constexpr DWORD kDelayEditBkColor = 0xFF444444;
constexpr int kDelayEditHeight = 25;

// Formats v as decimal UTF-8 digits and converts them to a CDuiString for the delay edits.
CDuiString Decimal(long long v) {
    return CDuiString::FromUtf8(std::to_string(v));
}

// Returns a null Json::Value for empty text, text that does not parse, or JSON that is not an
// object; callers test isNull() to tell these cases from a usable event.
Json::Value ParseObject(const CDuiString& text) {
    Json::Value v;
    if (text.IsEmpty() || !CJsonFileUtil::ParseText(text.ToUtf8(), v) || !v.isObject()) {
        return Json::Value();
    }
    return v;
}

// The delay edit is the third child because BuildActionRow adds the name label, the action label
// and the edit in that order; a non-container or a row with fewer than three children gives null.
CEditUI* DelayEdit(CControlUI* row) {
    auto* c = dynamic_cast<CContainerUI*>(row);
    return c != nullptr && c->GetCount() >= 3 ? dynamic_cast<CEditUI*>(c->GetItemAt(2)) : nullptr;
}

}  // namespace

// Keeps a mouse-move step inside [kMinMoveDistance, kMaxMoveDistance], whatever the step fields
// hold.
int CMacroControlUI::ClampStep(int step) {
    return std::clamp(step, kMinMoveDistance, kMaxMoveDistance);
}

// The row keeps its event as styled JSON in its user data; MoveAction and WriteMacroFile rebuild
// and save from that text, not from the labels.
CListContainerElementUI* CMacroControlUI::BuildActionRow(const Json::Value& event) {
    const RowLook look = DescribeEvent(event);
    auto* row = new CListContainerElementUI;
    row->SetName(kRowName);
    row->SetFixedHeight(kActionRowHeight);
    row->SetChildVAlign(DT_VCENTER);

    auto* name = new CLabelUI;
    if (look.nameStyle != nullptr) {
        name->SetAttribute(L"style", look.nameStyle);
    }
    name->SetResourceText(true);
    name->SetText(look.nameKey != nullptr ? look.nameKey : L"");
    row->Add(name);

    auto* action = new CLabelUI;
    action->SetAttribute(L"style", look.actionStyle);
    if (!look.actionText.IsEmpty()) {
        action->SetText(look.actionText);
    }
    row->Add(action);

    auto* delay = new CEditUI;
    delay->SetName(kDelayEditName);
    delay->SetAttribute(L"style", kTextStyle);
    delay->SetBkColor(kDelayEditBkColor);
    delay->SetFixedHeight(kDelayEditHeight);
    // Six digits at most; the range limits below still apply to what is typed.
    delay->SetMaxChar(6);
    delay->SetNumberOnly(true);
    delay->SetMinValue(0);
    delay->SetMaxValue(kMaxDelay);
    delay->SetText(Decimal(look.delay));
    row->Add(delay);

    row->SetUserData(CDuiString::FromUtf8(CJsonFileUtil::StyledText(event)));
    return row;
}

// One-shot: OnTimer kills this timer before scrolling.
void CMacroControlUI::StartEnsureVisibleTimer() {
    if (m_pManager != nullptr) {
        m_pManager->SetTimer(this, kEnsureVisibleTimer, kEnsureVisibleElapse);
    }
}

// Other timer ids are ignored; a selection of -1 (none) scrolls nothing.
void CMacroControlUI::OnTimer(UINT id) {
    if (id != kEnsureVisibleTimer) {
        return;
    }
    if (m_pManager != nullptr) {
        m_pManager->KillTimer(this, kEnsureVisibleTimer);
    }
    if (CListUI* list = ActionList()) {
        if (list->GetCurSel() >= 0) {
            list->EnsureVisible(list->GetCurSel());
        }
    }
}

// ---- inserts ----

void CMacroControlUI::InsertMouseAction(UINT message, int subCode) {
    // The event's fields default to a button press or release; the branches below fill button,
    // type and direction.
    int button = 0;
    int type = MacroEventMouseButton;
    bool down = false;
    if (message == 0x200) {
        // Moves: sub-code 0 left, 1 right, 2 up, 3 down.
        const int steps[] = {m_MoveXLeftStep, m_MoveXRightStep, m_MoveYUpStep, m_MoveYDownStep};
        // A sub-code outside 0-3 inserts nothing.
        if (subCode < 0 || subCode > 3) {
            return;
        }
        button = ClampStep(steps[subCode]);
        // Left and up are marked as down; for example, sub-code 2 gives a MoveY event with down
        // true and the clamped up step.
        type = subCode < 2 ? MacroEventMoveX : MacroEventMoveY;
        down = subCode == 0 || subCode == 2;
    } else if (message == 0x20B || message == 0x20C) {
        // Sub-code 0 forward, 1 back.
        button = subCode == 0 ? 16 : 8;
        // The same sub-codes serve both messages; only 0x20B counts as a press.
        down = message == 0x20B;
    } else {
        // Only the first six MouseCodeTable rows are searched; a message not found there inserts
        // nothing.
        int row = -1;
        for (int i = 0; i < 6; ++i) {
            if (MouseCodeTable[i].Message == message) {
                row = i;
                break;
            }
        }
        if (row < 0) {
            return;
        }
        button = MouseCodeTable[row].ButtonBit;
        down = (MouseCodeTable[row].TypeByte & MacroEventPressBit) != 0;
    }
    // When the fixed delay is checked, ReadFixedDelay normalises its edit first, so the inserted
    // delay matches the text shown.
    int delay = kInsertDelay;
    if (IsFixedDelayChecked()) {
        ReadFixedDelay();
        delay = m_FixedDelay;
    }
    CListUI* list = ActionList();
    if (list == nullptr) {
        return;
    }
    const int n = list->GetCount();
    // With no selection (-1) this is 0, so the new row goes after the first row, not at the top.
    const int s = std::max(list->GetCurSel(), 0);
    const Json::Value event = MakeEvent(down, button, type, Decimal(delay).ToUtf8());
    CListContainerElementUI* row = BuildActionRow(event);
    list->UnSelectAllItems();
    // Insertion goes after the selected row: n=5 and selection 2 give index 3; an empty list gives
    // 0.
    const int at = n == 0 ? 0 : s + 1;
    list->AddAt(row, at);
    list->SelectItem(at, true, false);
    // The timer brings the new selection into view on a later tick, after the list has taken the
    // row.
    list->LineDown();
    StartEnsureVisibleTimer();
}

// ---- moving and deleting rows ----

void CMacroControlUI::MoveAction(int from, int to) {
    // No null or range checks here; each caller checks the list and the indices before calling.
    CListUI* list = ActionList();
    CControlUI* old = list->GetItemAt(from);
    const CDuiString data = old->GetUserData();
    list->RemoveAt(from);
    // The rebuilt row shows the event as it was last saved.
    CListContainerElementUI* row = BuildActionRow(ParseObject(data));
    // The original text is put back over the rebuilt row's user data, so data that failed to parse
    // is kept as it was and not replaced by an empty event.
    row->SetUserData(data);
    // The index applies after the removal: from 2 to 3 in a five-row list lands the row after its
    // former lower neighbour.
    list->AddAt(row, to);
    list->SelectItem(to, false, false);
}

void CMacroControlUI::MoveActionUp() {
    CListUI* list = ActionList();
    if (list == nullptr) {
        return;
    }
    const int s = list->GetCurSel();
    const int n = list->GetCount();
    // A selection of 0 is already at the top, and -1 means no selection; both do nothing.
    if (s <= 0 || s >= n) {
        return;
    }
    MoveAction(s, s - 1);
    // Keeps up to five rows below the moved row in view, or scrolls to the end when fewer remain.
    if (s + 5 < n) {
        list->EnsureVisible(s + 5);
    } else {
        list->EndDown();
    }
}

void CMacroControlUI::MoveActionDown() {
    CListUI* list = ActionList();
    if (list == nullptr) {
        return;
    }
    const int s = list->GetCurSel();
    const int n = list->GetCount();
    // The last row and no selection both do nothing.
    if (s < 0 || s >= n - 1) {
        return;
    }
    MoveAction(s, s + 1);
    if (s + 7 < n) {
        list->EnsureVisible(s + 7);
    } else {
        list->EndDown();
    }
}

void CMacroControlUI::MoveActionToTop() {
    CListUI* list = ActionList();
    if (list == nullptr) {
        return;
    }
    const int s = list->GetCurSel();
    if (s <= 0 || s >= list->GetCount()) {
        return;
    }
    MoveAction(s, 0);
    list->HomeUp();
}

void CMacroControlUI::MoveActionToBottom() {
    CListUI* list = ActionList();
    if (list == nullptr) {
        return;
    }
    const int s = list->GetCurSel();
    const int n = list->GetCount();
    if (s < 0 || s >= n - 1) {
        return;
    }
    // After the removal the list has n-1 rows, so index n-1 appends the row at the end.
    MoveAction(s, n - 1);
    list->EndDown();
}

void CMacroControlUI::DeleteSelectedAction() {
    CListUI* list = ActionList();
    // With no selection, nothing is removed.
    if (list != nullptr && list->GetCurSel() >= 0) {
        list->RemoveAt(list->GetCurSel());
    }
}

void CMacroControlUI::DeleteAllActions() {
    if (CListUI* list = ActionList()) {
        list->RemoveAll();
        list->UnSelectAllItems();
    }
}

// ---- the fixed delay and the recording state ----

bool CMacroControlUI::IsFixedDelayChecked() {
    // A missing control, or one that is not an option, counts as unchecked.
    auto* check = dynamic_cast<COptionUI*>(Child(kFixedDelayCheckName));
    return check != nullptr && check->IsSelected();
}

void CMacroControlUI::ReadFixedDelay() {
    auto* edit = dynamic_cast<CEditUI*>(Child(kFixedDelayEditName));
    // Without the edit, m_FixedDelay keeps its last value.
    if (edit == nullptr) {
        return;
    }
    // A minus sign makes a huge unsigned number, so it ends at the maximum.
    long long value = LeadingNumber(edit->GetText().str());
    if (value < 0) {
        value = kMaxDelay;
    }
    // An example: text below g_MinMacroDelay becomes g_MinMacroDelay.
    value = std::clamp<long long>(value, g_MinMacroDelay, kMaxDelay);
    // The edit always shows the delay in use (also when a new text gives the same value).
    if (edit->GetText() != Decimal(value)) {
        edit->SetText(Decimal(value));
        edit->SetSel(edit->GetText().GetLength(), edit->GetText().GetLength());
    }
    m_FixedDelay = static_cast<int>(value);
}

void CMacroControlUI::StartRecording(int delayMode) {
    m_MacroRedioTime = delayMode;
    // The start tick is taken before anything else, so it marks the moment recording began.
    m_LastEventTick = core::GetTickCount();
    // A key or button still held from an earlier recording must not lose its first press now.
    ResetRecordingFilters();
    // The mode, start tick and fixed delay are all in place before m_recording turns true.
    if (delayMode == MacroRecordTimeFixed) {
        ReadFixedDelay();
    }
    m_recording = true;
    SetEditingEnabled(false);
}

void CMacroControlUI::StopRecording() {
    m_recording = false;
    SetEditingEnabled(true);
}

// Recording disables the name tab, both editors and mouse input to the list, and shows only the
// stop button; ending recording reverses all of this.
void CMacroControlUI::SetEditingEnabled(bool enable) {
    if (CControlUI* c = Child(L"macro_name_tab")) {
        c->SetMouseEnabled(enable);
        if (auto* tab = dynamic_cast<CContainerUI*>(c)) {
            tab->SetMouseChildEnabled(enable);
        }
    }
    SetEnabledDeep(Child(L"macro_tab_macroaction_edit"), enable);
    SetEnabledDeep(Child(L"macro_tab_macrodelay_edit"), enable);
    if (CListUI* list = ActionList()) {
        list->SetMouseEnabled(enable);
        list->SetMouseChildEnabled(enable);
    }
    if (CControlUI* c = Child(L"macro_btn_starredio")) {
        c->SetVisible(enable);
    }
    if (CControlUI* c = Child(L"macro_btn_stopredio")) {
        c->SetVisible(!enable);
    }
}

// ---- saving ----

bool CMacroControlUI::WriteMacroFile(const CDuiString& path) {
    CListUI* names = NameList();
    const int selected = names != nullptr ? names->GetCurSel() : -1;
    CControlUI* nameRow = selected >= 0 ? names->GetItemAt(selected) : nullptr;
    // Saving needs a selected macro name with a Guid in its user data and a path; without them
    // nothing is written and the result is false.
    if (nameRow == nullptr || nameRow->GetUserData().IsEmpty() || path.IsEmpty()) {
        return false;
    }
    Json::Value doc(Json::objectValue);
    doc["MacroName"] = JsonFromWide(nameRow->GetText());
    doc["Guid"] = nameRow->GetUserData().ToUtf8();
    CListUI* list = ActionList();
    if (list != nullptr) {
        // Rows beyond kMaxActions are removed from the list itself, from the end, and the message
        // is shown once per save.
        if (list->GetCount() > kMaxActions) {
            while (list->GetCount() > kMaxActions) {
                list->RemoveAt(list->GetCount() - 1);
            }
            ShowMessage(L"message_text_17");
        }
        Json::Value events(Json::arrayValue);
        for (int j = 0; j < list->GetCount(); ++j) {
            CControlUI* row = list->GetItemAt(j);
            CEditUI* edit = DelayEdit(row);
            long long delay = 0;
            if (edit != nullptr) {
                // An empty edit is first set to "0", and the clamp then raises it to
                // g_MinMacroDelay.
                if (edit->GetText().IsEmpty()) {
                    edit->SetText(L"0");
                }
                delay = LeadingNumber(edit->GetText().str());
                // The device keeps 16 bits: a larger delay would arrive as another one.
                delay = std::clamp<long long>(delay, g_MinMacroDelay, kMaxDelay);
                // The edit is rewritten in canonical form, so the shown delay always equals the
                // saved one.
                edit->SetText(Decimal(delay));
            }
            // A row without a usable event (a recording's placeholder, damaged data) is left
            // out; the rows after it are saved all the same.
            Json::Value event = ParseObject(row->GetUserData());
            if (event.isNull()) {
                continue;
            }
            // A row without a delay edit takes the event's own Delay, clamped the same way.
            if (edit == nullptr) {
                delay = std::clamp<long long>(DelayOf(event), g_MinMacroDelay, kMaxDelay);
            }
            // The row keeps the event as saved; it is written anew only when the delay changed.
            const std::string delayText = std::to_string(delay);
            const Json::Value& stored = event["Delay"];
            if (!stored.isString() || stored.asString() != delayText) {
                event["Delay"] = delayText;
                row->SetUserData(CDuiString::FromUtf8(CJsonFileUtil::StyledText(event)));
            }
            events.append(std::move(event));
        }
        // With no usable rows, the Events key is left out rather than written empty.
        if (!events.empty()) {
            doc["Events"] = events;
        }
    }
    doc["Version"] = kMacroFileVersion;
    const std::filesystem::path file = core::ToPath(path);
    // The rows shown are what was read from the file: its rewrite keeps its permissions.
    return CJsonFileUtil::WriteJsonFileAt(file, doc, nullptr,
                                          file == m_shownFile ? m_shownOrigin : core::FileOrigin{});
}

}  // namespace macro
