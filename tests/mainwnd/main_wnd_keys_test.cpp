// Key assignment through the main window on a connected simulated keyboard and mouse: choosing a
// key, storing, cancelling and restoring its assignment, writing keys and macros with each outcome
// of the macro write (written, failed, too large, too large even with the key's default), a save
// that waits for a choice the user did not make, a macro of a very long name on the keys, the
// single-key capture through the scripted input, and the mouse's only left button.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <functional>

#include "mainwnd/MainMessages.h"
#include "pages/DevicePictureUI.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/UIToolTip.h"
#include "tests/mainwnd/RoutingFixture.h"

namespace {

using namespace mainwndtest;
using Answer = pagetest::BoxAnswerer::Answer;

constexpr int kKey = 5;
constexpr int kOtherKey = 7;

class KeyActions : public RoutingTest {
protected:
    void SetUp() override {
        RoutingTest::SetUp();
        ShowKeyPage(kb_);
        page_ = CMainWnd::KeyPageOf(kb_);
        ASSERT_NE(page_, nullptr);
    }
    void ChooseKey(int key) { RoutingTest::ChooseKey(kb_, key); }
    // The page on the keyboard-key function with a modifier box and a key.
    void PageShowsKey(int box, BYTE usage, const wchar_t* name) {
        page_->SelectComboItem(pages::CKeySetControlUI::Combo::Function,
                               page_->FindFunctionItem(pages::CKeySetControlUI::kFunctionKeyboard));
        page_->SelectFunctionTab(pages::CKeySetControlUI::kFunctionKeyboard);
        page_->SetComboKeyCheck(box);
        KeyAssignment a;
        a.Type = 0x20;
        a.Value2 = usage;
        page_->StoreAssignment(a);
        page_->SetKeyboardText(name);
    }
    KeyAssignment Stored(int key) {
        return kb_->GetKeyMap()[static_cast<std::size_t>(key)].Current;
    }
    KeyAssignment Default(int key) {
        return kb_->GetKeyMap()[static_cast<std::size_t>(key)].Default;
    }
    int FileAssignment(int key) { return ProfileEntry(kb_)["KeyList"][key]["Assignment"].asInt(); }
    // The three bytes of a key in the keyboard's key table.
    std::array<int, 3> DeviceKey(int key) {
        const sim::SimKeyboardModelMap map = sim::KeyboardModelMap(keyboardShape_);
        const int p = map.positionOfKey[static_cast<std::size_t>(key)];
        const std::vector<std::uint8_t> keys = keyboard_.device->Memory().keys;
        return {keys[3 * p], keys[3 * p + 1], keys[3 * p + 2]};
    }
    void MakeMacroKey(int key, int macro) {
        std::vector<KeyAssignmentEntry> keys = kb_->GetKeyMap();
        keys[static_cast<std::size_t>(key)].Current =
            KeyAssignment{static_cast<WORD>(key), 0x70, static_cast<BYTE>(macro), 0};
        kb_->SetKeyMap(keys);
    }
    pages::CKeySetControlUI* page_ = nullptr;
};

TEST_F(KeyActions, StoreKeepsTheEditPendingCancelEndsItRestoreWritesTheDefault) {
    ChooseKey(kKey);
    PageShowsKey(2, 0x04, L"keyboard_key_A");
    ClearReceived();
    NotifyNamed(L"key_butt_keysave", L"click");
    const KeyAssignment shifted{kKey, 0x20, 0x02, 0x04};
    EXPECT_TRUE(Stored(kKey).SameAssignment(shifted));
    EXPECT_FALSE(wnd_->GetDeviceSelectionState());  // pending: save and cancel are offered
    EXPECT_EQ(CountOpcode(keyboard_, kOpKeysWrite), 0);

    NotifyNamed(L"key_butt_keycancel", L"click");
    EXPECT_TRUE(wnd_->GetDeviceSelectionState());

    NotifyNamed(L"key_butt_keydefalut", L"click");
    EXPECT_TRUE(Stored(kKey).SameAssignment(Default(kKey)));
    EXPECT_EQ(FileAssignment(kKey), Default(kKey).Pack());
    EXPECT_GT(CountOpcode(keyboard_, kOpKeysWrite), 0);
    const KeyAssignment d = Default(kKey);
    EXPECT_EQ(DeviceKey(kKey), (std::array<int, 3>{d.Type, d.Value1, d.Value2}));
}

TEST_F(KeyActions, AWriteSendsTheKeysSavesTheProfileAndEndsTheEdit) {
    ChooseKey(kKey);
    PageShowsKey(1, 0x05, L"keyboard_key_B");
    NotifyNamed(L"key_butt_keysave", L"click");
    ClearReceived();
    NotifyNamed(L"key_butt_prosave", L"click");
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_GT(CountOpcode(keyboard_, kOpKeysWrite), 0);
    EXPECT_EQ(DeviceKey(kKey), (std::array<int, 3>{0x20, 0x01, 0x05}));
    EXPECT_EQ(FileAssignment(kKey), (KeyAssignment{kKey, 0x20, 0x01, 0x05}).Pack());
    EXPECT_TRUE(wnd_->GetDeviceSelectionState());
    // The page says the keys are on the device; the next edit takes that back.
    EXPECT_TRUE(Child(kb_, L"keyset_write_done")->IsVisible());
    EXPECT_FALSE(Child(kb_, L"keyset_write_failed")->IsVisible());
    NotifyNamed(L"key_butt_keysave", L"click");
    EXPECT_FALSE(Child(kb_, L"keyset_write_done")->IsVisible());
}

// "Saved to the device" speaks of the page as it was when the keys were written: another function
// tab, another device or another language takes it away.
TEST_F(KeyActions, TheWrittenNoteGoesWhenThePageChanges) {
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the lighting tab", [&] { Notify(nullptr, L"deng_Op_tab_top", L"selectchanged"); }},
        {"the macro tab", [&] { Notify(nullptr, L"macro_Op_tab_top", L"selectchanged"); }},
        {"another language",
         [&] { Send(mainwnd::WM_LANGUAGE_CHANGED_MSG, wnd_->GetAppliedLanguage() == 0 ? 1 : 0); }},
        {"another device", [&] { MakeCurrent(ms_); }},
    };
    BYTE usage = 0x05;  // B, then C, ...: each round has a key edit to write
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeCurrent(kb_);
        Notify(nullptr, L"key_Op_tab_top", L"selectchanged");
        ChooseKey(kKey);
        PageShowsKey(1, usage++, L"keyboard_key_B");
        NotifyNamed(L"key_butt_keysave", L"click");
        NotifyNamed(L"key_butt_prosave", L"click");
        ASSERT_TRUE(Child(kb_, L"keyset_write_done")->IsVisible());
        c.change();
        EXPECT_FALSE(Child(kb_, L"keyset_write_done")->IsVisible());
        EXPECT_FALSE(Child(kb_, L"keyset_write_failed")->IsVisible());
    }
}

