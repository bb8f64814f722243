// The routing of the device pages' notifications on a connected simulated keyboard and mouse:
// which member a control name reaches on which device (names in any case, the exact-case rows,
// indexed names in upper case), what the inline rows change in the profile file and whether the
// configuration block reaches the device, the numbers taken from names checked against the model,
// the edits' corrections, the close button, and actions staying on the current device's page.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "macro/MacroControlUI.h"
#include "pages/DevicePictureUI.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIProgress.h"
#include "tests/mainwnd/RoutingFixture.h"

namespace {

using namespace mainwndtest;
namespace fs = std::filesystem;

// Each test here runs on the RoutingTest fixture, which supplies the current device (MakeCurrent),
// the member names the routing records (members_), each device's profile entry and the simulators'
// opcode counts.
class RoutingTables : public RoutingTest {};

// Each row makes one device current, clears the recorded members and sends a click by name. It
// then expects exactly the named member, or nothing when the member is null. "key_12" and "KEY_12"
// both reach OnKeyButtonClick. The macro move rows act only in their exact lower case, and
// "idler_wheel_up" acts on the keyboard but not on the mouse.
TEST_F(RoutingTables, ClickNamesReachTheirMemberOnTheDeviceKindTheyServe) {
    struct Case {
        const wchar_t* name;
        bool onKeyboard;
        const wchar_t* member;  // null: nothing acts
    };
    const Case cases[] = {
        {L"key_12", true, L"OnKeyButtonClick"},
        {L"KEY_12", true, L"OnKeyButtonClick"},
        {L"Key_Butt_KeySave", true, L"SaveKeySettings"},
        {L"key_butt_keycancel", false, L"CancelKeyAssignment"},
        {L"KEY_BUTT_PROSAVE", false, L"WriteKeyPageToDevice"},
        {L"macro_inset_moveupkey_btn_left", true, L"MacroInsertMoveY"},
        {L"macro_inset_moveleftkey_btn", false, L"MacroInsertMoveX"},
        {L"Macro_inset_moveupkey_btn_left", true, nullptr},
        {L"MACRO_INSET_MOVELEFTKEY_BTN", false, nullptr},
        {L"Macro_Btn_Save", false, L"SaveSelectedMacro"},
        {L"idler_wheel_up", true, L"SetSelectedItem"},
        {L"idler_wheel_up", false, nullptr},
        {L"reset_repeat_btn", false, nullptr},
        {L"no_such_button", true, nullptr},
    };
    for (const Case& c : cases) {
        // One test covers every row, so the trace labels a failure with the control name and the
        // device kind.
        SCOPED_TRACE(CDuiString(c.name).ToUtf8() + (c.onKeyboard ? " keyboard" : " mouse"));
        // The cast gives both branches of the conditional the common base type.
        MakeCurrent(c.onKeyboard ? static_cast<CQuenmarkUSBDevice*>(kb_) : ms_);
        // Clearing per row makes the size check count only this click's members.
        members_.clear();
        NotifyNamed(c.name, L"click");
        if (c.member == nullptr) {
            EXPECT_TRUE(members_.empty());
        } else {
            // ASSERT rather than EXPECT, so members_[0] is never read from an empty vector.
            ASSERT_EQ(members_.size(), 1u);
            EXPECT_EQ(members_[0], c.member);
        }
    }
    // The wheel's direction buttons select the keyboard's wheel keys.
    MakeCurrent(kb_);
    // The other wheel buttons select fixed items on the keyboard: down gives 121, and the
    // upper-case push name still gives 122.
    NotifyNamed(L"idler_wheel_down", L"click");
    EXPECT_EQ(kb_->SelectedItem(), 121);
    NotifyNamed(L"IDLER_WHEEL_PUSH", L"click");
    EXPECT_EQ(kb_->SelectedItem(), 122);
}

// Every device starts displayed and unpaused, so the later checks see only what the close click
// changed. Keyboards and mice must end paused (1), while mouse pads and headsets stay at 0.
TEST_F(RoutingTables, TheCloseButtonHidesTheWindowAndPausesOnlyMiceAndKeyboards) {
    for (CQuenmarkUSBDevice* d : wnd_->AllDevices()) {
        d->SetPowerDisplayed(1);
        d->SetStatusPollPaused(0);
    }
    // The window is shown first, so finding it invisible afterwards proves the click hid it.
    DuiLib::ShowWindow(hwnd(), SW_SHOW);
    Notify(nullptr, L"closebtn", L"click");
    // Posted messages from the click are handled before the window's state is read.
    msg::PumpMessages();
    // The handle still names a live window: the close button hides it and does not destroy it.
    ASSERT_NE(hwnd(), nullptr);
    EXPECT_TRUE(msg::IsWindow(hwnd()));
    EXPECT_FALSE(IsWindowVisible(hwnd()));
    for (CMainWnd::DeviceClass cls :
         {CMainWnd::kKeyboards, CMainWnd::kMice, CMainWnd::kMousePads, CMainWnd::kHeadsets}) {
        // For example, a headset gives want 0 and a mouse gives want 1.
        const int want = cls == CMainWnd::kKeyboards || cls == CMainWnd::kMice ? 1 : 0;
        for (CQuenmarkUSBDevice* d : wnd_->DevicesOf(cls)) {
            EXPECT_EQ(d->IsStatusPollPaused(), want) << d->GetModelName().ToUtf8();
        }
    }
}

// One inline settings row: what the profile file holds afterwards and whether the configuration
// block went to the device.
struct SettingCase {
    const char* label;
    bool keyboard;
    const wchar_t* control;
    const wchar_t* type;
    // May be empty; when set, it runs before the expected value is computed, so it can put the
    // page into the state the row needs.
    std::function<void(RoutingTest&)> prepare;
    // object and key give the path inside the device's profile entry, such as
    // SystemStages/PollingRate.
    const char* object;
    const char* key;
    // Called after prepare, so it can read the device's state instead of a fixed number.
    std::function<int(RoutingTest&)> expected;
    // Whether the settings-write opcode must reach this device's simulator.
    bool written;
};

// Only the option's state is set here; the caller sends the notification the routing sees. A
// failed ASSERT returns from this helper alone, and the test goes on.
void Select(RoutingTest& t, CQuenmarkUSBDevice* d, const wchar_t* name, bool on) {
    auto* o = dynamic_cast<COptionUI*>(t.Child(d, name));
    ASSERT_NE(o, nullptr);
    o->Selected(on, false);
}

// Sets the named slider on the device's page, under the same rule: a failed ASSERT ends only this
// helper.
void Slide(RoutingTest& t, CQuenmarkUSBDevice* d, const wchar_t* name, int v) {
    auto* s = dynamic_cast<CSliderUI*>(t.Child(d, name));
    ASSERT_NE(s, nullptr);
    s->SetValue(v);
}

// Wraps a constant as the expected-value callback, for rows whose result does not depend on the
// device.
auto Fixed(int v) {
    return [v](RoutingTest&) { return v; };
}

// Each row checks three things: the profile field changes to the expected value, the settings
// write reaches the device only when the row says so, and the other device receives no write.
TEST_F(RoutingTables, SettingsRowsStoreTheirFieldSaveTheProfileAndWriteOnlyWhereTheyShould) {
    const SettingCase cases[] = {
        {"keyboard polling 1", true, L"polling_rate_option_1", L"selectchanged", nullptr,
         "SystemStages", "PollingRate", Fixed(2), true},
        {"mouse polling 1", false, L"POLLING_RATE_OPTION_1", L"selectchanged", nullptr,
         "ReportStages", "StageActive", Fixed(1), true},
        {"repeat delay 2", true, L"repeat_delay_check_2", L"selectchanged", nullptr, "SystemStages",
         "RepeatDelay", Fixed(2), false},
        {"pointer precision", false, L"pointer_precision_check", L"selectchanged",
         [](RoutingTest& t) {
             // The stored value is read first, and the option is selected to its opposite (stored
             // 0 selects it). The notification therefore has to flip the field, and the device's
             // state after prepare gives the expected value.
             const int stored = t.ProfileEntry(t.ms_)["SystemStages"]["PointerPrecision"].asInt();
             Select(t, t.ms_, L"pointer_precision_check", stored == 0);
         },
         "SystemStages", "PointerPrecision",
         [](RoutingTest& t) { return t.ms_->IsPointerPrecisionOn(); }, false},
        {"scroll by page", false, L"scrolls_page_check", L"selectchanged",
         [](RoutingTest& t) { Select(t, t.ms_, L"scrolls_page_check", true); }, "SystemStages",
         "ScorllPage", Fixed(1), false},
        {"win lock", true, L"winlockflag_option", L"selectchanged",
         [](RoutingTest& t) { Select(t, t.kb_, L"winlockflag_option", true); }, "SystemStages",
         "WinFlag", Fixed(1), true},
        {"six keys", true, L"6flag_option", L"selectchanged",
         [](RoutingTest& t) { Select(t, t.kb_, L"6flag_option", true); }, "SystemStages",
         "Key6Flag", Fixed(1), true},
        {"repeat rate", true, L"repeat_rate_slider", L"valuechanged",
         [](RoutingTest& t) { Slide(t, t.kb_, L"repeat_rate_slider", 4); }, "SystemStages",
         "Repeat", Fixed(4), false},
        {"pointer speed", false, L"pointer_speed_slider", L"valuechanged",
         [](RoutingTest& t) { Slide(t, t.ms_, L"pointer_speed_slider", 8); }, "SystemStages",
         "MouseSpeed", Fixed(8), false},
        {"scroll speed", false, L"scroll_speed_slider", L"valuechanged",
         [](RoutingTest& t) { Slide(t, t.ms_, L"scroll_speed_slider", 17); }, "SystemStages",
         "WheelScorlllinse", Fixed(17), false},
        {"double click", false, L"double_click_slider", L"valuechanged",
         [](RoutingTest& t) { Slide(t, t.ms_, L"double_click_slider", 850); }, "SystemStages",
         "DoubleClickTime", [](RoutingTest& t) { return t.ms_->GetDoubleClickSpeed(); }, false},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.label);
        CQuenmarkUSBDevice* d = c.keyboard ? static_cast<CQuenmarkUSBDevice*>(kb_) : ms_;
        MakeCurrent(d);
        if (c.prepare) {
            c.prepare(*this);
        }
        // Computed after prepare, because rows such as "pointer precision" and "double click" read
        // the device's state.
        const int want = c.expected(*this);
        // If the profile already held the value, the later equality check would pass without the
        // notification doing anything.
        ASSERT_NE(ProfileEntry(d)[c.object][c.key].asInt(), want) << "already so";
        // Clears earlier traffic, so the opcode counts below belong to this notification alone.
        ClearReceived();
        // The option's or slider's own notification, from the device's page.
        CControlUI* control = Child(d, c.control);
        // A control found on the device's page sends its own notification. When the page has no
        // such control, the notification is sent by name.
        if (control == nullptr) {
            NotifyNamed(c.control, c.type);
        } else {
            pm()->SendNotify(control, c.type);
        }
        EXPECT_EQ(ProfileEntry(d)[c.object][c.key].asInt(), want);
        // Compares "any settings write seen" with the row's flag, so a row marked false fails if
        // even one write arrives.
        EXPECT_EQ(CountOpcode(SimOf(d), kOpSettingsWrite) > 0, c.written);
        // The other device heard nothing.
        EXPECT_EQ(CountOpcode(SimOf(d == kb_ ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_),
                              kOpSettingsWrite),
                  0);
    }
}

