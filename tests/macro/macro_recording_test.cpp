// Recording end to end: the host installs the input hook through CDeviceHook as the main window
// does and hands the recording messages to the editor; the scripted input backend types keys and
// clicks buttons. The rows, their delays on the virtual clock, and the saved file as the
// keyboard's macro memory writer will read it.
#include <SDL2/SDL_scancode.h>

#include "link/ProfileRecords.h"
#include "platform/input/ScriptedInput.h"
#include "tests/macro/MacroTestSupport.h"

namespace macrotest {
namespace {

using input::MouseButton;

// Fixture for recording tests: each test drives the editor of a single shown macro through the
// host, and a scripted input backend produces the keyboard and mouse events that the installed
// hook turns into rows.
class MacroRecording : public OneMacroTest {
protected:
    void TearDown() override {
        // Removes the input hook before the base fixture's teardown runs, so no hook a test
        // installed is still active once that teardown begins.
        host_.hook.Uninstall();
        OneMacroTest::TearDown();
    }
    // Returns the i-th recorded event as JSON, taken from the action list's row data rather than
    // from the saved file.
    Json::Value Row(int i) { return RowEvents(list_)[static_cast<std::size_t>(i)]; }
    // A point of a control on the screen.
    POINT ScreenCenter(const wchar_t* name) {
        // Paints first so the control has a laid-out position before GetPos is read.
        UiDriver::Paint(host_.GetHWND());
        const RECT r = host_.Child(name)->GetPos();
        RECT w{};
        GetWindowRect(host_.GetHWND(), &w);
        // Adds the control's centre, which GetPos gives relative to the window, to the window's
        // screen origin; for a window at (100,50) and a control at (10,20)-(30,40) this gives
        // (120,80).
        return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
    }