// A key table the keyboard does not take is reported, and the edit stays pending so the user can
// write it again.
TEST_F(KeyActions, AWriteTheKeyboardRefusesIsReportedAndStaysPending) {
    ChooseKey(kKey);
    PageShowsKey(1, 0x05, L"keyboard_key_B");
    NotifyNamed(L"key_butt_keysave", L"click");
    keyboard_.device->InjectFault(sim::SimCommandFault::StatusError, 1, kOpKeysWrite);
    NotifyNamed(L"key_butt_prosave", L"click");
    EXPECT_TRUE(Child(kb_, L"keyset_write_refused")->IsVisible());
    EXPECT_FALSE(Child(kb_, L"keyset_write_done")->IsVisible());
    EXPECT_FALSE(wnd_->GetDeviceSelectionState());
    EXPECT_TRUE(Child(kb_, L"key_butt_prosave")->IsEnabled());
    // Written again, it goes.
    NotifyNamed(L"key_butt_prosave", L"click");
    EXPECT_TRUE(Child(kb_, L"keyset_write_done")->IsVisible());
    EXPECT_FALSE(Child(kb_, L"keyset_write_refused")->IsVisible());
    EXPECT_TRUE(wnd_->GetDeviceSelectionState());
    EXPECT_EQ(DeviceKey(kKey), (std::array<int, 3>{0x20, 0x01, 0x05}));
}