// The mouse is current, so keyboard-only names and a rate number it lacks must leave its profile
// entry equal and send it no write.
TEST_F(RoutingTables, AKeyboardRowDoesNothingOnTheMouseAndNumbersOutsideTheModelAreIgnored) {
    MakeCurrent(ms_);
    const Json::Value before = ProfileEntry(ms_);
    ClearReceived();
    members_.clear();
    for (const wchar_t* name :
         {L"winlockflag_option", L"repeat_delay_check_1", L"DualFunction_2"}) {
        NotifyNamed(name, L"selectchanged");
    }
    // The mouse offers five report rates: a sixth is no rate at all.
    NotifyNamed(L"polling_rate_option_7", L"selectchanged");
    EXPECT_EQ(ProfileEntry(ms_), before);
    EXPECT_EQ(CountOpcode(mouse_, kOpSettingsWrite), 0);
    MakeCurrent(kb_);
    const KeyboardSystemSettings stages = kb_->GetSystemStages();
    // On the keyboard, rate option 4 and delay 9 are also numbers it lacks, so its system stages
    // and written count stay as they were.
    NotifyNamed(L"polling_rate_option_4", L"selectchanged");
    NotifyNamed(L"repeat_delay_check_9", L"selectchanged");
    EXPECT_EQ(kb_->GetSystemStages(), stages);
    EXPECT_EQ(CountOpcode(keyboard_, kOpSettingsWrite), 0);
}

