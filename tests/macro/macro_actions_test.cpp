// The action rows of the macro editor: the menu's mouse inserts and the move inserts, moving and
// deleting rows, the fixed delay, how rows show their events, and saving the rows as the macro
// file (the main window saves after every edit).
#include "tests/macro/MacroTestSupport.h"
#include "tests/support/FileModes.h"

namespace macrotest {
namespace {

class MacroActions : public OneMacroTest {
protected:
    // Key builds one event object as JSON text for Show. The delay is spliced in raw, so the
    // caller picks its JSON kind: the default gives the text "50", while passing "120" gives the
    // number 120. The Type is always 10, which RowsShowTheirEventsByType shows as a keyboard key,
    // with Button 4 showing as keyboard_key_A.
    static std::string Key(int usage, const char* action = "down",
                           const std::string& delay = "\"50\"") {
        return std::string("{\"Action\": \"") + action +
               "\", \"Button\": " + std::to_string(usage) + ", \"Delay\": " + delay +
               ", \"Type\": 10}";
    }
};

// Each menu item starts from an empty list, so the saved "Events" hold only that item's rows. A
// click item adds a down row and then an up row for one button, while a down or up item adds a
// single row. Every mouse insert saves Type 1 with the default text delay "50".
TEST_F(MacroActions, EveryMenuInsertGivesItsEventsNameAndAction) {
    struct Case {
        const wchar_t* item;
        std::vector<std::tuple<int, const char*, const wchar_t*>> rows;  // button, action, name
    };
    const Case cases[] = {
        {L"left_down", {{1, "down", L"mouse_key_left"}}},
        {L"left_up", {{1, "up", L"mouse_key_left"}}},
        {L"right_click", {{2, "down", L"mouse_key_right"}, {2, "up", L"mouse_key_right"}}},
        {L"middle_click", {{4, "down", L"mouse_key_middle"}, {4, "up", L"mouse_key_middle"}}},
        {L"forward_down", {{16, "down", L"mouse_key_forward"}}},
        {L"forward_up", {{16, "up", L"mouse_key_forward"}}},
        {L"back_click", {{8, "down", L"mouse_key_back"}, {8, "up", L"mouse_key_back"}}},
    };
    for (const Case& c : cases) {
        // The trace names the menu item, so a failure inside the loop shows which case broke.
        SCOPED_TRACE(CDuiString(c.item).ToUtf8());
        host_.Editor()->DeleteAllActions();
        host_.Menu(c.item);
        ASSERT_EQ(list_->GetCount(), static_cast<int>(c.rows.size()));
        // The file is read once per case after the insert, and then compared with the rows index
        // by index, so the file order must match the list order.
        const Json::Value saved = Saved();
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const auto& [button, action, name] = c.rows[i];
            const Json::Value& e = saved["Events"][static_cast<Json::ArrayIndex>(i)];
            EXPECT_EQ(e["Button"].asInt(), button);
            EXPECT_EQ(e["Action"].asString(), action);
            EXPECT_EQ(e["Type"].asInt(), 1);
            EXPECT_EQ(e["Delay"], Json::Value("50"));
            const RowView v = ViewOf(list_->GetItemAt(static_cast<int>(i)));
            EXPECT_EQ(v.nameKey, name);
            // The action column holds a language key rather than text: "down" maps to
            // macro_press_text and "up" maps to macro_release_text.
            EXPECT_EQ(v.action,
                      std::string(action) == "down" ? L"macro_press_text" : L"macro_release_text");
            EXPECT_EQ(v.delay, L"50");
        }
        // The last insert is selected.
        EXPECT_EQ(list_->GetCurSel(), static_cast<int>(c.rows.size()) - 1);
    }
}

// With rows 4, 5 and 6 and nothing selected, left_down lands at index 1, after row zero, rather
// than at the end. The list becomes 4, mouse, 5, 6. Selecting index 3 (usage 6) then puts right_up
// after it at index 4, giving five rows.
TEST_F(MacroActions, InsertsGoAfterTheSelectedRowOrAfterRowZeroWithoutSelection) {
    Show(Key(4) + "," + Key(5) + "," + Key(6));
    ASSERT_EQ(list_->GetCount(), 3);
    list_->UnSelectAllItems();
    host_.Menu(L"left_down");
    EXPECT_EQ(Saved()["Events"][1]["Type"].asInt(), 1);
    EXPECT_EQ(list_->GetCurSel(), 1);
    list_->SelectItem(3);
    host_.Menu(L"right_up");
    EXPECT_EQ(list_->GetCount(), 5);
    // Button 2 at index 4 confirms the insert went after the selected row, not after row zero.
    EXPECT_EQ(Saved()["Events"][4]["Button"].asInt(), 2);
    // The timer brings the new row into view after 50 ms.
    UiDriver::Advance(60);
    EXPECT_EQ(list_->GetCurSel(), 4);
}

// With macro_check_time on, each insert reads macro_fixed_time_edit, corrects it and uses it as
// the delay. Empty or "5" becomes 10, "70000" becomes 65535, and "-3" ends as 65535 too. With the
// check off, inserts go back to the text delay "50".
TEST_F(MacroActions, TheFixedDelayIsReadCorrectedAndGivenToInserts) {
    auto* check = host_.Child<COptionUI>(L"macro_check_time");
    auto* edit = host_.Child<CEditUI>(L"macro_fixed_time_edit");
    struct Case {
        const wchar_t* typed;
        const wchar_t* shown;
        const char* delay;
    };
    const Case cases[] = {
        {L"5", L"10", "10"},           {L"120", L"120", "120"},    {L"", L"10", "10"},
        {L"70000", L"65535", "65535"}, {L"-3", L"65535", "65535"},
    };
    check->Selected(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.typed).ToUtf8());
        host_.Editor()->DeleteAllActions();
        edit->SetText(c.typed);
        host_.Menu(L"left_down");
        // The edit itself is rewritten with the corrected value, so it shows what was used.
        EXPECT_EQ(edit->GetText().str(), c.shown);
        EXPECT_EQ(Saved()["Events"][0]["Delay"], Json::Value(c.delay));
    }
    check->Selected(false);
    host_.Editor()->DeleteAllActions();
    host_.Menu(L"left_down");
    EXPECT_EQ(Saved()["Events"][0]["Delay"], Json::Value("50"));
}