// Once a key is chosen the hint asking for one goes; a key given another function names it on
// the picture in place of its legend, and names nothing once it is back at its own function.
TEST_F(KeyActions, AChangedKeyNamesItsFunctionOnThePicture) {
    ASSERT_TRUE(Child(kb_, L"keyinput_layout")->IsVisible());
    ChooseKey(kKey);
    EXPECT_FALSE(Child(kb_, L"keyinput_layout")->IsVisible());
    pages::CDeviceKeyButtonUI* button = kb_->GetKeyButton(kKey);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->GetFunctionText().IsEmpty());
    page_->SelectComboItem(pages::CKeySetControlUI::Combo::Function,
                           page_->FindFunctionItem(pages::CKeySetControlUI::kFunctionMedia));
    page_->SelectFunctionTab(pages::CKeySetControlUI::kFunctionMedia);
    page_->SelectComboItem(pages::CKeySetControlUI::Combo::Media, 1);  // play / pause
    NotifyNamed(L"key_butt_keysave", L"click");
    EXPECT_EQ(button->GetFunctionText(), Text(L"media_play"));
    EXPECT_GE(button->GetUserToolText().Find(Text(L"media_play").c_str()), 0)
        << "the key's tip holds the whole name, whatever the key shows of it";
    EXPECT_EQ(button->GetKeySetHidden(), 0);
    NotifyNamed(L"key_butt_keydefalut", L"click");
    EXPECT_TRUE(button->GetFunctionText().IsEmpty());
    EXPECT_EQ(button->GetKeySetHidden(), 1);
}

// A macro whose name is 100,000 characters long (a hand-edited macro list), given to a key of the
// keyboard and a button of the mouse: the picture names it in the key, cut with an ellipsis, and
// the tooltip holds its start, cut the same way. The name is one word, the hardest to lay out.
TEST_F(KeyActions, AMacroOfAHundredThousandCharacterNameNamesItsKeysCut) {
    std::string name = "Macro";
    for (int i = 0; name.size() < 100000; ++i) {
        name += static_cast<char>('a' + i % 26);
    }
    WriteMacros(kb_, {name}, 4);
    WriteMacros(ms_, {name}, 4);
    MakeMacroKey(kKey, 0);
    std::vector<KeyAssignmentEntry> mouseKeys = ms_->GetKeyMap();
    mouseKeys[3].Current = KeyAssignment{3, 0x70, 0, 0};
    ms_->SetKeyMap(mouseKeys);
    ms_->RefreshKeyLabels();
    kb_->RefreshKeyLabels();
    for (CQuenmarkUSBDevice* d :
         {static_cast<CQuenmarkUSBDevice*>(kb_), static_cast<CQuenmarkUSBDevice*>(ms_)}) {
        SCOPED_TRACE(d == kb_ ? "keyboard" : "mouse");
        MakeCurrent(d);
        Notify(nullptr, L"key_Op_tab_top", L"selectchanged");
        UiDriver::Paint(hwnd());
        pages::CDeviceKeyButtonUI* key = d->GetKeyButton(d == kb_ ? kKey : 3);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetFunctionText().GetLength(), 100000) << "the key names the macro";
        const pages::KeyLegendFit& fit = key->GetShownFit();
        ASSERT_GT(fit.text.GetLength(), 5);
        EXPECT_LT(fit.text.GetLength(), 5000) << "only a start is laid out";
        EXPECT_EQ(fit.text.Left(5), CDuiString(L"Macro"));
        EXPECT_EQ(fit.text[fit.text.GetLength() - 1], L'\u2026');
        const RECT item = key->GetPos();
        EXPECT_GE(fit.rc.left, item.left);
        EXPECT_LE(fit.rc.right, item.right);

        UiDriver::MoveTo(hwnd(), UiDriver::CenterOf(key));
        UiDriver::Advance(CToolTipWnd::kHoverDelayMs);
        CDuiString tip;
        ASSERT_TRUE(UiDriver::ShownTip(hwnd(), nullptr, &tip));
        const int start = tip.Find(L"Macroabc");
        ASSERT_GE(start, 0) << "the tip names the macro";
        EXPECT_EQ(tip.GetLength() - start, pages::kKeyTipLength + 1);
        EXPECT_EQ(tip[tip.GetLength() - 1], L'\u2026');
        UiDriver::MoveTo(hwnd(), POINT{1, 1});
    }
}