// Each case selects one option and expects three results: only its bit in the mask, its flag in
// the profile's DualFunction, and SystemStages WFlag set only for the two bit-2 options.
TEST_F(RoutingTables,
       TheWKeyOptionsSetPictureBitFlagAndStagesWhileTheOtherDualFunctionsLeaveStages) {
    MakeCurrent(kb_);
    // Only the T59 layouts show the dual functions: this keyboard's page gets the options.
    for (const wchar_t* name : {L"DualFunction_0", L"DualFunction_2", L"DualFunction_3"}) {
        // The option is added only when the page lacks it, so a page that already has the control
        // keeps its own.
        if (Child(kb_, name) == nullptr) {
            auto* option = new COptionUI;
            option->SetName(name);
            kb_->Add(option);
        }
    }
    struct Case {
        const wchar_t* option;
        int bit;
        bool touchesStages;
    };
    for (const Case& c : {Case{L"wflag_option", 2, true}, Case{L"DualFunction_2", 2, true},
                          Case{L"DualFunction_0", 0, false}, Case{L"DualFunction_3", 3, false}}) {
        SCOPED_TRACE(CDuiString(c.option).ToUtf8());
        // Flags, WFlag and all four mask bits are cleared first, so the mask must equal exactly 1
        // << bit. DualFunction_3, for example, gives 8.
        kb_->SetDualFunctionFlags(DualFunctionSettings{});
        KeyboardSystemSettings s = kb_->GetSystemStages();
        s.WFlag = 0;
        kb_->SetSystemStages(s);
        for (int b = 0; b < 4; ++b) {
            kb_->SetDualFunctionMaskBit(b, false);
        }
        // The option is selected before its notification, so the handler sees it on.
        Select(*this, kb_, c.option, true);
        ClearReceived();
        Notify(kb_, c.option, L"selectchanged");
        EXPECT_EQ(kb_->GetDualFunctionMask(), 1 << c.bit);
        const Json::Value entry = ProfileEntry(kb_);
        // Bit 0 maps to Key1ToF1, bit 2 to KeyWToLeft, and any other bit (here 3) to AltRToLeft.
        const char* flag = c.bit == 0 ? "Key1ToF1" : c.bit == 2 ? "KeyWToLeft" : "AltRToLeft";
        EXPECT_EQ(entry["DualFunction"][flag].asInt(), 1);
        EXPECT_EQ(entry["SystemStages"]["WFlag"].asInt(), c.touchesStages ? 1 : 0);
        EXPECT_GT(CountOpcode(keyboard_, kOpSettingsWrite), 0);
        // The option is cleared again, so it is not left selected for the next case.
        Select(*this, kb_, c.option, false);
    }
}

