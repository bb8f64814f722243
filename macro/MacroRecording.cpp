// The recording handlers of the macro editor: a hook event becomes a macro event through the key
// and mouse tables and goes into the action list at the end, after or before the selected row,
// or replaces the selected row's key or button.
#include <algorithm>

#include "link/HookMessages.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControlUI.h"
#include "platform/core/Tick.h"
#include "platform/input/InputRecords.h"
#include "tables/KeyTables.h"

namespace macro {

using namespace DuiLib;

namespace {

// The same style names DescribeEvent in MacroFile.cpp uses, so a recorded row matches a loaded
// one.
constexpr const wchar_t* kKeyboardStyle = L"macro_label_keyboard_style";
constexpr const wchar_t* kMouseStyle = L"macro_label_mouse_style";
constexpr const wchar_t* kDownStyle = L"macro_label_down_style";
constexpr const wchar_t* kUpStyle = L"macro_label_up_style";

// Handler numbers: the position of each recording kind in the memories below.
constexpr int kAppend = 0;
constexpr int kLater = 1;
constexpr int kPrevious = 2;
constexpr int kSingle = 3;

// The repeat filters, one per handler and shared by every editor of the program: the last
// accepted key press (scan code, extended flag) and the table row of the last mouse event.
struct KeyMemory {
    // Zero in both fields means no key is remembered, the state ResetRecordingFilters restores.
    DWORD scanCode = 0;
    DWORD extended = 0;
};
// Indexed by the handler numbers above. As file globals, the memories carry over between editors
// and recordings until reset.
KeyMemory g_keyMemory[4];
// -1 is no row; a mouse event is dropped only when it maps to the same table row as the handler's
// last accepted one.
int g_mouseMemory[4] = {-1, -1, -1, -1};

// A row's user data as an event object, or a null value when it is empty, no JSON or no object;
// callers test isObject.
Json::Value ParseObject(const CDuiString& text) {
    Json::Value v;
    if (text.IsEmpty() || !CJsonFileUtil::ParseText(text.ToUtf8(), v) || !v.isObject()) {
        return Json::Value();
    }
    return v;
}

// Children as used here: 0 the name label, 1 the action label, 2 the delay edit. Null for a null
// row, a non-container or too few children.
CControlUI* RowChild(CControlUI* row, int index) {
    auto* c = dynamic_cast<CContainerUI*>(row);
    return c != nullptr && c->GetCount() > index ? c->GetItemAt(index) : nullptr;
}

CDuiString Decimal(long long v) {
    return CDuiString::FromUtf8(std::to_string(v));
}

}  // namespace

// Clears every handler's key and mouse memory, so the next input records even when it repeats the
// last one.
void ResetRecordingFilters() {
    for (int i = 0; i < 4; ++i) {
        g_keyMemory[i] = KeyMemory{};
        g_mouseMemory[i] = -1;
    }
}

bool CMacroControlUI::KeyEvent(int handler, WPARAM wParam, LPARAM lParam, Recorded* out) {
    input::KeyHookRecord rec;
    if (!input::GetKeyRecord(lParam, &rec)) {
        return false;
    }
    // Only key-down and sys-key-down are presses; any other message is taken as a release.
    const bool press = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
    const DWORD extended = rec.flags & input::LLKHF_EXTENDED;
    KeyMemory& memory = g_keyMemory[handler];
    // Press A records and remembers A; each repeat of A is dropped; releasing A records and clears
    // the memory, so the next A records again. Releasing another key records without touching the
    // memory.
    const bool same = memory.scanCode == rec.scanCode && memory.extended == extended;
    if (press) {
        // Key repeat sends the press again and again: one press is recorded.
        if (same) {
            return false;
        }
        memory = KeyMemory{rec.scanCode, extended};
    } else if (same) {
        memory = KeyMemory{};
    }
    // Scan codes above 0xFF are not looked up and drop the event.
    const int row = rec.scanCode <= 0xFF
                        ? FindKeyScanRow(static_cast<int>(rec.scanCode), static_cast<int>(extended))
                        : -1;
    if (row < 0) {
        return false;
    }
    const KeyCodeRecord& code = KeyCodeTable[row];
    int type = 0;
    int button = 0;
    // A row with Value2 is an ordinary key, recorded by Value2; a row with only Value1 is a
    // modifier; a row with neither is not recordable. These mirror DescribeEvent's lookups.
    if (code.Value2 != 0) {
        type = MacroEventKey;
        button = code.Value2;
    } else if (code.Value1 != 0) {
        type = MacroEventModifier;
        button = code.Value1;
    } else {
        return false;
    }
    // No delay is stored yet; PlaceRecorded sets it by position, and ReplaceRecorded keeps the old
    // row's.
    out->event = MakeEvent(press, button, type, Json::Value());
    out->event.removeMember("Delay");
    out->nameStyle = kKeyboardStyle;
    out->nameKey = KeyNameTable[row];
    return true;
}

bool CMacroControlUI::MouseEvent(int handler, WPARAM wParam, LPARAM lParam, Recorded* out) {
    input::MouseHookRecord rec;
    if (!input::GetMouseRecord(lParam, &rec)) {
        return false;
    }
    int row = -1;
    // The first six table rows are found by message number.
    for (int i = 0; i < 6; ++i) {
        if (MouseCodeTable[i].Message == wParam) {
            row = i;
            break;
        }
    }
    // For 0x20B and 0x20C, the high word of mouseData picks a pair: 2 gives rows 6 and 7, 1 gives
    // rows 8 and 9, with 0x20C taking the second row. Any other value drops the event.
    if (row < 0 && (wParam == 0x20B || wParam == 0x20C)) {
        const int x = static_cast<int>((rec.mouseData >> 16) & 0xFFFF);
        const int pair = x == 2 ? 6 : (x == 1 ? 8 : -1);
        if (pair >= 0) {
            row = pair + (wParam == 0x20C ? 1 : 0);
        }
    }
    if (row < 0) {
        return false;
    }
    const MouseCodeRecord& code = MouseCodeTable[row];
    // The filter compares the table row, so a back press followed by a forward press (the same
    // message) keeps both.
    if (g_mouseMemory[handler] == row) {
        return false;
    }
    // Remembered before the stop-button test, so a click on the stop button still becomes the last
    // row seen.
    g_mouseMemory[handler] = row;
    // Only 0x201 and 0x202 are compared with the stop button's position.
    if (wParam == 0x201 || wParam == 0x202) {
        CControlUI* stop = Child(L"macro_btn_stopredio");
        RECT window{};
        if (stop != nullptr && m_pManager != nullptr &&
            GetWindowRect(m_pManager->GetPaintWindow(), &window)) {
            RECT r = stop->GetPos();
            // The button's position is shifted by the window's top-left so it can be compared with
            // the hook's point.
            r.left += window.left;
            r.right += window.left;
            r.top += window.top;
            r.bottom += window.top;
            // The click that stops the recording is not part of it.
            if (PtInRect(r, rec.pt)) {
                return false;
            }
        }
    }
    // Both come from the row's type byte: its press bit gives down or up, and the masked rest is
    // the event type.
    out->event = MakeEvent((code.TypeByte & MacroEventPressBit) != 0, code.ButtonBit,
                           code.TypeByte & MacroEventTypeMask, Json::Value());
    out->event.removeMember("Delay");
    out->nameStyle = kMouseStyle;
    out->nameKey = MouseActionNameTable[row];
    return true;
}

void CMacroControlUI::PlaceRecorded(Place place, const Recorded& rec) {
    CListUI* list = ActionList();
    if (list == nullptr) {
        return;
    }
    // The limit is tested before the selection, so once full, each recorded event adds another
    // placeholder, whatever the place.
    if (list->GetCount() >= kMaxActions) {
        // A placeholder makes the save that follows the recording cut the list and say so.
        auto* placeholder = new CListContainerElementUI;
        placeholder->SetName(L"macro_action");
        placeholder->SetFixedHeight(kActionRowHeight);
        list->Add(placeholder);
        return;
    }
    const int s = list->GetCurSel();
    // After and Before need a selected row; without one the event is dropped.
    if (place != Place::End && s < 0) {
        return;
    }
    // d goes to the row before the new one: the fixed delay, or in real-time mode the ticks since
    // the last placed event, capped at kMaxDelay. The DWORD subtraction stays right across tick
    // wrap. Other modes leave 0.
    long long d = 0;
    if (m_MacroRedioTime == MacroRecordTimeFixed) {
        d = m_FixedDelay;
    } else if (m_MacroRedioTime == MacroRecordTimeReal) {
        const DWORD now = core::GetTickCount();
        d = std::min<DWORD>(now - m_LastEventTick, static_cast<DWORD>(kMaxDelay));
        m_LastEventTick = now;
    }
    const int n = list->GetCount();
    // With 3 rows, End inserts at 3; with row 1 selected, After inserts at 2 and Before at 1.
    const int at = place == Place::End ? n : (place == Place::After ? s + 1 : s);
    // First means no row comes before the new one: Before with row 0 selected, or End on an empty
    // list.
    const bool first = place == Place::Before ? s == 0 : n == 0;
    Json::Value event = rec.event;
    if (first) {
        event["Delay"] = 0;
    } else {
        // A later row starts with the fixed delay, or "0" in real-time mode until the next event
        // overwrites it.
        event["Delay"] =
            m_MacroRedioTime == MacroRecordTimeFixed ? std::to_string(m_FixedDelay) : "0";
    }
    CListContainerElementUI* row = BuildActionRow(event);
    if (first) {
        if (CControlUI* edit = RowChild(row, 2)) {
            edit->SetText(L"0");
        }
    }
    list->AddAt(row, at);
    // The previous row's delay is rewritten only once m_EventAdded shows an event was placed.
    if (!first && m_EventAdded) {
        // The row above the new one: with 3 rows, End gives 2; After with row 1 gives 1; Before
        // with row 2 gives 1.
        const int before = place == Place::End ? at - 1 : (place == Place::After ? s : s - 1);
        CControlUI* prev = list->GetItemAt(before);
        Json::Value prevEvent = prev != nullptr ? ParseObject(prev->GetUserData()) : Json::Value();
        if (prevEvent.isObject()) {
            prevEvent["Delay"] = std::to_string(d);
            prev->SetUserData(CDuiString::FromUtf8(CJsonFileUtil::StyledText(prevEvent)));
        }
        // The delay edit is updated as well, so the shown value matches the row's data.
        if (CControlUI* edit = RowChild(prev, 2)) {
            edit->SetText(Decimal(d));
        }
    }
    m_EventAdded = true;
    // After End or After the new row is selected, so the next event follows it; Before leaves the
    // selection alone.
    if (place != Place::Before) {
        list->SelectItemActivate(at);
    }
    StartEnsureVisibleTimer();
}

void CMacroControlUI::ReplaceRecorded(const Recorded& rec) {
    CListUI* list = ActionList();
    const int s = list != nullptr ? list->GetCurSel() : -1;
    CControlUI* row = s >= 0 ? list->GetItemAt(s) : nullptr;
    Json::Value event = row != nullptr ? ParseObject(row->GetUserData()) : Json::Value();
    auto* name = dynamic_cast<CLabelUI*>(RowChild(row, 0));
    auto* action = dynamic_cast<CLabelUI*>(RowChild(row, 1));
    // Nothing changes unless a selected row holds an event object and both labels.
    if (!event.isObject() || name == nullptr || action == nullptr) {
        return;
    }
    // Only Button and Type come from the recording; the row keeps its own Action and Delay.
    event["Button"] = rec.event["Button"];
    event["Type"] = rec.event["Type"];
    name->SetAttribute(L"style", rec.nameStyle);
    name->SetResourceText(true);
    name->SetText(rec.nameKey);
    // The style follows the row's kept Action, not whether the input was a press; clearing the
    // text removes a move's distance.
    const bool down = event["Action"].isString() && event["Action"].asString() == "down";
    action->SetText(L"");
    action->SetAttribute(L"style", down ? kDownStyle : kUpStyle);
    row->SetUserData(CDuiString::FromUtf8(CJsonFileUtil::StyledText(event)));
}

// ---- the eight handlers ----

void CMacroControlUI::Record(bool key, int handler, Place place, WPARAM wParam, LPARAM lParam) {
    // Hook messages outside a recording are ignored.
    if (!m_recording) {
        return;
    }
    // Tested before the event is made, so without a selection the filter memory stays as it was.
    if (place == Place::Replace) {
        CListUI* list = ActionList();
        if (list == nullptr || list->GetCurSel() < 0) {
            return;
        }
    }
    Recorded rec;
    const bool made =
        key ? KeyEvent(handler, wParam, lParam, &rec) : MouseEvent(handler, wParam, lParam, &rec);
    if (!made) {
        return;
    }
    if (place == Place::Replace) {
        ReplaceRecorded(rec);
    } else {
        PlaceRecorded(place, rec);
    }
}

void CMacroControlUI::OnHookKbMacro(WPARAM wParam, LPARAM lParam) {
    Record(true, kAppend, Place::End, wParam, lParam);
}

void CMacroControlUI::OnHookKbMacroLater(WPARAM wParam, LPARAM lParam) {
    Record(true, kLater, Place::After, wParam, lParam);
}

void CMacroControlUI::OnHookKbMacroPrevious(WPARAM wParam, LPARAM lParam) {
    Record(true, kPrevious, Place::Before, wParam, lParam);
}

void CMacroControlUI::OnHookKbMacroSingle(WPARAM wParam, LPARAM lParam) {
    Record(true, kSingle, Place::Replace, wParam, lParam);
}

void CMacroControlUI::OnHookMsMacro(WPARAM wParam, LPARAM lParam) {
    Record(false, kAppend, Place::End, wParam, lParam);
}

void CMacroControlUI::OnHookMsMacroLater(WPARAM wParam, LPARAM lParam) {
    Record(false, kLater, Place::After, wParam, lParam);
}

void CMacroControlUI::OnHookMsMacroPrevious(WPARAM wParam, LPARAM lParam) {
    Record(false, kPrevious, Place::Before, wParam, lParam);
}

void CMacroControlUI::OnHookMsMacroSingle(WPARAM wParam, LPARAM lParam) {
    Record(false, kSingle, Place::Replace, wParam, lParam);
}

// True for any of the eight ids, even when the handler drops the event; false only for other ids.
bool CMacroControlUI::HandleHookMessage(UINT id, WPARAM wParam, LPARAM lParam) {
    using Handler = void (CMacroControlUI::*)(WPARAM, LPARAM);
    const struct {
        UINT id;
        Handler handler;
    } routes[] = {
        {WM_HOOK_KEY_KBMACRO_MSG, &CMacroControlUI::OnHookKbMacro},
        {WM_HOOK_KEY_KBMACROLATER_MSG, &CMacroControlUI::OnHookKbMacroLater},
        {WM_HOOK_KEY_KBMACROPREVIOUS_MSG, &CMacroControlUI::OnHookKbMacroPrevious},
        {WM_HOOK_KEY_KBMACROSINGLE_MSG, &CMacroControlUI::OnHookKbMacroSingle},
        {WM_HOOK_KEY_MSMACRO_MSG, &CMacroControlUI::OnHookMsMacro},
        {WM_HOOK_KEY_MSMACROLATER_MSG, &CMacroControlUI::OnHookMsMacroLater},
        {WM_HOOK_KEY_MSMACROPREVIOUS_MSG, &CMacroControlUI::OnHookMsMacroPrevious},
        {WM_HOOK_KEY_MSMACROSINGLE_MSG, &CMacroControlUI::OnHookMsMacroSingle},
    };
    for (const auto& route : routes) {
        if (route.id == id) {
            (this->*route.handler)(wParam, lParam);
            return true;
        }
    }
    return false;
}

}  // namespace macro