// Each move button reads its own edit and stores the distance as the event's Button, kept to
// 1..255. "300" gives 255, while "-1" and the non-number "x" both give 1. Left and right moves
// save Type 4, up and down save Type 5. The row's action column shows the distance as text instead
// of a press or release key.
TEST_F(MacroActions, MoveInsertsTakeThePanelsDistancesKeptWithinOneByte) {
    struct Case {
        const wchar_t* button;
        const wchar_t* edit;
        const wchar_t* typed;
        int distance;
        const char* action;
        int type;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"macro_inset_moveleftkey_btn_left", L"mouse_x_left_edit_left", L"3", 3, "down", 4,
         L"mouse_move_to_left_text"},
        {L"macro_inset_moverightkey_btn_left", L"mouse_x_right_edit_left", L"300", 255, "up", 4,
         L"mouse_move_to_right_text"},
        {L"macro_inset_moveupkey_btn_left", L"mouse_y_up_edit_left", L"-1", 1, "down", 5,
         L"mouse_move_to_up_text"},
        {L"macro_inset_movedownkey_btn_left", L"mouse_y_down_edit_left", L"x", 1, "up", 5,
         L"mouse_move_to_down_text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.button).ToUtf8());
        host_.Editor()->DeleteAllActions();
        host_.Child(c.edit)->SetText(c.typed);
        // The click goes through the window handle, so the button's handler reads the edit text
        // set just before it.
        UiDriver::Click(host_.GetHWND(), c.button);
        const Json::Value e = Saved()["Events"][0];
        EXPECT_EQ(e["Button"].asInt(), c.distance);
        EXPECT_EQ(e["Action"].asString(), c.action);
        EXPECT_EQ(e["Type"].asInt(), c.type);
        const RowView v = ViewOf(list_->GetItemAt(0));
        EXPECT_EQ(v.nameKey, c.name);
        EXPECT_EQ(v.action, std::to_wstring(c.distance));
    }
}