// The list starts with three stages, so growing it to the fifth slider's index is visible as a
// size change from 3 to 5.
TEST_F(RoutingTables, AStageSliderGrowsTheListOnlyWithinTheMouseStages) {
    MakeCurrent(ms_);
    std::vector<DpiStage> three(3, DpiStage{1, 0, 400, 400, 0, 0, 0});
    ms_->SetDpiStages(three);
    ClearReceived();
    // Stage 5 is past the mouse's five stages: nothing grows, nothing is sent.
    NotifyNamed(L"DPI_SLIDER_5", L"valuechanged");
    EXPECT_EQ(ms_->GetDpiStages().size(), 3u);
    EXPECT_EQ(CountOpcode(mouse_, kOpSettingsWrite), 0);
    // Dragging shows the value only; the release stores it.
    Slide(*this, ms_, L"DPI_slider_4", 40);
    Notify(ms_, L"DPI_slider_4", L"movevaluechanged");
    EXPECT_EQ(ms_->GetDpiStages().size(), 3u);
    EXPECT_TRUE(Called(L"UpdateStageSliders"));
    // Release of slider 4 appends stages up to index 4, five in all. Stage 4 takes the slider's
    // value, the profile stores five DPIs and the mouse receives a write.
    Notify(ms_, L"DPI_slider_4", L"valuechanged");
    ASSERT_EQ(ms_->GetDpiStages().size(), 5u);
    EXPECT_EQ(ms_->GetDpiStages()[4].StageDPIX, ms_->GetStageSliderValue(4));
    EXPECT_EQ(ProfileEntry(ms_)["DPIStages"]["StageDPIs"].size(), 5u);
    EXPECT_GT(CountOpcode(mouse_, kOpSettingsWrite), 0);
}