TEST_F(KeyActions, AFailedMacroWriteIsReportedAndTheKeysStillGo) {
    WriteMacros(kb_, {"M0"}, 4);
    MakeMacroKey(kOtherKey, 0);
    ChooseKey(kKey);
    keyboard_.device->InjectFault(sim::SimCommandFault::StatusError, 1, kOpMacrosWrite);
    ClearReceived();
    boxes_.AnswerNext(Answer::Confirm);
    NotifyNamed(L"key_butt_prosave", L"click");
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{Text(L"message_text_7")}));
    EXPECT_GT(CountOpcode(keyboard_, kOpKeysWrite), 0);
    EXPECT_EQ(DeviceKey(kOtherKey)[0], 0x70);
}

// Whatever part of the save the keyboard refuses or leaves unanswered, the page never says the keys
// are saved: it says they are not, and why (the keyboard answered with an error, or did not
// answer), and the edit stays pending.
TEST_F(KeyActions, ASaveTheKeyboardDoesNotTakeWholeNeverSaysSaved) {
    WriteMacros(kb_, {"M0"}, 4);
    // An unanswered command costs a second, not the keyboard's whole time-out; the commands
    // before it are answered within that second however busy the machine.
    CHidCommandChannel::Timeouts quick;
    quick.wired = 1000;
    quick.receiver = 1000;
    quick.receiverShort = 500;
    kb_->CommandChannel().SetTimeouts(quick);
    const struct {
        const char* what;
        sim::SimCommandFault fault;
        std::uint8_t opcode;
        const wchar_t* note;  // the one note the page shows
    } cases[] = {
        {"the key table refused", sim::SimCommandFault::StatusError, kOpKeysWrite,
         L"keyset_write_refused"},
        {"the key table refused, busy", sim::SimCommandFault::StatusBusy, kOpKeysWrite,
         L"keyset_write_refused"},
        {"the key table unanswered", sim::SimCommandFault::NoReply, kOpKeysWrite,
         L"keyset_write_failed"},
        {"the macros refused", sim::SimCommandFault::StatusError, kOpMacrosWrite,
         L"keyset_write_refused"},
        {"the macros unanswered", sim::SimCommandFault::NoReply, kOpMacrosWrite,
         L"keyset_write_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeMacroKey(kOtherKey, 0);
        ChooseKey(kKey);
        PageShowsKey(1, 0x05, L"keyboard_key_B");
        NotifyNamed(L"key_butt_keysave", L"click");
        keyboard_.device->InjectFault(c.fault, 1, c.opcode);
        ClearReceived();
        BoxCounter counter;
        counter.Arm();
        Notify(kb_, L"key_butt_prosave", L"click");
        msg::PumpMessages();
        EXPECT_GT(CountOpcode(keyboard_, c.opcode), 0) << "the save was tried";
        for (const wchar_t* note :
             {L"keyset_write_done", L"keyset_write_failed", L"keyset_write_refused"}) {
            EXPECT_EQ(Child(kb_, note)->IsVisible(), std::wstring(note) == c.note)
                << CDuiString(note).ToUtf8();
        }
        EXPECT_TRUE(Child(kb_, L"key_butt_prosave")->IsEnabled()) << "the edit stays pending";
        keyboard_.device->ClearFaults();
        NotifyNamed(L"key_butt_keycancel", L"click");
    }
}

// "Save to device" while the page's function waits for a choice the user did not make (a macro
// key without its macro, ...) names that choice and writes nothing: no command reaches the
// device, its memory stays as it was and the edit stays pending. Making the choice takes the note
// away, and the save then writes. Each function that needs a choice, on the device that offers it.
TEST_F(KeyActions, ASaveWaitingForAChoiceSaysWhichAndWritesNothing) {
    using K = pages::CKeySetControlUI;
    WriteMacros(kb_, {"M0", "M1"}, 4);
    WriteMacros(ms_, {"M0"}, 4);
    const struct Case {
        const char* what;
        bool mouse;
        int function;
        K::Combo left;  // left with nothing selected
        const wchar_t* note;
        int row = 0;  // chosen there last: an assignment the key did not have
    } cases[] = {
        {"a macro key without its macro", false, K::kFunctionMacro, K::Combo::Macro,
         L"keyset_missing_macro_text"},
        {"a macro without its playback", false, K::kFunctionMacro, K::Combo::MacroOver,
         L"keyset_missing_mode_text", 1},
        {"a mouse button", false, K::kFunctionMouseKey, K::Combo::MouseKey,
         L"keyset_missing_button_text"},
        {"a horizontal scroll", false, K::kFunctionMouseSwing, K::Combo::MouseSwing,
         L"keyset_missing_direction_text"},
        {"a wheel", false, K::kFunctionMouseWheel, K::Combo::MouseWheel,
         L"keyset_missing_direction_text"},
        {"a media key", false, K::kFunctionMedia, K::Combo::Media, L"keyset_missing_media_text"},
        {"a system key", false, K::kFunctionSystem, K::Combo::System,
         L"keyset_missing_system_text"},
        {"a shortcut", false, K::kFunctionShortcut, K::Combo::Shortcut,
         L"keyset_missing_shortcut_text"},
        {"an extra key", false, K::kFunctionExtra, K::Combo::Extra, L"keyset_missing_extra_text"},
        {"a mouse's macro key without its macro", true, K::kFunctionMacro, K::Combo::Macro,
         L"keyset_missing_macro_text"},
        {"a mouse's resolution step", true, K::kFunctionMouseDpi, K::Combo::MouseDpi,
         L"keyset_missing_dpi_text"},
        {"a mouse's gun", true, K::kFunctionRecoil, K::Combo::Gun, L"keyset_missing_gun_text"},
    };
    constexpr const wchar_t* kComboNames[] = {
        L"keyset_function_combo",   L"keyset_mousekey_combo", L"keyset_mouseswing_combo",
        L"keyset_mousewheel_combo", L"keyset_mousedpi_combo", L"keyset_media_combo",
        L"keyset_system_combo",     L"keyset_macro_combo",    L"keyset_macro_over_combo",
        L"keyset_gunkey_combo",     L"keyset_combokey_combo", L"keyset_extrakey_combo",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuenmarkUSBDevice* d = c.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        sim::SimCommandPair& sim = SimOf(d);
        MakeCurrent(d);
        Notify(nullptr, L"key_Op_tab_top", L"selectchanged");
        NotifyNamed(L"key_3", L"click");
        ASSERT_EQ(d->SelectedItem(), 3);
        K* page = CMainWnd::KeyPageOf(d);
        // The user's choices, as the combo boxes send them.
        auto combo = [&](K::Combo which) {
            return static_cast<CComboUI*>(
                Child(d, kComboNames[static_cast<int>(which)])->GetInterface(L"Combo"));
        };
        page->SelectComboItem(K::Combo::Function, page->FindFunctionItem(K::kFunctionDefault));
        ASSERT_TRUE(combo(K::Combo::Function)->SelectItem(page->FindFunctionItem(c.function)));
        page->SelectComboItem(c.left, -1);  // nothing chosen there
        if (c.function == K::kFunctionMacro) {
            // The macro's other choice is made.
            const K::Combo other =
                c.left == K::Combo::Macro ? K::Combo::MacroOver : K::Combo::Macro;
            page->SelectComboItem(other, -1);
            ASSERT_TRUE(combo(other)->SelectItem(0));
        }
        ASSERT_TRUE(Child(d, L"key_butt_prosave")->IsEnabled()) << "the save is offered";
        const sim::SimCommandMemory before = sim.device->Memory();
        ClearReceived();
        Notify(d, L"key_butt_prosave", L"click");
        CControlUI* note = Child(d, L"keyset_write_missing");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->IsVisible());
        EXPECT_EQ(note->GetText().str(), Text(c.note));
        EXPECT_FALSE(Child(d, L"keyset_write_done")->IsVisible());
        EXPECT_FALSE(Child(d, L"keyset_write_failed")->IsVisible());
        EXPECT_EQ(CountOpcode(sim, kOpKeysWrite), 0);
        EXPECT_EQ(CountOpcode(sim, kOpMacrosWrite), 0);
        const sim::SimCommandMemory after = sim.device->Memory();
        EXPECT_EQ(after.keys, before.keys) << "nothing was written";
        EXPECT_EQ(after.macros, before.macros);
        EXPECT_TRUE(Child(d, L"key_butt_prosave")->IsEnabled()) << "the edit stays pending";

        ASSERT_TRUE(combo(c.left)->SelectItem(c.row));
        EXPECT_FALSE(note->IsVisible()) << "the choice is made";
        Notify(d, L"key_butt_prosave", L"click");
        EXPECT_TRUE(Child(d, L"keyset_write_done")->IsVisible());
        EXPECT_FALSE(note->IsVisible());
        EXPECT_NE(sim.device->Memory().keys, before.keys) << "the key reached the device";
    }
}