    input::ScriptedInput input_;
};

// Each key is tapped in its own recording, which must give a press row and a release row of the
// listed type, button and name; a key missing from the table must give no rows at all.
TEST_F(MacroRecording, KeysBecomeEventsThroughTheScanCodeTable) {
    // One key to tap and the row it must produce: type 10 for ordinary keys, type 9 with a
    // single-bit button value for modifiers.
    struct Case {
        int sdl;
        int type;
        int button;
        const wchar_t* name;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 10, 0x04, L"keyboard_key_A"},
        {SDL_SCANCODE_LCTRL, 9, 1, L"keyboard_key_LCtrl"},
        {SDL_SCANCODE_RSHIFT, 9, 32, L"keyboard_key_RShift"},
        {SDL_SCANCODE_RETURN, 10, 0x28, L"keyboard_key_Enter"},
        {SDL_SCANCODE_KP_ENTER, 10, 0x58, L"keyboard_key_Num Enter"},
        {SDL_SCANCODE_PAUSE, 10, 0x48, L"keyboard_key_Pause"},
        {SDL_SCANCODE_NUMLOCKCLEAR, 10, 0x53, L"keyboard_key_Num Lock"},
        {SDL_SCANCODE_RIGHT, 10, 0x4F, L"keyboard_key_Right"},
        {SDL_SCANCODE_AUDIOPLAY, 0, 0, nullptr},  // a media key has no scan-code row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdl);
        // Clears the rows from the previous case so each case starts counting from zero.
        host_.Editor()->DeleteAllActions();
        host_.StartRecording(3, HOOK_KEY_KBMACRO);
        // Tap may report false for Num Lock only; rows are still expected for it.
        EXPECT_TRUE(input_.Tap(c.sdl) || c.sdl == SDL_SCANCODE_NUMLOCKCLEAR);
        host_.StopRecording();
        if (c.name == nullptr) {
            EXPECT_EQ(list_->GetCount(), 0);
            continue;
        }
        ASSERT_EQ(list_->GetCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(Row(i)["Type"].asInt(), c.type);
            EXPECT_EQ(Row(i)["Button"].asInt(), c.button);
            EXPECT_EQ(Row(i)["Action"].asString(), i == 0 ? "down" : "up");
            EXPECT_EQ(ViewOf(list_->GetItemAt(i)).nameKey, c.name);
        }
    }
}

// Starting a recording with the button hides the start button, shows the stop button and disables
// the edit tab.
TEST_F(MacroRecording, AHeldKeyGivesOnePressAndOneRelease) {
    UiDriver::Click(host_.GetHWND(), L"macro_btn_starredio");
    EXPECT_FALSE(host_.Child(L"macro_btn_starredio")->IsVisible());
    EXPECT_TRUE(host_.Child(L"macro_btn_stopredio")->IsVisible());
    EXPECT_FALSE(host_.Child(L"macro_tab_macroaction_edit")->IsEnabled());
    // Twenty repeated key-downs 50 ms apart stand for a held key; only the first one may become a
    // row.
    for (int i = 0; i < 20; ++i) {
        input_.KeyDown(SDL_SCANCODE_A);
        UiDriver::Advance(50);
    }
    input_.KeyUp(SDL_SCANCODE_A);
    // The test expects none of the keys pressed while recording to show up in Delivered().
    EXPECT_TRUE(input_.Delivered().empty());
    UiDriver::Click(host_.GetHWND(), L"macro_btn_stopredio");
    EXPECT_TRUE(host_.Child(L"macro_btn_starredio")->IsVisible());
    ASSERT_EQ(Saved()["Events"].size(), 2u);
    EXPECT_EQ(Saved()["Events"][0]["Action"].asString(), "down");
    EXPECT_EQ(Saved()["Events"][1]["Action"].asString(), "up");
}

// In mode 1 a row's delay is the time until the next recorded event, so it is filled in only when
// that event arrives.
TEST_F(MacroRecording, RecordedDelaysAreThePauseAfterEachAction) {
    host_.StartRecording(1, HOOK_KEY_KBMACRO);
    UiDriver::Advance(100);
    input_.KeyDown(SDL_SCANCODE_A);
    ASSERT_EQ(list_->GetCount(), 1);
    // A fresh row has the integer 0 as its delay; later values are stored as strings.
    EXPECT_EQ(Row(0)["Delay"], Json::Value(0));
    UiDriver::Advance(250);
    input_.KeyUp(SDL_SCANCODE_A);
    // The 250 ms between the press and the release is written into the press row when the release
    // is recorded.
    EXPECT_EQ(Row(0)["Delay"], Json::Value("250"));
    UiDriver::Advance(650);
    input_.KeyDown(SDL_SCANCODE_B);
    const wchar_t* shown[] = {L"250", L"650", L"0"};
    const char* delays[] = {"250", "650", "0"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Row(i)["Delay"], Json::Value(delays[i])) << i;
        EXPECT_EQ(ViewOf(list_->GetItemAt(i)).delay, shown[i]) << i;
    }
    // The newest row becomes the selected one.
    EXPECT_EQ(list_->GetCurSel(), 2);
    // A pause longer than 65535 ms is kept as 65535.
    core::AdvanceVirtualClock(100000);
    input_.KeyUp(SDL_SCANCODE_B);
    EXPECT_EQ(Row(2)["Delay"], Json::Value("65535"));
    host_.StopRecording();
    // The last row has no following event; in the saved file it carries the delay "10".
    EXPECT_EQ(Saved()["Events"][3]["Delay"], Json::Value("10"));
}

// Mode 2 uses the fixed time from the edit field for every saved event; mode 3 shows "0" for every
// row, and the saved file has "10" for every event.
TEST_F(MacroRecording, FixedAndNoDelayModes) {
    host_.Child<COptionUI>(L"macro_check_time")->Selected(true);
    host_.Child(L"macro_fixed_time_edit")->SetText(L"120");
    UiDriver::Click(host_.GetHWND(), L"macro_btn_starredio");  // mode 2 with the check
    input_.KeyDown(SDL_SCANCODE_A);
    // While recording in fixed mode the list shows 0; the fixed value of 120 appears only in the
    // saved events.
    EXPECT_EQ(ViewOf(list_->GetItemAt(0)).delay, L"0");
    input_.KeyUp(SDL_SCANCODE_A);
    input_.Tap(SDL_SCANCODE_B);
    UiDriver::Click(host_.GetHWND(), L"macro_btn_stopredio");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Saved()["Events"][i]["Delay"], Json::Value("120")) << i;
    }

    // Second half: no-delay mode, where the 500 ms pauses must not appear in the rows.
    host_.Editor()->DeleteAllActions();
    host_.StartRecording(3, HOOK_KEY_KBMACRO);
    UiDriver::Advance(500);
    input_.Tap(SDL_SCANCODE_C);
    UiDriver::Advance(500);
    input_.Tap(SDL_SCANCODE_D);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ViewOf(list_->GetItemAt(i)).delay, L"0") << i;
    }
    host_.StopRecording();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Saved()["Events"][i]["Delay"], Json::Value("10")) << i;
    }
}