TEST_F(RoutingTables, DelayEditsAreCorrectedIntoTheSixteenBitRangeAndOnlyTheRowDelaySaves) {
    MakeCurrent(kb_);
    macro::CMacroControlUI* page = CMainWnd::MacroPageOf(kb_);
    ASSERT_NE(page, nullptr);
    // The new macro gives the page a selected macro whose file a delay edit can save.
    ASSERT_FALSE(page->AddMacro().IsEmpty());
    const fs::path folder = core::ToPath(page->GetMacroDir());
    // Counts .mac files in the macro folder; the loop empties the folder first, so a count of 1
    // means this case saved.
    auto macroFiles = [&folder] {
        int n = 0;
        for (const auto& f : fs::directory_iterator(folder)) {
            n += f.path().extension() == ".mac" ? 1 : 0;
        }
        return n;
    };
    struct Case {
        const wchar_t* edit;
        const wchar_t* typed;
        const wchar_t* shown;
        bool message;
        bool saves;
    };
    // Values below 10, empty text and non-digits all become 10, and anything over 65535 becomes
    // 65535, each with a message. Only macro_delay saves a file; the fixed-time edit is corrected
    // but saves nothing.
    const Case cases[] = {
        {L"macro_delay", L"5", L"10", true, true},
        {L"macro_delay", L"", L"10", true, true},
        {L"macro_delay", L"abc", L"10", true, true},
        {L"macro_delay", L"10", L"10", false, true},
        {L"macro_delay", L"65535", L"65535", false, true},
        {L"macro_delay", L"70000", L"65535", true, true},
        {L"macro_fixed_time_edit", L"3", L"10", true, false},
        {L"macro_fixed_time_edit", L"99999999999", L"65535", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.edit).ToUtf8() + " '" + CDuiString(c.typed).ToUtf8() + "'");
        for (const auto& f : fs::directory_iterator(folder)) {
            if (f.path().extension() == ".mac") {
                fs::remove(f.path());
            }
        }
        // A free-standing edit; the routing acts on its name and text alone.
        CEditUI edit;
        edit.SetName(c.edit);
        edit.SetText(c.typed);
        const std::size_t shownBefore = boxes_.boxes.size();
        // A message box is answered with Confirm, so a correction's box does not wait for input.
        boxes_.AnswerNext(pagetest::BoxAnswerer::Answer::Confirm);
        pm()->SendNotify(&edit, L"killfocus");
        msg::PumpMessages();
        EXPECT_EQ(edit.GetText(), CDuiString(c.shown));
        EXPECT_EQ(boxes_.boxes.size() - shownBefore, c.message ? 1u : 0u);
        // Guards back() when the expected box was not shown.
        if (c.message && boxes_.boxes.size() > shownBefore) {
            EXPECT_EQ(boxes_.boxes.back().text,
                      std::wstring(CResourceManager::GetInstance()->GetText(L"message_text_34")));
        }
        EXPECT_EQ(macroFiles() == 1, c.saves);
    }
}