// "Save to device" is one action: a keyboard that stops answering is asked once, and the macros
// and the keys that follow fail at once, are reported and stay pending.
TEST_F(KeyActions, ASaveToAKeyboardThatStopsAnsweringAsksItOnce) {
    WriteMacros(kb_, {"M0"}, 4);
    MakeMacroKey(kOtherKey, 0);
    ChooseKey(kKey);
    CHidCommandChannel::Timeouts quick;
    quick.wired = 1000;
    quick.receiver = 1000;
    quick.receiverShort = 500;
    kb_->CommandChannel().SetTimeouts(quick);
    keyboard_.device->InjectFault(sim::SimCommandFault::NoReply, 1000000);
    ClearReceived();
    boxes_.AnswerNext(Answer::Confirm);
    NotifyNamed(L"key_butt_prosave", L"click");
    std::vector<int> asked;
    for (const auto& r : keyboard_.device->Received()) {
        if (r[3] != 0x12) {  // light frames come from the light thread
            asked.push_back(r[3]);
        }
    }
    EXPECT_EQ(asked.size(), 1u) << "one request, then no more asking";
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{Text(L"message_text_7")}));
    EXPECT_TRUE(Child(kb_, L"keyset_write_failed")->IsVisible());
    EXPECT_TRUE(Child(kb_, L"key_butt_prosave")->IsEnabled()) << "the keys stay pending";
    keyboard_.device->ClearFaults();
}