// With row 0 selected, inserting before it puts the new press at index 0, moves the old row down
// and keeps it selected.
TEST_F(MacroRecording, InsertBeforeRowZeroKeepsTheOldRowSelectedAndTheNextEventFollows) {
    Show(R"({"Action": "down", "Button": 29, "Delay": "77", "Type": 10})");
    list_->SelectItem(0);
    host_.Menu(L"redio_previous_record_time");  // mode 1 without the check
    input_.KeyDown(SDL_SCANCODE_A);
    ASSERT_EQ(list_->GetCount(), 2);
    // Button 4 is the scan-code table's value for A, the same value as in the key table test.
    EXPECT_EQ(Row(0)["Button"].asInt(), 4);
    EXPECT_EQ(Row(0)["Delay"], Json::Value(0));
    EXPECT_EQ(list_->GetCurSel(), 1);
    UiDriver::Advance(40);
    input_.KeyUp(SDL_SCANCODE_A);
    ASSERT_EQ(list_->GetCount(), 3);
    EXPECT_EQ(Row(1)["Action"].asString(), "up");
    // The inserted press takes the 40 ms pause before its release, while the old row keeps its own
    // "77".
    EXPECT_EQ(Row(0)["Delay"], Json::Value("40"));
    // The release was inserted after the press, so the old row is now at index 2 and keeps its
    // delay and its selection.
    EXPECT_EQ(Row(2)["Button"].asInt(), 29);
    EXPECT_EQ(Row(2)["Delay"], Json::Value("77"));
    EXPECT_EQ(list_->GetCurSel(), 2);
    host_.StopRecording();

    // After the selected row: the new row is selected and the selected row takes the delay.
    list_->SelectItem(0);
    // Insertion after the selected row in constant-time mode: the selected row receives the delay
    // "50" and the new row is selected.
    host_.Menu(L"redio_later_constant_time");
    input_.KeyDown(SDL_SCANCODE_B);
    EXPECT_EQ(Row(1)["Button"].asInt(), 5);
    EXPECT_EQ(Row(0)["Delay"], Json::Value("50"));
    EXPECT_EQ(list_->GetCurSel(), 1);
    host_.StopRecording();
}

// For these insert and replace modes nothing is added when no row is selected, and the existing
// row is left unchanged.
TEST_F(MacroRecording, InsertKindsWithoutASelectedRowAddNothing) {
    Show(R"({"Action": "down", "Button": 29, "Delay": "77", "Type": 10})");
    for (const wchar_t* item :
         {L"redio_previous_ignore_time", L"redio_later_ignore_time", L"macro_action_edit"}) {
        list_->UnSelectAllItems();
        host_.Menu(item);
        input_.Tap(SDL_SCANCODE_A);
        // A mouse click is tried as well, so neither key input nor mouse input may create a row
        // without a selection.
        input_.Click(MouseButton::kRight, POINT{5, 5});
        host_.StopRecording();
        EXPECT_EQ(list_->GetCount(), 1) << CDuiString(item).ToUtf8();
        EXPECT_EQ(Row(0)["Button"].asInt(), 29);
    }
}