// Two sliders with one name, on the keyboard's page and on the mouse's. With the keyboard current,
// only the first may move.
TEST_F(RoutingTables, ResolutionEditsClampAndMoveOnlyTheSliderOfTheCurrentPage) {
    // Both pages hold a slider of the name; only the current device's moves.
    CSliderUI* sliders[2] = {new CSliderUI, new CSliderUI};
    CQuenmarkUSBDevice* owners[2] = {kb_, ms_};
    for (int i = 0; i < 2; ++i) {
        sliders[i]->SetName(L"orvik_DPI_slider_2");
        sliders[i]->SetMinValue(0);
        sliders[i]->SetMaxValue(10000);
        sliders[i]->SetValue(1000);
        owners[i]->Add(sliders[i]);
    }
    MakeCurrent(kb_);
    struct Case {
        const wchar_t* typed;
        int shown;
    };
    // 150 is raised to 200, 9999 is lowered to 6500, and 800 is kept. Each time the edit shows the
    // result and the keyboard's slider takes it, while the mouse's stays at 1000.
    for (const Case& c : {Case{L"150", 200}, Case{L"9999", 6500}, Case{L"800", 800}}) {
        CEditUI edit;
        edit.SetName(L"orvik_DPI_edit_2");
        edit.SetText(c.typed);
        pm()->SendNotify(&edit, L"killfocus");
        EXPECT_EQ(edit.GetText(), CDuiString(std::to_wstring(c.shown)));
        EXPECT_EQ(sliders[0]->GetValue(), c.shown);
        EXPECT_EQ(sliders[1]->GetValue(), 1000);
    }
    // Dragging a slider shows its value in the edit of the same page and number.
    CEditUI* edits[2] = {new CEditUI, new CEditUI};
    for (int i = 0; i < 2; ++i) {
        edits[i]->SetName(L"orvik_DPI_edit_2");
        edits[i]->SetText(L"-");
        owners[i]->Add(edits[i]);
    }
    sliders[0]->SetValue(1234);
    // Dragging the keyboard's slider writes 1234 into the keyboard's edit of the same number, and
    // the mouse's edit keeps "-".
    pm()->SendNotify(sliders[0], L"movevaluechanged");
    EXPECT_EQ(edits[0]->GetText(), CDuiString(L"1234"));
    EXPECT_EQ(edits[1]->GetText(), CDuiString(L"-"));
}

// Whole vectors are compared, so both the order and the count matter. The function combo runs its
// own handler and then SaveKeySettings, while the gun-key combo and the fire-count edit save only.
TEST_F(RoutingTables, KeyPageListsStoreTheAssignmentAfterTheirOwnAction) {
    MakeCurrent(kb_);
    members_.clear();
    Notify(kb_, L"keyset_function_combo", L"itemselect");
    EXPECT_EQ(members_, (std::vector<std::wstring>{L"OnKeySetComboSelected", L"SaveKeySettings"}));
    members_.clear();
    Notify(kb_, L"keyset_gunkey_combo", L"itemselect");
    EXPECT_EQ(members_, (std::vector<std::wstring>{L"SaveKeySettings"}));
    members_.clear();
    Notify(kb_, L"keyset_mousefire_num_edit", L"killfocus");
    EXPECT_EQ(members_, (std::vector<std::wstring>{L"SaveKeySettings"}));
}