// Distinct delays 11, 22 and 33 let the last check tell which row's delay is shown. The cases run
// in sequence on one list, each starting from the order the previous case left. The first four are
// moves past an end and change nothing. Then: down from 0 gives 5,4,6; bottom from 1 gives 5,6,4;
// top from 2 gives 4,5,6; up from 2 gives 4,6,5.
TEST_F(MacroActions, MovingRowsAtTheEndsChangesNothingAndARebuiltRowShowsTheSavedDelay) {
    Show(Key(4, "down", "\"11\"") + "," + Key(5, "down", "\"22\"") + "," +
         Key(6, "down", "\"33\""));
    // usages reads the Button of each row's stored event through RowEvents. It checks the rows'
    // own data rather than the saved file.
    auto usages = [this] {
        std::vector<int> out;
        for (const Json::Value& e : RowEvents(list_)) {
            out.push_back(e["Button"].asInt());
        }
        return out;
    };
    struct Case {
        int selected;
        const wchar_t* button;
        std::vector<int> after;
        int selectedAfter;
    };
    const Case cases[] = {
        {0, L"macro_btn_up", {4, 5, 6}, 0},         {2, L"macro_btn_down", {4, 5, 6}, 2},
        {2, L"macro_btn_downbottom", {4, 5, 6}, 2}, {0, L"macro_btn_uptop", {4, 5, 6}, 0},
        {0, L"macro_btn_down", {5, 4, 6}, 1},       {1, L"macro_btn_downbottom", {5, 6, 4}, 2},
        {2, L"macro_btn_uptop", {4, 5, 6}, 0},      {2, L"macro_btn_up", {4, 6, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.button).ToUtf8() + " from " + std::to_string(c.selected));
        list_->SelectItem(c.selected);
        UiDriver::Click(host_.GetHWND(), c.button);
        EXPECT_EQ(usages(), c.after);
        EXPECT_EQ(list_->GetCurSel(), c.selectedAfter);
    }
    // A delay typed and not saved is replaced by the saved one when its row moves.
    list_->SelectItem(1);
    // Child 2 of a row container is its delay edit. The order is 4,6,5 at this point, so row 1
    // holds usage 6, whose stored event carries the delay "33".
    dynamic_cast<CContainerUI*>(list_->GetItemAt(1))->GetItemAt(2)->SetText(L"999");
    host_.Editor()->MoveActionUp();
    EXPECT_EQ(ViewOf(list_->GetItemAt(0)).delay, L"33");
}

// Deleting row 1 of 4,5,6 leaves 4,6 and no selection. Delete all empties the list and sets the
// selection to -1.
TEST_F(MacroActions, DeletingOneRowOrAll) {
    Show(Key(4) + "," + Key(5) + "," + Key(6));
    list_->SelectItem(1);
    UiDriver::Click(host_.GetHWND(), L"macro_btn_delete");
    ASSERT_EQ(Saved()["Events"].size(), 2u);
    EXPECT_EQ(Saved()["Events"][1]["Button"].asInt(), 6);
    UiDriver::Click(host_.GetHWND(), L"macro_btn_delete");  // nothing selected now
    EXPECT_EQ(list_->GetCount(), 2);
    UiDriver::Click(host_.GetHWND(), L"macro_btn_deleteall");
    EXPECT_EQ(list_->GetCount(), 0);
    EXPECT_EQ(list_->GetCurSel(), -1);
    // An empty macro is a file with its id, name and version and no "Events".
    const Json::Value saved = Saved();
    // An empty list drops the "Events" key entirely rather than writing an empty array, while
    // Guid, MacroName and Version 64 remain.
    EXPECT_FALSE(saved.isMember("Events"));
    EXPECT_EQ(saved["Guid"].asString(), ids_[0]);
    EXPECT_EQ(saved["MacroName"].asString(), "Macro#1");
    EXPECT_EQ(saved["Version"].asInt(), 64);
}