// Mouse buttons are recorded as type 1 rows; back and forward keep their order even when they
// overlap, and the wheel event gives no row.
TEST_F(MacroRecording, MouseButtonsBackThenForwardAndTheStopButton) {
    host_.StartRecording(3, HOOK_KEY_KBMACRO);
    const POINT away{3, 3};
    // Away from the window, so the click cannot land on any of the editor's controls.
    input_.ButtonDown(MouseButton::kX1, away);  // back
    input_.ButtonDown(MouseButton::kX2, away);  // forward, while back is held
    input_.ButtonUp(MouseButton::kX2, away);
    input_.ButtonUp(MouseButton::kX1, away);
    input_.Click(MouseButton::kMiddle, away);
    input_.Wheel(120, away);
    struct Expect {
        int button;
        const char* action;
        const wchar_t* name;
    };
    // Only the middle click adds rows after the X buttons; the wheel turn adds none, so there are
    // six rows.
    const Expect rows[] = {{8, "down", L"mouse_key_back"},   {16, "down", L"mouse_key_forward"},
                           {16, "up", L"mouse_key_forward"}, {8, "up", L"mouse_key_back"},
                           {4, "down", L"mouse_key_middle"}, {4, "up", L"mouse_key_middle"}};
    ASSERT_EQ(list_->GetCount(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < list_->GetCount(); ++i) {
        EXPECT_EQ(Row(i)["Type"].asInt(), 1) << i;
        EXPECT_EQ(Row(i)["Button"].asInt(), rows[i].button) << i;
        EXPECT_EQ(Row(i)["Action"].asString(), rows[i].action) << i;
        EXPECT_EQ(ViewOf(list_->GetItemAt(i)).nameKey, rows[i].name) << i;
    }
    // A left click on the stop button is not recorded; a right click on it is.
    const POINT stop = ScreenCenter(L"macro_btn_stopredio");
    // A left click on the stop button adds nothing, while a right click on it adds a press and a
    // release.
    input_.Click(MouseButton::kLeft, stop);
    EXPECT_EQ(list_->GetCount(), 6);
    input_.Click(MouseButton::kRight, stop);
    EXPECT_EQ(list_->GetCount(), 8);
    // An X button other than back and forward is ignored.
    input::MouseHookRecord rec;
    // The X button number sits in the high word of mouseData; 3 is neither back nor forward.
    rec.mouseData = 3u << 16;
    input::MouseRecordScope scope(rec);
    // Calls the editor's mouse handler directly with the record so that this button value reaches
    // it.
    host_.Editor()->OnHookMsMacro(0x20B, scope.Param());
    EXPECT_EQ(list_->GetCount(), 8);
    host_.StopRecording();
}

// Replacing a row takes the new key or button but keeps the row's press or release and its delay.
TEST_F(MacroRecording, ReplaceKeepsPressOrReleaseAndDelay) {
    Show(R"({"Action": "up", "Button": 4, "Delay": "77", "Type": 10},)"
         R"({"Action": "down", "Button": 3, "Delay": "88", "Type": 4})");
    list_->SelectItem(0);
    host_.Menu(L"macro_action_edit");
    input_.Tap(SDL_SCANCODE_K);
    // K's scan-code table value, written over the old button 4 while the row stays a release.
    EXPECT_EQ(Row(0)["Button"].asInt(), 0x0E);
    EXPECT_EQ(Row(0)["Action"].asString(), "up");
    EXPECT_EQ(Row(0)["Delay"], Json::Value("77"));
    EXPECT_EQ(ViewOf(list_->GetItemAt(0)).nameKey, L"keyboard_key_K");
    EXPECT_EQ(ViewOf(list_->GetItemAt(0)).action, L"macro_release_text");
    EXPECT_EQ(list_->GetCount(), 2);
    // A mouse button replaces a move: the row becomes a press of the button.
    list_->SelectItem(1);
    // The selected row is type 4; a right click turns it into a type 1 press of button 2 and keeps
    // its delay of 88.
    input_.Click(MouseButton::kRight, POINT{3, 3});
    EXPECT_EQ(Row(1)["Type"].asInt(), 1);
    EXPECT_EQ(Row(1)["Button"].asInt(), 2);
    EXPECT_EQ(Row(1)["Action"].asString(), "down");
    EXPECT_EQ(ViewOf(list_->GetItemAt(1)).action, L"macro_press_text");
    EXPECT_EQ(ViewOf(list_->GetItemAt(1)).delay, L"88");
    host_.StopRecording();
    EXPECT_EQ(Saved()["Events"][1]["Delay"], Json::Value("88"));
}

// With 250 rows loaded, one tap makes 252; on stop a confirm box appears and the list and the file
// are cut back to 250.
TEST_F(MacroRecording, AtTwoHundredFiftyRowsPlaceholdersMakeTheSaveCutAndSaySo) {
    std::string events;
    for (int i = 0; i < 250; ++i) {
        events += std::string(i ? "," : "") +
                  R"({"Action": "down", "Button": 5, "Delay": "20", "Type": 10})";
    }
    Show(events);
    host_.StartRecording(3, HOOK_KEY_KBMACRO);
    input_.Tap(SDL_SCANCODE_A);
    EXPECT_EQ(list_->GetCount(), 252);
    BoxAnswerer boxes;
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    host_.StopRecording();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // Only one box is shown, and its text is the translated message_text_17.
    EXPECT_EQ(boxes.boxes[0].text, Tr(L"message_text_17"));
    EXPECT_EQ(list_->GetCount(), 250);
    EXPECT_EQ(Saved()["Events"].size(), 250u);
}

// Key events outside a recording add no rows, and neither do records whose scope has ended or a
// raw number passed as the parameter.
TEST_F(MacroRecording, EventsOutsideARecordingAndStaleRecordsAreIgnored) {
    input::KeyHookRecord key;
    key.scanCode = 0x1E;
    {
        input::KeyRecordScope scope(key);
        host_.Editor()->OnHookKbMacro(WM_KEYDOWN, scope.Param());
        // HandleHookMessage still returns true for the recording message when no recording is
        // running.
        EXPECT_TRUE(
            host_.Editor()->HandleHookMessage(WM_HOOK_KEY_KBMACRO_MSG, WM_KEYDOWN, scope.Param()));
    }
    EXPECT_EQ(list_->GetCount(), 0);
    host_.Editor()->StartRecording(3);
    LPARAM stale = 0;
    {
        input::KeyRecordScope scope(key);
        // Keeps the parameter after its scope has ended, so the record it pointed to is no longer
        // held.
        stale = scope.Param();
    }
    host_.Editor()->OnHookKbMacro(WM_KEYDOWN, stale);
    host_.Editor()->OnHookKbMacro(WM_KEYDOWN, 0x12345678);
    EXPECT_EQ(list_->GetCount(), 0);
    // A message the editor does not handle is reported as not handled.
    EXPECT_FALSE(host_.Editor()->HandleHookMessage(WM_USER + 5, 0, 0));
    host_.Editor()->StopRecording();
}

// A key that was held when the last recording stopped and repeats in the new one is recorded as a
// press in the new one.
TEST_F(MacroRecording, AKeyStillHeldFromTheLastRecordingKeepsItsFirstPress) {
    host_.StartRecording(3, HOOK_KEY_KBMACRO);
    input_.KeyDown(SDL_SCANCODE_A);
    host_.StopRecording();
    host_.Editor()->DeleteAllActions();
    host_.StartRecording(3, HOOK_KEY_KBMACRO);
    // The earlier press was removed by DeleteAllActions, so this repeated key-down is the first
    // row.
    input_.KeyDown(SDL_SCANCODE_A);  // the key repeats: to this recording it is a press
    input_.KeyUp(SDL_SCANCODE_A);
    host_.StopRecording();
    ASSERT_EQ(Saved()["Events"].size(), 2u);
    EXPECT_EQ(Saved()["Events"][0]["Action"].asString(), "down");
}

// Each saved event must parse into four bytes: low and high byte of the delay, the type with 0x80
// set for a press, and the button.
TEST_F(MacroRecording, TheSavedFileReadsBackAsTheDevicesFourByteEvents) {
    host_.StartRecording(1, HOOK_KEY_KBMACRO);
    input_.KeyDown(SDL_SCANCODE_LSHIFT);
    UiDriver::Advance(300);
    input_.KeyDown(SDL_SCANCODE_A);
    UiDriver::Advance(1200);
    input_.KeyUp(SDL_SCANCODE_A);
    UiDriver::Advance(5);
    input_.KeyUp(SDL_SCANCODE_LSHIFT);
    input_.Click(MouseButton::kLeft, POINT{3, 3});
    host_.StopRecording();
    // 300 is split into 44 and 1; releases have 0x80 cleared (0x8A becomes 0x0A); the 5 ms pause
    // and the following 0 ms pauses are all saved as 10.
    const MacroEvent expected[] = {
        {300 & 0xFF, 300 >> 8, 0x89, 0x02},
        {1200 & 0xFF, 1200 >> 8, 0x8A, 0x04},
        {10, 0, 0x0A, 0x04},
        {10, 0, 0x09, 0x02},
        {10, 0, 0x81, 0x01},
        {10, 0, 0x01, 0x01},
    };
    const Json::Value events = Saved()["Events"];
    ASSERT_EQ(events.size(), std::size(expected));
    for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
        MacroEvent ev{};
        ASSERT_TRUE(MacroEventFromJson(events[i], ev));
        EXPECT_EQ(ev, expected[i]) << i;
    }
}