// Each tab header must set the current device's function mode to its number and stay selected in
// the window's page controls: system 4, cursor 5, macro 3, key 2, and the keyboard's voice tab 6.
TEST_F(RoutingTables, TheOptionTabsShowThePointerAndVoicePagesUnderTheirOwnNumbers) {
    MakeCurrent(ms_);
    struct Case {
        const wchar_t* header;
        int function;
    };
    for (const Case& c : {Case{L"system_Op_tab_top", 4}, Case{L"cursor_Op_tab_top", 5},
                          Case{L"macro_Op_tab_top", 3}, Case{L"key_Op_tab_top", 2}}) {
        SCOPED_TRACE(CDuiString(c.header).ToUtf8());
        Notify(nullptr, c.header, L"selectchanged");
        EXPECT_EQ(ms_->GetFunctionMode(), c.function);
        auto* header = dynamic_cast<COptionUI*>(pm()->FindPageControl(nullptr, c.header));
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->IsSelected());
    }
    MakeCurrent(kb_);
    Notify(nullptr, L"6533_voice_Op_tab_top", L"selectchanged");
    EXPECT_EQ(kb_->GetFunctionMode(), 6);
    EXPECT_TRUE(dynamic_cast<COptionUI*>(pm()->FindPageControl(nullptr, L"6533_voice_Op_tab_top"))
                    ->IsSelected());
}

// Four kinds of keyboard action (option, tab, combo, key click) must leave the mouse's profile
// entry and mode unchanged. No settings write reaches the mouse, and at least one reaches the
// keyboard.
TEST_F(RoutingTables, AnActionOnTheKeyboardsPageNeverChangesTheMousesPage) {
    MakeCurrent(kb_);
    const Json::Value mouseBefore = ProfileEntry(ms_);
    const int mouseMode = ms_->GetFunctionMode();
    ClearReceived();
    Notify(kb_, L"polling_rate_option_0", L"selectchanged");
    Notify(nullptr, L"system_Op_tab_top", L"selectchanged");
    Notify(kb_, L"keyset_function_combo", L"itemselect");
    NotifyNamed(L"key_3", L"click");
    EXPECT_EQ(ProfileEntry(ms_), mouseBefore);
    EXPECT_EQ(ms_->GetFunctionMode(), mouseMode);
    EXPECT_EQ(CountOpcode(mouse_, kOpSettingsWrite), 0);
    EXPECT_GT(CountOpcode(keyboard_, kOpSettingsWrite), 0);
}

// A second activation of the action row must leave one open menu, not two.
TEST_F(RoutingTables, TwoActivationsOfAnActionRowLeaveOneMenu) {
    MakeCurrent(kb_);
    NotifyNamed(L"macro_action", L"itemactivate");
    CMenuWnd* first = wnd_->GetMacroActionMenu();
    ASSERT_NE(first, nullptr);
    NotifyNamed(L"macro_action", L"itemactivate");
    // Lets the window finish handling the second activation before the open menus are counted.
    msg::PumpMessages();
    ASSERT_NE(wnd_->GetMacroActionMenu(), nullptr);
    EXPECT_EQ(CMenuWnd::GetOpenMenus().size(), 1u);
    NotifyNamed(L"macro_name_list", L"itemactivate");  // not an action row
    EXPECT_EQ(CMenuWnd::GetOpenMenus().size(), 1u);
}