// Four rows carry the text delay "50" and the fifth carries the number 120. The typed "", "0" and
// "7" are raised to 10, and "70000" is lowered to 65535. The untouched numeric 120 is written back
// as the text "120". After the save, the edits show the same corrected values as the file.
TEST_F(MacroActions, SavingRaisesLowDelaysClampsHighOnesAndWritesThemAsText) {
    Show(Key(4) + "," + Key(5) + "," + Key(6) + "," + Key(7) + "," + Key(8, "up", "120"));
    // A numeric delay (as the device read-back writes it) shows as it is.
    EXPECT_EQ(ViewOf(list_->GetItemAt(4)).delay, L"120");
    const wchar_t* typed[] = {L"", L"0", L"7", L"70000"};
    for (int i = 0; i < 4; ++i) {
        dynamic_cast<CContainerUI*>(list_->GetItemAt(i))->GetItemAt(2)->SetText(typed[i]);
    }
    // The typed values reach the file, so the save reads each row's delay edit and not only the
    // row's stored event.
    ASSERT_TRUE(host_.Editor()->SaveMacro());
    const char* saved[] = {"10", "10", "10", "65535", "120"};
    const wchar_t* shown[] = {L"10", L"10", L"10", L"65535", L"120"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Saved()["Events"][i]["Delay"], Json::Value(saved[i])) << i;
        EXPECT_EQ(ViewOf(list_->GetItemAt(i)).delay, shown[i]) << i;
    }
    // The saved file reads back the same.
    host_.Editor()->ReloadSelectedMacro();
    // Row 3 is the one lowered to 65535, and it survives a reload from the file unchanged.
    EXPECT_EQ(ViewOf(list_->GetItemAt(3)).delay, L"65535");
}

// The 260 rows cycle through usages 4..23 as 4 + i % 20. Saving keeps the first 250 rows in both
// the list and the file.
TEST_F(MacroActions, AboveTwoHundredFiftyRowsTheRestIsCutWithOneMessage) {
    std::string events;
    for (int i = 0; i < 260; ++i) {
        events += (i ? "," : "") + Key(4 + i % 20);
    }
    Show(events);
    ASSERT_EQ(list_->GetCount(), 260);
    BoxAnswerer boxes;
    // One answer: a second box would wait for ever and the test would time out.
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    ASSERT_TRUE(host_.Editor()->SaveMacro());
    // Only one box appears for all ten rows that are cut.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Tr(L"message_text_17"));
    EXPECT_EQ(list_->GetCount(), 250);
    EXPECT_EQ(Saved()["Events"].size(), 250u);
    // The last kept row is index 249, whose usage is 4 + 249 % 20 = 13.
    EXPECT_EQ(Saved()["Events"][249]["Button"].asInt(), 4 + 249 % 20);
}

// A row's user data holds its event as JSON text. A row whose data is empty or does not parse is
// skipped on save, and the rows after it keep their order, so only usages 4 and 7 remain. No null
// or placeholder is written in place of a skipped row.
TEST_F(MacroActions, RowsWithoutAUsableEventAreLeftOutAndTheLaterRowsSavedInOrder) {
    Show(Key(4) + "," + Key(5) + "," + Key(6) + "," + Key(7));
    list_->GetItemAt(1)->SetUserData(L"");
    list_->GetItemAt(2)->SetUserData(L"{not json");
    ASSERT_TRUE(host_.Editor()->SaveMacro());
    const Json::Value events = Saved()["Events"];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["Button"].asInt(), 4);
    EXPECT_EQ(events[1]["Button"].asInt(), 7);
    for (const Json::Value& e : events) {
        EXPECT_TRUE(e.isObject());
    }
}