// The keyboard's macro memory holds 128 bytes: one macro of 40 actions does not fit.
class KeyActionsSmallMemory : public KeyActions {
protected:
    KeyActionsSmallMemory() { keyboardShape_.macroUnits = 1; }
};

TEST_F(KeyActionsSmallMemory, AMacroTooLargeForTheKeyIsUndoneByItsDefaultAndWrittenOnce) {
    WriteMacros(kb_, {"Long"}, 40);
    MakeMacroKey(kKey, 0);
    ChooseKey(kKey);
    ClearReceived();
    boxes_.AnswerNext(Answer::Confirm);
    NotifyNamed(L"key_butt_prosave", L"click");
    // 16 + 6 + 160 bytes against 128: 14 actions too many.
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    std::wstring want = Text(L"message_text_16");
    want.replace(want.find(L"%d"), 2, L"14");
    EXPECT_EQ(boxes_.boxes[0].text, want);
    EXPECT_FALSE(boxes_.boxes[0].textIsKey);
    EXPECT_TRUE(Stored(kKey).SameAssignment(Default(kKey)));
    EXPECT_GT(CountOpcode(keyboard_, kOpKeysWrite), 0);
    const KeyAssignment d = Default(kKey);
    EXPECT_EQ(DeviceKey(kKey), (std::array<int, 3>{d.Type, d.Value1, d.Value2}));
}

TEST_F(KeyActionsSmallMemory, AnOverflowTheDefaultCannotCureEndsOnceAndSendsNoKeyTable) {
    WriteMacros(kb_, {"Long"}, 40);
    MakeMacroKey(kOtherKey, 0);
    ChooseKey(kKey);
    const std::vector<std::uint8_t> keysBefore = keyboard_.device->Memory().keys;
    ClearReceived();
    BoxCounter counter;
    counter.Arm();
    NotifyNamed(L"key_butt_prosave", L"click");
    msg::PumpMessages();
    EXPECT_EQ(counter.texts.size(), 1u);
    EXPECT_EQ(CountOpcode(keyboard_, kOpKeysWrite), 0);
    EXPECT_EQ(keyboard_.device->Memory().keys, keysBefore);
    EXPECT_FALSE(wnd_->GetDeviceSelectionState());  // the edits stay pending
    EXPECT_EQ(Stored(kOtherKey).Type, 0x70);
}

// A message some text whose single "%d" is replaced and nothing else is read as a format.
TEST(KeyMessageText, OnlyTheFirstNumberMarkIsReplacedAndTheRestStandsAsItIs) {
    CResourceManager::GetInstance()->Release();
    EXPECT_EQ(CMainWnd::TextWithNumber(L"%s %d %d %n", 12), CDuiString(L"%s 12 %d %n"));
    EXPECT_EQ(CMainWnd::TextWithNumber(L"no mark", 3), CDuiString(L"no mark"));
}