TEST_F(RoutingTables, SelectingEveryMouseLightReloadsTheProfileWhenTheFileIsThere) {
    MakeCurrent(ms_);
    // The picture's light page shows the panel the user draws the band on.
    Notify(nullptr, L"deng_Op_tab_top", L"selectchanged");
    // Selects the light settings page, where the panel must be visible before its buttons are
    // used.
    ms_->SelectSettingPage(1);
    CControlUI* panelControl = Child(ms_, L"mouse_device_key_light");
    ASSERT_NE(panelControl, nullptr);
    ASSERT_TRUE(panelControl->IsVisible());
    auto* panel = static_cast<CContainerUI*>(panelControl->GetInterface(L"Container"));
    std::vector<pages::CDeviceKeyButtonUI*> lights;
    // Collects only the key buttons whose user data begins with "light_"; other items in the panel
    // are skipped.
    for (int i = 0; i < panel->GetCount(); ++i) {
        auto* b = dynamic_cast<pages::CDeviceKeyButtonUI*>(panel->GetItemAt(i));
        if (b != nullptr && b->GetUserData().Find(L"light_") == 0) {
            lights.push_back(b);
        }
    }
    ASSERT_GE(static_cast<int>(lights.size()), ms_->GetLedCount());
    // The file whose presence decides whether a full selection reloads the profile.
    const fs::path reload = CMainWnd::GetUserDataDir() / ".json";
    struct Case {
        const char* label;
        int unselected;  // the LED whose button is left out, -1 none
        bool hideIt;
        bool noneSelected;
        bool file;
        bool reloads;
    };
    // A reload, seen as a settings write, happens only when every visible light is selected and
    // the file exists. A hidden unselected light does not block it, while one visible unselected
    // light, no selection at all or a missing file prevents it.
    const Case cases[] = {
        {"all selected", -1, false, false, true, true},
        {"all but one", 0, false, false, true, false},
        {"all visible, one hidden", 0, true, false, true, true},
        {"none selected", 0, true, true, true, false},
        {"no file", -1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (std::size_t i = 0; i < lights.size(); ++i) {
            // The left-out button is the one whose user data is "light_" followed by the case's
            // LED number.
            const bool left =
                c.unselected >= 0 &&
                lights[i]->GetUserData() == CDuiString(L"light_" + std::to_wstring(c.unselected));
            lights[i]->SetSelected(c.noneSelected || left ? 0 : 1);
            lights[i]->SetVisible(!(left && c.hideIt));
        }
        if (c.file) {
            ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(reload, Json::Value(Json::objectValue)));
        } else {
            fs::remove(reload);
        }
        // Pending messages are handled before the counts are cleared, so writes from earlier steps
        // are not credited to this click.
        msg::PumpMessages();
        ClearReceived();
        pm()->SendNotify(panelControl, L"click_select_end");
        EXPECT_EQ(CountOpcode(mouse_, kOpSettingsWrite) > 0, c.reloads);
    }
    // Every light is shown again, since the "one hidden" cases hid one.
    for (pages::CDeviceKeyButtonUI* b : lights) {
        b->SetVisible(true);
    }
    // The keyboard's panel changes nothing.
    MakeCurrent(kb_);
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(reload, Json::Value(Json::objectValue)));
    ClearReceived();
    // The same end-of-selection notification, sent by the keyboard panel's name, must not reload
    // anything.
    NotifyNamed(L"device_key_light", L"click_select_end");
    EXPECT_EQ(CountOpcode(keyboard_, kOpSettingsWrite), 0);
}

// A delay typed as 5 in a focused edit must be committed when the wheel turns. The edit loses
// focus, the text becomes 10 and exactly one message_text_34 box is shown.
TEST_F(RoutingTables, TheWheelCommitsADelayBeingTypedBeforeItScrolls) {
    MakeCurrent(kb_);
    auto* edit = new CEditUI;
    edit->SetName(L"macro_delay");
    kb_->Add(edit);
    edit->SetText(L"5");
    pm()->SetFocus(edit);
    ASSERT_EQ(pm()->GetFocus(), edit);
    BoxCounter boxes;
    // Armed before the wheel, so it records the text of each box the commit shows.
    boxes.Arm();
    UiDriver::Wheel(hwnd(), POINT{20, 20}, -120);
    msg::PumpMessages();
    EXPECT_NE(pm()->GetFocus(), edit);
    EXPECT_EQ(edit->GetText(), CDuiString(L"10"));
    EXPECT_EQ(boxes.texts, (std::vector<std::wstring>{Text(L"message_text_34")}));
}

}  // namespace