// Keyboard rows (Types 10 and 9) show a key name by usage; usage 200 has no name but still shows a
// press. Type 5 shows the move-down name with its distance 9 as the action. Type 2 shows neither a
// name nor an action, and the unknown Type 42 shows only a press. None of these events carries a
// Delay.
TEST_F(MacroActions, RowsShowTheirEventsByType) {
    struct Case {
        std::string event;
        const wchar_t* name;
        const wchar_t* action;
    };
    const Case cases[] = {
        {"{\"Action\": \"down\", \"Button\": 4, \"Type\": 10}", L"keyboard_key_A",
         L"macro_press_text"},
        {"{\"Action\": \"up\", \"Button\": 88, \"Type\": 10}", L"keyboard_key_Num Enter",
         L"macro_release_text"},
        {"{\"Action\": \"down\", \"Button\": 32, \"Type\": 9}", L"keyboard_key_RShift",
         L"macro_press_text"},
        {"{\"Action\": \"down\", \"Button\": 200, \"Type\": 10}", L"", L"macro_press_text"},
        {"{\"Action\": \"up\", \"Button\": 9, \"Type\": 5}", L"mouse_move_to_down_text", L"9"},
        {"{\"Action\": \"down\", \"Button\": 1, \"Type\": 2}", L"", L""},
        {"{\"Action\": \"down\", \"Button\": 1, \"Type\": 42}", L"", L"macro_press_text"},
    };
    std::string events;
    for (const Case& c : cases) {
        // The events are joined with commas, with no comma before the first.
        events += (events.empty() ? "" : ",") + c.event;
    }
    Show(events);
    ASSERT_EQ(list_->GetCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < list_->GetCount(); ++i) {
        SCOPED_TRACE(cases[i].event);
        const RowView v = ViewOf(list_->GetItemAt(i));
        EXPECT_EQ(v.nameKey, cases[i].name);
        EXPECT_EQ(v.action, cases[i].action);
    }
    // A key without a name keeps its event through a save.
    ASSERT_TRUE(host_.Editor()->SaveMacro());
    // Row 3 is the usage-200 key, which showed an empty name but keeps Button 200 in the file.
    EXPECT_EQ(Saved()["Events"][3]["Button"].asInt(), 200);
}

// The edit is child 2 of row 0. After the window is painted, focus goes to the control named
// macro_delay and "3" is typed. Moving focus to the macro name edit then shows message_text_34,
// sets the edit to 10 and saves the text "10".
TEST_F(MacroActions, ADelayEditLeftBelowTheMinimumIsCorrectedAndSaved) {
    Show(Key(4));
    CControlUI* edit = dynamic_cast<CContainerUI*>(list_->GetItemAt(0))->GetItemAt(2);
    UiDriver::Paint(host_.GetHWND());
    UiDriver::Focus(host_.GetHWND(), L"macro_delay");
    edit->SetText(L"3");
    BoxAnswerer boxes;
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    UiDriver::Focus(host_.GetHWND(), L"macro_edit_macroname");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Tr(L"message_text_34"));
    EXPECT_EQ(edit->GetText().str(), L"10");
    EXPECT_EQ(Saved()["Events"][0]["Delay"], Json::Value("10"));
}

// A macro saved from the editor rewrites its file no wider than it was, when the user keeps it
// elsewhere through a link (see tests/support/FileModes.h): the editor shows the file as it is
// read, and its save takes that file's permissions.
TEST_F(MacroActions, ASavedMacroRewritesALinkedFileNoWiderThanItWas) {
    Show(Key(4) + "," + Key(5));
    testenv::ExpectEveryLinkFormRewrittenNoWider(
        folder_ / (ids_[0] + ".mac"), xdg_.Root() / "dotfiles", false, [this](int n) {
            // Each call reloads first, so every save starts from the file as it is read through
            // the link. The distinct delay 100 + n proves that this call's save reached the file;
            // for example, n = 2 expects the text "102".
            host_.Editor()->ReloadSelectedMacro();
            dynamic_cast<CContainerUI*>(list_->GetItemAt(0))
                ->GetItemAt(2)
                ->SetText(std::to_wstring(100 + n).c_str());
            return host_.Editor()->SaveMacro() &&
                   Saved()["Events"][0]["Delay"] == Json::Value(std::to_string(100 + n));
        });
}

}  // namespace
}  // namespace macrotest