// Two editors in one window, each with its own folder, keep separate lists, recordings and files.
TEST_F(MacroRecording, TwoEditorsInOneWindowStayApart) {
    MacroHost two{"<HorizontalLayout><MacroSetControlUI/><MacroSetControlUI/></HorizontalLayout>",
                  1400, 600};
    ASSERT_TRUE(two.Open());
    auto editors = two.pm().FindSubControlsByClass(two.pm().GetRoot(), L"MacroControlUI");
    ASSERT_EQ(editors.size(), 2u);
    auto* first = dynamic_cast<macro::CMacroControlUI*>(editors[0]);
    auto* second = dynamic_cast<macro::CMacroControlUI*>(editors[1]);
    // The second editor works in its own folder, apart from the fixture's folder used by the
    // first.
    const fs::path other = xdg_.Root() / "mouse";
    fs::create_directories(other);
    first->SetMacroDir(core::FromPath(folder_) + L"/");
    first->LoadMacroList();
    second->SetMacroDir(core::FromPath(other) + L"/");
    second->LoadMacroList();
    // The second editor's empty folder gives the names Macro#1 and Macro#2 in order.
    EXPECT_EQ(second->AddMacro().str(), L"Macro#1");
    EXPECT_EQ(second->AddMacro().str(), L"Macro#2");
    auto* firstList = dynamic_cast<CListUI*>(pages::FindInSubtree(first, L"macro_name_list"));
    auto* secondList = dynamic_cast<CListUI*>(pages::FindInSubtree(second, L"macro_name_list"));
    EXPECT_EQ(firstList->GetCount(), 1);
    EXPECT_EQ(secondList->GetCount(), 2);
    // Recording into the second: the first's rows, selection and files stay as they are.
    two.recordingEditor = second;
    second->StartRecording(3);
    two.hook.Install(HOOK_KEY_KBMACRO, two.GetHWND(), 1, 1);
    // One tap gives a press row and a release row, both in the second editor only.
    input_.Tap(SDL_SCANCODE_Z);
    second->StopRecording();
    two.hook.Uninstall();
    second->SaveMacro();
    EXPECT_EQ(
        dynamic_cast<CListUI*>(pages::FindInSubtree(second, L"macro_action_list"))->GetCount(), 2);
    EXPECT_EQ(dynamic_cast<CListUI*>(pages::FindInSubtree(first, L"macro_action_list"))->GetCount(),
              0);
    EXPECT_FALSE(first->IsRecording());
    EXPECT_EQ(firstList->GetCurSel(), 0);
    EXPECT_EQ(secondList->GetCurSel(), 1);
    // The first editor has written no file for its macro, while the second has written its own
    // config.
    EXPECT_FALSE(fs::exists(folder_ / (ids_[0] + ".mac")));
    EXPECT_TRUE(fs::exists(other / "macro.config"));
    // The fixture's config still lists a single macro.
    EXPECT_EQ(Config()["MacroInfo"].size(), 1u);
}

}  // namespace
}  // namespace macrotest