TEST_F(KeyActions, TheCaptureTakesPlainKeysWithTheirModifierBoxAndIgnoresOthers) {
    ChooseKey(kKey);
    PageShowsKey(0, 0, L"");
    // The key edit gets the focus: the capture starts.
    CControlUI* edit = Child(kb_, L"keyset_keyboard_text_edit");
    ASSERT_NE(edit, nullptr);
    pm()->SendNotify(edit, L"setfocus");
    ASSERT_TRUE(wnd_->IsHookActive());
    input::ScriptedInput keys;
    struct Case {
        const char* label;
        int tickedBefore;  // -1 none
        int scancode;
        int box;
        KeyAssignment stored;
        bool textEmpty;
    };
    const Case cases[] = {
        // The boxes name one modifier each; the page builds the left-hand bit of the box.
        {"right Alt", -1, SDL_SCANCODE_RALT, 3, {kKey, 0x20, 0x04, 0x00}, true},
        {"A with Shift", 2, SDL_SCANCODE_A, 2, {kKey, 0x20, 0x02, 0x04}, false},
        {"A alone", -1, SDL_SCANCODE_A, 0, {kKey, 0x20, 0x00, 0x04}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        page_->SetComboKeyCheck(c.tickedBefore);
        EXPECT_TRUE(keys.Tap(c.scancode));  // swallowed: the window never types it
        EXPECT_EQ(page_->GetComboKeyCheck(), c.box);
        EXPECT_TRUE(Stored(kKey).SameAssignment(c.stored));
        EXPECT_EQ(page_->GetFieldText(pages::CKeySetControlUI::Field::KeyboardText).IsEmpty(),
                  c.textEmpty);
    }
    // A media key is no plain key: nothing changes.
    const KeyAssignment before = Stored(kKey);
    keys.Tap(SDL_SCANCODE_AUDIOPLAY);
    EXPECT_TRUE(Stored(kKey).SameAssignment(before));
    // Leaving the edit ends the capture.
    pm()->SendNotify(edit, L"killfocus");
    EXPECT_FALSE(wnd_->IsHookActive());
    EXPECT_FALSE(keys.Tap(SDL_SCANCODE_B));
}

TEST_F(KeyActions, TheMousesOnlyLeftButtonStaysWhileASecondOneCanBeChosen) {
    MakeCurrent(ms_);
    Notify(nullptr, L"key_Op_tab_top", L"selectchanged");
    ASSERT_EQ(ms_->GetFunctionMode(), 2);
    ms_->SetSelectedItem(1);
    boxes_.AnswerNext(Answer::Confirm);
    NotifyNamed(L"key_0", L"click");
    msg::PumpMessages();
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{Text(L"message_text_6")}));
    EXPECT_EQ(ms_->SelectedItem(), 1);
    // With a second left button either may be chosen.
    std::vector<KeyAssignmentEntry> keys = ms_->GetKeyMap();
    keys[2].Current = keys[0].Current;
    ms_->SetKeyMap(keys);
    NotifyNamed(L"key_0", L"click");
    EXPECT_EQ(ms_->SelectedItem(), 0);
    EXPECT_EQ(boxes_.boxes.size(), 1u);
}

// A mouse button that does another button's job names that job on the picture; back at its own,
// it names itself again.
TEST_F(KeyActions, AMouseButtonGivenAnotherJobNamesItOnThePicture) {
    pages::CDeviceKeyButtonUI* back = ms_->GetKeyButton(4);
    ASSERT_NE(back, nullptr);
    ms_->RefreshKeyLabels();
    EXPECT_TRUE(back->GetFunctionText().IsEmpty());
    std::vector<KeyAssignmentEntry> keys = ms_->GetKeyMap();
    keys[4].Current = keys[2].Default;  // the middle button
    ms_->SetKeyMap(keys);
    ms_->RefreshKeyLabels();
    EXPECT_EQ(back->GetFunctionText(), Text(L"mouse_key_middle"));
    keys[4].Current = keys[4].Default;
    ms_->SetKeyMap(keys);
    ms_->RefreshKeyLabels();
    EXPECT_TRUE(back->GetFunctionText().IsEmpty());
}

}  // namespace
